// The plug-in shell through the built module, as the editor drives it: the
// dispatch of caller and selector, the life of the single plug-in object, and
// the suites it acquires and releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/Host.h"
#include "plugin/scripting/Terms.h"
#include "tests/support/PluginSession.h"

namespace tervane::test {
namespace {

const Result kParm = result::kParameterError;

// The suite table, in acquisition order.
struct Row {
  const char* name;
  int32_t version;
};
const Row kRows[] = {
    {suite::kActionDescriptor, 2}, {suite::kActionList, 1}, {suite::kActionReference, 2},
    {suite::kActionControl, 2},    {suite::kHandle, 2},     {suite::kUIHooks, 1},
    {suite::kADMBasic, 3},         {suite::kADMDialog, 5},  {suite::kADMItem, 4},
    {suite::kADMList, 1},          {suite::kADMEntry, 2},   {suite::kADMNotifier, 2},
    {suite::kADMTracker, 1},       {suite::kADMDrawer, 3},
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OfferDialogSuites(host);
    host.LoadPlugin(TERVANE_PLUGIN_PATH);
    host.EnableLog(true);
  }

  // Whatever a test left, the plug-in object goes, so that the next test in
  // this process starts from a fresh one.
  void TearDown() override {
    host.ClearFaults();
    host.Unload();
  }

  // The quoted argument `name` ("b" of b="About") of every logged call of
  // one basic-suite entry.
  std::vector<std::string> Arguments(const std::string& entry, const std::string& name) const {
    std::vector<std::string> values;
    for (const host::CallRecord& record : host.Log()) {
      if (record.suite != host::suitename::kBasic || record.entry != entry) continue;
      const std::string key = name + "=\"";
      const size_t start = record.arguments.find(key);
      if (start == std::string::npos) continue;
      const size_t end = record.arguments.find('"', start + key.size());
      values.push_back(record.arguments.substr(start + key.size(), end - start - key.size()));
    }
    return values;
  }

  std::vector<std::string> RowNames(size_t from, size_t to) const {
    std::vector<std::string> names;
    for (size_t row = from; row <= to; ++row) names.emplace_back(kRows[row - 1].name);
    return names;
  }

  std::string MisbehaviourText() const {
    std::string text;
    for (const host::Misbehaviour& m : host.Misbehaviours()) text += m.where + ": " + m.text + "\n";
    return text;
  }

  host::Host host;
};

TEST_F(ShellTest, EveryCallerAndSelectorPairIsDispatchedOrAnsweredParm) {
  struct Case {
    const char* caller;
    const char* selector;
    Result answer;
    // The second string of every IsEqual, in order: the search itself.
    std::vector<std::string> compared;
    size_t acquisitions;
    size_t releases;
    // "About" runs before any "Reload": the dialog manager is not acquired,
    // so the box cannot open and the call only shows that it was dispatched.
    // "Reload" itself runs on a fresh object.
    bool reloadFirst = true;
  };
  const Case cases[] = {
      {"SP Interface", "About", 0, {"SP Interface", "About"}, 0, 0, false},
      {"SP Interface", "Startup", 0, {"SP Interface", "About", "Startup"}, 0, 0},
      {"SP Interface", "Shutdown", 0, {"SP Interface", "About", "Startup", "Shutdown"}, 0, 0},
      {"SP Access", "Reload", 0, {"SP Interface", "SP Access", "Reload"}, 14, 0, false},
      {"SP Access", "Unload", 0, {"SP Interface", "SP Access", "Reload", "Unload"}, 0, 14},
      // A caller that matched ends the search, even when its selector does not.
      {"SP Interface", "Reload", kParm, {"SP Interface", "About", "Startup", "Shutdown"}, 0, 0},
      {"SP Interface", "Do It", kParm, {"SP Interface", "About", "Startup", "Shutdown"}, 0, 0},
      {"SP Access", "About", kParm, {"SP Interface", "SP Access", "Reload", "Unload"}, 0, 0},
      {"SP Access", "Do It", kParm, {"SP Interface", "SP Access", "Reload", "Unload"}, 0, 0},
      {"PS Photoshop",
       "Reload",
       kParm,
       {"SP Interface", "SP Access", "PS Photoshop", "Do It"},
       0,
       0},
      {"Other", "Startup", kParm, {"SP Interface", "SP Access", "PS Photoshop"}, 0, 0},
      {"", "", kParm, {"SP Interface", "SP Access", "PS Photoshop"}, 0, 0},
      {"sp interface", "Startup", kParm, {"SP Interface", "SP Access", "PS Photoshop"}, 0, 0},
      {"SP Interface ", "Startup", kParm, {"SP Interface", "SP Access", "PS Photoshop"}, 0, 0},
      {"SP Interface", "startup", kParm, {"SP Interface", "About", "Startup", "Shutdown"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caller) + " / " + c.selector);
    if (c.reloadFirst) {
      ASSERT_EQ(host.Reload(), 0);
    }
    host.ClearLog();

    EXPECT_EQ(host.Call(c.caller, c.selector), c.answer);
    EXPECT_EQ(Arguments("IsEqual", "b"), c.compared);
    EXPECT_EQ(Arguments("AcquireSuite", "name").size(), c.acquisitions);
    EXPECT_EQ(Arguments("ReleaseSuite", "name").size(), c.releases);

    // The code stays in `result` for the next call, unless "Unload" ended
    // the object; then a fresh one answers 0.
    EXPECT_EQ(host.Startup(), c.answer);

    host.Unload();
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
    EXPECT_TRUE(host.Misbehaviours().empty()) << MisbehaviourText();
  }
}

TEST_F(ShellTest, TheObjectLivesFromTheFirstCallToTheEndOfUnload) {
  EXPECT_EQ(host.Outstanding().blocks, 0u);
  EXPECT_EQ(host.Startup(), 0);
  ASSERT_EQ(host.Outstanding().blocks, 1u);  // the plug-in object, in host memory
  const size_t objectBytes = host.Outstanding().blockBytes;
  EXPECT_EQ(host.Reload(), 0);
  EXPECT_EQ(host.Outstanding().suites, 14);

  // A "Do It" with nothing to do: the document is already that size.
  host.OpenDocument(host::DocumentDescription{1000, 500, 72.0});
  host::Descriptor same;
  same.PutUnitFloat(code::kWidth, code::kUnitPixels, 1000)
      .PutUnitFloat(code::kHeight, code::kUnitPixels, 500)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kStepCount, 1);
  EXPECT_EQ(host.DoIt(play::kSilent, &same), result::kUserCanceled);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Outstanding().blockBytes, objectBytes);

  // The object keeps the code until "Unload" ends it.
  EXPECT_EQ(host.Shutdown(), result::kUserCanceled);
  EXPECT_EQ(host.Unload(), result::kUserCanceled);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();

  EXPECT_EQ(host.Startup(), 0);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Misbehaviours().empty()) << MisbehaviourText();
  EXPECT_TRUE(host.Recordings().empty());
}

