// Progress on stderr, drawn only when stderr is a terminal: a bar for the
// Image Size steps of a run (the total comes from the dry run before it),
// and a batch's files done of all with the time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "host/core/Host.h"

namespace tervane::cli {

class ProgressBar {
 public:
  // Draws nothing unless `enabled` and stderr is a terminal. `prefix` goes
  // before the bar (a batch's progress).
  ProgressBar(size_t total, bool enabled, std::string prefix = "");
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // One Image Size has been received.
  void Step(const host::ImageSizeRecord& record);
  // Clears the bar, so that what follows starts on a clean line.
  void Finish();

 private:
  size_t total_;
  size_t done_ = 0;
  bool active_;
  std::string prefix_;
};

// "3 of 40 files, about 1 min 5 s left": the time left estimated from the
// files done so far (none before the first).
std::string BatchProgressText(size_t done, size_t total, double elapsedSeconds);

// A batch's progress line: the files done of all and the time left.
class BatchProgress {
 public:
  // Draws nothing unless `enabled` and stderr is a terminal.
  BatchProgress(size_t total, bool enabled);
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  bool Active() const { return active_; }
  // The line as it stands, for a file's own bar to carry.
  std::string Text() const;
  // One more file is done.
  void FileDone();
  // Draws the line, or clears it so that a report starts on a clean line.
  void Draw();
  void Clear();

 private:
  size_t total_;
  size_t done_ = 0;
  bool active_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tervane::cli
