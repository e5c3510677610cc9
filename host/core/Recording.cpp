/*
 * Turns recorded actions into JSON text and back, and moves that text to and from files. Writing
 * runs from the Save functions through ActionToJson to EntryToJson; reading runs from the Load
 * functions through RecordingsFromJson and ActionFromJson to EntryFromJson. Both directions apply
 * the same rules for codes and fields, so that what is written can be read again. On the way down,
 * the readers extend a `where` text that places an error by action, entry and key. Errors of the
 * JSON parser and of the file layer are rethrown as RecordingError.
 */
#include "host/core/Recording.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "host/io/FileReader.h"
#include "host/io/FileWriter.h"

namespace tervane::host {

namespace {
using nlohmann::json;

// Used after CheckCodeWritable has passed the code: the result is built from a zero-terminated
// buffer, so a zero byte inside a code would cut it short.
std::string CodeText(FourCC code) {
  char text[5];
  FourCCText(code, text);
  return text;
}

// Four printable ASCII characters, as every code of a recording is.
FourCC CodeFromJson(const json& value, const std::string& where) {
  if (!value.is_string()) throw RecordingError(where + ": a four-character code must be a string");
  const std::string text = value.get<std::string>();
  // The length is tested first because the four characters are indexed below. A space counts as
  // printable, so a code padded to "Abc " passes while "Abc" is refused; bytes outside ASCII fail
  // the range test whether char is signed or not.
  bool printable = text.size() == 4;
  for (char c : text) printable = printable && c >= 0x20 && c <= 0x7E;
  if (!printable) {
    throw RecordingError(where + ": \"" + text + "\" is not a four-character code");
  }
  char code[5] = {text[0], text[1], text[2], text[3], '\0'};
  return MakeFourCC(code);
}

// The writer's counterpart of CodeFromJson: it refuses the characters that the reader would
// refuse, so no file is produced that cannot be loaded.
void CheckCodeWritable(FourCC code, const char* what) {
  char text[5];
  FourCCText(code, text);
  for (int i = 0; i < 4; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) {
      throw RecordingError(std::string("cannot write the ") + what + " " + FourCCString(code) +
                           ": not four printable characters");
    }
  }
}

double FloatFromJson(const json& value, const std::string& where) {
  // Integers count as numbers here, so a hand-written 2000 reads the same as 2000.0.
  if (!value.is_number()) throw RecordingError(where + ": the value must be a number");
  return value.get<double>();
}

// Finds only surplus names; a missing one is found by Field. The caller must have checked that
// `object` is an object.
void CheckFields(const json& object, std::initializer_list<const char*> allowed,
                 const std::string& where) {
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (const char* field : allowed) known = known || name == field;
    if (!known) throw RecordingError(where + ": unknown field \"" + name + "\"");
  }
}

// The reference points into `object` and is valid only as long as that is.
const json& Field(const json& object, const char* name, const std::string& where) {
  auto it = object.find(name);
  if (it == object.end()) throw RecordingError(where + ": missing field \"" + name + "\"");
  return *it;
}

json EntryToJson(const DescriptorEntry& entry) {
  CheckCodeWritable(entry.key, "key");
  json out;
  out["key"] = CodeText(entry.key);
  out["type"] = EntryTypeName(entry.Type());
  const std::string where = "entry " + FourCCString(entry.key);
  switch (entry.Type()) {
    case EntryType::Integer:
      out["value"] = std::get<int32_t>(entry.value);
      break;
    case EntryType::Float: {
      const double value = std::get<double>(entry.value);
      // The library would write a non-finite number as null, which FloatFromJson refuses on
      // reading.
      if (!std::isfinite(value)) throw RecordingError("cannot write " + where + ": not finite");
      out["value"] = value;
      break;
    }
    case EntryType::UnitFloat: {
      const auto& unitFloat = std::get<UnitFloatValue>(entry.value);
      if (!std::isfinite(unitFloat.value)) {
        throw RecordingError("cannot write " + where + ": not finite");
      }
      CheckCodeWritable(unitFloat.unit, "unit");
      out["unit"] = CodeText(unitFloat.unit);
      out["value"] = unitFloat.value;
      break;
    }
    case EntryType::Boolean:
      out["value"] = std::get<bool>(entry.value);
      break;
    case EntryType::Enumerated: {
      const auto& enumerated = std::get<EnumeratedValue>(entry.value);
      CheckCodeWritable(enumerated.type, "enumeration type");
      CheckCodeWritable(enumerated.value, "enumeration value");
      out["enumType"] = CodeText(enumerated.type);
      out["value"] = CodeText(enumerated.value);
      break;
    }
  }
  return out;
}

