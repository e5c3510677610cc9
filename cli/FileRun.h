// One image file through the plug-in: loaded, planned on its geometry (the
// dry run), resized on its pixels and written; and what is printed about it,
// as text or as one JSON object. resize, play and dialog all run through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/PluginHost.h"
#include "cli/SaveFlags.h"
#include "host/core/Recording.h"
#include "host/io/FileWriter.h"
#include "host/pixels/ImageFile.h"

namespace tervane::cli {

struct FileJob {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  std::optional<std::string> record;  // an action file, or "-" for stdout
  bool dryRun = false;
  bool showProgress = false;
  std::string progressPrefix;  // before the bar: the batch's progress
  host::Interpolation interpolation = host::kDefaultInterpolation;
  host::SaveOptions save;
  SaveFlags saveFlags;  // as given, for the notes on flags that do not apply
  host::ReplacePolicy replace;
  int64_t maxSteps = kDefaultMaxSteps;  // Image Size steps the file's runs may play
  host::MemoryBudget budget;            // what the file's images may take
  // --only-shrink, --only-enlarge: a file the resize would take the other
  // way is left as it is.
  bool playsAction = false;  // the actions are a recorded file's, not the resize options'
  bool onlyShrink = false;
  bool onlyEnlarge = false;
  // The actions to play, made once the image is loaded (a resize takes the
  // image's resolution as its default).
  std::function<std::vector<host::RecordedAction>(const host::LoadedImage&)> actions;
  // Or the resize dialog, with a script of the user's inputs: "Do It" with
  // the dialog shown instead of the actions.
  struct Dialog {
    std::filesystem::path script;  // read once the image's header has passed
    // Given the dialog's printout as it ran on the geometry, before any check
    // of what its OK asked for.
    std::function<void(const std::string&)> show;
    // The printout shows the dialog after every input (--verbose); otherwise
    // as it opened and as it ended, with every input and what it did, so
    // that a long script costs a few bytes a line.
    bool afterEveryInput = false;
  };
  std::optional<Dialog> dialog;
};

enum class FileStatus {
  kResized,    // the plug-in played its steps and the result was written
  kUnchanged,  // nothing to do, or left by --only-shrink/--only-enlarge: written as it is
  kPlanned,    // a dry run: the schedule only
};

struct FileOutcome {
  FileStatus status = FileStatus::kResized;
  std::vector<RunOutcome> runs;  // one per action played
  std::vector<std::string> warnings;
  std::vector<std::string> notes;  // losses that flags allowed, flags that did not apply
  std::optional<host::RecordedAction> recorded;  // what the plug-in recorded, when it did
  // Of an unchanged file: the option that left it as it is ("--only-shrink",
  // "--only-enlarge"), empty when there was nothing to do.
  std::string leftBy;
  // Of an unchanged file that was written: why it was re-encoded rather than
  // copied byte for byte (a new format, metadata left out, ...); empty when
  // its bytes were copied.
  std::vector<std::string> reencodedBecause;
  ImageGeometry before;
  ImageGeometry after;
  ImageGeometry planned;  // of a file left as it is: what the resize would have made
};

// Runs the job. Every action (or the dialog) is played twice, each time by a
// fresh plug-in object: first on a copy of the document with its geometry
// only, which gives the schedule without touching a pixel (and the total for
// the progress bar), then, unless this is a dry run, on the real pixels; the
// dialog must then run exactly as it did on the geometry. Warnings about the
// schedule are written to `warnings` (stderr) before any pixel moves. Throws
// CommandError for every failure.
FileOutcome RunFile(const std::filesystem::path& plugin, const FileJob& job,
                    std::ostream& warnings);

// What to print about a file.
struct ReportStyle {
  bool quiet = false;    // nothing
  bool verbose = false;  // the schedule, the history state and the recorded action too
  // One line a file, as for a single file that is not verbose and no dry run
  // (the schedule only when verbose).
  bool batch = false;
};

// The text report of a finished file: the schedule (or, in a batch, one line),
// what was written.
void PrintFileReport(std::ostream& out, const FileJob& job, const FileOutcome& outcome,
                     const ReportStyle& style);

// One line of JSON: the input and output, the status ("resized", "unchanged",
// "planned" or "failed"), "skipped": false, the exit code, the seconds and
// the output's bytes, the geometry before and after, every
// Image Size step (the pixels and the 1/72-inch values exactly as sent), the
// warnings, the recorded action when `withAction`, and the error message of
// a failure. An unchanged file says which option left it ("leftBy", null for
// nothing to do) and whether its bytes were "copied" or why it was re-encoded
// ("reencodedBecause").
// `seconds` is the file's time from start to finish and `bytes` the size of
// the output written (null when none was).
struct FileFigures {
  double seconds = 0;
  std::optional<uintmax_t> bytes;
};
std::string FileJson(const FileJob& job, const FileOutcome* outcome, int exitCode,
                     const std::string& error, bool withAction, const FileFigures& figures = {});

// Why an image that is not resized cannot be written to `output` as the
// input's own bytes: a new format, the image turned upright, metadata left
// out, a conversion or an encoding asked for by a flag. Empty when the bytes
// can be copied.
std::vector<std::string> ReencodeReasons(const std::filesystem::path& output,
                                         const host::LoadedImage& image, bool turned,
                                         const host::SaveOptions& save, const SaveFlags& flags);

// "nothing to do: in.png is already 300 x 200 pixels at 72 ppi"
std::string UnchangedText(const std::filesystem::path& input, const ImageGeometry& geometry);

}  // namespace tervane::cli
