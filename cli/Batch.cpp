/*
 * Plans and runs the resizing of one or more images and reports on each of them. PlanBatch lists
 * the inputs and names their outputs; when a name needs the output's size, that is left to
 * RunBatch, which learns it from dry runs first. FinishOutputs then marks skipped and refused
 * files, before the first real run. RunBatch runs the rest through RunOne, either in this process
 * or in child processes under ParallelRunner. Plan files, jobs and reports share one index
 * throughout, and the summary and exit code are counted from the reports.
 */
#include "cli/Batch.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/CommandError.h"
#include "cli/InputList.h"
#include "cli/MemoryLimit.h"
#include "cli/Outputs.h"
#include "cli/Progress.h"
#include "cli/ResourceFailure.h"
#include "cli/RunSupport.h"
#include "cli/StopSignals.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

// --- What one file prints ---------------------------------------------------------

struct FileReport {
  // True once nothing is left to do for the file, whether it ran, was skipped or was refused.
  // Files still false at the end count as not started.
  bool done = false;
  bool skipped = false;
  bool stopped = false;  // its process ended by the signal that stopped the batch
  // As a process would return it; a file stopped by a signal gets 128 plus the signal's number.
  int exitCode = 0;
  std::optional<FileStatus> status;  // of a success
  std::string out;
  std::string err;
};

// Reads the size from disk, so it means something only after the run. A failed file has no status
// and a planned one wrote nothing; both give nullopt, as does a size that cannot be read.
std::optional<uintmax_t> OutputBytes(const FileJob& job, const std::optional<FileStatus>& status) {
  if (!job.output || !status || *status == FileStatus::kPlanned) return std::nullopt;
  std::error_code error;
  const uintmax_t bytes = fs::file_size(*job.output, error);
  if (error) return std::nullopt;
  return bytes;
}

// Runs one file and prints its report on `out` and its messages on `err`;
// returns the exit code and, on success, the status.
int RunOne(const fs::path& plugin, const RunOptions& run, const FileJob& job, bool batch,
           std::ostream& out, std::ostream& err, std::optional<FileStatus>& status) {
  // Messages about a file mostly name it; in a batch every one does.
  const auto message = [&](const std::string& text) {
    // For input a.png in a batch, "a.png is damaged" is printed as it stands, while "out of
    // memory" becomes "a.png: out of memory".
    const bool named = !batch || text.find(job.input.string()) != std::string::npos;
    return (named ? "tervane: " : "tervane: " + job.input.string() + ": ") + text;
  };
  const auto start = std::chrono::steady_clock::now();
  // Evaluated at the moment of the call: `status` is captured by reference, so the bytes are known
  // only when this is called after `status` has been set. On the failure paths it is still empty
  // and the bytes stay unknown.
  const auto figures = [&]() {
    return FileFigures{
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        OutputBytes(job, status)};
  };
  try {
    const FileOutcome outcome = RunFile(plugin, job, err);
    status = outcome.status;
    if (run.json) {
      out << FileJson(job, &outcome, exitcode::kSuccess, "", job.record == "-", figures());
    } else {
      PrintFileReport(out, job, outcome, {run.quiet, run.verbose, batch});
    }
    return exitcode::kSuccess;
  } catch (const CommandError& error) {
    err << message(error.what()) << "\n";
    if (run.json) out << FileJson(job, nullptr, error.ExitCode(), error.what(), false, figures());
    return error.ExitCode();
  } catch (const std::exception& error) {
    // Failures recognised as a lack of resources are reported as the file's failure; other
    // exceptions count as internal errors. Both are returned rather than thrown, so the files that
    // follow still get their turn.
    if (const std::optional<std::string> failure = ResourceFailureText(error)) {
      err << message(*failure) << "\n";
      if (run.json) out << FileJson(job, nullptr, exitcode::kFile, *failure, false, figures());
      return exitcode::kFile;
    }
    err << message(std::string("internal error: ") + error.what()) << "\n";
    if (run.json)
      out << FileJson(job, nullptr, exitcode::kInternal, error.what(), false, figures());
    return exitcode::kInternal;
  }
}

// The report of a file that is not run: skipped, or refused before the run.
FileReport NotRunReport(const RunOptions& run, const BatchFile& file) {
  // Expects a file with `skip` or `refused` set, and writes the JSON by hand since there is no job
  // outcome to describe. The report is born done, so the runners only print it.
  FileReport report;
  report.done = true;
  nlohmann::json json;
  json["input"] = file.input.string();
  // A file refused during its naming dry run has no output name yet, which shows as null.
  json["output"] = file.output ? nlohmann::json(file.output->string()) : nlohmann::json(nullptr);
  json["seconds"] = 0;
  json["bytes"] = nullptr;
  if (file.skip) {
    report.skipped = true;
    json["status"] = "skipped";
    json["skipped"] = true;
    json["exitCode"] = exitcode::kSuccess;
    if (run.json) {
      report.out = json.dump() + "\n";
    } else if (!run.quiet) {
      // The output can be dereferenced here because FinishOutputs sets `skip` only on files that
      // have one.
      report.out =
          file.input.string() + " -> " + file.output->string() + ": skipped, the output exists\n";
    }
    return report;
  }
  // Not skipped, so by the precondition `refused` holds the error; its exit code and text become
  // the file's own.
  report.exitCode = file.refused->ExitCode();
  report.err = "tervane: " + std::string(file.refused->what()) + "\n";
  json["status"] = "failed";
  json["skipped"] = false;
  json["exitCode"] = report.exitCode;
  json["error"] = file.refused->what();
  if (run.json) report.out = json.dump() + "\n";
  return report;
}

