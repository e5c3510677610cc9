// The step-wise resize, worked out before anything is played: the goal size,
// the direction of each dimension, and the factors or increments that carry
// the current size towards the goal. Working values are in 1/72 inch at the
// target resolution, the unit in which Image Size receives them.
#pragma once

#include <cstdint>

#include "hostapi/Results.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// Longest schedule a run may play. The dialog can ask for at most 30000
// steps, and 1 percent per step across the host's whole size range takes
// about 1300, so only a hostile descriptor ever comes near this.
inline constexpr uint64_t kMaxScheduleSteps = 1000000;

struct StepPlan {
  double resolution;  // the target resolution, ppi
  double cw, ch;      // the first intermediate size (already advanced once)
  double gw, gh;      // the goal
  double dw, dh;      // +1 growing, -1 shrinking or unchanged
  bool geometric;     // percent per step (factors) or a step count (increments)
  double fw, fh;      // per-step factors
  double iw, ih;      // per-step increments
};

// Works out the plan. 0, or 'Parm' when neither target is given, -128 when
// the goal is the document's present size and resolution, or the schedule
// error when the parameters would make the run loop forever or send sizes
// that are not finite.
Result PlanSteps(const DocumentInfo& document, const ResizeParameters& parameters,
                 StepPlan& plan);

// Moves the plan's current size one step on.
inline void Advance(StepPlan& plan) {
  if (plan.geometric) {
    plan.cw = plan.fw * plan.cw;
    plan.ch = plan.fh * plan.ch;
  } else {
    plan.cw = plan.iw + plan.cw;
    plan.ch = plan.ih + plan.ch;
  }
}

// Whether the width has still to reach its goal; the height follows along.
inline bool BeforeGoal(const StepPlan& plan) { return plan.dw * plan.cw < plan.dw * plan.gw; }

// Calls step(width, height) for every intermediate size, stopping at the
// first non-zero answer, which it returns. The final step is the caller's.
template <typename Step>
Result ForEachIntermediateStep(StepPlan plan, Step&& step) {
  while (BeforeGoal(plan)) {
    const Result code = step(plan.cw, plan.ch);
    if (code != result::kNoError) return code;
    Advance(plan);
  }
  return result::kNoError;
}

}  // namespace tervane