TEST_F(ShellTest, AReloadRefusedAtOneRowKeepsTheRowsBeforeAndUnloadReleasesExactlyThose) {
  struct Case {
    size_t row;
    bool leaveValue;
  };
  const Case cases[] = {{1, false}, {3, false},  {3, true}, {6, false},
                        {7, true},  {14, false}, {14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.leaveValue ? ", slot filled" : ""));
    host.ClearFaults();
    host.RefuseSuite(kRows[c.row - 1].name, host::hostcode::kSuiteNotFound, c.leaveValue);
    host.ClearLog();

    EXPECT_EQ(host.Reload(), result::kSuiteError);
    // The rows are taken in order and the first refusal ends the loop.
    EXPECT_EQ(Arguments("AcquireSuite", "name"), RowNames(1, c.row));
    for (size_t row = 1; row <= 14; ++row) {
      const int64_t held = row < c.row || (row == c.row && c.leaveValue) ? 1 : 0;
      EXPECT_EQ(host.AcquiredCount(kRows[row - 1].name, kRows[row - 1].version), held) << row;
    }
    EXPECT_EQ(host.Startup(), result::kSuiteError);
    EXPECT_EQ(host.Shutdown(), result::kSuiteError);

    host.ClearLog();
    EXPECT_EQ(host.Unload(), result::kSuiteError);
    EXPECT_EQ(Arguments("ReleaseSuite", "name"), RowNames(1, c.leaveValue ? c.row : c.row - 1));
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
    EXPECT_TRUE(host.Misbehaviours().empty()) << MisbehaviourText();
    EXPECT_EQ(host.Startup(), 0);
    host.Unload();
  }
}

TEST_F(ShellTest, WhenTheObjectCannotBeAllocatedNoOperationRunsAndTheNextCallTriesAgain) {
  host.FailAllocation(1);
  EXPECT_EQ(host.Reload(), result::kMemoryError);
  EXPECT_TRUE(Arguments("AcquireSuite", "name").empty());
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();

  EXPECT_EQ(host.Reload(), 0);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Outstanding().suites, 14);
  EXPECT_EQ(host.Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

// The About box cannot be allocated: the code thrown inside ends the call,
// the object is destroyed, and the suites stay acquired for the next object.
TEST_F(ShellTest, AThrownCodeDestroysTheObjectButKeepsTheSuites) {
  ASSERT_EQ(host.Reload(), 0);
  host.FailAllocation(1);
  EXPECT_EQ(host.About(), result::kMemoryError);
  EXPECT_EQ(host.Outstanding().blocks, 0u);
  EXPECT_EQ(host.Outstanding().suites, 14);

  EXPECT_EQ(host.Startup(), 0);
  host.ClearLog();
  EXPECT_EQ(host.Unload(), 0);
  EXPECT_EQ(Arguments("ReleaseSuite", "name"), RowNames(1, 14));
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Misbehaviours().empty()) << MisbehaviourText();
}

TEST_F(ShellTest, AfterARunUnloadLeavesNothingOutstanding) {
  ASSERT_EQ(host.Reload(), 0);
  host::Document& document = host.OpenDocument(host::DocumentDescription{1000, 500, 72.0});
  host::Descriptor twice;
  twice.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kPercentPerStep, 50)
      .PutBoolean(terms::kConstrain, true);
  EXPECT_EQ(host.DoIt(play::kSilent, &twice), 0);
  EXPECT_EQ(document.Width(), 2000);
  EXPECT_EQ(document.Height(), 1000);
  EXPECT_EQ(host.Recordings().size(), 1u);

  EXPECT_EQ(host.Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Misbehaviours().empty()) << MisbehaviourText();
}

// A second "Reload" clears the slots and acquires every suite again without
// releasing the first acquisitions; one "Unload" releases one of each.
TEST_F(ShellTest, ASecondReloadAcquiresAgainWithoutReleasing) {
  ASSERT_EQ(host.Reload(), 0);
  ASSERT_EQ(host.Reload(), 0);
  for (const Row& row : kRows) EXPECT_EQ(host.AcquiredCount(row.name, row.version), 2) << row.name;
  EXPECT_EQ(host.Unload(), 0);
  for (const Row& row : kRows) EXPECT_EQ(host.AcquiredCount(row.name, row.version), 1) << row.name;
  EXPECT_EQ(host.Outstanding().blocks, 0u);
}

}  // namespace
}  // namespace tervane::test
