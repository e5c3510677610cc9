/*
 * Turns script text into a list of inputs, one line at a time. Each line is cut into tokens, the
 * first token picks the kind of input, and the others are checked and converted for that kind. A
 * bad line throws a LineError that is caught in the line loop, so parsing goes on and one
 * ScriptSyntaxError lists every bad line at the end. A caller therefore gets a script whose lines
 * all parsed, or an exception, never a partial script.
 */
#include "host/dialogs/DialogScript.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/io/FileReader.h"

namespace tervane::host {

namespace {

// The quoted flag outlives the quotes because it decides meaning later: a quoted token is never
// read as a number or as a command word.
struct Token {
  std::string text;
  bool quoted = false;
};

// Carries only the reason. ParseDialogScript catches it and puts the source and line number in
// front.
struct LineError {
  std::string message;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits a line into words and quoted strings, up to a '#' outside quotes.
// Inside quotes, \" and \\ stand for themselves.
std::vector<Token> Tokenize(std::string_view line, std::string& written) {
  std::vector<Token> tokens;
  size_t i = 0;
  // End of the last token, kept so that the written text can stop before trailing blanks and the
  // comment.
  size_t lastEnd = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        // A backslash before any other character stays as it is, so "a\b" keeps all three
        // characters.
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          token.text += line[i++];
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          token.text += d;
        }
      }
      if (!closed) throw LineError{"a quote is not closed"};
    } else {
      // A word also ends at a quote, so click"Fit" gives two tokens. The first character is
      // already known to be none of the stop characters, so each pass consumes at least one.
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
             line[i] != '#' && line[i] != '"') {
        token.text += line[i++];
      }
    }
    lastEnd = i;
    tokens.push_back(std::move(token));
  }
  // For "  click 17  # go" start is 2 and lastEnd is 10, which gives "click 17". On a line with
  // only a comment lastEnd stays 0, so the written text is empty.
  const size_t start = line.find_first_not_of(" \t\r\n");
  written = start == std::string_view::npos || lastEnd <= start
                ? std::string()
                : std::string(line.substr(start, lastEnd - start));
  return tokens;
}

