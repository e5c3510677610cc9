// The built plug-in driven out of the editor's order: every call before
// "Reload" or after "Unload" is noted by the host, answered with the code the
// plug-in gives when it holds no suites, and makes no call the validator
// could object to; nothing is left once it is unloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/Host.h"
#include "plugin/scripting/Terms.h"
#include "tests/reliability/ReliabilitySession.h"

namespace tervane::test {
namespace {

enum class Call { Reload, Unload, Startup, About, DoIt };

struct Step {
  Call call;
  Result result;
  const char* outOfOrder;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

Result Make(host::Host& host, Call call) {
  host::Descriptor twice;
  twice.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kStepCount, 2)
      .PutBoolean(terms::kConstrain, true);
  switch (call) {
    case Call::Reload:
      return host.Lifecycle().Reload();
    case Call::Unload:
      return host.Lifecycle().Unload();
    case Call::Startup:
      return host.Lifecycle().Startup();
    case Call::About:
      return host.Lifecycle().About();
    case Call::DoIt:
      return host.Actions().DoIt(play::kSilent, &twice);
  }
  return 0;
}

TEST(Lifecycle, CallsOutOfOrderAreNotedAndAnsweredWithoutMisbehaviour) {
  const Result kSuites = result::kSuiteError;
  const Sequence sequences[] = {
      // Without suites "Do It" cannot run: it says so and touches nothing.
      {"Do It before Reload", {{Call::DoIt, kSuites, "\"Do It\" before \"Reload\""}}},
      // Without the dialog manager's suites the About box cannot be shown:
      // it says so.
      {"About before Reload", {{Call::About, kSuites, "\"About\" before \"Reload\""}}},
      {"Do It after Unload",
       {{Call::Reload, 0, ""},
        {Call::DoIt, 0, ""},
        {Call::Unload, 0, ""},
        {Call::DoIt, kSuites, "\"Do It\" after \"Unload\""},
        {Call::Startup, kSuites, "\"Startup\" after \"Unload\""}}},
      {"Unload twice",
       {{Call::Reload, 0, ""},
        {Call::Unload, 0, ""},
        {Call::Unload, 0, "\"Unload\" again after \"Unload\""}}},
      {"About after Unload",
       {{Call::Reload, 0, ""},
        {Call::Unload, 0, ""},
        {Call::About, kSuites, "\"About\" after \"Unload\""}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    ReliabilitySession session;
    host::Document& document = session.Open(1000, 500, 72);
    size_t resizes = 0;
    for (const Step& step : sequence.steps) {
      SCOPED_TRACE(static_cast<int>(step.call));
      EXPECT_EQ(Make(session.Host(), step.call), step.result);
      EXPECT_EQ(session->Lifecycle().Calls().back().outOfOrder, step.outOfOrder);
      if (step.call == Call::DoIt && step.result == 0) ++resizes;
    }
    EXPECT_EQ(document.HistoryStates().size(), 1 + resizes);
    EXPECT_EQ(document.Width(), resizes > 0 ? 2000 : 1000);
    EXPECT_TRUE(session->Diagnostics().Misbehaviours().empty()) << MisbehaviourText(session.Host());
    session->Lifecycle().Unload();
    EXPECT_TRUE(session->Outstanding().Empty()) << session->Outstanding().Text();
  }
}

}  // namespace
}  // namespace tervane::test
