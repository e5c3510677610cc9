// Recorded actions: what the host keeps after "Do It", how a recording is
// played back, and the JSON files with their exact round trip and refusals.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "HostFixture.h"
#include "plugin/scripting/Terms.h"

namespace tervane::host::testing {
namespace {

// A stand-in plug-in in this process: on "Do It" it notes what it was given
// and leaves in the action parameters what the test asks for.
enum class Leave { Nothing, NewDescriptor, UnknownHandle, Incoming };
// The first two fields are set by the test before a run and steer the fake. The other three are
// written by the fake during "Do It" and read by the test afterwards; received stays empty when
// the host handed over no descriptor it knows.
struct FakePlugin {
  Result answer = 0;
  Leave leave = Leave::NewDescriptor;
  int doIts = 0;
  int32_t playOption = -1;
  std::optional<Descriptor> received;
};
// The entry point is a plain function with no argument for test data, so it reaches its settings
// through this global. SetUp resets it, because it outlives each test.
FakePlugin gFake;

// The one descriptor used both as what the fake leaves and as what the tests expect to find
// recorded. It holds only unit floats, integers and booleans, the three types the fake can write
// through the suite.
Descriptor Recorded() {
  Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000.0)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 300.0)
      .PutInteger(terms::kPercentPerStep, 10)
      .PutBoolean(terms::kConstrain, true);
  return d;
}

// The entry point handed to the host in place of a loaded module. It talks to the host through the
// message and its suites as a real plug-in does, except for the look into Host::Current() that
// copies the incoming descriptor.
Result TV_CALL FakePluginMain(const char* callerName, const char* selectorName,
                              PluginMessage* message) {
  // Any other caller or selector is answered with success and leaves gFake alone, so doIts counts
  // real "Do It" calls only.
  if (std::strcmp(callerName, caller::kPhotoshop) != 0 ||
      std::strcmp(selectorName, selector::kDoIt) != 0) {
    return 0;
  }
  ++gFake.doIts;
  ActionParameters* parameters = message->actionParameters;
  gFake.playOption = parameters->playInfo;
  // Cleared on every run, so that a descriptor kept from an earlier run cannot satisfy a later
  // check.
  gFake.received.reset();
  // The value is copied before the handle is freed further down; afterwards the handle can no
  // longer be looked up.
  if (const LiveDescriptor* live =
          Host::Current()->Objects().FindDescriptor(parameters->descriptor)) {
    gFake.received = live->value;
  }
  const void* table = nullptr;
  // This is the only early return, and it is taken only when nothing was acquired. Every path
  // after it reaches the ReleaseSuite at the end.
  if (message->basic->AcquireSuite(suite::kActionDescriptor, 2, &table) != 0) return -1;
  const auto* suite = static_cast<const ActionDescriptorSuite*>(table);
  // What it replaces it frees first, as a plug-in must.
  if (gFake.leave != Leave::Incoming && parameters->descriptor != nullptr) {
    suite->Free(parameters->descriptor);
  }
  switch (gFake.leave) {
    case Leave::Nothing:
      parameters->descriptor = nullptr;
      break;
    case Leave::NewDescriptor: {
      DescriptorRef d = nullptr;
      suite->Make(&d);
      const Descriptor recorded = Recorded();
      // Rebuilds Recorded() entry by entry through the suite, so the host sees a descriptor made
      // by the plug-in's own calls. An entry of any type other than these three is skipped
      // silently; one added to Recorded() needs a branch here, or the comparison in the tests
      // fails.
      for (const DescriptorEntry& entry : recorded.Entries()) {
        if (auto u = std::get_if<UnitFloatValue>(&entry.value)) {
          suite->PutUnitFloat(d, entry.key, u->unit, u->value);
        } else if (auto i = std::get_if<int32_t>(&entry.value)) {
          suite->PutInteger(d, entry.key, *i);
        } else if (auto b = std::get_if<bool>(&entry.value)) {
          suite->PutBoolean(d, entry.key, *b ? 1 : 0);
        }
      }
      parameters->descriptor = d;
      parameters->recordInfo = 0;
      break;
    }
    case Leave::UnknownHandle:
      // A made-up handle that no Make call gave out. The test expects it to be reported once and
      // nothing to be recorded.
      parameters->descriptor = reinterpret_cast<DescriptorRef>(uintptr_t{0x7777770});
      break;
    case Leave::Incoming:
      break;
  }
  // Balances the AcquireSuite above. A suite still held would make host.Outstanding() non-empty
  // and fail the tests that check it.
  message->basic->ReleaseSuite(suite::kActionDescriptor, 2);
  return gFake.answer;
}

