// The plug-in shell through the built module, as the editor drives it: the
// dispatch of caller and selector, the life of the single plug-in object, and
// the suites it acquires and releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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
    {suite::kADMTracker, 1},       {suite::kADMDrawer, 3},  {suite::kZString, 1},
};
constexpr size_t kRowCount = std::size(kRows);
// Rows 1 to 6 serve every run; the dialog manager (7 to 14) and the string
// suite (15) an editor may lack.
constexpr size_t kNeededRows = 6;
const Result kSuites = result::kSuiteError;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OfferDialogSuites(host);
    host.LoadPlugin(TERVANE_PLUGIN_PATH);
    host.Diagnostics().EnableLog(true);
  }

  // Whatever a test left, the plug-in object goes, so that the next test in
  // this process starts from a fresh one.
  void TearDown() override {
    host.Diagnostics().ClearFaults();
    host.Lifecycle().Unload();
  }

  // The quoted argument `name` ("b" of b="About") of every logged call of
  // one basic-suite entry.
  std::vector<std::string> Arguments(const std::string& entry, const std::string& name) const {
    std::vector<std::string> values;
    for (const host::CallRecord& record : host.Diagnostics().Log()) {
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
    for (const host::Misbehaviour& m : host.Diagnostics().Misbehaviours())
      text += m.where + ": " + m.text + "\n";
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
    // so the box cannot open; the call shows that it was dispatched, and
    // says why nothing was shown. "Reload" itself runs on a fresh object.
    bool reloadFirst = true;
  };
  const Case cases[] = {
      {"SP Interface", "About", kSuites, {"SP Interface", "About"}, 0, 0, false},
      {"SP Interface", "Startup", 0, {"SP Interface", "About", "Startup"}, 0, 0},
      {"SP Interface", "Shutdown", 0, {"SP Interface", "About", "Startup", "Shutdown"}, 0, 0},
      {"SP Access", "Reload", 0, {"SP Interface", "SP Access", "Reload"}, kRowCount, 0, false},
      {"SP Access", "Unload", 0, {"SP Interface", "SP Access", "Reload", "Unload"}, 0, kRowCount},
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
      ASSERT_EQ(host.Lifecycle().Reload(), 0);
    }
    host.Diagnostics().ClearLog();

    EXPECT_EQ(host.Lifecycle().Call(c.caller, c.selector), c.answer);
    EXPECT_EQ(Arguments("IsEqual", "b"), c.compared);
    EXPECT_EQ(Arguments("AcquireSuite", "name").size(), c.acquisitions);
    EXPECT_EQ(Arguments("ReleaseSuite", "name").size(), c.releases);

    // The code stays in `result` for the next call, unless "Unload" ended
    // the object; then a fresh one answers 0.
    EXPECT_EQ(host.Lifecycle().Startup(), c.answer);

    host.Lifecycle().Unload();
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
    EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
  }
}

TEST_F(ShellTest, TheObjectLivesFromTheFirstCallToTheEndOfUnload) {
  EXPECT_EQ(host.Outstanding().blocks, 0u);
  EXPECT_EQ(host.Lifecycle().Startup(), 0);
  ASSERT_EQ(host.Outstanding().blocks, 1u);  // the plug-in object, in host memory
  const size_t objectBytes = host.Outstanding().blockBytes;
  EXPECT_EQ(host.Lifecycle().Reload(), 0);
  EXPECT_EQ(host.Outstanding().suites, static_cast<int64_t>(kRowCount));

  // A "Do It" with nothing to do: the document is already that size.
  host.Actions().OpenDocument(host::DocumentDescription{1000, 500, 72.0});
  host::Descriptor same;
  same.PutUnitFloat(code::kWidth, code::kUnitPixels, 1000)
      .PutUnitFloat(code::kHeight, code::kUnitPixels, 500)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kStepCount, 1);
  EXPECT_EQ(host.Actions().DoIt(play::kSilent, &same), result::kUserCanceled);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Outstanding().blockBytes, objectBytes);

  // The object keeps the code until "Unload" ends it.
  EXPECT_EQ(host.Lifecycle().Shutdown(), result::kUserCanceled);
  EXPECT_EQ(host.Lifecycle().Unload(), result::kUserCanceled);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();

  EXPECT_EQ(host.Lifecycle().Startup(), 0);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Lifecycle().Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
  EXPECT_TRUE(host.Actions().Recordings().empty());
}

