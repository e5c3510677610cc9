#include "cli/FileRun.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CommandError.h"
#include "cli/Outputs.h"
#include "cli/Progress.h"
#include "cli/RunSupport.h"
#include "cli/ScheduleWarnings.h"
#include "frontend/ResultText.h"
#include "host/core/Raster.h"
#include "host/dialogs/DialogManager.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

// The action file asked for, when the plug-in recorded nothing.
void WarnNothingRecorded(std::ostream& warnings, const std::string& record) {
  warnings << "tervane: warning: nothing was recorded, so " << record
           << " was not written: the plug-in records only a run that resized\n";
}

// The same Image Size steps, to the same pixel counts, with the same answers.
bool SameSteps(const RunOutcome& a, const RunOutcome& b) {
  return a.result == b.result && a.after.width == b.after.width &&
         a.after.height == b.after.height && a.after.resolution == b.after.resolution &&
         std::equal(a.steps.begin(), a.steps.end(), b.steps.begin(), b.steps.end(),
                    [](const host::ImageSizeRecord& x, const host::ImageSizeRecord& y) {
                      return x.pixelWidth == y.pixelWidth && x.pixelHeight == y.pixelHeight &&
                             x.answer == y.answer;
                    });
}

// One run of the dialog: "Do It" with the dialog shown and the script queued.
struct DialogPlayed {
  RunOutcome outcome;
  std::string shown;  // the dialog's printout
  // -128 is the plug-in's answer both to a cancel and to a target that is
  // the present size. The dialog manager saw which: a dialog that ended with
  // its cancel item, or that Escape reached while it ran, was cancelled.
  bool cancelled = false;
};

// `show`, when given, gets the dialog's printout before anything is checked;
// a plan past `maxSteps` fails as it does for the actions.
DialogPlayed PlayDialog(PluginHost& session, host::Document& document,
                        const host::DialogScript& script, const fs::path& scriptPath,
                        const std::function<void(const std::string&)>& show, int64_t maxSteps,
                        bool afterEveryInput) {
  session.Dialogs().Headless().KeepEverySnapshot(afterEveryInput);
  session.Dialogs().Headless().QueueScript(script);
  DialogPlayed played{session.DoIt(document, play::kDisplay, nullptr), {}, false};
  const host::DialogRun* run = session.Dialogs().Manager().LastRun();
  if (run == nullptr) {
    if (played.outcome.result != result::kNoError) {
      ThrowFailure(played.outcome,
                   "the plug-in's command failed: " +
                       frontend::DescribeResult(played.outcome.result,
                                                {false, !played.outcome.steps.empty()}),
                   session);
    }
    throw CommandError(exitcode::kPlugin, "the plug-in showed no dialog");
  }
  played.shown = host::RenderRun(*run);
  if (show) show(played.shown);
  if (run->scriptError) {
    std::string message = "the script " + Quoted(scriptPath) + " could not be played";
    if (!run->messages.empty()) message += ": " + run->messages.back();
    throw CommandError(exitcode::kFile, message);
  }
  if (session.Host().Actions().ImageSizeLimitReached()) {
    CheckPlan({played.outcome}, maxSteps, true);
  }
  played.cancelled = frontend::DialogCancelled(*run);
  const bool unchanged = !played.cancelled && NothingToDo(played.outcome);
  if (played.outcome.result != result::kNoError && !unchanged) {
    ThrowFailure(played.outcome,
                 "the plug-in's command failed: " +
                     frontend::DescribeResult(played.outcome.result,
                                              {played.cancelled, !played.outcome.steps.empty()}),
                 session);
  }
  return played;
}

std::vector<host::RecordedAction> Recordings(const std::vector<RunOutcome>& outcomes) {
  std::vector<host::RecordedAction> actions;
  for (const RunOutcome& outcome : outcomes) {
    if (outcome.recording) actions.push_back(*outcome.recording);
  }
  return actions;
}