// --- Files in processes of their own ------------------------------------------------

// The plug-in keeps its state in the module, as it does in the editor, so
// two runs at once need two processes. Each child writes its report into
// memory files that the parent prints, in the order of the inputs, once the
// child is done.
class ParallelRunner {
 public:
  // `reports` holds the reports of the files that are not run (done
  // already); the others are run.
  ParallelRunner(const fs::path& plugin, const RunOptions& run, const std::vector<FileJob>& jobs,
                 JobSplit split, std::vector<FileReport> reports)
      : plugin_(plugin),
        run_(run),
        jobs_(jobs),
        split_(split),
        reports_(std::move(reports)),
        progress_(static_cast<size_t>(std::count_if(reports_.begin(), reports_.end(),
                                                    [](const FileReport& r) { return !r.done; })),
                  !run.quiet && !run.json) {}

  // Keeps up to `split_.jobs` children going, and alternates between printing what is ready and
  // waiting for one child to end. Meant for one call, since it gives the reports away.
  std::vector<FileReport> Run() {
    // Text still buffered at a fork would be copied into the child and come out a second time, so
    // the buffers are emptied before the first one.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    StopSignals signals;
    signals_ = &signals;
    try {
      size_t next = NextToRun(0);
      for (;;) {
        // A stop signal is passed on to the children; once they have ended
        // no more are started.
        while (StopSignals::Received() == 0 && next < jobs_.size() &&
               running_.size() < static_cast<size_t>(split_.jobs)) {
          Start(next);
          next = NextToRun(next + 1);
        }
        // Printing comes before waiting, so reports of skipped or refused files at the front
        // appear at once and not after the first child ends.
        PrintReady();
        // No child is left either because every file has been run or because a stop signal kept
        // new ones from starting.
        if (running_.empty()) break;
        Reap();
      }
    } catch (...) {
      // The parent failed on its own: no child goes on without it.
      signals.StopWorkers();
      WaitForAll();
      throw;
    }
    PrintReady();
    // Read after the last child was reaped, so a signal that arrived during the final wait is
    // noticed too.
    stoppedBy_ = StopSignals::Received();
    // A member is not moved by a plain return, hence the explicit move; `reports_` must not be
    // used afterwards.
    return std::move(reports_);
  }

  // The signal that stopped the batch, or 0.
  int StoppedBy() const { return stoppedBy_; }

 private:
  // One running process and the three memory files it shares with the parent. Reap closes them
  // through ReadAll.
  struct Child {
    size_t index;
    int out;
    int err;
    // A descriptor, not an exit status: the file behind it receives a single digit for the
    // FileStatus.
    int status;
  };

