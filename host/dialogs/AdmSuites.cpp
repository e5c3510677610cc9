#include "host/dialogs/AdmSuites.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <exception>
#include <string>
#include <type_traits>

#include "host/dialogs/DialogManager.h"
#include "hostapi/BasicSuite.h"

namespace tervane::host {

namespace {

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
  if (!text) return "null";
  return "\"" + std::string(text) + "\"";
}

std::string Arg(const void* pointer) {
  if (!pointer) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}
std::string Arg(const char* text) { return Quote(text); }
std::string Arg(char* buffer) { return Arg(static_cast<const void*>(buffer)); }  // output
std::string Arg(int32_t value) { return std::to_string(value); }
std::string Arg(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}
std::string Arg(uint16_t value) { return std::to_string(value); }
std::string Arg(uint8_t value) { return value ? "true" : "false"; }
std::string Arg(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}
std::string Arg(const DialogRect* rect) {
  if (!rect) return "null";
  return "{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " +
         std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + "}";
}
std::string Arg(DialogRect* rect) { return Arg(static_cast<const void*>(rect)); }  // output
std::string Arg(DialogFontInfo* info) { return Arg(static_cast<const void*>(info)); }
template <typename R, typename... A>
std::string Arg(R(TV_CALL* proc)(A...)) {
  return proc ? "procedure" : "null";
}

template <typename... Args>
std::string Join(const Args&... args) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + Arg(args)), ...);
  return out;
}

void Fault(DialogManager& manager) noexcept {
  try {
    manager.RecordMisbehaviour("host fault while answering the call");
  } catch (...) {
  }
}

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
  DialogManager* manager = DialogManager::Current();
  if (!manager) return neutral;
  R answer = neutral;
  uint64_t index = 0;
  try {
    index = manager->Services().BeginCall(suite, entry);
    DialogManager::EntryScope scope(*manager, suite, entry);
    answer = body(*manager);
  } catch (...) {
    answer = neutral;
    Fault(*manager);
  }
  try {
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
  DialogManager* manager = DialogManager::Current();
  if (!manager) return;
  std::string written;
  uint64_t index = 0;
  try {
    index = manager->Services().BeginCall(suite, entry);
    DialogManager::EntryScope scope(*manager, suite, entry);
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

void CopyText(const std::string& text, char* buffer, int32_t capacity) {
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// --- ADM Basic Suite ---

void TV_CALL BasicGetIndexString(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                                 int32_t capacity) noexcept {
  Run(
      kBasic, "GetIndexString",
      [&](DialogManager& m) -> std::string {
        m.IndexString(plugin, listId, index, buffer, capacity);
        return buffer && capacity > 0 ? Quote(buffer) : std::string();
      },
      plugin, listId, index, buffer, capacity);
}

// Any unit: no unit is appended; the plug-in only asks for unit 0.
void TV_CALL BasicValueToString(float value, char* text, int32_t length, int32_t unit,
                                int32_t decimals, HostBool alwaysAppendUnit) noexcept {
  Run(
      kBasic, "ValueToString",
      [&](DialogManager& m) -> std::string {
        if (!text || length <= 0) {
          m.RecordMisbehaviour("no room for the text (length " + std::to_string(length) + ")");
          return {};
        }
        CopyText(FormatNumber(value, decimals), text, length);
        return Quote(text);
      },
      value, text, length, unit, decimals, alwaysAppendUnit);
}

// --- ADM Dialog Suite ---

DialogRef TV_CALL DialogCreate(PluginRef plugin, const char* name, int32_t dialogId,
                               int32_t style, DialogInitProc initProc, void* userData,
                               int32_t options) noexcept {
  return Answer(
      kDialog, "Create", DialogRef{},
      [&](DialogManager& m) {
        return m.Create(plugin, name, dialogId, style, initProc, userData, options);
      },
      plugin, name, dialogId, style, initProc, userData, options);
}

int32_t TV_CALL DialogModal(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                            DialogInitProc initProc, void* userData, int32_t options) noexcept {
  return Answer(
      kDialog, "Modal", int32_t{-1},
      [&](DialogManager& m) {
        return m.Modal(plugin, name, dialogId, style, initProc, userData, options);
      },
      plugin, name, dialogId, style, initProc, userData, options);
}

void TV_CALL DialogDestroy(DialogRef dialog) noexcept {
  Run(
      kDialog, "Destroy",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) m.Destroy(*d);
      },
      dialog);
}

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

void TV_CALL DialogDefaultDraw(DialogRef dialog, DrawerRef drawer) noexcept {
  Run(
      kDialog, "DefaultDraw",
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        Drawer* dr = m.FindDrawer(drawer);
        if (!d || !dr) return;
        if (dr->dialog != d) {
          m.RecordMisbehaviour("the drawer belongs to another dialog");
          return;
        }
        dr->paint->defaultDrawn = true;
      },
      dialog, drawer);
}

