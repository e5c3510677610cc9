// Modal runs as the plug-in meets them: the order of its procedures,
// notification routing and the default handling, the scripted inputs, the
// init procedure's refusal, drawing, and references that are not live.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "host/dialogs/DialogSnapshot.h"
#include "plugin/schedule/PluginCodes.h"

namespace tervane::host::testing {
namespace {

using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// True as soon as one message holds part anywhere in it, so callers pass just the telling
// fragment; a run without messages gives false.
bool AnyMessage(const DialogRun& run, const std::string& part) {
  for (const auto& message : run.messages) {
    if (message.find(part) != std::string::npos) return true;
  }
  return false;
}

// The dialog's reference must still resolve inside the destroy procedure, so that a plug-in can
// reach its user data for a last clean-up, and must be dead once Modal has returned.
TEST_F(DialogTest, DestroyProcedureRunsBeforeModalReturns) {
  Probe probe;
  bool liveWhenDestroyed = false;
  // Liveness can only be observed during this call, so the result goes into a local that is
  // checked after the run.
  probe.onDestroy = [&](DialogRef dialog) { liveWhenDestroyed = ProbeOf(dialog) == &probe; };
  EXPECT_EQ(RunModal(probe, "ok"), kOk);
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 1", "destroy"));
  EXPECT_TRUE(liveWhenDestroyed);
  EXPECT_EQ(manager.OutstandingDialogs(), 0u);
  EXPECT_THAT(services.reported, IsEmpty());

  // The dialog is gone once Modal has returned.
  EXPECT_EQ(Dialogs().GetUserData(probe.dialog), nullptr);
  // Nothing had been reported before the lookup above, so this one entry is its finding. The
  // assertion also guards the index below.
  ASSERT_EQ(services.reported.size(), 1u);
  EXPECT_THAT(services.reported[0], ContainsRegex("dialog 0x[0-9a-f]+ already destroyed"));
}

// One script with the answer Modal must give for it.
struct EndCase {
  const char* script;
  int32_t answer;
  // True where no input of the script ends the dialog. Such a run is closed with kCancel, and one
  // of its messages says that the script ran out.
  bool ranOut;
};

class DefaultHandlingTest : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

// Only the default handling of item 1 or item 2 ends the dialog, with that ID.
TEST_P(DefaultHandlingTest, EndsWithTheItemsId) {
  Probe probe;
  // The probe has no notify handler of its own here, so the ending comes from the default handling
  // alone.
  EXPECT_EQ(RunModal(probe, GetParam().script), GetParam().answer);
  EXPECT_EQ(LastRun().answer, GetParam().answer);
  EXPECT_EQ(AnyMessage(LastRun(), "ran out"), GetParam().ranOut);
  // Running out of inputs is not a script error: the flag stays false even in the cases that end
  // without ok or cancel.
  EXPECT_FALSE(LastRun().scriptError);
  EXPECT_EQ(probe.events.back(), "destroy");
}

// A click names its item by ID or by its text. Items 17 and 18 are check boxes, so clicking them
// leaves the dialog open until ok. A script with nothing but a comment is still a script: it runs
// out at once and answers kCancel, whereas a run given no script closes with kOk.
INSTANTIATE_TEST_SUITE_P(Scripts, DefaultHandlingTest,
                         ::testing::Values(EndCase{"ok", kOk, false},
                                           EndCase{"cancel", kCancel, false},
                                           EndCase{"click 1", kOk, false},
                                           EndCase{"click Cancel", kCancel, false},
                                           EndCase{"click 17\nclick 18\nok", kOk, false},
                                           EndCase{"click 17", kCancel, true},
                                           EndCase{"# nothing to do", kCancel, true}));

// The notify handler's answer decides whether the default handling follows: true lets it run,
// false suppresses it.
TEST_F(DialogTest, HandlerThatStopsTheDefaultHandlingKeepsTheDialogOpen) {
  Probe probe;
  // Like Cancel in reset mode: handled, not passed on.
  probe.onNotify = [](DialogRef, ItemRef item) { return Items().GetID(item) != kCancel; };
  // With the default handling in place the first input would end the run with item 2. The handler
  // answers false for that item, so the script goes on to ok and item 1 ends the dialog.
  EXPECT_EQ(RunModal(probe, "cancel\nok"), kOk);
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 2", "notify 1", "destroy"));
  // Step 0 is the dialog as it opened, so the first input has step 1.
  EXPECT_THAT(LastRun().steps.at(1).note, HasSubstr("stays open"));
}

// The script words follow the dialog's settings, not fixed IDs: with kFit as the default item, ok
// clicks kFit and the run answers kFit.
TEST_F(DialogTest, DefaultAndCancelItemsFollowTheDialog) {
  Probe probe;
  probe.onInit = [](DialogRef dialog) {
    Dialogs().SetDefaultItemID(dialog, kFit);
    Dialogs().SetCancelItemID(dialog, kConstrain);
  };
  // Item 1 is no longer the default item: clicking it does not end the run.
  EXPECT_EQ(RunModal(probe, "click 1\nok"), kFit);
  // The init procedure made the change, so the opening snapshot must already show it.
  EXPECT_EQ(LastRun().steps.at(0).snapshot.defaultItemId, kFit);
  EXPECT_EQ(LastRun().steps.at(0).snapshot.cancelItemId, kConstrain);
}

// Setters never notify; a notification the plug-in sends reaches its notify
// procedure at once, before SendNotify returns (the Fit Image pattern).
TEST_F(DialogTest, SettersAreSilentAndSendNotifyIsSynchronous) {
  Probe probe;
  // These setters all run before the dialog opens. Had one of them notified, an extra notify event
  // would stand before "notify 18" in the expected list.
  probe.onInit = [](DialogRef dialog) {
    ItemRef edit = Dialogs().GetItem(dialog, kFloatEdit);
    Items().SetFloatValue(edit, 5.0f);
    Items().SetText(Dialogs().GetItem(dialog, kGroup), "caption");
    Items().SetBooleanValue(Dialogs().GetItem(dialog, kConstrain), 1);
    ListRef list = Items().GetList(Dialogs().GetItem(dialog, kUnitPopup));
    // The menu comes first because it gives the list its entries, percent at index 0 and pixels at
    // index 1; the lookup on the next line needs them.
    Lists().SetMenuID(list, kUnitMenuId);
    Entries().Select(Lists().IndexEntry(list, 1), 1);
    // These two calls show up in the opening snapshot as the focused item and the selected text.
    Items().Activate(edit, 1);
    Items().SelectAll(edit);
  };
  probe.onNotify = [&](DialogRef dialog, ItemRef item) {
    if (Items().GetID(item) == kFit) {
      ItemRef constrain = Dialogs().GetItem(dialog, kConstrain);
      // The value is set before the notification is sent, because the nested call reads it: the
      // setter says nothing by itself, and the handler must find the box already off.
      Items().SetBooleanValue(constrain, 0);
      Items().SendNotify(constrain, dialog::kUserChangedNotifier);
      // The marker shows the nesting. It follows "constrain off" in the event list, so the nested
      // notification had finished before SendNotify returned.
      probe.events.push_back("sent");
      Items().Enable(constrain, 0);
    } else if (Items().GetID(item) == kConstrain) {
      probe.events.push_back(Items().GetBooleanValue(item) ? "constrain on" : "constrain off");
    }
    // True keeps the default handling, without which the closing ok would not end the dialog.
    return true;
  };
  EXPECT_EQ(RunModal(probe, "click 18\nok"), kOk);
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 18", "notify 17", "constrain off",
                                        "sent", "notify 1", "destroy"));
  const DialogSnapshot& opened = LastRun().steps.at(0).snapshot;
  EXPECT_EQ(opened.focusItemId, std::optional<int32_t>(kFloatEdit));
  EXPECT_TRUE(opened.Find(kFloatEdit)->textSelected);
  EXPECT_EQ(opened.Find(kUnitPopup)->text, "pixels");
  const DialogSnapshot& afterFit = LastRun().steps.at(1).snapshot;
  // Nothing in the handler checks this box: the click itself did, so item 18 is on in the snapshot
  // after the input.
  EXPECT_TRUE(afterFit.Find(kFit)->checked);
  EXPECT_FALSE(afterFit.Find(kConstrain)->checked);
  EXPECT_FALSE(afterFit.Find(kConstrain)->enabled);
  EXPECT_THAT(services.reported, IsEmpty());
}