// Puts the in-process fake where a loaded module would be. Its identity supplies the event that
// recordings carry and that playback is matched against.
class RecordingTest : public HostTest {
 protected:
  void SetUp() override {
    gFake = FakePlugin{};
    host.UseEntryPoint(FakePluginMain);
    host.Lifecycle().SetPluginIdentity(kFakeIdentity);
  }
};

TEST_F(RecordingTest, ASuccessfulDoItRecordsWhatThePluginLeftAndTheHostFreesIt) {
  struct Case {
    const char* name;
    Result answer;
    Leave leave;
    bool recorded;
    size_t misbehaviours;
  };
  // Only the first row records: a recording needs both a successful answer and a known descriptor
  // left behind. A cancelled run drops the descriptor even though one was left, and leaving
  // nothing is allowed without a report.
  const Case cases[] = {
      {"new descriptor", 0, Leave::NewDescriptor, true, 0},
      {"failed run", result::kUserCanceled, Leave::NewDescriptor, false, 0},
      {"nothing left", 0, Leave::Nothing, false, 0},
      {"unknown handle left", 0, Leave::UnknownHandle, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recordings and misbehaviours pile up in the host across runs, so both are emptied to make
    // the counts below belong to this row alone.
    host.Actions().ClearRecordings();
    host.Diagnostics().ClearMisbehaviours();
    gFake.answer = c.answer;
    gFake.leave = c.leave;
    Descriptor incoming;
    incoming.PutInteger(terms::kStepCount, 4);

    EXPECT_EQ(host.Actions().DoIt(play::kDontDisplay, &incoming), c.answer);
    EXPECT_EQ(gFake.playOption, play::kDontDisplay);
    // An empty optional never equals a value, so this also proves that a live descriptor reached
    // the plug-in, and not just that its content matched.
    EXPECT_EQ(gFake.received, incoming);
    // A failed count stops the test before element 0 is read below.
    ASSERT_EQ(host.Actions().Recordings().size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(host.Actions().Recordings()[0], (RecordedAction{kFakeIdentity.event, Recorded()}));
    }
    EXPECT_EQ(host.Diagnostics().Misbehaviours().size(), c.misbehaviours) << MisbehaviourText();
    // Neither the incoming descriptor nor the one handed back is left over.
    EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
  }
}

TEST_F(RecordingTest, ADescriptorLeftInPlaceIsRecordedAsItIs) {
  // The fake neither frees nor replaces the handle, so the host gets back the one it handed out.
  // It must record its content and free it itself, or it would show up as outstanding.
  gFake.leave = Leave::Incoming;
  Descriptor incoming = Recorded();
  ASSERT_EQ(host.Actions().DoIt(play::kSilent, &incoming), 0);
  ASSERT_NE(host.Actions().LastRecording(), nullptr);
  EXPECT_EQ(host.Actions().LastRecording()->descriptor, incoming);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

TEST_F(RecordingTest, PlayingBackRunsDoItSilentlyWithACopyOfTheDescriptor) {
  const RecordedAction action{kFakeIdentity.event, Recorded()};
  // The fake still leaves a new descriptor here, the default of its leave setting; the checks look
  // only at what went in.
  gFake.answer = 0;
  EXPECT_EQ(host.Actions().PlayRecording(action), 0);
  EXPECT_EQ(gFake.doIts, 1);
  EXPECT_EQ(gFake.playOption, play::kSilent);
  EXPECT_EQ(gFake.received, action.descriptor);

  EXPECT_EQ(host.Actions().PlayRecording(RecordedAction{MakeFourCC("Opn "), {}}),
            hostcode::kUnknownEvent);
  EXPECT_EQ(gFake.doIts, 1);
}

// Here the event is played through the action control suite, as a plug-in would do it, and not
// through the host's own PlayRecording.
TEST_F(RecordingTest, PlayingThePluginsEventThroughTheSuiteRunsItsDoIt) {
  struct Case {
    int32_t playOption;
    Result pluginAnswer;
    HostCode16 answer;
  };
  const Case cases[] = {
      {play::kDisplay, 0, 0},
      {play::kSilent, result::kUserCanceled, result::kUserCanceled},
      // A code too wide for the suite's 16 bits is not cut into another one.
      {play::kDontDisplay, result::kParameterError, hostcode::kEventFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playOption);
    gFake.answer = c.pluginAnswer;
    // A fresh descriptor is made for each round and belongs to the caller, who frees it after Play
    // whatever the answer was. The check after the loop shows that neither this one nor anything
    // made during playback remains.
    const DescriptorRef d = MakeDescriptor();
    descriptors.PutInteger(d, terms::kStepCount, 3);
    DescriptorRef result = nullptr;
    EXPECT_EQ(control.Play(&result, kFakeIdentity.event, d, c.playOption), c.answer);
    // Play hands no result descriptor back, even though the fake leaves a new one in its
    // parameters on every round.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(gFake.playOption, c.playOption);
    ASSERT_TRUE(gFake.received.has_value());
    EXPECT_EQ(gFake.received->GetInteger(terms::kStepCount), 3);
    descriptors.Free(d);
  }
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

// Holds each entry type, with values that a careless number format would damage.
// 479.99999999999994 is the double just below 480, 0.1 has no exact binary form, and 5e-324 is the
// smallest positive double. The integers are both ends of the 32-bit range; the lower one is
// written as a subtraction because 2147483648 does not fit an int literal.
RecordedAction EveryType() {
  RecordedAction action;
  action.event = kFakeIdentity.event;
  action.descriptor.PutUnitFloat(code::kWidth, code::kUnitDistance, 479.99999999999994)
      .PutUnitFloat(code::kHeight, code::kUnitPercent, 33.0)
      .PutFloat(code::kResolution, 0.1)
      .PutFloat(MakeFourCC("Tiny"), 5e-324)
      .PutInteger(terms::kStepCount, -2147483647 - 1)
      .PutInteger(terms::kPercentPerStep, 2147483647)
      .PutBoolean(terms::kConstrain, true)
      .PutBoolean(terms::kFitImage, false)
      .PutEnumerated(code::kInterpolation, code::kInterpolationType, code::kBicubic);
  return action;
}

TEST(RecordingJson, EveryEntryReadsBackWithItsTypeUnitAndExactValue) {
  const RecordedAction action = EveryType();
  // A single recording written by RecordingToJson is also accepted by the reader of lists, and
  // comes back as a list of one.
  const std::vector<RecordedAction> back = RecordingsFromJson(RecordingToJson(action));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], action) << back[0].descriptor.Text();

  // The second recording has an empty descriptor, which must survive the round trip as well.
  const std::vector<RecordedAction> two{action, RecordedAction{code::kImageSizeEvent, {}}};
  EXPECT_EQ(RecordingsFromJson(RecordingsToJson(two)), two);

  // The documented form reads as written.
  const auto written = RecordingsFromJson(
      R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"unitFloat","unit":"#Pxl","value":2000}]})");
  ASSERT_EQ(written.size(), 1u);
  // The text holds 2000 without a decimal point; the declared type, not the look of the number,
  // makes it a unit float of 2000.0.
  EXPECT_EQ(written[0].descriptor.GetUnitFloat(code::kWidth),
            (UnitFloatValue{code::kUnitPixels, 2000.0}));
}

