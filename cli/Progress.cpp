/*
 * Keeps one line of stderr up to date by returning to its start, writing over it and erasing what
 * is left of the longer text before. ProgressBar shows the steps of one run, BatchProgress the
 * files of a batch with an estimate of the time left. Both decide in the constructor whether they
 * draw at all, and both wipe their line on destruction, so an exception that unwinds them leaves
 * no half-drawn text.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace tervane::cli {

namespace {
constexpr size_t kBarWidth = 30;
}

// An inactive bar ignores every call; requiring total > 0 also keeps the division in Step from
// dividing by zero.
ProgressBar::ProgressBar(size_t total, bool enabled, std::string prefix)
    : total_(total),
      active_(enabled && total > 0 && isatty(STDERR_FILENO) == 1),
      prefix_(std::move(prefix)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Step(const host::ImageSizeRecord& record) {
  if (!active_) return;
  ++done_;
  // A run can take more steps than the dry run foresaw only if the two
  // differ; the bar then stays full rather than overflowing.
  const size_t shown = std::min(done_, total_);
  // Integer division rounds down, so the bar is full only at the last step: 7 of 40 gives 7 * 30 /
  // 40 = 5 marks and 25 dots.
  const size_t filled = shown * kBarWidth / total_;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  std::fprintf(stderr, "\r%sImage Size %zu/%zu [%s] %lld x %lld\033[K", prefix_.c_str(), shown,
               total_, bar.c_str(), static_cast<long long>(record.pixelWidth),
               static_cast<long long>(record.pixelHeight));
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!active_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  // Finishing is final: later steps draw nothing, and the destructor's call does nothing more.
  active_ = false;
}

std::string BatchProgressText(size_t done, size_t total, double elapsedSeconds) {
  std::string text =
      std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " file" : " files");
  // Guards the division by done, and the unsigned total - done against wrapping round.
  if (done == 0 || done >= total) return text;
  // Average time per file times the files left: 4 of 10 after 60 s gives 60 / 4 * 6 = 90, shown as
  // "1 min 30 s".
  const auto left = static_cast<long long>(
      std::llround(elapsedSeconds / static_cast<double>(done) * static_cast<double>(total - done)));
  std::string time;
  if (left >= 3600) {
    // Leftover seconds are dropped here: 7385 s reads "2 h 3 min".
    time = std::to_string(left / 3600) + " h " + std::to_string(left % 3600 / 60) + " min";
  } else if (left >= 60) {
    time = std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s";
  } else if (left >= 1) {
    time = std::to_string(left) + " s";
  } else {
    return text + ", less than a second left";
  }
  return text + ", about " + time + " left";
}

// A batch of one file gets no line of its own.
BatchProgress::BatchProgress(size_t total, bool enabled)
    : total_(total),
      active_(enabled && total > 1 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

BatchProgress::~BatchProgress() { Clear(); }

std::string BatchProgress::Text() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return BatchProgressText(done_, total_, elapsed.count());
}

void BatchProgress::FileDone() { ++done_; }

void BatchProgress::Draw() {
  if (!active_) return;
  std::fprintf(stderr, "\r%s\033[K", Text().c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void BatchProgress::Clear() {
  // Erases only a line that Draw put there, so other output on the current line is left alone.
  if (!active_ || !drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tervane::cli