  // A memory file, unlike a pipe, does not fill up and block the child while the parent waits for
  // it to end without reading. Close-on-exec keeps the descriptor out of programs that are started
  // later.
  static int MemoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
      throw CommandError(
          exitcode::kInternal,
          std::string("cannot make a buffer for a file's report: ") + std::strerror(errno));
    }
    return fd;
  }

  // Takes over the descriptor and closes it. A read error ends the text like the end of the file,
  // keeping what was read so far.
  static std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    // Parent and child share one file offset across the fork, and the child's writes left it at
    // the end; without the rewind nothing would be read.
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
  }

  // Forks after the memory files exist, so that both processes hold them. Throws when no process
  // can be made, which makes Run stop the other children.
  void Start(size_t index) {
    Child child{index, MemoryFile("tervane-out"), MemoryFile("tervane-err"),
                MemoryFile("tervane-status")};
    const pid_t pid = signals_->Fork();
    if (pid < 0) {
      throw CommandError(exitcode::kInternal,
                         std::string("cannot start a process: ") + std::strerror(errno));
    }
    // RunChild does not return, so the line after it runs in the parent alone.
    if (pid == 0) RunChild(child);
    running_[pid] = child;
  }

  // Leaves through _exit, which skips the exit handlers and static destructors inherited from the
  // parent. That also skips the flushing of streams, so std::cout and std::cerr are flushed by
  // hand first.
  [[noreturn]] void RunChild(const Child& child) {
    dup2(child.out, STDOUT_FILENO);
    dup2(child.err, STDERR_FILENO);
    // The threads of this file's resampling, unless the user chose them.
    const std::string threads = std::to_string(split_.threads);
    // The final 0 keeps a value that is already in the environment. Both variables are set before
    // RunOne, so they are in place when the file's work begins.
    setenv("VIPS_CONCURRENCY", threads.c_str(), 0);
    setenv("OPENCV_FOR_THREADS_NUM", threads.c_str(), 0);
    std::optional<FileStatus> status;
    // Passes true for `batch`, so that messages name their file; several children's messages end
    // up on the same stream.
    const int code = RunOne(plugin_, run_, jobs_[child.index], true, std::cout, std::cerr, status);
    std::cout.flush();
    std::cerr.flush();
    if (status) {
      // Reap undoes this by subtracting '0': a status with the value 2 travels as the character
      // '2'.
      const char byte = static_cast<char>('0' + static_cast<int>(*status));
      // A success whose status cannot be handed over is turned into an internal error, as the
      // parent could not say what was done.
      if (write(child.status, &byte, 1) != 1) _exit(exitcode::kInternal);
    }
    _exit(code);
  }

  // Blocks until one child ends and then fills in its report. Children end in whatever order they
  // finish; `index` brings the result back to the right input.
  void Reap() {
    int wait = 0;
    const pid_t pid = waitpid(-1, &wait, 0);
    if (pid < 0) {
      // Interrupted by a signal: going back to Run's loop lets it look at StopSignals again before
      // the next wait.
      if (errno == EINTR) return;
      throw CommandError(exitcode::kInternal,
                         std::string("lost a file's process: ") + std::strerror(errno));
    }
    const auto found = running_.find(pid);
    // A child that this runner did not start is none of its business and is passed over.
    if (found == running_.end()) return;
    // Once waited for, the pid may be given to an unrelated process, so no later signal may go to
    // it.
    signals_->Forget(pid);
    // Copied, because the erase that follows destroys the map's entry.
    const Child child = found->second;
    running_.erase(found);
    FileReport& report = reports_[child.index];
    report.done = true;
    progress_.FileDone();
    report.out = ReadAll(child.out);
    report.err = ReadAll(child.err);
    const std::string status = ReadAll(child.status);
    if (WIFEXITED(wait)) {
      report.exitCode = WEXITSTATUS(wait);
      // Success needs both an exit code of zero and exactly one status byte. A zero exit without
      // the byte means the child did not end by way of RunChild, and counts as an internal error.
      if (report.exitCode == exitcode::kSuccess && status.size() == 1) {
        report.status = static_cast<FileStatus>(status[0] - '0');
      } else if (report.exitCode == exitcode::kSuccess) {
        report.exitCode = exitcode::kInternal;
      }
    } else if (WIFSIGNALED(wait) && WTERMSIG(wait) == StopSignals::Received()) {
      // Only death by the very signal the batch received counts as stopped. Without a stop signal
      // Received is 0, which matches no terminating signal. SIGTERM, 15, gives the exit code 143.
      report.stopped = true;
      report.exitCode = 128 + WTERMSIG(wait);
      if (run_.json) {
        // Added after whatever the child had printed, so the file still gets its JSON line
        // although the child did not live to write it.
        report.out +=
            FileJson(jobs_[child.index], nullptr, report.exitCode,
                     "stopped by " + SignalName(WTERMSIG(wait)) + " before it was finished", false);
      }
    } else {
      // Some other signal ended the child, for example 11 for a segmentation fault. That costs
      // this one file; the loop in Run goes on with the others.
      report.exitCode = exitcode::kInternal;
      report.err += "tervane: " + jobs_[child.index].input.string() +
                    ": the file's process ended by signal " +
                    std::to_string(WIFSIGNALED(wait) ? WTERMSIG(wait) : 0) + "\n";
    }
  }

  // Gives the first index at or after `from` that still has to run, or the size when there is
  // none, which ends the starting loop in Run.
  size_t NextToRun(size_t from) const {
    while (from < reports_.size() && reports_[from].done) ++from;
    return from;
  }

  // After a failure of the parent's own: the children are ending.
  void WaitForAll() {
    // Waits for each known pid in turn and retries when interrupted, so no child is left behind as
    // a zombie. The map is cleared only after the loop, as it is being walked here.
    for (const auto& [pid, child] : running_) {
      int wait = 0;
      while (waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
      }
      signals_->Forget(pid);
    }
    running_.clear();
  }

  // The reports in the order of the inputs, under the batch's progress line.
  void PrintReady() {
    // The progress line is taken away first, so that reports do not land on it.
    progress_.Clear();
    // Stops at the first unfinished file. With files 0, 1 and 2, where 1 and 2 are done and 0 is
    // running, nothing is printed; when 0 ends, all three follow in order.
    while (printed_ < reports_.size() && reports_[printed_].done) {
      // Flushing after each part keeps a file's report and its messages together when both streams
      // go to the same terminal.
      std::cout << reports_[printed_].out << std::flush;
      std::cerr << reports_[printed_].err << std::flush;
      ++printed_;
    }
    if (printed_ < reports_.size()) progress_.Draw();
  }

  // This and the next two are references: the caller's objects must outlive the runner, as they do
  // in RunBatch.
  const fs::path& plugin_;
  const RunOptions& run_;
  const std::vector<FileJob>& jobs_;
  JobSplit split_;
  // Must stay declared before `progress_`, whose initialiser counts the files to run in it;
  // members are initialised in the order of declaration.
  std::vector<FileReport> reports_;
  // Children started and not yet reaped, by pid; Run keeps its size at or below `split_.jobs`.
  std::map<pid_t, Child> running_;
  BatchProgress progress_;
  // Number of reports printed so far, and so the index of the next one due.
  size_t printed_ = 0;
  // Points at an object local to Run, so Start, Reap and WaitForAll may be used only while Run is
  // active.
  StopSignals* signals_ = nullptr;
  int stoppedBy_ = 0;
};

