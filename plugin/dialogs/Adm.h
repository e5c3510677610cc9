// Calls into the host's dialog manager through the suite slots. Each call
// checks its slot and its handle first: before a "Reload" (or after a refusal)
// a slot is null, and the dialog's own reference goes null once the host has
// destroyed it. Such a call does nothing and answers a neutral value, so the
// dialogs never touch a missing suite or hand the host a null handle.
#pragma once

#include <cstdint>

#include "hostapi/DialogSuites.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane::adm {

// Basic suite.
// The count the host answers is not needed: the text ends inside the buffer
// whatever the host wrote.
inline void GetIndexString(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                           int32_t capacity) {
  // Emptied first, so that without the Basic suite the caller reads an empty string and not
  // whatever the buffer held before.
  if (capacity > 0) buffer[0] = '\0';
  if (const ADMBasicSuite* s = AdmBasic())
    s->GetIndexString(plugin, listId, index, buffer, capacity);
  // With a capacity of 64 this is buffer[63]; a shorter text keeps its own earlier terminator. A
  // capacity of 0 leaves no byte to write, hence the test.
  if (capacity > 0) buffer[capacity - 1] = '\0';
}
// False means there was no suite and `text` is untouched, so the caller has to format the number
// itself, as FormatMemorySize does. True says that the host was asked; the host's own answer is
// not looked at.
inline bool ValueToString(float value, char* text, int32_t length, int32_t unit, int32_t decimals,
                          bool alwaysAppendUnit) {
  const ADMBasicSuite* s = AdmBasic();
  if (s == nullptr) return false;
  s->ValueToString(value, text, length, unit, decimals, alwaysAppendUnit ? 1 : 0);
  // Cuts an overlong text at the buffer's end; a text that fits is unchanged.
  if (length > 0) text[length - 1] = '\0';
  return true;
}

// Dialog suite.
inline DialogRef Create(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                        DialogInitProc initProc, void* userData, int32_t options) {
  const ADMDialogSuite* s = AdmDialog();
  // `userData` travels through the host: HostDialog passes its object here and its init procedure
  // reads it back with GetUserData. Null therefore means that no dialog can be relied on.
  return s ? s->Create(plugin, name, dialogId, style, initProc, userData, options) : nullptr;
}
// -1, no item, when there is no suite.
inline int32_t Modal(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                     DialogInitProc initProc, void* userData, int32_t options) {
  const ADMDialogSuite* s = AdmDialog();
  return s ? s->Modal(plugin, name, dialogId, style, initProc, userData, options) : -1;
}
// HostDialog's destructor clears the user data and the destroy procedure before this call, because
// the host may call back while the dialog goes down.
inline void Destroy(DialogRef d) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->Destroy(d);
}
// In the four procedure setters the dialog is checked but `proc` is not: a null procedure is
// passed on, which is how HostDialog's destructor detaches a dialog.
inline void SetDrawProc(DialogRef d, DialogDrawProc proc) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetDrawProc(d, proc);
}
inline void SetTrackProc(DialogRef d, DialogTrackProc proc) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetTrackProc(d, proc);
}
inline void SetNotifyProc(DialogRef d, DialogNotifyProc proc) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetNotifyProc(d, proc);
}
inline void SetDestroyProc(DialogRef d, DialogDestroyProc proc) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetDestroyProc(d, proc);
}
// The drawer goes to the host as it came, since the null check covers the dialog alone; pass on
// the one a draw callback received.
inline void DefaultDraw(DialogRef d, DrawerRef drawer) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->DefaultDraw(d, drawer);
}
inline bool DefaultTrack(DialogRef d, TrackerRef tracker) {
  const ADMDialogSuite* s = AdmDialog();
  // False stands both for the host's 0 and for a missing dialog, so a track callback can return it
  // directly.
  return s && d && s->DefaultTrack(d, tracker) != 0;
}
inline void DefaultNotify(DialogRef d, NotifierRef notifier) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->DefaultNotify(d, notifier);
}
// To add event bits, combine this answer with them and hand the result to SetMask. Without a
// dialog, 0 | 0x80800080 gives 0x80800080, but SetMask then drops it, so the pair needs no check
// of its own.
inline uint32_t GetMask(DialogRef d) {
  const ADMDialogSuite* s = AdmDialog();
  return s && d ? s->GetMask(d) : 0;
}
inline void SetMask(DialogRef d, uint32_t mask) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetMask(d, mask);
}
// Null is a valid value here: it unhooks the object, after which HostDialog's callbacks find
// nothing to call.
inline void SetUserData(DialogRef d, void* userData) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetUserData(d, userData);
}
inline void* GetUserData(DialogRef d) {
  const ADMDialogSuite* s = AdmDialog();
  // A null answer does not tell a missing dialog from cleared user data; callers treat both as "no
  // object".
  return s && d ? s->GetUserData(d) : nullptr;
}
// The null answer may go straight into the item calls below, which ignore it, so a lookup and its
// use can be nested without a test between them.
inline ItemRef GetItem(DialogRef d, int32_t itemId) {
  const ADMDialogSuite* s = AdmDialog();
  return s && d ? s->GetItem(d, itemId) : nullptr;
}
// 0, which is no item, when there is no dialog.
inline int32_t GetDefaultItemID(DialogRef d) {
  const ADMDialogSuite* s = AdmDialog();
  return s && d ? s->GetDefaultItemID(d) : 0;
}
inline void SetDefaultItemID(DialogRef d, int32_t itemId) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetDefaultItemID(d, itemId);
}
inline void SetCancelItemID(DialogRef d, int32_t itemId) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->SetCancelItemID(d, itemId);
}
inline DialogRect GetLocalRect(DialogRef d) {
  // Value-initialised, so that a skipped host call still returns a defined rectangle.
  DialogRect rect{};
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->GetLocalRect(d, &rect);
  return rect;
}
inline void InvalidateRect(DialogRef d, const DialogRect& rect) {
  // The host takes a pointer; the reference parameter keeps callers from passing a null rectangle.
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->InvalidateRect(d, &rect);
}
inline void Update(DialogRef d) {
  if (const ADMDialogSuite* s = AdmDialog(); s && d) s->Update(d);
}

