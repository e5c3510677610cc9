// The plug-in's own cost per Image Size step: a whole "Do It" through the
// loaded module on the geometry-only host, so the descriptor of every step is
// built, played and freed and the run forms one history state, but no pixel is
// touched. The call log is off, as in the command line.
//
// Each run is undone outside the timing, so every iteration starts from the
// same document. The per-step figure comes from runs of many steps, where the
// run's fixed cost (the document query, the history suspension, the recorded
// descriptor) is spread thin; the one-step run shows that fixed cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/core/Host.h"
#include "host/session/Session.h"
#include "hostapi/HostApi.h"
#include "plugin/scripting/Terms.h"

namespace {

using namespace tervane;

// The module's session, started, with a 4000 × 3000 document at 300 ppi.
class Session {
 public:
  Session() {
    if (session_.Reload() != 0) {
      std::fprintf(stderr, "the plug-in did not start\n");
      std::exit(1);
    }
    session_.Open(4000, 3000, 300);
  }

  host::Host& Host() { return session_.Host(); }

 private:
  host::Session session_{TERVANE_PLUGIN_PATH};
};

// 4000 × 3000 to 8000 pixels wide in `steps` equal steps, proportions kept.
host::Descriptor StepCountParameters(int32_t steps) {
  host::Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPixels, 8000);
  d.PutUnitFloat(code::kResolution, code::kUnitResolution, 300);
  d.PutInteger(terms::kStepCount, steps);
  d.PutBoolean(terms::kConstrain, true);
  return d;
}

void RunSteps(benchmark::State& state, const host::Descriptor& parameters) {
  auto session = std::make_unique<Session>();
  size_t steps = 0;
  for (auto _ : state) {
    host::Host& host = session->Host();
    const size_t before = host.Actions().ImageSizeLog().size();
    const Result result = host.Actions().DoIt(play::kDontDisplay, &parameters);
    if (result != 0) {
      state.SkipWithError("the resize failed");
      break;
    }
    steps = host.Actions().ImageSizeLog().size() - before;
    state.PauseTiming();
    host.Actions().Undo();
    // The host keeps every Image Size it received; a new session now and
    // then keeps that log from growing without bound.
    if (host.Actions().ImageSizeLog().size() > 200'000) {
      session.reset();
      session = std::make_unique<Session>();
    }
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(steps);
  // Seconds per Image Size step, over the whole run.
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_StepCountRun(benchmark::State& state) {
  RunSteps(state, StepCountParameters(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_StepCountRun)->Arg(1)->Arg(8)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The common case: 2× in 10 % steps, eight Image Size steps.
void BM_PercentPerStepRun(benchmark::State& state) {
  host::Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPercent, 200);
  d.PutUnitFloat(code::kResolution, code::kUnitResolution, 300);
  d.PutInteger(terms::kPercentPerStep, 10);
  d.PutBoolean(terms::kConstrain, true);
  RunSteps(state, d);
}
BENCHMARK(BM_PercentPerStepRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