bool AllUnchanged(const std::vector<RunOutcome>& outcomes) {
  return std::all_of(outcomes.begin(), outcomes.end(),
                     [](const RunOutcome& o) { return NothingToDo(o); });
}

nlohmann::json GeometryJson(const ImageGeometry& geometry) {
  return {
      {"width", geometry.width}, {"height", geometry.height}, {"resolution", geometry.resolution}};
}

nlohmann::json SentJson(const std::optional<host::UnitFloatValue>& value) {
  if (!value) return nullptr;
  return value->value;
}

const char* StatusName(FileStatus status) {
  switch (status) {
    case FileStatus::kResized:
      return "resized";
    case FileStatus::kUnchanged:
      return "unchanged";
    case FileStatus::kPlanned:
      return "planned";
  }
  return "resized";
}

// Which way the plan takes the image: none when it would go the way an
// --only-shrink or --only-enlarge allows, or does not change the size.
std::string LeftBy(const FileJob& job, const ImageGeometry& before, const ImageGeometry& after) {
  const bool grows = after.width > before.width || after.height > before.height;
  const bool shrinks = after.width < before.width || after.height < before.height;
  if (job.onlyShrink && grows) return "--only-shrink";
  if (job.onlyEnlarge && shrinks) return "--only-enlarge";
  return "";
}

bool Present(const host::ImageMetadata& metadata, uint32_t group) {
  switch (group) {
    case host::kMetadataExif:
    case host::kMetadataGps:
      return !metadata.exif.empty();
    case host::kMetadataXmp:
      return !metadata.xmp.empty();
    case host::kMetadataIptc:
      return !metadata.iptc.empty();
    case host::kMetadataIcc:
      return !metadata.iccProfile.empty();
  }
  return false;
}

// Why an image that is not resized cannot be written as the input's own
// bytes: whatever would make the written file differ from it. Flags that
// choose an encoding count: they ask for a new encoding.
}  // namespace

std::vector<std::string> ReencodeReasons(const fs::path& output, const host::LoadedImage& image,
                                         bool turned, const host::SaveOptions& save,
                                         const SaveFlags& flags) {
  std::vector<std::string> reasons;
  const std::string format = host::SaveFormatName(output);
  if (format != image.format) {
    reasons.push_back("the output is " + format + ", the input " + image.format);
  }
  if (turned) reasons.push_back("turned upright by its EXIF orientation");
  constexpr struct {
    uint32_t group;
    const char* name;
  } kGroups[] = {{host::kMetadataExif, "exif"},
                 {host::kMetadataGps, "gps"},
                 {host::kMetadataXmp, "xmp"},
                 {host::kMetadataIptc, "iptc"},
                 {host::kMetadataIcc, "icc"}};
  for (const auto& group : kGroups) {
    if ((save.strip & group.group) != 0 && Present(image.metadata, group.group)) {
      reasons.push_back(std::string("--strip ") + group.name);
    }
  }
  if (save.flatten && image.hasAlpha) reasons.push_back("--flatten");
  if (save.depth == 8 && image.depth == 16) reasons.push_back("--depth 8");
  if (save.firstPage && image.metadata.pages > 1) reasons.push_back("--first-page");
  if (save.toSrgb && !host::IsSrgbProfile(image.metadata.iccProfile))
    reasons.push_back("--to-srgb");
  const bool jpeg = format == "JPEG";
  const bool webp = format == "WebP";
  if (flags.quality && (jpeg || (webp && !flags.lossless))) {
    reasons.push_back("--quality");
  }
  if (flags.chroma && jpeg) reasons.push_back("--chroma");
  if (flags.lossless && webp) reasons.push_back("--lossless");
  if (flags.compression && format == "TIFF") reasons.push_back("--compression");
  return reasons;
}

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
}

// How an unchanged file was written: "as it is" when its bytes were copied.
std::string WrittenText(const FileOutcome& outcome) {
  if (outcome.reencodedBecause.empty()) return "written as it is";
  return "re-encoded unchanged (" + Joined(outcome.reencodedBecause) + ")";
}