// Each input reaches the plug-in as the dialog manager delivers it: the
// item's new state first, then the notification; key events to the track
// procedure with the modifier state and character.
TEST_F(DialogTest, ScriptedInputsReachThePluginInOrder) {
  Probe probe;
  probe.onInit = [](DialogRef dialog) {
    ItemRef edit = Dialogs().GetItem(dialog, kFloatEdit);
    // The limits matter for the script below: with 30000 as the maximum, typing 50000 leaves 30000
    // in the edit.
    Items().SetMinFloatValue(edit, 1.0f);
    Items().SetMaxFloatValue(edit, 30000.0f);
    Items().SetFloatValue(edit, 600.0f);
    ItemRef steps = Dialogs().GetItem(dialog, kIntegerEdit);
    Items().SetMinIntValue(steps, 1);
    Items().SetMaxIntValue(steps, 100);
    Items().SetIntValue(steps, 10);
    ListRef list = Items().GetList(Dialogs().GetItem(dialog, kUnitPopup));
    Lists().SetMenuID(list, kUnitMenuId);
    // Opening on entry 0 makes the first choice of pixels a real change and the second a repeat.
    Entries().Select(Lists().IndexEntry(list, 0), 1);
  };
  probe.onNotify = [&](DialogRef, ItemRef item) {
    const int32_t id = Items().GetID(item);
    // The fixture has already recorded "notify" with the ID; this adds what the plug-in reads at
    // that moment. An item without a branch below leaves the text ending in a blank, as in "value
    // 1 " for the OK button.
    std::string seen = "value " + std::to_string(id) + " ";
    // The cast drops the six decimals that to_string would print for a float, so 30000 reads
    // "30000".
    if (id == kFloatEdit) seen += std::to_string(static_cast<int>(Items().GetFloatValue(item)));
    if (id == kIntegerEdit) seen += std::to_string(Items().GetIntValue(item));
    if (id == kUnitPopup)
      seen += std::to_string(Entries().GetIndex(Lists().GetActiveEntry(Items().GetList(item))));
    if (id == kConstrain) seen += std::to_string(Items().GetBooleanValue(item));
    probe.events.push_back(seen);
    return true;
  };
  const char* script = R"(
    type 3 50000     # above the maximum
    type 5 12.6      # an integer edit takes it rounded
    choose 4 pixels
    choose 4 1       # already selected: notifies all the same
    click "Constrain Proportions"
    modifier down
    escape
    modifier up
    key 65
    ok
  )";
  EXPECT_EQ(RunModal(probe, script), kOk);
  // Typing 12.6 gives 13. In the track events the middle number is 128 from modifier down until
  // modifier up, so escape arrives with 128 and its character 27, while key 65 comes after the
  // release and arrives with 0 and 65.
  EXPECT_THAT(probe.events,
              ElementsAre("init", "draw", "notify 3", "value 3 30000", "notify 5", "value 5 13",
                          "notify 4", "value 4 1", "notify 4", "value 4 1", "notify 17",
                          "value 17 1", "track 7 128 0", "track -15 128 27", "track -7 0 0",
                          "track -15 0 65", "notify 1", "value 1 ", "destroy"));

  // A snapshot after every input, the dialog as it opened first.
  const DialogRun& run = LastRun();
  // Ten inputs and the opening make eleven steps, so input n has index n. The assertion guards the
  // indexing that follows.
  ASSERT_EQ(run.steps.size(), 11u);
  EXPECT_EQ(run.steps[0].input, "open");
  EXPECT_EQ(run.steps[1].line, 2);
  // The recorded input is trimmed: neither the indentation nor the trailing comment of the script
  // line is kept.
  EXPECT_EQ(run.steps[1].input, "type 3 50000");
  const ItemSnapshot* edit = run.steps[1].snapshot.Find(kFloatEdit);
  EXPECT_EQ(edit->text, "30000");
  EXPECT_EQ(edit->value, 30000.0);
  EXPECT_TRUE(edit->focused);
  EXPECT_EQ(run.steps[2].snapshot.Find(kIntegerEdit)->text, "13");
  // Choosing the selected entry again still notified the plug-in; the note is what tells this step
  // from a real change.
  EXPECT_EQ(run.steps[4].note, "item 4 chose entry 1, which was already selected");
  // The ok input ended the dialog, yet its step carries a full snapshot, now marked with the end
  // and the item that caused it.
  EXPECT_TRUE(run.steps[10].snapshot.ended);
  EXPECT_EQ(run.steps[10].snapshot.endItemId, kOk);
  EXPECT_THAT(services.reported, IsEmpty());
}

