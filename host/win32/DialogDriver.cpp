/*
 * Plays queued scripts into open dialogs and records, input by input, what the controls show
 * beside what the dialog model holds. Started takes the next script; from then on the run advances
 * by codes that come back through Received, so the dialog gets to handle an input before it is
 * read back. Inputs go out as window messages (Play) or, with systemInput_, as keyboard and mouse
 * events in timed parts (SystemInputs, InputHandled). next_ is the input to play next, so the one
 * just played is next_ - 1, and awaitingReadBack_ says whether that one still has to be recorded.
 */
#include "host/win32/DialogDriver.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "host/dialogs/ScriptItems.h"
#include "host/io/FileWriter.h"
#include "host/win32/ControlText.h"
#include "host/win32/ModuleResources.h"

namespace tervane::host::win32 {

namespace {

// What the driver posts itself.
enum : WPARAM { kPerform = 1, kReadBack, kScreenshot, kPatienceOver, kPartHandled };

// Time between the parts of a system input; the timer itself only comes once
// the input queue is empty.
constexpr UINT kPartMilliseconds = 30;

// Time for the window to show what it painted before its picture is taken.
constexpr UINT kSettleMilliseconds = 300;

// Key messages' lParam: repeat count 1, the key's scan code, and for key-ups
// the previous-state and transition bits.
constexpr LPARAM kAltDown = 0x20380001;
constexpr LPARAM kAltUp = static_cast<LPARAM>(0xC0380001u);
constexpr LPARAM kEscapeDown = 0x00010001;
constexpr LPARAM kEscapeUp = static_cast<LPARAM>(0xC0010001u);
// Tab's scan code 0x0F sits in bits 16 to 23, giving 0x000F0000, and the repeat count adds 1.
constexpr LPARAM kTabDown = 0x000F0001;
constexpr LPARAM kTabUp = static_cast<LPARAM>(0xC00F0001u);

// The control a person could use: shown and enabled on screen.
HWND Usable(const Win32DialogBackend& backend, const DialogItem& item) {
  // IsWindowVisible also looks at the parents, so a control in a hidden dialog is refused too. The
  // exception reaches Perform, which reports the input and closes the dialog.
  HWND control = backend.ControlOf(item);
  if (control == nullptr) throw UnplayableInput(DescribeItem(item) + " has no control");
  if (!IsWindowVisible(control)) throw UnplayableInput(DescribeItem(item) + " is hidden");
  if (!IsWindowEnabled(control)) throw UnplayableInput(DescribeItem(item) + " is disabled");
  return control;
}

// The number as the script wrote it, so that exactly those characters are typed.
std::string TypedText(const ScriptInput& input) {
  // Takes the last blank-separated word, ignoring trailing blanks. For "width 12.5" end is 9 and
  // start is 5, so 4 characters from position 6 are taken. Without a blank start is npos and the
  // unsigned subtraction wraps to end + 1: "300" gives 2 - npos = 3.
  const std::string& text = input.text;
  const size_t end = text.find_last_not_of(" \t");
  const size_t start = text.find_last_of(" \t", end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// Where typed keys go: the control with the focus, else the dialog.
HWND KeyTarget(HWND dialog) {
  // GetFocus only knows the calling thread's windows, so this has to run on the dialog's thread. A
  // focus outside the dialog is passed over, which keeps the keys from going to another window.
  HWND focus = GetFocus();
  return focus != nullptr && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
}

// --- The system's input queue ---------------------------------------------

void SendKey(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  // The scan code is filled in as well, so that the resulting key message carries one as a real
  // key press does.
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void PressKey(WORD key) {
  SendKey(key, false);
  SendKey(key, true);
}

void TypeCharacter(wchar_t c) {
  const SHORT mapped = VkKeyScanW(c);
  if (mapped == -1) {
    throw UnplayableInput("no key types the character " + std::to_string(static_cast<int>(c)));
  }
  // The low byte of the answer is the virtual key and the high byte the modifiers, bit 0 being
  // Shift. On a US keyboard 'A' gives 0x0141: Shift held around key 0x41.
  const bool shift = (HIBYTE(mapped) & 1) != 0;
  if (shift) SendKey(VK_SHIFT, false);
  PressKey(LOBYTE(mapped));
  if (shift) SendKey(VK_SHIFT, true);
}

POINT CenterOf(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  return POINT{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
}

void ClickAt(POINT point) {
  // On a screen 1920 wide, x = 960 becomes 960 * 65535 / 1919, rounded to 32785, and the last
  // column 1919 becomes 65535. The lower bound of 1 on the divisor keeps MulDiv from dividing by
  // zero.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) input.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 over the screen.
  inputs[0].mi.dx = MulDiv(point.x, 65535, std::max(width - 1, 1));
  inputs[0].mi.dy = MulDiv(point.y, 65535, std::max(height - 1, 1));
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // One call for move, press and release, so that no other input can slip in between them.
  SendInput(3, inputs, sizeof(INPUT));
}

int32_t EntryIndex(const DialogItem& item, HWND combo, const ScriptInput& input) {
  // The count and the texts come from the control itself, so the script's choice is resolved
  // against what the popup really offers.
  const auto count = static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  return ResolveEntry(item, input, count, [&](int32_t i) { return ListText(combo, i, false); });
}

void Play(Win32DialogBackend& backend, Dialog& dialog, const ScriptInput& input) {
  HWND window = backend.WindowOf(dialog);
  switch (input.kind) {
    case InputKind::Type: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (item.kind != ItemKind::Edit) {
        throw UnplayableInput(DescribeItem(item) + " is not an edit");
      }
      HWND edit = Usable(backend, item);
      // As a person clicks into the edit, selects what it holds and types
      // over it, then tabs on.
      SetFocus(edit);
      // This is sent, not posted, so the selection stands before the first posted character is
      // taken from the queue and replaces it.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      for (char c : TypedText(input)) {
        // The step through unsigned char avoids sign extension: a byte 0xE9 is posted as 0xE9, not
        // as a value with all the upper bits set.
        PostMessageW(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
      }
      // Posted behind the characters, so the focus leaves the edit only after the last of them has
      // been handled.
      PostMessageW(edit, WM_KEYDOWN, VK_TAB, kTabDown);
      PostMessageW(edit, WM_KEYUP, VK_TAB, kTabUp);
      return;
    }
    case InputKind::Choose: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (item.kind != ItemKind::DropDownList) {
        throw UnplayableInput(DescribeItem(item) + " is not a popup");
      }
      HWND combo = Usable(backend, item);
      const int32_t index = EntryIndex(item, combo, input);
      SetFocus(combo);
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      // CB_SETCURSEL changes the selection without notifying the parent, so the notification a
      // person's choice would cause is sent by hand. Without it the dialog would not learn of the
      // change.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item.id), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
      return;
    }
    case InputKind::Click:
    case InputKind::Ok:
    case InputKind::Cancel: {
      DialogItem* item = &ButtonOf(dialog, input);
      // BM_CLICK makes the button act as if pressed and released, and its parent is notified
      // before the call returns, so the dialog may already have ended here.
      SendMessageW(Usable(backend, *item), BM_CLICK, 0, 0);
      return;
    }
    case InputKind::ModifierDown:
      PostMessageW(KeyTarget(window), WM_SYSKEYDOWN, Win32DialogBackend::kModifierKey, kAltDown);
      return;
    case InputKind::ModifierUp:
      PostMessageW(KeyTarget(window), WM_SYSKEYUP, Win32DialogBackend::kModifierKey, kAltUp);
      return;
    case InputKind::Escape:
      PostMessageW(KeyTarget(window), WM_KEYDOWN, VK_ESCAPE, kEscapeDown);
      PostMessageW(KeyTarget(window), WM_KEYUP, VK_ESCAPE, kEscapeUp);
      return;
    case InputKind::Key:
      PostMessageW(KeyTarget(window), WM_CHAR, input.character, 1);
      return;
  }
}

RECT ClientBounds(HWND dialog, HWND control) {
  RECT bounds{};
  GetWindowRect(control, &bounds);
  // A null source window stands for the screen. The rectangle is passed as its two corner points,
  // hence the count of 2.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

}  // namespace

std::vector<ControlState> ReadControls(const Win32DialogBackend& backend, const Dialog& dialog) {
  std::vector<ControlState> controls;
  HWND window = backend.WindowOf(dialog);
  HWND focus = GetFocus();
  for (const auto& item : dialog.items) {
    ControlState state;
    state.id = item->id;
    HWND control = backend.ControlOf(*item);
    // An item without a control still gets an entry, with only its ID set, so the result keeps one
    // state per item in the order of dialog.items.
    if (control == nullptr) {
      controls.push_back(std::move(state));
      continue;
    }
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    state.windowClass = Narrow(className);
    // Reads the control's own style bit, unlike Usable: a shown control counts as visible even
    // while the dialog around it is hidden.
    state.visible = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    state.enabled = IsWindowEnabled(control) != FALSE;
    // A control can hold the focus in a child window of its own, so a focused descendant counts as
    // well.
    state.focused = focus != nullptr && (focus == control || IsChild(control, focus));
    state.bounds = ClientBounds(window, control);
    switch (item->kind) {
      case ItemKind::DropDownList:
      case ItemKind::ListBox: {
        const bool listBox = item->kind == ItemKind::ListBox;
        const auto count =
            static_cast<int32_t>(SendMessageW(control, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
        for (int32_t i = 0; i < count; ++i) state.entries.push_back(ListText(control, i, listBox));
        state.selected = static_cast<int32_t>(
            SendMessageW(control, listBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
        // Without a selection the control answers -1, and the text stays empty.
        if (state.selected >= 0 && state.selected < count) {
          state.text = state.entries[static_cast<size_t>(state.selected)];
        }
        break;
      }
      case ItemKind::Icon:
        state.showsIcon = SendMessageW(control, STM_GETICON, 0, 0) != 0;
        break;
      default:
        state.text = WindowText(control);
        break;
    }
    if (item->kind == ItemKind::CheckBox || item->kind == ItemKind::RadioButton) {
      state.checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    if (item->kind == ItemKind::Edit) {
      DWORD start = 0;
      DWORD end = 0;
      SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      const auto length = static_cast<DWORD>(GetWindowTextLengthW(control));
      // The end is exclusive, so a fully selected text of 4 characters gives 0 and 4. An empty
      // edit counts as not selected, though its 0 and 0 would match.
      state.textSelected = length > 0 && start == 0 && end == length;
    }
    controls.push_back(std::move(state));
  }
  return controls;
}

Screenshot CaptureWindow(HWND window, const std::filesystem::path& path) {
  RECT frame{};
  GetWindowRect(window, &frame);
  Screenshot shot;
  shot.path = path;
  shot.width = frame.right - frame.left;
  shot.height = frame.bottom - frame.top;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // Where the client area starts inside the picture: with the frame at x = 100 and the client area
  // at x = 108, the origin is 8. Capture uses it to place the drawn texts.
  shot.clientOrigin = POINT{origin.x - frame.left, origin.y - frame.top};
  // Tested before the first GDI object is made, so this throw has nothing to release.
  if (shot.width <= 0 || shot.height <= 0) throw std::runtime_error("the window has no size");

  // What the screen shows, as a person sees it.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // The copy is taken from the screen at the window's place, so a window lying over it shows too;
  // CAPTUREBLT includes layered windows.
  const BOOL copied = BitBlt(memory, 0, 0, shot.width, shot.height, screen, frame.left, frame.top,
                             SRCCOPY | CAPTUREBLT);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // first.
  SelectObject(memory, previous);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = shot.width;
  header.biHeight = shot.height;  // bottom-up, as a BMP file stores it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes, and (15 + 3) with the
  // two low bits cleared gives 16.
  const size_t stride = (static_cast<size_t>(shot.width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(shot.height));
  const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(shot.height), pixels.data(),
                             reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Checked only after the releases above, so the exception leaves no bitmap or device context
  // behind. A partial read counts as a failure.
  if (!copied || rows != shot.height) throw std::runtime_error("the screen could not be read");

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The two headers take 14 + 40 = 54 bytes, so the pixels start at byte 54; the three writes
  // below must keep this order.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  header.biSizeImage = static_cast<DWORD>(pixels.size());
  // Through the host's one writer, so that it appears whole or not at all.
  FileWriter writer(path);
  writer.Write({reinterpret_cast<const char*>(&file), sizeof file});
  writer.Write({reinterpret_cast<const char*>(&header), sizeof header});
  writer.Write({reinterpret_cast<const char*>(pixels.data()), pixels.size()});
  writer.Commit();
  return shot;
}

// --- The modal run ------------------------------------------------------------

void DialogDriver::Started(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) {
  // One script serves one dialog, in queue order. With none left the driver stays out of the
  // dialog: Received and Finished return at once.
  active_ = !scripts_.empty();
  if (!active_) return;
  script_ = std::move(scripts_.front());
  scripts_.pop_front();
  next_ = 0;
  awaitingReadBack_ = false;
  // A script without inputs gets no picture, as the picture is tied to the moment before the last
  // input.
  screenshotDue_ = screenshotPath_.has_value() && !script_.inputs.empty();
  run.script = script_.source;

  // Has to come before ReadBack, which appends its step to the newest run.
  DriverRun& driven = runs_.emplace_back();
  driven.dialogId = dialog.resourceId;
  driven.script = script_.source;
  ReadBack(backend, dialog, nullptr, {});
  // One limit for the whole dialog, set at its start and not renewed by the inputs played.
  backend.ScheduleDriver(dialog, kPatienceOver, static_cast<UINT>(kPatience.count()));
  backend.PostToDriver(dialog, kPerform);
}

void DialogDriver::Received(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run,
                            WPARAM what) {
  // Codes posted or scheduled earlier can still arrive once the dialog has ended; they must not
  // play further inputs into it.
  if (!active_ || dialog.ended) return;
  switch (what) {
    case kPerform:
      Perform(backend, dialog, run);
      break;
    case kReadBack:
      // The flag is what keeps an input from being recorded twice, so a read-back no longer owed
      // is dropped.
      if (!awaitingReadBack_) break;
      awaitingReadBack_ = false;
      ReadBack(backend, dialog, &script_.inputs[next_ - 1], {});
      backend.PostToDriver(dialog, kPerform);
      break;
    case kScreenshot:
      Capture(backend, dialog, run);
      backend.PostToDriver(dialog, kPerform);
      break;
    case kPartHandled:
      InputHandled(backend, dialog);
      break;
    case kPatienceOver: {
      const std::string text = "the dialog was still open after " +
                               std::to_string(kPatience.count() / 1000) +
                               " seconds; closed as Cancel";
      runs_.back().messages.push_back(text);
      run.messages.push_back(text);
      backend.Manager()->EndModal(dialog, dialog.cancelItemId);
      break;
    }
    default:
      break;
  }
}

void DialogDriver::Perform(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) {
  // A script has to end its dialog itself. Reaching this point means that every input was played
  // and the dialog is still open, so it would otherwise wait until the time limit.
  if (next_ >= script_.inputs.size()) {
    const std::string text = "the script ran out without closing the dialog; closed as Cancel";
    runs_.back().messages.push_back(text);
    run.messages.push_back(text);
    backend.Manager()->EndModal(dialog, dialog.cancelItemId);
    return;
  }
  // With 4 inputs this holds when next_ is 3. The flag is cleared before waiting, so the kPerform
  // that follows the picture passes by here and plays the last input.
  if (screenshotDue_ && next_ + 1 == script_.inputs.size()) {
    // Everything before the last input is on screen once the window has
    // painted it.
    screenshotDue_ = false;
    RedrawWindow(backend.WindowOf(dialog), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    backend.ScheduleDriver(dialog, kScreenshot, kSettleMilliseconds);
    return;
  }
  // next_ moves on before the input is played, so next_ - 1 names this input in the read-back even
  // when it ends the dialog.
  const ScriptInput& input = script_.inputs[next_++];
  backend.SetInputLine(input.line, input.text);
  try {
    if (systemInput_) {
      // All parts are prepared before the first one runs, so a wrong item or a hidden control is
      // found before anything has been sent.
      std::vector<std::function<void()>> parts = SystemInputs(backend, dialog, input);
      parts_.assign(parts.begin(), parts.end());
      // Set before InputHandled runs the first part, because from then on the read-back is owed.
      awaitingReadBack_ = true;
      InputHandled(backend, dialog);
      return;
    }
    Play(backend, dialog, input);
  } catch (const UnplayableInput& error) {
    // The flag is still false here, and Fail records the input itself, so Finished will not record
    // it a second time.
    Fail(backend, dialog, run, input, error.what());
    return;
  }
  awaitingReadBack_ = true;
  backend.PostToDriver(dialog, kReadBack);
}

void DialogDriver::InputHandled(Win32DialogBackend& backend, Dialog& dialog) {
  if (!parts_.empty()) {
    // Taken off the queue before it runs, so the next kPartHandled goes on with the part after it.
    const std::function<void()> part = std::move(parts_.front());
    parts_.pop_front();
    try {
      part();
    } catch (const UnplayableInput& error) {
      // The remaining parts build on the one that failed, so they are dropped. Clearing the flag
      // leaves the recording of this input to Fail.
      parts_.clear();
      awaitingReadBack_ = false;
      Fail(backend, dialog, *dialog.run, script_.inputs[next_ - 1], error.what());
      return;
    }
    // Scheduled after the last part as well, which gives the dialog time to handle it. A Type
    // input has two parts, so its read-back comes on the third call.
    backend.ScheduleDriver(dialog, kPartHandled, kPartMilliseconds);
    return;
  }
  awaitingReadBack_ = false;
  ReadBack(backend, dialog, &script_.inputs[next_ - 1], {});
  backend.PostToDriver(dialog, kPerform);
}

std::vector<std::function<void()>> DialogDriver::SystemInputs(Win32DialogBackend& backend,
                                                              Dialog& dialog,
                                                              const ScriptInput& input) {
  std::vector<std::function<void()>> parts;
  switch (input.kind) {
    case InputKind::Type: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (item.kind != ItemKind::Edit) {
        throw UnplayableInput(DescribeItem(item) + " is not an edit");
      }
      HWND edit = Usable(backend, item);
      const std::string text = TypedText(input);
      // The parts run after this function has returned, so they capture copies of the handles and
      // texts and no references to locals.
      parts.push_back([edit] { ClickAt(CenterOf(edit)); });
      parts.push_back([text] {
        // The click leaves the caret somewhere in the text. Home and then Shift+End select the
        // line, so the first typed character replaces it.
        PressKey(VK_HOME);
        SendKey(VK_SHIFT, false);
        PressKey(VK_END);
        SendKey(VK_SHIFT, true);
        for (char c : text) TypeCharacter(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        PressKey(VK_TAB);
      });
      break;
    }
    case InputKind::Choose: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (item.kind != ItemKind::DropDownList) {
        throw UnplayableInput(DescribeItem(item) + " is not a popup");
      }
      HWND combo = Usable(backend, item);
      // Resolved now, while the list is still closed, so an unknown entry fails before the popup
      // is clicked.
      const int32_t index = EntryIndex(item, combo, input);
      const std::string what = DescribeItem(item);
      parts.push_back([combo] { ClickAt(CenterOf(combo)); });
      parts.push_back([combo, index, what] {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        // The click of the previous part must have been handled for the list to be open, which is
        // why this is a part of its own. A failure here is caught in InputHandled, not in Perform.
        if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) || !GetComboBoxInfo(combo, &info) ||
            info.hwndList == nullptr) {
          throw UnplayableInput("the list of " + what + " did not open");
        }
        RECT entry{};
        // The rectangle is in the list's client coordinates: an entry from 16 to 32 has its centre
        // at 24, which must be turned into a screen position before the click.
        SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&entry));
        POINT center{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
        ClientToScreen(info.hwndList, &center);
        ClickAt(center);
      });
      break;
    }
    case InputKind::Click:
    case InputKind::Ok:
    case InputKind::Cancel: {
      DialogItem* item = &ButtonOf(dialog, input);
      HWND button = Usable(backend, *item);
      parts.push_back([button] { ClickAt(CenterOf(button)); });
      break;
    }
    case InputKind::ModifierDown:
      parts.push_back([] { SendKey(Win32DialogBackend::kModifierKey, false); });
      break;
    case InputKind::ModifierUp:
      parts.push_back([] { SendKey(Win32DialogBackend::kModifierKey, true); });
      break;
    case InputKind::Escape:
      parts.push_back([] { PressKey(VK_ESCAPE); });
      break;
    case InputKind::Key: {
      const wchar_t c = input.character;
      parts.push_back([c] { TypeCharacter(c); });
      break;
    }
  }
  return parts;
}

void DialogDriver::Fail(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run,
                        const ScriptInput& input, const std::string& problem) {
  const std::string where = (script_.source.empty() ? std::string("script") : script_.source) +
                            " line " + std::to_string(input.line) + ": ";
  const std::string text = where + problem + "; the dialog is closed as Cancel";
  runs_.back().messages.push_back(text);
  run.messages.push_back(text);
  run.scriptError = true;
  // Recorded before the dialog is ended, while its controls can still be read.
  ReadBack(backend, dialog, &input, "not played: " + problem);
  backend.Manager()->EndModal(dialog, dialog.cancelItemId);
}

void DialogDriver::Capture(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) {
  HWND window = backend.WindowOf(dialog);
  try {
    Screenshot shot = CaptureWindow(window, *screenshotPath_);
    // The texts of the last paint, where the picture shows them.
    if (!dialog.paints.empty()) {
      for (const DrawnText& drawn : dialog.paints.back().texts) {
        // The drawn rectangles are relative to the client area, the picture to the window's frame:
        // a left edge of 10 with a client origin of 8 lies at 18 in the picture.
        RECT at{drawn.rect.left + shot.clientOrigin.x, drawn.rect.top + shot.clientOrigin.y,
                drawn.rect.right + shot.clientOrigin.x, drawn.rect.bottom + shot.clientOrigin.y};
        shot.drawnTexts.emplace_back(drawn.text, at);
      }
    }
    runs_.back().screenshot = std::move(shot);
  } catch (const std::exception& error) {
    // A failed picture is only reported. run.scriptError is left alone, and Received goes on with
    // the script.
    const std::string text = std::string("no screenshot: ") + error.what();
    runs_.back().messages.push_back(text);
    run.messages.push_back(text);
  }
}

void DialogDriver::Finished(Win32DialogBackend& backend, Dialog& dialog, DialogRun& run) {
  if (!active_) return;
  // From here on Received drops whatever code still arrives. script_ and next_ keep their values,
  // as the checks below need them.
  active_ = false;
  parts_.clear();
  backend.SetInputLine(0, {});
  // The input that ended the dialog is read back before the window goes.
  if (awaitingReadBack_) {
    awaitingReadBack_ = false;
    ReadBack(backend, dialog, &script_.inputs[next_ - 1], {});
  }
  // With 5 inputs and next_ at 3, the message names the line of the fourth input and counts 5 - 3
  // = 2 as not played.
  if (next_ < script_.inputs.size()) {
    const std::string text =
        "the dialog ended before line " + std::to_string(script_.inputs[next_].line) + "; " +
        std::to_string(script_.inputs.size() - next_) + " input(s) from there on were not played";
    runs_.back().messages.push_back(text);
    run.messages.push_back(text);
  }
}

void DialogDriver::ReadBack(Win32DialogBackend& backend, Dialog& dialog, const ScriptInput* input,
                            std::string note) {
  DriverStep step;
  step.line = input != nullptr ? input->line : 0;
  step.input = input != nullptr ? input->text : "open";
  step.note = std::move(note);
  step.title = WindowText(backend.WindowOf(dialog));
  GetClientRect(backend.WindowOf(dialog), &step.client);
  step.controls = ReadControls(backend, dialog);
  // Taken in the same step as the controls, so that both describe the same moment and can be
  // compared.
  step.model = TakeSnapshot(dialog);
  runs_.back().steps.push_back(std::move(step));
}

}  // namespace tervane::host::win32