// Why the file is not resized: nothing to do, or the way it would go.
std::string NotResizedText(const fs::path& input, const FileOutcome& outcome) {
  if (outcome.leftBy.empty()) return UnchangedText(input, outcome.before);
  return outcome.leftBy + ": " + input.string() + " would be " +
         (outcome.leftBy == "--only-shrink" ? "enlarged" : "reduced") + " from " +
         GeometryText(outcome.before) + " to " + GeometryText(outcome.planned);
}

// The output states the nearest resolution its format stores, which the
// report then gives, with a note when it is not the document's.
void TakeStoredResolution(const fs::path& output, FileOutcome& file) {
  const double stored = host::StoredResolution(output, file.after.resolution);
  if (stored == file.after.resolution) return;
  const std::optional<host::ResolutionRange> range = host::StorableResolutions(output);
  file.notes.push_back(output.string() + ": the resolution " +
                       host::ExactText(file.after.resolution) + " ppi is written as " +
                       host::ExactText(stored) + " ppi, the nearest " +
                       (range ? range->format : std::string("the format")) + " stores");
  file.after.resolution = stored;
}

// What the written output lost or changed, as notes of the file.
void NoteWhatWasWritten(const fs::path& output, const host::LoadedImage& image, const FileJob& job,
                        FileOutcome& file) {
  for (std::string& note : ConversionNotes(output, image, job.save)) {
    file.notes.push_back(std::move(note));
  }
  TakeStoredResolution(output, file);
}

}  // namespace

std::string UnchangedText(const fs::path& input, const ImageGeometry& geometry) {
  return "nothing to do: " + input.string() + " is already " + GeometryText(geometry);
}

namespace {

// A file that is not resized: its bytes copied to the output when nothing
// about them would change, re-encoded unchanged otherwise. The plug-in is
// not run again on the pixels: its answer on the geometry stands.
FileOutcome KeepFile(const FileJob& job, host::LoadedImage image, bool turned, FileOutcome file,
                     const std::vector<RunOutcome>& planned, PluginHost& session,
                     host::Document& geometry, std::ostream& warnings) {
  file.planned = file.after;
  file.after = file.before;
  file.runs = planned;
  for (const std::string& warning : file.warnings) {
    warnings << "tervane: warning: " << warning << "\n";
  }
  if (job.dryRun) {
    file.status = FileStatus::kPlanned;
    PrintNotes(session, warnings);
    return file;
  }
  file.status = FileStatus::kUnchanged;
  if (job.record && *job.record != "-") {
    WarnNothingRecorded(warnings, *job.record);
  }
  if (job.output) {
    file.reencodedBecause = ReencodeReasons(*job.output, image, turned, job.save, job.saveFlags);
    if (file.reencodedBecause.empty()) {
      CopyFileWhole(job.input, *job.output, job.replace);
    } else {
      host::Host& host = session.Host();
      host.Actions().CloseDocument(geometry);
      host.Actions().SetMemoryBudget(job.budget);
      image = LoadPixels(job.input, image, job.saveFlags.autoOrient, job.budget);
      host::Document& document = OpenPixels(host, image, job.input);
      image.raster.reset();
      WriteResults(job.output, document, image.metadata, std::nullopt, {}, job.replace, job.save);
      NoteWhatWasWritten(*job.output, image, job, file);
    }
  }
  for (const std::string& note : file.notes) warnings << "tervane: note: " << note << "\n";
  PrintNotes(session, warnings);
  return file;
}

}  // namespace