HostBool TV_CALL DialogDefaultTrack(DialogRef dialog, TrackerRef tracker) noexcept {
  return Answer(
      kDialog, "DefaultTrack", HostBool{0},
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        Tracker* t = m.FindTracker(tracker);
        if (d && t && t->dialog != d) m.RecordMisbehaviour("the tracker belongs to another dialog");
        return HostBool{0};
      },
      dialog, tracker);
}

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

uint32_t TV_CALL DialogGetMask(DialogRef dialog) noexcept {
  return Answer(
      kDialog, "GetMask", uint32_t{0},
      [&](DialogManager& m) {
        Dialog* d = m.FindDialog(dialog);
        return d ? d->eventMask : 0u;
      },
      dialog);
}

void TV_CALL DialogSetMask(DialogRef dialog, uint32_t mask) noexcept {
  Run(
      kDialog, "SetMask",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->eventMask = mask;
      },
      dialog, mask);
}

void TV_CALL DialogSetUserData(DialogRef dialog, void* userData) noexcept {
  Run(
      kDialog, "SetUserData",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->userData = userData;
      },
      dialog, userData);
}

void* TV_CALL DialogGetUserData(DialogRef dialog) noexcept {
  return Answer(
      kDialog, "GetUserData", static_cast<void*>(nullptr),
      [&](DialogManager& m) -> void* {
        Dialog* d = m.FindDialog(dialog);
        return d ? d->userData : nullptr;
      },
      dialog);
}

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

void TV_CALL DialogSetDefaultItemID(DialogRef dialog, int32_t itemId) noexcept {
  Run(
      kDialog, "SetDefaultItemID",
      [&](DialogManager& m) {
        if (Dialog* d = m.FindDialog(dialog)) d->defaultItemId = itemId;
      },
      dialog, itemId);
}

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
        if (!rect) {
          m.RecordMisbehaviour("null rectangle");
          return {};
        }
        *rect = d->localRect;
        return Arg(static_cast<const DialogRect*>(rect));
      },
      dialog, rect);
}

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
  Run(
      kItem, entry,
      [&](DialogManager& m) {
        if (DialogItem* i = m.FindItem(item)) {
          change(m, *i);
          m.ItemChanged(*i);
        }
      },
      item, args...);
}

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
  return ReadItem("GetID", item, int32_t{0},
                  [](const DialogItem& i) { return i.id; });
}

void TV_CALL ItemSendNotify(ItemRef item, const char* notifierType) noexcept {
  Run(
      kItem, "SendNotify",
      [&](DialogManager& m) {
        DialogItem* i = m.FindItem(item);
        if (!i) return;
        if (!notifierType) {
          m.RecordMisbehaviour("null notifier type");
          return;
        }
        m.SendNotify(*i, notifierType);
      },
      item, notifierType);
}

void TV_CALL ItemShow(ItemRef item, HostBool show) noexcept {
  ChangeItem("Show", item, [&](DialogManager&, DialogItem& i) { i.visible = show != 0; }, show);
}

