/*
 * Answers a plug-in's dialog calls on the current DialogManager and writes them to the call log.
 * An entry passes its work as a body to Answer or Run, which number the call, open an entry scope,
 * run the body, turn exceptions into findings and log the call. The bodies look handles up through
 * the manager's Find methods and fall back to a neutral result when nothing is found; bad
 * arguments are reported with RecordMisbehaviour. The tables hold no state of their own, so a
 * manager must be current for a call to have an effect. Complete fills the slots that have no
 * entry with reporting stubs, and DialogSuiteTables hands out the finished tables.
 */
#include "host/dialogs/AdmSuites.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/dialogs/DialogManager.h"
#include "hostapi/BasicSuite.h"

namespace tervane::host {

namespace {

// The names used for calls, findings and stray reports. The tables themselves are listed in
// kTables under the suite::kADM constants, so changing a name here does not change what a plug-in
// acquires.
constexpr const char kBasic[] = "ADM Basic Suite";
constexpr const char kDialog[] = "ADM Dialog Suite";
constexpr const char kItem[] = "ADM Item Suite";
constexpr const char kList[] = "ADM List Suite";
constexpr const char kEntry[] = "ADM Entry Suite";
constexpr const char kNotifier[] = "ADM Notifier Suite";
constexpr const char kTracker[] = "ADM Tracker Suite";
constexpr const char kDrawer[] = "ADM Drawer Suite";

// --- Call-log text of arguments and answers ---

std::string Quote(const char* text) {
  // Null is written bare, which keeps it apart from a text that reads "null" and is logged in
  // quotes.
  if (!text) return "null";
  return "\"" + std::string(text) + "\"";
}

// The fallback for handles and user data: only the address is shown and the target is not read.
// The longest text is 0x, 16 digits and the terminator, 19 characters, which fits the buffer.
std::string Arg(const void* pointer) {
  if (!pointer) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}
std::string Arg(const char* text) { return Quote(text); }
// A char* would otherwise convert to const char* and be read as a string, which an output buffer
// need not hold. Throughout these overloads a non-const pointer marks an output and is logged by
// address.
std::string Arg(char* buffer) { return Arg(static_cast<const void*>(buffer)); }  // output
std::string Arg(int32_t value) { return std::to_string(value); }
// Unsigned 32-bit values are masks and modifier bits here, so they are logged as eight hex digits:
// a mask of 5 becomes 0x00000005.
std::string Arg(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}
std::string Arg(uint16_t value) { return std::to_string(value); }
std::string Arg(float value) {
  char text[32];
  // Nine significant digits are enough to tell any two floats apart, so the log keeps the exact
  // value: 0.1f is written as 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}
// An input rectangle is logged by its values, in the order left, top, right, bottom, so it must
// still be readable after the body has run.
std::string Arg(const DialogRect* rect) {
  if (!rect) return "null";
  return "{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " +
         std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + "}";
}
std::string Arg(DialogRect* rect) { return Arg(static_cast<const void*>(rect)); }  // output
std::string Arg(DialogFontInfo* info) { return Arg(static_cast<const void*>(info)); }
// Matches a callback of any signature. Only its presence is logged, not its address.
template <typename R, typename... A>
std::string Arg(R(TV_CALL* proc)(A...)) {
  return proc ? "procedure" : "null";
}

// Joins the argument texts in call order; the comma fold runs strictly from left to right. The
// separator is left out while the result is still empty, so the first argument gets none: 7 and a
// text ok give 7, "ok". No arguments give an empty text.
template <typename... Args>
std::string Join(const Args&... args) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + Arg(args)), ...);
  return out;
}

// Called from the catch blocks of noexcept functions, where a second exception would end the
// process. Recording a finding can itself throw, so a failure here is dropped.
void Fault(DialogManager& manager) noexcept {
  try {
    manager.RecordMisbehaviour("host fault while answering the call");
  } catch (...) {
  }
}

// The numeric form of an answer for the log. Pointers give their address and integers their value,
// with unsigned ones staying positive: a mask of 0xFFFFFFFF becomes 4294967295, not -1. A float
// has no such form and is logged through its text alone.
template <typename R>
std::optional<int64_t> AnswerCode(R answer) {
  if constexpr (std::is_pointer_v<R>) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(answer));
  } else if constexpr (std::is_integral_v<R>) {
    return static_cast<int64_t>(answer);
  } else {
    return std::nullopt;
  }
}

// Gathers one finished call into a record. The index is the one BeginCall gave, which ties the
// record to the start of the call. The strings are moved, so the caller must not use them
// afterwards.
void LogCall(DialogManager& manager, uint64_t index, const char* suite, const char* entry,
             std::string arguments, std::optional<int64_t> answer, std::string answerText) {
  DialogCall call;
  call.index = index;
  call.suite = suite;
  call.entry = entry;
  call.arguments = std::move(arguments);
  call.answer = answer;
  call.answerText = std::move(answerText);
  manager.Services().LogCall(std::move(call));
}

// An entry with an answer: `body` runs against the current manager; without
// a manager, or on any exception, the entry answers `neutral`.
template <typename R, typename Body, typename... Args>
R Answer(const char* suite, const char* entry, R neutral, Body&& body,
         const Args&... args) noexcept {
  // Without a current manager there is nowhere to count or log the call, so it leaves no trace.
  DialogManager* manager = DialogManager::Current();
  if (!manager) return neutral;
  // R is deduced from the neutral value as well as being the return type, so callers spell out its
  // exact type and the body's result must convert to it.
  R answer = neutral;
  uint64_t index = 0;
  try {
    // The index is taken before the body runs, the log record is written after it. If the body
    // leads to further entry calls, those are logged ahead of this one, and the index still tells
    // where this call began.
    index = manager->Services().BeginCall(suite, entry);
    // The scope lives only inside the try block. When the body throws, it is closed before the
    // handler runs, so Fault records its finding outside it.
    DialogManager::EntryScope scope(*manager, suite, entry);
    answer = body(*manager);
  } catch (...) {
    answer = neutral;
    Fault(*manager);
  }
  // Logging has a try block of its own, because a failure to log must not change an answer the
  // body has already produced.
  try {
    // The argument texts are made only when the log is on, and only after the body. Input strings
    // and rectangles are therefore read here once more and must have survived the body.
    if (manager->LogEnabled()) {
      LogCall(*manager, index, suite, entry, Join(args...), AnswerCode(answer), Arg(answer));
    }
  } catch (...) {
  }
  return answer;
}

