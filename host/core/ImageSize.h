// The editor's Image Size event as the host plays it, in two halves: the
// request (the descriptor's entries checked and its distances turned into a
// pixel target) and applying it (the memory budget, the resample, the
// document's history).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Descriptor.h"
#include "host/core/Document.h"
#include "host/core/HostDiagnostics.h"
#include "host/core/MemoryBudget.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

// One Image Size as the host received it.
struct ImageSizeRecord {
  std::optional<UnitFloatValue> width;   // 'Wdth' as received, when present
  std::optional<UnitFloatValue> height;  // 'Hght'
  std::optional<double> resolution;      // 'Rslt', when present
  bool constrainProportions = false;
  int32_t playOption = 0;
  int64_t pixelWidth = 0;  // the counts worked out; 0 when they could not be
  int64_t pixelHeight = 0;
  Result answer = 0;
  // Why the memory budget does not take it, in words: the reason it was
  // refused, or, for a budget that only notes (a dry run's), the reason it
  // would have been.
  std::string overBudget;
};

// What an Image Size asks of a document, in pixels.
struct ImageSizeTarget {
  int64_t width = 0;
  int64_t height = 0;
  double resolution = 0.0;  // pixels per inch
};

// The request: `record` takes the entries as received and, when they can be
// worked out, the pixel counts. Every entry present must have its type and
// unit; distances are 1/72 inch at the resolution ('Rslt', or the
// document's) or pixels, rounded to nearest, and must come to 1 to
// kMaxDimension; a missing dimension keeps its pixels or, with constrained
// proportions, follows the other. The target, or the code that refuses it
// (kNoDocument without a document).
struct ImageSizeRequest {
  std::optional<ImageSizeTarget> target;
  Result refusal = 0;
};
ImageSizeRequest ReadImageSizeRequest(const Descriptor& descriptor, const Document* document,
                                      ImageSizeRecord& record);

// The memory the documents of a session may hold, and whether Image Size
// refuses a step over it or only notes it (a dry run).
struct ImageSizeBudget {
  std::optional<MemoryBudget> budget;
  bool refuse = true;
};

// Applies `target` to `document`: a new size is checked against the budget
// beside what `documents` hold (the reason noted in `record.overBudget`) and
// resampled; the change joins the document's history. The answer.
// The bytes the documents hold: every raster once (a pending step counts its
// rows and the rasters it is computed from).
int64_t HeldBytes(const std::vector<std::unique_ptr<Document>>& documents);

// `number` is the Image Size's among the host's calls, which a failure found
// later, when a pending step's pixels are computed, names. The pixels are
// computed at once where the history keeps the state whole (a document that
// keeps undo states, outside a suspension); otherwise the step is pending.
Result ApplyImageSize(Document& document, const ImageSizeTarget& target,
                      const std::vector<std::unique_ptr<Document>>& documents,
                      const ImageSizeBudget& budget, HostDiagnostics& diagnostics,
                      ImageSizeRecord& record, int64_t number);

}  // namespace tervane::host
