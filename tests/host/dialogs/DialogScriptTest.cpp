// The script format: what a person writes, and the lines it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/dialogs/DialogScript.h"

namespace tervane::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Covers each kind of input once or more, along with blank lines, comments, indentation, quoted
// names and keywords in mixed case. Comments and blank lines yield no input but still count as
// lines.
TEST(DialogScriptTest, ReadsEveryInput) {
  const DialogScript script = ParseDialogScript(R"(# a whole run
type 3 +50.5
  choose 4 percent   # by its text
choose "4" 1
click "Fit Image"
CLICK 17

modifier down
escape
key 65
modifier UP
ok
cancel)",
                                                "run.txt");
  ASSERT_EQ(script.inputs.size(), 11u);
  const auto& in = script.inputs;
  EXPECT_EQ(in[0].kind, InputKind::Type);
  EXPECT_EQ(in[0].line, 2);
  // The text keeps the number as written, plus sign included, while the parsed value is 50.5.
  EXPECT_EQ(in[0].text, "type 3 +50.5");
  EXPECT_TRUE(in[0].item.byId);
  EXPECT_EQ(in[0].item.id, 3);
  EXPECT_EQ(in[0].number, 50.5);

  EXPECT_EQ(in[1].kind, InputKind::Choose);
  EXPECT_EQ(in[1].text, "choose 4 percent");
  EXPECT_FALSE(in[1].entryByIndex);
  EXPECT_EQ(in[1].entryName, "percent");
  // A quoted ID is a name; an unquoted entry number an index.
  EXPECT_FALSE(in[2].item.byId);
  EXPECT_EQ(in[2].item.name, "4");
  EXPECT_TRUE(in[2].entryByIndex);
  EXPECT_EQ(in[2].entryIndex, 1);

  EXPECT_EQ(in[3].kind, InputKind::Click);
  EXPECT_EQ(in[3].item.name, "Fit Image");
  EXPECT_EQ(in[3].item.Describe(), "item \"Fit Image\"");
  EXPECT_EQ(in[4].item.id, 17);
  EXPECT_EQ(in[4].line, 6);

  std::vector<InputKind> rest;
  // The first five inputs are checked one by one above; for the rest the order of kinds is enough.
  for (size_t i = 5; i < in.size(); ++i) rest.push_back(in[i].kind);
  EXPECT_THAT(rest, ElementsAre(InputKind::ModifierDown, InputKind::Escape, InputKind::Key,
                                InputKind::ModifierUp, InputKind::Ok, InputKind::Cancel));
  EXPECT_EQ(in[7].character, 65);
  EXPECT_EQ(in[7].line, 10);
}

struct BadLine {
  // A single line without its line break; the test places it between two good lines.
  const char* line;
  const char* message;
};

class ScriptRefusalTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptRefusalTest, RefusesTheLineNamingIt) {
  try {
    ParseDialogScript(std::string("ok\n") + GetParam().line + "\ncancel\n", "run.txt");
    // Reached only if the parser did not throw, which means that it took the bad line.
    FAIL() << "accepted: " << GetParam().line;
  } catch (const ScriptSyntaxError& error) {
    // One bad line gives one problem: the ok before it and the cancel after it must not be drawn
    // in.
    ASSERT_EQ(error.Problems().size(), 1u);
    EXPECT_EQ(error.Problems()[0], std::string("run.txt line 2: ") + GetParam().message);
  }
}

// Several cases sit at an edge: 1e999 overflows a double, 65536 is one above the highest character
// code, and a quoted "50" counts as text even where a number is wanted.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptRefusalTest,
    ::testing::Values(
        BadLine{
            "jump 3",
            "unknown input \"jump\"; expected type, choose, click, modifier, key, escape, ok or "
            "cancel"},
        BadLine{"type 3", "expected type <item> <number>"},
        BadLine{"type 3 4 5", "expected type <item> <number>"},
        BadLine{"type 3 abc", "\"abc\" is not a number"},
        BadLine{"type 3 12px", "\"12px\" is not a number"},
        BadLine{"type 3 1e999", "\"1e999\" is not a number"},
        BadLine{"type 3 \"50\"", "\"50\" is not a number"},
        BadLine{"type \"\" 5", "an item name is empty"},
        BadLine{"choose 4", "expected choose <item> <entry text or index>"},
        BadLine{"choose 4 -1", "entry index -1 is out of range"},
        BadLine{"click", "expected click <item>"},
        BadLine{"click 99999999999", "item ID 99999999999 is out of range"},
        BadLine{"modifier", "expected modifier down or modifier up"},
        BadLine{"modifier sideways", "expected modifier down or modifier up"},
        BadLine{"key 65536", "a character code is a number from 0 to 65535"},
        BadLine{"escape now", "escape takes nothing after it"},
        BadLine{"ok 1", "ok takes nothing after it"},
        BadLine{"click \"Fit Image", "a quote is not closed"}));

TEST(DialogScriptTest, ListsEveryBadLine) {
  try {
    ParseDialogScript("ok\njump\n\ntype x\n# fine\nclick");
    FAIL();
  } catch (const ScriptSyntaxError& error) {
    EXPECT_THAT(error.Problems(), ElementsAre(HasSubstr("script line 2: unknown input"),
                                              HasSubstr("script line 4: expected type"),
                                              HasSubstr("script line 6: expected click")));
    // The exception's own text must go beyond the first problem, for callers that print only
    // what().
    EXPECT_THAT(error.what(), HasSubstr("line 4"));
  }
}

TEST(DialogScriptTest, UnreadableFileIsRefused) {
  // A missing file must throw rather than pass for a script without inputs, which would run and
  // close its dialog as Cancel.
  EXPECT_THROW(LoadDialogScript("/nonexistent/dialog.script"), std::runtime_error);
}

}  // namespace
}  // namespace tervane::host