// What a stop signal left: which files were finished and which were not.
std::string StopText(const std::vector<FileJob>& jobs, const std::vector<FileReport>& reports,
                     int signal) {
  // Limits only the names of files not started: with 13 of them, ten are named, followed by " and
  // 3 more". Files stopped while they ran are each listed.
  constexpr size_t kNamesShown = 10;
  size_t finished = 0;
  std::string stopped;
  std::string notStarted;
  size_t notStartedCount = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    if (!reports[i].done) {
      if (notStartedCount < kNamesShown) {
        notStarted += (notStartedCount > 0 ? ", " : "") + Quoted(jobs[i].input);
      }
      ++notStartedCount;
    } else if (reports[i].stopped) {
      stopped += "tervane: not finished, stopped while it ran: " + Quoted(jobs[i].input) + "\n";
    } else {
      // Everything done and not stopped lands here, including files that were skipped or failed.
      ++finished;
    }
  }
  std::string text = "tervane: stopped by " + SignalName(signal) + ": " + std::to_string(finished) +
                     " of " + std::to_string(reports.size()) +
                     (reports.size() == 1 ? " file was finished\n" : " files were finished\n") +
                     stopped;
  if (notStartedCount > kNamesShown) {
    notStarted += " and " + std::to_string(notStartedCount - kNamesShown) + " more";
  }
  if (notStartedCount > 0) text += "tervane: not finished, not started: " + notStarted + "\n";
  return text;
}

// What a batch did, counted from its reports.
struct Summary {
  // Count puts each file into one of the counts after `files`, so those add up to `files`.
  size_t files = 0, resized = 0, unchanged = 0, planned = 0, skipped = 0, failed = 0, stopped = 0,
         notStarted = 0;
  uintmax_t bytes = 0;
  double seconds = 0;

  size_t Done() const { return resized + unchanged + planned; }
};

// The order of the tests matters: skipped and stopped files have no status either, and would be
// taken for failed ones if the missing status were tested first.
Summary Count(const std::vector<FileReport>& reports, const std::vector<FileJob>& jobs,
              double seconds) {
  Summary summary;
  summary.files = reports.size();
  summary.seconds = seconds;
  for (size_t i = 0; i < reports.size(); ++i) {
    const FileReport& report = reports[i];
    if (!report.done) {
      ++summary.notStarted;
    } else if (report.skipped) {
      ++summary.skipped;
    } else if (report.stopped) {
      ++summary.stopped;
    } else if (!report.status) {
      ++summary.failed;
    } else {
      switch (*report.status) {
        case FileStatus::kResized:
          ++summary.resized;
          break;
        case FileStatus::kUnchanged:
          ++summary.unchanged;
          break;
        case FileStatus::kPlanned:
          ++summary.planned;
          break;
      }
      // Read from the disk once more; a planned file, or one whose size cannot be read, adds 0.
      summary.bytes += OutputBytes(jobs[i], report.status).value_or(0);
    }
  }
  return summary;
}

// Gives, for example, "3 files: 2 resized, 0 unchanged, 1 skipped, 0 failed, 0 not started; 5000
// bytes written in 1.25 s". Stopped files are mentioned only when there are some, and a dry run
// leaves out the bytes.
std::string SummaryText(const Summary& summary, bool dryRun) {
  std::string text = std::to_string(summary.files) + (summary.files == 1 ? " file: " : " files: ");
  std::vector<std::string> parts;
  if (dryRun) {
    parts.push_back(std::to_string(summary.planned) + " planned");
  } else {
    parts.push_back(std::to_string(summary.resized) + " resized");
    parts.push_back(std::to_string(summary.unchanged) + " unchanged");
  }
  parts.push_back(std::to_string(summary.skipped) + " skipped");
  parts.push_back(std::to_string(summary.failed) + " failed");
  if (summary.stopped > 0) parts.push_back(std::to_string(summary.stopped) + " stopped");
  parts.push_back(std::to_string(summary.notStarted) + " not started");
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", summary.seconds);
  if (!dryRun) text += "; " + std::to_string(summary.bytes) + " bytes written";
  return text + " in " + seconds + " s\n";
}

std::string SummaryJson(const Summary& summary, int exitCode) {
  nlohmann::json json = {{"files", summary.files},           {"done", summary.Done()},
                         {"resized", summary.resized},       {"unchanged", summary.unchanged},
                         {"planned", summary.planned},       {"skipped", summary.skipped},
                         {"failed", summary.failed},         {"stopped", summary.stopped},
                         {"notStarted", summary.notStarted}, {"bytes", summary.bytes},
                         {"seconds", summary.seconds},       {"exitCode", exitCode}};
  // The wrapping "summary" key lets a reader tell this line from the lines about single files.
  return nlohmann::json{{"summary", std::move(json)}}.dump() + "\n";
}

// --- Names of outputs ----------------------------------------------------------------

constexpr std::string_view kPlaceholders[] = {"{name}", "{ext}", "{dir}", "{width}", "{height}"};

