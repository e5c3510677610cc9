// A script of user inputs for one modal dialog, in a line-based text a
// person can write:
//
//   # Halve the width, then close.
//   type 3 50            type a number into an edit (the edit's value, then notified)
//   choose 4 percent     choose a list entry by its text ...
//   choose 4 0           ... or by its index from 0 (choosing the selected one notifies too)
//   click 17             click a button or check box (a check box toggles first)
//   click "Fit Image"    items by ID or by their text, '&' ignored, any case
//   modifier down        press the modifier (tracker action 7 with modifier bit 128)
//   modifier up          release it (action -7, bit 128 clear)
//   escape               press Escape (key action -15, character 27)
//   key 65               any other key, by its 16-bit character code
//   ok                   click the dialog's default item
//   cancel               click the dialog's cancel item
//
// One input per line; blank lines and everything after a '#' outside quotes
// are ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::host {

// An item as a script names it.
struct ItemReference {
  bool byId = true;
  int32_t id = 0;
  std::string name;

  std::string Describe() const;  // "item 17" or "item \"Fit Image\""
};

enum class InputKind { Type, Choose, Click, ModifierDown, ModifierUp, Escape, Key, Ok, Cancel };

struct ScriptInput {
  InputKind kind = InputKind::Ok;
  int32_t line = 0;          // 1-based line of the script
  std::string text;          // the input as written, without its comment
  ItemReference item;        // type, choose, click
  double number = 0.0;       // type
  bool entryByIndex = true;  // choose
  int32_t entryIndex = 0;
  std::string entryName;
  uint16_t character = 0;  // key
};

struct DialogScript {
  std::string source;  // where it came from, for messages
  std::vector<ScriptInput> inputs;
};

// Every bad line of a script, each message naming its line.
class ScriptSyntaxError : public std::runtime_error {
 public:
  explicit ScriptSyntaxError(std::vector<std::string> problems);
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

// Throws ScriptSyntaxError listing every bad line.
DialogScript ParseDialogScript(std::string_view text, std::string source = "script");

// A script is a line an input; a larger file than this is refused unread.
inline constexpr size_t kMaxDialogScriptBytes = size_t{1} << 20;

// Reads and parses a script file: only a regular file of at most
// kMaxDialogScriptBytes (a folder, pipe or device is refused without
// waiting). Throws std::runtime_error (ReadError) when it cannot be read,
// ScriptSyntaxError when a line is bad.
DialogScript LoadDialogScript(const std::filesystem::path& path);

}  // namespace tervane::host
