// Runs that do not end as planned: a batch stopped by a signal sent to its
// parent alone (as a service manager or a batch engine sends it), a parent
// killed outright, a parent that fails on its own. No worker outlives its
// batch, no temporary file is left, and the batch says which files were
// finished. This test process is a subreaper, so a worker that its parent
// left behind becomes a child of the test, where it is seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// tervane started in `folder`, its stdout and stderr in files of `capture`.
class Started {
 public:
  Started(const std::vector<std::string>& arguments, const fs::path& folder,
          std::optional<rlim_t> openFiles = std::nullopt) {
    const std::string binary = std::string(TERVANE_BINARY_DIR) + "/bin/tervane";
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string out = (capture_ / "stdout").string();
    const std::string err = (capture_ / "stderr").string();
    pid_ = fork();
    if (pid_ != 0) return;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    // Only what tervane opens itself counts against a limit on open files.
    close_range(3, ~0u, 0);
    if (chdir(folder.c_str()) != 0) _exit(127);
    // No core file among the outputs.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (openFiles) {
      const rlimit limit{*openFiles, *openFiles};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execv(pointers[0], pointers.data());
    _exit(127);
  }

  pid_t Pid() const { return pid_; }
  // The wait status of the process.
  int Wait() const {
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    return status;
  }
  std::string Out() const { return ReadText(capture_ / "stdout"); }
  std::string Err() const { return ReadText(capture_ / "stderr"); }

 private:
  TempFolder capture_;
  pid_t pid_ = -1;
};

// Becomes the subreaper of everything it starts.
void AdoptOrphans() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

// The wait status of every process this test was left with: workers that
// their parent did not wait for. Waits for each to end.
std::vector<int> ReapOrphans() {
  std::vector<int> statuses;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;
    statuses.push_back(status);
  }
  return statuses;
}

// Watches `folder` for new files.
class CreationWatch {
 public:
  explicit CreationWatch(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0);
  }
  ~CreationWatch() { close(fd_); }
  // Waits until a file whose name starts with `prefix` is created, or
  // until `process` ends without having created one (a failure).
  void WaitFor(const std::string& prefix, pid_t process) {
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
    ASSERT_GE(ended, 0) << std::strerror(errno);
    alignas(inotify_event) char events[4096];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {ended, POLLIN, 0}};
      ASSERT_GT(poll(fds, 2, -1), 0) << std::strerror(errno);
      if ((fds[0].revents & POLLIN) == 0) {
        close(ended);
        FAIL() << "the process ended before it created " << prefix << "...";
      }
      const ssize_t got = read(fd_, events, sizeof events);
      ASSERT_GT(got, 0) << std::strerror(errno);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) {
          close(ended);
          return;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
};

// Eight small PNGs that each take a while at 800 %: a second of resampling
// and a 2400 x 1600 PNG to encode.
const std::vector<std::string> kInputs = {"in1.png", "in2.png", "in3.png", "in4.png",
                                          "in5.png", "in6.png", "in7.png", "in8.png"};

void WriteInputs(const TempFolder& folder) {
  WriteImage(folder / kInputs[0], 300, 200, 72.0);
  for (size_t i = 1; i < kInputs.size(); ++i)
    fs::copy_file(folder / kInputs[0], folder / kInputs[i]);
  fs::create_directory(folder / "out");
}