bool Holds(const std::string& pattern, std::string_view placeholder) {
  return pattern.find(placeholder) != std::string::npos;
}

// The text of the pattern outside its placeholders; throws CommandError
// (usage) for a placeholder it does not know.
std::string LiteralText(const std::string& pattern) {
  // "{name}-small.{ext}" leaves "-small.". A '{' with no '}' after it is ordinary text and is
  // kept.
  std::string literal;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '{') {
      const size_t close = pattern.find('}', i);
      if (close != std::string::npos) {
        const std::string_view word(pattern.data() + i, close - i + 1);
        if (std::find(std::begin(kPlaceholders), std::end(kPlaceholders), word) ==
            std::end(kPlaceholders)) {
          throw CommandError(exitcode::kUsage,
                             "--name: " + std::string(word) +
                                 " is not a placeholder (there are {name}, {ext}, {dir}, "
                                 "{width} and {height})");
        }
        i = close + 1;
        continue;
      }
    }
    literal += pattern[i++];
  }
  return literal;
}

void CheckNamePattern(const std::string& pattern) {
  // The slash is looked for only outside the placeholders, so "{dir}{name}.{ext}" passes while
  // "small/{name}.{ext}" is refused. LiteralText also throws here for unknown placeholders.
  const std::string literal = LiteralText(pattern);
  if (pattern.empty() || literal.find('/') != std::string::npos ||
      literal.find("..") != std::string::npos || pattern == ".") {
    throw CommandError(exitcode::kUsage, "--name: \"" + pattern +
                                             "\" is not a file name (a name, not a path; "
                                             "{dir} mirrors the inputs' folders)");
  }
}

// The input's folder relative to `base`, ending in '/', or "" for a file
// in `base` itself; the paths are compared as written, made absolute.
std::string DirOf(const fs::path& input, const fs::path& base) {
  // With base "photos", "photos/2021/a.jpg" gives "2021/" and "photos/a.jpg" gives "".
  const auto normal = [](const fs::path& path) {
    fs::path made = fs::absolute(path).lexically_normal();
    // A path written with a trailing slash normalises to one with an empty last part, which would
    // not compare equal to the same folder written without it. A bare root has no relative part
    // and is left alone.
    if (made.has_relative_path() && made.filename().empty()) made = made.parent_path();
    return made;
  };
  const fs::path relative = normal(input).parent_path().lexically_relative(normal(base));
  // An empty result means that no relative path exists between the two; a leading ".." means that
  // the input lies outside the base.
  if (relative.empty() || *relative.begin() == "..") {
    throw CommandError(exitcode::kUsage, "the input " + Quoted(input) + " is not inside --base " +
                                             Quoted(base) + " ({dir} names the folders below it)");
  }
  return relative == "." ? std::string() : relative.string() + "/";
}

bool Exists(const fs::path& path) {
  std::error_code error;
  // Looks at a link itself and not at its target, so a link that leads nowhere still counts as an
  // existing output.
  return fs::exists(fs::symlink_status(path, error));
}

// Makes missing parents as well; a folder that is already there is no error.
void MakeFolders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    throw CommandError(exitcode::kFile, "cannot create the output folder " + Quoted(folder) + ": " +
                                            error.message());
  }
}

// The output folder can be used (created with --parents, except in a dry
// run, which writes nothing).
void CheckOutputFolder(const fs::path& folder, bool create) {
  std::error_code error;
  fs::file_status status = fs::status(folder, error);
  // A folder that is merely missing is not an error yet, as it may be created below.
  if (error && error != std::errc::no_such_file_or_directory) {
    // A name too long, a folder on the way that is not one, no permission.
    throw CommandError(exitcode::kFile, "the output folder " + Quoted(folder) +
                                            " cannot be used: " + error.message());
  }
  if (!fs::exists(status) && create) {
    MakeFolders(folder);
    // The earlier status still says the folder is missing, so it is read again before the tests
    // that follow.
    status = fs::status(folder, error);
  }
  if (!fs::exists(status)) {
    throw CommandError(exitcode::kFile, "the output folder " + Quoted(folder) +
                                            " does not exist (--parents creates it)");
  }
  if (!fs::is_directory(status)) {
    throw CommandError(exitcode::kFile, "the output folder " + Quoted(folder) + " is not a folder");
  }
}

