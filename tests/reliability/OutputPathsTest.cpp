// Output paths given to the command line: what replacing a file means (links,
// read-only files, --force, --no-clobber, kept modes and owners, files the
// run reads), links planted by another user, names at the folder's limit,
// concurrent runs with one action file, and signals while the image is being
// written. Where a case needs another user, the test (run as root) drops to
// `nobody` in a child; run as another user, those cases are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/io/FileWriter.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageError = 2;
constexpr int kFileError = 3;
// The ids are given as numbers, so the child needs no lookup in the user database after the fork.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string Binary() { return std::string(TERVANE_BINARY_DIR) + "/bin/tervane"; }

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask 07777 drops
// the file type and keeps the setuid, setgid and sticky bits. If lstat fails, the test is marked
// failed and 0 is returned.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Also lstat: a link planted by nobody in front of a root-owned file reports 65534 here, where
// stat would report 0 and hide it.
uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

// Runs `body` in a child as nobody; true when it returned true there.
bool AsNobody(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Groups go first and the user last: once setuid has given up root, the other two calls are no
    // longer permitted. _exit skips the exit handlers and stdio buffers copied from the test
    // process.
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(2);
    // Only the exit status comes back from the child. Variables that `body` changes, and
    // expectations that fail inside it, stay unseen by the parent, so it must report through its
    // return value.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A failed drop of privileges (2), a false result (1) and death by a signal all count as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts tervane in `folder` with every signal at its default; stdout and
// stderr go to /dev/null.
pid_t Start(const std::vector<std::string>& arguments, const fs::path& folder,
            uid_t user = static_cast<uid_t>(-1)) {
  std::vector<std::string> argv{Binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // An ignored signal stays ignored across execv, for example when the tests run under nohup, and
  // the signal test would then wait for an end that never comes.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // The folder is entered while still the original user, since `user` may lack the right to reach
  // it. 126 and 127 differ from the exit codes the tests expect, so a failed start is not taken
  // for a refusal by tervane.
  if (chdir(folder.c_str()) != 0) _exit(127);
  // The default, -1 as a uid_t, means the run keeps the user of the test.
  if (user != static_cast<uid_t>(-1) &&
      (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(user) != 0)) {
    _exit(126);
  }
  execv(pointers[0], pointers.data());
  _exit(127);
}

// Folds both kinds of ending into one number: an exit code stays 0 to 255, a signal becomes
// negative. A run killed by SIGTERM gives -15, while one that catches it and exits with 143 gives
// 143, so the two can't be confused.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// One row of the table. `setup` runs after in.png and old.png exist and before tervane starts;
// `check` runs after it has ended. Either may be null. `message` need only occur somewhere in
// stderr.
struct PathCase {
  const char* name;
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;  // in stderr, when not empty
  std::function<void(const fs::path&)> check;
};

// Half of the 300 x 200 input is 150 x 100, so a written result can't have the bytes of the 20 x
// 10 old.png.
const std::vector<std::string> kResize = {"resize", "in.png", "--width", "50%", "-q"};

std::vector<std::string> Resize(std::vector<std::string> more) {
  std::vector<std::string> arguments = kResize;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::vector<PathCase> Cases() {
  // Puts a copy of old.png under `name`, which lets the two checks below compare against old.png
  // itself. The mode is set after the copy and replaces it whole, so the umask plays no part. The
  // inner lambdas capture by value because they run after this function has returned.
  const auto old = [](const char* name, mode_t mode) {
    return [=](const fs::path& folder) {
      fs::copy_file(folder / "old.png", folder / name);
      fs::permissions(folder / name, static_cast<fs::perms>(mode));
    };
  };
  const auto unchanged = [](const char* name) {
    return [=](const fs::path& folder) {
      EXPECT_EQ(ReadBytes(folder / name), ReadBytes(folder / "old.png")) << name << " changed";
    };
  };
  // Checks both halves of a replacement: the content is new, yet the mode is the one `old` set and
  // not that of a freshly created file.
  const auto replaced = [](const char* name, mode_t mode) {
    return [=](const fs::path& folder) {
      EXPECT_NE(ReadBytes(folder / name), ReadBytes(folder / "old.png")) << name << " kept";
      EXPECT_EQ(ModeOf(folder / name), mode);
    };
  };
  const std::string action =
      R"({"event": "tzWb", "descriptor": [{"key": "Wdth", "type": "unitFloat", "unit": "#Prc", "value": 50.0}]})";
  // The limit counts the bytes of a single name, extension included: 251 + 4 just fits, 252 + 4 is
  // one too many.
  const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes
  const std::string tooLong = std::string(252, 'n') + ".png";   // 256 bytes

  // Conflicts between the options and existing or input files expect kUsageError; targets unfit in
  // themselves (a link, a folder, a name too long, a format too small for the image) expect
  // kFileError. The read-only cases must hold for root too, whom mode 0444 doesn't stop from
  // writing, so the refusal has to come from looking at the mode.
  return {
      {"a symbolic link as the output is refused, and the file it points to kept",
       [](const fs::path& f) {
         // Drawn with the same size and resolution as old.png, so the check can compare the two
         // files byte for byte.
         WriteImage(f / "victim.png", 20, 10, 72.0);
         fs::create_symlink("victim.png", f / "out.png");
       },
       Resize({"-o", "out.png"}), kFileError, "symbolic link",
       [](const fs::path& f) {
         // Two different mistakes are covered: a rename over the link would remove the link, and a
         // write through it would change the victim.
         EXPECT_TRUE(fs::is_symlink(f / "out.png"));
         EXPECT_EQ(ReadBytes(f / "victim.png"), ReadBytes(f / "old.png"));
       }},
      {"a read-only output is refused without --force", old("out.png", 0444),
       Resize({"-o", "out.png"}), kUsageError, "--force", unchanged("out.png")},
      {"--force replaces a read-only output and keeps it read-only", old("out.png", 0444),
       Resize({"-o", "out.png", "--force"}), 0, "", replaced("out.png", 0444)},
      {"a replaced output keeps its permissions", old("out.png", 0640), Resize({"-o", "out.png"}),
       0, "", replaced("out.png", 0640)},
      {"--no-clobber refuses an existing output", old("out.png", 0644),
       Resize({"-o", "out.png", "--no-clobber"}), kUsageError, "exists", unchanged("out.png")},
      {"--no-clobber refuses an existing action file", old("a.json", 0644),
       Resize({"-o", "new.png", "--record", "a.json", "--no-clobber"}), kUsageError, "exists",
       [](const fs::path& f) {
         // Only the action file is in the way, yet the image must not appear either: the refusal
         // covers both outputs.
         EXPECT_FALSE(fs::exists(f / "new.png"));
         EXPECT_EQ(ReadBytes(f / "a.json"), ReadBytes(f / "old.png"));
       }},
      {"--no-clobber writes a new output", nullptr, Resize({"-o", "new.png", "--no-clobber"}), 0,
       "", [](const fs::path& f) { EXPECT_TRUE(fs::exists(f / "new.png")); }},
      {"the output is never the input", nullptr, Resize({"-o", "in.png"}), kUsageError, "input",
       nullptr},
      {"the output is never the action played",
       [=](const fs::path& f) { WriteText(f / "a.png", action); },
       {"play", "a.png", "in.png", "-o", "a.png"},
       kUsageError,
       "action played",
       [=](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "a.png").size(), action.size()); }},
      {"the action recorded is never the action played",
       [=](const fs::path& f) { WriteText(f / "a.json", action); },
       {"play", "a.json", "in.png", "-o", "out.png", "--record", "a.json"},
       kUsageError,
       "action played",
       [](const fs::path& f) { EXPECT_FALSE(fs::exists(f / "out.png")); }},
      {"the output is never the script",
       [](const fs::path& f) { WriteText(f / "s.png", "ok\n"); },
       {"dialog", "in.png", "--script", "s.png", "-o", "s.png", "-q"},
       kUsageError,
       "script",
       [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "s.png").size(), 3u); }},
      {"a name of 255 bytes is written (its temporary name is shortened)", nullptr,
       Resize({"-o", longName}), 0, "",
       [=](const fs::path& f) { EXPECT_TRUE(fs::exists(f / longName)); }},
      {"a name longer than the folder takes is refused before the resize", nullptr,
       Resize({"-o", tooLong}), kFileError, "longer than the 255", nullptr},
      {"a WebP output over 16383 pixels a side is refused before the resize",
       nullptr,
       {"resize", "in.png", "--width", "20000", "-q", "-o", "big.webp"},
       kFileError,
       "WebP holds at most 16383",
       nullptr},
      {"a JPEG output over 65500 pixels a side is refused before the resize",
       nullptr,
       {"resize", "in.png", "--width", "70000", "--steps", "3", "-q", "-o", "big.jpg"},
       kFileError,
       "JPEG holds at most 65500",
       nullptr},
      {"an output that is a folder is refused",
       [](const fs::path& f) { fs::create_directory(f / "out.png"); }, Resize({"-o", "out.png"}),
       kFileError, "is a folder", nullptr},
      {"an action file that is a symbolic link is refused, its target kept",
       [](const fs::path& f) {
         WriteImage(f / "victim.png", 20, 10, 72.0);
         fs::create_symlink("victim.png", f / "a.json");
       },
       Resize({"-o", "out.png", "--record", "a.json"}), kFileError, "symbolic link",
       [](const fs::path& f) {
         EXPECT_FALSE(fs::exists(f / "out.png")) << "the image was written without its action";
         EXPECT_EQ(ReadBytes(f / "victim.png"), ReadBytes(f / "old.png"));
       }},
  };
}