TEST(RecordingJson, MalformedRecordingsAreRefusedWithAMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each text should break one rule, and the fragment beside it pins down which one was noticed.
  // For example, "unit" is required for a unitFloat but refused as unknown for a float, 2147483648
  // is one more than a 32-bit integer can hold, and "tzW" and "Bcbcx" are one character short and
  // one too long. 1e999 lies beyond the range of a double and is refused like text that is not
  // JSON at all.
  const Case cases[] = {
      {"", "not a recording"},
      {R"({"event":"tzWb","descriptor":[)", "not a recording"},
      {"42", "must be an object"},
      {R"({"descriptor":[]})", "missing field \"event\""},
      {R"({"event":"tzWb"})", "missing field \"descriptor\""},
      {R"({"event":"tzW","descriptor":[]})", "not a four-character code"},
      {R"({"event":7,"descriptor":[]})", "must be a string"},
      {R"({"event":"tzWb","descriptor":{}})", "must be an array"},
      {R"({"event":"tzWb","descriptor":[],"extra":1})", "unknown field \"extra\""},
      {R"({"event":"tzWb","descriptor":[7]})", "entry must be an object"},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","value":1}]})", "missing field \"type\""},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"double","value":1}]})",
       "unknown type \"double\""},
      {R"({"event":"tzWb","descriptor":[{"key":"kqS#","type":"integer","value":2.5}]})",
       "must be an integer"},
      {R"({"event":"tzWb","descriptor":[{"key":"kqS#","type":"integer","value":2147483648}]})",
       "does not fit in 32 bits"},
      {R"({"event":"tzWb","descriptor":[{"key":"kqCP","type":"boolean","value":"yes"}]})",
       "must be true or false"},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"unitFloat","value":1}]})",
       "missing field \"unit\""},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"float","value":"1"}]})",
       "must be a number"},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"float","unit":"#Pxl","value":1}]})",
       "unknown field \"unit\""},
      {R"({"event":"tzWb","descriptor":[{"key":"Intr","type":"enumerated","enumType":"Intp","value":"Bcbcx"}]})",
       "not a four-character code"},
      {R"({"event":"tzWb","descriptor":[{"key":"kqCP","type":"boolean","value":true},{"key":"kqCP","type":"boolean","value":false}]})",
       "occurs twice"},
      {R"({"event":"tzWb","descriptor":[{"key":"Wdth","type":"float","value":1e999}]})",
       "not a recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Acceptance is noted with a non-fatal failure, so the remaining texts are still tried. An
    // exception other than RecordingError is not caught and fails the test.
    try {
      RecordingsFromJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const RecordingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// Gives each test an empty directory of its own; no host is needed to read and write recordings.
class RecordingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    directory =
        std::filesystem::temp_directory_path() /
        ("tervane-recording-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name; a directory that
    // does not exist is no error for remove_all. The test that counts files depends on starting
    // empty.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::filesystem::path directory;
};

TEST_F(RecordingFiles, AFileReadsBackAsWrittenAndOnlyAsWholeFiles) {
  const std::filesystem::path one = directory / "one.json";
  SaveRecording(one, EveryType());
  EXPECT_EQ(LoadRecording(one), EveryType());

  const std::filesystem::path many = directory / "many.json";
  SaveRecordings(many, {EveryType(), EveryType()});
  EXPECT_EQ(LoadRecordings(many).size(), 2u);
  // LoadRecording stands for exactly one recording. A file with two is refused and not cut down to
  // its first.
  EXPECT_THROW(LoadRecording(many), RecordingError);

  // A float JSON cannot hold: nothing is written, the old file stays.
  RecordedAction bad = EveryType();
  // The descriptor itself takes infinity; the refusal comes when it is saved. It is saved over
  // one.json, so reading that file again shows that the failed save did not truncate it.
  bad.descriptor.PutFloat(code::kResolution, std::numeric_limits<double>::infinity());
  EXPECT_THROW(SaveRecording(one, bad), RecordingError);
  EXPECT_EQ(LoadRecording(one), EveryType());
  // Counts the directory's entries: one.json and many.json. A temporary file left by the failed
  // save would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(RecordingFiles, MissingOrUnwritableFilesAreRefusedNamingThePath) {
  const std::filesystem::path missing = directory / "missing.json";
  try {
    LoadRecording(missing);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const RecordingError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
  }
  // Saving does not create missing parent directories; it fails with the same exception type as
  // loading.
  EXPECT_THROW(SaveRecording(directory / "no-such-directory" / "a.json", EveryType()),
               RecordingError);

  const std::filesystem::path broken = directory / "broken.json";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before LoadRecording opens it.
  std::ofstream(broken) << R"({"event":"tzWb","descriptor":[{"key":"Wdth"}]})";
  try {
    LoadRecording(broken);
    ADD_FAILURE() << "loaded a broken file";
  } catch (const RecordingError& error) {
    // The message has to carry both the path and the parser's own reason, so that a user can find
    // the file and the mistake in it.
    EXPECT_NE(std::string(error.what()).find(broken.string()), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("missing field"), std::string::npos);
  }
}

}  // namespace
}  // namespace tervane::host::testing
