/*
 * Gives each dialog of the model a real window made from the module's own template and keeps the
 * two in step. Model changes flow out through ItemChanged and Mirror to the controls. Input flows
 * in as window messages, becomes a UserTyped, UserChose, UserClicked or UserKey call on the
 * manager, and is recorded by Step with a snapshot. The syncing count tells the backend's own
 * changes from the person's, since both raise the same notifications. DialogBuilt must come before
 * RunModal, which supplies the manager; until then input is dropped.
 */
#include "host/win32/Win32DialogBackend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "host/dialogs/DialogSnapshot.h"
#include "host/win32/ControlText.h"
#include "host/win32/ModuleResources.h"

namespace tervane::host::win32 {

namespace {

constexpr WORD kEnglishUS = 1033;
// EditProc finds its EditHook through this window property.
constexpr LPCWSTR kEditHookProperty = L"TervaneEditHook";

// Messages of the backend to itself and to the driver, posted to the dialog.
constexpr UINT kCommitMessage = WM_APP + 1;  // wParam: the edit's item index
constexpr UINT kDriverMessage = WM_APP + 2;  // wParam: the driver's own code
// RunModal takes any timer of the dialog window with this ID or a higher one for a driver timer.
constexpr UINT_PTR kDriverTimerBase = 0x7E00;

// Taken off the edits in DialogBuilt and enforced by EditProc instead.
constexpr LONG kNumberOnlyStyle = ES_NUMBER;

// Popup lists show this many entries before they scroll.
constexpr int kVisibleListEntries = 10;

// A number as a person types it: digits with at most one point, an optional
// sign, blanks around it. Nothing else (no exponent, no "inf").
std::optional<double> ParseTypedNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Blank text is no number, not zero.
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off here because from_chars accepts a minus but no plus. " -2.5 " is
  // trimmed, leaves "2.5" for parsing and returns -2.5; a second sign fails in the loop below.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Turns away "." and "-", which pass the character check without holding a digit.
  if (!digit) return std::nullopt;
  double value = 0.0;
  // from_chars ignores the locale, so the point is the decimal sign on every system. A number too
  // large for a double gives an error and counts as no number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string NumberText(double value) {
  char text[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 0.1 gives "0.1".
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

DialogRect ToDialogRect(const RECT& rect) {
  return DialogRect{rect.left, rect.top, rect.right, rect.bottom};
}

RECT ToRect(const DialogRect& rect) { return RECT{rect.left, rect.top, rect.right, rect.bottom}; }

bool IsCheckable(const DialogItem& item) {
  return item.kind == ItemKind::CheckBox || item.kind == ItemKind::RadioButton;
}

bool IsList(const DialogItem& item) {
  return item.kind == ItemKind::DropDownList || item.kind == ItemKind::ListBox;
}

// Holds the backend's own changes to the controls apart from the user's.
class SyncScope {
 public:
  // A count rather than a flag, so that when scopes nest, an inner one ending does not make the
  // outer one's remaining changes look like the person's.
  explicit SyncScope(int32_t& depth) : depth_(depth) { ++depth_; }
  ~SyncScope() { --depth_; }
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

 private:
  int32_t& depth_;
};

// The messages of a popup (combo box) and of a list box.
struct ListMessages {
  UINT count, textLength, text, reset, add, getSelection, setSelection;
};
// Filled by position: the order must follow the fields of ListMessages. Combo and list boxes use
// different message numbers for the same requests, which lets MirrorList serve both.
constexpr ListMessages kPopupMessages{CB_GETCOUNT,  CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_RESETCONTENT,
                                      CB_ADDSTRING, CB_GETCURSEL,    CB_SETCURSEL};
constexpr ListMessages kListBoxMessages{LB_GETCOUNT,  LB_GETTEXTLEN, LB_GETTEXT,  LB_RESETCONTENT,
                                        LB_ADDSTRING, LB_GETCURSEL,  LB_SETCURSEL};

const ListMessages& MessagesOf(const DialogItem& item) {
  return item.kind == ItemKind::ListBox ? kListBoxMessages : kPopupMessages;
}

}  // namespace

// The real window of one dialog of the model.
struct Win32DialogBackend::Window {
  // Leads the static window procedure, which is handed just this struct, back to the object.
  Win32DialogBackend* backend = nullptr;
  Dialog* model = nullptr;
  // Set while RunModal runs; Step records nothing when it is null.
  DialogRun* run = nullptr;
  // Null when the template was missing, or the window could not be created or matched to the
  // model. The struct is kept in windows_ even then.
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  std::vector<HWND> controls;  // one per model item, in template order
  // Each hook is allocated on its own because its edit's window property holds its raw address,
  // which must survive growth of the vector.
  std::vector<std::unique_ptr<EditHook>> hooks;
  bool ready = false;             // the controls are mapped to the items
  int32_t syncing = 0;            // the backend itself is changing controls
  DialogItem* typing = nullptr;   // the edit whose typed text is being delivered
  std::set<DialogItem*> pending;  // edits whose typed text is not delivered yet
  // The modifier bits handed to UserKey, kept up to date by HandleKey and by deactivation.
  uint32_t modifiers = 0;
  HDC paintDc = nullptr;  // during WM_PAINT
  // Timer ID and the driver's code for each wait that has not fired yet.
  std::vector<std::pair<UINT_PTR, WPARAM>> timers;
  UINT_PTR nextTimer = kDriverTimerBase;

