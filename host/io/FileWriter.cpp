/*
 * Writes a file so that its target is replaced by a rename only once the new content is complete.
 * A FileWriter checks the target and creates a temporary file beside it, Write fills that file,
 * Finish settles its permissions, flushes and closes it, and Commit checks the target again and
 * renames. An error or the destructor before the commit removes the temporary through Discard. The
 * names of temporaries also stand in a fixed table shared with the signal handlers, which remove
 * them when a signal ends the process. state_ tells which calls are still allowed.
 */
#include "host/io/FileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <csignal>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <mutex>
#include <random>
#endif

namespace tervane::host {
namespace {

namespace fs = std::filesystem;
using Reason = WriteError::Reason;

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// The temporary names a signal handler removes. A slot is claimed, filled
// and only then marked live, and released only once its file is renamed or
// removed, so the handler never sees half a name and no temporary file
// exists outside a live slot.
constexpr int kSlots = 32;
// Counts the terminator, so the longest path a slot takes has 4095 characters.
constexpr size_t kSlotChars = 4096;
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
  NativeChar path[kSlotChars];
};
// A fixed array, since a signal handler may neither allocate nor take a lock to walk a container.
Slot slots[kSlots];

}  // namespace

// Runs inside signal handlers, so it must keep to atomic loads and the plain system call. The
// acquire load pairs with the release store in ClaimSlot: whoever sees 2 sees the whole path as
// well.
void RemoveTemporaryFiles() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
#ifdef _WIN32
    DeleteFileW(slot.path);
#else
    unlink(slot.path);
#endif
  }
}

namespace {

#ifdef _WIN32
void OnSignal(int signal) {
  RemoveTemporaryFiles();
  // The default must be back before the signal is raised again, or the raise would come back here
  // instead of ending the process.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallSignalHandlers() {
  static std::atomic<bool> installed{false};
  // exchange lets only the first caller go on, also when several threads create their first writer
  // at once.
  if (installed.exchange(true)) return;
  for (int signal : {SIGINT, SIGTERM}) {
    void (*previous)(int) = std::signal(signal, OnSignal);
    // A handler the program installed itself stays.
    if (previous != SIG_DFL) std::signal(signal, previous);
  }
}
#else
void OnSignal(int signal) {
  const int saved = errno;
  RemoveTemporaryFiles();
  errno = saved;
  // The disposition is back to the default (SA_RESETHAND); the signal raised
  // again ends the process once this handler returns, as it would have.
  raise(signal);
}

void InstallSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // An abort or a fault while a file is written (a library's assertion, an
    // uncaught exception in its thread) ends the process as well: the
    // handler only unlinks, which is safe whatever state the process is in.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS}) {
      struct sigaction previous {};
      if (sigaction(signal, nullptr, &previous) != 0) continue;
      // Ignored signals stay ignored, and a handler the program installed
      // itself stays.
      if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      action.sa_flags = static_cast<int>(SA_RESETHAND);  // a flag bit, not a count
      // Other signals may interrupt the handler; that does no harm, as removing a name a second
      // time simply fails.
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  });
}
#endif

