#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tervane::cli {

namespace {
constexpr size_t kBarWidth = 30;
}

ProgressBar::ProgressBar(size_t total, bool enabled)
    : total_(total), active_(enabled && total > 0 && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Step(const host::ImageSizeRecord& record) {
  if (!active_) return;
  ++done_;
  // A run can take more steps than the dry run foresaw only if the two
  // differ; the bar then stays full rather than overflowing.
  const size_t shown = std::min(done_, total_);
  const size_t filled = shown * kBarWidth / total_;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  std::fprintf(stderr, "\rImage Size %zu/%zu [%s] %lld x %lld\033[K", shown, total_, bar.c_str(),
               static_cast<long long>(record.pixelWidth),
               static_cast<long long>(record.pixelHeight));
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!active_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  active_ = false;
}

}  // namespace tervane::cli
