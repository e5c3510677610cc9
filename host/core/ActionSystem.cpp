// The action system's work: documents and their properties, "Do It" and the
// recording it leaves, the Image Size event, the history suspension, and
// playing recorded actions.
#include "host/core/ActionSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tervane::host {

namespace {
constexpr double kUnitsPerInch = 72.0;

// A code for a 16-bit answer: those that do not fit become kEventFailed.
Result Narrow16(Result code) {
  // Both ends are inclusive: 32767 passes unchanged, while 40000 would change its value when cut
  // to 16 bits and so becomes kEventFailed.
  if (code >= std::numeric_limits<int16_t>::min() && code <= std::numeric_limits<int16_t>::max()) {
    return code;
  }
  return hostcode::kEventFailed;
}

}  // namespace

// The three collaborators are held by reference, so they must outlive this object.
ActionSystem::ActionSystem(PluginLifecycle& lifecycle, ActionObjects& objects,
                           HostDiagnostics& diagnostics)
    : lifecycle_(lifecycle), objects_(objects), diagnostics_(diagnostics) {}

// --- Documents ---------------------------------------------------------------

Document& ActionSystem::OpenDocument(const DocumentDescription& description) {
  // The sides are checked before a raster is built from them. The resolution is left to Document's
  // constructor, which throws the same exception type for a bad one.
  if (description.width < 1 || description.height < 1 || description.width > kMaxDimension ||
      description.height > kMaxDimension) {
    throw std::invalid_argument("a document must be 1 to " + std::to_string(kMaxDimension) +
                                " pixels a side");
  }
  return OpenDocument(std::make_shared<GeometryRaster>(description.width, description.height),
                      description.resolution, description.mode, description.depth,
                      description.name);
}

Document& ActionSystem::OpenDocument(std::shared_ptr<const Raster> raster, double resolution,
                                     FourCC mode, int32_t depth, std::string name) {
  if (raster == nullptr) throw std::invalid_argument("a document needs a raster");
  DocumentState state;
  // Taking the size from the raster keeps the two in agreement, which Document's constructor
  // insists on. It must be read before the pointer is moved into the state.
  state.width = raster->Width();
  state.height = raster->Height();
  state.resolution = resolution;
  state.mode = mode;
  state.depth = depth;
  state.raster = std::move(raster);
  // A bad state makes Document's constructor throw before the list grows, so the open documents
  // and the target stay as they were. Holding documents by unique_ptr keeps their addresses fixed
  // when the vector reallocates, so target_ and the returned reference stay valid until the
  // document is closed.
  documents_.push_back(std::make_unique<Document>(std::move(name), std::move(state)));
  target_ = documents_.back().get();
  return *target_;
}

void ActionSystem::SetTargetDocument(Document* document) {
  // Ownership is tested by comparing addresses with the open documents; the pointer itself is not
  // dereferenced.
  if (document != nullptr &&
      std::none_of(documents_.begin(), documents_.end(),
                   [&](const std::unique_ptr<Document>& open) { return open.get() == document; })) {
    throw std::invalid_argument("not a document of this host");
  }
  target_ = document;
}

void ActionSystem::CloseDocument(Document& document) {
  auto it =
      std::find_if(documents_.begin(), documents_.end(),
                   [&](const std::unique_ptr<Document>& open) { return open.get() == &document; });
  if (it == documents_.end()) throw std::invalid_argument("not a document of this host");
  // ControlSuspendHistory keeps a reference to its document while the plug-in's procedure runs.
  // Refusing to close a suspended document keeps that reference valid until Resume.
  if ((*it)->Suspended()) throw std::logic_error("the document's history is suspended");
  // No other document takes over: after its target is closed, the host has none until one is
  // opened or set.
  if (target_ == it->get()) target_ = nullptr;
  documents_.erase(it);
}

std::optional<Descriptor> ActionSystem::DocumentProperties() const {
  if (target_ == nullptr) return std::nullopt;
  const double resolution = target_->Resolution();
  Descriptor properties;
  // Pixels divided by pixels per inch give inches, and 72 units make an inch: 2000 pixels at 300
  // per inch give 2000 * 72 / 300 = 480. The divisor cannot be zero, since Document rejects a
  // resolution that is not finite and positive.
  properties.PutUnitFloat(code::kWidth, code::kUnitDistance,
                          static_cast<double>(target_->Width()) * kUnitsPerInch / resolution);
  properties.PutUnitFloat(code::kHeight, code::kUnitDistance,
                          static_cast<double>(target_->Height()) * kUnitsPerInch / resolution);
  properties.PutUnitFloat(code::kResolution, code::kUnitResolution, resolution);
  properties.PutEnumerated(code::kMode, code::kModeType, target_->Mode());
  properties.PutInteger(code::kDepth, target_->Depth());
  return properties;
}

bool ActionSystem::Undo() { return target_ != nullptr && target_->Undo(); }

bool ActionSystem::Redo() { return target_ != nullptr && target_->Redo(); }

std::vector<HistoryState> ActionSystem::HistoryStates() const {
  if (target_ == nullptr) return {};
  return target_->HistoryStates();
}

