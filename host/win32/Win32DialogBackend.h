// The dialog manager's backend over real Windows controls. Each dialog is
// created from the plug-in's own template, found in the loaded module with the
// resource API (so its icons come from the module as well); the manager's
// model is mirrored into the controls whenever it changes, and what the user
// does to the controls reaches the manager as the user's inputs, which deliver
// them to the plug-in:
//
//  - a numeric edit shows its value with its decimals; typed text is parsed
//    back and delivered as soon as it is a number within the edit's bounds,
//    otherwise when the edit loses the focus (or before the next input), kept
//    within the bounds then; text that is no number gives the edit its value
//    back. Digits-only edits take digits, and a decimal point while they show
//    decimals;
//  - choosing a popup entry, clicking a button or check box: the manager's
//    UserChose and UserClicked, so the plug-in's notify procedure hears "ADM
//    User Changed Notifier";
//  - the modifier key is Alt: pressing it reaches the track procedure as
//    action 7 with modifier bit 128, releasing it (or the dialog losing the
//    activation while it is held) as action -7. Escape reaches it as key action
//    -15 with character 27, other typed characters as -15 with their code;
//    Escape does not end the dialog by itself (it closes an open popup list);
//  - painting: every WM_PAINT runs the plug-in's draw procedure with a drawer
//    over the window's device context, in the dialog's font;
//  - OK and Cancel end the modal loop through the manager's default handling;
//    the close box and Alt+F4 click the cancel item.
//
// A modeless dialog gets its window, hidden; no part of the system makes one.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialogs/DialogBackend.h"
#include "host/dialogs/DialogManager.h"

namespace tervane::host::win32 {

class Win32DialogBackend;

// What plays a modal run from inside its message loop (the test driver).
// Without one, the person at the screen does.
class ModalDriver {
 public:
  virtual ~ModalDriver() = default;
  // The dialog is on screen; the message loop starts next.
  virtual void Started(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) = 0;
  // A message the driver posted or scheduled through the backend, in its turn.
  virtual void Received(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run,
                        WPARAM what) = 0;
  // The dialog has ended; its window still exists.
  virtual void Finished(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) = 0;
};

class Win32DialogBackend final : public DialogBackend {
 public:
  // The modifier that turns Cancel into Reset.
  static constexpr UINT kModifierKey = VK_MENU;

  // `module`: the loaded plug-in, whose templates and icons the dialogs use.
  explicit Win32DialogBackend(HMODULE module);
  ~Win32DialogBackend() override;
  Win32DialogBackend(const Win32DialogBackend&) = delete;
  Win32DialogBackend& operator=(const Win32DialogBackend&) = delete;

  void SetDriver(ModalDriver* driver) { driver_ = driver; }

  void RunModal(DialogManager& manager, Dialog& dialog, DialogRun& run) override;
  int32_t TextWidth(const Dialog& dialog, std::string_view text) override;
  DialogFontInfo FontInfo(const Dialog& dialog) override;
  void DialogBuilt(Dialog& dialog) override;
  void ItemChanged(Dialog& dialog, DialogItem& item) override;
  void TextDrawn(Dialog& dialog, std::string_view text, const DialogRect& rect,
                 int32_t justify) override;
  void DialogDestroyed(Dialog& dialog) override;

  // --- For a driver --------------------------------------------------------
  HWND WindowOf(const Dialog& dialog) const;
  HWND ControlOf(const DialogItem& item) const;
  // The model item a control (or a window inside it) belongs to, or null.
  DialogItem* ItemOf(const Dialog& dialog, HWND control) const;
  // Received(what) once everything posted before this has been handled.
  void PostToDriver(const Dialog& dialog, WPARAM what);
  // Received(what) after `milliseconds`, the loop running meanwhile.
  void ScheduleDriver(const Dialog& dialog, WPARAM what, UINT milliseconds);
  // The script line the driver is playing, for the run's steps (0: none).
  void SetInputLine(int32_t line, std::string text);
  // Delivers the text an edit holds if it has not been delivered yet, as when
  // the edit loses the focus.
  void CommitEdits(Dialog& dialog);
  // The manager whose modal run is in progress (null before the first).
  DialogManager* Manager() const { return manager_; }

 private:
  struct Window;
  struct EditHook;

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  Window* Find(const Dialog& dialog) const;
  bool MapControls(Window& window, std::string& problem);
  INT_PTR HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
  bool HandleKey(Window& window, const MSG& message);
  void Command(Window& window, int id, int code, HWND control);
  void Paint(Window& window);
  void Mirror(Window& window, DialogItem& item);
  void MirrorText(Window& window, DialogItem& item, HWND control);
  void MirrorList(Window& window, DialogItem& item, HWND control);
  void SyncFocusFromWindow(Window& window);
  bool AnyListDropped(const Window& window) const;

  // The user's inputs, each recorded as a step of the run.
  void EditChanged(Window& window, DialogItem& item);
  void CommitEdit(Window& window, DialogItem& item);
  void Chose(Window& window, DialogItem& item, int32_t index);
  void Clicked(Window& window, DialogItem& item);
  void Key(Window& window, int32_t action, uint16_t character, const std::string& what);
  void Step(Window& window, std::string input, std::string note);

  HMODULE module_;
  ModalDriver* driver_ = nullptr;
  DialogManager* manager_ = nullptr;
  std::map<const Dialog*, std::unique_ptr<Window>> windows_;
  std::vector<std::string> notes_;  // problems met while building, for the next run
  int32_t inputLine_ = 0;
  std::string inputText_;
};

}  // namespace tervane::host::win32
