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
// Entry positions are this contract's own; none are fixed by the editor side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Handles.h"
#include "Platform.h"
#include "Results.h"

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
using DialogTrackProc = HostBool(TV_CALL*)(DialogRef dialog, TrackerRef tracker);
using DialogNotifyProc = void(TV_CALL*)(DialogRef dialog, NotifierRef notifier);
using DialogDestroyProc = void(TV_CALL*)(DialogRef dialog);

namespace dialog {
// The one notifier type the plug-in sends and tests for.
inline constexpr const char kUserChangedNotifier[] = "ADM User Changed Notifier";

// Tracker actions.
inline constexpr int32_t kKeyAction = -15;          // a key was typed
inline constexpr int32_t kModifierPressed = 7;
inline constexpr int32_t kModifierReleased = -7;
// Modifier bit that turns Cancel into Reset.
inline constexpr uint32_t kResetModifier = 128;
// Character code of Escape.
inline constexpr uint16_t kEscapeCharacter = 27;
// Event-mask bits the resize dialog adds so that key events reach its tracker.
inline constexpr uint32_t kKeyEventMask = 0x80800080u;

// Item IDs that end a modal dialog through the default handling.
inline constexpr int32_t kOkItem = 1;
inline constexpr int32_t kCancelItem = 2;

// Dialog resources.
inline constexpr int32_t kResizeDialogId = 16000;
inline constexpr int32_t kAboutDialogId = 16001;
}  // namespace dialog

// ADM Basic Suite, version 3.
//  GetIndexString: string `index` of list `listId` from the plug-in's string
//    table (list L, index 1 is string resource L + 1) into buffer, at most
//    capacity characters with the terminator; a missing string gives "".
//  ValueToString: value as text with `decimals` places, rounded to nearest,
//    into text (capacity `length`); unit 0 appends no unit.
struct ADMBasicSuite {
  void(TV_CALL* GetIndexString)(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                                int32_t capacity);
  void(TV_CALL* ValueToString)(float value, char* text, int32_t length, int32_t unit,
                               int32_t decimals, HostBool alwaysAppendUnit);
};

// ADM Dialog Suite, version 5.
//  Create: a modeless dialog from resource `dialogId`; answers the dialog or
//    null. Modal: runs it modally; answers the ID of the item that ended it,
//    or -1 when it could not be built.
struct ADMDialogSuite {
  DialogRef(TV_CALL* Create)(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                             DialogInitProc initProc, void* userData, int32_t options);
  int32_t(TV_CALL* Modal)(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                          DialogInitProc initProc, void* userData, int32_t options);
  void(TV_CALL* Destroy)(DialogRef dialog);
  void(TV_CALL* SetDrawProc)(DialogRef dialog, DialogDrawProc proc);
  void(TV_CALL* SetTrackProc)(DialogRef dialog, DialogTrackProc proc);
  void(TV_CALL* SetNotifyProc)(DialogRef dialog, DialogNotifyProc proc);
  void(TV_CALL* SetDestroyProc)(DialogRef dialog, DialogDestroyProc proc);
  void(TV_CALL* DefaultDraw)(DialogRef dialog, DrawerRef drawer);
  HostBool(TV_CALL* DefaultTrack)(DialogRef dialog, TrackerRef tracker);
  void(TV_CALL* DefaultNotify)(DialogRef dialog, NotifierRef notifier);
  uint32_t(TV_CALL* GetMask)(DialogRef dialog);
  void(TV_CALL* SetMask)(DialogRef dialog, uint32_t mask);
  void(TV_CALL* SetUserData)(DialogRef dialog, void* userData);
  void*(TV_CALL* GetUserData)(DialogRef dialog);
  ItemRef(TV_CALL* GetItem)(DialogRef dialog, int32_t itemId);
  int32_t(TV_CALL* GetDefaultItemID)(DialogRef dialog);
  void(TV_CALL* SetDefaultItemID)(DialogRef dialog, int32_t itemId);
  void(TV_CALL* SetCancelItemID)(DialogRef dialog, int32_t itemId);
  void(TV_CALL* GetLocalRect)(DialogRef dialog, DialogRect* rect);
  void(TV_CALL* InvalidateRect)(DialogRef dialog, const DialogRect* rect);
  void(TV_CALL* Update)(DialogRef dialog);
};

