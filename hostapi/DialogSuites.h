// The host's dialog manager, as eight suites. The host builds dialogs from the
// plug-in's own dialog resources and calls back the procedures the plug-in
// installs. All references are opaque and owned by the dialog manager: a
// dialog and its items, lists and entries live until the dialog is destroyed;
// a notifier, tracker or drawer only for the callback it is passed to.
//
// What the plug-in relies on:
//  - the init procedure is called once, with the user data given at creation,
//    before any other procedure; its non-zero answer refuses the dialog;
//  - a modal dialog is destroyed, and its destroy procedure called, before
//    the modal call returns;
//  - setting an item's value, text or selection sends no notification;
//  - a numeric edit keeps its value within the minimum and maximum set on it;
//  - the default notification handling of item 1 or item 2 ends a modal
//    dialog with that item's ID.
//
// Every table has the editor's full length and every used entry its position
// there (counted from 1, pinned below); the entries the plug-in does not use
// are reserved slots. Booleans are the dialog manager's four-byte DialogBool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Handles.h"
#include "Platform.h"
#include "Results.h"
#include "SuiteLayout.h"

namespace tervane {

struct DialogRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct DialogFontInfo {
  int32_t height;
  int32_t ascent;
  int32_t descent;
  int32_t leading;
  int32_t maxWidth;
};

using DialogInitProc = Result(TV_CALL*)(DialogRef dialog);
using DialogDrawProc = void(TV_CALL*)(DialogRef dialog, DrawerRef drawer);
using DialogTrackProc = DialogBool(TV_CALL*)(DialogRef dialog, TrackerRef tracker);
using DialogNotifyProc = void(TV_CALL*)(DialogRef dialog, NotifierRef notifier);
using DialogDestroyProc = void(TV_CALL*)(DialogRef dialog);

namespace dialog {
// The one notifier type the plug-in sends and tests for.
inline constexpr const char kUserChangedNotifier[] = "ADM User Changed Notifier";

// Tracker actions.
inline constexpr int32_t kKeyAction = -15;  // a key was typed
inline constexpr int32_t kModifierPressed = 7;
inline constexpr int32_t kModifierReleased = -7;
// Modifier bit of the Alt key (on Windows).
inline constexpr uint32_t kAltKeyModifier = 128;
// Character code of Escape.
inline constexpr uint16_t kEscapeCharacter = 27;

// Item IDs that end a modal dialog through the default handling.
inline constexpr int32_t kOkItem = 1;
inline constexpr int32_t kCancelItem = 2;

}  // namespace dialog

// ADM Basic Suite, version 3: 30 entries.
//  1 GetIndexString(plug-in, listId, index, buffer, capacity): string `index`
//    of list `listId` from the plug-in's string table (list L, index 1 is
//    string resource L + 1) into buffer, at most capacity characters with the
//    terminator; answers the number of characters read (0 and "" when the
//    string is missing).
//  9 ValueToString(value, text, length, unit, decimals, alwaysAppendUnit):
//    value as text with `decimals` places, rounded to nearest, into text
//    (capacity `length`); unit 0 is no unit.
struct ADMBasicSuite {
  int32_t(TV_CALL* GetIndexString)(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                                   int32_t capacity);
  ReservedEntry reserved2to8[7];
  void(TV_CALL* ValueToString)(float value, char* text, int32_t length, int32_t unit,
                               int32_t decimals, DialogBool alwaysAppendUnit);
  ReservedEntry reserved10to30[21];
};
static_assert(offsetof(ADMBasicSuite, GetIndexString) == SuiteEntryOffset(1));
static_assert(offsetof(ADMBasicSuite, ValueToString) == SuiteEntryOffset(9));
static_assert(sizeof(ADMBasicSuite) == SuiteEntryOffset(31));

// ADM Dialog Suite, version 5: 90 entries.
//  1 Create(plug-in, name, dialogId, style, init, userData, options): a
//    modeless dialog from resource `dialogId`; answers the dialog or null.
//  2 Modal(same arguments): runs it modally; answers the ID of the item that
//    ended it. No failure value is documented: anything but item 1 is not OK.
//    The name is a unique identifier of the plug-in's own, never null.
//  5 Destroy; 6, 9, 14, 20 set the draw, track, notify and destroy
//    procedures (null removes one); 8, 11, 16 the default drawing, tracking
//    and notification handling; 12, 13 the event mask; 24, 25 the user data;
//    39 the dialog's own rectangle; 49, 50 invalidate a rectangle and paint
//    it at once; 70 the item with an ID; 75, 76, 77 the default and cancel
//    items.
struct ADMDialogSuite {
  DialogRef(TV_CALL* Create)(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                             DialogInitProc initProc, void* userData, int32_t options);
  int32_t(TV_CALL* Modal)(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                          DialogInitProc initProc, void* userData, int32_t options);
  ReservedEntry reserved3to4[2];
  void(TV_CALL* Destroy)(DialogRef dialog);
  void(TV_CALL* SetDrawProc)(DialogRef dialog, DialogDrawProc proc);
  ReservedEntry reserved7;
  void(TV_CALL* DefaultDraw)(DialogRef dialog, DrawerRef drawer);
  void(TV_CALL* SetTrackProc)(DialogRef dialog, DialogTrackProc proc);
  ReservedEntry reserved10;
  DialogBool(TV_CALL* DefaultTrack)(DialogRef dialog, TrackerRef tracker);
  void(TV_CALL* SetMask)(DialogRef dialog, uint32_t mask);
  uint32_t(TV_CALL* GetMask)(DialogRef dialog);
  void(TV_CALL* SetNotifyProc)(DialogRef dialog, DialogNotifyProc proc);
  ReservedEntry reserved15;
  void(TV_CALL* DefaultNotify)(DialogRef dialog, NotifierRef notifier);
  ReservedEntry reserved17to19[3];
  void(TV_CALL* SetDestroyProc)(DialogRef dialog, DialogDestroyProc proc);
  ReservedEntry reserved21to23[3];
  void(TV_CALL* SetUserData)(DialogRef dialog, void* userData);
  void*(TV_CALL* GetUserData)(DialogRef dialog);
  ReservedEntry reserved26to38[13];
  void(TV_CALL* GetLocalRect)(DialogRef dialog, DialogRect* rect);
  ReservedEntry reserved40to48[9];
  void(TV_CALL* InvalidateRect)(DialogRef dialog, const DialogRect* rect);
  void(TV_CALL* Update)(DialogRef dialog);
  ReservedEntry reserved51to69[19];
  ItemRef(TV_CALL* GetItem)(DialogRef dialog, int32_t itemId);
  ReservedEntry reserved71to74[4];
  void(TV_CALL* SetDefaultItemID)(DialogRef dialog, int32_t itemId);
  int32_t(TV_CALL* GetDefaultItemID)(DialogRef dialog);
  void(TV_CALL* SetCancelItemID)(DialogRef dialog, int32_t itemId);
  ReservedEntry reserved78to90[13];
};
static_assert(offsetof(ADMDialogSuite, Create) == SuiteEntryOffset(1));
static_assert(offsetof(ADMDialogSuite, Modal) == SuiteEntryOffset(2));
static_assert(offsetof(ADMDialogSuite, Destroy) == SuiteEntryOffset(5));
static_assert(offsetof(ADMDialogSuite, SetDrawProc) == SuiteEntryOffset(6));
static_assert(offsetof(ADMDialogSuite, DefaultDraw) == SuiteEntryOffset(8));
static_assert(offsetof(ADMDialogSuite, SetTrackProc) == SuiteEntryOffset(9));
static_assert(offsetof(ADMDialogSuite, DefaultTrack) == SuiteEntryOffset(11));
static_assert(offsetof(ADMDialogSuite, SetMask) == SuiteEntryOffset(12));
static_assert(offsetof(ADMDialogSuite, GetMask) == SuiteEntryOffset(13));
static_assert(offsetof(ADMDialogSuite, SetNotifyProc) == SuiteEntryOffset(14));
static_assert(offsetof(ADMDialogSuite, DefaultNotify) == SuiteEntryOffset(16));
static_assert(offsetof(ADMDialogSuite, SetDestroyProc) == SuiteEntryOffset(20));
static_assert(offsetof(ADMDialogSuite, SetUserData) == SuiteEntryOffset(24));
static_assert(offsetof(ADMDialogSuite, GetUserData) == SuiteEntryOffset(25));
static_assert(offsetof(ADMDialogSuite, GetLocalRect) == SuiteEntryOffset(39));
static_assert(offsetof(ADMDialogSuite, InvalidateRect) == SuiteEntryOffset(49));
static_assert(offsetof(ADMDialogSuite, Update) == SuiteEntryOffset(50));
static_assert(offsetof(ADMDialogSuite, GetItem) == SuiteEntryOffset(70));
static_assert(offsetof(ADMDialogSuite, SetDefaultItemID) == SuiteEntryOffset(75));
static_assert(offsetof(ADMDialogSuite, GetDefaultItemID) == SuiteEntryOffset(76));
static_assert(offsetof(ADMDialogSuite, SetCancelItemID) == SuiteEntryOffset(77));
static_assert(sizeof(ADMDialogSuite) == SuiteEntryOffset(91));

// ADM Item Suite, version 4: 128 entries. Setters never notify. 38 Activate
// gives the keyboard focus; 45 GetBoundsRect is in dialog coordinates; 83
// SetUnits 0 is no unit.
struct ADMItemSuite {
  ReservedEntry reserved1to13[13];
  void(TV_CALL* SendNotify)(ItemRef item, const char* notifierType);
  ReservedEntry reserved15to22[8];
  int32_t(TV_CALL* GetID)(ItemRef item);
  ReservedEntry reserved24to25[2];
  ListRef(TV_CALL* GetList)(ItemRef item);
  ReservedEntry reserved27to33[7];
  void(TV_CALL* Show)(ItemRef item, DialogBool show);
  ReservedEntry reserved35;
  void(TV_CALL* Enable)(ItemRef item, DialogBool enable);
  ReservedEntry reserved37;
  void(TV_CALL* Activate)(ItemRef item, DialogBool activate);
  ReservedEntry reserved39to44[6];
  void(TV_CALL* GetBoundsRect)(ItemRef item, DialogRect* rect);
  ReservedEntry reserved46to72[27];
  void(TV_CALL* SetText)(ItemRef item, const char* text);
  ReservedEntry reserved74to77[4];
  void(TV_CALL* SelectAll)(ItemRef item);
  ReservedEntry reserved79to82[4];
  void(TV_CALL* SetUnits)(ItemRef item, int32_t units);
  ReservedEntry reserved84;
  void(TV_CALL* SetPrecision)(ItemRef item, int32_t decimals);
  ReservedEntry reserved86;
  void(TV_CALL* SetBooleanValue)(ItemRef item, DialogBool value);
  DialogBool(TV_CALL* GetBooleanValue)(ItemRef item);
  void(TV_CALL* SetIntValue)(ItemRef item, int32_t value);
  int32_t(TV_CALL* GetIntValue)(ItemRef item);
  ReservedEntry reserved91to92[2];
  void(TV_CALL* SetFloatValue)(ItemRef item, float value);
  float(TV_CALL* GetFloatValue)(ItemRef item);
  void(TV_CALL* SetMinIntValue)(ItemRef item, int32_t value);
  ReservedEntry reserved96to98[3];
  void(TV_CALL* SetMaxIntValue)(ItemRef item, int32_t value);
  ReservedEntry reserved100;
  void(TV_CALL* SetMinFloatValue)(ItemRef item, float value);
  ReservedEntry reserved102to104[3];
  void(TV_CALL* SetMaxFloatValue)(ItemRef item, float value);
  ReservedEntry reserved106;
  void(TV_CALL* SetSmallIncrement)(ItemRef item, float increment);
  ReservedEntry reserved108to128[21];
};
static_assert(offsetof(ADMItemSuite, SendNotify) == SuiteEntryOffset(14));
static_assert(offsetof(ADMItemSuite, GetID) == SuiteEntryOffset(23));
static_assert(offsetof(ADMItemSuite, GetList) == SuiteEntryOffset(26));
static_assert(offsetof(ADMItemSuite, Show) == SuiteEntryOffset(34));
static_assert(offsetof(ADMItemSuite, Enable) == SuiteEntryOffset(36));
static_assert(offsetof(ADMItemSuite, Activate) == SuiteEntryOffset(38));
static_assert(offsetof(ADMItemSuite, GetBoundsRect) == SuiteEntryOffset(45));
static_assert(offsetof(ADMItemSuite, SetText) == SuiteEntryOffset(73));
static_assert(offsetof(ADMItemSuite, SelectAll) == SuiteEntryOffset(78));
static_assert(offsetof(ADMItemSuite, SetUnits) == SuiteEntryOffset(83));
static_assert(offsetof(ADMItemSuite, SetPrecision) == SuiteEntryOffset(85));
static_assert(offsetof(ADMItemSuite, SetBooleanValue) == SuiteEntryOffset(87));
static_assert(offsetof(ADMItemSuite, GetBooleanValue) == SuiteEntryOffset(88));
static_assert(offsetof(ADMItemSuite, SetIntValue) == SuiteEntryOffset(89));
static_assert(offsetof(ADMItemSuite, GetIntValue) == SuiteEntryOffset(90));
static_assert(offsetof(ADMItemSuite, SetFloatValue) == SuiteEntryOffset(93));
static_assert(offsetof(ADMItemSuite, GetFloatValue) == SuiteEntryOffset(94));
static_assert(offsetof(ADMItemSuite, SetMinIntValue) == SuiteEntryOffset(95));
static_assert(offsetof(ADMItemSuite, SetMaxIntValue) == SuiteEntryOffset(99));
static_assert(offsetof(ADMItemSuite, SetMinFloatValue) == SuiteEntryOffset(101));
static_assert(offsetof(ADMItemSuite, SetMaxFloatValue) == SuiteEntryOffset(105));
static_assert(offsetof(ADMItemSuite, SetSmallIncrement) == SuiteEntryOffset(107));
static_assert(sizeof(ADMItemSuite) == SuiteEntryOffset(129));

// ADM List Suite, version 1: 35 entries. 1 SetMenuID fills the list from a
// menu resource; 28 GetActiveEntry answers null when none is selected.
struct ADMListSuite {
  void(TV_CALL* SetMenuID)(ListRef list, int32_t menuId);
  ReservedEntry reserved2to22[21];
  void(TV_CALL* RemoveEntry)(ListRef list, int32_t index);
  ReservedEntry reserved24;
  EntryRef(TV_CALL* IndexEntry)(ListRef list, int32_t index);
  ReservedEntry reserved26to27[2];
  EntryRef(TV_CALL* GetActiveEntry)(ListRef list);
  ReservedEntry reserved29;
  int32_t(TV_CALL* NumberOfEntries)(ListRef list);
  ReservedEntry reserved31to35[5];
};
static_assert(offsetof(ADMListSuite, SetMenuID) == SuiteEntryOffset(1));
static_assert(offsetof(ADMListSuite, RemoveEntry) == SuiteEntryOffset(23));
static_assert(offsetof(ADMListSuite, IndexEntry) == SuiteEntryOffset(25));
static_assert(offsetof(ADMListSuite, GetActiveEntry) == SuiteEntryOffset(28));
static_assert(offsetof(ADMListSuite, NumberOfEntries) == SuiteEntryOffset(30));
static_assert(sizeof(ADMListSuite) == SuiteEntryOffset(36));

// ADM Entry Suite, version 2: 44 entries.
struct ADMEntrySuite {
  ReservedEntry reserved1to6[6];
  int32_t(TV_CALL* GetIndex)(EntryRef entry);
  ReservedEntry reserved8to12[5];
  void(TV_CALL* Select)(EntryRef entry, DialogBool select);
  ReservedEntry reserved14to44[31];
};
static_assert(offsetof(ADMEntrySuite, GetIndex) == SuiteEntryOffset(7));
static_assert(offsetof(ADMEntrySuite, Select) == SuiteEntryOffset(13));
static_assert(sizeof(ADMEntrySuite) == SuiteEntryOffset(45));

// ADM Notifier Suite, version 2: 5 entries.
struct ADMNotifierSuite {
  ItemRef(TV_CALL* GetItem)(NotifierRef notifier);
  ReservedEntry reserved2;
  DialogBool(TV_CALL* IsNotifierType)(NotifierRef notifier, const char* type);
  ReservedEntry reserved4to5[2];
};
static_assert(offsetof(ADMNotifierSuite, GetItem) == SuiteEntryOffset(1));
static_assert(offsetof(ADMNotifierSuite, IsNotifierType) == SuiteEntryOffset(3));
static_assert(sizeof(ADMNotifierSuite) == SuiteEntryOffset(6));

// ADM Tracker Suite, version 1: 11 entries.
struct ADMTrackerSuite {
  ReservedEntry reserved1to3[3];
  DialogBool(TV_CALL* TestAction)(TrackerRef tracker, int32_t action);
  DialogBool(TV_CALL* TestModifier)(TrackerRef tracker, uint32_t modifier);
  ReservedEntry reserved6to10[5];
  uint16_t(TV_CALL* GetCharacter)(TrackerRef tracker);
};
static_assert(offsetof(ADMTrackerSuite, TestAction) == SuiteEntryOffset(4));
static_assert(offsetof(ADMTrackerSuite, TestModifier) == SuiteEntryOffset(5));
static_assert(offsetof(ADMTrackerSuite, GetCharacter) == SuiteEntryOffset(11));
static_assert(sizeof(ADMTrackerSuite) == SuiteEntryOffset(12));

// ADM Drawer Suite, version 3: 63 entries. The three text entries draw the
// text into the rectangle aligned left, centred or right; there is no entry
// with an alignment argument.
struct ADMDrawerSuite {
  ReservedEntry reserved1to44[44];
  int32_t(TV_CALL* GetTextWidth)(DrawerRef drawer, const char* text);
  void(TV_CALL* GetFontInfo)(DrawerRef drawer, DialogFontInfo* info);
  ReservedEntry reserved47;
  void(TV_CALL* DrawTextLeft)(DrawerRef drawer, const char* text, const DialogRect* rect);
  void(TV_CALL* DrawTextCentered)(DrawerRef drawer, const char* text, const DialogRect* rect);
  void(TV_CALL* DrawTextRight)(DrawerRef drawer, const char* text, const DialogRect* rect);
  ReservedEntry reserved51to63[13];
};
static_assert(offsetof(ADMDrawerSuite, GetTextWidth) == SuiteEntryOffset(45));
static_assert(offsetof(ADMDrawerSuite, GetFontInfo) == SuiteEntryOffset(46));
static_assert(offsetof(ADMDrawerSuite, DrawTextLeft) == SuiteEntryOffset(48));
static_assert(offsetof(ADMDrawerSuite, DrawTextCentered) == SuiteEntryOffset(49));
static_assert(offsetof(ADMDrawerSuite, DrawTextRight) == SuiteEntryOffset(50));
static_assert(sizeof(ADMDrawerSuite) == SuiteEntryOffset(64));

}  // namespace tervane