FileOutcome RunFile(const fs::path& plugin, const FileJob& job, std::ostream& warnings) {
  // The header only: the dry run plans on it, and the pixels are decoded
  // once the plan has passed every check.
  bool turned = false;
  host::LoadedImage image =
      PrepareInput(job.input, job.saveFlags.autoOrient, warnings, job.budget, &turned);
  FileOutcome file;
  if (job.output) {
    CheckSavable(*job.output, image, job.save);
    file.notes = UnusedFlagNotes(*job.output, job.saveFlags);
    const std::string dropped = ProfileDropWarning(*job.output, image, job.save);
    if (!dropped.empty()) file.warnings.push_back(dropped);
  }
  const std::vector<host::RecordedAction> actions =
      job.dialog ? std::vector<host::RecordedAction>{} : job.actions(image);
  const std::optional<host::DialogScript> script =
      job.dialog ? std::optional(LoadScript(job.dialog->script)) : std::nullopt;

  PluginHost session(plugin);
  host::Host& host = session.Host();
  // The dry run notes the steps over the memory budget; the checks after it
  // report them after the other limits.
  host.Actions().SetMemoryBudget(job.budget, false);
  // Counted as they are planned: however long the actions' schedules, the
  // plan stops at the first step past the limit.
  LimitSteps(host, job.maxSteps);

  host::Document& geometry = OpenGeometry(host, image, job.input);
  std::vector<RunOutcome> planned;
  std::string shown;
  if (script) {
    DialogPlayed played = PlayDialog(session, geometry, *script, job.dialog->script,
                                     job.dialog->show, job.maxSteps, job.dialog->afterEveryInput);
    shown = std::move(played.shown);
    planned.push_back(std::move(played.outcome));
  } else {
    planned = session.Play(geometry, actions);
    if (host.Actions().ImageSizeLimitReached()) CheckPlan(planned, job.maxSteps, true);
    CheckOutcomes(planned, actions, session);
  }
  file.before = planned.front().before;
  file.after = planned.back().after;
  file.leftBy = LeftBy(job, file.before, file.after);
  if (!file.leftBy.empty() || AllUnchanged(planned)) {
    return KeepFile(job, std::move(image), turned, std::move(file), planned, session, geometry,
                    warnings);
  }
  if (job.output) {
    CheckOutputSize(*job.output, planned.back().after.width, planned.back().after.height);
  }
  CheckPlan(planned, job.maxSteps, false);
  for (const RunOutcome& run : planned) {
    for (std::string& warning :
         ScheduleWarnings(run.steps, run.before.width, run.before.height, job.interpolation)) {
      file.warnings.push_back(std::move(warning));
    }
  }
  for (const std::string& warning : file.warnings)
    warnings << "tervane: warning: " << warning << "\n";
  warnings.flush();
  if (job.dryRun) {
    file.status = FileStatus::kPlanned;
    file.runs = planned;
    PrintNotes(session, warnings);
    return file;
  }
  host.Actions().CloseDocument(geometry);
  session.Restart();
  host.Actions().SetMemoryBudget(job.budget);
  LimitSteps(host, job.maxSteps);

  size_t total = 0;
  for (const RunOutcome& outcome : planned) total += outcome.steps.size();
  image = LoadPixels(job.input, image, job.saveFlags.autoOrient, job.budget);
  image.raster = image.raster->WithKernel(job.interpolation);
  host::Document& document = OpenPixels(host, image, job.input);
  // The document holds the pixels now; once a step has replaced them they
  // are freed.
  image.raster.reset();
  {
    ProgressBar progress(total, job.showProgress, job.progressPrefix);
    host.Actions().SetImageSizeObserver(
        [&](const host::ImageSizeRecord& record) { progress.Step(record); });
    if (script) {
      file.runs = {PlayDialog(session, document, *script, job.dialog->script, nullptr, job.maxSteps,
                              job.dialog->afterEveryInput)
                       .outcome};
    } else {
      file.runs = session.Play(document, actions);
    }
    host.Actions().SetImageSizeObserver(nullptr);
  }
  if (script) {
    // The same inputs on the same geometry: anything else is a fault of the
    // host or the plug-in, and nothing is written.
    const host::DialogRun* real = session.Dialogs().Manager().LastRun();
    if (real == nullptr || host::RenderRun(*real) != shown ||
        !SameSteps(planned.front(), file.runs.front())) {
      throw CommandError(exitcode::kInternal,
                         "the dialog ran otherwise on the image's pixels than on its geometry; "
                         "nothing was written");
    }
  } else {
    CheckOutcomes(file.runs, actions, session);
  }
  file.status = AllUnchanged(file.runs) ? FileStatus::kUnchanged : FileStatus::kResized;
  file.after = file.runs.back().after;

  const std::vector<host::RecordedAction> recorded = Recordings(file.runs);
  if (!recorded.empty()) file.recorded = recorded.back();
  // The image and its action are written whole and committed together.
  std::optional<fs::path> record;
  if (job.record && *job.record != "-") {
    if (recorded.empty()) {
      WarnNothingRecorded(warnings, *job.record);
    } else {
      record = fs::path(*job.record);
    }
  }
  WriteResults(job.output, document, image.metadata, record, recorded, job.replace, job.save);
  if (job.output) {
    NoteWhatWasWritten(*job.output, image, job, file);
  }
  for (const std::string& note : file.notes) warnings << "tervane: note: " << note << "\n";
  PrintNotes(session, warnings);
  return file;
}