// An entry without an answer. `body` may return a text for the call log (what
// it wrote into an output argument).
template <typename Body, typename... Args>
void Run(const char* suite, const char* entry, Body&& body, const Args&... args) noexcept {
  // Follows the same path as Answer, without a value to fall back to: no manager means that
  // nothing happens.
  DialogManager* manager = DialogManager::Current();
  if (!manager) return;
  std::string written;
  uint64_t index = 0;
  try {
    index = manager->Services().BeginCall(suite, entry);
    DialogManager::EntryScope scope(*manager, suite, entry);
    // Decided at compile time from the body's return type, so plain bodies need no dummy return. A
    // body that returns text has written to an output argument, and the text shows what it wrote;
    // after an exception it stays empty.
    if constexpr (std::is_void_v<decltype(body(*manager))>) {
      body(*manager);
    } else {
      written = body(*manager);
    }
  } catch (...) {
    Fault(*manager);
  }
  try {
    if (manager->LogEnabled()) {
      LogCall(*manager, index, suite, entry, Join(args...), std::nullopt, std::move(written));
    }
  } catch (...) {
  }
}

// Copies as much as fits and always terminates the result: "12.50" into a capacity of 4 gives
// "12." and the terminator. The capacity must be at least 1, since 0 would turn into a huge
// unsigned length; the caller checks that first.
void CopyText(const std::string& text, char* buffer, int32_t capacity) {
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// --- ADM Basic Suite ---

int32_t TV_CALL BasicGetIndexString(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                                    int32_t capacity) noexcept {
  // The manager fills the buffer and gets the capacity along with it. The log shows the buffer
  // only by address, beside the number that was answered.
  return Answer(
      kBasic, "GetIndexString", int32_t{0},
      [&](DialogManager& m) { return m.IndexString(plugin, listId, index, buffer, capacity); },
      plugin, listId, index, buffer, capacity);
}

// Any unit: no unit is appended; the plug-in only asks for unit 0.
void TV_CALL BasicValueToString(float value, char* text, int32_t length, int32_t unit,
                                int32_t decimals, DialogBool alwaysAppendUnit) noexcept {
  Run(
      kBasic, "ValueToString",
      [&](DialogManager& m) -> std::string {
        // Has to come before CopyText, which relies on a capacity of at least 1. The finding
        // quotes the length, and the buffer is left untouched.
        if (!text || length <= 0) {
          m.RecordMisbehaviour("no room for the text (length " + std::to_string(length) + ")");
          return {};
        }
        CopyText(FormatNumber(value, decimals), text, length);
        // The arguments show the buffer by address only, so the text actually written, after any
        // cut, is returned for the log.
        return Quote(text);
      },
      value, text, length, unit, decimals, alwaysAppendUnit);
}

// --- ADM Dialog Suite ---

// The name identifies the dialog to the editor's dialog manager, which
// documents it as a unique name: a null one is reported, and the dialog is
// still made.
void CheckDialogName(DialogManager& m, const char* name) {
  if (name == nullptr) m.RecordMisbehaviour("null dialog name (a unique name is required)");
}

// Neither creates nor checks anything itself beyond the name. The name comes first, so its finding
// precedes any that making the dialog leads to. Without a manager or after an exception the
// plug-in gets a null handle.
DialogRef TV_CALL DialogCreate(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                               DialogInitProc initProc, void* userData, int32_t options) noexcept {
  return Answer(
      kDialog, "Create", DialogRef{},
      [&](DialogManager& m) {
        CheckDialogName(m, name);
        return m.Create(plugin, name, dialogId, style, initProc, userData, options);
      },
      plugin, name, dialogId, style, initProc, userData, options);
}

// Takes the same arguments as DialogCreate, but answers with a number. A failing host answers -1
// here and not 0, so the failure stays apart from a 0 that the manager may return.
int32_t TV_CALL DialogModal(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                            DialogInitProc initProc, void* userData, int32_t options) noexcept {
  return Answer(
      kDialog, "Modal", int32_t{-1},
      [&](DialogManager& m) {
        CheckDialogName(m, name);
        return m.Modal(plugin, name, dialogId, style, initProc, userData, options);
      },
      plugin, name, dialogId, style, initProc, userData, options);
}

// Handles are looked up and never used as pointers themselves, so a handle that yields no dialog
// makes the call do nothing here. After Destroy the reference to the dialog must not be used
// again.
void TV_CALL DialogDestroy(DialogRef dialog) noexcept {
  Run(
      kDialog, "Destroy",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) m.Destroy(*d);
      },
      dialog);
}

// One body for the four callback setters. The member to write is a template argument, so SetProc
// with &Dialog::drawProc stores into drawProc, and a callback of the wrong type does not compile.
// A new callback replaces the old one, and null removes it.
template <auto Member, typename Proc>
void SetProc(const char* entry, DialogRef dialog, Proc proc) noexcept {
  Run(
      kDialog, entry,
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->*Member = proc;
      },
      dialog, proc);
}

void TV_CALL DialogSetDrawProc(DialogRef dialog, DialogDrawProc proc) noexcept {
  SetProc<&Dialog::drawProc>("SetDrawProc", dialog, proc);
}
void TV_CALL DialogSetTrackProc(DialogRef dialog, DialogTrackProc proc) noexcept {
  SetProc<&Dialog::trackProc>("SetTrackProc", dialog, proc);
}
void TV_CALL DialogSetNotifyProc(DialogRef dialog, DialogNotifyProc proc) noexcept {
  SetProc<&Dialog::notifyProc>("SetNotifyProc", dialog, proc);
}
void TV_CALL DialogSetDestroyProc(DialogRef dialog, DialogDestroyProc proc) noexcept {
  SetProc<&Dialog::destroyProc>("SetDestroyProc", dialog, proc);
}

