#include "cli/Batch.h"

#include <glob.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "cli/CommandError.h"
#include "cli/MemoryLimit.h"
#include "cli/Outputs.h"
#include "cli/RunSupport.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

bool IsPattern(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

std::vector<fs::path> Expand(const std::string& input) {
  std::error_code error;
  if (!IsPattern(input) || fs::exists(input, error)) return {fs::path(input)};
  glob_t found{};
  const int answer = glob(input.c_str(), GLOB_ERR, nullptr, &found);
  std::vector<fs::path> files;
  if (answer == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      const fs::path path = found.gl_pathv[i];
      // A pattern names images; folders that it matches are not inputs.
      if (!fs::is_directory(path, error)) files.push_back(path);
    }
  }
  globfree(&found);
  if (files.empty()) {
    throw CommandError(exitcode::kFile, "no file matches " + Quoted(input));
  }
  return files;
}

// --- What one file prints ---------------------------------------------------------

struct FileReport {
  bool done = false;
  int exitCode = 0;
  std::optional<FileStatus> status;  // of a success
  std::string out;
  std::string err;
};

// Runs one file and prints its report on `out` and its messages on `err`;
// returns the exit code and, on success, the status.
int RunOne(const fs::path& plugin, const RunOptions& run, const FileJob& job, bool batch,
           std::ostream& out, std::ostream& err, std::optional<FileStatus>& status) {
  // Messages about a file mostly name it; in a batch every one does.
  const auto message = [&](const std::string& text) {
    const bool named = !batch || text.find(job.input.string()) != std::string::npos;
    return (named ? "tervane: " : "tervane: " + job.input.string() + ": ") + text;
  };
  try {
    const FileOutcome outcome = RunFile(plugin, job, err);
    status = outcome.status;
    if (run.json) {
      out << FileJson(job, &outcome, exitcode::kSuccess, "", job.record == "-");
    } else {
      PrintFileReport(out, job, outcome, {run.quiet, run.verbose, batch});
    }
    return exitcode::kSuccess;
  } catch (const CommandError& error) {
    err << message(error.what()) << "\n";
    if (run.json) out << FileJson(job, nullptr, error.ExitCode(), error.what(), false);
    return error.ExitCode();
  } catch (const std::exception& error) {
    err << message(std::string("internal error: ") + error.what()) << "\n";
    if (run.json) out << FileJson(job, nullptr, exitcode::kInternal, error.what(), false);
    return exitcode::kInternal;
  }
}

// --- Files in processes of their own ------------------------------------------------

// The plug-in keeps its state in the module, as it does in the editor, so
// two runs at once need two processes. Each child writes its report into
// memory files that the parent prints, in the order of the inputs, once the
// child is done.
class ParallelRunner {
 public:
  ParallelRunner(const fs::path& plugin, const RunOptions& run, const std::vector<FileJob>& jobs,
                 JobSplit split)
      : plugin_(plugin), run_(run), jobs_(jobs), split_(split), reports_(jobs.size()) {}

