// A document of the substitute host: an integer pixel size, a resolution, a
// colour mode, a depth and an immutable raster, with its history. Every state
// the history keeps shares its raster, so undo and redo only swap pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Raster.h"
#include "hostapi/FourCC.h"

namespace tervane::host {

// What a new document is opened from.
struct DocumentDescription {
  int64_t width = 0;         // pixels
  int64_t height = 0;        // pixels
  double resolution = 72.0;  // pixels per inch
  FourCC mode = code::kModeRGB;
  int32_t depth = 8;  // bits per channel
  std::string name = "Untitled";
};

struct DocumentState {
  int64_t width = 0;
  int64_t height = 0;
  double resolution = 72.0;
  FourCC mode = code::kModeRGB;
  int32_t depth = 8;
  std::shared_ptr<const Raster> raster;

  // Same size, resolution, mode, depth and the very same raster.
  friend bool operator==(const DocumentState&, const DocumentState&) = default;
};

struct HistoryState {
  std::string name;
  DocumentState state;
};

// Names of the history states the host makes of its own; a plug-in's
// suspended procedure makes a state named by the plug-in's identity.
inline constexpr const char kOpenStateName[] = "Open";
inline constexpr const char kImageSizeStateName[] = "Image Size";

class Document {
 public:
  // Throws std::invalid_argument for a size outside 1 to kMaxDimension, a
  // resolution that is not finite and positive, a missing raster or one of
  // another size.
  Document(std::string name, DocumentState initial);

  const std::string& Name() const { return name_; }
  const DocumentState& State() const { return current_; }
  int64_t Width() const { return current_.width; }
  int64_t Height() const { return current_.height; }
  double Resolution() const { return current_.resolution; }
  FourCC Mode() const { return current_.mode; }
  int32_t Depth() const { return current_.depth; }
  const std::shared_ptr<const Raster>& Pixels() const { return current_.raster; }

  // Makes `next` the document's state. Outside a suspension it becomes a
  // history state of its own named `stateName`; inside one it joins the
  // suspension's state. No change, no state.
  void Change(DocumentState next, const std::string& stateName);

  // History suspension: everything changed until the matching Resume forms
  // one state. Resume(true, name) keeps the changes (one state named `name`
  // when the outermost suspension ends and something changed); Resume(false)
  // puts the document back exactly as it was at the matching Suspend.
  void Suspend();
  void Resume(bool keep, const std::string& stateName);
  bool Suspended() const { return !suspensions_.empty(); }

  // Undo and redo move over the history states; false when there is nothing
  // to undo or redo (and during a suspension).
  bool Undo();
  bool Redo();
  // Every state from the opening one, oldest first; CurrentState() is the
  // index of the one the document shows.
  const std::vector<HistoryState>& HistoryStates() const { return history_; }
  size_t CurrentState() const { return position_; }

  // The most states kept before the current one, for undo; nullopt (the
  // default) keeps them all. The oldest go first. A run that will never undo
  // keeps none (0): each state holds a whole raster.
  void SetUndoLimit(std::optional<size_t> limit);
  // Whether the history keeps states to undo to, each of which is a whole
  // raster; a document that keeps none may hold pending steps.
  bool KeepsUndoStates() const { return !undoLimit_ || *undoLimit_ > 0; }
  // Every raster the document holds: its states', the current one's and
  // those kept for open suspensions, each once.
  std::vector<const Raster*> HeldRasters() const;

 private:
  std::string name_;
  DocumentState current_;
  std::vector<HistoryState> history_;
  size_t position_ = 0;
  std::vector<DocumentState> suspensions_;  // the state at each open Suspend
  std::optional<size_t> undoLimit_;

  void PushState(const std::string& stateName);
  void TrimHistory();
};

}  // namespace tervane::host