// Default drawing is only marked on the drawer's paint record; no pixels are produced here.
void TV_CALL DialogDefaultDraw(DialogRef dialog, DrawerRef drawer) noexcept {
  Run(
      kDialog, "DefaultDraw",
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        Drawer* dr = m.FindDrawer(drawer);
        if (!d || !dr) return;
        // Both handles can be good and still not belong together. Marking the paint record then
        // would credit the default drawing to the wrong dialog, so the call stops here.
        if (dr->dialog != d) {
          m.RecordMisbehaviour("the drawer belongs to another dialog");
          return;
        }
        dr->paint->defaultDrawn = true;
      },
      dialog, drawer);
}

// Answers 0 on every path. The handles are looked up only to check them, and a tracker of another
// dialog is reported without changing the answer.
DialogBool TV_CALL DialogDefaultTrack(DialogRef dialog, TrackerRef tracker) noexcept {
  return Answer(
      kDialog, "DefaultTrack", DialogBool{0},
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        Tracker* t = m.FindTracker(tracker);
        if (d && t && t->dialog != d) m.RecordMisbehaviour("the tracker belongs to another dialog");
        return DialogBool{0};
      },
      dialog, tracker);
}

// The manager's default handling needs both objects, so it runs only when both handles are found.
void TV_CALL DialogDefaultNotify(DialogRef dialog, NotifierRef notifier) noexcept {
  Run(
      kDialog, "DefaultNotify",
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        Notifier* n = m.FindNotifier(notifier);
        if (d && n) m.DefaultNotify(*d, *n);
      },
      dialog, notifier);
}

// A 0 can mean an empty mask as well as a dialog that was not found. The unsigned type also makes
// the log show the answer in hex.
uint32_t TV_CALL DialogGetMask(DialogRef dialog) noexcept {
  return Answer(
      kDialog, "GetMask", uint32_t{0},
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        return d ? d->eventMask : 0u;
      },
      dialog);
}

// Replaces the whole mask. To add a bit, a plug-in has to combine it with the current mask: with
// 0x1 set, adding 0x4 means passing 0x5.
void TV_CALL DialogSetMask(DialogRef dialog, uint32_t mask) noexcept {
  Run(
      kDialog, "SetMask",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->eventMask = mask;
      },
      dialog, mask);
}

// Stores the pointer as it is and neither reads nor frees it, so the plug-in must keep the target
// alive for as long as it wants to use it.
void TV_CALL DialogSetUserData(DialogRef dialog, void* userData) noexcept {
  Run(
      kDialog, "SetUserData",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->userData = userData;
      },
      dialog, userData);
}

void* TV_CALL DialogGetUserData(DialogRef dialog) noexcept {
  // The cast gives the neutral value the type void*. A bare nullptr would be deduced as
  // std::nullptr_t, which could not take the pointer the body returns.
  return Answer(
      kDialog, "GetUserData", static_cast<void*>(nullptr),
      [&](DialogManager& m) -> void* {
        Dialog* d = m.FindDialog(dialog);
        return d ? d->userData : nullptr;
      },
      dialog);
}

// An ID the dialog does not have gives null without a finding made here, so a plug-in can use the
// call to find out whether an item exists.
ItemRef TV_CALL DialogGetItem(DialogRef dialog, int32_t itemId) noexcept {
  return Answer(
      kDialog, "GetItem", ItemRef{},
      [&](DialogManager& m) -> ItemRef {
        Dialog* d = m.FindDialog(dialog);
        if (!d) return nullptr;
        DialogItem* item = d->ItemById(itemId);
        return item ? item->ref : nullptr;
      },
      dialog, itemId);
}

int32_t TV_CALL DialogGetDefaultItemID(DialogRef dialog) noexcept {
  return Answer(
      kDialog, "GetDefaultItemID", int32_t{0},
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        return d ? d->defaultItemId : 0;
      },
      dialog);
}

// The ID is stored without checking that the dialog has such an item, so the order of this call
// and the making of the item does not matter here.
void TV_CALL DialogSetDefaultItemID(DialogRef dialog, int32_t itemId) noexcept {
  Run(
      kDialog, "SetDefaultItemID",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->defaultItemId = itemId;
      },
      dialog, itemId);
}

// Has no matching getter among the implemented entries; asking for the cancel item goes to a stub
// that reports GetCancelItemID.
void TV_CALL DialogSetCancelItemID(DialogRef dialog, int32_t itemId) noexcept {
  Run(
      kDialog, "SetCancelItemID",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->cancelItemId = itemId;
      },
      dialog, itemId);
}

void TV_CALL DialogGetLocalRect(DialogRef dialog, DialogRect* rect) noexcept {
  Run(
      kDialog, "GetLocalRect",
      [&](DialogManager& m) -> std::string {
        Dialog* d = m.FindDialog(dialog);
        if (!d) return {};
        // Checked only after the dialog was found, so a call that is wrong in both ways does not
        // report the rectangle.
        if (!rect) {
          m.RecordMisbehaviour("null rectangle");
          return {};
        }
        *rect = d->localRect;
        // The cast to const selects the overload that prints the four values. Passing the pointer
        // as it is would log the address a second time.
        return Arg(static_cast<const DialogRect*>(rect));
      },
      dialog, rect);
}

// A null rectangle is not reported, unlike in DialogGetLocalRect: it is handed to the manager as
// it is.
void TV_CALL DialogInvalidateRect(DialogRef dialog, const DialogRect* rect) noexcept {
  Run(
      kDialog, "InvalidateRect",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) m.Invalidate(*d, rect);
      },
      dialog, rect);
}

void TV_CALL DialogUpdate(DialogRef dialog) noexcept {
  Run(
      kDialog, "Update",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) m.Update(*d);
      },
      dialog);
}

