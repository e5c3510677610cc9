// The basic suite: suites by name and version with their accounting, string
// comparison, and memory blocks with theirs.
#include "HostFixture.h"

namespace tervane::host::testing {
namespace {

using BasicSuiteTest = HostTest;

// Both the name and the version must match exactly. The first seven rows are answered with 0 and
// their table, the last four with kSuiteNotFound, among them a known name with another version and
// a name with one extra trailing space. No name and version pair occurs twice, so the count after
// each row's own acquire is 1 or 0, whatever the rows before it did.
TEST_F(BasicSuiteTest, AcquireSuiteAnswersOnlyARegisteredNameAndVersion) {
  // Static because the host keeps hold of a registration and is a member of the fixture, so it
  // outlives the locals of the test body. The test compares the address and does not read the
  // contents.
  static const int kDialogTable[4] = {};
  host.RegisterSuite(suite::kADMDialog, suite::kADMDialogVersion, kDialogTable);

  struct Case {
    const char* name;
    int32_t version;
    Result answer;
    const void* table;
  };
  const Case cases[] = {
      {suite::kActionDescriptor, 2, 0, DescriptorSuiteTable()},
      {suite::kActionList, 1, 0, ActionListSuiteTable()},
      {suite::kActionReference, 2, 0, ReferenceSuiteTable()},
      {suite::kActionControl, 2, 0, ControlSuiteTable()},
      {suite::kHandle, 2, 0, HandleSuiteTable()},
      {suite::kUIHooks, 1, 0, UIHooksSuiteTable()},
      {suite::kADMDialog, 5, 0, kDialogTable},
      {suite::kActionDescriptor, 1, hostcode::kSuiteNotFound, nullptr},
      {suite::kADMDialog, 4, hostcode::kSuiteNotFound, nullptr},
      {"ADM Dialog Suite ", 5, hostcode::kSuiteNotFound, nullptr},
      {"No Such Suite", 1, hostcode::kSuiteNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
    // The address of the host is neither null nor the address of a table, so a slot that was
    // cleared would show as well as one that was filled.
    const void* slot = &host;  // a refusal leaves the slot alone
    EXPECT_EQ(basic.AcquireSuite(c.name, c.version, &slot), c.answer);
    EXPECT_EQ(slot, c.answer == 0 ? c.table : &host);
    EXPECT_EQ(host.Lifecycle().AcquiredCount(c.name, c.version), c.answer == 0 ? 1 : 0);
  }
  // Nothing is released in the loop, so the seven accepted rows are still held here and the four
  // refused ones add nothing.
  EXPECT_EQ(host.Outstanding().suites, 7);
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
}

// Two acquires of the same suite need two releases: the count goes 2, 1, 0, and a third release is
// refused instead of taking it to -1.
TEST_F(BasicSuiteTest, AcquisitionsAreCountedAndAReleaseTooManyIsMisbehaviour) {
  const void* slot = nullptr;
  ASSERT_EQ(basic.AcquireSuite(suite::kActionControl, 2, &slot), 0);
  ASSERT_EQ(basic.AcquireSuite(suite::kActionControl, 2, &slot), 0);
  EXPECT_EQ(host.Lifecycle().AcquiredCount(suite::kActionControl, 2), 2);

  EXPECT_EQ(basic.ReleaseSuite(suite::kActionControl, 2), 0);
  EXPECT_EQ(basic.ReleaseSuite(suite::kActionControl, 2), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();

  EXPECT_EQ(basic.ReleaseSuite(suite::kActionControl, 2), hostcode::kBadParameter);
  // A name the host does not offer is answered like a suite that is no longer held. Each of the
  // two refusals leaves its own record.
  EXPECT_EQ(basic.ReleaseSuite("No Such Suite", 1), hostcode::kBadParameter);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 2u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "basic.ReleaseSuite");
  EXPECT_EQ(host.Lifecycle().AcquiredCount(suite::kActionControl, 2), 0);
}

TEST_F(BasicSuiteTest, IsEqualComparesWholeStrings) {
  // IsEqual answers a truth value and not an ordering as strcmp does, so nonzero means that the
  // strings are equal.
  EXPECT_NE(basic.IsEqual("SP Access", "SP Access"), 0);
  EXPECT_EQ(basic.IsEqual("SP Access", "SP Access "), 0);
  EXPECT_EQ(basic.IsEqual("SP Access", "sp access"), 0);
  EXPECT_NE(basic.IsEqual("", ""), 0);
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty());
  // A null string is answered as unequal and recorded. The check just before shows that plain
  // inequality leaves no record.
  EXPECT_EQ(basic.IsEqual(nullptr, "Reload"), 0);
  EXPECT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
}

TEST_F(BasicSuiteTest, BlocksAreAccountedAndAFreeOfAnythingElseIsReportedNotDone) {
  void* a = nullptr;
  void* b = nullptr;
  // The sizes differ so that the byte count tells which block went: 100 + 28 = 128, and 28 once
  // the first is freed.
  ASSERT_EQ(basic.AllocateBlock(100, &a), 0);
  ASSERT_EQ(basic.AllocateBlock(28, &b), 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(host.Outstanding().blocks, 2u);
  EXPECT_EQ(host.Outstanding().blockBytes, 128u);

  EXPECT_EQ(basic.FreeBlock(a), 0);
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(host.Outstanding().blockBytes, 28u);

  int notABlock = 0;
  // No allocation may come between the two frees of this block. A new block could be given the
  // same address, and the second free would then be a valid one.
  EXPECT_EQ(basic.FreeBlock(a), hostcode::kUnknownHandle);           // twice
  EXPECT_EQ(basic.FreeBlock(&notABlock), hostcode::kUnknownHandle);  // never allocated
  // The block is 28 bytes long, so this address lies within it. A block is known by its start
  // address alone.
  EXPECT_EQ(basic.FreeBlock(static_cast<char*>(b) + 4), hostcode::kUnknownHandle);  // inside one
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 3u) << MisbehaviourText();
  for (const Misbehaviour& m : host.Diagnostics().Misbehaviours())
    EXPECT_EQ(m.where, "basic.FreeBlock");
  // The refused frees changed nothing.
  EXPECT_EQ(host.Outstanding().blocks, 1u);
  EXPECT_EQ(basic.FreeBlock(b), 0);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

TEST_F(BasicSuiteTest, OtherPartsAddTheirCountsToWhatIsOutstanding) {
  size_t dialogs = 2;
  // The lambda refers to the local, so each later report sees its value at that moment. The local
  // dies before the fixture's host does, so the source has to be removed before the test ends.
  const size_t id = host.Diagnostics().AddOutstandingSource("dialogs", [&] { return dialogs; });
  OutstandingReport report = host.Outstanding();
  EXPECT_FALSE(report.Empty());
  ASSERT_EQ(report.others.size(), 1u);
  EXPECT_EQ(report.others[0], std::make_pair(std::string("dialogs"), size_t{2}));
  EXPECT_NE(report.Text().find("dialogs: 2"), std::string::npos) << report.Text();

  dialogs = 0;
  // A source that answers zero does not count as outstanding, although it is still registered.
  EXPECT_TRUE(host.Outstanding().Empty());
  // Back to a nonzero count before the removal, so that the empty report below can come from the
  // removal alone.
  dialogs = 1;
  host.Diagnostics().RemoveOutstandingSource(id);
  EXPECT_TRUE(host.Outstanding().Empty());
}

}  // namespace
}  // namespace tervane::host::testing