// Takes a slot through the states 0, 1 and 2 and returns its index, or -1 when the path is too
// long or all slots are in use. Callers go on with -1, which ReleaseSlot accepts.
int ClaimSlot(const fs::path& name) {
  const std::basic_string<NativeChar>& text = name.native();
  if (text.size() >= kSlotChars) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    // Only one thread can turn a given slot from 0 to 1, and from then on its path is that
    // thread's alone to write.
    if (!slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    std::memcpy(slots[i].path, text.c_str(), (text.size() + 1) * sizeof(NativeChar));
    slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;  // no room: the file is still removed on every error, only not on a signal
}

// Sets the caller's index to -1, so a second release cannot free a slot that another writer has
// claimed since.
void ReleaseSlot(int& slot) {
  if (slot >= 0) slots[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// A bare "report.txt" has an empty parent path, which the system calls would not take as the
// current folder; "." stands for it.
fs::path FolderOf(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

std::string RandomSuffix() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[6] = {};
#ifdef _WIN32
  // Unpredictability is not needed (the file is created only if new, and a
  // name taken is retried); the clock, the process and a counter, mixed.
  static std::atomic<uint64_t> counter{0};
  LARGE_INTEGER clock{};
  QueryPerformanceCounter(&clock);
  uint64_t x = static_cast<uint64_t>(clock.QuadPart) ^
               (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // Shifts and multiplications spread small differences in the clock or counter over the whole
  // word, since only its low 48 bits reach the six bytes.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(x);
    x >>= 8;
  }
#else
  // A failed or short answer falls back to random_device, which then fills all six bytes anew.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
  }
#endif
  std::string suffix;
  // sizeof counts the terminator, so the divisor is 62: byte 200 gives 200 - 186 = 14, the letter
  // 'O'. The first eight letters come up slightly more often, which does not matter for a name
  // that is retried when taken.
  for (uint8_t byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

#ifdef _WIN32

constexpr size_t kNameMax = 255;  // UTF-16 units

// The system allocates the text, which is copied and then freed with LocalFree. A code without a
// text becomes, for example, "error 5".
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text != nullptr ? text : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break, which would spoil the sentences they are
  // put into.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// The order of the checks decides the reason reported. noClobber comes before the read-only check,
// so force does not let an existing file be replaced when both are set; force lifts the read-only
// refusal alone.
void CheckTarget(const fs::path& target, ReplacePolicy policy) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;  // not there yet
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw WriteError(Reason::kRefused, Quoted(target) +
                                           " is a symbolic link; give the name of the file it "
                                           "points to");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw WriteError(Reason::kRefused, Quoted(target) + " is a folder");
  }
  if (policy.noClobber) {
    throw WriteError(Reason::kExists, Quoted(target) + " exists and is not replaced");
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && !policy.force) {
    throw WriteError(Reason::kReadOnly, Quoted(target) + " is read-only");
  }
}

#else

size_t NameMax(const fs::path& folder) {
  errno = 0;
  // pathconf answers -1 both for an error and for no limit; 255 is used in either case.
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The umask without changing it: other threads may be creating files.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is octal after a tab, which stoul skips: "Umask:\t0022" gives 022.
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Without that line the mask can be read only by setting another. The lock keeps two callers
  // here from interleaving, where one would take the other's 022 for the real mask and restore it
  // for good.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

void CheckTarget(const fs::path& target, ReplacePolicy policy) {
  struct stat info {};
  // lstat looks at a link itself. stat would follow it, and the later rename would then replace
  // the link instead of the file it points to.
  if (lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw WriteError(errno == ENAMETOOLONG ? Reason::kRefused : Reason::kFailed,
                     Quoted(target) + " cannot be written: " + std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode)) {
    throw WriteError(Reason::kRefused, Quoted(target) +
                                           " is a symbolic link; give the name of the file it "
                                           "points to");
  }
  if (S_ISDIR(info.st_mode)) throw WriteError(Reason::kRefused, Quoted(target) + " is a folder");
  if (!S_ISREG(info.st_mode)) {
    throw WriteError(Reason::kRefused, Quoted(target) + " is not a regular file");
  }
  if (policy.noClobber) {
    throw WriteError(Reason::kExists, Quoted(target) + " exists and is not replaced");
  }
  // No write bits at all stops every user, the superuser too; otherwise the
  // process's own permission decides.
  const bool readOnly =
      (info.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
  if (readOnly && !policy.force) {
    throw WriteError(Reason::kReadOnly, Quoted(target) + " is read-only");
  }
}

#endif

// The temporary name beside `target`: ".NAME.XXXXXX", NAME cut (at a
// character boundary) where the whole would be longer than the folder takes.
fs::path TemporaryName(const fs::path& target, size_t nameMax) {
#ifdef _WIN32
  std::wstring name = target.filename().wstring();
  const std::wstring suffix = fs::path(RandomSuffix()).wstring();
  // The 2 is for the dots: with a limit of 255 and a suffix of 6, NAME may have 247 units, and 1 +
  // 247 + 1 + 6 is 255 again.
  const size_t room = nameMax > suffix.size() + 2 ? nameMax - suffix.size() - 2 : 1;
  if (name.size() > room) {
    name.resize(room);
    // A high surrogate at the end has lost its other half to the cut, so it goes too.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  }
  return FolderOf(target) / (L"." + name + L"." + suffix);
#else
  std::string name = target.filename().string();
  const std::string suffix = RandomSuffix();
  const size_t room = nameMax > suffix.size() + 2 ? nameMax - suffix.size() - 2 : 1;
  if (name.size() > room) {
    name.resize(room);
    // Takes off trailing UTF-8 continuation bytes and then their lead byte. Of "é" (C3 A9) a cut
    // in the middle leaves C3, which the last step removes; a character that just fitted is
    // dropped as well, which only shortens the name.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
      name.pop_back();
    }
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) name.pop_back();
  }
  return FolderOf(target) / ("." + name + "." + suffix);
#endif
}

}  // namespace

// Checks the name, then the folder, then the target itself, and creates nothing, so it can also be
// asked before any work is done. A target such as "out/" has an empty file name and is refused as
// a folder.
void CheckWritable(const fs::path& target, ReplacePolicy policy) {
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") {
    throw WriteError(Reason::kRefused, Quoted(target) + " names a folder, not a file");
  }
  const fs::path folder = FolderOf(target);
#ifdef _WIN32
  if (name.wstring().size() > kNameMax) {
    throw WriteError(Reason::kRefused, Quoted(target) + ": the name is longer than " +
                                           std::to_string(kNameMax) + " characters");
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      throw WriteError(Reason::kFailed, "the folder " + Quoted(folder) + " does not exist");
    }
    throw WriteError(Reason::kFailed,
                     "the folder " + Quoted(folder) + " cannot be used: " + SystemMessage(code));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw WriteError(Reason::kFailed, Quoted(folder) + " is not a folder");
  }
#else
  // The limit depends on the folder's file system. For a missing folder it is the default 255, and
  // the stat below reports the folder.
  const size_t nameMax = NameMax(folder);
  if (name.string().size() > nameMax) {
    throw WriteError(Reason::kRefused, Quoted(target) + ": the name is " +
                                           std::to_string(name.string().size()) +
                                           " bytes, longer than the " + std::to_string(nameMax) +
                                           " the folder takes");
  }
  // PATH_MAX counts the terminator, so a path of exactly that many bytes is already too long.
  if (target.string().size() >= PATH_MAX) {
    throw WriteError(Reason::kRefused, Quoted(target) + ": the path is longer than the " +
                                           std::to_string(PATH_MAX - 1) +
                                           " bytes the system takes");
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      throw WriteError(Reason::kFailed, "the folder " + Quoted(folder) + " does not exist");
    }
    if (errno == ENOTDIR) {
      throw WriteError(Reason::kFailed, "the folder " + Quoted(folder) + " is not a folder");
    }
    throw WriteError(errno == ENAMETOOLONG ? Reason::kRefused : Reason::kFailed,
                     "the folder " + Quoted(folder) + " cannot be used: " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw WriteError(Reason::kFailed, "the folder " + Quoted(folder) + " is not a folder");
  }
  // Creating and renaming a file needs write and search permission on the folder, not on the
  // target. AT_EACCESS asks for the effective user, whom the later calls are judged by.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw WriteError(Reason::kFailed, "no file can be written into the folder " + Quoted(folder) +
                                          ": " + std::strerror(errno));
  }