// --- Events ------------------------------------------------------------------

Result ActionSystem::DoIt(int32_t playOption, const Descriptor* descriptor) {
  // The descriptor handed in is the plug-in's to free when it replaces it.
  const DescriptorRef incoming =
      descriptor != nullptr ? objects_.NewDescriptor(*descriptor, Owner::Handed) : nullptr;
  // The parameters start out holding the handed descriptor, so SettleActionParameters can compare
  // handles afterwards to tell whether the plug-in replaced it.
  ActionParameters parameters{playOption, 0, incoming};
  Result answer;
  try {
    answer = lifecycle_.Call(caller::kPhotoshop, selector::kDoIt, &parameters, [&](Result code) {
      SettleActionParameters(parameters, incoming, code);
    });
  } catch (...) {
    // A call that throws must not leave the handed descriptor live, so it is taken back here.
    // lastRecordOption_ then keeps the value of the previous run.
    if (incoming != nullptr) objects_.TakeDescriptor(incoming);
    throw;
  }
  lastRecordOption_ = parameters.recordInfo;
  return answer;
}

// Comparing the handle left behind with the one handed in picks the case. The same handle, still
// live, is recorded and taken; the same handle, already freed, is reported. A different one is
// taken in its place, and null simply means that there is nothing to record.
void ActionSystem::SettleActionParameters(const ActionParameters& parameters,
                                          DescriptorRef incoming, Result answer) {
  const FourCC event = lifecycle_.Identity().event;
  const DescriptorRef left = parameters.descriptor;
  // Null here, with a non-null incoming, means the descriptor was already freed during the call.
  const LiveDescriptor* handed = incoming != nullptr ? objects_.FindDescriptor(incoming) : nullptr;
  if (left != incoming) {
    // Replaced: the one handed in should be gone. One the plug-in asked to
    // free but the host did not take back stays the plug-in's, as any
    // refused free does; one it never freed is a leak in the editor, and
    // stays outstanding.
    if (handed != nullptr) {
      if (!handed->freeRequested) {
        diagnostics_.ReportMisbehaviour(
            "Do It", "replaced the descriptor it was handed, " + HandleText(FromHandle(incoming)) +
                         ", without freeing it: it is the plug-in's to free before it stores "
                         "its own");
      }
      objects_.GiveToPlugin(incoming);
    }
    if (left != nullptr) {
      // Whatever the plug-in left there is the host's now.
      std::optional<Descriptor> taken = objects_.TakeDescriptor(left);
      if (!taken) {
        diagnostics_.ReportMisbehaviour(
            "Do It", "left " + objects_.DescriptorProblem(left) + " in the action parameters");
      } else if (answer == result::kNoError) {
        // On any other answer the descriptor has still been taken from the plug-in, and its value
        // is dropped unrecorded.
        recordings_.push_back(RecordedAction{event, std::move(*taken)});
      }
    }
  } else if (incoming != nullptr) {
    if (handed == nullptr) {
      // The host frees what the record holds: it would be freed twice.
      diagnostics_.ReportMisbehaviour(
          "Do It", "freed the descriptor it was handed, " + HandleText(FromHandle(incoming)) +
                       ", but left it in the action parameters, where the host frees it again");
    } else {
      // The value has to be copied before the take, because handed points at the live object that
      // the take removes.
      if (answer == result::kNoError) recordings_.push_back(RecordedAction{event, handed->value});
      objects_.TakeDescriptor(incoming);
    }
  }
}

Result ActionSystem::PlayEvent(FourCC event, const Descriptor* descriptor, int32_t playOption) {
  if (event == code::kImageSizeEvent) {
    if (descriptor == nullptr) return hostcode::kBadParameter;
    return ImageSize(*descriptor, playOption);
  }
  // The test against zero keeps a plug-in that declares no event from matching a played event code
  // of 0.
  if (lifecycle_.Identity().event != 0 && event == lifecycle_.Identity().event) {
    if (!lifecycle_.PluginLoaded()) return hostcode::kUnknownEvent;
    return DoIt(playOption, descriptor);
  }
  return hostcode::kUnknownEvent;
}

// The pointer refers into recordings_, so it goes stale when another recording is added or the
// list is cleared.
const RecordedAction* ActionSystem::LastRecording() const {
  return recordings_.empty() ? nullptr : &recordings_.back();
}

Result ActionSystem::PlayRecording(const RecordedAction& action) {
  // The action may itself be an element of recordings_, for example from LastRecording. "Do It"
  // can append to that vector and move its elements, so the descriptor is copied out first.
  const Descriptor copy = action.descriptor;
  return PlayEvent(action.event, &copy, play::kSilent);
}