// --- ADM Item Suite ---

// A setter: `change` edits the item, then a backend mirroring it hears of it.
template <typename Change, typename... Args>
void ChangeItem(const char* entry, ItemRef item, Change&& change, const Args&... args) noexcept {
  // The setter's own arguments follow the item handle in the log. An item that is not found skips
  // both steps.
  Run(
      kItem, entry,
      [&](DialogManager& m) {
        if (DialogItem* i = m.FindItem(item)) {
          // The change comes first, so the backend sees the new state. The manager is passed along
          // because some changes have to report a bad value. A rejected value still leads to
          // ItemChanged, since a change gives no sign of having done nothing.
          change(m, *i);
          m.ItemChanged(*i);
        }
      },
      item, args...);
}

// The reading counterpart of ChangeItem. The readers take the item as const and ItemChanged is not
// called, so asking for a value leaves both the model and the backend as they were.
template <typename R, typename Read>
R ReadItem(const char* entry, ItemRef item, R neutral, Read&& read) noexcept {
  return Answer(
      kItem, entry, neutral,
      [&](DialogManager& m) -> R {
        DialogItem* i = m.FindItem(item);
        return i ? read(*i) : neutral;
      },
      item);
}

int32_t TV_CALL ItemGetID(ItemRef item) noexcept {
  return ReadItem("GetID", item, int32_t{0}, [](const DialogItem& i) { return i.id; });
}

void TV_CALL ItemSendNotify(ItemRef item, const char* notifierType) noexcept {
  Run(
      kItem, "SendNotify",
      [&](DialogManager& m) {
        DialogItem* i = m.FindItem(item);
        if (!i) return;
        // Stops here because the type is later compared as text, for example in
        // NotifierIsNotifierType, and a null has none.
        if (!notifierType) {
          m.RecordMisbehaviour("null notifier type");
          return;
        }
        m.SendNotify(*i, notifierType);
      },
      item, notifierType);
}

// Any non-zero value shows the item, so 2 works like 1. The raw value is what the log keeps.
void TV_CALL ItemShow(ItemRef item, DialogBool show) noexcept {
  ChangeItem(
      "Show", item, [&](DialogManager&, DialogItem& i) { i.visible = show != 0; }, show);
}

void TV_CALL ItemEnable(ItemRef item, DialogBool enable) noexcept {
  ChangeItem(
      "Enable", item, [&](DialogManager&, DialogItem& i) { i.enabled = enable != 0; }, enable);
}

// Focus belongs to the dialog and not to the item, so the change is made on the item's dialog.
void TV_CALL ItemActivate(ItemRef item, DialogBool activate) noexcept {
  ChangeItem(
      "Activate", item,
      [&](DialogManager&, DialogItem& i) {
        if (activate) {
          // Goes through SetFocus and does not write the focus member directly, so whatever the
          // dialog does when the focus moves is not skipped.
          i.dialog->SetFocus(&i);
        } else if (i.dialog->focus == &i) {
          i.dialog->SetFocus(nullptr);
        }
      },
      activate);
}

// Sets a flag without asking whether the item holds any text.
void TV_CALL ItemSelectAll(ItemRef item) noexcept {
  ChangeItem("SelectAll", item, [](DialogManager&, DialogItem& i) { i.textSelected = true; });
}

void TV_CALL ItemSetText(ItemRef item, const char* text) noexcept {
  ChangeItem(
      "SetText", item,
      [&](DialogManager& m, DialogItem& i) {
        // An empty string is a valid text and clears the item, whereas null is reported and leaves
        // the old text in place.
        if (!text) {
          m.RecordMisbehaviour("null text");
          return;
        }
        i.SetText(text);
      },
      text);
}

// Works like DialogGetLocalRect, but copies the item's bounds; the values written are returned for
// the log.
void TV_CALL ItemGetBoundsRect(ItemRef item, DialogRect* rect) noexcept {
  Run(
      kItem, "GetBoundsRect",
      [&](DialogManager& m) -> std::string {
        DialogItem* i = m.FindItem(item);
        if (!i) return {};
        if (!rect) {
          m.RecordMisbehaviour("null rectangle");
          return {};
        }
        *rect = i->bounds;
        return Arg(static_cast<const DialogRect*>(rect));
      },
      item, rect);
}

ListRef TV_CALL ItemGetList(ItemRef item) noexcept {
  // An item without a list answers a null handle, just as an item that was not found does.
  return ReadItem("GetList", item, ListRef{},
                  [](const DialogItem& i) { return i.list ? i.list->ref : ListRef{}; });
}

void TV_CALL ItemSetUnits(ItemRef item, int32_t units) noexcept {
  ChangeItem(
      "SetUnits", item, [&](DialogManager&, DialogItem& i) { i.units = units; }, units);
}

void TV_CALL ItemSetPrecision(ItemRef item, int32_t decimals) noexcept {
  ChangeItem(
      "SetPrecision", item, [&](DialogManager&, DialogItem& i) { i.SetDecimals(decimals); },
      decimals);
}

// Reduces any non-zero value to checked, so a 5 set here is read back by ItemGetBooleanValue as 1.
void TV_CALL ItemSetBooleanValue(ItemRef item, DialogBool value) noexcept {
  ChangeItem(
      "SetBooleanValue", item, [&](DialogManager&, DialogItem& i) { i.checked = value != 0; },
      value);
}

DialogBool TV_CALL ItemGetBooleanValue(ItemRef item) noexcept {
  return ReadItem("GetBooleanValue", item, DialogBool{0},
                  [](const DialogItem& i) { return DialogBool{i.checked ? 1 : 0}; });
}

void TV_CALL ItemSetIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem(
      "SetIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetInteger(value); }, value);
}

int32_t TV_CALL ItemGetIntValue(ItemRef item) noexcept {
  return ReadItem("GetIntValue", item, int32_t{0},
                  [](const DialogItem& i) { return i.IntegerValue(); });
}