void TV_CALL ItemEnable(ItemRef item, HostBool enable) noexcept {
  ChangeItem("Enable", item, [&](DialogManager&, DialogItem& i) { i.enabled = enable != 0; },
             enable);
}

void TV_CALL ItemActivate(ItemRef item, HostBool activate) noexcept {
  ChangeItem(
      "Activate", item,
      [&](DialogManager&, DialogItem& i) {
        if (activate) {
          i.dialog->SetFocus(&i);
        } else if (i.dialog->focus == &i) {
          i.dialog->SetFocus(nullptr);
        }
      },
      activate);
}

void TV_CALL ItemSelectAll(ItemRef item) noexcept {
  ChangeItem("SelectAll", item, [](DialogManager&, DialogItem& i) { i.textSelected = true; });
}

void TV_CALL ItemSetText(ItemRef item, const char* text) noexcept {
  ChangeItem(
      "SetText", item,
      [&](DialogManager& m, DialogItem& i) {
        if (!text) {
          m.RecordMisbehaviour("null text");
          return;
        }
        i.SetText(text);
      },
      text);
}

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
  return ReadItem("GetList", item, ListRef{},
                  [](const DialogItem& i) { return i.list ? i.list->ref : ListRef{}; });
}

void TV_CALL ItemSetUnits(ItemRef item, int32_t units) noexcept {
  ChangeItem("SetUnits", item, [&](DialogManager&, DialogItem& i) { i.units = units; }, units);
}

void TV_CALL ItemSetPrecision(ItemRef item, int32_t decimals) noexcept {
  ChangeItem("SetPrecision", item,
             [&](DialogManager&, DialogItem& i) { i.SetDecimals(decimals); }, decimals);
}

void TV_CALL ItemSetBooleanValue(ItemRef item, HostBool value) noexcept {
  ChangeItem("SetBooleanValue", item,
             [&](DialogManager&, DialogItem& i) { i.checked = value != 0; }, value);
}

HostBool TV_CALL ItemGetBooleanValue(ItemRef item) noexcept {
  return ReadItem("GetBooleanValue", item, HostBool{0},
                  [](const DialogItem& i) { return HostBool{i.checked ? uint8_t{1} : uint8_t{0}}; });
}

void TV_CALL ItemSetIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem("SetIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetInteger(value); },
             value);
}

int32_t TV_CALL ItemGetIntValue(ItemRef item) noexcept {
  return ReadItem("GetIntValue", item, int32_t{0},
                  [](const DialogItem& i) { return i.IntegerValue(); });
}

void TV_CALL ItemSetMinIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem("SetMinIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetMinimum(value); },
             value);
}

void TV_CALL ItemSetMaxIntValue(ItemRef item, int32_t value) noexcept {
  ChangeItem("SetMaxIntValue", item, [&](DialogManager&, DialogItem& i) { i.SetMaximum(value); },
             value);
}

void TV_CALL ItemSetFloatValue(ItemRef item, float value) noexcept {
  ChangeItem(
      "SetFloatValue", item,
      [&](DialogManager& m, DialogItem& i) {
        if (!i.SetFloat(value)) m.RecordMisbehaviour("NaN is not a value; the value is unchanged");
      },
      value);
}

float TV_CALL ItemGetFloatValue(ItemRef item) noexcept {
  return ReadItem("GetFloatValue", item, 0.0f,
                  [](const DialogItem& i) { return i.FloatValue(); });
}

