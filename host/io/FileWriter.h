// The one way the host writes a file: images, recorded actions, reports and
// screenshots alike.
//
// A FileWriter creates a new temporary file beside its target, exclusively
// (it never opens a file that is already there, nor follows a link), under a
// name of its own (".NAME.XXXXXX", the name shortened when the folder's
// limit on names needs it). What is written goes there; Commit() syncs it to
// disk and renames it over the target, so that the target keeps what it had
// or gets the whole new file, never a part. The temporary file is removed on
// every failure, when the writer is destroyed uncommitted, and when the
// process is ended by SIGINT, SIGTERM or SIGHUP, or on Linux by SIGABRT,
// SIGSEGV or SIGBUS, while it exists (a handler removes it and then lets the
// signal end the process as it would have).
//
// What replacing means:
// - A target that is a symbolic link is refused. Writing through it would
//   let whoever can put a link into the folder choose which file is
//   replaced; replacing the link itself would silently cut it. Give the
//   link's target instead.
// - A target that is not a regular file (a folder, a device, a pipe) is
//   refused.
// - A read-only target (no write permission for this process, or no write
//   permission bits at all) is refused unless `force` is set.
// - With `noClobber` an existing target is refused, and the rename never
//   replaces a file that appeared meanwhile.
// - A replaced file keeps its permission bits (read, write, execute) and,
//   where the process may set them, its owner and group; a new file gets
//   0666 less the umask, as any program's new file does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tervane::host {

// A file that cannot be written; the message names it and says why.
class WriteError : public std::runtime_error {
 public:
  enum class Reason {
    kFailed,    // the folder, the disk or the system refused
    kReadOnly,  // the target is read-only and `force` was not given
    kExists,    // the target exists and `noClobber` was given
    kRefused,   // a symbolic link, a folder, a name too long
  };
  WriteError(Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  Reason Why() const { return reason_; }

 private:
  Reason reason_;
};

struct ReplacePolicy {
  bool force = false;      // replace a read-only target too
  bool noClobber = false;  // never replace an existing target
};

// Checks, without writing anything, what the writer would refuse for
// `target`: a missing folder, a folder it may not create files in, a name
// too long for the folder, a target that is a link, a folder or another
// non-file, a read-only or (with noClobber) existing target. Throws
// WriteError.
void CheckWritable(const std::filesystem::path& target, ReplacePolicy policy = {});

class FileWriter {
 public:
  // Checks the target as CheckWritable does and creates the temporary file.
  explicit FileWriter(std::filesystem::path target, ReplacePolicy policy = {});
  // Removes the temporary file unless it was committed.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

#ifndef _WIN32
  // The temporary file's descriptor, open for reading and writing at its
  // start, for an encoder that writes by itself (TIFF reads back what it
  // wrote). It is the writer's: do not close it.
  int Descriptor() const { return fd_; }
#endif

  // Appends all of `bytes`; throws WriteError.
  void Write(std::string_view bytes);

  // Gives the file its final permissions and owner, syncs it to disk and
  // closes it. Throws WriteError; the temporary file is removed then.
  void Finish();

  // Finishes if not done yet and renames the file over the target (checked
  // once more just before), then syncs the folder. Throws WriteError; the
  // target is then as it was.
  void Commit();

  bool Committed() const { return state_ == State::kCommitted; }

  // Removes the temporary file now; nothing is renamed.
  void Discard() noexcept;

 private:
  friend void CommitTogether(std::initializer_list<FileWriter*> writers);
  [[noreturn]] void Fail(const std::string& why);
  // The target checked again just before the rename; discards and throws.
  void CheckBeforeRename();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  ReplacePolicy policy_;
  int slot_ = -1;  // where the signal handler finds the temporary name
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  enum class State { kOpen, kFinished, kCommitted, kDiscarded };
  State state_ = State::kOpen;
};

// Commits files that belong together (an image and its recorded action):
// every one is finished — written whole and synced — and its target checked
// again before the first is renamed, so a failure while writing any of them,
// or a target that became unwritable meanwhile, leaves every target as it
// was. Null entries are skipped.
void CommitTogether(std::initializer_list<FileWriter*> writers);

// Removes every temporary file of a writer not yet committed, now. Safe in a
// signal handler (it only unlinks), for a process that must end at once.
void RemoveTemporaryFiles() noexcept;

// Writes `bytes` as the whole content of `target` through a FileWriter.
void WriteFileWhole(const std::filesystem::path& target, std::string_view bytes,
                    ReplacePolicy policy = {});

}  // namespace tervane::host
