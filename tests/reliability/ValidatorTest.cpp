// The host as a strict validator, proved on the deliberately broken fixture
// plug-in: every handle check and every lifecycle check fires, each fault is
// reported once with the call it happened in, and a plug-in that keeps to the
// rules is never reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/Host.h"

namespace tervane::test {
namespace {

using host::Host;
using host::hostcode::kBadParameter;
using host::hostcode::kUnknownHandle;

class ValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
    // The module may still be loaded from an earlier test of this process.
    host.Lifecycle().Call("Broken", "Forget");
    host.Diagnostics().ClearMisbehaviours();
  }

  std::string Misbehaviours() const { return MisbehaviourText(host); }

  static std::string MisbehaviourText(const Host& of) {
    std::string text;
    for (const host::Misbehaviour& m : of.Diagnostics().Misbehaviours())
      text += m.where + ": " + m.text + "\n";
    return text;
  }

  Host host;
};

// Each handle the fixture passes is checked against the live objects of its
// kind: null, freed, of another kind, or never made.
TEST_F(ValidatorTest, EveryBadHandleIsAnsweredWithAnErrorAndReportedOnceWithItsCall) {
  struct Case {
    const char* selector;
    Result answer;
    const char* where;
    const char* text;
  };
  const Case cases[] = {
      {"Free Null Descriptor", kUnknownHandle, "descriptor.Free", "null descriptor"},
      {"Free Descriptor Twice", kUnknownHandle, "descriptor.Free", "already freed"},
      {"Reference As Descriptor", kUnknownHandle, "descriptor.HasKey",
       "is a reference, not a descriptor"},
      {"Get Null Reference", kUnknownHandle, "control.Get", "null reference"},
      {"Suspend With Freed Reference", kUnknownHandle, "control.SuspendHistory", "reference 0x"},
      {"Wrong Plugin Reference", kUnknownHandle, "uihooks.GetPluginValue",
       "unknown plug-in reference 0x5150"},
      {"Release Suite Not Held", kBadParameter, "basic.ReleaseSuite", "which it does not hold"},
      {"Stray String Call", 0, "string.AsCString",
       "stray call: AS ZString Suite #21 (AsCString), an entry this host does not implement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    host.Diagnostics().ClearMisbehaviours();
    const size_t callsBefore = host.Diagnostics().CallCount();
    EXPECT_EQ(host.Lifecycle().Call("Broken", c.selector), c.answer);

    ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u) << Misbehaviours();
    const host::Misbehaviour& m = host.Diagnostics().Misbehaviours()[0];
    EXPECT_EQ(m.where, c.where);
    EXPECT_NE(m.text.find(c.text), std::string::npos) << m.text;
    EXPECT_EQ(m.during, c.selector);
    EXPECT_GT(m.callIndex, callsBefore);
    EXPECT_LE(m.callIndex, host.Diagnostics().CallCount());

    // The run's own record names its first misbehaviour.
    const host::PluginCall& run = host.Lifecycle().Calls().back();
    EXPECT_EQ(run.misbehaviourCount, 1u);
    ASSERT_TRUE(run.firstMisbehaviour.has_value());
    EXPECT_EQ(run.firstMisbehaviour->where, c.where);
    EXPECT_EQ(host.Diagnostics().MisbehaviourSummary(),
              "during \"" + std::string(c.selector) + "\": " + m.where + ": " + m.text);
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  }
}