// Answers nullopt unless the whole token is a number, so "12abc" counts as text. The leading plus
// is dropped by hand because from_chars does not accept one.
std::optional<int64_t> ParseInteger(const Token& token) {
  if (token.quoted || token.text.empty()) return std::nullopt;
  std::string_view text = token.text;
  if (text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(const Token& token) {
  if (token.quoted || token.text.empty()) return std::nullopt;
  std::string_view text = token.text;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", so the result must be tested for being finite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// An unquoted integer is an ID and anything else is a name: 17 means the item with ID 17, while
// "17" in quotes means the item with that text.
ItemReference ParseItem(const Token& token) {
  ItemReference item;
  if (auto id = ParseInteger(token)) {
    // The range is tested on the 64-bit value, before the cast to 32 bits could change it.
    // Negative IDs are allowed.
    if (*id < INT32_MIN || *id > INT32_MAX)
      throw LineError{"item ID " + token.text + " is out of range"};
    item.byId = true;
    item.id = static_cast<int32_t>(*id);
    return item;
  }
  if (token.text.empty()) throw LineError{"an item name is empty"};
  item.byId = false;
  item.name = token.text;
  return item;
}

// The count includes the command word itself, so "type 3 50" has 3 tokens.
void ExpectCount(const std::vector<Token>& tokens, size_t count, const char* usage) {
  if (tokens.size() != count) throw LineError{std::string("expected ") + usage};
}

// Needs at least one token; the caller skips empty lines. The line number and written text are
// left for the caller to fill in.
ScriptInput ParseLine(const std::vector<Token>& tokens) {
  ScriptInput input;
  // A quoted first token becomes an empty word, which matches no command and ends in the unknown
  // input error.
  const std::string word = tokens[0].quoted ? std::string() : Lower(tokens[0].text);
  if (word == "type") {
    ExpectCount(tokens, 3, "type <item> <number>");
    input.kind = InputKind::Type;
    input.item = ParseItem(tokens[1]);
    auto number = ParseNumber(tokens[2]);
    if (!number) throw LineError{"\"" + tokens[2].text + "\" is not a number"};
    input.number = *number;
  } else if (word == "choose") {
    ExpectCount(tokens, 3, "choose <item> <entry text or index>");
    input.kind = InputKind::Choose;
    input.item = ParseItem(tokens[1]);
    // A number is taken as an index, so an entry whose text is itself a number must be quoted:
    // choose 4 50 means index 50, choose 4 "50" means the text.
    if (auto index = ParseInteger(tokens[2])) {
      if (*index < 0 || *index > INT32_MAX) {
        throw LineError{"entry index " + tokens[2].text + " is out of range"};
      }
      input.entryByIndex = true;
      input.entryIndex = static_cast<int32_t>(*index);
    } else {
      if (tokens[2].text.empty()) throw LineError{"an entry name is empty"};
      input.entryByIndex = false;
      input.entryName = tokens[2].text;
    }
  } else if (word == "click") {
    ExpectCount(tokens, 2, "click <item>");
    input.kind = InputKind::Click;
    input.item = ParseItem(tokens[1]);
  } else if (word == "modifier") {
    ExpectCount(tokens, 2, "modifier down or modifier up");
    const std::string state = Lower(tokens[1].text);
    if (state == "down") {
      input.kind = InputKind::ModifierDown;
    } else if (state == "up") {
      input.kind = InputKind::ModifierUp;
    } else {
      throw LineError{"expected modifier down or modifier up"};
    }
  } else if (word == "key") {
    ExpectCount(tokens, 2, "key <character code>");
    auto code = ParseInteger(tokens[1]);
    if (!code || *code < 0 || *code > 0xFFFF) {
      throw LineError{"a character code is a number from 0 to 65535"};
    }
    input.kind = InputKind::Key;
    input.character = static_cast<uint16_t>(*code);
  } else if (word == "escape" || word == "ok" || word == "cancel") {
    if (tokens.size() != 1) throw LineError{word + " takes nothing after it"};
    input.kind = word == "escape" ? InputKind::Escape
                 : word == "ok"   ? InputKind::Ok
                                  : InputKind::Cancel;
  } else {
    throw LineError{"unknown input \"" + tokens[0].text +
                    "\"; expected type, choose, click, modifier, key, escape, ok or cancel"};
  }
  return input;
}

}  // namespace

std::string ItemReference::Describe() const {
  return byId ? "item " + std::to_string(id) : "item \"" + name + "\"";
}

ScriptSyntaxError::ScriptSyntaxError(std::vector<std::string> problems)
    : std::runtime_error([&] {
        // The base class is built before problems_, so the joined message is made while the
        // parameter still holds its strings; only then are they moved into the member.
        std::string all;
        for (const auto& p : problems) all += (all.empty() ? "" : "\n") + p;
        return all;
      }()),
      problems_(std::move(problems)) {}

DialogScript ParseDialogScript(std::string_view text, std::string source) {
  DialogScript script;
  script.source = std::move(source);
  std::vector<std::string> problems;
  int32_t lineNumber = 0;
  size_t position = 0;
  // The test is <= because position may equal the size, where substr still gives an empty line.
  // The last line sets end to the size, so position becomes size + 1 and the loop stops. A
  // carriage return before the newline is skipped as white space.
  while (position <= text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(position, end - position);
    ++lineNumber;
    try {
      std::string written;
      const std::vector<Token> tokens = Tokenize(line, written);
      if (!tokens.empty()) {
        ScriptInput input = ParseLine(tokens);
        input.line = lineNumber;
        input.text = std::move(written);
        script.inputs.push_back(std::move(input));
      }
    } catch (const LineError& error) {
      // Uses script.source because the parameter source has already been moved from.
      problems.push_back(script.source + " line " + std::to_string(lineNumber) + ": " +
                         error.message);
    }
    position = end + 1;
  }
  if (!problems.empty()) throw ScriptSyntaxError(std::move(problems));
  return script;
}

DialogScript LoadDialogScript(const std::filesystem::path& path) {
  return ParseDialogScript(ReadRegularFile(path, kMaxDialogScriptBytes, "the dialog script"),
                           path.string());
}

}  // namespace tervane::host