  std::vector<FileReport> Run() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    size_t next = 0;
    while (next < jobs_.size() || !running_.empty()) {
      while (next < jobs_.size() && running_.size() < static_cast<size_t>(split_.jobs)) {
        Start(next++);
      }
      Reap();
      PrintReady();
    }
    return std::move(reports_);
  }

 private:
  struct Child {
    size_t index;
    int out;
    int err;
    int status;
  };

  static int MemoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
      throw CommandError(
          exitcode::kInternal,
          std::string("cannot make a buffer for a file's report: ") + std::strerror(errno));
    }
    return fd;
  }

  static std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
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

  void Start(size_t index) {
    Child child{index, MemoryFile("tervane-out"), MemoryFile("tervane-err"),
                MemoryFile("tervane-status")};
    const pid_t pid = fork();
    if (pid < 0) {
      throw CommandError(exitcode::kInternal,
                         std::string("cannot start a process: ") + std::strerror(errno));
    }
    if (pid == 0) RunChild(child);
    running_[pid] = child;
  }

  [[noreturn]] void RunChild(const Child& child) {
    dup2(child.out, STDOUT_FILENO);
    dup2(child.err, STDERR_FILENO);
    // The threads of this file's resampling, unless the user chose them.
    const std::string threads = std::to_string(split_.threads);
    setenv("VIPS_CONCURRENCY", threads.c_str(), 0);
    setenv("OPENCV_FOR_THREADS_NUM", threads.c_str(), 0);
    std::optional<FileStatus> status;
    const int code = RunOne(plugin_, run_, jobs_[child.index], true, std::cout, std::cerr, status);
    std::cout.flush();
    std::cerr.flush();
    if (status) {
      const char byte = static_cast<char>('0' + static_cast<int>(*status));
      if (write(child.status, &byte, 1) != 1) _exit(exitcode::kInternal);
    }
    _exit(code);
  }

  void Reap() {
    int wait = 0;
    const pid_t pid = waitpid(-1, &wait, 0);
    if (pid < 0) {
      if (errno == EINTR) return;
      throw CommandError(exitcode::kInternal,
                         std::string("lost a file's process: ") + std::strerror(errno));
    }
    const auto found = running_.find(pid);
    if (found == running_.end()) return;
    const Child child = found->second;
    running_.erase(found);
    FileReport& report = reports_[child.index];
    report.done = true;
    report.out = ReadAll(child.out);
    report.err = ReadAll(child.err);
    const std::string status = ReadAll(child.status);
    if (WIFEXITED(wait)) {
      report.exitCode = WEXITSTATUS(wait);
      if (report.exitCode == exitcode::kSuccess && status.size() == 1) {
        report.status = static_cast<FileStatus>(status[0] - '0');
      } else if (report.exitCode == exitcode::kSuccess) {
        report.exitCode = exitcode::kInternal;
      }
    } else {
      report.exitCode = exitcode::kInternal;
      report.err += "tervane: " + jobs_[child.index].input.string() +
                    ": the file's process ended by signal " +
                    std::to_string(WIFSIGNALED(wait) ? WTERMSIG(wait) : 0) + "\n";
    }
  }

  void PrintReady() {
    while (printed_ < reports_.size() && reports_[printed_].done) {
      std::cout << reports_[printed_].out << std::flush;
      std::cerr << reports_[printed_].err << std::flush;
      ++printed_;
    }
  }

  const fs::path& plugin_;
  const RunOptions& run_;
  const std::vector<FileJob>& jobs_;
  JobSplit split_;
  std::vector<FileReport> reports_;
  std::map<pid_t, Child> running_;
  size_t printed_ = 0;
};

std::string SummaryText(const std::vector<FileReport>& reports, bool dryRun) {
  size_t resized = 0, unchanged = 0, planned = 0, failed = 0;
  for (const FileReport& report : reports) {
    if (!report.status) {
      ++failed;
    } else if (*report.status == FileStatus::kUnchanged) {
      ++unchanged;
    } else if (*report.status == FileStatus::kPlanned) {
      ++planned;
    } else {
      ++resized;
    }
  }
  std::string text =
      std::to_string(reports.size()) + (reports.size() == 1 ? " file: " : " files: ");
  std::vector<std::string> parts;
  if (dryRun) {
    parts.push_back(std::to_string(planned) + " planned");
  } else {
    parts.push_back(std::to_string(resized) + " resized");
    parts.push_back(std::to_string(unchanged) + " unchanged");
  }
  parts.push_back(std::to_string(failed) + " failed");
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text + "\n";
}

}  // namespace

std::string OutputName(const std::string& pattern, const fs::path& input) {
  std::string extension = input.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const std::string stem = input.stem().string();
  std::string name;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 6, "{name}") == 0) {
      name += stem;
      i += 6;
    } else if (pattern.compare(i, 5, "{ext}") == 0) {
      name += extension;
      i += 5;
    } else {
      name += pattern[i++];
    }
  }
  return name;
}

