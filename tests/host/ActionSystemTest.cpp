// The action system through the action control suite: document properties,
// Image Size with its rounding and refusals, the history suspension with its
// single state and roll-back, and undo and redo.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "HostFixture.h"

namespace tervane::host::testing {
namespace {

// Drives the host's action system through the suite function tables, then compares the answer
// codes with the document, its history and the log of Image Size plays. ImageSizeOf builds the
// parameters and PlayImageSize plays them with a descriptor it frees again. For history tests
// RunSteps is handed to SuspendHistory as the procedure and plays a list of sizes from inside the
// suspension. A document has to be open before a size can change, and a test that expects the
// plug-in's name on a history state sets the identity first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Plays Image Size through the suite as the plug-in does, with a descriptor
// of the plug-in's own.
HostCode16 PlayImageSize(Host& host, const Descriptor& parameters) {
  // Freed again below, whatever Play answers, so that tests which end by checking that nothing is
  // outstanding can use this helper.
  const DescriptorRef d = host.Objects().NewDescriptor(parameters, Owner::Plugin);
  // Starts as a junk non-null handle, so the null check after the call proves that Play itself
  // cleared it, also when it refuses.
  DescriptorRef result = reinterpret_cast<DescriptorRef>(uintptr_t{0x10});
  const HostCode16 answer = ControlSuiteTable()->Play(&result, code::kImageSizeEvent, d, 2);
  EXPECT_EQ(result, nullptr);
  DescriptorSuiteTable()->Free(d);
  return answer;
}

// A value passed as nullopt gets no entry at all, which is how the tests ask for a side to be
// derived or kept. Constrain Proportions is written even when false, and the interpolation is the
// same in each descriptor.
Descriptor ImageSizeOf(std::optional<UnitFloatValue> width, std::optional<UnitFloatValue> height,
                       std::optional<double> resolution, bool constrain = false) {
  Descriptor d;
  if (width) d.PutUnitFloat(code::kWidth, width->unit, width->value);
  if (height) d.PutUnitFloat(code::kHeight, height->unit, height->value);
  if (resolution) d.PutUnitFloat(code::kResolution, code::kUnitResolution, *resolution);
  d.PutBoolean(code::kConstrainProportions, constrain);
  d.PutEnumerated(code::kInterpolation, code::kInterpolationType, code::kBicubic);
  return d;
}

UnitFloatValue Distance(double value) { return {code::kUnitDistance, value}; }
UnitFloatValue Pixels(double value) { return {code::kUnitPixels, value}; }

// NaN compares unequal to itself, so a plain comparison would fail for the cases that check that a
// NaN reaches the log unchanged.
bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

using ActionSystemTest = HostTest;

TEST_F(ActionSystemTest, GetAnswersTheTargetDocumentsPropertiesInDistanceUnits) {
  struct Case {
    int64_t width, height;
    double resolution;
    FourCC mode;
    int32_t depth;
    double reportedWidth, reportedHeight;
  };
  // A reported side is pixels * 72 / resolution: 1000 at 300 ppi gives 240, and 1001 at 96 ppi
  // gives 750.75. The result is not rounded to whole units.
  const Case cases[] = {
      {1000, 500, 300.0, code::kModeRGB, 8, 240.0, 120.0},
      {1000, 500, 72.0, code::kModeGray, 16, 1000.0, 500.0},
      {1001, 333, 96.0, code::kModeLab, 8, 750.75, 249.75},
      {7, 3, 300.0, code::kModeCMYK, 8, 1.68, 0.72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Documents of earlier rounds stay open, so Get must answer for the one opened last.
    host.Actions().OpenDocument(
        DocumentDescription{c.width, c.height, c.resolution, c.mode, c.depth});
    const ReferenceRef r = MakeTargetReference();
    DescriptorRef properties = nullptr;
    ASSERT_EQ(control.Get(&properties, r), 0);
    // Guards the dereferences below: a handle that is not live would give a null pointer here.
    ASSERT_NE(host.Objects().FindDescriptor(properties), nullptr);

    Descriptor expected;
    expected.PutUnitFloat(code::kWidth, code::kUnitDistance, c.reportedWidth)
        .PutUnitFloat(code::kHeight, code::kUnitDistance, c.reportedHeight)
        .PutUnitFloat(code::kResolution, code::kUnitResolution, c.resolution)
        .PutEnumerated(code::kMode, code::kModeType, c.mode)
        .PutInteger(code::kDepth, c.depth);
    EXPECT_EQ(host.Objects().FindDescriptor(properties)->value, expected)
        << host.Objects().FindDescriptor(properties)->value.Text();
    // The answer is the plug-in's to free.
    EXPECT_EQ(host.Outstanding().descriptors, 1u);
    EXPECT_EQ(descriptors.Free(properties), 0);
    EXPECT_EQ(references.Free(r), 0);
  }
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

TEST_F(ActionSystemTest, GetWithoutADocumentOrOfAnotherObjectAnswersNoDescriptor) {
  // Both references are made before any document is open: a target reference names whatever is the
  // target at the time of the call, so the same one serves all the queries below.
  const ReferenceRef target = MakeTargetReference();
  ReferenceRef layer = nullptr;
  ASSERT_EQ(references.Make(&layer), 0);
  ASSERT_EQ(references.PutEnumerated(layer, MakeFourCC("Lyr "), code::kOrdinal, code::kTarget), 0);

  // Junk on purpose, so that the null found after the failed call must have been written by Get.
  DescriptorRef properties = reinterpret_cast<DescriptorRef>(uintptr_t{0x10});
  EXPECT_EQ(control.Get(&properties, target), hostcode::kNoDocument);
  EXPECT_EQ(properties, nullptr);

  host.Actions().OpenDocument(DocumentDescription{10, 10});
  EXPECT_EQ(control.Get(&properties, layer), hostcode::kBadReference);
  EXPECT_EQ(properties, nullptr);
  // The document is still open but no longer the target, and that is answered just like having no
  // document.
  host.Actions().SetTargetDocument(nullptr);
  EXPECT_EQ(control.Get(&properties, target), hostcode::kNoDocument);
  EXPECT_EQ(host.Outstanding().descriptors, 0u);
}

TEST_F(ActionSystemTest, ImageSizeRoundsToNearestPixelAndRefusesImpossibleSizes) {
  // The limit as a double, so that a case can lie half a pixel above it: kMax + 0.5 rounds up past
  // the largest size and is refused.
  const double kMax = static_cast<double>(kMaxDimension);
  struct Case {
    const char* name;
    std::optional<UnitFloatValue> width, height;
    std::optional<double> resolution;
    bool constrain;
    Result answer;
    // For a refused case these are the 1000 x 500 the document was opened with, since a refusal
    // must change nothing.
    int64_t pixelWidth, pixelHeight;  // the document afterwards
    double resolutionAfter;
  };
  // A distance becomes pixels by value * resolution / 72, with the resolution in the descriptor
  // and not the document's old one: 264.17 at 300 ppi is 1100.7, so 1101, while 240 at 72 ppi is
  // 240. Limits apply after rounding, so 0.49 pixels becomes 0 and is refused. With Constrain
  // Proportions a side not given is scaled along, 800 of 1000 turning 500 into 400; without it
  // that side is kept. A unit that is no size is a bad parameter, not a refused size.
  const Case cases[] = {
      // 2000 x 1000 pixels at 300 ppi, as the step algorithm computes them.
      {"distance at 300 ppi", Distance(479.99999999999994), Distance(239.99999999999997), 300.0,
       false, 0, 2000, 1000, 300.0},
      {"distance at 72 ppi", Distance(240), Distance(120), 72.0, false, 0, 240, 120, 72.0},
      {"fractional distance", Distance(264.17), Distance(132), 300.0, false, 0, 1101, 550, 300.0},
      {"pixels", Pixels(1500), Pixels(700), 300.0, false, 0, 1500, 700, 300.0},
      {"halves go up", Pixels(1.5), Pixels(2.4999), 300.0, false, 0, 2, 2, 300.0},
      {"largest size", Pixels(kMax), Pixels(1), 300.0, false, 0, kMaxDimension, 1, 300.0},
      {"resolution only", std::nullopt, std::nullopt, 144.0, false, 0, 1000, 500, 144.0},
      {"no resolution keeps it", Pixels(800), Pixels(300), std::nullopt, false, 0, 800, 300, 300.0},
      {"height follows width", Pixels(800), std::nullopt, 300.0, true, 0, 800, 400, 300.0},
      {"height kept", Pixels(800), std::nullopt, 300.0, false, 0, 800, 500, 300.0},
      {"width follows height", std::nullopt, Pixels(250), 300.0, true, 0, 500, 250, 300.0},
      {"zero", Pixels(0), Pixels(500), 300.0, false, hostcode::kImageSizeRefused, 1000, 500, 300},
      {"rounds to zero", Pixels(0.49), Pixels(500), 300.0, false, hostcode::kImageSizeRefused, 1000,
       500, 300.0},
      {"negative", Distance(-240), Distance(120), 300.0, false, hostcode::kImageSizeRefused, 1000,
       500, 300.0},
      {"height of zero", Distance(264), Distance(0), 300.0, false, hostcode::kImageSizeRefused,
       1000, 500, 300.0},
      {"not a number", Distance(kNaN), Distance(120), 300.0, false, hostcode::kImageSizeRefused,
       1000, 500, 300.0},
      {"infinite", Distance(240), Distance(kInfinity), 300.0, false, hostcode::kImageSizeRefused,
       1000, 500, 300.0},
      {"beyond the largest", Pixels(kMax + 0.5), Pixels(1), 300.0, false,
       hostcode::kImageSizeRefused, 1000, 500, 300.0},
      {"huge distance", Distance(1e300), Distance(120), 300.0, false, hostcode::kImageSizeRefused,
       1000, 500, 300.0},
      {"resolution zero", Distance(240), Distance(120), 0.0, false, hostcode::kImageSizeRefused,
       1000, 500, 300.0},
      {"resolution not a number", Distance(240), Distance(120), kNaN, false,
       hostcode::kImageSizeRefused, 1000, 500, 300.0},
      {"negative resolution", Distance(240), Distance(120), -72.0, false,
       hostcode::kImageSizeRefused, 1000, 500, 300.0},
      {"percent is no size", UnitFloatValue{code::kUnitPercent, 50}, Pixels(100), 300.0, false,
       hostcode::kBadParameter, 1000, 500, 300.0},
  };
  std::vector<Result> observed;
  // Called for refused plays too: the count at the end must equal the number of cases. The lambda
  // holds observed by reference, so no Image Size may be played on this host once that vector is
  // gone.
  host.Actions().SetImageSizeObserver(
      [&](const ImageSizeRecord& record) { observed.push_back(record.answer); });
  // The state is named by the plug-in's identity, the string UI hooks gives.
  host.Lifecycle().SetPluginIdentity(kFakeIdentity);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document& document = host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
    // Taken before the play, as the state a refusal must leave in place.
    const DocumentState before = document.State();

    EXPECT_EQ(PlayImageSize(host, ImageSizeOf(c.width, c.height, c.resolution, c.constrain)),
              c.answer);
    EXPECT_EQ(document.Width(), c.pixelWidth);
    EXPECT_EQ(document.Height(), c.pixelHeight);
    EXPECT_EQ(document.Resolution(), c.resolutionAfter);
    // The raster is checked apart from the document's own width, as the two must change together.
    EXPECT_EQ(document.Pixels()->Width(), c.pixelWidth);
    if (c.answer != 0) {
      EXPECT_EQ(document.State(), before);  // untouched, the very same raster
    }

    // The log keeps what was received, exactly.
    ASSERT_FALSE(host.Actions().ImageSizeLog().empty());
    const ImageSizeRecord& record = host.Actions().ImageSizeLog().back();
    EXPECT_EQ(record.answer, c.answer);
    // The value PlayImageSize passes to Play.
    EXPECT_EQ(record.playOption, 2);
    // Presence is compared first and stops the test on a mismatch, since the values are
    // dereferenced next. An entry that was not sent must be logged as absent, not as zero.
    ASSERT_EQ(record.width.has_value(), c.width.has_value());
    if (c.width) {
      EXPECT_EQ(record.width->unit, c.width->unit);
      EXPECT_TRUE(SameDouble(record.width->value, c.width->value)) << record.width->value;
    }
    ASSERT_EQ(record.height.has_value(), c.height.has_value());
    if (c.height) {
      EXPECT_TRUE(SameDouble(record.height->value, c.height->value));
    }
    ASSERT_EQ(record.resolution.has_value(), c.resolution.has_value());
    if (c.resolution) {
      EXPECT_TRUE(SameDouble(*record.resolution, *c.resolution));
    }
    // Compared for successful plays alone: a refused case lists the old document's size, which is
    // not what the record is about.
    if (c.answer == 0) {
      EXPECT_EQ(record.pixelWidth, c.pixelWidth);
      EXPECT_EQ(record.pixelHeight, c.pixelHeight);
    }
    ASSERT_FALSE(observed.empty());
    EXPECT_EQ(observed.back(), c.answer);
    host.Actions().CloseDocument(document);
  }
  // One call of the observer for each play, neither skipped on refusal nor repeated.
  EXPECT_EQ(observed.size(), std::size(cases));
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
}

TEST_F(ActionSystemTest, ImageSizeRefusesEntriesOfTheWrongTypeOrValue) {
  struct Case {
    const char* name;
    Descriptor parameters;
    Result answer;
  };
  // Each case copies this accepted descriptor and overwrites one entry, so a refusal can come from
  // that entry alone.
  const Descriptor valid = ImageSizeOf(Pixels(800), Pixels(400), 300.0);
  // An entry of another type is answered with kWrongType, and one of the right type with an
  // unusable unit or value with kBadParameter. The resolution is more lenient: a plain float is
  // taken as well as a unit float.
  const Case cases[] = {
      {"width as an integer", Descriptor(valid).PutInteger(code::kWidth, 800),
       hostcode::kWrongType},
      {"resolution in pixels",
       Descriptor(valid).PutUnitFloat(code::kResolution, code::kUnitPixels, 300),
       hostcode::kBadParameter},
      {"resolution as a plain float", Descriptor(valid).PutFloat(code::kResolution, 150), 0},
      {"constrain as an integer", Descriptor(valid).PutInteger(code::kConstrainProportions, 1),
       hostcode::kWrongType},
      {"another interpolation",
       Descriptor(valid).PutEnumerated(code::kInterpolation, code::kInterpolationType,
                                       MakeFourCC("Nrst")),
       hostcode::kBadParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document& document = host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
    EXPECT_EQ(PlayImageSize(host, c.parameters), c.answer);
    // The accepted case changes the resolution to 150, yet the width is 800, because sizes in
    // pixels do not depend on the resolution.
    EXPECT_EQ(document.Width(), c.answer == 0 ? 800 : 1000);
    host.Actions().CloseDocument(document);
  }
}

TEST_F(ActionSystemTest, PlayRefusesUnknownEventsAndImageSizeWithoutDocumentOrParameters) {
  DescriptorRef result = nullptr;
  const DescriptorRef d = host.Objects().NewDescriptor(ImageSizeOf(Pixels(10), Pixels(10), 72.0));
  // The descriptor is valid, so the lack of a document is the one thing to refuse.
  EXPECT_EQ(control.Play(&result, code::kImageSizeEvent, d, 2), hostcode::kNoDocument);
  host.Actions().OpenDocument(DocumentDescription{20, 20});
  EXPECT_EQ(control.Play(&result, code::kImageSizeEvent, nullptr, 2), hostcode::kBadParameter);
  EXPECT_EQ(control.Play(&result, MakeFourCC("Opn "), d, 2), hostcode::kUnknownEvent);
  // The plug-in's own event needs a plug-in to play it, and a host that has
  // scanned none knows no event of a plug-in.
  EXPECT_EQ(control.Play(&result, kFakeIdentity.event, d, 2), hostcode::kUnknownEvent);
  host.Lifecycle().SetPluginIdentity(kFakeIdentity);
  EXPECT_EQ(control.Play(&result, kFakeIdentity.event, d, 2), hostcode::kUnknownEvent);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(host.Actions().TargetDocument()->Width(), 20);
  // The play without a document is logged, but the one without a descriptor and those of unknown
  // events leave no record.
  ASSERT_EQ(host.Actions().ImageSizeLog().size(), 1u);
  EXPECT_EQ(host.Actions().ImageSizeLog()[0].answer, hostcode::kNoDocument);
}

// The procedure handed to SuspendHistory: plays the given Image Sizes through
// the suites and answers the given code.
struct SuspendedRun {
  // Width and height of each step, played in this order.
  std::vector<std::pair<double, double>> sizes;  // pixels
  // What the procedure itself returns. It is set by the test and does not follow from the steps,
  // so a run can report success although a step was refused.
  Result answer = 0;
  int calls = 0;
  // What each play answered, in the order of sizes.
  std::vector<HostCode16> stepAnswers = {};
};

// The data pointer is the one given to SuspendHistory, so it must point to a SuspendedRun that
// lives until that call returns. A refused step does not end the loop: its answer is recorded and
// the next size is still played.
Result TV_CALL RunSteps(void* data) {
  auto* run = static_cast<SuspendedRun*>(data);
  ++run->calls;
  for (const auto& [width, height] : run->sizes) {
    // A plain function has no access to the fixture, so it reaches the host through
    // Host::Current().
    run->stepAnswers.push_back(
        PlayImageSize(*Host::Current(), ImageSizeOf(Pixels(width), Pixels(height), 300.0)));
  }
  return run->answer;
}

TEST_F(ActionSystemTest, ASuspendedRunIsOneHistoryStateOrNoneAndAFailedOneIsRolledBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> sizes;
    Result answer;
    std::vector<std::string> states;
    int64_t width, height;
  };
  // Three steps leave one state at the last size, 2000 x 1000. A run that changes nothing leaves
  // none, whether it played no step or set the size already there. The roll-back follows the
  // procedure's answer: 1100 x 550 was applied, but a non-zero answer brings back 1000 x 500.
  const Case cases[] = {
      {"three steps",
       {{1100, 550}, {1210, 605}, {2000, 1000}},
       0,
       {kOpenStateName, kFakeIdentity.name},
       2000,
       1000},
      {"nothing played", {}, 0, {kOpenStateName}, 1000, 500},
      {"the same size", {{1000, 500}}, 0, {kOpenStateName}, 1000, 500},
      {"cancelled after a step", {{1100, 550}}, result::kUserCanceled, {kOpenStateName}, 1000, 500},
      {"a refused step",
       {{1100, 550}, {0, 550}},
       hostcode::kImageSizeRefused,
       {kOpenStateName},
       1000,
       500},
  };
  // The state is named by the plug-in's identity, the string UI hooks gives.
  host.Lifecycle().SetPluginIdentity(kFakeIdentity);
  // A new document for each case, so its history starts with the open state alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document& document = host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
    const DocumentState before = document.State();
    const ReferenceRef r = MakeTargetReference();
    SuspendedRun run{c.sizes, c.answer};

    const StringRef name = PluginName();
    // Answers 0 even when the procedure fails: the procedure's own code shows in the roll-back,
    // not in this return value.
    EXPECT_EQ(control.SuspendHistory(r, RunSteps, &run, name), 0);
    // The caller still owns the name after the call and has to release it; SuspendHistory does not
    // do so.
    EXPECT_EQ(StringSuiteTable()->Release(name), 0);
    EXPECT_EQ(run.calls, 1);
    std::vector<std::string> names;
    for (const HistoryState& state : document.HistoryStates()) names.push_back(state.name);
    EXPECT_EQ(names, c.states);
    EXPECT_EQ(document.Width(), c.width);
    EXPECT_EQ(document.Height(), c.height);
    // Equal states mean more than equal sizes, so the roll-back has to restore the whole earlier
    // state.
    if (c.answer != 0) {
      EXPECT_EQ(document.State(), before);
    }
    EXPECT_EQ(references.Free(r), 0);
    host.Actions().CloseDocument(document);
  }
  EXPECT_TRUE(host.Diagnostics().Misbehaviours().empty()) << MisbehaviourText();
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

TEST_F(ActionSystemTest, UndoAndRedoMoveOverTheStatesAndANewChangeDropsTheRedo) {
  Document& document = host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
  const DocumentState opened = document.State();
  const ReferenceRef r = MakeTargetReference();
  // Two steps in one suspension make a single state, so one Undo must pass over both and land on
  // the opened document.
  SuspendedRun run{{{1100, 550}, {1200, 600}}, 0};
  ASSERT_EQ(control.SuspendHistory(r, RunSteps, &run, PluginName()), 0);
  const DocumentState resized = document.State();

  EXPECT_TRUE(host.Actions().Undo());
  EXPECT_EQ(document.State(), opened);
  // The opened document is the first state, and there is nothing before it to go back to.
  EXPECT_FALSE(host.Actions().Undo());
  EXPECT_TRUE(host.Actions().Redo());
  EXPECT_EQ(document.State(), resized);
  EXPECT_FALSE(host.Actions().Redo());

  // Outside a suspension every Image Size is a state of its own.
  EXPECT_TRUE(host.Actions().Undo());
  ASSERT_EQ(PlayImageSize(host, ImageSizeOf(Pixels(500), Pixels(250), 150.0)), 0);
  // The opened state and the new one: the undone run was dropped, not kept beside them.
  ASSERT_EQ(host.Actions().HistoryStates().size(), 2u);
  EXPECT_EQ(host.Actions().HistoryStates()[1].name, kImageSizeStateName);
  EXPECT_FALSE(host.Actions().Redo());
  EXPECT_TRUE(host.Actions().Undo());
  EXPECT_EQ(document.State(), opened);
  references.Free(r);
}

// The undo limit keeps only the states undo needs, and the memory budget
// counts every raster the documents hold: with all states kept, the second
// step no longer fits; with none kept for undo, ten fit.
TEST_F(ActionSystemTest, TheUndoLimitDropsOldStatesAndTheBudgetCountsWhatIsHeld) {
  // One byte a pixel, as held and as resampled: the sizes are the bytes.
  const PixelLayout layout{1, 1, 1, false};
  const MemoryBudget budget{25000};  // one image may take 12500 bytes
  struct Case {
    const char* name;
    std::optional<size_t> undoLimit;
    bool refuse;
    std::vector<int64_t> widths;  // each an Image Size to width x 100
    std::vector<HostCode16> answers;
    size_t states;      // history states kept at the end
    size_t overBudget;  // steps whose record says why the budget does not take them
  };
  // The first image holds 10000 bytes. With every state kept, 101 x 100 brings the total to 20100,
  // which fits, but 102 x 100 would make it 30300, over 25000. With none kept, the most needed at
  // once is the old raster and the new, 10900 + 11000 = 21900 in the last step. An image of 126 x
  // 100 takes 12600 bytes and fails on its share of 12500, although the total would fit. Without
  // refusal the steps run and are just noted.
  const std::vector<Case> cases = {
      {"every state kept", std::nullopt, true, {101, 102, 103}, {0, -108, -108}, 2, 2},
      {"none kept for undo",
       0,
       true,
       {101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
       std::vector<HostCode16>(10, 0),
       1,
       0},
      {"one image over its share", 0, true, {126}, {-108}, 1, 1},
      {"a dry run's budget only notes", std::nullopt, false, {101, 102, 103}, {0, 0, 0}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Host for each case starts with an empty Image Size log, which the count of notes below
    // relies on.
    Host session;
    session.Actions().SetMemoryBudget(budget, c.refuse);
    Document& document =
        session.Actions().OpenDocument(std::make_shared<GeometryRaster>(100, 100, layout), 72.0);
    document.SetUndoLimit(c.undoLimit);
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_EQ(PlayImageSize(session, ImageSizeOf(Pixels(static_cast<double>(c.widths[i])),
                                                   Pixels(100), 72.0)),
                c.answers[i])
          << "step " << i + 1;
    }
    EXPECT_EQ(document.HistoryStates().size(), c.states);
    // The current state is an index from zero, so this is the newest state kept. A refused step
    // must not move it.
    EXPECT_EQ(document.CurrentState(), c.states - 1);
    size_t noted = 0;
    for (const ImageSizeRecord& record : session.Actions().ImageSizeLog()) {
      // Empty for a step that fits the budget, and filled in both for a refused step and for one
      // that is merely noted.
      if (record.overBudget.empty()) continue;
      ++noted;
      // 25000 bytes / 1024 is 24.41, written with one decimal.
      EXPECT_NE(record.overBudget.find("memory limit of 24.4 KiB"), std::string::npos)
          << record.overBudget;
    }
    EXPECT_EQ(noted, c.overBudget);
    // Undo goes back as far as the states kept, no further.
    size_t undone = 0;
    while (session.Actions().Undo()) ++undone;
    EXPECT_EQ(undone, c.states - 1);
    // Undoing releases nothing: the undone states can still be redone, so each keeps its raster.
    EXPECT_EQ(document.HeldRasters().size(), c.states);
  }
}

TEST_F(ActionSystemTest, SuspendHistoryRunsNothingForAReferenceItCannotUse) {
  host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
  ReferenceRef layer = nullptr;
  references.Make(&layer);
  references.PutEnumerated(layer, MakeFourCC("Lyr "), code::kOrdinal, code::kTarget);
  // Gets a second element on top of the one it was made with; even though both name the target
  // document, the reference is refused.
  ReferenceRef twoElements = MakeTargetReference();
  references.PutEnumerated(twoElements, code::kDocument, code::kOrdinal, code::kTarget);
  // Kept as a stale handle after the release, to be passed in on purpose below.
  ReferenceRef freed = MakeTargetReference();
  references.Free(freed);

  struct Case {
    const char* name;
    ReferenceRef reference;
    HostCode16 answer;
    size_t misbehaviours;
  };
  // A live reference to the wrong thing is an ordinary refusal. A handle that is freed or null is
  // also recorded as misbehaviour of the caller.
  const Case cases[] = {
      {"another class", layer, hostcode::kBadReference, 0},
      {"two elements", twoElements, hostcode::kBadReference, 0},
      {"freed", freed, hostcode::kUnknownHandle, 1},
      {"null", nullptr, hostcode::kUnknownHandle, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records add up on the host, so they are cleared to count those of this case alone.
    host.Diagnostics().ClearMisbehaviours();
    SuspendedRun run{{{1100, 550}}, 0};
    EXPECT_EQ(control.SuspendHistory(c.reference, RunSteps, &run, PluginName()), c.answer);
    // The reference is checked before the procedure is called, so a refusal leaves no step to roll
    // back.
    EXPECT_EQ(run.calls, 0);
    EXPECT_EQ(host.Diagnostics().Misbehaviours().size(), c.misbehaviours) << MisbehaviourText();
  }
  EXPECT_EQ(host.Actions().TargetDocument()->Width(), 1000);
  EXPECT_EQ(host.Actions().HistoryStates().size(), 1u);

  host.Diagnostics().ClearMisbehaviours();
  const ReferenceRef target = MakeTargetReference();
  // The reference is good here, so the null procedure is what is refused, and it is recorded as
  // misbehaviour too.
  EXPECT_EQ(control.SuspendHistory(target, nullptr, nullptr, PluginName()),
            hostcode::kBadParameter);
  EXPECT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
}

// Without a document there is no history to suspend, but the procedure runs,
// so that its own query of the document fails and reports why.
TEST_F(ActionSystemTest, WithoutADocumentTheProcedureRunsAndItsImageSizeFails) {
  const ReferenceRef r = MakeTargetReference();
  SuspendedRun run{{{1100, 550}}, 0};
  // The suspension succeeds although its step failed; the failure can be seen in stepAnswers
  // alone.
  EXPECT_EQ(control.SuspendHistory(r, RunSteps, &run, PluginName()), 0);
  EXPECT_EQ(run.calls, 1);
  EXPECT_EQ(run.stepAnswers, std::vector<HostCode16>{hostcode::kNoDocument});
}

TEST_F(ActionSystemTest, ANameOtherThanALiveUIHooksStringIsReportedButTheRunGoesOn) {
  // Each call hands out a new string with one owner, the caller; its last
  // release ends it, and a release more is reported.
  const StringRef name = PluginName();
  ASSERT_NE(host.Objects().FindString(name), nullptr);
  EXPECT_EQ(host.Objects().FindString(name)->text, host.Lifecycle().Identity().name);
  // This second string is not released in the test, so two are outstanding here and one remains
  // after the first has ended.
  EXPECT_NE(PluginName(), name);
  EXPECT_EQ(host.Outstanding().strings, 2u);
  // On a null handle GetPluginValue leaves the output as it was, unlike Get and Play, which clear
  // theirs on failure.
  StringRef unchanged = name;
  EXPECT_EQ(UIHooksSuiteTable()->GetPluginValue(nullptr, &unchanged), hostcode::kUnknownHandle);
  EXPECT_EQ(unchanged, name);
  const ZStringSuite& strings = *StringSuiteTable();
  // AddRef raises the owners from one to two, so the first release leaves the string live and the
  // second ends it.
  EXPECT_EQ(strings.AddRef(name), 0);
  EXPECT_EQ(strings.Release(name), 0);
  EXPECT_NE(host.Objects().FindString(name), nullptr);
  EXPECT_EQ(strings.Release(name), 0);
  EXPECT_EQ(host.Objects().FindString(name), nullptr);
  EXPECT_EQ(host.Outstanding().strings, 1u);
  host.Diagnostics().ClearMisbehaviours();
  EXPECT_EQ(strings.Release(name), hostcode::kUnknownHandle);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "string.Release");
  EXPECT_NE(host.Diagnostics().Misbehaviours()[0].text.find("already released"), std::string::npos)
      << host.Diagnostics().Misbehaviours()[0].text;

  host.Actions().OpenDocument(DocumentDescription{1000, 500, 300.0});
  const ReferenceRef r = MakeTargetReference();
  SuspendedRun run{{{1100, 550}}, 0};
  host.Diagnostics().ClearMisbehaviours();
  // Not a string at all, and one already released.
  std::string other;
  EXPECT_EQ(control.SuspendHistory(r, RunSteps, &run, reinterpret_cast<StringRef>(&other)), 0);
  EXPECT_EQ(run.calls, 1);
  // The name is needed for the history state and not for the work itself, so the resize takes
  // effect despite the bad name.
  EXPECT_EQ(host.Actions().TargetDocument()->Width(), 1100);
  EXPECT_EQ(control.SuspendHistory(r, RunSteps, &run, name), 0);
  EXPECT_EQ(run.calls, 2);
  // One record for each of the two calls: neither bad name goes unnoticed, and neither is reported
  // twice.
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 2u);
  for (const Misbehaviour& m : host.Diagnostics().Misbehaviours()) {
    EXPECT_EQ(m.where, "control.SuspendHistory");
    EXPECT_NE(m.text.find("is not a live string the UI hooks gave"), std::string::npos) << m.text;
  }
}

}  // namespace
}  // namespace tervane::host::testing