TEST_F(ShellTest, AReloadRefusedAtANeededRowKeepsTheRowsBeforeAndUnloadReleasesExactlyThose) {
  struct Case {
    size_t row;
    bool leaveValue;
  };
  const Case cases[] = {{1, false}, {3, false}, {3, true}, {6, false}, {6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.leaveValue ? ", slot filled" : ""));
    host.Diagnostics().ClearFaults();
    host.Diagnostics().RefuseSuite(kRows[c.row - 1].name, host::hostcode::kSuiteNotFound,
                                   c.leaveValue);
    host.Diagnostics().ClearLog();

    EXPECT_EQ(host.Lifecycle().Reload(), result::kSuiteError);
    // The rows are taken in order and the first refusal ends the loop.
    EXPECT_EQ(Arguments("AcquireSuite", "name"), RowNames(1, c.row));
    for (size_t row = 1; row <= kRowCount; ++row) {
      const int64_t held = row < c.row ? 1 : 0;
      EXPECT_EQ(host.Lifecycle().AcquiredCount(kRows[row - 1].name, kRows[row - 1].version), held)
          << row;
    }
    EXPECT_EQ(host.Lifecycle().Startup(), result::kSuiteError);
    EXPECT_EQ(host.Lifecycle().Shutdown(), result::kSuiteError);

    host.Diagnostics().ClearLog();
    EXPECT_EQ(host.Lifecycle().Unload(), result::kSuiteError);
    EXPECT_EQ(Arguments("ReleaseSuite", "name"), RowNames(1, c.leaveValue ? c.row : c.row - 1));
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
    EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
    EXPECT_EQ(host.Lifecycle().Startup(), 0);
    host.Lifecycle().Unload();
  }
}