void PrintFileReport(std::ostream& out, const FileJob& job, const FileOutcome& outcome,
                     const ReportStyle& style) {
  const bool printRecord = job.record == "-" && outcome.recorded;
  if (style.quiet) {
    if (printRecord) out << host::RecordingToJson(*outcome.recorded);
    return;
  }
  const bool dry = outcome.status == FileStatus::kPlanned;
  const bool notResized = outcome.status == FileStatus::kUnchanged ||
                          (dry && (!outcome.leftBy.empty() || AllUnchanged(outcome.runs)));
  // What happened to the file, in one line's words.
  std::string what;
  if (notResized) {
    what = NotResizedText(job.input, outcome);
  } else {
    size_t steps = 0;
    for (const RunOutcome& run : outcome.runs) steps += run.steps.size();
    what = GeometryText(outcome.before) + " to " + GeometryText(outcome.after) + " in " +
           std::to_string(steps) + (steps == 1 ? " Image Size" : " Image Size steps");
  }
  // A recorded resolution is the action's to set, whatever the image had:
  // said, so that a new resolution is no surprise.
  std::string setsResolution;
  if (job.playsAction && !notResized && outcome.after.resolution != outcome.before.resolution) {
    setsResolution = "the action sets " + host::ExactText(outcome.after.resolution) + " ppi";
    what += " (" + setsResolution + ")";
  }
  const bool unchanged = outcome.status == FileStatus::kUnchanged;

  if (style.batch) {
    std::string line = job.input.string();
    if (job.output) line += " -> " + job.output->string();
    line += ": " + what;
    if (unchanged) line += ", " + WrittenText(outcome);
    if (dry) line += " (dry run)";
    out << line << "\n";
    if (!style.verbose) {
      if (printRecord) out << host::RecordingToJson(*outcome.recorded);
      return;
    }
  } else if (!style.verbose && !dry && job.output) {
    // One file: one line, the schedule only when asked for.
    if (unchanged) {
      what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
      out << what << "; wrote " << job.output->string()
          << (outcome.reencodedBecause.empty() ? " as it is" : ", " + WrittenText(outcome)) << "\n";
    } else {
      out << "Wrote " << job.output->string() << ": " << what << "\n";
    }
    if (printRecord) out << host::RecordingToJson(*outcome.recorded);
    if (job.record && job.record != "-" && outcome.recorded) {
      out << "Wrote the action to " << *job.record << "\n";
    }
    return;
  }

  // A file left as it is shows why, not the schedule it was not given.
  const bool left = !outcome.leftBy.empty();
  if (left && !style.batch) {
    out << NotResizedText(job.input, outcome) << ", so it is left as it is\n";
  }
  for (size_t i = 0; i < outcome.runs.size() && !left; ++i) {
    const RunOutcome& run = outcome.runs[i];
    if (outcome.runs.size() > 1) {
      out << "Action " << i + 1 << " of " << outcome.runs.size() << ":\n";
    }
    if (NothingToDo(run)) {
      out << "Nothing to do: the target is the current size, " << GeometryText(run.before) << "\n";
      continue;
    }
    out << ScheduleText(run.steps, run.before, run.after);
    if (style.verbose && !dry) {
      out << "History state: " << run.historyState << "\n";
      if (run.recording && job.record != "-") {
        out << "Recorded action:\n" << host::RecordingToJson(*run.recording);
      }
    }
  }
  if (!setsResolution.empty()) {
    setsResolution[0] = 'T';
    out << setsResolution << "; the image had " << host::ExactText(outcome.before.resolution)
        << " ppi\n";
  }
  if (dry) {
    out << "Dry run: nothing was written.\n";
    return;
  }
  if (printRecord) out << host::RecordingToJson(*outcome.recorded);
  if (job.output && !style.batch) {
    if (unchanged && outcome.reencodedBecause.empty()) {
      out << "Wrote " << job.output->string() << " as it is: " << GeometryText(outcome.after)
          << "\n";
    } else if (unchanged) {
      out << "Wrote " << job.output->string() << ", " << WrittenText(outcome) << ": "
          << GeometryText(outcome.after) << "\n";
    } else {
      out << "Wrote " << job.output->string() << ": " << GeometryText(outcome.after) << "\n";
    }
  }
  if (job.record && job.record != "-" && outcome.recorded && !style.batch) {
    out << "Wrote the action to " << *job.record << "\n";
  }
}