// Checks the text form line by line, since tests and people compare dialogs through it: a header
// for the dialog, then an indented line for an item with its state at the end.
TEST_F(DialogTest, SnapshotRendersEveryItem) {
  Probe probe;
  probe.onInit = [](DialogRef dialog) {
    ItemRef edit = Dialogs().GetItem(dialog, kFloatEdit);
    Items().SetMinFloatValue(edit, 1.0f);
    Items().SetMaxFloatValue(edit, 30000.0f);
    // The precision shapes the edit's text but not its value: 50 is shown as "50.00" in quotes and
    // as plain 50 after the word value.
    Items().SetPrecision(edit, 2);
    Items().SetSmallIncrement(edit, 0.01f);
    Items().Show(Dialogs().GetItem(dialog, kPicture), 0);
    ListRef list = Items().GetList(Dialogs().GetItem(dialog, kUnitPopup));
    Lists().SetMenuID(list, kUnitMenuId);
    Entries().Select(Lists().IndexEntry(list, 0), 1);
  };
  RunModal(probe, "type 3 50\nok");
  // Step 1 is the state after the typing, which also moved the focus to item 3.
  const std::string text = RenderSnapshot(LastRun().steps.at(1).snapshot);
  EXPECT_THAT(text,
              HasSubstr("dialog 500 \"Test Dialog\" focus 3 default 1 cancel 2 mask 0x00000000\n"));
  EXPECT_THAT(
      text,
      HasSubstr("\n  3 edit \"50.00\" value 50 [1, 30000] decimals 2 increment 0.01 focused\n"));
  // The quoted text is the selected entry, and the asterisk marks the same entry in the list.
  EXPECT_THAT(text, HasSubstr("\n  4 drop-down list \"percent\" entries: *percent, pixels\n"));
  EXPECT_THAT(text, HasSubstr("\n  7 icon \"\" icon 300 hidden\n"));
  EXPECT_THAT(text, HasSubstr("\n  17 check box \"Constrain Proportions\" unchecked\n"));

  // A run is rendered as a heading, then the input line of each step followed by its snapshot. The
  // opening has no script line, so it reads just "open".
  const std::string all = RenderRun(LastRun());
  EXPECT_THAT(all, StartsWith("dialog 500 with script test: ended with item 1\nopen\ndialog 500 "));
  EXPECT_THAT(all, HasSubstr("\nline 1: type 3 50 (item 3 now shows \"50.00\")\ndialog 500 "));
  EXPECT_THAT(all, HasSubstr("\nline 2: ok (clicked item 1)\ndialog 500 "));
}