// Who frees what in "Do It": the descriptor handed in is the plug-in's to
// free right before it stores its own and to leave alone otherwise, and the
// name the UI hooks give is the plug-in's to release once. Each rule broken
// is one finding of the run, and what it leaks stays outstanding for the
// teardown's check.
TEST_F(ValidatorTest, EveryOwnershipRuleBrokenInDoItIsAFindingAndItsLeakIsOutstanding) {
  struct Case {
    const char* fault;  // "Next Do It: <fault>"; null: the fixture's own "Do It"
    Result answer;
    const char* where;
    const char* text;
    size_t descriptors;  // outstanding after the run
    size_t strings;
  };
  const Case cases[] = {
      {"Replace Without Free", 0, "Do It", "replaced the descriptor it was handed, 0x", 1, 0},
      {nullptr, 0, "Do It", "but left it in the action parameters, where the host frees it again",
       0, 0},
      {"Free Handed Twice", kUnknownHandle, "descriptor.Free", "already freed", 0, 0},
      {"Keep Name", 0, "uihooks.GetPluginValue", "is not released by the end of the call", 0, 1},
      {"Release Name Twice", kUnknownHandle, "string.Release", "already released", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault != nullptr ? c.fault : "Do It freeing what it leaves");
    Host fresh;
    fresh.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
    fresh.Lifecycle().Call("Broken", "Forget");
    if (c.fault != nullptr) {
      ASSERT_EQ(fresh.Lifecycle().Call("Broken", (std::string("Next Do It: ") + c.fault).c_str()),
                0);
    }
    host::Descriptor incoming;
    incoming.PutInteger(code::kDepth, 8);
    EXPECT_EQ(fresh.Actions().DoIt(play::kSilent, &incoming), c.answer);

    ASSERT_EQ(fresh.Diagnostics().Misbehaviours().size(), 1u) << MisbehaviourText(fresh);
    const host::Misbehaviour& m = fresh.Diagnostics().Misbehaviours()[0];
    EXPECT_EQ(m.where, c.where);
    EXPECT_NE(m.text.find(c.text), std::string::npos) << m.text;
    EXPECT_EQ(m.during, selector::kDoIt);
    EXPECT_EQ(fresh.Outstanding().descriptors, c.descriptors) << fresh.Outstanding().Text();
    EXPECT_EQ(fresh.Outstanding().strings, c.strings) << fresh.Outstanding().Text();
    EXPECT_EQ(fresh.Outstanding().Empty(), c.descriptors == 0 && c.strings == 0);
  }
}

// A handle of another session is unknown here, however live it is there.
TEST_F(ValidatorTest, AForeignSessionsDescriptorIsUnknown) {
  Host other;
  other.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);  // the same module, its globals shared
  ASSERT_EQ(other.Lifecycle().Call("Broken", "Keep Descriptor"), 0);
  EXPECT_EQ(other.Outstanding().descriptors, 1u);

  EXPECT_EQ(host.Lifecycle().Call("Broken", "Free Kept Descriptor"), kUnknownHandle);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u) << Misbehaviours();
  EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find("unknown descriptor"),
            std::string::npos);
  // The other session still has it, and can free it.
  EXPECT_EQ(other.Outstanding().descriptors, 1u);
  EXPECT_EQ(other.Lifecycle().Call("Broken", "Free Kept Descriptor"), 0);
  EXPECT_TRUE(other.Outstanding().Empty()) << other.Outstanding().Text();
  EXPECT_TRUE(other.Diagnostics().Misbehaviours().empty());
}

// A suite's entries are the plug-in's to call only while it holds the suite:
// from "Reload" to "Unload", or between its own acquire and release.
TEST_F(ValidatorTest, SuiteCallsOutsideTheLifecycleAreReportedAndInOrderOnesAreNot) {
  struct Step {
    const char* caller;
    const char* selector;
  };
  const Step reload{caller::kAccess, selector::kReload};
  const Step unload{caller::kAccess, selector::kUnload};
  const Step doIt{caller::kPhotoshop, selector::kDoIt};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* text;        // of the one misbehaviour; null: none
    const char* outOfOrder;  // the note on the last call
  };
  const Case cases[] = {
      {"in order", {reload, doIt, doIt, unload}, nullptr, ""},
      {"Do It before Reload",
       {{"Broken", "Peek"}, doIt},
       "called before \"Reload\"",
       "\"Do It\" before \"Reload\""},
      {"Do It after Unload",
       {{"Broken", "Keep Suite After Unload"}, reload, unload, doIt},
       "called after \"Unload\"",
       "\"Do It\" after \"Unload\""},
      {"Do It after releasing",
       {reload, {"Broken", "Release Held"}, doIt},
       "called without holding df135115-c769-11d0-8079-00c04fd7ec47",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded anew: no "Reload" yet.
    host.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
    host.Lifecycle().Call("Broken", "Forget");
    host.Diagnostics().ClearMisbehaviours();
    for (const Step& step : c.steps) host.Lifecycle().Call(step.caller, step.selector);

    if (c.text == nullptr) {
      EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << Misbehaviours();
    } else {
      // Make and Free both used the suite: one report for the call.
      ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u) << Misbehaviours();
      EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "descriptor.Make");
      EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find(c.text), std::string::npos)
          << host.Diagnostics().Misbehaviours()[0].text;
      EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].during, selector::kDoIt);
    }
    EXPECT_EQ(host.Lifecycle().Calls().back().outOfOrder, c.outOfOrder);
    // The fixture's "Unload" released what it held: what it kept is a table
    // pointer, not an acquisition.
    if (host.Lifecycle().Phase() == host::PluginPhase::Reloaded) host.Lifecycle().Unload();
    EXPECT_EQ(host.Outstanding().suites, 0) << host.Outstanding().Text();
  }
}

