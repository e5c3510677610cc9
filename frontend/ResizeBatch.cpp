/*
 * Reads a text batch into runs, plays them through the host and prints what each one did.
 * ReadResizeBatch parses the whole input before it returns, so a malformed line throws before the
 * caller has any run to play. RunResizeBatch then works out what a run added by comparing the
 * lengths of the host's logs before and after it. Doubles are printed as bit patterns, so a
 * difference in the last bit shows when outputs are compared as text.
 */
#include "frontend/ResizeBatch.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tervane::frontend {

using host::Descriptor;
using host::DescriptorEntry;
using host::Document;
using host::EntryType;
using host::EnumeratedValue;
using host::FourCCString;
using host::ImageSizeRecord;
using host::UnitFloatValue;

namespace {

// A decimal or hexadecimal (0x...) number, all of the text.
bool ParseNumber(std::string_view text, double& value) {
  // The sign is taken off by hand because it stands before the 0x prefix, which from_chars does
  // not accept. "-0x1.8p+3" becomes "1.8p+3", is read as 12 and negated to -12.
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::chars_format format = std::chars_format::general;
  // A bare "0x" is too short for this branch; it is then read as 0 with "x" left over, and refused
  // below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    format = std::chars_format::hex;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (negative) value = -value;
  return true;
}

bool ParseInteger(std::string_view text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<FourCC> ParseCode(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  FourCC code = 0;
  // The first character ends up in the highest byte: "Wdth" gives 0x57647468. Without the uint8_t
  // cast, a negative char would set all the bits above its own byte.
  for (char c : text) code = (code << 8) | static_cast<uint8_t>(c);
  return code;
}

BatchRun ParseRun(const std::string& line, size_t lineNumber) {
  const auto bad = [&](const std::string& what) {
    return BatchSyntaxError("line " + std::to_string(lineNumber) + ": " + what + " in \"" + line +
                            "\"");
  };
  std::istringstream words(line);
  std::string word;
  words >> word;
  BatchRun run;
  const size_t by = word.find('x');
  const size_t at = word.find('@');
  int64_t width = 0;
  int64_t height = 0;
  if (by == std::string::npos || at == std::string::npos || at < by ||
      !ParseInteger(std::string_view(word).substr(0, by), width) ||
      !ParseInteger(std::string_view(word).substr(by + 1, at - by - 1), height) ||
      !ParseNumber(std::string_view(word).substr(at + 1), run.document.resolution)) {
    throw bad("the document is not WIDTHxHEIGHT@PPI");
  }
  run.document.width = width;
  run.document.height = height;
  while (words >> word) {
    const size_t equals = word.find('=');
    const std::optional<FourCC> key = equals == std::string::npos
                                          ? std::nullopt
                                          : ParseCode(std::string_view(word).substr(0, equals));
    if (!key) throw bad("\"" + word + "\" is not KEY=VALUE with a four-character key");
    const std::string_view value = std::string_view(word).substr(equals + 1);
    int64_t integer = 0;
    double number = 0.0;
    // The form of the value alone picks the entry's type. A colon as the fifth character marks a
    // unit float: "#Prc:0x1.9p+5" is 50 in '#Prc'.
    if (value == "true" || value == "false") {
      run.descriptor.PutBoolean(*key, value == "true");
    } else if (value.size() > 5 && value[4] == ':') {
      if (!ParseNumber(value.substr(5), number)) throw bad("\"" + word + "\" has no number");
      // The unit is exactly four characters here, so ParseCode always has a value to dereference.
      run.descriptor.PutUnitFloat(*key, *ParseCode(value.substr(0, 4)), number);
    } else if (ParseInteger(value, integer) && integer >= INT32_MIN && integer <= INT32_MAX) {
      // Only integers that fit 32 bits get here; 3000000000 is refused, not truncated, and so is a
      // plain "1.5", which has no unit.
      run.descriptor.PutInteger(*key, static_cast<int32_t>(integer));
    } else {
      throw bad("\"" + word + "\" has no value of a known type");
    }
  }
  return run;
}

// The 64-bit pattern, which two builds must agree on, and the shortest
// decimal that reads back as the same double, for the reader.
std::string Bits(double value) {
  // 100.0 prints as "4059000000000000 (100)". to_chars writes no terminating zero, so the second
  // string is built from its end pointer.
  char text[64];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
  char shortest[32];
  const auto result = std::to_chars(shortest, shortest + sizeof shortest, value);
  return std::string(text) + " (" + std::string(shortest, result.ptr) + ")";
}

std::string EntryText(const DescriptorEntry& entry) {
  std::string text = FourCCString(entry.key) + " ";
  switch (entry.Type()) {
    case EntryType::Integer:
      return text + std::to_string(std::get<int32_t>(entry.value));
    case EntryType::Float:
      return text + Bits(std::get<double>(entry.value));
    case EntryType::UnitFloat: {
      const UnitFloatValue& v = std::get<UnitFloatValue>(entry.value);
      return text + FourCCString(v.unit) + " " + Bits(v.value);
    }
    case EntryType::Boolean:
      return text + (std::get<bool>(entry.value) ? "true" : "false");
    case EntryType::Enumerated: {
      const EnumeratedValue& v = std::get<EnumeratedValue>(entry.value);
      return text + FourCCString(v.type) + " " + FourCCString(v.value);
    }
  }
  return text;
}

std::string SizeText(const ImageSizeRecord& record) {
  std::string text;
  // An absent side prints as "none", which keeps it apart from a side sent as zero.
  const auto distance = [&](const char* key, const std::optional<UnitFloatValue>& v) {
    text += std::string(" ") + key + " ";
    text += v ? FourCCString(v->unit) + " " + Bits(v->value) : std::string("none");
  };
  distance("Wdth", record.width);
  distance("Hght", record.height);
  text += " Rslt " + (record.resolution ? Bits(*record.resolution) : std::string("none"));
  text += " -> " + std::to_string(record.pixelWidth) + "x" + std::to_string(record.pixelHeight) +
          ", answer " + std::to_string(record.answer);
  return text;
}

}  // namespace

std::vector<BatchRun> ReadResizeBatch(std::istream& input) {
  std::vector<BatchRun> runs;
  std::string line;
  // Skipped lines are counted too, so an error names the line's place in the input.
  for (size_t number = 1; std::getline(input, line); ++number) {
    // Removed before the blank test, which knows only spaces and tabs; an empty line ending in CR
    // LF would otherwise be parsed as a run and throw.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    runs.push_back(ParseRun(line, number));
  }
  return runs;
}

void RunResizeBatch(host::Host& host, const std::vector<BatchRun>& runs, std::ostream& output) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string name = "run " + std::to_string(i + 1);
    Document& document = host.Actions().OpenDocument(runs[i].document);
    // The log still holds earlier runs. With 5 entries before and 8 after, this run made 3 calls,
    // printed as size 1 to 3.
    const size_t sizesBefore = host.Actions().ImageSizeLog().size();
    const size_t recordingsBefore = host.Actions().Recordings().size();
    const Result answer = host.Actions().DoIt(play::kSilent, &runs[i].descriptor);
    const auto& sizes = host.Actions().ImageSizeLog();
    output << name << ": answer " << answer << ", " << sizes.size() - sizesBefore
           << " Image Size calls\n";
    for (size_t k = sizesBefore; k < sizes.size(); ++k) {
      output << name << " size " << k - sizesBefore + 1 << ":" << SizeText(sizes[k]) << "\n";
    }
    // Without this test, a run that recorded nothing would print an earlier run's recording as its
    // own, or call back() on an empty list.
    if (host.Actions().Recordings().size() > recordingsBefore) {
      output << name << " recorded:";
      for (const DescriptorEntry& entry : host.Actions().Recordings().back().descriptor.Entries()) {
        output << " " << EntryText(entry);
      }
      output << "\n";
    }
    host.Actions().CloseDocument(document);
  }
}

}  // namespace tervane::frontend