// Once every output is named: no two alike; then, unless a dry run, which
// files are skipped or refused, the folders that --parents creates, and the
// checks of CheckOutputs. An output may not replace another input of the
// batch.
void FinishOutputs(BatchPlan& plan, const RunOptions& run, const std::optional<fs::path>& action) {
  // Runs once per plan: from PlanBatch, or from RunBatch when the names depend on sizes. What it
  // throws ends the whole batch before a file is resized, while `refused` fails one file and lets
  // the others run.
  std::error_code error;
  std::set<std::string> names;
  for (const BatchFile& file : plan.files) {
    if (!file.output || file.refused) continue;
    // The canonical form makes "out/a.png" and "out/./a.png" the same name, and works for files
    // that do not exist yet. Inputs a/x.png and b/x.png named by "{name}.{ext}" collide here.
    if (!names.insert(fs::weakly_canonical(*file.output, error).string()).second) {
      throw CommandError(exitcode::kUsage, "two inputs would both be written to " +
                                               Quoted(*file.output) +
                                               "; give --name a pattern that tells them apart");
    }
  }
  for (BatchFile& file : plan.files) {
    // Decided before the checks below, which pass over skipped files and so do not object to their
    // existing outputs. It comes before the return for dry runs, so these show the skips too.
    if (file.output && !file.refused && run.skipExisting && Exists(*file.output)) file.skip = true;
  }
  if (run.dryRun) return;

  std::optional<fs::path> record;
  // "-" is not a path, so there is no record file to check against the outputs.
  if (run.record && *run.record != "-") record = fs::path(*run.record);
  // The inputs, once each, to tell an output that would replace one.
  std::map<std::string, fs::path> inputs;
  std::map<std::pair<uintmax_t, uintmax_t>, fs::path> inputFiles;  // by device and inode
  for (const BatchFile& file : plan.files) {
    inputs.emplace(fs::weakly_canonical(file.input, error).string(), file.input);
    struct stat info {};
    // Device and inode identify the file itself, so an input is recognised under another name,
    // such as a hard link, that the path comparison would miss.
    if (stat(file.input.c_str(), &info) == 0) {
      inputFiles.emplace(std::pair<uintmax_t, uintmax_t>(info.st_dev, info.st_ino), file.input);
    }
  }
  for (BatchFile& file : plan.files) {
    if (file.skip || file.refused || !file.output) continue;
    // In a batch an existing output costs only its own file. A single run goes on to CheckOutputs
    // instead.
    if (plan.batch && run.safety.noClobber && Exists(*file.output)) {
      file.refused = CommandError(exitcode::kUsage,
                                  "the output " + Quoted(*file.output) + " exists (--no-clobber)");
      continue;
    }
    // With {dir} the outputs may go into folders that do not exist yet, so they are made before
    // the outputs are checked.
    if (run.parents) MakeFolders(file.output->parent_path());
    CheckOutputs({file.input, action, std::nullopt, file.output, record}, run.safety.Replace());
    const fs::path* replaced = nullptr;
    if (const auto named = inputs.find(fs::weakly_canonical(*file.output, error).string());
        named != inputs.end()) {
      replaced = &named->second;
    }
    struct stat info {};
    // Succeeds only when the output exists already; a new file cannot be one of the inputs.
    if (!replaced && stat(file.output->c_str(), &info) == 0) {
      const auto same = inputFiles.find(std::pair<uintmax_t, uintmax_t>(info.st_dev, info.st_ino));
      if (same != inputFiles.end()) replaced = &same->second;
    }
    if (replaced) {
      throw CommandError(exitcode::kUsage, "the output " + Quoted(*file.output) +
                                               " would replace the input " + Quoted(*replaced));
    }
  }
}

}  // namespace

// "{name}-{width}.{ext}" with cat.png and a size of 800 by 600 gives "cat-800.png". Without
// `size`, a pattern that holds {width} or {height} is refused.
std::string OutputName(const std::string& pattern, const fs::path& input, const std::string& dir,
                       const std::optional<std::pair<int64_t, int64_t>>& size) {
  // Called only for its check of the placeholders; the text it returns is not needed.
  LiteralText(pattern);
  std::string extension = input.extension().string();
  // Drops the dot, which the pattern supplies itself. For a.tar.gz the extension is "gz" and the
  // stem "a.tar".
  if (!extension.empty()) extension.erase(0, 1);
  const std::string stem = input.stem().string();
  std::string name;
  for (size_t i = 0; i < pattern.size();) {
    // On a match at `i`, adds the value and steps past the placeholder; otherwise changes nothing.
    // Inserted values are not scanned again, so an input whose own name holds "{ext}" keeps it
    // literally.
    const auto take = [&](std::string_view placeholder, const std::string& value) {
      if (pattern.compare(i, placeholder.size(), placeholder) != 0) return false;
      name += value;
      i += placeholder.size();
      return true;
    };
    if (!size &&
        (pattern.compare(i, 7, "{width}") == 0 || pattern.compare(i, 8, "{height}") == 0)) {
      throw CommandError(exitcode::kUsage, "--name: the output's size is not known yet");
    }
    if (take("{name}", stem) || take("{ext}", extension) || take("{dir}", dir) ||
        (size && (take("{width}", std::to_string(size->first)) ||
                  take("{height}", std::to_string(size->second))))) {
      continue;
    }
    name += pattern[i++];
  }
  return name;
}

