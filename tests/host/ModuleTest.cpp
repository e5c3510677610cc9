// Loading a module as the editor does, and the deliberately broken fixture
// plug-in: every fault it commits is refused, reported, and survived.
#include <filesystem>

#include "HostFixture.h"
#include "plugin/scripting/Terms.h"

namespace tervane::host::testing {
namespace {

using ModuleTest = HostTest;

// Gives the text of the runtime_error thrown by LoadPlugin, or an empty string when the load
// succeeds. A load that wrongly succeeds therefore fails the caller's search for a message, and an
// exception of another type is not caught here and fails the test.
std::string LoadError(Host& host, const std::filesystem::path& path, const std::string& entry) {
  try {
    host.LoadPlugin(path, entry);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST_F(ModuleTest, AMissingModuleOrEntryPointIsRefusedWithTheReason) {
  const std::string missing = LoadError(host, "/no/such/dir/Module.so", "PluginMain");
  EXPECT_NE(missing.find("/no/such/dir/Module.so"), std::string::npos) << missing;

  const std::string noEntry = LoadError(host, TERVANE_BROKEN_PLUGIN_PATH, "NoSuchEntry");
  EXPECT_NE(noEntry.find("no entry point 'NoSuchEntry'"), std::string::npos) << noEntry;
  // Neither refused load may leave a half-loaded module behind: Startup has nothing to run and
  // throws logic_error. The same host must still accept the later load.
  EXPECT_FALSE(host.Lifecycle().PluginLoaded());
  EXPECT_THROW(host.Lifecycle().Startup(), std::logic_error);

  // The entry point is found by the name it is asked for.
  host.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH, "OtherEntry");
  EXPECT_EQ(host.Lifecycle().Startup(), 42);
}

TEST_F(ModuleTest, EveryFaultOfTheBrokenPluginIsRefusedAndReported) {
  host.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
  struct Case {
    const char* selector;
    Result answer;
    const char* where;
    const char* text;
  };
  // Each row pairs a selector that makes the plug-in commit one fault with the host code it gets
  // back, the suite function blamed and a fragment of the report.
  const Case cases[] = {
      {"Free Unknown Descriptor", hostcode::kUnknownHandle, "descriptor.Free",
       "unknown descriptor"},
      {"Free Descriptor Twice", hostcode::kUnknownHandle, "descriptor.Free", "already freed"},
      {"Reference As Descriptor", hostcode::kUnknownHandle, "descriptor.HasKey",
       "is a reference, not a descriptor"},
      {"Get From Freed Descriptor", hostcode::kUnknownHandle, "descriptor.GetFloat",
       "already freed"},
      {"Release Suite Not Held", hostcode::kBadParameter, "basic.ReleaseSuite",
       "which it does not hold"},
      {"Free Unknown Block", hostcode::kUnknownHandle, "basic.FreeBlock", "not a live block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // Without this the reports of earlier rows would add up and the count of exactly one below
    // would fail from the second row on.
    host.Diagnostics().ClearMisbehaviours();
    EXPECT_EQ(host.Lifecycle().Call("Broken", c.selector), c.answer);
    // This has to be an ASSERT, since the lines after it index element 0. It ends the whole test,
    // so later rows do not run after a failure here.
    ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u) << MisbehaviourText();
    EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, c.where);
    EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find(c.text), std::string::npos)
        << MisbehaviourText();
    // A refused call must not upset the host's accounts either: what the plug-in took while
    // committing the fault is given back before the next row.
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  }
}

TEST_F(ModuleTest, WhatTheBrokenPluginKeepsIsOutstandingAndAHandedDescriptorFreedIsNotLeft) {
  host.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
  EXPECT_EQ(host.Lifecycle().Call("Broken", "Leak"), 0);
  // The report is taken before the "Do It" below, so these counts belong to "Leak" alone. Keeping
  // things is counted as outstanding but is not a misbehaviour, hence the empty list.
  const OutstandingReport leaked = host.Outstanding();
  EXPECT_EQ(leaked.blocks, 1u);
  EXPECT_EQ(leaked.blockBytes, 24u);
  EXPECT_EQ(leaked.descriptors, 1u);
  EXPECT_EQ(leaked.references, 1u);
  EXPECT_EQ(leaked.suites, 0);
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();

  Descriptor incoming;
  incoming.PutInteger(terms::kStepCount, 2);
  // The handed descriptor is the plug-in's to free, but only to replace it.
  EXPECT_EQ(host.Actions().DoIt(play::kSilent, &incoming), 0);
  // DoIt still answers 0: the stale handle left behind shows up only as a report, not as a failed
  // run.
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find("but left it in the action parameters"),
            std::string::npos)
      << host.Diagnostics().Misbehaviours()[0].text;
  EXPECT_EQ(host.Outstanding().descriptors, 1u);  // the leaked one only
}

}  // namespace
}  // namespace tervane::host::testing