template <void (DialogItem::*Set)(double)>
void SetFloatBound(const char* entry, ItemRef item, float value) noexcept {
  ChangeItem(
      entry, item,
      [&](DialogManager& m, DialogItem& i) {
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
  ChangeItem("SetSmallIncrement", item,
             [&](DialogManager&, DialogItem& i) { i.number.increment = increment; }, increment);
}

// --- ADM List Suite ---

void TV_CALL ListSetMenuID(ListRef list, int32_t menuId) noexcept {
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
        if (index < 0 || index >= static_cast<int32_t>(l->entries.size())) {
          m.RecordMisbehaviour("no entry at index " + std::to_string(index) + " (the list has " +
                               std::to_string(l->entries.size()) + ")");
          return nullptr;
        }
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
        ListEntry* entry = l->Selected();
        return entry ? entry->ref : nullptr;
      },
      list);
}

// --- ADM Entry Suite ---

int32_t TV_CALL EntryGetIndex(EntryRef entry) noexcept {
  return Answer(
      kEntry, "GetIndex", int32_t{-1},
      [&](DialogManager& m) {
        ListEntry* e = m.FindEntry(entry);
        return e ? e->list->IndexOf(*e) : -1;
      },
      entry);
}

void TV_CALL EntrySelect(EntryRef entry, HostBool select) noexcept {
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
        return n && n->item ? n->item->ref : nullptr;
      },
      notifier);
}

HostBool TV_CALL NotifierIsNotifierType(NotifierRef notifier, const char* type) noexcept {
  return Answer(
      kNotifier, "IsNotifierType", HostBool{0},
      [&](DialogManager& m) -> HostBool {
        Notifier* n = m.FindNotifier(notifier);
        if (!n) return 0;
        if (!type) {
          m.RecordMisbehaviour("null notifier type");
          return 0;
        }
        return n->type == type ? 1 : 0;
      },
      notifier, type);
}

// --- ADM Tracker Suite ---

HostBool TV_CALL TrackerTestAction(TrackerRef tracker, int32_t action) noexcept {
  return Answer(
      kTracker, "TestAction", HostBool{0},
      [&](DialogManager& m) -> HostBool {
        Tracker* t = m.FindTracker(tracker);
        return t && t->action == action ? 1 : 0;
      },
      tracker, action);
}