std::vector<std::string> BatchArguments(std::vector<std::string> more, int jobs = 2) {
  std::vector<std::string> arguments = {"resize"};
  arguments.insert(arguments.end(), kInputs.begin(), kInputs.end());
  arguments.insert(arguments.end(),
                   {"--output-dir", "out", "-j", std::to_string(jobs), "--width", "800%"});
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::vector<std::string> Outputs(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "out")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// SIGTERM or SIGINT to the parent alone, once the first worker is writing
// its image (nothing is finished then): the signal is passed on, the parent
// waits for its workers, says what was finished and what not, and exits with
// 128 + the signal's number.
TEST(StoppedRuns, ASignalToTheBatchStopsItsWorkersAndSaysWhatWasNotFinished) {
  AdoptOrphans();
  struct Case {
    int signal;
    bool json;
    const char* name;
  };
  for (const Case& c :
       {Case{SIGTERM, false, "SIGTERM (Terminated)"}, Case{SIGINT, false, "SIGINT (Interrupt)"},
        Case{SIGTERM, true, "SIGTERM (Terminated)"}}) {
    SCOPED_TRACE(c.name + std::string(c.json ? " --json" : ""));
    TempFolder folder;
    WriteInputs(folder);
    CreationWatch watch(folder / "out");
    const Started batch(
        BatchArguments(c.json ? std::vector<std::string>{"--json"} : std::vector<std::string>{}),
        folder.Path());
    ASSERT_NO_FATAL_FAILURE(watch.WaitFor(".in", batch.Pid()));
    ASSERT_EQ(kill(batch.Pid(), c.signal), 0);
    const int status = batch.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal)
        << "wait status " << status;
    EXPECT_TRUE(ReapOrphans().empty()) << "workers went on after their batch";
    EXPECT_TRUE(Outputs(folder).empty()) << "no worker had finished, and none may finish later";
    EXPECT_EQ(batch.Err(), "tervane: stopped by " + std::string(c.name) +
                               ": 0 of 8 files were finished\n"
                               "tervane: not finished, stopped while it ran: \"in1.png\"\n"
                               "tervane: not finished, stopped while it ran: \"in2.png\"\n"
                               "tervane: not finished, not started: \"in3.png\", \"in4.png\", "
                               "\"in5.png\", \"in6.png\", \"in7.png\", \"in8.png\"\n");
    if (c.json) {
      const std::string exit = "\"exitCode\":" + std::to_string(128 + c.signal);
      const std::string out = batch.Out();
      EXPECT_NE(out.find("\"error\":\"stopped by " + std::string(c.name)), std::string::npos)
          << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3)
          << "a line for each stopped file and the summary";
      EXPECT_NE(out.find(exit), std::string::npos) << out;
      EXPECT_NE(out.find("\"stopped\":2"), std::string::npos) << out;
      EXPECT_NE(out.find("\"notStarted\":6"), std::string::npos) << out;
    } else {
      EXPECT_NE(batch.Out().find("8 files: 0 resized, 0 unchanged, 0 skipped, 0 failed, 2 stopped, "
                                 "6 not started"),
                std::string::npos)
          << batch.Out();
    }
  }
}

// A parent killed outright cannot pass anything on: its workers get SIGTERM
// as it ends, remove their temporary files and write nothing.
TEST(StoppedRuns, WorkersEndWithTheirParent) {
  AdoptOrphans();
  TempFolder folder;
  WriteInputs(folder);
  CreationWatch watch(folder / "out");
  const Started batch(BatchArguments({"-q"}), folder.Path());
  ASSERT_NO_FATAL_FAILURE(watch.WaitFor(".in", batch.Pid()));
  ASSERT_EQ(kill(batch.Pid(), SIGKILL), 0);
  batch.Wait();
  const std::vector<int> workers = ReapOrphans();
  EXPECT_EQ(workers.size(), 2u);
  for (int status : workers) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  }
  EXPECT_TRUE(Outputs(folder).empty()) << "a worker wrote after its parent was gone";
}

// A parent that runs out of open files while it starts its workers (each
// has three report buffers): the workers already started are stopped, not
// left to write.
TEST(StoppedRuns, AParentThatFailsOnItsOwnStopsItsWorkers) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own reports need open files that the limit leaves none of";
#else
  AdoptOrphans();
  TempFolder folder;
  WriteInputs(folder);
  const Started batch(BatchArguments({}, 8), folder.Path(), 22);
  const int status = batch.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "wait status " << status;
  EXPECT_NE(batch.Err().find("Too many open files"), std::string::npos) << batch.Err();
  EXPECT_TRUE(ReapOrphans().empty()) << "workers went on after their batch";
  EXPECT_TRUE(Outputs(folder).empty());
#endif
}

// An abort or a fault while the image is being written (a library's
// assertion, an uncaught exception in its thread): the process ends by that
// signal as it would have, and its temporary file goes with it.
TEST(StoppedRuns, AnAbortOrAFaultWhileWritingRemovesTheTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer takes SIGSEGV and SIGBUS for its own reports.
  const std::vector<int> signals = {SIGABRT};
#else
  const std::vector<int> signals = {SIGABRT, SIGSEGV, SIGBUS};
#endif
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder folder;
    WriteImage(folder / "in.png", 300, 200, 72.0);
    CreationWatch watch(folder.Path());
    const Started run({"resize", "in.png", "--width", "800%", "-q", "-o", "out.png"},
                      folder.Path());
    ASSERT_NO_FATAL_FAILURE(watch.WaitFor(".out.png.", run.Pid()));
    ASSERT_EQ(kill(run.Pid(), signal), 0);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
    EXPECT_EQ(folder.Listing(), std::vector<std::string>{"in.png"});
  }
}

}  // namespace
}  // namespace tervane::test