// A refused dialog, with and without the plug-in's procedures installed before the refusal.
struct RefusalCase {
  const char* name;
  bool installProcs;
  // The complete list of probe events expected, in order.
  std::vector<std::string> events;
};

class InitRefusalTest : public DialogTest, public ::testing::WithParamInterface<RefusalCase> {};

// A non-zero answer of the init procedure refuses the dialog: it is destroyed
// at once, nothing is drawn or played, and Modal answers -1.
TEST_P(InitRefusalTest, RefusedDialogIsDestroyedAtOnce) {
  Probe probe;
  probe.installProcs = GetParam().installProcs;
  probe.initAnswer = result::kDialogParameterError;
  // The script would play to an end if the dialog opened, so an answer of -1 can come only from
  // the refusal.
  EXPECT_EQ(RunModal(probe, "click 17\nok"), -1);
  EXPECT_EQ(probe.events, GetParam().events);
  const DialogRun& run = LastRun();
  EXPECT_TRUE(run.refused);
  // Modal's answer does not carry the plug-in's code; the run record is where it can still be
  // read.
  EXPECT_EQ(run.initResult, result::kDialogParameterError);
  // Not even the opening step is recorded.
  EXPECT_THAT(run.steps, IsEmpty());
  EXPECT_THAT(run.paints, IsEmpty());
  EXPECT_EQ(manager.OutstandingDialogs(), 0u);
  // The script was not used up by the refused dialog.
  EXPECT_EQ(manager.Headless().QueuedScripts(), 1u);
}