std::string FileJson(const FileJob& job, const FileOutcome* outcome, int exitCode,
                     const std::string& error, bool withAction, const FileFigures& figures) {
  nlohmann::json result;
  result["input"] = job.input.string();
  result["output"] = job.output ? nlohmann::json(job.output->string()) : nlohmann::json(nullptr);
  result["status"] = outcome ? StatusName(outcome->status) : "failed";
  result["skipped"] = false;
  result["exitCode"] = exitCode;
  result["seconds"] = figures.seconds;
  result["bytes"] = figures.bytes ? nlohmann::json(*figures.bytes) : nlohmann::json(nullptr);
  if (outcome) {
    result["before"] = GeometryJson(outcome->before);
    result["after"] = GeometryJson(outcome->after);
    nlohmann::json steps = nlohmann::json::array();
    // A file left as it is plays none of the steps planned for it.
    if (!outcome->leftBy.empty()) result["planned"] = GeometryJson(outcome->planned);
    for (const RunOutcome& run :
         outcome->leftBy.empty() ? outcome->runs : std::vector<RunOutcome>{}) {
      for (const host::ImageSizeRecord& step : run.steps) {
        steps.push_back({{"width", step.pixelWidth},
                         {"height", step.pixelHeight},
                         {"resolution", step.resolution ? nlohmann::json(*step.resolution)
                                                        : nlohmann::json(nullptr)},
                         {"sentWidth", SentJson(step.width)},
                         {"sentHeight", SentJson(step.height)}});
      }
    }
    result["steps"] = std::move(steps);
    if (outcome->status == FileStatus::kUnchanged || !outcome->leftBy.empty()) {
      result["leftBy"] =
          outcome->leftBy.empty() ? nlohmann::json(nullptr) : nlohmann::json(outcome->leftBy);
    }
    if (outcome->status == FileStatus::kUnchanged && job.output) {
      result["copied"] = outcome->reencodedBecause.empty();
      result["reencodedBecause"] = outcome->reencodedBecause;
    }
    result["warnings"] = outcome->warnings;
    result["notes"] = outcome->notes;
    if (withAction && outcome->recorded) {
      result["action"] = nlohmann::json::parse(host::RecordingToJson(*outcome->recorded));
    }
  } else {
    result["error"] = error;
  }
  return result.dump() + "\n";
}

}  // namespace tervane::cli
