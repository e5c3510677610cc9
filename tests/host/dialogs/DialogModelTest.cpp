// The item model through the item, list and entry suites: numeric edits,
// formatting, lists filled from menus, and the template's layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "DialogFixture.h"

namespace tervane::host::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One attempt to set a value against a pair of bounds, with the value the edit must hold
// afterwards. The name becomes part of the test's name.
struct FloatCase {
  const char* name;
  float minimum;
  float maximum;
  float set;
  float expected;
};

class FloatEditTest : public DialogTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatEditTest, KeepsTheValueWithinItsBounds) {
  const FloatCase& c = GetParam();
  Probe probe;
  DialogRef dialog = Open(probe);
  ItemRef edit = ItemOf(dialog, kFloatEdit);
  // Both bounds are in place before the value is set. In the crossed case, minimum 10 and maximum
  // 5, setting 7 must give 10: the minimum has the last word.
  Items().SetMinFloatValue(edit, c.minimum);
  Items().SetMaxFloatValue(edit, c.maximum);
  Items().SetFloatValue(edit, c.set);
  // Compared exactly. 3.9999998f must come back as that same float, so the edit may not store a
  // value rounded to the decimals it shows.
  EXPECT_EQ(Items().GetFloatValue(edit), c.expected);
  Dialogs().Destroy(dialog);
  // A value out of bounds is ordinary input: it is clamped without a report, and that includes
  // infinity.
  EXPECT_THAT(services.reported, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatEditTest,
    ::testing::Values(FloatCase{"inside", 1.0f, 30000.0f, 600.0f, 600.0f},
                      FloatCase{"above", 1.0f, 30000.0f, 50000.0f, 30000.0f},
                      FloatCase{"below", 1.0f, 30000.0f, 0.25f, 1.0f},
                      FloatCase{"single precision kept", 1.0f, 30000.0f, 3.9999998f, 3.9999998f},
                      FloatCase{"infinity", 1.0f, 30000.0f, std::numeric_limits<float>::infinity(),
                                30000.0f},
                      FloatCase{"minimum over maximum", 10.0f, 5.0f, 7.0f, 10.0f}),
    [](const auto& test) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so "single
      // precision kept" becomes "single_precision_kept". Two cases must not end up with the same
      // name.
      std::string name = test.param.name;
      // The cast is needed because isalnum is undefined for the negative values a plain char can
      // have.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(DialogTest, IntegerEditKeepsItsValueWhenTheMaximumChanges) {
  Probe probe;
  DialogRef dialog = Open(probe);
  ItemRef steps = ItemOf(dialog, kIntegerEdit);
  Items().SetMinIntValue(steps, 1);
  Items().SetMaxIntValue(steps, 30000);
  Items().SetIntValue(steps, 500);
  EXPECT_EQ(Items().GetIntValue(steps), 500);
  Items().SetMaxIntValue(steps, 100);  // the value follows the narrower range
  EXPECT_EQ(Items().GetIntValue(steps), 100);
  // Zero lies below the minimum of 1 set earlier, which still holds after the maximum was changed.
  Items().SetIntValue(steps, 0);
  EXPECT_EQ(Items().GetIntValue(steps), 1);
  Dialogs().Destroy(dialog);
}

TEST_F(DialogTest, NaNIsRefusedAndTheValueKept) {
  Probe probe;
  DialogRef dialog = Open(probe);
  ItemRef edit = ItemOf(dialog, kFloatEdit);
  Items().SetFloatValue(edit, 12.5f);
  // NaN compares false with both bounds, so clamping by comparison alone could let it through.
  // Unlike infinity it is refused and reported, and the 12.5 set before stays.
  Items().SetFloatValue(edit, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Items().GetFloatValue(edit), 12.5f);
  ASSERT_EQ(services.reported.size(), 1u);
  EXPECT_THAT(services.reported[0], HasSubstr("ADM Item Suite.SetFloatValue"));
  Dialogs().Destroy(dialog);
}

// A value and a number of decimals, with the text that both the basic suite and the edit must
// produce for them.
struct FormatCase {
  float value;
  int32_t decimals;
  const char* text;
};

class FormatTest : public DialogTest, public ::testing::WithParamInterface<FormatCase> {};

// The edit shows its value with its decimals, rounded to nearest, and the
// basic suite's number to text gives the same text.
TEST_P(FormatTest, ValueShownWithItsDecimals) {
  const FormatCase& c = GetParam();
  // Filled beforehand, so that a call which writes nothing fails the comparison.
  char text[256] = "unchanged";
  Basics().ValueToString(c.value, text, sizeof text, 0, c.decimals, 0);
  EXPECT_STREQ(text, c.text);

  Probe probe;
  DialogRef dialog = Open(probe);
  ItemRef edit = ItemOf(dialog, kFloatEdit);
  Items().SetFloatValue(edit, c.value);
  // The precision is set after the value, so the shown text has to follow a later change of
  // decimals and be made from the full stored value.
  Items().SetPrecision(edit, c.decimals);
  const auto snapshot = manager.SnapshotOf(dialog);
  // Stops the test before the snapshot is dereferenced if the manager does not know the dialog.
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->Find(kFloatEdit)->text, c.text);
  Dialogs().Destroy(dialog);
  EXPECT_THAT(services.reported, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(FormatCase{600.0f, 0, "600"}, FormatCase{4.0f, 3, "4.000"},
                      FormatCase{2.25f, 2, "2.25"}, FormatCase{1234.5678f, 2, "1234.57"},
                      // 2.675f is 2.67499995..., below the half
                      FormatCase{2.675f, 2, "2.67"},
                      // 99.995f is 99.9950027..., above it
                      FormatCase{99.995f, 2, "100.00"}, FormatCase{0.0009765625f, 2, "0.00"},
                      FormatCase{599.6f, 0, "600"}));

TEST_F(DialogTest, NumberToTextStaysWithinItsBuffer) {
  char text[8];
  // The filler makes every byte that the call leaves alone recognisable.
  std::memset(text, 'x', sizeof text);
  // The size 4 covers the terminator too: of "1234.57" the three characters "123" fit, followed by
  // the zero. The filler at index 4, the first byte past that size, must be untouched.
  Basics().ValueToString(1234.5678f, text, 4, 0, 2, 0);
  EXPECT_STREQ(text, "123");
  EXPECT_EQ(text[4], 'x');
}

TEST_F(DialogTest, IndexedStringIsStringResourceListPlusIndex) {
  char text[256];
  // 16000 plus 1 is string 16001, "Cancel"; in the same way 16002 plus 1 gives 16003, "Reset".
  Basics().GetIndexString(services.plugin, 16000, 1, text, sizeof text);
  EXPECT_STREQ(text, "Cancel");
  Basics().GetIndexString(services.plugin, 16002, 1, text, sizeof text);
  EXPECT_STREQ(text, "Reset");
  Basics().GetIndexString(services.plugin, 16004, 1, text, sizeof text);
  EXPECT_STREQ(text, "");  // no such string
  // A buffer of 4 bytes takes three characters and the terminator. Neither this cut nor the
  // missing string before it counts as misbehaviour.
  Basics().GetIndexString(services.plugin, 16002, 1, text, 4);
  EXPECT_STREQ(text, "Res");
  EXPECT_THAT(services.reported, IsEmpty());

  // The buffer still holds "Res" from the call before, so the empty text shows that it is written
  // even when the plug-in reference is refused.
  Basics().GetIndexString(reinterpret_cast<PluginRef>(uintptr_t{0x7010}), 16000, 1, text,
                          sizeof text);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(services.reported.size(), 1u);
  EXPECT_THAT(services.reported[0], HasSubstr("unknown plug-in reference"));
}

// The popup pattern of the plug-in: clear from the last entry to the first,
// fill from a menu, select by index.
TEST_F(DialogTest, ListFilledFromMenuWithEntriesInOrder) {
  Probe probe;
  DialogRef dialog = Open(probe);
  ListRef list = Items().GetList(ItemOf(dialog, kUnitPopup));
  ASSERT_NE(list, nullptr);
  // An item without a list, such as an edit, answers null, and the check at the end of this part
  // shows that asking is not reported.
  EXPECT_EQ(Items().GetList(ItemOf(dialog, kFloatEdit)), nullptr);

  Lists().SetMenuID(list, kUnitMenuId);
  ASSERT_EQ(Lists().NumberOfEntries(list), 2);
  // Filling the list selects nothing; an entry becomes active only through Select.
  EXPECT_EQ(Lists().GetActiveEntry(list), nullptr);
  // Indexes count from 0, so this is the second entry, "pixels", whose id in the menu is 2.
  EntryRef pixels = Lists().IndexEntry(list, 1);
  EXPECT_EQ(Entries().GetIndex(pixels), 1);
  Entries().Select(pixels, 1);
  EXPECT_EQ(Lists().GetActiveEntry(list), pixels);

  // Removing the entry before the selected one keeps the selection on it.
  EntryRef percent = Lists().IndexEntry(list, 0);
  // The entry "pixels" moves from index 1 to index 0. The selection belongs to the entry and not
  // to its position, so it moves along.
  Lists().RemoveEntry(list, 0);
  EXPECT_EQ(Entries().GetIndex(pixels), 0);
  EXPECT_EQ(Lists().GetActiveEntry(list), pixels);
  // Now the selected entry itself goes, and the list must be left without an active entry, not
  // with a dangling one.
  Lists().RemoveEntry(list, 0);
  EXPECT_EQ(Lists().NumberOfEntries(list), 0);
  EXPECT_EQ(Lists().GetActiveEntry(list), nullptr);
  EXPECT_THAT(services.reported, IsEmpty());

  // Filling again gives fresh entries; the removed ones are gone for good.
  Lists().SetMenuID(list, kUnitMenuId);
  EXPECT_EQ(Lists().NumberOfEntries(list), 2);
  // The reference kept from the first filling must not match one of the new entries. It answers -1
  // and is reported as destroyed.
  EXPECT_EQ(Entries().GetIndex(percent), -1);
  ASSERT_EQ(services.reported.size(), 1u);
  EXPECT_THAT(services.reported[0], ContainsRegex("entry 0x[0-9a-f]+ already destroyed"));

  // A menu the plug-in does not have leaves the list as it was.
  Lists().SetMenuID(list, 999);
  EXPECT_EQ(Lists().NumberOfEntries(list), 2);
  // The report about the destroyed entry is still in the vector, so the last element is the one to
  // check.
  EXPECT_THAT(services.reported.back(), HasSubstr("no menu resource 999"));
  Dialogs().Destroy(dialog);
}

TEST_F(DialogTest, DialogBuiltFromTemplateInPixels) {
  Probe probe;
  manager.Headless().QueueScript(ParseDialogScript("ok"));
  RunModal(probe);
  // The snapshot belongs to the first step of the run. If the script ran no step, at() throws and
  // the test fails.
  const DialogSnapshot& opened = LastRun().steps.at(0).snapshot;
  EXPECT_EQ(opened.title, "Test Dialog");
  ASSERT_EQ(opened.items.size(), 10u);
  std::vector<ItemKind> kinds;
  for (const auto& item : opened.items) kinds.push_back(item.kind);
  // The kinds follow the template's order. Seven items share three window classes here, so the
  // kind has to come from the style as well: the Button class alone yields a default button, a
  // push button, check boxes and a group box.
  EXPECT_THAT(
      kinds, ElementsAre(ItemKind::DefaultButton, ItemKind::PushButton, ItemKind::Edit,
                         ItemKind::DropDownList, ItemKind::Edit, ItemKind::Icon, ItemKind::CheckBox,
                         ItemKind::CheckBox, ItemKind::GroupBox, ItemKind::StaticText));
  // x × 6 / 4 and y × 13 / 8, rounded to nearest: (211, 8, 41, 14) units.
  const DialogRect ok = opened.Find(kOk)->bounds;
  // The edges are converted, not the size: right is (211 + 41) × 6 / 4 = 378. Rounding the width
  // on its own, 61.5 to 62, and adding it to 317 would give 379.
  EXPECT_EQ(ok.left, 317);   // 316.5
  EXPECT_EQ(ok.top, 13);     // 13
  EXPECT_EQ(ok.right, 378);  // 378
  EXPECT_EQ(ok.bottom, 36);  // 35.75
  // The icon's id comes from the item's textOrdinal, which the template sets in place of a text.
  EXPECT_EQ(opened.Find(kPicture)->iconId, std::optional<uint16_t>(kIconId));
  EXPECT_EQ(opened.Find(kConstrain)->text, "Constrain Proportions");
}

}  // namespace
}  // namespace tervane::host::testing
