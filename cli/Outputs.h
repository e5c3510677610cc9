// The files a run writes: which names may be written at all, the checks made
// before any work, and the writing itself — the image and its recorded
// action committed together (host/io/FileWriter.h says what replacing a
// file means).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "host/core/Document.h"
#include "host/core/Recording.h"
#include "host/io/FileWriter.h"
#include "host/pixels/ImageFile.h"

namespace tervane::cli {

// What a run reads and writes, for the checks that no write replaces a file
// the run reads or another file of the run.
struct RunFiles {
  std::filesystem::path input;
  std::optional<std::filesystem::path> action;  // the action file played
  std::optional<std::filesystem::path> script;  // the dialog script
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> record;
};

// True when the two names are one file (or would be, once created).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Before anything is loaded: the output's name gives a known format, and
// neither the output nor the action file to record replaces the input, the
// action file played, the script or each other (usage errors); both can be
// written under `policy` (file errors; a read-only or existing target is a
// usage error naming --force or --no-clobber).
void CheckOutputs(const RunFiles& files, host::ReplacePolicy policy);

// The run's final size checked against the output format's largest (JPEG
// 65500, WebP 16383 pixels a side) before the resize. Throws CommandError
// (file).
void CheckOutputSize(const std::filesystem::path& output, int64_t width, int64_t height);

// Writes the image (when `output` is given) and the recorded actions (when
// `record` is given): both are written whole and synced before either
// replaces its target, so a failure leaves both targets as they were.
// Throws CommandError (file).
void WriteResults(const std::optional<std::filesystem::path>& output,
                  const host::Document& document, const host::ImageMetadata& metadata,
                  const std::optional<std::filesystem::path>& record,
                  const std::vector<host::RecordedAction>& actions, host::ReplacePolicy policy,
                  const host::SaveOptions& options = {});

// Copies the bytes of `input` to `output` through a FileWriter: whole and
// synced, or not at all. Throws CommandError (file).
void CopyFileWhole(const std::filesystem::path& input, const std::filesystem::path& output,
                   host::ReplacePolicy policy);

// Flushes stdout and stderr at the end of a command: when either could not
// be written (a full disk, a closed pipe), a successful `code` becomes the
// file error, with a message on stderr when stdout failed.
int FinishOutput(int code);

}  // namespace tervane::cli