// Item suite.
inline int32_t GetID(ItemRef item) {
  const ADMItemSuite* s = AdmItem();
  // A missing item answers 0, the same as GetDefaultItemID without a dialog, so two missing things
  // compare equal.
  return s && item ? s->GetID(item) : 0;
}
inline void SendNotify(ItemRef item, const char* type) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SendNotify(item, type);
}
inline void Show(ItemRef item, bool show) {
  // The item suite takes integers for flags, so here and in the calls below a bool is turned into
  // an explicit 1 or 0.
  if (const ADMItemSuite* s = AdmItem(); s && item) s->Show(item, show ? 1 : 0);
}
inline void Enable(ItemRef item, bool enable) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->Enable(item, enable ? 1 : 0);
}
inline void Activate(ItemRef item, bool activate) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->Activate(item, activate ? 1 : 0);
}
inline void SelectAll(ItemRef item) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SelectAll(item);
}
inline void SetText(ItemRef item, const char* text) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetText(item, text);
}
inline DialogRect GetBoundsRect(ItemRef item) {
  DialogRect rect{};
  if (const ADMItemSuite* s = AdmItem(); s && item) s->GetBoundsRect(item, &rect);
  return rect;
}
// As with GetItem, a null list can be handed on: the list calls then do nothing or answer 0 or
// null.
inline ListRef GetList(ItemRef item) {
  const ADMItemSuite* s = AdmItem();
  return s && item ? s->GetList(item) : nullptr;
}
inline void SetUnits(ItemRef item, int32_t units) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetUnits(item, units);
}
inline void SetPrecision(ItemRef item, int32_t decimals) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetPrecision(item, decimals);
}
inline void SetBooleanValue(ItemRef item, bool value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetBooleanValue(item, value ? 1 : 0);
}
inline bool GetBooleanValue(ItemRef item) {
  const ADMItemSuite* s = AdmItem();
  // False can mean an unset item or no item at all; where the difference matters, test the item
  // first.
  return s && item && s->GetBooleanValue(item) != 0;
}
inline void SetIntValue(ItemRef item, int32_t value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetIntValue(item, value);
}
// Any integer could be a real value, so the caller names the answer for a missing item:
// GetIntValue(nullptr, 5) gives 5. An item that holds 0 still gives 0, not the fallback.
inline int32_t GetIntValue(ItemRef item, int32_t fallback) {
  const ADMItemSuite* s = AdmItem();
  return s && item ? s->GetIntValue(item) : fallback;
}
// The limits are passed on as given; nothing here checks that the minimum lies below the maximum
// or that the current value fits between them.
inline void SetMinIntValue(ItemRef item, int32_t value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetMinIntValue(item, value);
}
inline void SetMaxIntValue(ItemRef item, int32_t value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetMaxIntValue(item, value);
}
inline void SetFloatValue(ItemRef item, float value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetFloatValue(item, value);
}
// The fallback follows the rule of GetIntValue; passing the value already held keeps it unchanged
// when the item is missing.
inline float GetFloatValue(ItemRef item, float fallback) {
  const ADMItemSuite* s = AdmItem();
  return s && item ? s->GetFloatValue(item) : fallback;
}
inline void SetMinFloatValue(ItemRef item, float value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetMinFloatValue(item, value);
}
inline void SetMaxFloatValue(ItemRef item, float value) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetMaxFloatValue(item, value);
}
inline void SetSmallIncrement(ItemRef item, float increment) {
  if (const ADMItemSuite* s = AdmItem(); s && item) s->SetSmallIncrement(item, increment);
}

