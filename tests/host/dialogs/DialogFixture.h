// A dialog manager over hand-made resources, and a probe that plays the
// plug-in's part: its procedures record what reaches them and call the
// suites exactly as a plug-in would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/dialogs/AdmSuites.h"
#include "host/dialogs/DialogManager.h"
#include "host/dialogs/DialogResources.h"
#include "host/dialogs/HeadlessBackend.h"

namespace tervane::host::testing {

inline constexpr int32_t kTestDialogId = 500;
inline constexpr char kTestDialogName[] = "Test Dialog";
inline constexpr int32_t kUnitMenuId = 100;
inline constexpr int32_t kIconId = 300;

// Items of the test dialog.
inline constexpr int32_t kOk = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kFloatEdit = 3;
inline constexpr int32_t kUnitPopup = 4;
inline constexpr int32_t kIntegerEdit = 5;
inline constexpr int32_t kPicture = 7;
inline constexpr int32_t kConstrain = 17;
inline constexpr int32_t kFit = 18;
inline constexpr int32_t kGroup = 19;

// Positions and sizes are in dialog units, not pixels; the manager converts them when it builds
// the dialog. Fields not set here, such as textOrdinal, keep their defaults.
inline DialogItemTemplate Item(int32_t id, ItemClass itemClass, uint32_t style, int16_t x,
                               int16_t y, int16_t width, int16_t height, std::string text = {}) {
  DialogItemTemplate item;
  item.id = id;
  item.itemClass = itemClass;
  item.style = style;
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  item.text = std::move(text);
  return item;
}

// The order of the items matters: the icon is attached by index below, and the layout test
// compares the item kinds in this order. The last item has the id -1 and so cannot be told apart
// by id from other unnamed labels.
inline DialogTemplate TestDialogTemplate() {
  DialogTemplate dialog;
  dialog.style = 0x80C800C0;
  dialog.width = 260;
  dialog.height = 217;
  dialog.title = "Test Dialog";
  dialog.pointSize = 8;
  dialog.faceName = "MS Sans Serif";
  dialog.items = {
      Item(kOk, ItemClass::Button, 0x50010001, 211, 8, 41, 14, "&OK"),
      Item(kCancel, ItemClass::Button, 0x50010000, 211, 28, 41, 14, "&Cancel"),
      Item(kFloatEdit, ItemClass::Edit, 0x50812080, 74, 20, 40, 13),
      Item(kUnitPopup, ItemClass::ComboBox, 0x50210003, 116, 20, 60, 12),
      Item(kIntegerEdit, ItemClass::Edit, 0x50812080, 74, 38, 40, 13),
      Item(kPicture, ItemClass::Static, 0x50000003, 176, 26, 20, 20),
      Item(kConstrain, ItemClass::Button, 0x50010003, 16, 184, 95, 10, "Constrain Proportions"),
      Item(kFit, ItemClass::Button, 0x50010003, 16, 199, 95, 10, "Fit Image"),
      Item(kGroup, ItemClass::Button, 0x50000007, 8, 6, 192, 54, "Pixel Dimensions:"),
      Item(-1, ItemClass::Static, 0x50020002, 16, 22, 50, 10, "Width:"),
  };
  // Index 5 is the kPicture item. An item inserted before it would move the icon to the wrong one.
  // The ordinal names an icon resource in place of a text.
  dialog.items[5].textOrdinal = kIconId;
  return dialog;
}

// A dialog with only an OK button, like an About box.
inline DialogTemplate OkOnlyTemplate() {
  DialogTemplate dialog;
  dialog.style = 0x800000C0;
  dialog.width = 241;
  dialog.height = 95;
  dialog.items = {Item(-1, ItemClass::Static, 0x50020001, 10, 10, 221, 49, "About text"),
                  Item(kOk, ItemClass::Button, 0x50010000, 96, 71, 50, 14, "OK")};
  return dialog;
}

// Stands in for the host behind the dialog manager. It serves resources from memory and keeps
// logged calls and reports in vectors, where the tests read them.
class FakeServices final : public DialogServices {
 public:
  InMemoryDialogResources resources;
  // An arbitrary value that serves as an identity only: it is compared and never dereferenced
  // here.
  PluginRef plugin = reinterpret_cast<PluginRef>(uintptr_t{0x7000});
  std::vector<DialogCall> calls;
  std::vector<std::string> reported;
  bool logging = false;

