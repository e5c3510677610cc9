// The test driver: plays dialog scripts (the lines the headless backend
// plays, host/dialogs/DialogScript.h) inside the real dialog's own message
// loop by sending the window messages a person's actions produce, and reads
// the controls back after each input.
//
//   type 3 50       the edit gets the focus, its text is selected, the
//                   characters are typed (WM_CHAR) and Tab leaves the edit
//   choose 4 1      the popup selects the entry (CB_SETCURSEL) and tells the
//                   dialog (CBN_SELCHANGE)
//   click 17        BM_CLICK on the button or check box
//   ok, cancel      BM_CLICK on the dialog's default or cancel item
//   modifier down   Alt pressed (WM_SYSKEYDOWN VK_MENU), "up" released
//   escape          Escape pressed and released (WM_KEYDOWN/WM_KEYUP VK_ESCAPE)
//   key 65          the character typed (WM_CHAR) into the focused control
//
// With system input the same lines go through the system's input queue
// instead (SendInput), as a keyboard and a mouse deliver them: the mouse
// clicks into an edit, Home and Shift+End select its text, the keys are
// typed and Tab leaves it; a popup is clicked open and its entry clicked in
// the open list; buttons are clicked; Alt, Escape and characters are keys
// (so `key 13` is Enter, which presses the default button).
//
// Each input is played once the previous one has been handled (the driver
// posts itself a message behind the input's messages, or with system input
// waits for a timer, which comes only once the input queue is empty). One
// script per modal
// run, in the order queued; a run with no script left is the person's. A
// script that runs out without ending the dialog, an input that cannot be
// played, or a dialog that stays open for kPatience, ends the dialog with its
// cancel item and says so in the run.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs/DialogScript.h"
#include "host/dialogs/DialogSnapshot.h"
#include "host/win32/Win32DialogBackend.h"

namespace tervane::host::win32 {

// One control as Windows shows it.
struct ControlState {
  int32_t id = 0;
  std::string windowClass;
  std::string text;  // a popup: its selected entry
  bool visible = false;
  bool enabled = false;
  bool focused = false;
  std::optional<bool> checked;       // check boxes and radio buttons
  std::optional<bool> textSelected;  // edits: the whole text is selected
  std::optional<bool> showsIcon;     // icon pictures
  std::vector<std::string> entries;  // popups
  int32_t selected = -1;
  RECT bounds{};  // in the dialog's client area
};

struct DriverStep {
  int32_t line = 0;   // 0: the dialog as it opened
  std::string input;  // as written; "open" for the dialog as it opened
  std::string note;   // empty, or why the input was not played
  std::string title;
  RECT client{};                       // the dialog's client area
  std::vector<ControlState> controls;  // in template order
  DialogSnapshot model;                // the dialog manager's model at the same moment
};

// A picture of the dialog on screen.
struct Screenshot {
  std::filesystem::path path;  // a 24-bit BMP
  int32_t width = 0;
  int32_t height = 0;
  POINT clientOrigin{};  // of the client area in the picture
  // What the plug-in drew in the last paint, in the picture's coordinates.
  std::vector<std::pair<std::string, RECT>> drawnTexts;
};

struct DriverRun {
  int32_t dialogId = 0;
  std::string script;
  std::vector<DriverStep> steps;
  std::vector<std::string> messages;
  std::optional<Screenshot> screenshot;
};

class DialogDriver final : public ModalDriver {
 public:
  static constexpr std::chrono::milliseconds kPatience{30000};

  void Queue(DialogScript script) { scripts_.push_back(std::move(script)); }
  size_t QueuedScripts() const { return scripts_.size(); }
  // Takes a picture of the first driven dialog just before the last input of
  // its script, after the dialog has painted everything before it.
  void TakeScreenshot(std::filesystem::path path) { screenshotPath_ = std::move(path); }
  // Plays the inputs through the system's input queue (SendInput).
  void UseSystemInput(bool use) { systemInput_ = use; }

  const std::vector<DriverRun>& Runs() const { return runs_; }

  void Started(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) override;
  void Received(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run, WPARAM what) override;
  void Finished(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) override;

 private:
  void Perform(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run);
  void ReadBack(Win32DialogBackend& backend, Dialog& dialog, const ScriptInput* input,
                std::string note);
  void Fail(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run, const ScriptInput& input,
            const std::string& problem);
  void Capture(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run);
  // The input's parts, each played once the one before it has been handled.
  std::vector<std::function<void()>> SystemInputs(Win32DialogBackend& backend, Dialog& dialog,
                                                  const ScriptInput& input);
  void InputHandled(Win32DialogBackend& backend, Dialog& dialog);

  std::deque<DialogScript> scripts_;
  std::optional<std::filesystem::path> screenshotPath_;
  std::vector<DriverRun> runs_;

  // The run in progress.
  bool active_ = false;
  DialogScript script_;
  size_t next_ = 0;  // the next input to play
  bool awaitingReadBack_ = false;
  bool screenshotDue_ = false;
  bool systemInput_ = false;
  std::deque<std::function<void()>> parts_;  // of the system input in progress
};

// The controls of a dialog as Windows shows them.
std::vector<ControlState> ReadControls(const Win32DialogBackend& backend, const Dialog& dialog);

// Writes a 24-bit BMP of the window as it is on screen. Throws
// std::runtime_error when the picture cannot be taken or written.
Screenshot CaptureWindow(HWND window, const std::filesystem::path& path);

}  // namespace tervane::host::win32