// Each case gets a fresh folder, so no case sees another's files.
TEST(OutputPaths, EachRuleOfReplacingHolds) {
  for (const PathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteImage(folder / "in.png", 300, 200, 72.0);
    WriteImage(folder / "old.png", 20, 10, 72.0);
    if (c.setup) c.setup(folder.Path());
    const ProcessResult run = RunTervane(c.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (*c.message != '\0') {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    if (c.check) c.check(folder.Path());
    // rfind with position 0 matches only at the start of the name: ".out.png.x" gives 0 and fails,
    // "out.png" gives npos and passes. This runs after refused and successful runs alike.
    for (const std::string& name : folder.Listing()) {
      EXPECT_NE(name.rfind('.', 0), 0u) << "a temporary file was left: " << name;
    }
  }
}

// Someone who may write into the output folder (here `nobody`, in a sticky
// world-writable folder) plants links under the names a writer might use for
// its temporary files and under the outputs' names; the superuser's run
// never writes through them.
TEST(OutputPaths, LinksPlantedByAnotherUserNeverRedirectAPrivilegedRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run tervane as root next to another user";
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  const fs::path secret = folder / "secret.txt";
  WriteText(secret, "root's file\n");
  fs::create_directory(folder / "shared");
  // Lets nobody pass through to the shared folder without being able to write beside the secret.
  fs::permissions(folder.Path(), static_cast<fs::perms>(0755));
  // Set explicitly, because the mode given by create_directory is cut by the umask.
  fs::permissions(folder / "shared", static_cast<fs::perms>(01777));
  const fs::path shared = folder / "shared";
  ASSERT_TRUE(AsNobody([&] {
    bool ok = true;
    // The first four are guessable temporary names for the first run's two outputs; b.json is the
    // very output name of the second run.
    for (const char* name :
         {"a.json.partial", "out.png.partial", ".out.png", ".a.json", "b.json"}) {
      ok = ok && symlink(secret.c_str(), (shared / name).c_str()) == 0;
    }
    return ok;
  })) << "nobody could not plant the links";

  // The names a.json and out.png themselves are free, so this run has to succeed in spite of the
  // links around them.
  ProcessResult run = RunTervane(
      {"resize", "../in.png", "--width", "50%", "-q", "-o", "out.png", "--record", "a.json"},
      shared);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(shared / "a.json"));
  EXPECT_EQ(OwnerOf(shared / "a.json"), 0u);

  // Here the action file's own name is a planted link. The run is refused, and out2.png, whose
  // name is free, isn't written either.
  run = RunTervane(
      {"resize", "../in.png", "--width", "50%", "-q", "-o", "out2.png", "--record", "b.json"},
      shared);
  EXPECT_EQ(run.exitCode, kFileError) << run.err;
  EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(shared / "out2.png"));

  // Read after both runs, so it covers the successful one as well as the refused one.
  const std::vector<uint8_t> kept = ReadBytes(secret);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "root's file\n");
}