// ADM Item Suite, version 4. Setters never notify.
struct ADMItemSuite {
  int32_t(TV_CALL* GetID)(ItemRef item);
  void(TV_CALL* SendNotify)(ItemRef item, const char* notifierType);
  void(TV_CALL* Show)(ItemRef item, HostBool show);
  void(TV_CALL* Enable)(ItemRef item, HostBool enable);
  void(TV_CALL* Activate)(ItemRef item, HostBool activate);  // keyboard focus
  void(TV_CALL* SelectAll)(ItemRef item);
  void(TV_CALL* SetText)(ItemRef item, const char* text);
  void(TV_CALL* GetBoundsRect)(ItemRef item, DialogRect* rect);
  ListRef(TV_CALL* GetList)(ItemRef item);
  void(TV_CALL* SetUnits)(ItemRef item, int32_t units);
  void(TV_CALL* SetPrecision)(ItemRef item, int32_t decimals);
  void(TV_CALL* SetBooleanValue)(ItemRef item, HostBool value);
  HostBool(TV_CALL* GetBooleanValue)(ItemRef item);
  void(TV_CALL* SetIntValue)(ItemRef item, int32_t value);
  int32_t(TV_CALL* GetIntValue)(ItemRef item);
  void(TV_CALL* SetMinIntValue)(ItemRef item, int32_t value);
  void(TV_CALL* SetMaxIntValue)(ItemRef item, int32_t value);
  void(TV_CALL* SetFloatValue)(ItemRef item, float value);
  float(TV_CALL* GetFloatValue)(ItemRef item);
  void(TV_CALL* SetMinFloatValue)(ItemRef item, float value);
  void(TV_CALL* SetMaxFloatValue)(ItemRef item, float value);
  void(TV_CALL* SetSmallIncrement)(ItemRef item, float increment);
};

// ADM List Suite, version 1.
struct ADMListSuite {
  void(TV_CALL* SetMenuID)(ListRef list, int32_t menuId);  // fill from a menu resource
  int32_t(TV_CALL* NumberOfEntries)(ListRef list);
  void(TV_CALL* RemoveEntry)(ListRef list, int32_t index);
  EntryRef(TV_CALL* IndexEntry)(ListRef list, int32_t index);
  EntryRef(TV_CALL* GetActiveEntry)(ListRef list);  // null when none is selected
};

// ADM Entry Suite, version 2.
struct ADMEntrySuite {
  int32_t(TV_CALL* GetIndex)(EntryRef entry);
  void(TV_CALL* Select)(EntryRef entry, HostBool select);
};

// ADM Notifier Suite, version 2.
struct ADMNotifierSuite {
  ItemRef(TV_CALL* GetItem)(NotifierRef notifier);
  HostBool(TV_CALL* IsNotifierType)(NotifierRef notifier, const char* type);
};

// ADM Tracker Suite, version 1.
struct ADMTrackerSuite {
  HostBool(TV_CALL* TestAction)(TrackerRef tracker, int32_t action);
  HostBool(TV_CALL* TestModifier)(TrackerRef tracker, uint32_t modifier);
  uint16_t(TV_CALL* GetCharacter)(TrackerRef tracker);
};

// ADM Drawer Suite, version 3.
struct ADMDrawerSuite {
  int32_t(TV_CALL* GetTextWidth)(DrawerRef drawer, const char* text);
  void(TV_CALL* GetFontInfo)(DrawerRef drawer, DialogFontInfo* info);
  void(TV_CALL* DrawTextInRect)(DrawerRef drawer, const char* text, const DialogRect* rect,
                                int32_t justify);
};

}  // namespace tervane