// The destroy procedure is reached only if the init procedure had installed it before refusing;
// otherwise init is the last the plug-in hears. The names become part of the test names, where
// GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InitRefusalTest,
                         ::testing::Values(RefusalCase{"WithProcedures", true, {"init", "destroy"}},
                                           RefusalCase{"WithoutProcedures", false, {"init"}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Both failures come before the init procedure could run, so the probe sees no event and no dialog
// is left outstanding.
TEST_F(DialogTest, DialogThatCannotBeBuiltAnswersMinusOne) {
  Probe probe;
  EXPECT_EQ(RunModal(probe, {}, 4242), -1);
  EXPECT_THAT(probe.events, IsEmpty());
  EXPECT_THAT(services.reported.back(), HasSubstr("no dialog resource 4242"));
  // The suite is called directly so that the plug-in reference can be chosen. The dialog ID is a
  // valid one here, which leaves the reference 0x99 as the reason for the refusal.
  EXPECT_EQ(Dialogs().Modal(reinterpret_cast<PluginRef>(uintptr_t{0x99}), kTestDialogName,
                            kTestDialogId, 0, ProbeInit, &probe, 0),
            -1);
  EXPECT_THAT(services.reported.back(), HasSubstr("unknown plug-in reference"));
  EXPECT_EQ(manager.OutstandingDialogs(), 0u);
}

// The About box's path: no script, the dialog is acknowledged with OK.
TEST_F(DialogTest, WithoutScriptTheDialogClosesWithOk) {
  Probe probe;
  // An empty optional means that no script is queued at all, which is not the same as a script
  // without inputs: that one would answer kCancel.
  EXPECT_EQ(RunModal(probe, {}, 16001), kOk);
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 1", "destroy"));
  EXPECT_TRUE(AnyMessage(LastRun(), "no script"));
  EXPECT_EQ(LastRun().steps.at(0).snapshot.items.size(), 2u);
}

// One bad input and the reason the run must give for it.
struct PlayErrorCase {
  const char* script;
  const char* message;
};

class PlayErrorTest : public DialogTest, public ::testing::WithParamInterface<PlayErrorCase> {};

// An input that cannot be played ends the dialog as Cancel, naming its line.
TEST_P(PlayErrorTest, ClosesAsCancelNamingTheLine) {
  Probe probe;
  // Prepares the states that the cases run into: a filled list for the unknown entries, item 17
  // disabled and item 18 hidden.
  probe.onInit = [](DialogRef dialog) {
    Lists().SetMenuID(Items().GetList(Dialogs().GetItem(dialog, kUnitPopup)), kUnitMenuId);
    Items().Enable(Dialogs().GetItem(dialog, kConstrain), 0);
    Items().Show(Dialogs().GetItem(dialog, kFit), 0);
  };
  EXPECT_EQ(RunModal(probe, std::string("type 3 5\n") + GetParam().script + "\nok"), kCancel);
  const DialogRun& run = LastRun();
  EXPECT_TRUE(run.scriptError);
  EXPECT_TRUE(AnyMessage(run, std::string("test line 2: ") + GetParam().message))
      << ::testing::PrintToString(run.messages);
  // The failed input has its step; nothing after it is played.
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_THAT(run.steps[2].note, HasSubstr("not played"));
  // The probe must never hear of item 1, which shows that the trailing ok was dropped.
  EXPECT_THAT(probe.events, Not(Contains("notify 1")));
}

// Entry indexes start at 0: the list holds percent and pixels, so 2 is the first index out of
// range. Choosing in item 3 fails on the kind of item before any entry is looked for.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PlayErrorTest,
    ::testing::Values(
        PlayErrorCase{"type 4 50", "item 4 (drop-down list) is not an edit"},
        PlayErrorCase{"click 99", "the dialog has no item 99"},
        PlayErrorCase{"click Apply", "no item reads \"Apply\""},
        PlayErrorCase{"choose 4 inches", "item 4 (drop-down list) has no entry \"inches\""},
        PlayErrorCase{"choose 4 2", "item 4 (drop-down list) has no entry 2 (it has 2)"},
        PlayErrorCase{"choose 3 0", "item 3 (edit) is not a list"},
        PlayErrorCase{"click 3", "item 3 (edit) cannot be clicked"},
        PlayErrorCase{"click 17", "item 17 (check box) is disabled"},
        PlayErrorCase{"type 18 1", "item 18 (check box) is not an edit"},
        PlayErrorCase{"click 18", "item 18 (check box) is hidden"}));

// The first ok closes the dialog, and the two lines after it are counted in a message instead of
// being dropped silently.
TEST_F(DialogTest, InputsAfterTheEndAreNotPlayed) {
  Probe probe;
  EXPECT_EQ(RunModal(probe, "ok\nclick 17\ncancel"), kOk);
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 1", "destroy"));
  EXPECT_TRUE(AnyMessage(LastRun(), "2 input(s) from there on were not played"));
}

// The first paint after init calls the draw procedure; Update paints again
// only what was invalidated, and nothing while the init procedure runs.
TEST_F(DialogTest, DrawProcedureAtOpenAndOnUpdate) {
  // Text is measured with a fixed character width, so the six letters of "Credit" must come out as
  // 6 × 7 = 42. Width and font are set before the run because the draw procedure reads them at the
  // first paint.
  manager.Headless().SetCharWidth(7);
  manager.Headless().SetFontInfo(DialogFontInfo{20, 16, 4, 1, 15});
  Probe probe;
  // The draw procedure fills these three; they are checked once the run is over.
  DialogRect local{};
  DialogFontInfo font{};
  int32_t width = 0;
  // Asking for a paint this early must have no effect. If it painted, the event list would hold a
  // further draw before "notify 17".
  probe.onInit = [](DialogRef dialog) {
    Dialogs().InvalidateRect(dialog, nullptr);
    Dialogs().Update(dialog);  // not shown yet: nothing painted
  };
  probe.onDraw = [&](DialogRef dialog, DrawerRef drawer) {
    width = Drawers().GetTextWidth(drawer, "Credit");
    Drawers().GetFontInfo(drawer, &font);
    Dialogs().GetLocalRect(dialog, &local);
    // With a local rectangle of 390 by 353 this is left 340, top 312, right 383, bottom 353, the
    // corner checked below.
    const DialogRect rect{local.right - 50, local.bottom - 41, local.right - 7, local.bottom};
    Drawers().DrawTextLeft(drawer, "Credit", &rect);
    Drawers().DrawTextCentered(drawer, "Centred", &rect);
    Drawers().DrawTextRight(drawer, "Right", &rect);
  };
  // The first Update paints the invalidated group box and uses up the invalid area, so the second
  // finds nothing. That leaves exactly one draw between "notify 17" and "notify 1".
  probe.onNotify = [](DialogRef dialog, ItemRef item) {
    if (Items().GetID(item) == kConstrain) {
      DialogRect bounds{};
      Items().GetBoundsRect(Dialogs().GetItem(dialog, kGroup), &bounds);
      Dialogs().InvalidateRect(dialog, &bounds);
      Dialogs().Update(dialog);
      Dialogs().Update(dialog);  // nothing left to paint
    }
    return true;
  };
  RunModal(probe, "click 17\nok");
  EXPECT_THAT(probe.events,
              ElementsAre("init", "draw", "notify 17", "draw", "notify 1", "destroy"));
  EXPECT_EQ(width, 42);
  EXPECT_EQ(font.height, 20);
  EXPECT_EQ(font.maxWidth, 15);
  // 260 × 217 dialog units.
  EXPECT_EQ(local.right, 390);
  // The pixels fit 1.5 per unit across and 13/8 down: 260 × 1.5 = 390, and 217 × 13/8 = 352.6,
  // rounded to 353.
  EXPECT_EQ(local.bottom, 353);

  const auto& paints = LastRun().paints;
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].reason, "open");
  EXPECT_EQ(paints[0].area.right, 390);
  EXPECT_TRUE(paints[0].defaultDrawn);
  // One entry per alignment.
  ASSERT_EQ(paints[0].texts.size(), 3u);
  EXPECT_EQ(paints[0].texts[0].text, "Credit");
  // Taken from the draw procedure's rectangle: 390 - 50 = 340, and for the top 353 - 41 = 312.
  EXPECT_EQ(paints[0].texts[0].rect.left, 340);
  EXPECT_EQ(paints[0].texts[0].rect.top, 312);
  EXPECT_EQ(paints[0].texts[0].justify, 0);
  EXPECT_EQ(paints[0].texts[1].text, "Centred");
  EXPECT_EQ(paints[0].texts[1].justify, 1);
  EXPECT_EQ(paints[0].texts[2].text, "Right");
  EXPECT_EQ(paints[0].texts[2].justify, 2);
  EXPECT_EQ(paints[1].reason, "update");
  // The group box at (8, 6, 192, 54) dialog units.
  EXPECT_EQ(paints[1].area.left, 12);
  // Worked from the units: 6 × 13/8 = 9.75 gives 10. The last two numbers are a width and a
  // height, so the right edge is (8 + 192) × 1.5 = 300 and the bottom (6 + 54) × 13/8 = 97.5,
  // expected as 98.
  EXPECT_EQ(paints[1].area.top, 10);
  EXPECT_EQ(paints[1].area.right, 300);
  EXPECT_EQ(paints[1].area.bottom, 98);
}