#endif
  CheckTarget(target, policy);
}

// Returns with a new, open temporary file, or throws with neither file nor slot left: the
// destructor does not run for a constructor that throws, so each failed attempt gives its slot
// back itself. A name already taken is retried with a new suffix, up to 101 attempts in all.
FileWriter::FileWriter(fs::path target, ReplacePolicy policy)
    : target_(std::move(target)), policy_(policy) {
  CheckWritable(target_, policy_);
  InstallSignalHandlers();
#ifdef _WIN32
  const size_t nameMax = kNameMax;
#else
  const size_t nameMax = NameMax(FolderOf(target_));
#endif
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryName(target_, nameMax);
    // Known to the handler before the file exists, so no signal can come
    // between its creation and the handler's knowing it.
    slot_ = ClaimSlot(temporary_);
#ifdef _WIN32
    // FILE_SHARE_DELETE lets RemoveTemporaryFiles delete the file while this handle is still open.
    HANDLE handle = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = handle;
      return;
    }
    const DWORD code = GetLastError();
    ReleaseSlot(slot_);
    if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
    throw WriteError(Reason::kFailed,
                     Quoted(target_) + " cannot be written: " + SystemMessage(code));
#else
    // O_EXCL refuses any name that exists, a link included. Mode 0600 keeps the content from other
    // users until Finish sets the final permissions.
    fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) return;
    const int error = errno;
    ReleaseSlot(slot_);
    if (error == EEXIST && attempt < 100) continue;
    throw WriteError(Reason::kFailed,
                     Quoted(target_) + " cannot be written: " + std::strerror(error));
