/*
 * Keeps a document's current state beside a linear history with a position in it, and moves
 * between states for undo and redo. Changes are validated first, then either pushed as a new
 * history state or, during a suspension, held in the current state alone. Suspensions form a stack
 * of snapshots, so they can nest, and the outermost Resume adds at most one history state for the
 * whole run.
 */
#include "host/core/Document.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace tervane::host {

namespace {
void CheckState(const DocumentState& state) {
  if (state.width < 1 || state.height < 1 || state.width > kMaxDimension ||
      state.height > kMaxDimension) {
    throw std::invalid_argument("a document must be 1 to " + std::to_string(kMaxDimension) +
                                " pixels a side, not " + std::to_string(state.width) + " x " +
                                std::to_string(state.height));
  }
  // NaN would slip past the comparison with zero, so finiteness is tested as well.
  if (!std::isfinite(state.resolution) || state.resolution <= 0.0) {
    throw std::invalid_argument("a document's resolution must be finite and positive");
  }
  if (state.raster == nullptr) throw std::invalid_argument("a document needs a raster");
  if (state.raster->Width() != state.width || state.raster->Height() != state.height) {
    throw std::invalid_argument("the raster's size is not the document's");
  }
}
}  // namespace

Document::Document(std::string name, DocumentState initial)
    : name_(std::move(name)), current_(std::move(initial)) {
  CheckState(current_);
  history_.push_back(HistoryState{kOpenStateName, current_});
}

void Document::Change(DocumentState next, const std::string& stateName) {
  // Checking before the assignment leaves the document untouched when the new state is refused.
  CheckState(next);
  if (next == current_) return;
  current_ = std::move(next);
  if (Suspended()) return;
  PushState(stateName);
}

void Document::PushState(const std::string& stateName) {
  // A new state drops whatever could have been redone.
  history_.resize(position_ + 1);
  history_.push_back(HistoryState{stateName, current_});
  position_ = history_.size() - 1;
  TrimHistory();
}

void Document::TrimHistory() {
  // The limit counts undo steps, not states: with a limit of 2 and position 5, three states go
  // from the front, leaving position 2.
  if (!undoLimit_ || position_ <= *undoLimit_) return;
  const size_t dropped = position_ - *undoLimit_;
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(dropped));
  position_ -= dropped;
}

void Document::SetUndoLimit(std::optional<size_t> limit) {
  undoLimit_ = limit;
  TrimHistory();
}

std::vector<const Raster*> Document::HeldRasters() const {
  std::vector<const Raster*> rasters;
  const auto add = [&](const DocumentState& state) {
    const Raster* raster = state.raster.get();
    if (std::find(rasters.begin(), rasters.end(), raster) == rasters.end()) {
      rasters.push_back(raster);
    }
  };
  for (const HistoryState& state : history_) add(state.state);
  // During a suspension the current state may not be in the history yet, so it is added
  // separately.
  add(current_);
  for (const DocumentState& state : suspensions_) add(state);
  return rasters;
}

void Document::Suspend() { suspensions_.push_back(current_); }

void Document::Resume(bool keep, const std::string& stateName) {
  if (suspensions_.empty()) throw std::logic_error("Resume without Suspend");
  DocumentState before = std::move(suspensions_.back());
  suspensions_.pop_back();
  if (!keep) {
    current_ = std::move(before);
    return;
  }
  // An inner Resume leaves the push to the outer one, and a run that ends where it began adds no
  // state.
  if (Suspended() || current_ == history_[position_].state) return;
  PushState(stateName);
}

bool Document::Undo() {
  if (Suspended() || position_ == 0) return false;
  --position_;
  current_ = history_[position_].state;
  return true;
}

bool Document::Redo() {
  if (Suspended() || position_ + 1 >= history_.size()) return false;
  ++position_;
  current_ = history_[position_].state;
  return true;
}

}  // namespace tervane::host
