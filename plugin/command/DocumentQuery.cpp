// The command's traffic with the host's document model: reading the target
// document's properties, and playing one Image Size.
#include "hostapi/ActionSuites.h"
#include "plugin/shell/StepResizePlugin.h"
#include "plugin/shell/Suites.h"

namespace tervane {

Result StepResizePlugin::QueryDocument() {
  const ActionReferenceSuite* references = ReferenceSuite();
  const ActionControlSuite* control = ControlSuite();
  const ActionDescriptorSuite* descriptors = DescriptorSuite();
  if (references == nullptr || control == nullptr || descriptors == nullptr) {
    return result::kSuiteError;
  }

  ReferenceRef target = nullptr;
  DescriptorRef properties = nullptr;
  FourCC unit = 0;
  FourCC modeType = 0;

  // The first failing call ends the sequence.
  Result code = WidenResult(references->Make(&target));
  const bool madeReference = code == result::kNoError;
  if (code == result::kNoError)
    code = WidenResult(
        references->PutEnumerated(target, code::kDocument, code::kOrdinal, code::kTarget));
  if (code == result::kNoError) code = WidenResult(control->Get(&properties, target));
  // The units are not examined: sizes are taken in 1/72 inch, the resolution
  // in pixels per inch.
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->GetUnitFloat(properties, code::kWidth, &unit, &document.width));
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->GetUnitFloat(properties, code::kHeight, &unit, &document.height));
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->GetUnitFloat(properties, code::kResolution, &unit, &document.resolution));
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->GetEnumerated(properties, code::kMode, &modeType, &document.mode));
  if (code == result::kNoError)
    code = WidenResult(descriptors->GetInteger(properties, code::kDepth, &document.depth));

  if (properties != nullptr) descriptors->Free(properties);
  if (madeReference) references->Free(target);
  return code;
}

Result StepResizePlugin::PlayImageSize(double width, double height, double resolution) {
  const ActionControlSuite* control = ControlSuite();
  const ActionDescriptorSuite* descriptors = DescriptorSuite();
  if (control == nullptr || descriptors == nullptr) return result::kSuiteError;

  DescriptorRef event = nullptr;
  DescriptorRef reply = nullptr;
  Result code = WidenResult(descriptors->Make(&event));
  const bool made = code == result::kNoError;
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->PutUnitFloat(event, code::kWidth, code::kUnitDistance, width));
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->PutUnitFloat(event, code::kHeight, code::kUnitDistance, height));
  if (code == result::kNoError)
    code = WidenResult(
        descriptors->PutUnitFloat(event, code::kResolution, code::kUnitResolution, resolution));
  // Both dimensions are given, so the host must not constrain them.
  if (code == result::kNoError)
    code = WidenResult(descriptors->PutBoolean(event, code::kConstrainProportions, 0));
  if (code == result::kNoError)
    code = WidenResult(descriptors->PutEnumerated(event, code::kInterpolation,
                                                  code::kInterpolationType, code::kBicubic));
  if (code == result::kNoError)
    code = WidenResult(control->Play(&reply, code::kImageSizeEvent, event, play::kSilent));

  if (reply != nullptr) descriptors->Free(reply);
  if (made) descriptors->Free(event);
  return code;
}

}  // namespace tervane