HostBool TV_CALL TrackerTestModifier(TrackerRef tracker, uint32_t modifier) noexcept {
  return Answer(
      kTracker, "TestModifier", HostBool{0},
      [&](DialogManager& m) -> HostBool {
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

void TV_CALL DrawerDrawTextInRect(DrawerRef drawer, const char* text, const DialogRect* rect,
                                  int32_t justify) noexcept {
  Run(
      kDrawer, "DrawTextInRect",
      [&](DialogManager& m) {
        Drawer* d = m.FindDrawer(drawer);
        if (!d) return;
        if (!text || !rect) {
          m.RecordMisbehaviour(!text ? "null text" : "null rectangle");
          return;
        }
        d->paint->texts.push_back(DrawnText{text, *rect, justify});
        m.Backend().TextDrawn(*d->dialog, text, *rect, justify);
      },
      drawer, text, rect, justify);
}

// --- The tables ---

const ADMBasicSuite kBasicSuite{
    .GetIndexString = BasicGetIndexString,
    .ValueToString = BasicValueToString,
};

const ADMDialogSuite kDialogSuite{
    .Create = DialogCreate,
    .Modal = DialogModal,
    .Destroy = DialogDestroy,
    .SetDrawProc = DialogSetDrawProc,
    .SetTrackProc = DialogSetTrackProc,
    .SetNotifyProc = DialogSetNotifyProc,
    .SetDestroyProc = DialogSetDestroyProc,
    .DefaultDraw = DialogDefaultDraw,
    .DefaultTrack = DialogDefaultTrack,
    .DefaultNotify = DialogDefaultNotify,
    .GetMask = DialogGetMask,
    .SetMask = DialogSetMask,
    .SetUserData = DialogSetUserData,
    .GetUserData = DialogGetUserData,
    .GetItem = DialogGetItem,
    .GetDefaultItemID = DialogGetDefaultItemID,
    .SetDefaultItemID = DialogSetDefaultItemID,
    .SetCancelItemID = DialogSetCancelItemID,
    .GetLocalRect = DialogGetLocalRect,
    .InvalidateRect = DialogInvalidateRect,
    .Update = DialogUpdate,
};

const ADMItemSuite kItemSuite{
    .GetID = ItemGetID,
    .SendNotify = ItemSendNotify,
    .Show = ItemShow,
    .Enable = ItemEnable,
    .Activate = ItemActivate,
    .SelectAll = ItemSelectAll,
    .SetText = ItemSetText,
    .GetBoundsRect = ItemGetBoundsRect,
    .GetList = ItemGetList,
    .SetUnits = ItemSetUnits,
    .SetPrecision = ItemSetPrecision,
    .SetBooleanValue = ItemSetBooleanValue,
    .GetBooleanValue = ItemGetBooleanValue,
    .SetIntValue = ItemSetIntValue,
    .GetIntValue = ItemGetIntValue,
    .SetMinIntValue = ItemSetMinIntValue,
    .SetMaxIntValue = ItemSetMaxIntValue,
    .SetFloatValue = ItemSetFloatValue,
    .GetFloatValue = ItemGetFloatValue,
    .SetMinFloatValue = ItemSetMinFloatValue,
    .SetMaxFloatValue = ItemSetMaxFloatValue,
    .SetSmallIncrement = ItemSetSmallIncrement,
};

const ADMListSuite kListSuite{
    .SetMenuID = ListSetMenuID,
    .NumberOfEntries = ListNumberOfEntries,
    .RemoveEntry = ListRemoveEntry,
    .IndexEntry = ListIndexEntry,
    .GetActiveEntry = ListGetActiveEntry,
};

const ADMEntrySuite kEntrySuite{
    .GetIndex = EntryGetIndex,
    .Select = EntrySelect,
};

const ADMNotifierSuite kNotifierSuite{
    .GetItem = NotifierGetItem,
    .IsNotifierType = NotifierIsNotifierType,
};

const ADMTrackerSuite kTrackerSuite{
    .TestAction = TrackerTestAction,
    .TestModifier = TrackerTestModifier,
    .GetCharacter = TrackerGetCharacter,
};

const ADMDrawerSuite kDrawerSuite{
    .GetTextWidth = DrawerGetTextWidth,
    .GetFontInfo = DrawerGetFontInfo,
    .DrawTextInRect = DrawerDrawTextInRect,
};

const DialogSuiteTable kTables[] = {
    {suite::kADMBasic, suite::kADMBasicVersion, &kBasicSuite},
    {suite::kADMDialog, suite::kADMDialogVersion, &kDialogSuite},
    {suite::kADMItem, suite::kADMItemVersion, &kItemSuite},
    {suite::kADMList, suite::kADMListVersion, &kListSuite},
    {suite::kADMEntry, suite::kADMEntryVersion, &kEntrySuite},
    {suite::kADMNotifier, suite::kADMNotifierVersion, &kNotifierSuite},
    {suite::kADMTracker, suite::kADMTrackerVersion, &kTrackerSuite},
    {suite::kADMDrawer, suite::kADMDrawerVersion, &kDrawerSuite},
};

}  // namespace

std::span<const DialogSuiteTable> DialogSuiteTables() { return kTables; }

const ADMBasicSuite& AdmBasicSuiteTable() { return kBasicSuite; }
const ADMDialogSuite& AdmDialogSuiteTable() { return kDialogSuite; }
const ADMItemSuite& AdmItemSuiteTable() { return kItemSuite; }
const ADMListSuite& AdmListSuiteTable() { return kListSuite; }
const ADMEntrySuite& AdmEntrySuiteTable() { return kEntrySuite; }
const ADMNotifierSuite& AdmNotifierSuiteTable() { return kNotifierSuite; }
const ADMTrackerSuite& AdmTrackerSuiteTable() { return kTrackerSuite; }
const ADMDrawerSuite& AdmDrawerSuiteTable() { return kDrawerSuite; }

}  // namespace tervane::host
