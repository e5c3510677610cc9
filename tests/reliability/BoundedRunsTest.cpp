// What a small input may cost: an action file or a dialog script of a few
// kilobytes asks for work without end (schedules of a million steps, many
// times over; a line repeated thousands of times). Each run is made under an
// address-space limit far below what the work would take if it were kept,
// and must end with its own message. AddressSanitizer reserves more address
// space than any such limit leaves, so under it these cases are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kAddressSpace = rlim_t{512} << 20;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// tervane run in `folder` with at most `addressSpace` bytes of address
// space; exitCode -1 when it was ended by a signal, which `signal` names.
// Unused where the sanitizers leave no room for the limit.
[[maybe_unused]] ProcessResult RunBounded(const std::vector<std::string>& arguments,
                                          const fs::path& folder,
                                          rlim_t addressSpace = kAddressSpace,
                                          int* signal = nullptr) {
  const std::string binary = std::string(TERVANE_BINARY_DIR) + "/bin/tervane";
  TempFolder capture;
  const std::string out = (capture / "stdout").string();
  const std::string err = (capture / "stderr").string();
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{addressSpace, addressSpace};
    const rlimit noCore{0, 0};
    if (setrlimit(RLIMIT_AS, &limit) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

// An action of the plug-in's event to `width` pixels in `steps` steps.
std::string StepsAction(int width, int steps) {
  return R"({"event": "tzWb", "descriptor": [
              {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": )" +
         std::to_string(width) + R"(},
              {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
              {"key": "kqS#", "type": "integer", "value": )" +
         std::to_string(steps) + "}]}";
}

// A list of `pairs` pairs of actions, out to 20000 pixels and back, each of
// `steps` steps.
[[maybe_unused]] std::string BackAndForth(int pairs, int steps) {
  std::string list = "[";
  for (int i = 0; i < pairs; ++i) {
    list += (i ? ",\n" : "") + StepsAction(20000, steps) + ",\n" + StepsAction(300, steps);
  }
  return list + "]";
}

// The steps of every action of a list are counted as they are planned, and
// the plan stops at the first step past --max-steps: 80 actions of a million
// steps (22 KB, 80 million steps), 2000 of 30 000, one of a million.
TEST(BoundedRuns, AnActionFilesStepsAreCountedAsTheyArePlanned) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteText(folder / "million-pairs.json", BackAndForth(40, 1'000'000));
  WriteText(folder / "many.json", BackAndForth(1000, 30'000));
  WriteText(folder / "one.json", StepsAction(20000, 1'000'000));
  ASSERT_LT(fs::file_size(folder / "million-pairs.json"), 32'000u);
  const std::vector<std::string> before = folder.Listing();
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  for (const Case& c : {
           Case{{"play", "million-pairs.json", "in.png", "--dry-run", "--max-steps", "5"},
                "more than the 5 a run may play"},
           Case{{"play", "million-pairs.json", "in.png", "-o", "out.png", "--json"},
                "more than the 30001 a run may play"},
           Case{{"play", "many.json", "in.png", "--dry-run", "--memory-limit", "64M", "--max-steps",
                 "10"},
                "more than the 10 a run may play"},
           Case{{"play", "one.json", "in.png", "-o", "out.png", "--max-steps", "1000"},
                "more than the 1000 a run may play"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ProcessResult run = RunBounded(c.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(folder.Listing(), before) << "nothing is written";
  }
#endif
}

// A dialog script of the same input again and again, up to the script's
// limit of 1 MiB: its memory stays within the address-space limit (a
// snapshot of the dialog after every input took 1.7 GB), and what it prints
// stays within a hundred bytes an input line (the dialog after every input
// printed 70 MB for 50 000 lines).
TEST(BoundedRuns, ADialogScriptCostsAFewBytesALine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  std::string clicks;
  while (clicks.size() < (1u << 20) - 16) clicks += "click 18\n";
  WriteText(folder / "clicks.txt", clicks + "cancel\n");
  constexpr size_t kFitLines = 50'000;
  std::string fits;
  for (size_t i = 0; i < kFitLines; ++i) fits += "click \"Fit Image\"\n";
  WriteText(folder / "fits.txt", fits + "cancel\n");
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "clicks.txt, quiet" : "fits.txt");
    const ProcessResult run =
        quiet ? RunBounded({"dialog", "in.png", "--script", "clicks.txt", "-q"}, folder.Path())
              : RunBounded({"dialog", "in.png", "--script", "fits.txt"}, folder.Path());
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("cancelled in the dialog"), std::string::npos) << run.err;
    if (quiet) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_LT(run.out.size(), 100 * kFitLines);
      EXPECT_NE(run.out.find("line 50001: cancel"), std::string::npos);
    }
  }
#endif
}

// Under a low address-space limit the libraries' thread pools cannot start
// all their threads, and memory runs out in the libraries: whichever comes
// first, a run ends with a message of its own and leaves nothing behind,
// never with an abort. (Now and then a library faults outright under such a
// limit, about once in a hundred runs here; the process then ends by that
// signal, and still leaves nothing behind.)
TEST(BoundedRuns, AThreadOrMemoryALibraryCannotGetEndsTheRunWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  for (rlim_t megabytes = 300; megabytes <= 1200; megabytes += 50) {
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    int signal = 0;
    const ProcessResult run = RunBounded({"resize", "in.png", "-o", "out.png", "--width", "300%"},
                                         folder.Path(), megabytes << 20, &signal);
    EXPECT_NE(signal, SIGABRT) << run.err;
    EXPECT_TRUE(signal != 0 || run.exitCode == 0 || run.exitCode == 3 || run.exitCode == 4)
        << run.err;
    if (run.exitCode > 0) {
      EXPECT_EQ(run.err.rfind("tervane: ", 0), 0u) << run.err;
    }
    for (const std::string& name : folder.Listing()) {
      EXPECT_TRUE(name == "in.png" || name == "out.png") << name << " was left";
    }
    fs::remove(folder / "out.png");
  }
#endif
}

}  // namespace
}  // namespace tervane::test
