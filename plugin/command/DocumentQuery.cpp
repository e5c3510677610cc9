/*
 * Reads the target document through one chain of host calls: a reference is made, one Get fills a
 * descriptor, and the typed getters copy its values into the caller's record. The chain's code
 * becomes the outcome.
 */
#include "plugin/command/DocumentQuery.h"

#include "hostapi/FourCC.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

void MakeTargetReference(action::Calls& calls, action::Reference& target) {
  calls.Make(target).PutEnumerated(target, code::kDocument, code::kOrdinal, code::kTarget);
}

Outcome QueryDocument(DocumentInfo& document) {
  action::Calls calls({ReferenceSuite(), ControlSuite(), DescriptorSuite()});
  action::Reference target;
  action::Descriptor properties;
  // The units are not examined: sizes are taken in 1/72 inch, the resolution
  // in pixels per inch.
  FourCC unit = 0;
  // Receives the enumeration's type beside the mode value; nothing here reads it.
  FourCC modeType = 0;
  MakeTargetReference(calls, target);
  calls.Get(properties, target)
      .GetUnitFloat(properties, code::kWidth, unit, document.width)
      .GetUnitFloat(properties, code::kHeight, unit, document.height)
      .GetUnitFloat(properties, code::kResolution, unit, document.resolution)
      .GetEnumerated(properties, code::kMode, modeType, document.mode)
      .GetInteger(properties, code::kDepth, document.depth);
  // After a failure `document` can hold a mix of new and earlier values.
  return Outcome::FromCode(calls.Code());
}

}  // namespace tervane