// The dialog manager and the string suite are each tried whatever the others
// answer. A refused one's slot is null whatever the host left in it, so it is
// neither called nor released; "Reload" succeeds, and the About box answers
// -30900 without showing anything when a dialog-manager suite is missing.
TEST_F(ShellTest, EveryOtherRowIsTriedAndARefusedOneIsLeftOutWithoutFailingReload) {
  struct Case {
    const char* name;
    std::vector<size_t> refused;
    bool leaveValue;
  };
  const Case cases[] = {
      {"the dialog manager's basic suite", {7}, false},
      {"the dialog suite, slot filled", {8}, true},
      {"the drawer", {14}, false},
      {"the string suite", {15}, false},
      {"the string suite, slot filled", {15}, true},
      {"the whole dialog manager", {7, 8, 9, 10, 11, 12, 13, 14}, false},
      {"all of them, slots filled", {7, 8, 9, 10, 11, 12, 13, 14, 15}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Diagnostics().ClearFaults();
    for (size_t row : c.refused) {
      host.Diagnostics().RefuseSuite(kRows[row - 1].name, host::hostcode::kSuiteNotFound,
                                     c.leaveValue);
    }
    host.Diagnostics().ClearLog();
    EXPECT_EQ(host.Lifecycle().Reload(), 0);
    EXPECT_EQ(Arguments("AcquireSuite", "name"), RowNames(1, kRowCount));
    const auto isRefused = [&](size_t row) {
      return std::find(c.refused.begin(), c.refused.end(), row) != c.refused.end();
    };
    std::vector<std::string> kept;
    bool dialogManager = true;
    for (size_t row = 1; row <= kRowCount; ++row) {
      EXPECT_EQ(host.Lifecycle().AcquiredCount(kRows[row - 1].name, kRows[row - 1].version),
                isRefused(row) ? 0 : 1)
          << row;
      if (!isRefused(row)) kept.emplace_back(kRows[row - 1].name);
      if (isRefused(row) && row > kNeededRows && row < kRowCount) dialogManager = false;
    }
    EXPECT_EQ(host.Lifecycle().Startup(), 0);
    if (!dialogManager) {
      const size_t blocks = host.Outstanding().blocks;
      host.Diagnostics().ClearLog();
      EXPECT_EQ(host.Lifecycle().About(), kSuites);
      EXPECT_EQ(host.Outstanding().blocks, blocks);
      // Nothing but the dispatch: no dialog-manager call, no allocation.
      for (const host::CallRecord& record : host.Diagnostics().Log()) {
        EXPECT_EQ(record.suite, host::suitename::kBasic) << record.entry;
        EXPECT_NE(record.entry, "AllocateBlock");
      }
    }

    host.Diagnostics().ClearLog();
    host.Lifecycle().Unload();
    EXPECT_EQ(Arguments("ReleaseSuite", "name"), kept);
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
    EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
  }
}

TEST_F(ShellTest, WhenTheObjectCannotBeAllocatedNoOperationRunsAndTheNextCallTriesAgain) {
  host.Diagnostics().FailAllocation(1);
  EXPECT_EQ(host.Lifecycle().Reload(), result::kMemoryError);
  EXPECT_TRUE(Arguments("AcquireSuite", "name").empty());
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();

  EXPECT_EQ(host.Lifecycle().Reload(), 0);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Outstanding().suites, static_cast<int64_t>(kRowCount));
  EXPECT_EQ(host.Lifecycle().Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

// The About box cannot be allocated: the code thrown inside ends the call,
// the object is destroyed, and the suites stay acquired for the next object.
TEST_F(ShellTest, AThrownCodeDestroysTheObjectButKeepsTheSuites) {
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  host.Diagnostics().FailAllocation(1);
  EXPECT_EQ(host.Lifecycle().About(), result::kMemoryError);
  EXPECT_EQ(host.Outstanding().blocks, 0u);
  EXPECT_EQ(host.Outstanding().suites, static_cast<int64_t>(kRowCount));

  EXPECT_EQ(host.Lifecycle().Startup(), 0);
  host.Diagnostics().ClearLog();
  EXPECT_EQ(host.Lifecycle().Unload(), 0);
  EXPECT_EQ(Arguments("ReleaseSuite", "name"), RowNames(1, kRowCount));
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
}

TEST_F(ShellTest, AfterARunUnloadLeavesNothingOutstanding) {
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  host::Document& document =
      host.Actions().OpenDocument(host::DocumentDescription{1000, 500, 72.0});
  host::Descriptor twice;
  twice.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kPercentPerStep, 50)
      .PutBoolean(terms::kConstrain, true);
  EXPECT_EQ(host.Actions().DoIt(play::kSilent, &twice), 0);
  EXPECT_EQ(document.Width(), 2000);
  EXPECT_EQ(document.Height(), 1000);
  EXPECT_EQ(host.Actions().Recordings().size(), 1u);

  EXPECT_EQ(host.Lifecycle().Unload(), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
}

// A second "Reload" clears the slots and acquires every suite again without
// releasing the first acquisitions; one "Unload" releases one of each.
TEST_F(ShellTest, ASecondReloadAcquiresAgainWithoutReleasing) {
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  for (const Row& row : kRows)
    EXPECT_EQ(host.Lifecycle().AcquiredCount(row.name, row.version), 2) << row.name;
  EXPECT_EQ(host.Lifecycle().Unload(), 0);
  for (const Row& row : kRows)
    EXPECT_EQ(host.Lifecycle().AcquiredCount(row.name, row.version), 1) << row.name;
  EXPECT_EQ(host.Outstanding().blocks, 0u);
}

}  // namespace
}  // namespace tervane::test