// List and entry suites.
inline void SetMenuID(ListRef list, int32_t menuId) {
  if (const ADMListSuite* s = AdmList(); s && list) s->SetMenuID(list, menuId);
}
inline int32_t NumberOfEntries(ListRef list) {
  const ADMListSuite* s = AdmList();
  // 0 makes a loop over the entries end before its first pass.
  return s && list ? s->NumberOfEntries(list) : 0;
}
inline void RemoveEntry(ListRef list, int32_t index) {
  if (const ADMListSuite* s = AdmList(); s && list) s->RemoveEntry(list, index);
}
inline EntryRef IndexEntry(ListRef list, int32_t index) {
  const ADMListSuite* s = AdmList();
  // The index is not checked against NumberOfEntries here; it reaches the host as given.
  return s && list ? s->IndexEntry(list, index) : nullptr;
}
inline EntryRef GetActiveEntry(ListRef list) {
  const ADMListSuite* s = AdmList();
  // A null result passed to GetIndex becomes -1, so asking for the active index needs a single
  // test, for a negative number.
  return s && list ? s->GetActiveEntry(list) : nullptr;
}
// -1 when there is no entry to ask.
inline int32_t GetIndex(EntryRef entry) {
  const ADMEntrySuite* s = AdmEntry();
  return s && entry ? s->GetIndex(entry) : -1;
}
inline void Select(EntryRef entry, bool select) {
  if (const ADMEntrySuite* s = AdmEntry(); s && entry) s->Select(entry, select ? 1 : 0);
}

// Notifier, tracker and drawer suites.
inline ItemRef GetNotifierItem(NotifierRef notifier) {
  const ADMNotifierSuite* s = AdmNotifier();
  // Null matches no item; a notify handler that goes on to GetID gets 0.
  return s && notifier ? s->GetItem(notifier) : nullptr;
}
inline bool IsNotifierType(NotifierRef notifier, const char* type) {
  const ADMNotifierSuite* s = AdmNotifier();
  // Without a notifier no type matches, so a chain of type tests falls through to its default
  // branch.
  return s && notifier && s->IsNotifierType(notifier, type) != 0;
}
inline bool TestAction(TrackerRef tracker, int32_t action) {
  const ADMTrackerSuite* s = AdmTracker();
  // False without a tracker, so the code guarded by an action or modifier test is skipped.
  return s && tracker && s->TestAction(tracker, action) != 0;
}
inline bool TestModifier(TrackerRef tracker, uint32_t modifier) {
  const ADMTrackerSuite* s = AdmTracker();
  return s && tracker && s->TestModifier(tracker, modifier) != 0;
}
inline uint16_t GetCharacter(TrackerRef tracker) {
  const ADMTrackerSuite* s = AdmTracker();
  // 0 stands for "no character" when there is nothing to ask.
  return s && tracker ? s->GetCharacter(tracker) : 0;
}
inline int32_t GetTextWidth(DrawerRef drawer, const char* text) {
  const ADMDrawerSuite* s = AdmDrawer();
  return s && drawer ? s->GetTextWidth(drawer, text) : 0;
}
inline DialogFontInfo GetFontInfo(DrawerRef drawer) {
  // Starts value-initialised, so measurements taken without a drawer are defined values and not
  // leftover memory.
  DialogFontInfo info{};
  if (const ADMDrawerSuite* s = AdmDrawer(); s && drawer) s->GetFontInfo(drawer, &info);
  return info;
}
inline void DrawTextLeft(DrawerRef drawer, const char* text, const DialogRect& rect) {
  if (const ADMDrawerSuite* s = AdmDrawer(); s && drawer) s->DrawTextLeft(drawer, text, &rect);
}

}  // namespace tervane::adm
