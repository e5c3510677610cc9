// SIGINT, SIGTERM and SIGHUP during a batch whose files run in processes of
// their own. The parent passes the signal on to its workers and waits for
// them, so that it can say which files were finished and which were not; a
// worker ends with its parent however the parent ends (a parent-death
// signal), so no worker goes on writing after the batch is gone.
#pragma once

#include <sys/types.h>

#include <string>

namespace tervane::cli {

class StopSignals {
 public:
  // The most workers that can be known at once: one per file at a time.
  static constexpr int kMaxWorkers = 256;

  // Takes SIGINT, SIGTERM and SIGHUP, unless the process ignores them.
  StopSignals();
  // Puts back what the process had.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal that came, or 0.
  static int Received();

  // fork(), with the stop signals held from before the fork until the new
  // worker is known, so that no signal finds the parent unable to pass it on.
  // In the worker (0 returned) the dispositions are the default again, the
  // worker gets SIGTERM when its parent ends, and a parent that is already
  // gone ends it at once. Returns -1 with errno when fork fails.
  pid_t Fork();
  // A worker that has been waited for.
  void Forget(pid_t worker);
  // Sends SIGTERM to every known worker: the parent failed on its own.
  void StopWorkers();
};

// "SIGTERM (Terminated)"
std::string SignalName(int signal);

}  // namespace tervane::cli