Result ActionSystem::ImageSize(const Descriptor& descriptor, int32_t playOption) {
  ImageSizeRecord record;
  record.playOption = playOption;
  // Both refusals and the applied case return through this lambda, which sets the answer before
  // logging, so the observer sees the finished record.
  const auto answer = [&](Result code) {
    record.answer = code;
    imageSizeLog_.push_back(record);
    if (imageSizeObserver_) imageSizeObserver_(imageSizeLog_.back());
    return code;
  };
  // Refused events are not counted, but those that fail further down are, as the count rises
  // before the descriptor is read. With a limit of 3, the first three pass and the fourth stops
  // here with the count still at 3.
  if (imageSizeLimit_ && imageSizesPlayed_ >= *imageSizeLimit_) {
    imageSizeLimitReached_ = true;
    return answer(hostcode::kImageSizeRefused);
  }
  ++imageSizesPlayed_;
  const ImageSizeRequest request = ReadImageSizeRequest(descriptor, target_, record);
  if (!request.target) return answer(request.refusal);
  // target_ is dereferenced here, so ReadImageSizeRequest may give a target size only when there
  // is a document. The last argument is the 1-based number this record will get: with 4 records
  // logged it is 5, since answer appends after this call returns.
  return answer(ApplyImageSize(*target_, *request.target, documents_, imageSizeBudget_,
                               diagnostics_, record,
                               static_cast<int64_t>(imageSizeLog_.size()) + 1));
}

// --- Action control suite ------------------------------------------------------

Result ActionSystem::ControlPlay(DescriptorRef* result, FourCC event, DescriptorRef descriptor,
                                 int32_t playOption) {
  // The result is set to null before anything can fail and is not filled later: playing hands no
  // descriptor back.
  if (result != nullptr) *result = nullptr;
  std::optional<Descriptor> parameters;
  if (descriptor != nullptr) {
    const LiveDescriptor* live = objects_.CheckDescriptor("control.Play", descriptor);
    if (live == nullptr) return hostcode::kUnknownHandle;
    // A copy: playing may run code that frees the caller's descriptor.
    parameters = live->value;
  }
  return Narrow16(PlayEvent(event, parameters ? &*parameters : nullptr, playOption));
}

Result ActionSystem::ControlGet(DescriptorRef* result, ReferenceRef reference) {
  // The checks run from the caller's own mistakes to the host's state, so a missing document is
  // answered only for a live reference that names the target. Once the result address is known to
  // be good it is nulled, so later failures leave null there.
  if (result == nullptr) {
    diagnostics_.ReportMisbehaviour("control.Get", "null result address");
    return hostcode::kBadParameter;
  }
  *result = nullptr;
  const LiveReference* live = objects_.CheckReference("control.Get", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (!live->value.NamesTargetDocument()) return hostcode::kBadReference;
  std::optional<Descriptor> properties = DocumentProperties();
  if (!properties) return hostcode::kNoDocument;
  *result = objects_.NewDescriptor(std::move(*properties), Owner::Plugin);
  return result::kNoError;
}

Result ActionSystem::ControlSuspendHistory(ReferenceRef reference, SuspendedProc procedure,
                                           void* data, StringRef name) {
  const LiveReference* live = objects_.CheckReference("control.SuspendHistory", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (procedure == nullptr) {
    diagnostics_.ReportMisbehaviour("control.SuspendHistory", "null procedure");
    return hostcode::kBadParameter;
  }
  if (!live->value.NamesTargetDocument()) return hostcode::kBadReference;
  // A bad name is reported but does not stop the run: the history state takes its name from the
  // plug-in's identity instead.
  if (objects_.FindString(name) == nullptr) {
    diagnostics_.ReportMisbehaviour("control.SuspendHistory",
                                    "name " + HandleText(reinterpret_cast<uintptr_t>(name)) +
                                        " is not a live string the UI hooks gave");
  }
  // Without a document there is no history to suspend; the procedure still
  // runs, so that its own query of the document fails with the reason,
  // rather than the command reporting a run that never happened.
  if (target_ == nullptr) {
    procedure(data);
    return result::kNoError;
  }
  // The procedure may open or select another document and so change target_. Holding the reference
  // makes sure that Resume reaches the document that was suspended.
  Document& document = *target_;
  document.Suspend();
  Result code;
  try {
    code = procedure(data);
  } catch (...) {
    // Suspend and Resume must pair up even when the procedure throws, or the document would stay
    // suspended and refuse undo, redo and closing.
    document.Resume(false, lifecycle_.Identity().name);
    throw;
  }
  // A history that keeps the run's state keeps it whole: its pending steps
  // are computed here, and a step that fails there fails the run.
  if (code == result::kNoError && document.KeepsUndoStates()) {
    // This has to come before Resume, while the snapshot is still there to return to. A failure
    // turns code into kHostFailure, so the run is rolled back like one that failed by itself.
    try {
      document.Pixels()->Materialise();
    } catch (const std::exception& error) {
      diagnostics_.ReportMisbehaviour("control.SuspendHistory",
                                      std::string("host failure: ") + error.what());
      code = hostcode::kHostFailure;
    }
  }
  // A failed run leaves the document as it was before the call.
  document.Resume(code == result::kNoError, lifecycle_.Identity().name);
  // The procedure's own code decides whether the changes are kept; it is not passed on as this
  // call's answer.
  return result::kNoError;
}

}  // namespace tervane::host