void TV_CALL ItemSetMinIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem(
      "SetMinIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetMinimum(value); }, value);
}

void TV_CALL ItemSetMaxIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem(
      "SetMaxIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetMaximum(value); }, value);
}

void TV_CALL ItemSetFloatValue(ItemRef item, float value) noexcept {
  ChangeItem(
      "SetFloatValue", item,
      [&](DialogManager& m, DialogItem& i) {
        // SetFloat itself turns NaN away and says so by answering false; the item keeps its
        // previous value.
        if (!i.SetFloat(value)) m.RecordMisbehaviour("NaN is not a value; the value is unchanged");
      },
      value);
}

float TV_CALL ItemGetFloatValue(ItemRef item) noexcept {
  return ReadItem("GetFloatValue", item, 0.0f, [](const DialogItem& i) { return i.FloatValue(); });
}

// Shared by the two float bounds. The template argument picks the member function taking a double,
// and the float widens to it without loss.
template <void (DialogItem::*Set)(double)>
void SetFloatBound(const char* entry, ItemRef item, float value) noexcept {
  ChangeItem(
      entry, item,
      [&](DialogManager& m, DialogItem& i) {
        // NaN compares false with every number, so as a bound it could not limit anything. It is
        // stopped before the model sees it, and the old bound stays.
        if (std::isnan(value)) {
          m.RecordMisbehaviour("NaN is not a bound; the bound is unchanged");
          return;
        }
        (i.*Set)(value);
      },
      value);
}

void TV_CALL ItemSetMinFloatValue(ItemRef item, float value) noexcept {
  SetFloatBound<&DialogItem::SetMinimum>("SetMinFloatValue", item, value);
}

void TV_CALL ItemSetMaxFloatValue(ItemRef item, float value) noexcept {
  SetFloatBound<&DialogItem::SetMaximum>("SetMaxFloatValue", item, value);
}

void TV_CALL ItemSetSmallIncrement(ItemRef item, float increment) noexcept {
  ChangeItem(
      "SetSmallIncrement", item,
      [&](DialogManager&, DialogItem& i) { i.number.increment = increment; }, increment);
}

// --- ADM List Suite ---

void TV_CALL ListSetMenuID(ListRef list, int32_t menuId) noexcept {
  // The entries are not passed one by one: the manager fills the list from the menu with this ID.
  Run(
      kList, "SetMenuID",
      [&](DialogManager& m) {
        if (DialogList* l = m.FindList(list)) m.FillList(*l, menuId);
      },
      list, menuId);
}

int32_t TV_CALL ListNumberOfEntries(ListRef list) noexcept {
  return Answer(
      kList, "NumberOfEntries", int32_t{0},
      [&](DialogManager& m) {
        DialogList* l = m.FindList(list);
        // The interface counts in signed 32-bit numbers, hence the cast. An empty list and a list
        // that was not found both give 0.
        return l ? static_cast<int32_t>(l->entries.size()) : 0;
      },
      list);
}

void TV_CALL ListRemoveEntry(ListRef list, int32_t index) noexcept {
  Run(
      kList, "RemoveEntry",
      [&](DialogManager& m) {
        if (DialogList* l = m.FindList(list)) m.RemoveEntry(*l, index);
      },
      list, index);
}

EntryRef TV_CALL ListIndexEntry(ListRef list, int32_t index) noexcept {
  return Answer(
      kList, "IndexEntry", EntryRef{},
      [&](DialogManager& m) -> EntryRef {
        DialogList* l = m.FindList(list);
        if (!l) return nullptr;
        // Indices start at 0, so a list of 3 entries accepts 0 to 2 and reports 3. The test for
        // negative values must come before the cast below, which would turn -1 into a huge
        // position.
        if (index < 0 || index >= static_cast<int32_t>(l->entries.size())) {
          m.RecordMisbehaviour("no entry at index " + std::to_string(index) + " (the list has " +
                               std::to_string(l->entries.size()) + ")");
          return nullptr;
        }
        // The plug-in gets the entry's handle and not the address of the object, so later calls
        // can look it up again with FindEntry.
        return l->entries[static_cast<size_t>(index)]->ref;
      },
      list, index);
}

EntryRef TV_CALL ListGetActiveEntry(ListRef list) noexcept {
  return Answer(
      kList, "GetActiveEntry", EntryRef{},
      [&](DialogManager& m) -> EntryRef {
        DialogList* l = m.FindList(list);
        if (!l) return nullptr;
        // Having no selection is a normal state: Selected gives null and the plug-in a null
        // handle, without a finding.
        ListEntry* entry = l->Selected();
        return entry ? entry->ref : nullptr;
      },
      list);
}

// --- ADM Entry Suite ---

int32_t TV_CALL EntryGetIndex(EntryRef entry) noexcept {
  // The failure answer is -1, because 0 is the index of the first entry. The index is asked of the
  // list on each call and not stored with the handle.
  return Answer(
      kEntry, "GetIndex", int32_t{-1},
      [&](DialogManager& m) {
        ListEntry* e = m.FindEntry(entry);
        return e ? e->list->IndexOf(*e) : -1;
      },
      entry);
}

// A list keeps a single selected index, so selecting an entry replaces the earlier choice.
// Deselecting works only on the entry that is selected: with index 2 selected, deselecting entry 0
// changes nothing, while deselecting entry 2 sets -1, meaning none.
void TV_CALL EntrySelect(EntryRef entry, DialogBool select) noexcept {
  Run(
      kEntry, "Select",
      [&](DialogManager& m) {
        ListEntry* e = m.FindEntry(entry);
        if (!e) return;
        DialogList& list = *e->list;
        const int32_t index = list.IndexOf(*e);
        if (select) {
          list.selected = index;
        } else if (list.selected == index) {
          list.selected = -1;
        }
        // The handle names an entry and not an item, so ChangeItem cannot be used and the owning
        // item is announced here. That happens even if the selection stayed the same.
        m.ItemChanged(*list.item);
      },
      entry, select);
}

// --- ADM Notifier Suite ---