// Checks how the options fit together, then names the outputs. The plan is complete on return
// unless `namesFromPlan` is set, in which case RunBatch still has to name and check them.
BatchPlan PlanBatch(const RunOptions& run, const std::optional<fs::path>& action) {
  if (run.inputs.empty() && !run.filesFrom) {
    throw CommandError(exitcode::kUsage, "give the INPUT files, or --files-from LIST");
  }
  std::optional<Shard> shard;
  if (run.shard) {
    std::string why;
    shard = ParseShard(*run.shard, why);
    if (!shard) throw CommandError(exitcode::kUsage, "--shard: " + why);
  }
  const InputList list = ListInputs({run.inputs, run.filesFrom, run.nulSeparated, shard}, std::cin);
  for (const fs::path& repeated : list.repeated) {
    std::cerr << "tervane: " << Quoted(repeated) << " is listed more than once; it is run once\n";
  }
  BatchPlan plan;
  for (const ListedFile& file : list.files) {
    BatchFile planned;
    planned.input = file.path;
    planned.position = file.position;
    plan.files.push_back(std::move(planned));
  }

  // A list or a shard counts as several inputs even if it yields just one, so the same command
  // line is judged alike however long the list is.
  const bool listed = run.filesFrom || run.shard;
  const bool several = list.listed > 1 || listed;
  // An output folder makes a batch even of a single input, which brings the summary and the
  // batch's exit codes with it.
  plan.batch = several || run.outputDir.has_value();
  if (several && run.output) {
    throw CommandError(exitcode::kUsage,
                       listed ? "-o names the output of a single INPUT; with --files-from or "
                                "--shard give --output-dir DIR"
                              : "-o names the output of a single INPUT; for " +
                                    std::to_string(list.listed) + " inputs give --output-dir DIR");
  }
  if (several && !run.outputDir && !run.dryRun) {
    throw CommandError(exitcode::kUsage,
                       listed ? "give --output-dir DIR for a list of inputs (or use --dry-run)"
                              : "give --output-dir DIR for " + std::to_string(list.listed) +
                                    " inputs (or use --dry-run)");
  }
  // One record file cannot hold the actions of several inputs; "-" names no file and is let
  // through.
  if (several && run.record && *run.record != "-") {
    throw CommandError(exitcode::kUsage, "--record saves the action of a single INPUT");
  }
  if (!several && !run.output && !run.outputDir && !run.dryRun) {
    throw CommandError(exitcode::kUsage,
                       "give the output with -o OUTPUT or --output-dir DIR (or use --dry-run)");
  }
  if (run.base && !Holds(run.namePattern, "{dir}")) {
    throw CommandError(exitcode::kUsage,
                       "--base is the folder that {dir} in --name is "
                       "relative to; --name has no {dir}");
  }
  if (run.outputDir) {
    CheckNamePattern(run.namePattern);
    CheckOutputFolder(*run.outputDir, run.parents && !run.dryRun);
    // The size in pixels is known only after a dry run of each file, so naming is put off to
    // RunBatch.
    plan.namesFromPlan = Holds(run.namePattern, "{width}") || Holds(run.namePattern, "{height}");
    if (!plan.namesFromPlan) {
      const bool dirs = Holds(run.namePattern, "{dir}");
      const fs::path base = run.base.value_or(fs::path("."));
      for (BatchFile& file : plan.files) {
        file.output = *run.outputDir /
                      OutputName(run.namePattern, file.input, dirs ? DirOf(file.input, base) : "");
      }
    } else if (Holds(run.namePattern, "{dir}")) {
      // Refused now rather than after every file's dry run.
      for (const BatchFile& file : plan.files) DirOf(file.input, run.base.value_or(fs::path(".")));
    }
  } else if (run.output && !plan.files.empty()) {
    // The checks above leave at most a single input here; the list may still be empty, and then
    // there is no front to name.
    plan.files.front().output = run.output;
  }
  if (!plan.namesFromPlan) FinishOutputs(plan, run, action);
  return plan;
}