std::vector<BatchFile> PlanBatch(const RunOptions& run, const std::optional<fs::path>& action) {
  std::vector<BatchFile> files;
  for (const std::string& input : run.inputs) {
    for (const fs::path& path : Expand(input)) files.push_back({path, std::nullopt});
  }
  const bool several = files.size() > 1;
  if (several && run.output) {
    throw CommandError(exitcode::kUsage, "-o names the output of a single INPUT; for " +
                                             std::to_string(files.size()) +
                                             " inputs give --output-dir DIR");
  }
  if (several && !run.outputDir && !run.dryRun) {
    throw CommandError(
        exitcode::kUsage,
        "give --output-dir DIR for " + std::to_string(files.size()) + " inputs (or use --dry-run)");
  }
  if (several && run.record && *run.record != "-") {
    throw CommandError(exitcode::kUsage, "--record saves the action of a single INPUT");
  }
  if (!several && !run.output && !run.outputDir && !run.dryRun) {
    throw CommandError(exitcode::kUsage,
                       "give the output with -o OUTPUT or --output-dir DIR (or use --dry-run)");
  }
  if (run.outputDir) {
    if (run.namePattern.empty() || run.namePattern.find('/') != std::string::npos ||
        run.namePattern == "." || run.namePattern == "..") {
      throw CommandError(exitcode::kUsage, "--name: \"" + run.namePattern +
                                               "\" is not a file name (a name, not a path)");
    }
    std::error_code error;
    const fs::file_status status = fs::status(*run.outputDir, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      // A name too long, a folder on the way that is not one, no permission.
      throw CommandError(exitcode::kFile, "the output folder " + Quoted(*run.outputDir) +
                                              " cannot be used: " + error.message());
    }
    if (!fs::exists(status)) {
      throw CommandError(exitcode::kFile,
                         "the output folder " + Quoted(*run.outputDir) + " does not exist");
    }
    if (!fs::is_directory(status)) {
      throw CommandError(exitcode::kFile,
                         "the output folder " + Quoted(*run.outputDir) + " is not a folder");
    }
    std::set<std::string> names;
    for (BatchFile& file : files) {
      const std::string name = OutputName(run.namePattern, file.input);
      file.output = *run.outputDir / name;
      if (!names.insert(fs::weakly_canonical(*file.output, error).string()).second) {
        throw CommandError(exitcode::kUsage, "two inputs would both be written to " +
                                                 Quoted(*file.output) +
                                                 "; give --name a pattern that tells them apart");
      }
    }
  } else if (run.output) {
    files.front().output = run.output;
  }
  if (!run.dryRun) {
    std::optional<fs::path> record;
    if (run.record && *run.record != "-") record = fs::path(*run.record);
    for (const BatchFile& file : files) {
      CheckOutputs({file.input, action, std::nullopt, file.output, record}, run.safety.Replace());
      // An output that is another input of the batch would change that input.
      for (const BatchFile& other : files) {
        if (file.output && SameFile(*file.output, other.input)) {
          throw CommandError(exitcode::kUsage, "the output " + Quoted(*file.output) +
                                                   " would replace the input " +
                                                   Quoted(other.input));
        }
      }
    }
  }
  return files;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

JobSplit SplitCores(int cores, size_t files, std::optional<int> requested) {
  cores = std::max(1, cores);
  const int most = static_cast<int>(std::min<size_t>(std::max<size_t>(files, 1), 256));
  // Decoding, encoding and the plug-in's own work run on one thread a file,
  // so files side by side use the machine better than threads within one;
  // the other half of the cores resample inside the files.
  const int jobs = requested ? *requested : std::clamp(cores / 2, 1, most);
  return {jobs, std::max(1, cores / jobs)};
}

int RunBatch(
    const fs::path& plugin, const RunOptions& run, const std::vector<BatchFile>& files,
    const std::function<std::vector<host::RecordedAction>(const host::LoadedImage&)>& actions) {
  const bool batch = files.size() > 1 || run.outputDir.has_value();
  const host::SaveOptions save = ParseSaveFlags(run.save);
  const host::MemoryBudget budget = MemoryBudgetFor(run.safety.memoryLimit);
  std::vector<FileJob> jobs;
  for (const BatchFile& file : files) {
    FileJob job;
    job.input = file.input;
    job.output = run.dryRun ? std::nullopt : file.output;
    job.record = run.dryRun ? std::nullopt : run.record;
    job.dryRun = run.dryRun;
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
    jobs.push_back(std::move(job));
  }

  const JobSplit split = SplitCores(AvailableCores(), jobs.size(), run.jobs);
  std::vector<FileReport> reports;
  if (split.jobs == 1 || jobs.size() == 1) {
    // One file at a time in this process, with the progress bar.
    for (const FileJob& job : jobs) {
      FileReport report;
      report.exitCode = RunOne(plugin, run, job, batch, std::cout, std::cerr, report.status);
      report.done = true;
      reports.push_back(std::move(report));
    }
  } else {
    reports = ParallelRunner(plugin, run, jobs, split).Run();
  }

  if (batch && !run.quiet && !run.json) std::cout << SummaryText(reports, run.dryRun);
  for (const FileReport& report : reports) {
    if (report.exitCode != exitcode::kSuccess) return report.exitCode;
  }
  return exitcode::kSuccess;
}

}  // namespace tervane::cli
