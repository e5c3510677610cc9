// The action system of the host: the documents and their target, the events
// it plays (the editor's Image Size, the plug-in's own event through "Do
// It"), the history suspension, and the actions recorded after "Do It".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/ActionObjects.h"
#include "host/core/Descriptor.h"
#include "host/core/Document.h"
#include "host/core/HostDiagnostics.h"
#include "host/core/ImageSize.h"
#include "host/core/MemoryBudget.h"
#include "host/core/PluginLifecycle.h"
#include "host/core/Recording.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

class ActionSystem {
 public:
  ActionSystem(PluginLifecycle& lifecycle, ActionObjects& objects, HostDiagnostics& diagnostics);
  ActionSystem(const ActionSystem&) = delete;
  ActionSystem& operator=(const ActionSystem&) = delete;

  // --- Documents ------------------------------------------------------------
  // A new document of geometry only; it becomes the target. Throws
  // std::invalid_argument for a size or resolution no document can have.
  Document& OpenDocument(const DocumentDescription& description);
  // A new document over a given raster; it becomes the target.
  Document& OpenDocument(std::shared_ptr<const Raster> raster, double resolution,
                         FourCC mode = code::kModeRGB, int32_t depth = 8,
                         std::string name = "Untitled");
  Document* TargetDocument() const { return target_; }
  // Null: no target document.
  void SetTargetDocument(Document* document);
  void CloseDocument(Document& document);
  const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }
  // The target document's properties as the action system answers them:
  // 'Wdth' and 'Hght' in 1/72 inch, 'Rslt', 'Md  ', 'Dpth'. nullopt without one.
  std::optional<Descriptor> DocumentProperties() const;
  // Undo and redo on the target document; false when there is nothing to do.
  bool Undo();
  bool Redo();
  std::vector<HistoryState> HistoryStates() const;

  // --- Events ---------------------------------------------------------------
  // "Do It" with a copy of `descriptor` (none when null). After a 0, the
  // descriptor the plug-in left in the action parameters is recorded; the host
  // takes whatever the plug-in left there and frees it.
  Result DoIt(int32_t playOption, const Descriptor* descriptor = nullptr);
  // The record option the plug-in left after the last "Do It".
  int32_t LastRecordOption() const { return lastRecordOption_; }
  // Plays an event of the host: 'ImgS' on the target document, or the
  // plug-in's own event (the identity's event), which runs its "Do It".
  Result PlayEvent(FourCC event, const Descriptor* descriptor, int32_t playOption);
  // Every Image Size received, refused ones too.
  const std::vector<ImageSizeRecord>& ImageSizeLog() const { return imageSizeLog_; }
  // Called with each record as it is added (a progress display, for example).
  void SetImageSizeObserver(std::function<void(const ImageSizeRecord&)> observer) {
    imageSizeObserver_ = std::move(observer);
  }
  // The most Image Size events the host plays from now on, counted over
  // every run until the next call; the first one past it is refused with
  // hostcode::kImageSizeRefused before it is looked at, so a schedule of any
  // length costs no more than the limit. nullopt (the default): no limit.
  void SetImageSizeLimit(std::optional<int64_t> limit) {
    imageSizeLimit_ = limit;
    imageSizesPlayed_ = 0;
    imageSizeLimitReached_ = false;
  }
  // Whether an Image Size was refused for the limit since it was set.
  bool ImageSizeLimitReached() const { return imageSizeLimitReached_; }
  // The memory the documents may hold; none (the default) limits nothing
  // but the pixel counts. An Image Size whose raster would not fit in it is
  // refused with hostcode::kOutOfMemory before a pixel moves, its record
  // saying why; with `refuse` false it is done all the same and the record
  // says why it would not have been (a dry run on geometry, which reports
  // the limits in an order of its own).
  void SetMemoryBudget(std::optional<MemoryBudget> budget, bool refuse = true) {
    imageSizeBudget_ = ImageSizeBudget{budget, refuse};
  }

  // --- Recorded actions -----------------------------------------------------
  const std::vector<RecordedAction>& Recordings() const { return recordings_; }
  const RecordedAction* LastRecording() const;
  void ClearRecordings() { recordings_.clear(); }
  // Plays a recorded action: "Do It" with play option 2 and a copy of its
  // descriptor for the plug-in's event; other events as PlayEvent.
  Result PlayRecording(const RecordedAction& action);

  // --- The work of the action control suite's entries ---------------------------
  Result ControlPlay(DescriptorRef* result, FourCC event, DescriptorRef descriptor,
                     int32_t playOption);
  Result ControlGet(DescriptorRef* result, ReferenceRef reference);
  Result ControlSuspendHistory(ReferenceRef reference, SuspendedProc procedure, void* data,
                               StringRef name);

 private:
  // After "Do It": what the plug-in left in the action parameters is
  // recorded (after a 0) and taken, and the rules of who frees what are
  // checked on the descriptor it was handed.
  void SettleActionParameters(const ActionParameters& parameters, DescriptorRef incoming,
                              Result answer);
  Result ImageSize(const Descriptor& descriptor, int32_t playOption);

  PluginLifecycle& lifecycle_;
  ActionObjects& objects_;
  HostDiagnostics& diagnostics_;

  int32_t lastRecordOption_ = 0;
  std::vector<std::unique_ptr<Document>> documents_;
  Document* target_ = nullptr;
  std::vector<ImageSizeRecord> imageSizeLog_;
  std::function<void(const ImageSizeRecord&)> imageSizeObserver_;
  ImageSizeBudget imageSizeBudget_;
  std::optional<int64_t> imageSizeLimit_;
  int64_t imageSizesPlayed_ = 0;
  bool imageSizeLimitReached_ = false;
  std::vector<RecordedAction> recordings_;
};

}  // namespace tervane::host