int AvailableCores() {
  cpu_set_t set;
  // Counts the cores this process may run on, which can be fewer than the machine has, for example
  // under taskset.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when it does not know, hence the minimum of 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// With 8 cores and 100 files this gives 4 jobs of 2 threads; with 8 cores and 2 files, 2 jobs of 4
// threads.
JobSplit SplitCores(int cores, size_t files, std::optional<int> requested) {
  cores = std::max(1, cores);
  // At least 1 even for no files, because std::clamp needs its upper bound not to be below the
  // lower. The cap of 256 applies only to the number chosen here, not to a requested one.
  const int most = static_cast<int>(std::min<size_t>(std::max<size_t>(files, 1), 256));
  // Decoding, encoding and the plug-in's own work run on one thread a file,
  // so files side by side use the machine better than threads within one;
  // the other half of the cores resample inside the files.
  const int jobs = requested ? *requested : std::clamp(cores / 2, 1, most);
  // The minimum matters when more jobs than cores are requested: 16 jobs on 8 cores would
  // otherwise get 0 threads each.
  return {jobs, std::max(1, cores / jobs)};
}

int RunBatch(
    const fs::path& plugin, const RunOptions& run, const std::optional<fs::path>& action,
    BatchPlan plan,
    const std::function<std::vector<host::RecordedAction>(const host::LoadedImage&)>& actions) {
  // Taken before the naming dry runs, so the summary's seconds include them.
  const auto start = std::chrono::steady_clock::now();
  const host::SaveOptions save = ParseSaveFlags(run.save);
  const host::MemoryBudget budget = MemoryBudgetFor(run.safety.memoryLimit);
  const auto makeJob = [&](const BatchFile& file, bool dryRun) {
    FileJob job;
    job.input = file.input;
    // A dry run gets neither an output nor a record path, even when the plan has them.
    job.output = dryRun ? std::nullopt : file.output;
    job.record = dryRun ? std::nullopt : run.record;
    job.dryRun = dryRun;
    job.showProgress = !run.quiet && !run.json;
    job.actions = actions;
    // The parser has checked the name.
    job.interpolation =
        host::InterpolationNamed(run.interpolation).value_or(host::kDefaultInterpolation);
    job.save = save;
    job.saveFlags = run.save;
    job.replace = run.safety.Replace();
    job.maxSteps = run.safety.maxSteps.value_or(kDefaultMaxSteps);
    job.budget = budget;
    job.playsAction = action.has_value();
    job.onlyShrink = run.onlyShrink;
    job.onlyEnlarge = run.onlyEnlarge;
    return job;
  };

  std::vector<FileReport> reports(plan.files.size());
  if (plan.namesFromPlan) {
    // Each file's dry run gives its output's pixels, and so its name; every
    // name is known, and checked against the others, before a file is
    // written. A file whose dry run fails fails here.
    const bool dirs = Holds(run.namePattern, "{dir}");
    const fs::path base = run.base.value_or(fs::path("."));
    for (size_t i = 0; i < plan.files.size(); ++i) {
      BatchFile& file = plan.files[i];
      FileJob job = makeJob(file, true);
      job.showProgress = false;
      std::ostringstream discarded;  // the real run prints the warnings
      try {
        const FileOutcome outcome = RunFile(plugin, job, discarded);
        file.output = *run.outputDir /
                      OutputName(run.namePattern, file.input, dirs ? DirOf(file.input, base) : "",
                                 std::pair{outcome.after.width, outcome.after.height});
      } catch (const CommandError& error) {
        // Kept rather than thrown: the file is reported as failed later, and the others are still
        // named and run.
        file.refused = error;
      }
    }
    FinishOutputs(plan, run, action);
  }

  std::vector<FileJob> jobs;
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const BatchFile& file = plan.files[i];
    // Files that will not run get a job too, so that jobs, reports and plan files keep the same
    // index.
    jobs.push_back(makeJob(file, run.dryRun));
    if (file.skip || file.refused) reports[i] = NotRunReport(run, file);
  }
  const size_t toRun = static_cast<size_t>(
      std::count_if(reports.begin(), reports.end(), [](const FileReport& r) { return !r.done; }));

  const JobSplit split = SplitCores(AvailableCores(), toRun, run.jobs);
  int stoppedBy = 0;
  // A batch that reports in JSON is read by a program, often a batch engine
  // that may stop it: its files run in processes of their own even one at a
  // time, so that a stop signal still ends the report with its summary.
  const bool inProcess = (split.jobs == 1 && !(plan.batch && run.json)) || toRun <= 1;
  // With at most one file to run there is nothing to run side by side, so no child is started, not
  // even for JSON. Files already done are merely printed in their turn.
  if (inProcess) {
    // One file at a time in this process, with the progress bar: the
    // batch's files done and the time left, then the file's steps.
    BatchProgress progress(toRun, plan.batch && !run.quiet && !run.json);
    for (size_t i = 0; i < jobs.size(); ++i) {
      FileReport& report = reports[i];
      if (!report.done) {
        if (progress.Active()) jobs[i].progressPrefix = progress.Text() + ": ";
        progress.Clear();
        // Prints straight to the streams, so `out` and `err` of this report stay empty; the exit
        // code and status are what the summary needs.
        report.exitCode =
            RunOne(plugin, run, jobs[i], plan.batch, std::cout, std::cerr, report.status);
        report.done = true;
        progress.FileDone();
        std::cout.flush();
        progress.Draw();
      } else {
        progress.Clear();
        std::cout << report.out << std::flush;
        std::cerr << report.err << std::flush;
      }
    }
  } else {
    // The reports are moved in and handed back by Run, while `jobs` is only referred to and must
    // stay unchanged in between.
    ParallelRunner runner(plugin, run, jobs, split, std::move(reports));
    reports = runner.Run();
    stoppedBy = runner.StoppedBy();
  }

  const Summary summary =
      Count(reports, jobs,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  int code = exitcode::kSuccess;
  // Skipped files do not spoil the exit code. A run that is not a batch returns its file's own
  // code in place of the general one.
  if (summary.failed > 0 || summary.notStarted > 0) {
    code = exitcode::kSomeFailed;
    if (!plan.batch) {
      for (const FileReport& report : reports) {
        if (report.exitCode != exitcode::kSuccess) code = report.exitCode;
      }
    }
  }
  // A stop signal overrides the other codes in the shell's manner: SIGINT, 2, gives 130.
  if (stoppedBy != 0) code = 128 + stoppedBy;
  if (plan.batch && run.json) {
    std::cout << SummaryJson(summary, code);
  } else if (plan.batch && !run.quiet) {
    std::cout << SummaryText(summary, run.dryRun);
  }
  if (stoppedBy != 0) {
    // Flushed first so that the summary appears before the list of unfinished files on the other
    // stream.
    std::cout.flush();
    std::cerr << StopText(jobs, reports, stoppedBy) << std::flush;
  }
  return code;
}

}  // namespace tervane::cli