#endif
  }
}

FileWriter::~FileWriter() { Discard(); }

// Does nothing after a commit or an earlier discard, so error paths and the destructor may both
// call it. The slot is released last: a signal before that still finds the name and removes the
// file.
void FileWriter::Discard() noexcept {
  if (state_ == State::kCommitted || state_ == State::kDiscarded) return;
#ifdef _WIN32
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
  DeleteFileW(temporary_.c_str());
#else
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  unlink(temporary_.c_str());
#endif
  ReleaseSlot(slot_);
  state_ = State::kDiscarded;
}

// Never returns; Write, Finish and Commit rely on that. The callers build `why` before the call,
// so the clean-up here cannot change the error code it was made from.
void FileWriter::Fail(const std::string& why) {
  Discard();
  throw WriteError(Reason::kFailed, Quoted(target_) + " cannot be written: " + why);
}

void FileWriter::Write(std::string_view bytes) {
  if (state_ != State::kOpen) throw std::logic_error("FileWriter::Write after Finish");
#ifdef _WIN32
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so larger input goes in pieces of at most 1 GiB: 3 GiB take
    // three rounds.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      Fail(SystemMessage(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
#else
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(std::strerror(errno));
    }
    // write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
#endif
}

// Leaves the temporary complete, closed and ready to be renamed, with the target untouched.
// Calling it again is harmless, which Commit needs after CommitTogether has already finished the
// writer.
void FileWriter::Finish() {
  if (state_ == State::kFinished || state_ == State::kCommitted) return;
  if (state_ == State::kDiscarded) throw std::logic_error("FileWriter::Finish after Discard");
#ifdef _WIN32
  if (!FlushFileBuffers(handle_)) Fail(SystemMessage(GetLastError()));
  HANDLE handle = handle_;
  // Cleared before closing, so that the Discard inside Fail does not close the handle a second
  // time.
  handle_ = nullptr;
  if (!CloseHandle(handle)) Fail(SystemMessage(GetLastError()));
#else
  // The replaced file's permissions and owner; fchown first, since it clears
  // set-id bits, which are not carried over anyway.
  struct stat existing {};
  // For a target that does not exist yet: a umask of 022 gives 0644, as an ordinary new file would
  // have.
  mode_t mode = 0666 & ~CurrentUmask();
  if (lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 0777;
    struct stat mine {};
    if (fstat(fd_, &mine) == 0 &&
        (mine.st_uid != existing.st_uid || mine.st_gid != existing.st_gid)) {
      // Where the process may: the superuser keeps another user's file
      // theirs; anyone may keep a group they belong to.
      if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        // The owner value -1 leaves the owner as it is, so this attempt asks for the group alone.
        [[maybe_unused]] int ignored = fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
      }
    }
  }
  if (fchmod(fd_, mode) != 0) Fail(std::strerror(errno));
  // The content must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (fsync(fd_) != 0) Fail(std::strerror(errno));
  const int fd = fd_;
  // Cleared first, as on Windows: a second close of the same number could hit a file another
  // thread has just opened.
  fd_ = -1;
  if (close(fd) != 0) Fail(std::strerror(errno));