// References that are not live are answered with neutral values and recorded.
TEST_F(DialogTest, ReferencesThatAreNotLiveAreMisbehaviour) {
  Probe probe;
  // These references are picked up while the dialog runs and used after it has gone, which is how
  // a plug-in would hold on to them too long.
  ItemRef keptItem{};
  NotifierRef keptNotifier{};
  ListRef keptList{};
  probe.onInit = [&](DialogRef dialog) {
    keptItem = Dialogs().GetItem(dialog, kFloatEdit);
    keptList = Items().GetList(Dialogs().GetItem(dialog, kUnitPopup));
    Dialogs().Destroy(dialog);  // a modal dialog cannot be destroyed while it runs
  };
  // The script notifies twice, so the notifier kept is the one from the closing ok.
  probe.onNotifier = [&](NotifierRef notifier) { keptNotifier = notifier; };
  // The attempt to destroy the dialog from init is refused and reported, and the run continues to
  // its normal end.
  EXPECT_EQ(RunModal(probe, "click 17\nok"), kOk);
  ASSERT_EQ(services.reported.size(), 1u);
  EXPECT_THAT(services.reported[0],
              HasSubstr("ADM Dialog Suite.Destroy: a modal dialog cannot be destroyed"));

  // One call with a bad reference. The function makes the call and tells whether the answer was
  // the neutral one; the message is a regular expression, since the references differ from run to
  // run.
  struct Case {
    std::function<bool()> neutral;
    const char* message;
  };
  const Case cases[] = {
      {[&] { return Items().GetID(keptItem) == 0; },
       "ADM Item Suite.GetID: item 0x[0-9a-f]+ already destroyed"},
      {[&] { return Items().GetFloatValue(keptItem) == 0.0f; },
       "item 0x[0-9a-f]+ already destroyed"},
      {[&] { return Lists().NumberOfEntries(keptList) == 0; },
       "list 0x[0-9a-f]+ already destroyed"},
      {[&] { return Notifiers().GetItem(keptNotifier) == nullptr; },
       "ADM Notifier Suite.GetItem: notifier 0x[0-9a-f]+ already destroyed"},
      {[&] { return Items().GetID(reinterpret_cast<ItemRef>(uintptr_t{0x1234})) == 0; },
       "unknown item 0x1234"},
      {[&] { return Items().GetID(nullptr) == 0; }, "null item"},
      {[&] {
         // Opens a second dialog so that the list reference is live and nothing but its kind is
         // wrong. The comparison is made before the dialog is destroyed, and destroying it here
         // keeps the outstanding count at 0 for the last check.
         Probe other;
         DialogRef open = Open(other);
         ListRef list = Items().GetList(Dialogs().GetItem(open, kUnitPopup));
         const bool neutral = Items().GetID(reinterpret_cast<ItemRef>(list)) == 0;
         Dialogs().Destroy(open);
         return neutral;
       },
       "is a list, not an item"},
      {[&] { return Trackers().TestAction(nullptr, 7) == 0; }, "null tracker"},
      {[&] { return Drawers().GetTextWidth(reinterpret_cast<DrawerRef>(keptItem), "x") == 0; },
       "0x[0-9a-f]+ is an item, not a drawer"},
  };
  for (const Case& c : cases) {
    // Counted relative to the list as it stands, because the finding from the init procedure and
    // those of earlier cases are still in it.
    const size_t before = services.reported.size();
    EXPECT_TRUE(c.neutral()) << c.message;
    // Exactly one finding per case: a misuse must be neither missed nor reported twice.
    ASSERT_EQ(services.reported.size(), before + 1) << c.message;
    EXPECT_THAT(services.reported.back(), ContainsRegex(c.message));
  }
  EXPECT_EQ(manager.OutstandingDialogs(), 0u);
}

