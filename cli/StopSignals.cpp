#include "cli/StopSignals.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/CommandError.h"

namespace tervane::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

volatile sig_atomic_t received = 0;
// The workers the handler passes a signal on to; 0 is a free place.
std::atomic<pid_t> workers[StopSignals::kMaxWorkers];
struct sigaction previous[kSignalCount];
bool taken[kSignalCount];

void OnStop(int signal) {
  const int saved = errno;
  if (received == 0) received = signal;
  for (std::atomic<pid_t>& worker : workers) {
    const pid_t pid = worker.load(std::memory_order_acquire);
    if (pid > 0) kill(pid, signal);
  }
  errno = saved;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void Restore() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (taken[i]) sigaction(kStopSignals[i], &previous[i], nullptr);
  }
}

}  // namespace

StopSignals::StopSignals() {
  received = 0;
  for (std::atomic<pid_t>& worker : workers) worker.store(0);
  for (int i = 0; i < kSignalCount; ++i) {
    taken[i] = false;
    if (sigaction(kStopSignals[i], nullptr, &previous[i]) != 0) continue;
    // A signal the process was told to ignore (nohup) stays ignored.
    if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStop;
    // Interrupted calls go on: the workers that the signal is passed on to
    // end, and that is what ends the parent's wait.
    action.sa_flags = SA_RESTART;
    action.sa_mask = StopSet();
    taken[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() { Restore(); }

int StopSignals::Received() { return received; }

pid_t StopSignals::Fork() {
  int place = 0;
  while (place < kMaxWorkers && workers[place].load() != 0) ++place;
  if (place == kMaxWorkers) {
    throw CommandError(exitcode::kInternal, "more workers than a batch can stop");
  }
  const sigset_t stop = StopSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stop, &before);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The parent's handler is not the worker's: what the process had
    // before the batch (the writer of temporary files installs its own).
    Restore();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above; nothing was
    // written yet.
    if (getppid() != parent) _exit(128 + SIGTERM);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return 0;
  }
  const int error = errno;
  if (pid > 0) workers[place].store(pid, std::memory_order_release);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return pid;
}

void StopSignals::Forget(pid_t worker) {
  for (std::atomic<pid_t>& known : workers) {
    pid_t expected = worker;
    if (known.compare_exchange_strong(expected, 0)) return;
  }
}

void StopSignals::StopWorkers() {
  for (std::atomic<pid_t>& worker : workers) {
    const pid_t pid = worker.load();
    if (pid > 0) kill(pid, SIGTERM);
  }
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  const char* description = sigdescr_np(signal);
  std::string name =
      abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
  if (description) name += std::string(" (") + description + ")";
  return name;
}

}  // namespace tervane::cli