  // Any reference but the one above gets no resources, which is how the tests provoke the "unknown
  // plug-in reference" report.
  const DialogResources* ResourcesFor(PluginRef ref) const override {
    return ref == plugin ? &resources : nullptr;
  }
  bool LogEnabled() const override { return logging; }
  void LogCall(DialogCall call) override { calls.push_back(std::move(call)); }
  void ReportMisbehaviour(const std::string& where, const std::string& text) override {
    // The place and the text are joined into one string, so a test can search for either part.
    reported.push_back(where + ": " + text);
  }
};

// The plug-in's side of one dialog. Procedures record events as text:
// "init", "notify 3", "track 7 128 0", "draw open", "destroy".
struct Probe {
  Result initAnswer = 0;
  // When false, the dialog runs without the probe's draw, track, notify and destroy procedures,
  // and "init" is the only event the probe records by itself.
  bool installProcs = true;
  std::function<void(DialogRef)> onInit;
  // Answers whether the notification goes on to the default handling.
  std::function<bool(DialogRef, ItemRef)> onNotify;
  // Runs on every notification, before onNotify, and gets the notifier itself. It has no say in
  // the default handling.
  std::function<void(NotifierRef)> onNotifier;
  std::function<void(DialogRef, DrawerRef)> onDraw;
  std::function<void(DialogRef)> onDestroy;
  // A non-zero value replaces the answer of the default tracking; zero lets that answer through.
  DialogBool trackAnswer = 0;