  // Returns the item count for an item that is not in the model, which callers must treat as out
  // of range. ControlOf turns it into null.
  size_t IndexOf(const DialogItem& item) const {
    for (size_t i = 0; i < model->items.size(); ++i) {
      if (model->items[i].get() == &item) return i;
    }
    return model->items.size();
  }
  HWND ControlOf(const DialogItem& item) const {
    const size_t index = IndexOf(item);
    return index < controls.size() ? controls[index] : nullptr;
  }
};

struct Win32DialogBackend::EditHook {
  Window* window = nullptr;
  DialogItem* item = nullptr;
  // The control's own procedure, to which EditProc passes on what it does not swallow.
  WNDPROC original = nullptr;
  bool numberOnly = false;
};

Win32DialogBackend::Win32DialogBackend(HMODULE module) : module_(module) {}

Win32DialogBackend::~Win32DialogBackend() {
  // The windows go here, while the structs and hooks are still alive: destroying an edit sends it
  // messages that EditProc answers from its hook.
  for (auto& [model, window] : windows_) {
    if (window->hwnd != nullptr) DestroyWindow(window->hwnd);
  }
}

Win32DialogBackend::Window* Win32DialogBackend::Find(const Dialog& dialog) const {
  auto found = windows_.find(&dialog);
  return found == windows_.end() ? nullptr : found->second.get();
}

HWND Win32DialogBackend::WindowOf(const Dialog& dialog) const {
  const Window* window = Find(dialog);
  return window != nullptr ? window->hwnd : nullptr;
}

HWND Win32DialogBackend::ControlOf(const DialogItem& item) const {
  const Window* window = item.dialog != nullptr ? Find(*item.dialog) : nullptr;
  return window != nullptr ? window->ControlOf(item) : nullptr;
}

DialogItem* Win32DialogBackend::ItemOf(const Dialog& dialog, HWND control) const {
  const Window* window = Find(dialog);
  // Until the controls are matched to the items, no control has an item.
  if (window == nullptr || !window->ready) return nullptr;
  // A popup's own parts (its list) belong to it.
  for (HWND part = control; part != nullptr && part != window->hwnd; part = GetParent(part)) {
    for (size_t i = 0; i < window->controls.size(); ++i) {
      if (window->controls[i] == part) return window->model->items[i].get();
    }
  }
  return nullptr;
}

void Win32DialogBackend::SetInputLine(int32_t line, std::string text) {
  inputLine_ = line;
  inputText_ = std::move(text);
}

// --- Building -------------------------------------------------------------

void Win32DialogBackend::DialogBuilt(Dialog& dialog) {
  // Each failure below leaves a note and stores the struct without a usable window. RunModal then
  // reports the notes and closes the dialog as Cancel instead of failing.
  auto window = std::make_unique<Window>();
  window->backend = this;
  window->model = &dialog;
  const std::string what = "dialog " + std::to_string(dialog.resourceId);

  // MAKEINTRESOURCE keeps just 16 bits: without the range check, resource 65537 would find
  // template 1.
  HRSRC found = dialog.resourceId >= 0 && dialog.resourceId <= 0xFFFF
                    ? FindResourceExW(module_, MAKEINTRESOURCEW(5),
                                      MAKEINTRESOURCEW(dialog.resourceId), kEnglishUS)
                    : nullptr;
  HGLOBAL loaded = found != nullptr ? LoadResource(module_, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    notes_.push_back("the module has no template for " + what + "; no window");
    windows_[&dialog] = std::move(window);
    return;
  }
  // The very template of the module; the icons of its items come from the
  // module too.
  window->hwnd = CreateDialogIndirectParamW(module_, static_cast<LPCDLGTEMPLATEW>(bytes), nullptr,
                                            DialogProc, reinterpret_cast<LPARAM>(window.get()));
  if (window->hwnd == nullptr) {
    notes_.push_back("Windows could not create " + what + ": " + SystemErrorText(GetLastError()));
    windows_[&dialog] = std::move(window);
    return;
  }
  // Null means the system font; the drawing code then selects no font.
  window->font = reinterpret_cast<HFONT>(SendMessageW(window->hwnd, WM_GETFONT, 0, 0));

  std::string problem;
  // ready is still false here, so destroying the rejected window sends nothing on to the model.
  if (!MapControls(*window, problem)) {
    notes_.push_back(what + ": " + problem + "; the window is not used");
    DestroyWindow(window->hwnd);
    window->hwnd = nullptr;
    windows_[&dialog] = std::move(window);
    return;
  }

  // The model measures in the window's own pixels from now on, so that what
  // the plug-in computes from rectangles lands where it is seen.
  RECT client{};
  GetClientRect(window->hwnd, &client);
  dialog.localRect = ToDialogRect(client);
  for (size_t i = 0; i < dialog.items.size(); ++i) {
    RECT bounds{};
    // GetWindowRect answers in screen coordinates. Mapping the two corners from the desktop makes
    // them relative to the client area: with the client area starting at x 300, a left edge at 310
    // becomes 10.
    GetWindowRect(window->controls[i], &bounds);
    MapWindowPoints(nullptr, window->hwnd, reinterpret_cast<POINT*>(&bounds), 2);
    dialog.items[i]->bounds = ToDialogRect(bounds);
  }

  // Digits-only edits are filtered here, so that a decimal point can be typed
  // where the edit shows decimals.
  for (size_t i = 0; i < dialog.items.size(); ++i) {
    DialogItem& item = *dialog.items[i];
    if (item.kind != ItemKind::Edit) continue;
    HWND control = window->controls[i];
    auto hook = std::make_unique<EditHook>();
    hook->window = window.get();
    hook->item = &item;
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    hook->numberOnly = (style & kNumberOnlyStyle) != 0;
    // With the style left on, the control itself would refuse the decimal point that EditProc lets
    // through.
    if (hook->numberOnly) SetWindowLongW(control, GWL_STYLE, style & ~kNumberOnlyStyle);
    // The property must be there before the procedure is swapped; without it EditProc falls back
    // to DefWindowProc and the edit stops working as an edit.
    SetPropW(control, kEditHookProperty, hook.get());
    hook->original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    window->hooks.push_back(std::move(hook));
  }

  // The map takes over the pointer, not the struct, so this reference stays good after the move.
  Window& made = *window;
  windows_[&dialog] = std::move(window);
  // Set once the window is registered, because ItemOf and ItemChanged look it up in the map.
  // Changes to the model made earlier were not mirrored, so the loop below brings every control up
  // to date.
  made.ready = true;
  for (auto& item : dialog.items) Mirror(made, *item);
}

// Pairs controls with items by position and checks the pairing by ID. window.controls is filled on
// success alone, so a failed match leaves no half-built mapping.
bool Win32DialogBackend::MapControls(Window& window, std::string& problem) {
  std::vector<HWND> children;
  // Walks direct children; windows inside a control are not counted.
  for (HWND child = GetWindow(window.hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  const auto& items = window.model->items;
  if (children.size() != items.size()) {
    problem = "the window has " + std::to_string(children.size()) + " controls, the template " +
              std::to_string(items.size()) + " items";
    return false;
  }
  // The dialog code makes the controls in template order; the tab order is
  // that order.
  auto matches = [&](const std::vector<HWND>& order) {
    for (size_t i = 0; i < items.size(); ++i) {
      // IDs are compared in 16 bits, so an item ID of -1 matches a control that reports 65535.
      const auto id = static_cast<uint16_t>(GetDlgCtrlID(order[i]));
      if (id != static_cast<uint16_t>(items[i]->id)) return false;
    }
    return true;
  };
  if (!matches(children)) {
    // The sibling chain may run opposite to the template; one reversed try covers that.
    std::reverse(children.begin(), children.end());
    if (!matches(children)) {
      problem = "the controls' IDs are not those of the template";
      return false;
    }
  }
  window.controls = std::move(children);
  return true;
}

void Win32DialogBackend::DialogDestroyed(Dialog& dialog) {
  auto found = windows_.find(&dialog);
  if (found == windows_.end()) return;
  Window& window = *found->second;
  // Without a window there are no timers, since ScheduleDriver returns before adding one.
  for (const auto& [timer, what] : window.timers) KillTimer(window.hwnd, timer);
  if (window.hwnd != nullptr) {
    // Cleared first so that messages sent during destruction do not reach the model. The struct is
    // erased last because the edits still read their hooks while they go.
    window.ready = false;
    DestroyWindow(window.hwnd);
  }
  windows_.erase(found);
}

// --- Mirroring the model --------------------------------------------------

void Win32DialogBackend::ItemChanged(Dialog& dialog, DialogItem& item) {
  Window* window = Find(dialog);
  // Skipping is harmless while the window is being built: DialogBuilt mirrors all items at its
  // end.
  if (window == nullptr || !window->ready) return;
  Mirror(*window, item);
}

// Brings one control in line with its item, changing just what differs, so repeated calls neither
// flicker nor disturb the control.
void Win32DialogBackend::Mirror(Window& window, DialogItem& item) {
  HWND control = window.ControlOf(item);
  if (control == nullptr) return;
  // Changing text or focus sends notifications to Command before the call returns; the scope marks
  // them as the backend's own.
  SyncScope sync(window.syncing);

  if (IsList(item)) {
    MirrorList(window, item, control);
  } else if (item.kind != ItemKind::Icon) {
    MirrorText(window, item, control);
  }
  if (IsCheckable(item)) {
    const WPARAM state = item.checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(control, BM_GETCHECK, 0, 0)) != state) {
      SendMessageW(control, BM_SETCHECK, state, 0);
    }
  }
  // Reads the control's own style bit, because IsWindowVisible is also false for a shown control
  // in a dialog that is still hidden.
  const bool shown = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  // SW_SHOWNA shows the control without activating it.
  if (shown != item.visible) ShowWindow(control, item.visible ? SW_SHOWNA : SW_HIDE);
  if ((IsWindowEnabled(control) != FALSE) != item.enabled) EnableWindow(control, item.enabled);

  // Focus and selection only once the dialog is on screen; showing it applies
  // them.
  if (IsWindowVisible(window.hwnd)) {
    // Focus is not given to a hidden or disabled control. Moving it makes the edit that loses it
    // send EN_KILLFOCUS inside this scope, which Command answers by posting a commit for later.
    if (window.model->focus == &item && GetFocus() != control && item.visible && item.enabled) {
      SetFocus(control);
    }
    // From 0 to -1 selects the whole text.
    if (item.kind == ItemKind::Edit && item.textSelected) SendMessageW(control, EM_SETSEL, 0, -1);
  }
}

void Win32DialogBackend::MirrorText(Window& window, DialogItem& item, HWND control) {
  // The text being typed stays as the person typed it until the edit lets go
  // of it.
  if (window.typing == &item) return;
  const std::string shown = item.ShownText();
  // Setting equal text again would still move the caret and drop the selection. Once the control
  // shows the model's text, nothing typed is waiting, hence the erase.
  if (WindowText(control) == shown) {
    if (item.kind == ItemKind::Edit) window.pending.erase(&item);
    return;
  }
  // Typed text still waiting in this edit is overwritten and its pending mark dropped: the model's
  // value wins.
  SetWindowTextW(control, Widen(shown).c_str());
  if (item.kind == ItemKind::Edit) window.pending.erase(&item);
  if (item.kind == ItemKind::GroupBox) {
    // A group box does not erase its old caption: the dialog repaints the band.
    RECT bounds{};
    GetWindowRect(control, &bounds);
    MapWindowPoints(nullptr, window.hwnd, reinterpret_cast<POINT*>(&bounds), 2);
    InvalidateRect(window.hwnd, &bounds, TRUE);
    InvalidateRect(control, nullptr, TRUE);
  }
}

void Win32DialogBackend::MirrorList(Window& /*window*/, DialogItem& item, HWND control) {
  const ListMessages& messages = MessagesOf(item);
  const auto& entries = item.list->entries;
  const LRESULT count = SendMessageW(control, messages.count, 0, 0);
  // Count and every text must agree. One difference rebuilds the whole list, while an unchanged
  // list keeps its scroll position.
  bool same = count == static_cast<LRESULT>(entries.size());
  for (size_t i = 0; same && i < entries.size(); ++i) {
    same =
        ListText(control, static_cast<int>(i), item.kind == ItemKind::ListBox) == entries[i]->text;
  }
  if (!same) {
    SendMessageW(control, messages.reset, 0, 0);
    for (const auto& entry : entries) {
      const std::wstring text = Widen(entry->text);
      SendMessageW(control, messages.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  if (!same && item.kind == ItemKind::DropDownList) {
    // The template's height is that of the closed popup: make room for the
    // open list.
    RECT bounds{};
    GetWindowRect(control, &bounds);
    const auto itemHeight = static_cast<int>(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
    const int shown = std::clamp(static_cast<int>(entries.size()), 1, kVisibleListEntries);
    // With a closed height of 21, rows of 16 and a border of 1, three entries give 21 + 48 + 2 + 2
    // = 73. Thirty entries are held to ten rows, 185; an empty list still gets one row.
    const int height = (bounds.bottom - bounds.top) + shown * std::max(itemHeight, 1) +
                       2 * GetSystemMetrics(SM_CYBORDER) + 2;
    SetWindowPos(control, nullptr, 0, 0, bounds.right - bounds.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const int selected = item.list->selected;
  // Runs after a rebuild too, since the reset cleared the selection. Windows uses -1 for no
  // selection both when asked and when told, so a selected of -1 clears it.
  if (static_cast<int>(SendMessageW(control, messages.getSelection, 0, 0)) != selected) {
    SendMessageW(control, messages.setSelection, static_cast<WPARAM>(selected), 0);
  }
}

// Tab keys and mouse clicks move the focus inside Windows without telling the model; RunModal
// calls this after each message to catch up. When the focus is on none of the items, the model
// keeps its own.
void Win32DialogBackend::SyncFocusFromWindow(Window& window) {
  DialogItem* focused = ItemOf(*window.model, GetFocus());
  if (focused != nullptr && focused != window.model->focus) window.model->SetFocus(focused);
}

// Lets HandleKey leave Escape to an open list instead of reporting it as a key.
bool Win32DialogBackend::AnyListDropped(const Window& window) const {
  for (size_t i = 0; i < window.controls.size(); ++i) {
    if (window.model->items[i]->kind == ItemKind::DropDownList &&
        SendMessageW(window.controls[i], CB_GETDROPPEDSTATE, 0, 0) != 0) {
      return true;
    }
  }
  return false;
}

// --- Painting and the drawer ----------------------------------------------

void Win32DialogBackend::Paint(Window& window) {
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even when nothing is drawn: they validate the window, which would
  // otherwise get WM_PAINT again and again.
  HDC dc = BeginPaint(window.hwnd, &paint);
  if (dc != nullptr && manager_ != nullptr && window.model->shown) {
    HGDIOBJ previous = window.font != nullptr ? SelectObject(dc, window.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // While this is set, TextDrawn draws. Without it, TextDrawn would invalidate the window in the
    // middle of its own paint and so request another.
    window.paintDc = dc;
    const DialogRect area = ToDialogRect(paint.rcPaint);
    // Limits the manager's redraw to the part Windows wants painted.
    manager_->Invalidate(*window.model, &area);
    manager_->Update(*window.model);
    window.paintDc = nullptr;
    // The old font goes back before EndPaint releases the DC.
    if (previous != nullptr) SelectObject(dc, previous);
  }
  EndPaint(window.hwnd, &paint);
}

void Win32DialogBackend::TextDrawn(Dialog& dialog, std::string_view text, const DialogRect& rect,
                                   int32_t justify) {
  Window* window = Find(dialog);
  if (window == nullptr || window->hwnd == nullptr) return;
  RECT area = ToRect(rect);
  if (window->paintDc == nullptr) {
    // Drawn outside a paint: the window shows it when it next paints.
    InvalidateRect(window->hwnd, &area, TRUE);
    return;
  }
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  // 1 centers and 2 aligns right; any other value aligns left.
  format |= justify == 1 ? DT_CENTER : justify == 2 ? DT_RIGHT : DT_LEFT;
  const std::wstring wide = Widen(text);
  DrawTextW(window->paintDc, wide.c_str(), static_cast<int>(wide.size()), &area, format);
}

int32_t Win32DialogBackend::TextWidth(const Dialog& dialog, std::string_view text) {
  const Window* window = Find(dialog);
  if (window == nullptr || window->hwnd == nullptr) {
    // An estimate of 6 pixels per UTF-8 byte when there is no window: "Width" gives 30.
    return static_cast<int32_t>(text.size()) * 6;
  }
  // During a paint the paint DC is used again; otherwise one is borrowed and must be released
  // below. The dialog's font is selected in both cases, so the measure fits what TextDrawn draws.
  HDC dc = window->paintDc != nullptr ? window->paintDc : GetDC(window->hwnd);
  HGDIOBJ previous = window->font != nullptr ? SelectObject(dc, window->font) : nullptr;
  const std::wstring wide = Widen(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  if (previous != nullptr) SelectObject(dc, previous);
  if (dc != window->paintDc) ReleaseDC(window->hwnd, dc);
  return size.cx;
}

DialogFontInfo Win32DialogBackend::FontInfo(const Dialog& dialog) {
  const Window* window = Find(dialog);
  // Fixed metrics for a dialog without a window, in the same order as the measured ones below.
  if (window == nullptr || window->hwnd == nullptr) return DialogFontInfo{13, 11, 2, 0, 14};
  HDC dc = window->paintDc != nullptr ? window->paintDc : GetDC(window->hwnd);
  HGDIOBJ previous = window->font != nullptr ? SelectObject(dc, window->font) : nullptr;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  if (previous != nullptr) SelectObject(dc, previous);
  if (dc != window->paintDc) ReleaseDC(window->hwnd, dc);
  return DialogFontInfo{metrics.tmHeight, metrics.tmAscent, metrics.tmDescent,
                        metrics.tmExternalLeading, metrics.tmMaxCharWidth};
}

// --- The modal loop ---------------------------------------------------------

void Win32DialogBackend::RunModal(DialogManager& manager, Dialog& dialog, DialogRun& run) {
  manager_ = &manager;
  // Notes made while building had no run to go to; they are handed over now, even if there is no
  // window.
  for (std::string& note : notes_) run.messages.push_back(std::move(note));
  notes_.clear();
  Window* window = Find(dialog);
  if (window == nullptr || window->hwnd == nullptr) {
    run.messages.push_back("no window to show; closed as Cancel");
    manager.EndModal(dialog, dialog.cancelItemId);
    return;
  }
  window->run = &run;
  HWND hwnd = window->hwnd;

  // In the middle of the work area, as a modal dialog opens.
  RECT frame{};
  RECT work{};
  GetWindowRect(hwnd, &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A frame 400 wide in a work area of 1920 starts at 760. A frame larger than the area gives a
  // negative result, which is raised to 0 below to keep the title bar within reach.
  const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
  const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(hwnd, HWND_TOP, std::max(x, 0), std::max(y, 0), 0, 0, SWP_NOSIZE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  // Mirrored again because Mirror holds back focus and selection while the dialog is hidden.
  for (auto& item : dialog.items) Mirror(*window, *item);
  // Paints at once, so the driver starts on a dialog that is fully drawn.
  UpdateWindow(hwnd);

  if (driver_ != nullptr) driver_->Started(*this, dialog, run);
  // ended is set from within the handlers; the loop sees it after the message at hand is done.
  while (!dialog.ended) {
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      run.messages.push_back("the message loop failed: " + SystemErrorText(GetLastError()) +
                             "; closed as Cancel");
      break;
    }
    if (got == 0) {
      // Someone asked the program to quit: end the dialog, pass the request on.
      run.messages.push_back("the program was asked to quit; closed as Cancel");
      // GetMessage has consumed the quit message; posting it again lets an outer loop see it too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (message.hwnd == hwnd && message.message == kDriverMessage) {
      if (driver_ != nullptr) driver_->Received(*this, dialog, run, message.wParam);
    } else if (message.hwnd == hwnd && message.message == WM_TIMER &&
               message.wParam >= kDriverTimerBase) {
      // Windows timers repeat; stopping this one at its first tick makes it a single wait.
      KillTimer(hwnd, message.wParam);
      auto& timers = window->timers;
      auto timer = std::find_if(timers.begin(), timers.end(),
                                [&](const auto& t) { return t.first == message.wParam; });
      if (timer != timers.end()) {
        const WPARAM what = timer->second;
        // Removed before the driver is called, because the driver may schedule another wait and so
        // change the vector. A tick with no entry left is dropped.
        timers.erase(timer);
        if (driver_ != nullptr) driver_->Received(*this, dialog, run, what);
      }
    } else if (!HandleKey(*window, message) && !IsDialogMessageW(hwnd, &message)) {
      // Reached when neither HandleKey nor the dialog's keyboard navigation took the message.
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!dialog.ended) SyncFocusFromWindow(*window);
  }
  // The failed loop and the quit request leave with the dialog still open; both end as Cancel
  // here.
  if (!dialog.ended) manager.EndModal(dialog, dialog.cancelItemId);
  // Called while the window and its run are still in place, so the driver can look at the dialog
  // and add to the run.
  if (driver_ != nullptr) driver_->Finished(*this, dialog, run);
  for (const auto& [timer, what] : window->timers) KillTimer(hwnd, timer);
  window->timers.clear();
  // Hidden, not destroyed: DialogDestroyed does that.
  ShowWindow(hwnd, SW_HIDE);
  window->run = nullptr;
}

void Win32DialogBackend::PostToDriver(const Dialog& dialog, WPARAM what) {
  // Posted rather than called, so the driver acts in a later turn of the loop, after the current
  // input is finished. Without a window the request is dropped.
  if (HWND hwnd = WindowOf(dialog)) PostMessageW(hwnd, kDriverMessage, what, 0);
}

void Win32DialogBackend::ScheduleDriver(const Dialog& dialog, WPARAM what, UINT milliseconds) {
  Window* window = Find(dialog);
  if (window == nullptr || window->hwnd == nullptr) return;
  // IDs are not used twice, so two waits with the same code stay apart.
  const UINT_PTR id = window->nextTimer++;
  window->timers.emplace_back(id, what);
  SetTimer(window->hwnd, id, milliseconds, nullptr);
}

// True means the message is used up; false lets it go on to dialog navigation and its control.
bool Win32DialogBackend::HandleKey(Window& window, const MSG& message) {
  if (message.hwnd != window.hwnd && !IsChild(window.hwnd, message.hwnd)) return false;
  const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
  const auto key = static_cast<UINT>(message.wParam);
  const bool modifierKey = key == kModifierKey || key == VK_LMENU || key == VK_RMENU;

  if (modifierKey && (down || up)) {
    // Kept from the system as well: a lone Alt would open the window menu.
    if (down && (message.lParam & (1L << 30)) != 0) return true;  // held: repeats
    // Waiting text is delivered first, so the key finds the model with the values the person
    // typed.
    CommitEdits(*window.model);
    if (down) {
      // The bits change before Key runs: a press is reported with its bit set, a release with it
      // cleared.
      window.modifiers |= dialog::kAltKeyModifier;
      Key(window, dialog::kModifierPressed, 0, "modifier down");
    } else {
      window.modifiers &= ~dialog::kAltKeyModifier;
      Key(window, dialog::kModifierReleased, 0, "modifier up");
    }
    return true;
  }
  if (message.message == WM_KEYDOWN && key == VK_ESCAPE) {
    if (AnyListDropped(window)) return false;  // it closes the open list
    CommitEdits(*window.model);
    Key(window, dialog::kKeyAction, dialog::kEscapeCharacter, "escape");
    // Used up here, or the dialog navigation would turn Escape into a press of Cancel as well.
    return true;
  }
  // The escape character is left out because its key-down was already reported above.
  if (message.message == WM_CHAR && message.wParam != dialog::kEscapeCharacter) {
    const auto character = static_cast<uint16_t>(message.wParam);
    Key(window, dialog::kKeyAction, character, "key " + std::to_string(character));
    // If the key ended the dialog, the character is swallowed.
    return window.model->ended;  // the character itself goes on to its control
  }
  return false;
}

// --- Window procedures ----------------------------------------------------

INT_PTR CALLBACK Win32DialogBackend::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Creation passes the Window here. It is stored with the dialog, where later messages find it;
    // those sent before this one find null and get the default handling.
    auto* window = reinterpret_cast<Window*>(lParam);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return FALSE;  // the model says where the focus goes
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (window == nullptr || !window->ready) return FALSE;
  return window->backend->HandleMessage(*window, message, wParam, lParam);
}

LRESULT CALLBACK Win32DialogBackend::EditProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  auto* hook = static_cast<EditHook*>(GetPropW(hwnd, kEditHookProperty));
  if (hook == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const WNDPROC original = hook->original;
  if (message == WM_CHAR && hook->numberOnly) {
    const auto c = static_cast<wchar_t>(wParam);
    // Control characters such as Backspace pass. The point depends on the decimals the item has at
    // that moment, and a minus is refused.
    const bool allowed =
        c < L' ' || (c >= L'0' && c <= L'9') || (c == L'.' && hook->item->number.decimals > 0);
    if (!allowed) {
      MessageBeep(MB_OK);
      return 0;
    }
  }
  // The last message an edit receives: its own procedure is put back and the property removed
  // before the window is gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(hwnd, kEditHookProperty);
  }
  return CallWindowProcW(original, hwnd, message, wParam, lParam);
}

INT_PTR Win32DialogBackend::HandleMessage(Window& window, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(window, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case DM_GETDEFID:
      // Enter presses the model's default item.
      SetWindowLongPtrW(window.hwnd, DWLP_MSGRESULT,
                        MAKELONG(static_cast<WORD>(window.model->defaultItemId), DC_HASDEFID));
      return TRUE;
    case WM_PAINT:
      Paint(window);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE && (window.modifiers & dialog::kAltKeyModifier) != 0) {
        // The key-up goes to another window now: the modifier counts as released.
        window.modifiers &= ~dialog::kAltKeyModifier;
        Key(window, dialog::kModifierReleased, 0, "modifier released by deactivation");
      }
      return FALSE;
    case kCommitMessage:
      // The index was posted earlier and may be the item count that IndexOf gives for an unknown
      // item; the check drops that.
      if (wParam < window.model->items.size()) CommitEdit(window, *window.model->items[wParam]);
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32DialogBackend::Command(Window& window, int id, int code, HWND control) {
  // Found by window handle, not by ID, so items that share an ID are told apart.
  DialogItem* item = control != nullptr ? ItemOf(*window.model, control) : nullptr;
  if (item == nullptr && control == nullptr) {
    // The close box and Alt+F4 (IDCANCEL), Enter without a default button (IDOK).
    if (id != IDCANCEL && id != IDOK) return;
    const int32_t target = id == IDOK ? window.model->defaultItemId : window.model->cancelItemId;
    DialogItem* button = window.model->ItemById(target);
    // Both ways go through Clicked, as if the button were pressed. When it is missing, hidden or
    // disabled, the close box still ends the dialog as Cancel, while Enter does nothing.
    if (button != nullptr && button->visible && button->enabled) {
      Clicked(window, *button);
    } else if (id == IDCANCEL && manager_ != nullptr) {
      manager_->EndModal(*window.model, window.model->cancelItemId);
    }
    return;
  }
  if (item == nullptr) return;
  switch (item->kind) {
    case ItemKind::Edit:
      if (code == EN_CHANGE && window.syncing == 0) {
        EditChanged(window, *item);
      } else if (code == EN_KILLFOCUS) {
        // While the plug-in moves the focus, the edit's text waits for its turn.
        if (window.syncing == 0) {
          CommitEdit(window, *item);
        } else {
          // The commit comes back as a message of its own, after the current change to the
          // controls is complete.
          PostMessageW(window.hwnd, kCommitMessage, window.IndexOf(*item), 0);
        }
      }
      break;
    case ItemKind::DropDownList:
    case ItemKind::ListBox:
      if (window.syncing != 0) break;
      if (item->kind == ItemKind::ListBox) {
        if (code == LBN_SELCHANGE) {
          const auto index = static_cast<int32_t>(SendMessageW(control, LB_GETCURSEL, 0, 0));
          // Windows answers -1 when nothing is selected; that is no choice.
          if (index >= 0) Chose(window, *item, index);
        }
        break;
      }
      // An open popup list changes its selection as it is browsed; what
      // counts is the entry taken when it closes.
      if ((code == CBN_SELCHANGE && SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) == 0) ||
          code == CBN_SELENDOK) {
        const auto index = static_cast<int32_t>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        if (index >= 0) Chose(window, *item, index);
      }
      break;
    default:
      if (item->IsButton() && code == BN_CLICKED && window.syncing == 0) Clicked(window, *item);
      break;
  }
}

// --- The user's inputs ------------------------------------------------------

void Win32DialogBackend::Step(Window& window, std::string input, std::string note) {
  // Input outside RunModal has no run to be recorded in.
  if (window.run == nullptr) return;
  DialogStep step;
  step.line = inputLine_;
  step.input = inputLine_ != 0 ? inputText_ + ": " + input : std::move(input);
  step.note = std::move(note);
  // Callers record after the manager has acted, so the snapshot shows the result of the input.
  step.snapshot = TakeSnapshot(*window.model);
  window.run->steps.push_back(std::move(step));
}

void Win32DialogBackend::EditChanged(Window& window, DialogItem& item) {
  if (manager_ == nullptr || window.model->ended) return;
  HWND control = window.ControlOf(item);
  const std::string text = WindowText(control);
  const std::optional<double> value = ParseTypedNumber(text);
  // Delivered once it is a number the edit can hold; until then it waits for
  // the edit to let go.
  if (!value || *value < item.number.minimum || *value > item.number.maximum) {
    window.pending.insert(&item);
    return;
  }
  window.pending.erase(&item);
  // While the value is delivered, MirrorText leaves this edit alone, so the text does not change
  // under the person's hands. The former value is put back in case deliveries nest.
  DialogItem* previous = window.typing;
  window.typing = &item;
  const double kept = manager_->UserTyped(item, *value);
  window.typing = previous;
  Step(window, "typed \"" + text + "\" into item " + std::to_string(item.id),
       "the edit holds " + NumberText(kept));
}

void Win32DialogBackend::CommitEdit(Window& window, DialogItem& item) {
  if (manager_ == nullptr || window.model->ended) return;
  HWND control = window.ControlOf(item);
  if (control == nullptr) return;
  // Taken out before delivery, so a commit triggered by the delivery does not deliver it a second
  // time, and the loop in CommitEdits moves on.
  if (window.pending.erase(&item) != 0) {
    const std::string text = WindowText(control);
    // Text that is no number is not delivered; the mirroring below replaces it with the model's
    // value.
    if (const std::optional<double> value = ParseTypedNumber(text)) {
      const double kept = manager_->UserTyped(item, *value);
      Step(window, "left item " + std::to_string(item.id) + " holding \"" + text + "\"",
           "kept within its bounds: " + NumberText(kept));
    }
  }
  // Whatever was typed, the edit now shows its value as the model holds it.
  SyncScope sync(window.syncing);
  MirrorText(window, item, control);
}

void Win32DialogBackend::CommitEdits(Dialog& dialog) {
  Window* window = Find(dialog);
  if (window == nullptr) return;
  while (!window->pending.empty()) CommitEdit(*window, **window->pending.begin());
}

void Win32DialogBackend::Chose(Window& window, DialogItem& item, int32_t index) {
  if (manager_ == nullptr || window.model->ended) return;
  // As in Clicked, typed text goes first, so the manager handles this input with up-to-date
  // values.
  CommitEdits(*window.model);
  // Compared before the call, which may change the selection. Choosing the selected entry again is
  // still passed on.
  const bool again = item.list->selected == index;
  manager_->UserChose(item, index);
  Step(window, "chose entry " + std::to_string(index) + " of item " + std::to_string(item.id),
       again ? "it was selected already" : "");
}

void Win32DialogBackend::Clicked(Window& window, DialogItem& item) {
  if (manager_ == nullptr || window.model->ended) return;
  CommitEdits(*window.model);
  manager_->UserClicked(item);
  std::string note;
  // Read after the call, so the note tells the new state.
  if (item.kind == ItemKind::CheckBox) note = item.checked ? "now checked" : "now unchecked";
  Step(window, "clicked item " + std::to_string(item.id), note);
}

void Win32DialogBackend::Key(Window& window, int32_t action, uint16_t character,
                             const std::string& what) {
  if (manager_ == nullptr || window.model->ended) return;
  // The answer is just recorded; it does not decide whether the control still gets the key.
  const DialogBool handled = manager_->UserKey(*window.model, action, window.modifiers, character);
  Step(window, what,
       std::string("the track procedure answered ") + (handled != 0 ? "true" : "false"));
}

}  // namespace tervane::host::win32