json ActionToJson(const RecordedAction& action) {
  CheckCodeWritable(action.event, "event");
  // Made an array explicitly: a descriptor without entries is then written as [], where a default
  // json would be null and be refused by ActionFromJson.
  json entries = json::array();
  for (const DescriptorEntry& entry : action.descriptor.Entries()) {
    entries.push_back(EntryToJson(entry));
  }
  json out;
  out["event"] = CodeText(action.event);
  out["descriptor"] = std::move(entries);
  return out;
}

// The key is read first so that later messages can name it, then the type, because the set of
// allowed fields depends on it: "unit" belongs only to a unitFloat, "enumType" only to an
// enumerated entry.
DescriptorEntry EntryFromJson(const json& in, const std::string& where) {
  if (!in.is_object()) throw RecordingError(where + ": an entry must be an object");
  DescriptorEntry entry;
  entry.key = CodeFromJson(Field(in, "key", where), where + " key");
  const std::string at = where + " (" + FourCCString(entry.key) + ")";
  const json& typeField = Field(in, "type", at);
  if (!typeField.is_string()) throw RecordingError(at + ": the type must be a string");
  const std::optional<EntryType> type = EntryTypeFromName(typeField.get<std::string>());
  if (!type) {
    throw RecordingError(at + ": unknown type \"" + typeField.get<std::string>() + "\"");
  }
  const json& value = Field(in, "value", at);
  switch (*type) {
    case EntryType::Integer: {
      CheckFields(in, {"key", "type", "value"}, at);
      if (!value.is_number_integer()) throw RecordingError(at + ": the value must be an integer");
      // An unsigned value above the int64_t range is clamped instead of converted, since it would
      // wrap: 18446744073709551615 would become -1 and pass the 32-bit test below. Clamped to
      // 9223372036854775807, it is refused there.
      const int64_t number = value.is_number_unsigned()
                                 ? static_cast<int64_t>(std::min<uint64_t>(
                                       value.get<uint64_t>(),
                                       static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
                                 : value.get<int64_t>();
      if (number < std::numeric_limits<int32_t>::min() ||
          number > std::numeric_limits<int32_t>::max()) {
        throw RecordingError(at + ": the integer does not fit in 32 bits");
      }
      entry.value = static_cast<int32_t>(number);
      break;
    }
    case EntryType::Float:
      CheckFields(in, {"key", "type", "value"}, at);
      entry.value = FloatFromJson(value, at);
      break;
    case EntryType::UnitFloat:
      CheckFields(in, {"key", "type", "unit", "value"}, at);
      entry.value = UnitFloatValue{CodeFromJson(Field(in, "unit", at), at + " unit"),
                                   FloatFromJson(value, at)};
      break;
    case EntryType::Boolean:
      CheckFields(in, {"key", "type", "value"}, at);
      if (!value.is_boolean()) throw RecordingError(at + ": the value must be true or false");
      entry.value = value.get<bool>();
      break;
    case EntryType::Enumerated:
      CheckFields(in, {"key", "type", "enumType", "value"}, at);
      entry.value = EnumeratedValue{CodeFromJson(Field(in, "enumType", at), at + " enumType"),
                                    CodeFromJson(value, at + " value")};
      break;
  }
  return entry;
}

RecordedAction ActionFromJson(const json& in, const std::string& where) {
  if (!in.is_object()) throw RecordingError(where + ": an action must be an object");
  CheckFields(in, {"event", "descriptor"}, where);
  RecordedAction action;
  action.event = CodeFromJson(Field(in, "event", where), where + " event");
  const json& entries = Field(in, "descriptor", where);
  if (!entries.is_array()) throw RecordingError(where + ": the descriptor must be an array");
  for (size_t i = 0; i < entries.size(); ++i) {
    DescriptorEntry entry = EntryFromJson(entries[i], where + " entry " + std::to_string(i + 1));
    // The parser callback in RecordingsFromJson sees only names repeated within one object; two
    // entries whose "key" fields hold the same code are caught here.
    if (action.descriptor.HasKey(entry.key)) {
      throw RecordingError(where + ": the key " + FourCCString(entry.key) + " occurs twice");
    }
    action.descriptor.Put(entry.key, std::move(entry.value));
  }
  return action;
}

}  // namespace

std::string RecordingToJson(const RecordedAction& action) {
  return ActionToJson(action).dump(2) + "\n";
}

std::string RecordingsToJson(const std::vector<RecordedAction>& actions) {
  json out = json::array();
  for (const RecordedAction& action : actions) out.push_back(ActionToJson(action));
  return out.dump(2) + "\n";
}

std::vector<RecordedAction> RecordingsFromJson(std::string_view text) {
  json in;
  // JSON leaves a name given twice in one object to the reader; the parser
  // would keep the last silently, so a file that says two things is refused.
  std::vector<std::set<std::string>> names;
  std::string duplicate;
  // `names` is a stack with one set for each object still open, so a key is compared only with
  // those of its own object: two entries of a descriptor may both have "type". Returning true
  // keeps every parsed value.
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) names.emplace_back();
    if (event == json::parse_event_t::object_end && !names.empty()) names.pop_back();
    // The insert stands before the duplicate.empty() test so that each name is recorded; only the
    // first repeated name is kept for the message.
    if (event == json::parse_event_t::key && !names.empty() &&
        !names.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  try {
    in = json::parse(text.begin(), text.end(), check);
  } catch (const json::exception& error) {
    throw RecordingError(std::string("not a recording: ") + error.what());
  }
  // Tested after the parse, so text that is not JSON at all is reported as such first.
  if (!duplicate.empty()) {
    throw RecordingError("not a recording: the field \"" + duplicate +
                         "\" is given twice in one object");
  }
  std::vector<RecordedAction> actions;
  // An empty array is accepted and gives no actions; anything that is neither array nor object is
  // refused by ActionFromJson.
  if (in.is_array()) {
    for (size_t i = 0; i < in.size(); ++i) {
      actions.push_back(ActionFromJson(in[i], "action " + std::to_string(i + 1)));
    }
  } else {
    actions.push_back(ActionFromJson(in, "action"));
  }
  return actions;
}

void SaveRecordings(const std::filesystem::path& path, const std::vector<RecordedAction>& actions,
                    ReplacePolicy policy) {
  // The text is complete before the file is touched, so an action that cannot be written leaves an
  // existing file as it was.
  const std::string text = RecordingsToJson(actions);
  try {
    WriteFileWhole(path, text, policy);
  } catch (const WriteError& error) {
    throw RecordingError(std::string("cannot write the recording: ") + error.what());
  }
}

// Writes a bare object, not an array of one; LoadRecording accepts either.
void SaveRecording(const std::filesystem::path& path, const RecordedAction& action,
                   ReplacePolicy policy) {
  const std::string text = RecordingToJson(action);
  try {
    WriteFileWhole(path, text, policy);
  } catch (const WriteError& error) {
    throw RecordingError(std::string("cannot write the recording: ") + error.what());
  }
}

std::vector<RecordedAction> LoadRecordings(const std::filesystem::path& path) {
  std::string text;
  try {
    text = ReadRegularFile(path, kMaxRecordingFileBytes, "the action file");
  } catch (const ReadError& error) {
    throw RecordingError(error.what());
  }
  try {
    return RecordingsFromJson(text);
  } catch (const RecordingError& error) {
    // Parse errors know the action and entry but not the file, so the path is put in front here.
    throw RecordingError(path.string() + ": " + error.what());
  }
}

RecordedAction LoadRecording(const std::filesystem::path& path) {
  std::vector<RecordedAction> actions = LoadRecordings(path);
  // Refuses an empty array as well as several actions, which also makes front() below valid.
  if (actions.size() != 1) {
    throw RecordingError(path.string() + ": holds " + std::to_string(actions.size()) +
                         " actions, not one");
  }
  return std::move(actions.front());
}

}  // namespace tervane::host
