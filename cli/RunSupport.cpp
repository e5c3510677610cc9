#include "cli/RunSupport.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <system_error>

#include "cli/ActionCheck.h"
#include "cli/CommandError.h"
#include "cli/ResultText.h"
#include "host/core/Raster.h"
#include "host/pixels/TiffExif.h"
#include "plugin/scripting/Terms.h"

namespace tervane::cli {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

host::LoadedImage LoadInput(const fs::path& input) {
  try {
    return host::LoadImageFile(input);
  } catch (const host::ImageFileError& error) {
    throw CommandError(exitcode::kFile, error.what());
  }
}

host::LoadedImage PrepareInput(const fs::path& input, bool autoOrient, std::ostream& warnings) {
  host::LoadedImage image = LoadInput(input);
  const std::optional<int> orientation = host::ExifOrientation(image.metadata.exif);
  if (!orientation || *orientation == 1) return image;
  if (autoOrient) {
    try {
      return host::ApplyOrientation(std::move(image));
    } catch (const std::exception& error) {
      throw CommandError(exitcode::kFile,
                         "cannot turn " + Quoted(input) + " upright: " + error.what());
    }
  }
  warnings << "tervane: warning: " << input.string() << " is stored turned (EXIF orientation "
           << *orientation << "): the sizes apply to the pixels as stored, "
           << image.width << " x " << image.height
           << "; --auto-orient turns it upright first\n";
  return image;
}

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
  if (actions.empty()) {
    throw CommandError(exitcode::kFile, "the action file " + Quoted(path) + " holds no action");
  }
  CheckActionValues(actions, path);
  return actions;
}

host::DialogScript LoadScript(const fs::path& path) {
  try {
    return host::LoadDialogScript(path);
  } catch (const host::ScriptSyntaxError& error) {
    std::string message = "the script " + Quoted(path) + " has bad lines:";
    for (const std::string& problem : error.Problems()) message += "\n  " + problem;
    throw CommandError(exitcode::kFile, message);
  } catch (const std::exception& error) {
    throw CommandError(exitcode::kFile,
                       "cannot read the script " + Quoted(path) + ": " + error.what());
  }
}

host::Document& OpenGeometry(host::Host& host, const host::LoadedImage& image,
                             const fs::path& input) {
  return host.OpenDocument(std::make_shared<host::GeometryRaster>(image.width, image.height),
                           image.resolution, image.mode, image.depth, input.filename().string());
}

host::Document& OpenPixels(host::Host& host, const host::LoadedImage& image,
                           const fs::path& input) {
  return host.OpenDocument(image.raster, image.resolution, image.mode, image.depth,
                           input.filename().string());
}

void PrintNotes(PluginHost& session, std::ostream& out) {
  for (const std::string& note : session.TakeNotes()) {
    out << "tervane: note from the host: " << note << "\n";
  }
}

bool NothingToDo(const RunOutcome& outcome) {
  return outcome.result == result::kUserCanceled && outcome.steps.empty();
}

void ThrowFailure(const RunOutcome& failed, const std::string& meaning, PluginHost& session) {
  std::string message = meaning;
  if (!failed.steps.empty() && failed.steps.back().answer != result::kNoError) {
    const host::ImageSizeRecord& refused = failed.steps.back();
    message += "\n  Image Size " + std::to_string(failed.steps.size()) + " was refused: width " +
               (refused.width ? host::ExactText(refused.width->value) : "-") + ", height " +
               (refused.height ? host::ExactText(refused.height->value) : "-") + " (1/72 in) at " +
               (refused.resolution ? host::ExactText(*refused.resolution) : "-") + " ppi";
  }
  for (const std::string& note : session.TakeNotes()) message += "\n  host: " + note;
  throw CommandError(exitcode::kPlugin, message);
}

void CheckOutcomes(const std::vector<RunOutcome>& outcomes,
                   const std::vector<host::RecordedAction>& actions, PluginHost& session) {
  if (outcomes.empty()) return;
  const RunOutcome& last = outcomes.back();
  if (last.result == result::kNoError || NothingToDo(last)) return;
  std::string message = "the plug-in's command failed: " + DescribeResult(last.result);
  if (actions.size() > 1) {
    message = "action " + std::to_string(outcomes.size()) + " of " +
              std::to_string(actions.size()) + ": " + message;
  }
  // A fresh plug-in object has no resolution and no step value of its own:
  // the first action must bring them.
  const host::RecordedAction& first = actions.front();
  if (last.result == result::kScheduleError && outcomes.size() == 1 &&
      first.event == terms::kEvent) {
    if (!first.descriptor.HasKey(code::kResolution)) {
      message += "\n  the action has no 'Rslt' (resolution), and a fresh plug-in has none";
    }
    if (!first.descriptor.HasKey(terms::kPercentPerStep) &&
        !first.descriptor.HasKey(terms::kStepCount)) {
      message += "\n  the action has neither 'kqS%' nor 'kqS#' (the steps), and a fresh "
                 "plug-in has no step value";
    }
  }
  ThrowFailure(last, message, session);
}

}  // namespace tervane::cli