ItemRef TV_CALL NotifierGetItem(NotifierRef notifier) noexcept {
  return Answer(
      kNotifier, "GetItem", ItemRef{},
      [&](DialogManager& m) -> ItemRef {
        Notifier* n = m.FindNotifier(notifier);
        // A notifier need not have an item. Null then is an ordinary answer, and a plug-in has to
        // test for it before using the handle.
        return n && n->item ? n->item->ref : nullptr;
      },
      notifier);
}

DialogBool TV_CALL NotifierIsNotifierType(NotifierRef notifier, const char* type) noexcept {
  return Answer(
      kNotifier, "IsNotifierType", DialogBool{0},
      [&](DialogManager& m) -> DialogBool {
        Notifier* n = m.FindNotifier(notifier);
        if (!n) return 0;
        // The comparison below needs a real string. A null type is reported and answered like a
        // type that does not match.
        if (!type) {
          m.RecordMisbehaviour("null notifier type");
          return 0;
        }
        return n->type == type ? 1 : 0;
      },
      notifier, type);
}

// --- ADM Tracker Suite ---

DialogBool TV_CALL TrackerTestAction(TrackerRef tracker, int32_t action) noexcept {
  return Answer(
      kTracker, "TestAction", DialogBool{0},
      [&](DialogManager& m) -> DialogBool {
        Tracker* t = m.FindTracker(tracker);
        // The action is compared as a whole value, in contrast to the modifiers below, which are
        // tested as bits.
        return t && t->action == action ? 1 : 0;
      },
      tracker, action);
}

// Tests for a common bit. With modifiers 0x6, asking for 0x2 gives 1 and asking for 0x1 gives 0.
// If several bits are asked for, one match is enough, so 0x3 gives 1 as well; asking for 0 always
// gives 0.
DialogBool TV_CALL TrackerTestModifier(TrackerRef tracker, uint32_t modifier) noexcept {
  return Answer(
      kTracker, "TestModifier", DialogBool{0},
      [&](DialogManager& m) -> DialogBool {
        Tracker* t = m.FindTracker(tracker);
        return t && (t->modifiers & modifier) != 0 ? 1 : 0;
      },
      tracker, modifier);
}

uint16_t TV_CALL TrackerGetCharacter(TrackerRef tracker) noexcept {
  return Answer(
      kTracker, "GetCharacter", uint16_t{0},
      [&](DialogManager& m) -> uint16_t {
        Tracker* t = m.FindTracker(tracker);
        // The typed zero keeps the result 16 bits wide. The log shows the character as its number,
        // so an A appears as 65.
        return t ? t->character : uint16_t{0};
      },
      tracker);
}

// --- ADM Drawer Suite ---

int32_t TV_CALL DrawerGetTextWidth(DrawerRef drawer, const char* text) noexcept {
  return Answer(
      kDrawer, "GetTextWidth", int32_t{0},
      [&](DialogManager& m) -> int32_t {
        Drawer* d = m.FindDrawer(drawer);
        if (!d) return 0;
        if (!text) {
          m.RecordMisbehaviour("null text");
          return 0;
        }
        // Measuring is left to the backend, which gets the dialog the drawer belongs to. The
        // widths a plug-in lays out with therefore depend on the backend in use.
        return m.Backend().TextWidth(*d->dialog, text);
      },
      drawer, text);
}

void TV_CALL DrawerGetFontInfo(DrawerRef drawer, DialogFontInfo* info) noexcept {
  Run(
      kDrawer, "GetFontInfo",
      [&](DialogManager& m) -> std::string {
        Drawer* d = m.FindDrawer(drawer);
        if (!d) return {};
        if (!info) {
          m.RecordMisbehaviour("null font information");
          return {};
        }
        *info = m.Backend().FontInfo(*d->dialog);
        return "{" + std::to_string(info->height) + ", " + std::to_string(info->ascent) + ", " +
               std::to_string(info->descent) + ", " + std::to_string(info->leading) + ", " +
               std::to_string(info->maxWidth) + "}";
      },
      drawer, info);
}

// The three text entries differ only in the alignment: 0 left, 1 centred,
// 2 right, as the model keeps it.
void DrawText(const char* entry, int32_t justify, DrawerRef drawer, const char* text,
              const DialogRect* rect) noexcept {
  // The alignment is not among the logged arguments, since the entry name already tells it.
  Run(
      kDrawer, entry,
      [&](DialogManager& m) {
        Drawer* d = m.FindDrawer(drawer);
        if (!d) return;
        if (!text || !rect) {
          // Makes one finding per call; if both are null, only the text is named.
          m.RecordMisbehaviour(!text ? "null text" : "null rectangle");
          return;
        }
        // The text is kept on the paint record before the backend hears of it, so the record has
        // it even if the backend then throws.
        d->paint->texts.push_back(DrawnText{text, *rect, justify});
        m.Backend().TextDrawn(*d->dialog, text, *rect, justify);
      },
      drawer, text, rect);
}

void TV_CALL DrawerDrawTextLeft(DrawerRef drawer, const char* text,
                                const DialogRect* rect) noexcept {
  DrawText("DrawTextLeft", 0, drawer, text, rect);
}
void TV_CALL DrawerDrawTextCentered(DrawerRef drawer, const char* text,
                                    const DialogRect* rect) noexcept {
  DrawText("DrawTextCentered", 1, drawer, text, rect);
}
void TV_CALL DrawerDrawTextRight(DrawerRef drawer, const char* text,
                                 const DialogRect* rect) noexcept {
  DrawText("DrawTextRight", 2, drawer, text, rect);
}

// --- Entries this host does not implement ---
//
// Every other slot of a table holds a stub of its own that records a finding
// naming the suite and the position, and answers 0 (null, false): a plug-in
// that calls the wrong position is reported, never silent and never crashed.
// Being cdecl, a stub can stand in for an entry of any arguments.

