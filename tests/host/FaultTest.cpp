// The call log and fault injection: every suite call counted and logged, the
// k-th call, every call of one entry, the k-th allocation and a refused suite
// made to fail.
#include "HostFixture.h"
#include "host/core/SuiteCall.h"
#include "plugin/scripting/Terms.h"

namespace tervane::host::testing {
namespace {

// Entries of a made-up suite, as another host part would write them: one that
// answers a code and one that answers nothing.
int gVoidRuns = 0;
// Like gVoidRuns, this counts the bodies that ran and not the calls made, which is how a test
// tells an injected answer from a real one.
int gCodeRuns = 0;
// With no return value there is no way to hand an injected code to the caller, so its body runs
// even when a fault is due.
void TV_CALL VoidEntry(int32_t value) noexcept {
  RunVoidEntry(
      "test", "Void", [&] { return Args("value", value); }, [&](Host&) { ++gVoidRuns; });
}
Result TV_CALL CodeEntry() noexcept {
  return RunEntry<Result>(
      "test", "Code", hostcode::kHostFailure, [] { return std::string(); },
      [&](Host&) {
        ++gCodeRuns;
        return Result{0};
      });
}
// It is noexcept, so an exception that got out would end the process. RunEntry has to catch it and
// answer kHostFailure, the code it was given for this.
Result TV_CALL ThrowingEntry() noexcept {
  return RunEntry<Result>(
      "test", "Throws", hostcode::kHostFailure, [] { return std::string(); },
      [&](Host&) -> Result { throw std::runtime_error("out of paper"); });
}

class FaultTest : public HostTest {
 protected:
  // The host is new for each test but the two counters are globals, so they would carry over from
  // the test before.
  void SetUp() override {
    gVoidRuns = 0;
    gCodeRuns = 0;
    host.Diagnostics().EnableLog(true);
  }
};

TEST_F(FaultTest, EveryCallIsLoggedWithItsArgumentsAndAnswer) {
  const DescriptorRef d = MakeDescriptor();
  EXPECT_EQ(descriptors.PutUnitFloat(d, code::kWidth, code::kUnitDistance, 239.99999999999997), 0);
  double value = 0;
  EXPECT_EQ(descriptors.GetFloat(d, code::kHeight, &value), hostcode::kNoSuchKey);
  VoidEntry(7);

  const std::vector<CallRecord>& log = host.Diagnostics().Log();
  // The four are Make from the helper, PutUnitFloat, GetFloat and the void entry.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].entry, "Make");
  EXPECT_EQ(log[1].suite, suitename::kDescriptor);
  EXPECT_EQ(log[1].entry, "PutUnitFloat");
  // The number is logged with enough digits to tell it from 240, and the codes as quoted
  // characters.
  EXPECT_EQ(log[1].arguments, "d=" + HandleText(FromHandle(d)) +
                                  ", key='Wdth', unit='#Rlt', value=239.99999999999997");
  EXPECT_EQ(log[1].answer, 0);
  EXPECT_EQ(log[2].answer, hostcode::kNoSuchKey);
  EXPECT_EQ(log[3].arguments, "value=7");
  // An entry that answers nothing has no value here, which keeps it apart from one that answered
  // 0.
  EXPECT_FALSE(log[3].answer.has_value());
  for (size_t i = 0; i < log.size(); ++i) {
    // Indexes start at 1 and end at the total count. With 4 calls and 4 records, the first has 4 -
    // 4 + 1 + 0 = 1 and the last 4. Taking it from the total keeps this right even if calls had
    // been made before logging was on.
    EXPECT_EQ(log[i].index, host.Diagnostics().CallCount() - log.size() + 1 + i);
    EXPECT_FALSE(log[i].injected);
  }

  host.Diagnostics().EnableLog(false);
  descriptors.Free(d);
  // Switching the log off keeps what it holds, and the Free above adds nothing to it.
  EXPECT_EQ(host.Diagnostics().Log().size(), 4u);
}

TEST_F(FaultTest, TheKthCallAnswersTheCodeWithoutRunningAndOnlyOnce) {
  const DescriptorRef d = MakeDescriptor();
  // Counting starts here, so the Make above is not included: the put of 1 is the first call, the
  // put of 2 fails, and the put of 3 shows that the fault is used up.
  host.Diagnostics().FailCall(2, -4242);
  EXPECT_EQ(descriptors.PutInteger(d, terms::kStepCount, 1), 0);
  EXPECT_EQ(descriptors.PutInteger(d, terms::kPercentPerStep, 2), -4242);
  EXPECT_EQ(descriptors.PutInteger(d, terms::kPercentPerStep, 3), 0);
  EXPECT_EQ(host.Objects().FindDescriptor(d)->value.GetInteger(terms::kPercentPerStep), 3);

  host.Diagnostics().FailCall(1, -4242);
  EXPECT_EQ(descriptors.PutBoolean(d, terms::kConstrain, 1), -4242);
  // The key was never put before, so its absence proves that the failed call did not run its body.
  EXPECT_FALSE(host.Objects().FindDescriptor(d)->value.HasKey(terms::kConstrain));
  const CallRecord& failed = host.Diagnostics().Log().back();
  EXPECT_TRUE(failed.injected);
  EXPECT_EQ(failed.answer, -4242);
}

TEST_F(FaultTest, AFaultThatFallsOnAnEntryAnsweringNothingGoesToTheNextThatCan) {
  // Due on the first call, which answers nothing. The fault waits through both void calls, lands
  // on the first CodeEntry before its body runs, and is then spent.
  host.Diagnostics().FailCall(1, -99);
  VoidEntry(1);
  VoidEntry(2);
  EXPECT_EQ(gVoidRuns, 2);
  EXPECT_EQ(CodeEntry(), -99);
  EXPECT_EQ(gCodeRuns, 0);
  EXPECT_EQ(CodeEntry(), 0);
  EXPECT_EQ(gCodeRuns, 1);
}

TEST_F(FaultTest, AnEntryFaultHoldsForEveryCallUntilCleared) {
  const DescriptorRef d =
      host.Objects().NewDescriptor(Descriptor().PutFloat(code::kResolution, 300.0));
  // Matched by suite and entry name, so GetInteger on the same descriptor still gives its real
  // answer, kWrongType for a float entry.
  host.Diagnostics().FailEntry(suitename::kDescriptor, "GetFloat", -7);
  for (int i = 0; i < 3; ++i) {
    double value = 1.0;
    EXPECT_EQ(descriptors.GetFloat(d, code::kResolution, &value), -7);
    EXPECT_EQ(value, 1.0);
  }
  int32_t integer = 0;
  EXPECT_EQ(descriptors.GetInteger(d, code::kResolution, &integer), hostcode::kWrongType);
  host.Diagnostics().ClearFaults();
  double value = 1.0;
  EXPECT_EQ(descriptors.GetFloat(d, code::kResolution, &value), 0);
  EXPECT_EQ(value, 300.0);
}

TEST_F(FaultTest, TheKthAllocationGivesNoBlock) {
  // Allocations are counted from here: the second gets no block and the third works again, which
  // leaves two outstanding.
  host.Diagnostics().FailAllocation(2);
  void* blocks[3] = {};
  EXPECT_EQ(basic.AllocateBlock(8, &blocks[0]), 0);
  EXPECT_EQ(basic.AllocateBlock(8, &blocks[1]), hostcode::kOutOfMemory);
  EXPECT_EQ(blocks[1], nullptr);
  EXPECT_EQ(basic.AllocateBlock(8, &blocks[2]), 0);
  EXPECT_EQ(host.Outstanding().blocks, 2u);
  basic.FreeBlock(blocks[0]);
  basic.FreeBlock(blocks[2]);
}

// A refused suite is never held, even when the table was left in the slot:
// the plug-in may release that one, or drop it, without misbehaving.
TEST_F(FaultTest, ARefusedSuiteLeavesTheSlotOrFillsItAndIsNotHeld) {
  for (bool leaveValue : {false, true}) {
    SCOPED_TRACE(leaveValue);
    // Drops the refusal of the previous pass before the next one is set.
    host.Diagnostics().ClearFaults();
    host.Diagnostics().RefuseSuite(suite::kActionReference, -30, leaveValue);
    const void* slot = nullptr;
    EXPECT_EQ(basic.AcquireSuite(suite::kActionReference, 2, &slot), -30);
    EXPECT_EQ(slot, leaveValue ? static_cast<const void*>(ReferenceSuiteTable()) : nullptr);
    EXPECT_EQ(host.Lifecycle().AcquiredCount(suite::kActionReference, 2), 0);
    // Other suites are still offered.
    EXPECT_EQ(basic.AcquireSuite(suite::kActionControl, 2, &slot), 0);
    EXPECT_EQ(basic.ReleaseSuite(suite::kActionControl, 2), 0);
    if (leaveValue) {
      // Normally, releasing a suite that is not held is answered with kBadParameter and recorded.
      // After a refusal that filled the slot it is accepted, and the acquire that follows shows
      // that the refusal still stands.
      EXPECT_EQ(basic.ReleaseSuite(suite::kActionReference, 2), 0);
      EXPECT_EQ(basic.AcquireSuite(suite::kActionReference, 2, &slot), -30);
    }
  }
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
  EXPECT_TRUE(host.Outstanding().Empty());
}

TEST_F(FaultTest, AHostFailureInsideAnEntryIsAnsweredNotThrown) {
  EXPECT_EQ(ThrowingEntry(), hostcode::kHostFailure);
  // The exception leaves one record, which names the suite and entry and carries the exception's
  // text, so its cause is not lost behind the general code.
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "test.Throws");
  EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find("out of paper"), std::string::npos);
}

}  // namespace
}  // namespace tervane::host::testing
