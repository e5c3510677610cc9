/*
 * Vets the names a run would write, writes the results through FileWriter, and turns the writer's
 * errors into CommandErrors with an exit code. CheckOutputs comes before any work, CheckOutputSize
 * once the final size is known, then WriteResults or CopyFileWhole. Both write the full content
 * first and commit last, so an exception on the way leaves before any target is replaced.
 * FinishOutput belongs at the very end, because it judges the standard streams after everything
 * has been printed.
 */
#include "cli/Outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/CommandError.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

CommandError FromWriteError(const host::WriteError& error, const std::string& what) {
  // Most of the writer's messages begin with the target's name; the others
  // name a folder.
  const std::string text = error.what();
  if (text.empty() || text[0] != '"') {
    return CommandError(exitcode::kFile, "cannot write the " + what + ": " + text);
  }
  // A read-only or existing target is a usage error, since the user's flags decide whether it may
  // be replaced; other reasons are file errors.
  switch (error.Why()) {
    case host::WriteError::Reason::kReadOnly:
      return CommandError(exitcode::kUsage,
                          "the " + what + " " + error.what() + "; give --force to replace it");
    case host::WriteError::Reason::kExists:
      return CommandError(exitcode::kUsage, "the " + what + " " + error.what() + " (--no-clobber)");
    default:
      return CommandError(exitcode::kFile, "the " + what + " " + error.what());
  }
}

void CheckFormatName(const fs::path& output) {
  std::string extension = output.extension().string();
  // "A.JPG" is accepted like "a.jpg". The parameter is an unsigned char because std::tolower is
  // undefined for negative values, which bytes outside ASCII can be in a plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".webp"};
  if (std::none_of(std::begin(kExtensions), std::end(kExtensions),
                   [&](const char* known) { return extension == known; })) {
    // These formats are recognised, so the message says that they cannot be written instead of
    // calling the name unclear. A name without an extension gets the other message.
    const bool readOnly =
        extension == ".heic" || extension == ".heif" || extension == ".avif" || extension == ".gif";
    throw CommandError(
        exitcode::kUsage,
        (readOnly ? "the output " + Quoted(output) + ": HEIC, AVIF and GIF are read, not written"
                  : "cannot tell the format of the output " + Quoted(output) + " from its name") +
            ": use .png, .jpg, .jpeg, .tif, .tiff or .webp");
  }
}

// A written file never replaces what the run reads, nor the run's other
// written file.
void CheckNotRead(const fs::path& written, const std::string& what, const RunFiles& files) {
  const auto refuse = [&](const fs::path& other, const std::string& role) {
    if (SameFile(written, other)) {
      throw CommandError(exitcode::kUsage, "the " + what + " " + Quoted(written) +
                                               " would replace the " + role +
                                               "; it is never changed, so give another name");
    }
  };
  refuse(files.input, "input");
  if (files.action) refuse(*files.action, "action played");
  if (files.script) refuse(*files.script, "script");
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // When both exist the file system decides, so a symbolic link or a hard link to the input counts
  // as the input.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  // With one of them missing, the existing leading folders are resolved and the rest is normalised
  // as text, so "photos/./new.png" and "photos/new.png" are the same. A path that cannot be
  // resolved counts as different.
  const fs::path ca = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path cb = fs::weakly_canonical(b, error);
  return !error && ca == cb;
}

void CheckOutputs(const RunFiles& files, host::ReplacePolicy policy) {
  if (files.output) {
    CheckFormatName(*files.output);
    CheckNotRead(*files.output, "output", files);
  }
  if (files.record) {
    CheckNotRead(*files.record, "action file", files);
    // Compared here because CheckNotRead covers only the files that are read.
    if (files.output && SameFile(*files.record, *files.output)) {
      throw CommandError(exitcode::kUsage, "the action file " + Quoted(*files.record) +
                                               " would replace the output image");
    }
  }
  // Writability is tested after the name conflicts, and in a separate try for each file, so that
  // the message can say which of the two failed.
  try {
    if (files.output) host::CheckWritable(*files.output, policy);
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "output");
  }
  try {
    if (files.record) host::CheckWritable(*files.record, policy);
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "action file");
  }
}

