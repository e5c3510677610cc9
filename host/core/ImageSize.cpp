/*
 * Turns an Image Size descriptor into a pixel target, then carries that target out on a document.
 * ReadImageSizeRequest checks, converts and rounds without changing the document, and the
 * ImageSizeTarget it returns is what ApplyImageSize takes. ApplyImageSize works on its own copy of
 * the document's state and hands it to Document::Change last, so a refusal or a caught exception
 * leaves the history as it was. BudgetRefusal stands between the two: it adds the cost of the step
 * to the HeldBytes of the open documents.
 */
#include "host/core/ImageSize.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <variant>

#include "host/core/HostCodes.h"

namespace tervane::host {

namespace {
constexpr double kUnitsPerInch = 72.0;

// A pixel count from a value as received: 1/72 inch at `resolution`, or
// pixels. nullopt when it is not finite, below 1 or above the maximum after
// rounding to nearest.
std::optional<int64_t> PixelCount(double pixels) {
  // NaN has to go first: it compares false with both bounds below, so it would pass them and reach
  // an integer cast that is undefined for it.
  if (!std::isfinite(pixels)) return std::nullopt;
  // The range is tested on the rounded value, so 0.5 becomes 1 and is taken while 0.49 becomes 0
  // and is refused.
  const double rounded = std::round(pixels);
  if (rounded < 1.0 || rounded > static_cast<double>(kMaxDimension)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

ImageSizeRequest Refused(Result code) { return ImageSizeRequest{std::nullopt, code}; }

}  // namespace

int64_t HeldBytes(const std::vector<std::unique_ptr<Document>>& documents) {
  int64_t held = 0;
  // Rasters are told apart by address, not by content. If one document lists A (10 bytes) and
  // another lists A and B (5 bytes), the sum is 15, not 25.
  std::vector<const Raster*> counted;
  for (const std::unique_ptr<Document>& open : documents) {
    for (const Raster* raster : open->HeldRasters()) {
      if (std::find(counted.begin(), counted.end(), raster) != counted.end()) continue;
      counted.push_back(raster);
      held += raster->HeldBytes();
    }
  }
  return held;
}

namespace {

// Why an Image Size of `document` to `width` x `height` does not fit in the
// budget beside what `documents` hold, or nullopt.
std::optional<std::string> BudgetRefusal(const Document& document, int64_t width, int64_t height,
                                         const std::vector<std::unique_ptr<Document>>& documents,
                                         const MemoryBudget& budget) {
  const Raster& source = *document.Pixels();
  const PixelLayout layout = source.Layout();
  // Where the history keeps no states, a step is pulled in bands and holds
  // only the rows its kernel reads; elsewhere it is made whole.
  const bool streamed = layout.Streams() && !document.KeepsUndoStates();
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // The limit for one raster applies only to a result that is made whole; a streamed step goes
  // straight to the session check below.
  if (!streamed) {
    // The result is measured in the layout that resampling gives, which need not be the source's.
    // With a limit of 1000 bytes, a result of 500 passes and one of 501 is refused.
    const int64_t result = layout.Resampled().HeldBytes(width, height);
    if (result > budget.RasterBytes()) {
      return "Image Size to " + size + " would make an image of " + ByteText(result) +
             ", more than the " + ByteText(budget.RasterBytes()) +
             " one image may take (half of the memory limit of " + ByteText(budget.sessionBytes) +
             ")";
    }
  }
  // What every document holds now, each raster once (a pending step's
  // rows, and the rasters it is computed from), and what the step adds.
  const int64_t held = HeldBytes(documents);
  // The cost depends on both the old and the new size. It must be worked out for the same mode,
  // streamed or whole, that the step will run in, or the check would be about a different
  // computation.
  const int64_t step = streamed
                           ? layout.StepBytes(source.Width(), source.Height(), width, height)
                           : layout.ResampleBytes(source.Width(), source.Height(), width, height);
  // Landing exactly on the limit fits: 600 held and a step of 400 pass a limit of 1000, a step of
  // 401 does not.
  if (held + step > budget.sessionBytes) {
    return "Image Size to " + size + " would take " + ByteText(step) + " beside the " +
           ByteText(held) + " the documents hold, " + ByteText(held + step) +
           " in all, more than the memory limit of " + ByteText(budget.sessionBytes);
  }
  return std::nullopt;
}
}  // namespace

ImageSizeRequest ReadImageSizeRequest(const Descriptor& descriptor, const Document* target,
                                      ImageSizeRecord& record) {
  // The record is filled before the first check, so a refused request, even one without a
  // document, still shows what was received.
  record.width = descriptor.GetUnitFloat(code::kWidth);
  record.height = descriptor.GetUnitFloat(code::kHeight);
  record.resolution = descriptor.GetFloat(code::kResolution);
  record.constrainProportions = descriptor.GetBoolean(code::kConstrainProportions).value_or(false);
  if (target == nullptr) return Refused(hostcode::kNoDocument);
  const Document& document = *target;

  // Every entry that is present must have its type and unit.
  for (FourCC key : {code::kWidth, code::kHeight}) {
    if (const DescriptorEntry* entry = descriptor.Find(key)) {
      if (entry->Type() != EntryType::UnitFloat) return Refused(hostcode::kWrongType);
      // The type test above has to come first, since std::get throws when the variant holds
      // another alternative.
      const FourCC unit = std::get<UnitFloatValue>(entry->value).unit;
      if (unit != code::kUnitDistance && unit != code::kUnitPixels) {
        return Refused(hostcode::kBadParameter);
      }
    }
  }
  if (const DescriptorEntry* entry = descriptor.Find(code::kResolution)) {
    // Resolution may come as a bare number or with its unit, unlike width and height, which must
    // carry one. A bare number is taken as it is.
    if (entry->Type() == EntryType::UnitFloat) {
      if (std::get<UnitFloatValue>(entry->value).unit != code::kUnitResolution) {
        return Refused(hostcode::kBadParameter);
      }
    } else if (entry->Type() != EntryType::Float) {
      return Refused(hostcode::kWrongType);
    }
  }
  if (const DescriptorEntry* entry = descriptor.Find(code::kConstrainProportions)) {
    if (entry->Type() != EntryType::Boolean) return Refused(hostcode::kWrongType);
  }
  if (const DescriptorEntry* entry = descriptor.Find(code::kInterpolation)) {
    // Only bicubic resampling is offered.
    if (entry->Type() != EntryType::Enumerated) return Refused(hostcode::kWrongType);
    if (std::get<EnumeratedValue>(entry->value) !=
        EnumeratedValue{code::kInterpolationType, code::kBicubic}) {
      return Refused(hostcode::kBadParameter);
    }
  }

  // Checked even when both sizes are in pixels and need no conversion, because the value also
  // becomes the document's new resolution.
  const double resolution = record.resolution.value_or(document.Resolution());
  if (!std::isfinite(resolution) || resolution <= 0.0) {
    return Refused(hostcode::kImageSizeRefused);
  }
  // A distance of 144 at a resolution of 300 gives 144 * 300 / 72 = 600 pixels; a size in pixels
  // is only rounded.
  const auto toPixels = [&](const UnitFloatValue& size) {
    return size.unit == code::kUnitPixels ? PixelCount(size.value)
                                          : PixelCount(size.value * resolution / kUnitsPerInch);
  };

  std::optional<int64_t> width;
  std::optional<int64_t> height;
  if (record.width) {
    width = toPixels(*record.width);
    if (!width) return Refused(hostcode::kImageSizeRefused);
  }
  if (record.height) {
    height = toPixels(*record.height);
    if (!height) return Refused(hostcode::kImageSizeRefused);
  }
  // A missing dimension keeps its pixels, or follows the other in proportion.
  if (!width) {
    // For a document of 800 x 400 and a height of 600, constrained proportions give 600 * 800 /
    // 400 = 1200. The proportion starts from the rounded height, not from the distance received.
    width = height && record.constrainProportions
                ? PixelCount(static_cast<double>(*height) * static_cast<double>(document.Width()) /
                             static_cast<double>(document.Height()))
                : std::optional<int64_t>(document.Width());
    // A followed dimension can leave the range although the given one was inside it: height 4 on a
    // document of 100 x 1000 gives 0.4, which rounds to 0.
    if (!width) return Refused(hostcode::kImageSizeRefused);
  }
  if (!height) {
    // Asks `record.width`, not `width`, which is always filled by now. Without a received width
    // there is nothing to follow, and the height keeps the document's own.
    height = record.width && record.constrainProportions
                 ? PixelCount(static_cast<double>(*width) * static_cast<double>(document.Height()) /
                              static_cast<double>(document.Width()))
                 : std::optional<int64_t>(document.Height());
    if (!height) return Refused(hostcode::kImageSizeRefused);
  }
  record.pixelWidth = *width;
  record.pixelHeight = *height;
  return ImageSizeRequest{ImageSizeTarget{*width, *height, resolution}, 0};
}

Result ApplyImageSize(Document& document, const ImageSizeTarget& target,
                      const std::vector<std::unique_ptr<Document>>& documents,
                      const ImageSizeBudget& budget, HostDiagnostics& diagnostics,
                      ImageSizeRecord& record, int64_t number) {
  DocumentState next = document.State();
  next.resolution = target.resolution;
  // A change of resolution alone skips the budget and the resampling but still becomes a history
  // state below.
  if (target.width != next.width || target.height != next.height) {
    if (budget.budget) {
      if (std::optional<std::string> refusal =
              BudgetRefusal(document, target.width, target.height, documents, *budget.budget)) {
        // The reason is kept in both modes; when the budget only notes, the step goes on as if it
        // had fitted.
        record.overBudget = std::move(*refusal);
        if (budget.refuse) return hostcode::kOutOfMemory;
      }
    }
    // Covers the making of the step and its immediate computation. Only `next` has been touched so
    // far, so a failure here drops the copy and nothing else.
    try {
      next.raster = next.raster->ResampleStep(target.width, target.height, number);
      if (!document.Suspended() && document.KeepsUndoStates()) next.raster->Materialise();
    } catch (const std::exception& error) {
      diagnostics.ReportMisbehaviour("control.Play",
                                     std::string("host failure: Image Size: ") + error.what());
      return hostcode::kHostFailure;
    }
    // Set only once the new raster exists, so that the state's size and its raster change
    // together.
    next.width = target.width;
    next.height = target.height;
  }
  document.Change(std::move(next), kImageSizeStateName);
  return result::kNoError;
}

}  // namespace tervane::host
