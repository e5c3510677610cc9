/*
 * Holds the steps around a plug-in run, from reading files to judging the result. An input is read
 * twice: PrepareInput takes the header, from which OpenGeometry makes a document without pixels
 * for the dry run, and LoadPixels later fetches the pixels and checks them against that header.
 * CheckPlan judges the dry run's outcomes, CheckOutcomes those of a run. Failures leave as
 * CommandError, with the file exit code for files and the plug-in exit code for plans and runs.
 */
#include "cli/RunSupport.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <system_error>

#include "cli/ActionCheck.h"
#include "cli/Arguments.h"
#include "cli/CommandError.h"
#include "frontend/ResultText.h"
#include "host/core/Raster.h"
#include "host/pixels/TiffExif.h"
#include "host/pixels/VipsRaster.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/scripting/Terms.h"

namespace tervane::cli {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Only the memory error names the flag, because raising that limit is something the user can do
// about it.
host::LoadedImage LoadInput(const fs::path& input, const host::LoadOptions& options) {
  try {
    return host::LoadImageFile(input, options);
  } catch (const host::ImageMemoryError& error) {
    throw CommandError(exitcode::kFile, std::string(error.what()) + " (--memory-limit)");
  } catch (const host::ImageFileError& error) {
    throw CommandError(exitcode::kFile, error.what());
  }
}

namespace {
host::LoadedImage Oriented(host::LoadedImage image, const fs::path& input, bool autoOrient) {
  const std::optional<int> orientation = host::ExifOrientation(image.metadata.exif);
  // Without a valid orientation, or with 1 (already upright), the image passes through untouched.
  if (!autoOrient || !orientation || *orientation == 1) return image;
  try {
    return host::ApplyOrientation(std::move(image));
  } catch (const std::exception& error) {
    throw CommandError(exitcode::kFile,
                       "cannot turn " + Quoted(input) + " upright: " + error.what());
  }
}
}  // namespace

host::LoadedImage PrepareInput(const fs::path& input, bool autoOrient, std::ostream& warnings,
                               const host::MemoryBudget& budget, bool* turned) {
  // Set first, so that the caller's flag is defined on each way out, a throw included.
  if (turned != nullptr) *turned = false;
  host::LoadedImage image = LoadInput(input, {false, budget});
  const std::optional<int> orientation = host::ExifOrientation(image.metadata.exif);
  // Catches a tag that is present but outside 1 to 8, such as 9. It only warns: the image then
  // leaves below as stored, like one without the tag.
  if (const std::optional<uint32_t> stored = host::ExifStoredOrientation(image.metadata.exif);
      stored && !orientation) {
    warnings << "tervane: warning: " << input.string() << " states EXIF orientation " << *stored
             << ", which is none of the eight (1 to 8): it was ignored, the pixels are taken "
                "upright as stored and written with orientation 1\n";
  }
  if (!orientation || *orientation == 1) return image;
  if (autoOrient) {
    if (turned != nullptr) *turned = true;
    return Oriented(std::move(image), input, true);
  }
  // Asked for: a note, so that the sizes are not mistaken for the ones a
  // viewer shows.
  warnings << "tervane: note: " << input.string() << " is stored turned (EXIF orientation "
           << *orientation << "): the sizes apply to the pixels as stored, " << image.width << " x "
           << image.height << " (--no-auto-orient)\n";
  return image;
}

// `autoOrient` must be the value PrepareInput was given, because `header` is its result, already
// turned.
host::LoadedImage LoadPixels(const fs::path& input, const host::LoadedImage& header,
                             bool autoOrient, const host::MemoryBudget& budget) {
  host::LoadedImage image = Oriented(LoadInput(input, {true, budget}), input, autoOrient);
  // Compared after turning, since a quarter turn swaps the sides: a file stored as 4000 x 3000
  // with orientation 6 has a header of 3000 x 4000 here. Size, mode, depth and alpha are compared;
  // a change in the pixel values alone goes unnoticed.
  if (image.width != header.width || image.height != header.height || image.mode != header.mode ||
      image.depth != header.depth || image.hasAlpha != header.hasAlpha) {
    throw CommandError(exitcode::kFile, Quoted(input) +
                                            " changed while it was read: its header "
                                            "no longer says what the run was planned on");
  }
  return image;
}

// Passes on the image's properties and metadata but not its raster, so a header from PrepareInput
// is enough.
void CheckSavable(const fs::path& output, const host::LoadedImage& image,
                  const host::SaveOptions& options) {
  try {
    host::CheckSaveImageFile(output, image.mode, image.depth, image.hasAlpha, image.metadata,
                             options);
  } catch (const host::ImageFileError& error) {
    throw CommandError(exitcode::kFile, error.what());
  }
}

std::vector<host::RecordedAction> LoadActions(const fs::path& path) {
  std::vector<host::RecordedAction> actions;
  try {
    actions = host::LoadRecordings(path);
  } catch (const std::exception& e) {
    throw CommandError(exitcode::kFile,
                       "cannot play the action file " + Quoted(path) + ": " + e.what());
  }
  // An empty list has to stop here: Play would return no outcomes for it, and CheckOutcomes takes
  // no outcomes as no failure.
  if (actions.empty()) {
    throw CommandError(exitcode::kFile, "the action file " + Quoted(path) + " holds no action");
  }
  // Runs after the empty check and outside the try block, so its own errors are not reworded as a
  // file that cannot be played.
  CheckActionValues(actions, path);
  return actions;
}

host::DialogScript LoadScript(const fs::path& path) {
  try {
    return host::LoadDialogScript(path);
  } catch (const host::ScriptSyntaxError& error) {
    std::string message = "the script " + Quoted(path) + " has bad lines:";
    // Lists all the problems at once, so that a script can be mended in one go.
    for (const std::string& problem : error.Problems()) message += "\n  " + problem;
    throw CommandError(exitcode::kFile, message);
  } catch (const std::exception& error) {
    throw CommandError(exitcode::kFile,
                       "cannot read the script " + Quoted(path) + ": " + error.what());
  }
}

// The raster carries only width, height and layout, so a header is enough and a whole schedule can
// be planned without resampling.
host::Document& OpenGeometry(host::Host& host, const host::LoadedImage& image,
                             const fs::path& input) {
  host::Document& document = host.Actions().OpenDocument(
      std::make_shared<host::GeometryRaster>(image.width, image.height, image.Layout()),
      image.resolution, image.mode, image.depth, input.filename().string());
  document.SetUndoLimit(0);
  return document;
}

// Needs an image whose pixels are loaded, as LoadPixels returns it; otherwise it opens the
// document as OpenGeometry does, so that the plan holds for it.
host::Document& OpenPixels(host::Host& host, const host::LoadedImage& image,
                           const fs::path& input) {
  host::Document& document = host.Actions().OpenDocument(image.raster, image.resolution, image.mode,
                                                         image.depth, input.filename().string());
  document.SetUndoLimit(0);
  return document;
}

// Has to be set before the dry run, as the host counts the steps while they are planned.
void LimitSteps(host::Host& host, int64_t maxSteps) { host.Actions().SetImageSizeLimit(maxSteps); }

// Three checks in a fixed order: pixels per step, number of steps, then memory. The first one
// broken is the one reported.
void CheckPlan(const std::vector<RunOutcome>& planned, int64_t maxSteps, bool pastLimit) {
  // Sizes only the geometry could take: the real pixels would fail at that
  // step, after resampling everything before it, so the run is refused at once.
  size_t total = 0;
  for (const RunOutcome& outcome : planned) {
    for (size_t i = 0; i < outcome.steps.size(); ++i) {
      const host::ImageSizeRecord& step = outcome.steps[i];
      if (step.pixelWidth * step.pixelHeight > host::kMaxImagePixels) {
        // Steps are numbered through all actions: with 5 steps in the first action, the third step
        // of the second is Image Size 5 + 2 + 1 = 8.
        throw CommandError(
            exitcode::kPlugin,
            "Image Size " + std::to_string(total + i + 1) + " of the schedule would make " +
                std::to_string(step.pixelWidth) + " x " + std::to_string(step.pixelHeight) +
                " pixels, more than the host's limit of " + std::to_string(host::kMaxImagePixels) +
                " pixels; nothing was resized");
      }
    }
    total += outcome.steps.size();
  }
  // The host stops planning at the limit, so the count of steps alone may not show that the
  // schedule was longer; pastLimit says so.
  if (pastLimit || static_cast<int64_t>(total) > maxSteps) {
    throw CommandError(exitcode::kPlugin,
                       "the schedule has over " + std::to_string(maxSteps) +
                           " Image Size steps, more than the " + std::to_string(maxSteps) +
                           " a run may play (--max-steps, at most " + std::to_string(kMaxRunSteps) +
                           "); planning stopped at the first step past them, and nothing was "
                           "resized");
  }
  // The geometry stood for the pixels' layout, and the host noted every
  // step the memory budget would not take.
  size_t index = 0;
  for (const RunOutcome& outcome : planned) {
    for (const host::ImageSizeRecord& step : outcome.steps) {
      // Counted before the skip, so that steps within the budget keep their place in the
      // numbering.
      ++index;
      if (step.overBudget.empty()) continue;
      throw CommandError(exitcode::kPlugin, "Image Size " + std::to_string(index) +
                                                " of the schedule: " + step.overBudget +
                                                " (--memory-limit); nothing was resized");
    }
  }
}

// TakeNotes empties the host's list, so a note printed here does not turn up again in a later
// failure message.
void PrintNotes(PluginHost& session, std::ostream& out) {
  for (const std::string& note : session.TakeNotes()) {
    out << "tervane: note from the host: " << note << "\n";
  }
}

// Both conditions count: -128 after some steps means the run broke off with the document possibly
// changed, which is a failure.
bool NothingToDo(const RunOutcome& outcome) {
  return outcome.result == result::kUserCanceled && outcome.steps.empty();
}

void ThrowFailure(const RunOutcome& failed, const std::string& meaning, PluginHost& session) {
  std::string message = meaning;
  // Looks at the last step alone. Its number counts within this one run, not across the actions as
  // in CheckPlan.
  if (!failed.steps.empty() && failed.steps.back().answer != result::kNoError) {
    const host::ImageSizeRecord& refused = failed.steps.back();
    message += "\n  Image Size " + std::to_string(failed.steps.size()) + " was refused: width " +
               (refused.width ? host::ExactText(refused.width->value) : "-") + ", height " +
               (refused.height ? host::ExactText(refused.height->value) : "-") + " (1/72 in) at " +
               (refused.resolution ? host::ExactText(*refused.resolution) : "-") + " ppi";
    // Names the flag only when the memory budget was the reason for the refusal.
    if (!refused.overBudget.empty()) message += "\n  " + refused.overBudget + " (--memory-limit)";
  }
  for (const std::string& note : session.TakeNotes()) message += "\n  host: " + note;
  throw CommandError(exitcode::kPlugin, message);
}

// `actions` must be the list that Play was given: positions in it are matched to the outcomes, and
// its first element is read once a failure is found.
void CheckOutcomes(const std::vector<RunOutcome>& outcomes,
                   const std::vector<host::RecordedAction>& actions, PluginHost& session) {
  if (outcomes.empty()) return;
  // Play stops at the first failure, so the outcomes before the last are successes or had nothing
  // to do.
  const RunOutcome& last = outcomes.back();
  if (last.result == result::kNoError || NothingToDo(last)) return;
  std::string message = "the plug-in's command failed: " +
                        frontend::DescribeResult(last.result, {false, !last.steps.empty()});
  if (actions.size() > 1) {
    // Play adds one outcome per action, so their number is the failed action's position: 3
    // outcomes for 5 actions give "action 3 of 5".
    message = "action " + std::to_string(outcomes.size()) + " of " +
              std::to_string(actions.size()) + ": " + message;
  }
  // A fresh plug-in object has no resolution and no step value of its own:
  // the first action must bring them.
  const host::RecordedAction& first = actions.front();
  // The hints fit only a failure of the very first action, because a later one can use parameters
  // that an earlier one left in the plug-in.
  if (last.result == result::kScheduleError && outcomes.size() == 1 &&
      first.event == terms::kEvent) {
    if (!first.descriptor.HasKey(code::kResolution)) {
      message += "\n  the action has no 'Rslt' (resolution), and a fresh plug-in has none";
    }
    // Either key is enough for the steps. This test is separate from the one above, so an action
    // that lacks everything gets both hints.
    if (!first.descriptor.HasKey(terms::kPercentPerStep) &&
        !first.descriptor.HasKey(terms::kStepCount)) {
      message +=
          "\n  the action has neither 'kqS%' nor 'kqS#' (the steps), and a fresh "
          "plug-in has no step value";
    }
  }
  ThrowFailure(last, message, session);
}

}  // namespace tervane::cli
