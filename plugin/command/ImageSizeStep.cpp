/*
 * Builds one Image Size event and plays it without a dialog. The descriptor is filled first and
 * handed over by the last call of the chain, so a single code covers both building and playing.
 */
#include "plugin/command/ImageSizeStep.h"

#include "hostapi/FourCC.h"
#include "hostapi/Message.h"
#include "plugin/command/Action.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

Outcome PlayImageSize(double width, double height, double resolution) {
  action::Calls calls({ControlSuite(), DescriptorSuite()});
  action::Descriptor event;
  // Play needs a place for the host's reply; its contents are not read.
  action::Descriptor reply;
  calls.Make(event)
      .PutUnitFloat(event, code::kWidth, code::kUnitDistance, width)
      .PutUnitFloat(event, code::kHeight, code::kUnitDistance, height)
      .PutUnitFloat(event, code::kResolution, code::kUnitResolution, resolution)
      // Both dimensions are given, so the host must not constrain them.
      .PutBoolean(event, code::kConstrainProportions, false)
      .PutEnumerated(event, code::kInterpolation, code::kInterpolationType, code::kBicubic)
      .Play(reply, code::kImageSizeEvent, event, play::kSilent);
  return Outcome::FromCode(calls.Code());
}

}  // namespace tervane