void CheckOutputSize(const fs::path& output, int64_t width, int64_t height) {
  try {
    host::CheckSaveSize(output, width, height);
  } catch (const host::ImageFileError& error) {
    throw CommandError(exitcode::kFile, std::string(error.what()) + "; nothing was resized");
  }
}

void WriteResults(const std::optional<fs::path>& output, const host::Document& document,
                  const host::ImageMetadata& metadata, const std::optional<fs::path>& record,
                  const std::vector<host::RecordedAction>& actions, host::ReplacePolicy policy,
                  const host::SaveOptions& options) {
  // The action's text first: a recording that cannot be written stops the
  // run before any file is touched.
  std::string text;
  if (record) {
    try {
      // One action is written as a single recording; any other number, none included, goes through
      // the form for several.
      text = actions.size() == 1 ? host::RecordingToJson(actions.front())
                                 : host::RecordingsToJson(actions);
    } catch (const host::RecordingError& error) {
      throw CommandError(exitcode::kFile,
                         "cannot write the action file " + Quoted(*record) + ": " + error.what());
    }
  }
  // Declared outside the try blocks because both writers must live until they are committed
  // together. One that was not asked for stays null.
  std::unique_ptr<host::FileWriter> image;
  std::unique_ptr<host::FileWriter> action;
  try {
    if (output) {
      image = std::make_unique<host::FileWriter>(*output, policy);
      // Pixels() is dereferenced, so the document must hold real pixels whenever `output` is
      // given; with only `record` they are not touched.
      host::SaveImageFile(*image, *document.Pixels(), document.Resolution(), metadata, options);
    }
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "output");
  } catch (const host::ImageFileError& error) {
    throw CommandError(exitcode::kFile, error.what());
  }
  try {
    if (record) {
      action = std::make_unique<host::FileWriter>(*record, policy);
      action->Write(text);
    }
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "action file");
  }
  try {
    host::CommitTogether({image.get(), action.get()});
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "output");
  }
}

void CopyFileWhole(const fs::path& input, const fs::path& output, host::ReplacePolicy policy) {
  // O_NONBLOCK keeps the open from waiting for a writer when the input is a named pipe; on a
  // regular file it changes nothing.
  const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    throw CommandError(exitcode::kFile,
                       "cannot read the input " + Quoted(input) + ": " + std::strerror(errno));
  }
  // Closes the input on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  try {
    host::FileWriter writer(output, policy);
    std::vector<char> buffer(size_t{1} << 20);
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      // A read interrupted by a signal moved no data and is tried again; this test must come
      // before the one that treats a negative result as a failure.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        throw CommandError(exitcode::kFile,
                           "cannot read the input " + Quoted(input) + ": " + std::strerror(errno));
      }
      if (got == 0) break;
      writer.Write(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
    // Reached only after a read returned 0, the end of the input. A read error throws past this
    // line, so a partial copy is not committed.
    writer.Commit();
  } catch (const host::WriteError& error) {
    throw FromWriteError(error, "output");
  }
}

int FinishOutput(int code) {
  std::cout.flush();
  // Cleared so that a stale value is not given as the reason; when it is still 0 after the flush,
  // the message names none.
  errno = 0;
  // The stream's state, the flush and stdio's error flag are all consulted, as a write may have
  // failed long before this call.
  const bool outFailed = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout);
  // Saved at once, because writing to stderr can change errno.
  const int outError = errno;
  if (outFailed) {
    std::cerr << "tervane: cannot write the results to stdout"
              << (outError != 0 ? std::string(": ") + std::strerror(outError) : std::string())
              << "\n";
  }
  std::cerr.flush();
  const bool errFailed = !std::cerr.good() || std::fflush(stderr) != 0 || std::ferror(stderr);
  // Only a success is turned into the file error; a code that already tells of a failure is kept,
  // being the earlier cause.
  if ((outFailed || errFailed) && code == exitcode::kSuccess) return exitcode::kFile;
  return code;
}

}  // namespace tervane::cli
