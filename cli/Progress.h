// A progress bar on stderr for the Image Size steps of a run, drawn only when
// stderr is a terminal; the total comes from the dry run before it.
#pragma once

#include <cstddef>

#include "host/core/Host.h"

namespace tervane::cli {

class ProgressBar {
 public:
  // Draws nothing unless `enabled` and stderr is a terminal.
  ProgressBar(size_t total, bool enabled);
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
};

}  // namespace tervane::cli
