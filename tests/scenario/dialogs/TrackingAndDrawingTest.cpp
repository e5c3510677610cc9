// Key tracking (the modifier turns Cancel into Reset, Escape cancels the run
// whatever ends the dialog) and the credit line drawn in the lower right.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/dialogs/DialogModel.h"
#include "tests/scenario/dialogs/DialogScenario.h"

namespace tervane::test {
namespace {

using Tracking = DialogScenario;

TEST_F(Tracking, ModifierTurnsCancelIntoResetAndBack) {
  Open(1000, 800, 100);
  EXPECT_EQ(RunDialog("modifier down\nmodifier up\nmodifier down\nmodifier up\ncancel"),
            result::kUserCanceled);
  EXPECT_EQ(Item(1, item::kCancel).text, "Reset");
  EXPECT_EQ(Item(2, item::kCancel).text, "Cancel");
  EXPECT_EQ(Item(3, item::kCancel).text, "Reset");
  EXPECT_EQ(Item(4, item::kCancel).text, "Cancel");
  // Released, Cancel ends the dialog again.
  EXPECT_EQ(Final().endItemId, item::kCancel);
}

TEST_F(Tracking, EscapeCancelsEvenWhenOkEndsTheDialog) {
  host::Document& document = Open(1000, 800, 100);
  EXPECT_EQ(RunDialog("type 3 500\nescape\nok"), result::kUserCanceled);
  EXPECT_EQ(LastRun().answer, item::kOk);  // what the host's dialog ended with
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_TRUE(host.Actions().Recordings().empty());
  EXPECT_EQ(document.Width(), 1000);
  EXPECT_EQ(document.HistoryStates().size(), 1u);

  // OK has stored the dialog's values all the same: a run without a dialog
  // and without a descriptor resizes with them.
  EXPECT_EQ(host.Actions().DoIt(play::kDontDisplay, nullptr), 0);
  EXPECT_EQ(document.Width(), 500);
  EXPECT_EQ(document.Height(), 400);
}

TEST_F(Tracking, OtherKeysChangeNothing) {
  host::Document& document = Open(1000, 800, 100);
  EXPECT_EQ(RunDialog("type 3 500\nkey 65\nkey 13\nok"), 0);
  EXPECT_EQ(Item(2, item::kCancel).text, Item(0, item::kCancel).text);
  EXPECT_EQ(document.Width(), 500);
  EXPECT_EQ(document.Height(), 400);
}

using Drawing = DialogScenario;

// With a text 200 pixels wide and a maximum character width of 15, the text
// rectangle starts 228 pixels left of the dialog's right edge: 1.1 x 200 is
// a little over 220 in double precision, so the edge minus it truncates one
// pixel further left, and the margin is 15 / 2 = 7.
TEST_F(Drawing, CreditSitsInABandAtTheLowerRight) {
  Open(1000, 800, 100);
  dialogs->Headless().SetCharWidth(8);
  dialogs->Headless().SetFontInfo(DialogFontInfo{13, 11, 2, 1, 15});
  EXPECT_EQ(RunDialog("cancel"), result::kUserCanceled);

  ASSERT_FALSE(LastRun().paints.empty());
  const host::PaintRecord& paint = LastRun().paints.front();
  EXPECT_EQ(paint.reason, "open");
  EXPECT_TRUE(paint.defaultDrawn);  // the dialog itself first
  ASSERT_EQ(paint.texts.size(), 1u);
  const host::DrawnText& credit = paint.texts.front();
  EXPECT_GT(credit.text.size(), 0u);
  EXPECT_LE(credit.text.size(), 39u);
  ASSERT_EQ(credit.text.size() * 8, 200u) << "a credit text of 25 characters";

  // The local rectangle of dialog 16000 (260 x 217 dialog units).
  const int32_t right = host::DialogUnitsToPixelsX(260);
  const int32_t bottom = host::DialogUnitsToPixelsY(217);
  EXPECT_EQ(credit.rect.left, right - 228);
  EXPECT_EQ(credit.rect.right, right - 7);
  EXPECT_EQ(credit.rect.top, bottom - (13 + 11 + 2 + 1));
  EXPECT_EQ(credit.rect.bottom, bottom);
}

}  // namespace
}  // namespace tervane::test
