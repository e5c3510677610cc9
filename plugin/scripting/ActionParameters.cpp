#include "plugin/scripting/ActionParameters.h"

#include <cmath>
#include <cstdint>

#include "hostapi/FourCC.h"
#include "plugin/scripting/Terms.h"

namespace tervane {

namespace {

// A failing query counts as an absent key: the flag is cleared first.
bool HasKey(const ActionDescriptorSuite* descriptors, DescriptorRef descriptor, FourCC key,
            Result* code) {
  HostBool present = 0;
  *code = WidenResult(descriptors->HasKey(descriptor, key, &present));
  return present != 0;
}

// Recorded values are whole numbers: 0.5 added, truncated towards zero, taken
// as an unsigned 32-bit number. Values outside that range (which no run that
// reaches the recording produces) record as 0 rather than overflow.
double RoundForRecording(double value) {
  const double truncated = std::trunc(value + 0.5);
  if (!(truncated > -4294967296.0 && truncated < 4294967296.0)) return 0.0;
  const int64_t whole = static_cast<int64_t>(truncated);
  return static_cast<double>(static_cast<uint32_t>(whole));
}

}  // namespace

Outcome ReadParameters(const ActionDescriptorSuite* descriptors,
                       const ActionParameters* actionParameters, ResizeParameters& parameters) {
  if (descriptors == nullptr || actionParameters == nullptr ||
      actionParameters->descriptor == nullptr) {
    return Outcome::Done();
  }
  DescriptorRef d = actionParameters->descriptor;
  Result code = result::kNoError;
  FourCC unit = 0;

  if (HasKey(descriptors, d, code::kWidth, &code)) {
    if (WidenResult(descriptors->GetUnitFloat(d, code::kWidth, &unit, &parameters.targetWidth)) ==
        result::kNoError) {
      parameters.widthUnit = unit == code::kUnitPercent ? Percent : Pixels;
    }
  }
  if (HasKey(descriptors, d, code::kHeight, &code)) {
    if (WidenResult(descriptors->GetUnitFloat(d, code::kHeight, &unit, &parameters.targetHeight)) ==
        result::kNoError) {
      parameters.heightUnit = unit == code::kUnitPercent ? Percent : Pixels;
    }
  }
  // Recorded as a unit float, but a script written against the terminology
  // may store a plain float; the host need not convert either for the other
  // getter, so the stored type picks the getter. Its unit is not examined: a
  // resolution has one.
  if (HasKey(descriptors, d, code::kResolution, &code)) {
    FourCC type = 0;
    if (WidenResult(descriptors->GetType(d, code::kResolution, &type)) == result::kNoError) {
      if (type == code::kTypeUnitFloat) {
        FourCC resolutionUnit = 0;
        descriptors->GetUnitFloat(d, code::kResolution, &resolutionUnit,
                                  &parameters.targetResolution);
      } else if (type == code::kTypeDouble) {
        descriptors->GetFloat(d, code::kResolution, &parameters.targetResolution);
      }
    }
  }

  int32_t step = 0;
  if (HasKey(descriptors, d, terms::kPercentPerStep, &code)) {
    if (WidenResult(descriptors->GetInteger(d, terms::kPercentPerStep, &step)) ==
        result::kNoError) {
      parameters.stepValue = static_cast<uint32_t>(step);
      parameters.stepMode = PercentPerStep;
    }
  } else if (HasKey(descriptors, d, terms::kStepCount, &code)) {
    if (WidenResult(descriptors->GetInteger(d, terms::kStepCount, &step)) == result::kNoError) {
      parameters.stepValue = static_cast<uint32_t>(step);
      parameters.stepMode = StepCount;
    }
  }

  HostBool flag = 0;
  parameters.constrainProportions = false;
  if (HasKey(descriptors, d, terms::kConstrain, &code)) {
    flag = 0;
    descriptors->GetBoolean(d, terms::kConstrain, &flag);
    parameters.constrainProportions = flag != 0;
  }
  parameters.fitImage = false;
  if (HasKey(descriptors, d, terms::kFitImage, &code)) {
    flag = 0;
    code = WidenResult(descriptors->GetBoolean(d, terms::kFitImage, &flag));
    parameters.fitImage = flag != 0;
  }
  // Only the last call decides.
  return Outcome::FromCode(code);
}

Outcome WriteParameters(const ActionDescriptorSuite* descriptors,
                        ActionParameters* actionParameters, const ResizeParameters& parameters) {
  if (descriptors == nullptr || actionParameters == nullptr) return Outcome::Done();

  DescriptorRef d = nullptr;
  Result code = WidenResult(descriptors->Make(&d));
  if (code != result::kNoError) return Outcome::FromCode(code);

  // The unit-float puts' codes are dropped.
  if (parameters.targetWidth > 0.0) {
    descriptors->PutUnitFloat(
        d, code::kWidth, parameters.widthUnit == Pixels ? code::kUnitPixels : code::kUnitPercent,
        RoundForRecording(parameters.targetWidth));
  }
  if (parameters.targetHeight > 0.0) {
    descriptors->PutUnitFloat(
        d, code::kHeight, parameters.heightUnit == Pixels ? code::kUnitPixels : code::kUnitPercent,
        RoundForRecording(parameters.targetHeight));
  }
  descriptors->PutUnitFloat(d, code::kResolution, code::kUnitResolution,
                            RoundForRecording(parameters.targetResolution));

  code = WidenResult(descriptors->PutInteger(
      d, parameters.stepMode == PercentPerStep ? terms::kPercentPerStep : terms::kStepCount,
      static_cast<int32_t>(parameters.stepValue)));
  if (parameters.constrainProportions) {
    code = WidenResult(descriptors->PutBoolean(d, terms::kConstrain, 1));
  }
  if (parameters.fitImage) code = WidenResult(descriptors->PutBoolean(d, terms::kFitImage, 1));

  // Handed over whatever the codes. The descriptor the host handed in is the
  // plug-in's to free once it is replaced, right before the new one is
  // stored (the answer, like that of every release, is ignored); a run that
  // does not get here leaves it alone.
  if (actionParameters->descriptor != nullptr) descriptors->Free(actionParameters->descriptor);
  actionParameters->descriptor = d;
  actionParameters->recordInfo = 0;
  return Outcome::FromCode(code);
}

}  // namespace tervane