enum SuiteIndex {
  kBasicIndex,
  kDialogIndex,
  kItemIndex,
  kListIndex,
  kEntryIndex,
  kNotifierIndex,
  kTrackerIndex,
  kDrawerIndex
};
// Indexed by SuiteIndex, so the order must be that of the enumerators. A suite inserted in only
// one of the two would make stubs report under the wrong name.
constexpr const char* kSuiteNames[] = {kBasic, kDialog,   kItem,    kList,
                                       kEntry, kNotifier, kTracker, kDrawer};

// Positions count from 1, as in StrayEntry. A row only adds a name to a finding and has no say in
// which slots are stubs, so a position without a row is still reported, by its number.
struct KnownEntry {
  SuiteIndex suite;
  int position;
  const char* name;
};
// The editor's names of entries near the used ones, for a clearer finding.
constexpr KnownEntry kKnownEntries[] = {
    {kBasicIndex, 2, "Beep"},
    {kDialogIndex, 3, "PopupModal"},
    {kDialogIndex, 4, "DisplayAsModal"},
    {kDialogIndex, 7, "GetDrawProc"},
    {kDialogIndex, 10, "GetTrackProc"},
    {kDialogIndex, 15, "GetNotifyProc"},
    {kDialogIndex, 17, "SendNotify"},
    {kDialogIndex, 21, "GetDestroyProc"},
    {kDialogIndex, 78, "GetCancelItemID"},
    {kDialogIndex, 79, "EndModal"},
    {kItemIndex, 1, "Create"},
    {kItemIndex, 2, "Destroy"},
    {kEntryIndex, 1, "Create"},
    {kEntryIndex, 2, "Destroy"},
    {kNotifierIndex, 2, "GetDialog"},
    {kTrackerIndex, 1, "GetPoint"},
    {kTrackerIndex, 2, "GetAction"},
    {kTrackerIndex, 3, "GetModifiers"},
    {kDrawerIndex, 1, "GetPortRef"},
    {kDrawerIndex, 2, "Clear"},
};

// Builds the finding and always answers 0. Position 79 of the dialog suite gives "stray call: ADM
// Dialog Suite #79 (EndModal), an entry this host does not implement". Building the text can
// throw, and the function is noexcept, so the whole of it sits in a try block.
int32_t ReportStrayCall(SuiteIndex suite, int position) noexcept {
  try {
    std::string entry = "#" + std::to_string(position);
    std::string what = std::string("stray call: ") + kSuiteNames[suite] + " " + entry;
    for (const KnownEntry& known : kKnownEntries) {
      if (known.suite == suite && known.position == position) {
        what += std::string(" (") + known.name + ")";
      }
    }
    what += ", an entry this host does not implement";
    // Run does nothing without a current manager, and the stray call would go unnoticed. The text
    // goes to stderr instead.
    if (DialogManager::Current() == nullptr) {
      std::fprintf(stderr, "tervane host: %s\n", what.c_str());
      return 0;
    }
    // Goes through Run like any other entry, so the stray call is counted and logged too, under
    // its number as the entry name.
    Run(kSuiteNames[suite], entry.c_str(), [&](DialogManager& m) { m.RecordMisbehaviour(what); });
  } catch (...) {
  }
  return 0;
}

// The caller gives no hint of the slot it used, so each suite and position needs a function with
// an address of its own. The work is in ReportStrayCall to keep these many instances small.
template <SuiteIndex Suite, int Position>
int32_t TV_CALL StrayEntry() noexcept {
  return ReportStrayCall(Suite, Position);
}

// Fills every slot the table leaves null with the stub of its position.
template <SuiteIndex Suite, typename Table, size_t... Index>
Table WithStrays(Table table, std::index_sequence<Index...>) {
  // The table is treated below as a plain row of slots. A member of another size would shift all
  // positions after it, and this stops the build instead.
  static_assert(sizeof(Table) == sizeof...(Index) * sizeof(ReservedEntry));
  // Slot 0 gets the stub of position 1, and so on: the slot at index 78 reports position 79.
  const ReservedEntry strays[] = {
      reinterpret_cast<ReservedEntry>(&StrayEntry<Suite, static_cast<int>(Index) + 1>)...};
  auto* bytes = reinterpret_cast<unsigned char*>(&table);
  for (size_t i = 0; i < sizeof...(Index); ++i) {
    ReservedEntry slot = nullptr;
    // The slots have many function types, so each is copied out and back as bytes and never
    // accessed through a pointer of the wrong type.
    std::memcpy(&slot, bytes + i * sizeof slot, sizeof slot);
    // Only a null slot is filled, so the real entries must be in the table before this runs.
    // MakeStringSuite goes the other way round and sets its real entries last.
    if (slot == nullptr) std::memcpy(bytes + i * sizeof slot, &strays[i], sizeof slot);
  }
  return table;
}

// Derives the number of slots from the size of the table, so a call names only the suite. That
// index must belong to the table passed in, because the compiler cannot notice a mismatch and the
// stubs would report another suite.
template <SuiteIndex Suite, typename Table>
Table Complete(Table table) {
  return WithStrays<Suite>(table,
                           std::make_index_sequence<sizeof(Table) / sizeof(ReservedEntry)>{});
}

// --- The tables ---

const ADMBasicSuite kBasicSuite = Complete<kBasicIndex>([] {
  // The empty braces matter in each of these tables: they make the unassigned slots null, which is
  // how WithStrays recognises the ones to fill.
  ADMBasicSuite s{};
  s.GetIndexString = BasicGetIndexString;
  s.ValueToString = BasicValueToString;
  return s;
}());