TEST_F(ValidatorTest, TheHostNotesEveryCallOutOfTheEditorsOrder) {
  host.Lifecycle().Call("Broken", "Forget");
  struct Step {
    const char* caller;
    const char* selector;
    const char* outOfOrder;
    host::PluginPhase after;
  };
  using host::PluginPhase;
  const Step steps[] = {
      {caller::kInterface, selector::kAbout, "\"About\" before \"Reload\"", PluginPhase::Loaded},
      {caller::kAccess, selector::kUnload, "\"Unload\" before \"Reload\"", PluginPhase::Unloaded},
      {caller::kAccess, selector::kReload, "", PluginPhase::Reloaded},
      {caller::kInterface, selector::kStartup, "", PluginPhase::Reloaded},
      {caller::kAccess, selector::kReload, "\"Reload\" again before \"Unload\"",
       PluginPhase::Reloaded},
      {caller::kAccess, selector::kUnload, "", PluginPhase::Unloaded},
      {caller::kAccess, selector::kUnload, "\"Unload\" again after \"Unload\"",
       PluginPhase::Unloaded},
      {caller::kInterface, selector::kShutdown, "\"Shutdown\" after \"Unload\"",
       PluginPhase::Unloaded},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.selector);
    host.Lifecycle().Call(step.caller, step.selector);
    EXPECT_EQ(host.Lifecycle().Calls().back().outOfOrder, step.outOfOrder);
    EXPECT_EQ(host.Lifecycle().Phase(), step.after);
  }
  // The second "Reload" acquired the suite again and one "Unload" released
  // one acquisition: the other is still held.
  EXPECT_EQ(host.Outstanding().suites, 1);
}

// Each run's record keeps its own first misbehaviour; the session's summary
// names the first of all.
TEST_F(ValidatorTest, TheFirstMisbehaviourOfEachRunIsKeptWithTheRun) {
  EXPECT_EQ(host.Lifecycle().Call("Broken", "Free Unknown Descriptor"), kUnknownHandle);
  EXPECT_EQ(host.Lifecycle().Call("Broken", "Leak"), 0);
  EXPECT_EQ(host.Lifecycle().Call("Broken", "Get From Freed Descriptor"), kUnknownHandle);

  const std::vector<host::PluginCall>& calls = host.Lifecycle().Calls();
  ASSERT_GE(calls.size(), 3u);
  const host::PluginCall& first = calls[calls.size() - 3];
  const host::PluginCall& clean = calls[calls.size() - 2];
  const host::PluginCall& last = calls[calls.size() - 1];
  ASSERT_TRUE(first.firstMisbehaviour.has_value());
  EXPECT_EQ(first.firstMisbehaviour->where, "descriptor.Free");
  EXPECT_FALSE(clean.firstMisbehaviour.has_value());
  EXPECT_EQ(clean.misbehaviourCount, 0u);
  ASSERT_TRUE(last.firstMisbehaviour.has_value());
  EXPECT_EQ(last.firstMisbehaviour->where, "descriptor.GetFloat");

  const std::string summary = host.Diagnostics().MisbehaviourSummary();
  EXPECT_EQ(summary.rfind("during \"Free Unknown Descriptor\": descriptor.Free: ", 0), 0u)
      << summary;
  EXPECT_NE(summary.find("(and 1 more)"), std::string::npos) << summary;
}

}  // namespace
}  // namespace tervane::test