  // Filled in by ProbeInit, so that a test can reach a modal dialog whose reference it is not
  // given otherwise.
  DialogRef dialog{};
  std::vector<std::string> events;
};

inline const ADMDialogSuite& Dialogs() { return AdmDialogSuiteTable(); }
inline const ADMItemSuite& Items() { return AdmItemSuiteTable(); }
inline const ADMListSuite& Lists() { return AdmListSuiteTable(); }
inline const ADMEntrySuite& Entries() { return AdmEntrySuiteTable(); }
inline const ADMNotifierSuite& Notifiers() { return AdmNotifierSuiteTable(); }
inline const ADMTrackerSuite& Trackers() { return AdmTrackerSuiteTable(); }
inline const ADMDrawerSuite& Drawers() { return AdmDrawerSuiteTable(); }
inline const ADMBasicSuite& Basics() { return AdmBasicSuiteTable(); }

// The user data is the address passed to Modal or Create, cast back unchecked. It holds only for
// dialogs opened with a Probe, and the Probe has to outlive its dialog.
inline Probe* ProbeOf(DialogRef dialog) {
  return static_cast<Probe*>(Dialogs().GetUserData(dialog));
}

// Declared ahead because ProbeInit installs these four before they are defined.
void TV_CALL ProbeDraw(DialogRef dialog, DrawerRef drawer);
DialogBool TV_CALL ProbeTrack(DialogRef dialog, TrackerRef tracker);
void TV_CALL ProbeNotify(DialogRef dialog, NotifierRef notifier);
void TV_CALL ProbeDestroy(DialogRef dialog);

// The dialog is stored and "init" recorded before onInit runs, so the callback can rely on both.
// The procedures are installed after it: with installProcs set, they replace any that onInit
// installed itself.
inline Result TV_CALL ProbeInit(DialogRef dialog) {
  Probe* probe = ProbeOf(dialog);
  probe->dialog = dialog;
  probe->events.push_back("init");
  if (probe->onInit) probe->onInit(dialog);
  if (probe->installProcs) {
    Dialogs().SetDrawProc(dialog, ProbeDraw);
    Dialogs().SetTrackProc(dialog, ProbeTrack);
    Dialogs().SetNotifyProc(dialog, ProbeNotify);
    Dialogs().SetDestroyProc(dialog, ProbeDestroy);
  }
  return probe->initAnswer;
}

inline void TV_CALL ProbeDraw(DialogRef dialog, DrawerRef drawer) {
  Probe* probe = ProbeOf(dialog);
  probe->events.push_back("draw");
  // The default drawing comes first, so that whatever onDraw adds lands on top of it.
  Dialogs().DefaultDraw(dialog, drawer);
  if (probe->onDraw) probe->onDraw(dialog, drawer);
}

inline DialogBool TV_CALL ProbeTrack(DialogRef dialog, TrackerRef tracker) {
  Probe* probe = ProbeOf(dialog);
  int32_t action = 0;
  // The actions are tested one by one, and if several match, the last in this list wins. With no
  // match the event shows 0.
  for (int32_t a : {dialog::kKeyAction, dialog::kModifierPressed, dialog::kModifierReleased}) {
    if (Trackers().TestAction(tracker, a)) action = a;
  }
  probe->events.push_back(
      "track " + std::to_string(action) + " " +
      (Trackers().TestModifier(tracker, dialog::kAltKeyModifier) ? "128" : "0") + " " +
      std::to_string(Trackers().GetCharacter(tracker)));
  // The default tracking runs even when trackAnswer overrides its result, so its effects on the
  // dialog still take place.
  const DialogBool fallback = Dialogs().DefaultTrack(dialog, tracker);
  return probe->trackAnswer ? probe->trackAnswer : fallback;
}

// Records the item and whether the user caused the change, and then lets the callbacks act. The
// default handling comes last, and onNotify can hold it back by returning false; without an
// onNotify it runs each time.
inline void TV_CALL ProbeNotify(DialogRef dialog, NotifierRef notifier) {
  Probe* probe = ProbeOf(dialog);
  ItemRef item = Notifiers().GetItem(notifier);
  const bool userChanged = Notifiers().IsNotifierType(notifier, dialog::kUserChangedNotifier);
  probe->events.push_back(std::string(userChanged ? "notify " : "other notify ") +
                          std::to_string(Items().GetID(item)));
  if (probe->onNotifier) probe->onNotifier(notifier);
  const bool passOn = probe->onNotify ? probe->onNotify(dialog, item) : true;
  if (passOn) Dialogs().DefaultNotify(dialog, notifier);
}

// The user data must still be readable at this point, so the dialog has to keep it until its
// destroy procedure has returned.
inline void TV_CALL ProbeDestroy(DialogRef dialog) {
  Probe* probe = ProbeOf(dialog);
  probe->events.push_back("destroy");
  if (probe->onDestroy) probe->onDestroy(dialog);
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    // Dialogs, menus, strings and icons are kept in separate maps, so 16001 can name both a dialog
    // and a string.
    services.resources.dialogs[kTestDialogId] = TestDialogTemplate();
    services.resources.dialogs[16001] = OkOnlyTemplate();
    services.resources.menus[kUnitMenuId] =
        MenuTemplate{"PixelUnits", {{1, "percent"}, {2, "pixels"}}};
    // The ids 16001 and 16003 are entry 1 of the string lists 16000 and 16002, since an indexed
    // string is looked up at list plus index.
    services.resources.strings[16001] = "Cancel";
    services.resources.strings[16003] = "Reset";
    services.resources.icons[kIconId] = IconImage{32, 32, 4, std::vector<uint32_t>(32 * 32)};
  }

  // Runs the test dialog modally with `script` (none when empty).
  int32_t RunModal(Probe& probe, const std::string& script = {}, int32_t dialogId = kTestDialogId) {
    // Modal returns only when the dialog has ended, so the script must be queued beforehand. With
    // an empty script nothing is added, and one that the test queued itself is still used.
    if (!script.empty()) manager.Headless().QueueScript(ParseDialogScript(script, "test"));
    return Dialogs().Modal(services.plugin, kTestDialogName, dialogId, 0, ProbeInit, &probe, 0);
  }

  // A modeless test dialog for checking the item model directly.
  DialogRef Open(Probe& probe) {
    // Overrides the probe's own setting, and leaves it off afterwards. The caller has to destroy
    // the dialog, and to keep the probe alive until then.
    probe.installProcs = false;
    return Dialogs().Create(services.plugin, kTestDialogName, kTestDialogId, 0, ProbeInit, &probe,
                            0);
  }

  ItemRef ItemOf(DialogRef dialog, int32_t id) { return Dialogs().GetItem(dialog, id); }

  // Call this only after a dialog has run: the manager's pointer is dereferenced directly.
  const DialogRun& LastRun() const { return *manager.LastRun(); }

  // Must stay declared before the manager, which is constructed with it. Members are destroyed in
  // reverse order, so the services outlive the manager.
  FakeServices services;
  DialogManager manager{services};
};

}  // namespace tervane::host::testing