TEST(OutputPaths, TheSuperuserReplacingAnotherUsersFileLeavesItTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file as another user";
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteImage(folder / "out.png", 20, 10, 72.0);
  ASSERT_EQ(chown((folder / "out.png").c_str(), kNobody, kNogroup), 0);
  const ProcessResult run = RunTervane(Resize({"-o", "out.png"}), folder.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A file newly created by root would have owner 0, so nobody's id shows that ownership was
  // carried over to the new content.
  struct stat info {};
  ASSERT_EQ(stat((folder / "out.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNogroup);
}

// A folder the user may not write into is found before the resize, not after
// it: the run fails at once, as the user it runs as.
TEST(OutputPaths, AFolderTheUserMayNotWriteIsRefusedBeforeTheResize) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run tervane as nobody";
  TempFolder folder;
  fs::permissions(folder.Path(), static_cast<fs::perms>(0755));
  WriteImage(folder / "in.png", 300, 200, 72.0);
  // The build folder may lie under a path closed to nobody. Without this check the exec would fail
  // with 127 and look like a wrong exit code.
  if (!AsNobody([] { return access(Binary().c_str(), X_OK) == 0; })) {
    GTEST_SKIP() << "nobody cannot run " << Binary();
  }
  // Start sends stderr to /dev/null, so this test forks by itself and reads the messages through a
  // pipe. It also leaves out -q, since the absence of "Image Size" is part of the proof.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    if (chdir(folder.Path().c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 ||
        setuid(kNobody) != 0) {
      _exit(126);
    }
    execl(Binary().c_str(), Binary().c_str(), "resize", "in.png", "--width", "50%", "-o", "out.png",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent holds a write end open, read never reports the end of the stream and the loop
  // below would hang. Reading to the end before Wait also keeps the child from blocking on a full
  // pipe.
  close(pipeEnds[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  EXPECT_EQ(Wait(pid), kFileError);
  EXPECT_NE(err.find("no file can be written into the folder"), std::string::npos) << err;
  EXPECT_EQ(err.find("Image Size"), std::string::npos) << "it resized first: " << err;
  EXPECT_FALSE(fs::exists(folder / "out.png"));
}

TEST(OutputPaths, ConcurrentRunsWithOneActionFileAllSucceed) {
  TempFolder folder;
  WriteImage(folder / "in.png", 300, 200, 72.0);
  std::vector<pid_t> runs;
  // All eight are started before any is waited for, so they can overlap. Each has its own image;
  // only a.json is shared.
  for (int i = 0; i < 8; ++i) {
    runs.push_back(Start({"resize", "in.png", "--width", "50%", "-q", "-o",
                          "out" + std::to_string(i) + ".png", "--record", "a.json"},
                         folder.Path()));
  }
  for (pid_t pid : runs) EXPECT_EQ(Wait(pid), 0);
  // Whichever run wrote a.json last, it must be a complete action that can be played, not a mix of
  // several.
  const ProcessResult replay =
      RunTervane({"play", "a.json", "in.png", "-o", "again.png", "-q"}, folder.Path());
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  for (const std::string& name : folder.Listing()) EXPECT_NE(name.rfind('.', 0), 0u) << name;
}

// The signal comes while the image is being written: the moment its
// temporary file appears (inotify), long before a 4500 x 3000 PNG is
// encoded. The run ends by that signal, its temporary file is gone and the
// old output is whole.
TEST(OutputPaths, ASignalWhileWritingRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder folder;
    WriteImage(folder / "in.png", 300, 200, 72.0);
    WriteImage(folder / "out.png", 20, 10, 72.0);
    const std::vector<uint8_t> old = ReadBytes(folder / "out.png");
    // The watch is in place before the run starts, so the creation can't be missed; an early event
    // waits in the queue until it is read.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.Path().c_str(), IN_CREATE), 0);

    const pid_t pid =
        Start({"resize", "in.png", "--width", "1500%", "-q", "-o", "out.png"}, folder.Path());
    bool seen = false;
    alignas(inotify_event) char events[4096];
    while (!seen) {
      const ssize_t got = read(watch, events, sizeof events);
      ASSERT_GT(got, 0);
      // One read can return several events of varying length. Each is a fixed header followed by
      // `len` bytes of padded name, so a 16-byte header with `len` 32 moves `at` on by 48.
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(".out.png.", 0) == 0) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    kill(pid, signal);
    // Handling the signal and then exiting with 128 plus its number would not do: for SIGINT this
    // expects -2, not 130.
    EXPECT_EQ(Wait(pid), -signal) << "the run did not end by the signal";
    close(watch);
    EXPECT_EQ(ReadBytes(folder / "out.png"), old);
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"in.png", "out.png"}));
  }
}

// Files that belong together: when the second cannot be committed, the first
// is not either.
TEST(OutputPaths, FilesCommittedTogetherAreAllOrNothing) {
  TempFolder folder;
  WriteText(folder / "image.png", "old image");
  host::FileWriter image(folder / "image.png");
  host::FileWriter action(folder / "a.json");
  image.Write("new image");
  action.Write("{}");
  // Made after both writers hold their content, so the obstacle is first met while committing,
  // when the image might already have been put in place.
  fs::create_directory(folder / "a.json");  // the target became a folder meanwhile
  EXPECT_THROW(host::CommitTogether({&image, &action}), host::WriteError);
  const std::vector<uint8_t> kept = ReadBytes(folder / "image.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old image");
  // Both writers are still in scope, so the absence of temporary files is due to the failed commit
  // and not to their destructors.
  EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"a.json", "image.png"}));
}

}  // namespace
}  // namespace tervane::test