// A modeless dialog counts as outstanding until destroyed; destroyed from its
// own procedure, it goes once the procedure has returned.
TEST_F(DialogTest, ModelessDialogIsOutstandingUntilDestroyed) {
  Probe probe;
  probe.installProcs = true;
  // Create returns with the dialog still open, unlike Modal, and hands the probe to the init
  // procedure as user data.
  DialogRef dialog =
      Dialogs().Create(services.plugin, kTestDialogName, kTestDialogId, 0, ProbeInit, &probe, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(manager.OutstandingDialogs(), 1u);
  // The report gives the count and, in brackets, the resource ID.
  EXPECT_EQ(manager.OutstandingReport(), "1 dialog (500)");

  // Destroying the dialog inside its own procedure is deferred: the reference has to keep working
  // for the rest of the call, or the lookup on the next lines would be reported.
  probe.onNotify = [](DialogRef d, ItemRef) {
    Dialogs().Destroy(d);
    Items().GetID(Dialogs().GetItem(d, kOk));  // still usable until the procedure returns
    return false;
  };
  // The plug-in's destroy procedure may destroy the dialog again while tidying up.
  probe.onDestroy = [](DialogRef d) { Dialogs().Destroy(d); };
  // The notification is sent from outside any procedure, so the dialog is gone by the time this
  // call returns.
  Items().SendNotify(Dialogs().GetItem(dialog, kConstrain), dialog::kUserChangedNotifier);
  // One "destroy" although Destroy was called twice: the repeat from the destroy procedure neither
  // runs it again nor counts as misuse.
  EXPECT_THAT(probe.events, ElementsAre("init", "draw", "notify 17", "destroy"));
  EXPECT_EQ(manager.OutstandingDialogs(), 0u);
  EXPECT_EQ(manager.OutstandingReport(), "");
  EXPECT_THAT(services.reported, IsEmpty());
}

TEST_F(DialogTest, CallsAreLoggedWithArgumentsAndAnswers) {
  // Switched on before the run, so that the calls made during it are recorded.
  services.logging = true;
  Probe probe;
  RunModal(probe, "ok");
  ASSERT_FALSE(services.calls.empty());
  // Modal is recorded when it returns, after the calls made inside the run, so it is the last
  // entry.
  const DialogCall& modal = services.calls.back();
  EXPECT_EQ(modal.suite, "ADM Dialog Suite");
  EXPECT_EQ(modal.entry, "Modal");
  // The match begins after the plug-in reference and stops at 0x, because those two values are
  // addresses that vary.
  EXPECT_THAT(modal.arguments, HasSubstr(", \"Test Dialog\", 500, 0, procedure, 0x"));
  EXPECT_EQ(modal.answer, std::optional<int64_t>(1));
  bool sawGetItem = false;
  for (const auto& call : services.calls) {
    // The dialog suite has a GetItem as well, so the entry name alone would not identify the
    // notifier's call.
    if (call.entry == "GetItem" && call.suite == "ADM Notifier Suite") sawGetItem = true;
  }
  EXPECT_TRUE(sawGetItem);
}

}  // namespace
}  // namespace tervane::host::testing