#endif
  state_ = State::kFinished;
}

void FileWriter::Commit() {
  if (state_ == State::kCommitted) return;
  Finish();
  // The target may have changed since the constructor looked, for instance become a link or
  // read-only.
  CheckBeforeRename();
#ifdef _WIN32
  // MoveFileExW does not replace a read-only file, so the attribute is cleared when force allows
  // it.
  if (policy_.force) {
    const DWORD attributes = GetFileAttributesW(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesW(target_.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
  }
  // Without the replace flag the move fails on an existing target, so noClobber holds even for a
  // file that appeared after the check.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (policy_.noClobber ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(), flags)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      Discard();
      throw WriteError(Reason::kExists, Quoted(target_) + " exists and is not replaced");
    }
    Fail(SystemMessage(code));
  }
#else
  if (policy_.noClobber) {
    // Never over a file that appeared since the check.
    int moved =
        renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    // The file system or the kernel does not know the flag. link fails with EEXIST on an existing
    // name too, so the promise is kept; the temporary name is then removed as the second name of
    // the same file.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      moved = link(temporary_.c_str(), target_.c_str());
      if (moved == 0) unlink(temporary_.c_str());
    }
    if (moved != 0) {
      if (errno == EEXIST) {
        Discard();
        throw WriteError(Reason::kExists, Quoted(target_) + " exists and is not replaced");
      }
      Fail(std::strerror(errno));
    }
  } else if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail(std::strerror(errno));
  }
#endif
  // From here Discard does nothing, and the temporary name no longer needs its slot.
  state_ = State::kCommitted;
  ReleaseSlot(slot_);
#ifndef _WIN32
  // The rename itself survives a crash once the folder is on disk too.
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored here, since the target is already replaced and there is nothing left to
  // undo.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
#endif
}

void FileWriter::CheckBeforeRename() {
  try {
    CheckTarget(target_, policy_);
  } catch (const WriteError&) {
    Discard();
    throw;
  }
}

// Finishes and checks all writers before the first rename, so a full disk or a refused target
// leaves every target as it was. The renames are still separate steps: if a later one fails, the
// earlier targets stay replaced. Null pointers are skipped, so optional outputs can be passed as
// they are.
void CommitTogether(std::initializer_list<FileWriter*> writers) {
  try {
    for (FileWriter* writer : writers) {
      if (writer != nullptr) writer->Finish();
    }
    for (FileWriter* writer : writers) {
      if (writer != nullptr) writer->CheckBeforeRename();
    }
  } catch (...) {
    // The writer that failed may have discarded itself already; Discard bears the repeat.
    for (FileWriter* writer : writers) {
      if (writer != nullptr) writer->Discard();
    }
    throw;
  }
  for (FileWriter* writer : writers) {
    if (writer != nullptr) writer->Commit();
  }
}

// If Write or Commit throws, the temporary file is gone by the time the exception reaches the
// caller.
void WriteFileWhole(const fs::path& target, std::string_view bytes, ReplacePolicy policy) {
  FileWriter writer(target, policy);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace tervane::host