// Entries are assigned by member name, so their order here is free. What a plug-in depends on is
// the position of each member in the struct.
const ADMDialogSuite kDialogSuite = Complete<kDialogIndex>([] {
  ADMDialogSuite s{};
  s.Create = DialogCreate;
  s.Modal = DialogModal;
  s.Destroy = DialogDestroy;
  s.SetDrawProc = DialogSetDrawProc;
  s.DefaultDraw = DialogDefaultDraw;
  s.SetTrackProc = DialogSetTrackProc;
  s.DefaultTrack = DialogDefaultTrack;
  s.SetMask = DialogSetMask;
  s.GetMask = DialogGetMask;
  s.SetNotifyProc = DialogSetNotifyProc;
  s.DefaultNotify = DialogDefaultNotify;
  s.SetDestroyProc = DialogSetDestroyProc;
  s.SetUserData = DialogSetUserData;
  s.GetUserData = DialogGetUserData;
  s.GetLocalRect = DialogGetLocalRect;
  s.InvalidateRect = DialogInvalidateRect;
  s.Update = DialogUpdate;
  s.GetItem = DialogGetItem;
  s.SetDefaultItemID = DialogSetDefaultItemID;
  s.GetDefaultItemID = DialogGetDefaultItemID;
  s.SetCancelItemID = DialogSetCancelItemID;
  return s;
}());

// To implement a further entry, assign it here; its stub then disappears by itself, because the
// slot is no longer null.
const ADMItemSuite kItemSuite = Complete<kItemIndex>([] {
  ADMItemSuite s{};
  s.SendNotify = ItemSendNotify;
  s.GetID = ItemGetID;
  s.GetList = ItemGetList;
  s.Show = ItemShow;
  s.Enable = ItemEnable;
  s.Activate = ItemActivate;
  s.GetBoundsRect = ItemGetBoundsRect;
  s.SetText = ItemSetText;
  s.SelectAll = ItemSelectAll;
  s.SetUnits = ItemSetUnits;
  s.SetPrecision = ItemSetPrecision;
  s.SetBooleanValue = ItemSetBooleanValue;
  s.GetBooleanValue = ItemGetBooleanValue;
  s.SetIntValue = ItemSetIntValue;
  s.GetIntValue = ItemGetIntValue;
  s.SetFloatValue = ItemSetFloatValue;
  s.GetFloatValue = ItemGetFloatValue;
  s.SetMinIntValue = ItemSetMinIntValue;
  s.SetMaxIntValue = ItemSetMaxIntValue;
  s.SetMinFloatValue = ItemSetMinFloatValue;
  s.SetMaxFloatValue = ItemSetMaxFloatValue;
  s.SetSmallIncrement = ItemSetSmallIncrement;
  return s;
}());

const ADMListSuite kListSuite = Complete<kListIndex>([] {
  ADMListSuite s{};
  s.SetMenuID = ListSetMenuID;
  s.RemoveEntry = ListRemoveEntry;
  s.IndexEntry = ListIndexEntry;
  s.GetActiveEntry = ListGetActiveEntry;
  s.NumberOfEntries = ListNumberOfEntries;
  return s;
}());

const ADMEntrySuite kEntrySuite = Complete<kEntryIndex>([] {
  ADMEntrySuite s{};
  s.GetIndex = EntryGetIndex;
  s.Select = EntrySelect;
  return s;
}());

const ADMNotifierSuite kNotifierSuite = Complete<kNotifierIndex>([] {
  ADMNotifierSuite s{};
  s.GetItem = NotifierGetItem;
  s.IsNotifierType = NotifierIsNotifierType;
  return s;
}());

const ADMTrackerSuite kTrackerSuite = Complete<kTrackerIndex>([] {
  ADMTrackerSuite s{};
  s.TestAction = TrackerTestAction;
  s.TestModifier = TrackerTestModifier;
  s.GetCharacter = TrackerGetCharacter;
  return s;
}());

const ADMDrawerSuite kDrawerSuite = Complete<kDrawerIndex>([] {
  ADMDrawerSuite s{};
  s.GetTextWidth = DrawerGetTextWidth;
  s.GetFontInfo = DrawerGetFontInfo;
  s.DrawTextLeft = DrawerDrawTextLeft;
  s.DrawTextCentered = DrawerDrawTextCentered;
  s.DrawTextRight = DrawerDrawTextRight;
  return s;
}());

// One row for each suite on offer. The pointer loses the table's type, so the size is stored
// beside it. A new suite needs a row here as well as a SuiteIndex and a name in kSuiteNames.
const DialogSuiteTable kTables[] = {
    {suite::kADMBasic, suite::kADMBasicVersion, &kBasicSuite, sizeof kBasicSuite},
    {suite::kADMDialog, suite::kADMDialogVersion, &kDialogSuite, sizeof kDialogSuite},
    {suite::kADMItem, suite::kADMItemVersion, &kItemSuite, sizeof kItemSuite},
    {suite::kADMList, suite::kADMListVersion, &kListSuite, sizeof kListSuite},
    {suite::kADMEntry, suite::kADMEntryVersion, &kEntrySuite, sizeof kEntrySuite},
    {suite::kADMNotifier, suite::kADMNotifierVersion, &kNotifierSuite, sizeof kNotifierSuite},
    {suite::kADMTracker, suite::kADMTrackerVersion, &kTrackerSuite, sizeof kTrackerSuite},
    {suite::kADMDrawer, suite::kADMDrawerVersion, &kDrawerSuite, sizeof kDrawerSuite},
};

}  // namespace

// A view of the static array and not a copy, so it stays valid for the rest of the program.
std::span<const DialogSuiteTable> DialogSuiteTables() { return kTables; }

// Typed access to the same objects that the rows of kTables point to, so an entry called through
// these references takes the same path as one called by a plug-in.
const ADMBasicSuite& AdmBasicSuiteTable() { return kBasicSuite; }
const ADMDialogSuite& AdmDialogSuiteTable() { return kDialogSuite; }
const ADMItemSuite& AdmItemSuiteTable() { return kItemSuite; }
const ADMListSuite& AdmListSuiteTable() { return kListSuite; }
const ADMEntrySuite& AdmEntrySuiteTable() { return kEntrySuite; }
const ADMNotifierSuite& AdmNotifierSuiteTable() { return kNotifierSuite; }
const ADMTrackerSuite& AdmTrackerSuiteTable() { return kTrackerSuite; }
const ADMDrawerSuite& AdmDrawerSuiteTable() { return kDrawerSuite; }

}  // namespace tervane::host
