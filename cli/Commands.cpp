#include "cli/Commands.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandError.h"
#include "cli/Outputs.h"
#include "cli/PluginHost.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/ResultText.h"
#include "cli/ScheduleWarnings.h"
#include "host/core/Raster.h"
#include "host/core/Recording.h"
#include "host/dialogs/DialogScript.h"
#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRaster.h"
#include "host/resources/PluginScan.h"
#include "host/resources/ResourceFile.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// --- Files --------------------------------------------------------------------

host::LoadedImage LoadInput(const fs::path& input) {
  try {
    return host::LoadImageFile(input);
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

// --- Documents and runs ---------------------------------------------------------

std::string DocumentName(const fs::path& input) { return input.filename().string(); }

// The dry run's document: the image's size, resolution, mode and depth, and
// no pixels.
host::Document& OpenGeometry(host::Host& host, const host::LoadedImage& image,
                             const fs::path& input) {
  return host.OpenDocument(std::make_shared<host::GeometryRaster>(image.width, image.height),
                           image.resolution, image.mode, image.depth, DocumentName(input));
}

host::Document& OpenPixels(host::Host& host, const host::LoadedImage& image,
                           const fs::path& input) {
  return host.OpenDocument(image.raster, image.resolution, image.mode, image.depth,
                           DocumentName(input));
}

void PrintNotes(PluginHost& session) {
  for (const std::string& note : session.TakeNotes()) {
    std::cerr << "tervane: note from the host: " << note << "\n";
  }
}

// The first failing run ends the command with its result code in words; the
// Image Size the host refused, if it refused one, and what the host noted go
// with it.
void CheckOutcomes(const std::vector<RunOutcome>& outcomes, size_t actions, PluginHost& session,
                   bool dialogCancelled = false) {
  if (outcomes.empty() || outcomes.back().result == result::kNoError) return;
  const RunOutcome& failed = outcomes.back();
  std::string message =
      "the plug-in's command failed: " + DescribeResult(failed.result, dialogCancelled);
  if (actions > 1) {
    message = "action " + std::to_string(outcomes.size()) + " of " + std::to_string(actions) +
              ": " + message;
  }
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

// Sizes only the geometry could take: the real pixels would fail at that
// step, after resampling everything before it, so the run is refused at once.
void CheckPixelLimit(const std::vector<RunOutcome>& planned) {
  for (const RunOutcome& outcome : planned) {
    for (size_t i = 0; i < outcome.steps.size(); ++i) {
      const host::ImageSizeRecord& step = outcome.steps[i];
      if (step.pixelWidth * step.pixelHeight > host::kMaxImagePixels) {
        throw CommandError(
            exitcode::kPlugin,
            "Image Size " + std::to_string(i + 1) + " of the schedule would make " +
                std::to_string(step.pixelWidth) + " x " + std::to_string(step.pixelHeight) +
                " pixels, more than the host's limit of " + std::to_string(host::kMaxImagePixels) +
                " pixels; nothing was resized");
      }
    }
  }
}

void PrintScheduleWarnings(const std::vector<RunOutcome>& planned, host::Interpolation kernel) {
  for (const RunOutcome& outcome : planned) {
    for (const std::string& warning :
         ScheduleWarnings(outcome.steps, outcome.before.width, outcome.before.height, kernel)) {
      std::cerr << "tervane: warning: " << warning << "\n";
    }
  }
}

// The image to resample with the cubic the user chose (checked by the parser).
void UseInterpolation(host::LoadedImage& image, const std::string& name) {
  if (std::optional<host::Interpolation> kernel = host::InterpolationNamed(name))
    image.raster = image.raster->WithKernel(*kernel);
}

void PrintOutcome(const RunOutcome& outcome) {
  std::cout << ScheduleText(outcome.steps, outcome.before, outcome.after);
  std::cout << "History state: " << outcome.historyState << "\n";
  if (outcome.recording) {
    std::cout << "Recorded action:\n" << host::RecordingToJson(*outcome.recording);
  }
}

void PrintOutcomes(const std::vector<RunOutcome>& outcomes, bool full) {
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes.size() > 1) {
      std::cout << "Action " << i + 1 << " of " << outcomes.size() << ":\n";
    }
    if (full) {
      PrintOutcome(outcomes[i]);
    } else {
      std::cout << ScheduleText(outcomes[i].steps, outcomes[i].before, outcomes[i].after);
    }
  }
}

std::vector<host::RecordedAction> Recordings(const std::vector<RunOutcome>& outcomes) {
  std::vector<host::RecordedAction> actions;
  for (const RunOutcome& outcome : outcomes) {
    if (outcome.recording) actions.push_back(*outcome.recording);
  }
  return actions;
}

struct Job {
  fs::path input;
  std::optional<fs::path> output;
  std::optional<fs::path> record;
  bool dryRun = false;
  bool quiet = false;
  host::ReplacePolicy replace;
  std::vector<host::RecordedAction> actions;
};

// Every action is played twice, each time by a fresh plug-in object: first on
// a copy of the document with its geometry only, which gives the schedule
// without touching a pixel (and the total for the progress bar), then, unless
// this is a dry run, on the real pixels.
int Execute(const fs::path& plugin, const host::LoadedImage& image, const Job& job) {
  PluginHost session(plugin);
  host::Host& host = session.Host();

  host::Document& geometry = OpenGeometry(host, image, job.input);
  const std::vector<RunOutcome> planned = session.Play(geometry, job.actions);
  CheckOutcomes(planned, job.actions.size(), session);
  PrintScheduleWarnings(planned, image.raster->Kernel());
  if (job.dryRun) {
    if (!job.quiet) {
      PrintOutcomes(planned, false);
      std::cout << "Dry run: nothing was written.\n";
    }
    std::cout.flush();
    // A dry run ends as the real run would.
    CheckPixelLimit(planned);
    PrintNotes(session);
    return exitcode::kSuccess;
  }
  CheckPixelLimit(planned);
  host.CloseDocument(geometry);
  session.Restart();

  size_t total = 0;
  for (const RunOutcome& outcome : planned) total += outcome.steps.size();
  host::Document& document = OpenPixels(host, image, job.input);
  std::vector<RunOutcome> outcomes;
  {
    ProgressBar progress(total, !job.quiet);
    host.SetImageSizeObserver([&](const host::ImageSizeRecord& record) { progress.Step(record); });
    outcomes = session.Play(document, job.actions);
    host.SetImageSizeObserver(nullptr);
  }
  CheckOutcomes(outcomes, job.actions.size(), session);

  const std::vector<host::RecordedAction> recorded = Recordings(outcomes);
  if (job.record && recorded.empty()) {
    throw CommandError(exitcode::kPlugin, "the plug-in handed back nothing to record");
  }
  WriteResults(job.output, document, image.metadata, job.record, recorded, job.replace);
  if (!job.quiet) {
    PrintOutcomes(outcomes, true);
    if (job.output) {
      std::cout << "Wrote " << job.output->string() << ": " << GeometryText(outcomes.back().after)
                << "\n";
    }
    if (job.record) std::cout << "Wrote the action to " << job.record->string() << "\n";
  }
  PrintNotes(session);
  return exitcode::kSuccess;
}

ResizeOptions ParseResizeOptions(const ResizeCommand& command) {
  ResizeOptions options;
  std::string why;
  if (command.width) {
    options.width = ParseSize(*command.width, why);
    if (!options.width) throw CommandError(exitcode::kUsage, "--width: " + why);
  }
  if (command.height) {
    options.height = ParseSize(*command.height, why);
    if (!options.height) throw CommandError(exitcode::kUsage, "--height: " + why);
  }
  if (command.resolution) {
    options.resolution = ParsePositiveNumber(*command.resolution);
    if (!options.resolution) {
      throw CommandError(exitcode::kUsage, "--resolution: \"" + *command.resolution +
                                               "\" is not a positive number of pixels per inch");
    }
  }
  options.percentPerStep = command.percentPerStep;
  options.steps = command.steps;
  options.constrainProportions = !command.noConstrain;
  options.fitImage = command.fit;
  CheckResizeOptions(options);
  return options;
}

void RequireOutput(const std::optional<fs::path>& output, bool dryRun) {
  if (!output && !dryRun) {
    throw CommandError(exitcode::kUsage, "give the output with -o OUTPUT (or use --dry-run)");
  }
}

std::string ShownText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown.push_back(text[i] == '\r' ? '\n' : text[i]);
  }
  return shown;
}

std::string FlagsText(uint16_t flags) {
  namespace tf = host::terminology_flag;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", flags);
  std::string words = (flags & tf::kOptional) != 0 ? "optional" : "required";
  if ((flags & tf::kList) != 0) words += ", list";
  if ((flags & tf::kEnumerated) != 0) words += ", enumerated";
  if ((flags & tf::kChangesState) != 0) words += ", changes state";
  return std::string(hex) + " (" + words + ")";
}

}  // namespace

// --- The subcommands --------------------------------------------------------------

int RunResize(const fs::path& plugin, const ResizeCommand& command) {
  const ResizeOptions options = ParseResizeOptions(command);
  RequireOutput(command.output, command.dryRun);
  if (!command.dryRun) {
    CheckOutputs({command.input, std::nullopt, std::nullopt, command.output, command.record},
                 command.safety.Replace());
  }
  host::LoadedImage image = LoadInput(command.input);
  UseInterpolation(image, command.interpolation);

  Job job;
  job.input = command.input;
  if (!command.dryRun) {
    job.output = command.output;
    job.record = command.record;
  }
  job.dryRun = command.dryRun;
  job.quiet = command.quiet;
  job.replace = command.safety.Replace();
  job.actions.push_back(
      host::RecordedAction{code::kPluginEvent, BuildResizeDescriptor(options, image.resolution)});
  return Execute(plugin, image, job);
}

int RunPlay(const fs::path& plugin, const PlayCommand& command) {
  RequireOutput(command.output, command.dryRun);
  if (!command.dryRun) {
    CheckOutputs({command.input, command.action, std::nullopt, command.output, command.record},
                 command.safety.Replace());
  }
  Job job;
  job.actions = LoadActions(command.action);
  host::LoadedImage image = LoadInput(command.input);
  UseInterpolation(image, command.interpolation);
  job.input = command.input;
  if (!command.dryRun) {
    job.output = command.output;
    job.record = command.record;
  }
  job.dryRun = command.dryRun;
  job.quiet = command.quiet;
  job.replace = command.safety.Replace();
  return Execute(plugin, image, job);
}

int RunDialog(const fs::path& plugin, const DialogCommand& command) {
  CheckOutputs({command.input, std::nullopt, command.script, command.output, command.record},
               command.safety.Replace());
  const host::LoadedImage image = LoadInput(command.input);
  host::DialogScript script = LoadScript(command.script);
  const std::vector<host::ScriptInput> inputs = script.inputs;

  PluginHost session(plugin);
  session.Dialogs().Headless().QueueScript(std::move(script));
  host::Document& document = OpenPixels(session.Host(), image, command.input);
  const RunOutcome outcome = session.DoIt(document, play::kDisplay, nullptr);

  const host::DialogRun* run = session.Dialogs().Manager().LastRun();
  if (run == nullptr) {
    CheckOutcomes({outcome}, 1, session);
    throw CommandError(exitcode::kPlugin, "the plug-in showed no dialog");
  }
  if (!command.quiet) std::cout << host::RenderRun(*run);
  if (run->scriptError) {
    std::string message = "the script " + Quoted(command.script) + " could not be played";
    if (!run->messages.empty()) message += ": " + run->messages.back();
    throw CommandError(exitcode::kFile, message);
  }
  // Escape at any time cancels the dialog, even when it then ends with OK.
  bool cancelled = run->answer == dialog::kCancelItem;
  for (const host::DialogStep& step : run->steps) {
    for (const host::ScriptInput& input : inputs) {
      if (input.line == step.line && input.kind == host::InputKind::Escape) cancelled = true;
    }
  }
  CheckOutcomes({outcome}, 1, session, cancelled);

  if (command.record && !outcome.recording) {
    throw CommandError(exitcode::kPlugin, "the plug-in handed back nothing to record");
  }
  std::vector<host::RecordedAction> recorded;
  if (outcome.recording) recorded.push_back(*outcome.recording);
  WriteResults(command.output, document, image.metadata, command.record, recorded,
               command.safety.Replace());
  if (!command.quiet) {
    PrintOutcome(outcome);
    if (command.output) {
      std::cout << "Wrote " << command.output->string() << ": " << GeometryText(outcome.after)
                << "\n";
    }
    if (command.record) std::cout << "Wrote the action to " << command.record->string() << "\n";
  }
  PrintNotes(session);
  return exitcode::kSuccess;
}

int RunInfo(const fs::path& plugin) {
  std::error_code error;
  if (!fs::is_regular_file(plugin, error)) {
    throw CommandError(exitcode::kPlugin,
                       "no plug-in at " + plugin.string() + " (give one with --plugin PATH)");
  }
  host::PluginInfo info;
  try {
    const std::unique_ptr<host::ResourceTable> resources = host::OpenPluginResources(plugin);
    if (!resources) throw std::runtime_error("no resources found");
    info = host::ScanPlugin(*resources);
  } catch (const std::exception& e) {
    throw CommandError(exitcode::kPlugin,
                       "cannot scan the plug-in " + plugin.string() + ": " + e.what());
  }

  std::cout << "Plug-in:      " << plugin.string() << "\n"
            << "Resources:    " << host::PluginResourcePath(plugin).string() << "\n"
            << "Kind:         " << host::FourCCString(info.kind)
            << (info.kind == host::kAutomationPluginKind ? " (automation plug-in)" : "") << "\n"
            << "Menu name:    " << info.menuName << "\n"
            << "Category:     " << info.category << "\n"
            << "Version:      " << info.MajorVersion() << "." << info.MinorVersion() << "\n"
            << "Entry point:  " << info.entryPoint << "\n";
  if (info.enableCondition) std::cout << "Enabled when: " << *info.enableCondition << "\n";
  if (info.terminology) {
    const host::TerminologyLink& link = *info.terminology;
    std::cout << "Terminology:  resource " << link.resourceId << ", class "
              << host::FourCCString(link.classId) << ", event " << host::FourCCString(link.eventId)
              << ", scope \"" << link.scope << "\"\n";
  }
  const host::ScriptingDictionary& dictionary = info.dictionary;
  std::cout << "Scripting dictionary: version " << int{dictionary.majorVersion} << "."
            << int{dictionary.minorVersion} << ", language " << dictionary.language << ", script "
            << dictionary.script << "\n";
  for (const host::TerminologySuite& suite : dictionary.suites) {
    std::cout << "  Suite \"" << suite.name << "\" " << host::FourCCString(suite.id) << ", level "
              << suite.level << ", version " << suite.version << ": " << suite.description << "\n";
    for (const host::TerminologyEvent& event : suite.events) {
      std::cout << "    Event \"" << event.name << "\" " << host::FourCCString(event.eventClass)
                << " " << host::FourCCString(event.eventId) << ": " << event.description << "\n"
                << "      reply " << host::FourCCString(event.replyType) << ", flags "
                << FlagsText(event.replyFlags) << "\n"
                << "      direct parameter " << host::FourCCString(event.directParameterType)
                << ", flags " << FlagsText(event.directParameterFlags) << "\n"
                << "      parameters:\n";
      size_t nameWidth = 0;
      for (const host::TerminologyParameter& p : event.parameters) {
        nameWidth = std::max(nameWidth, p.name.size());
      }
      for (const host::TerminologyParameter& p : event.parameters) {
        std::cout << "        " << p.name << std::string(nameWidth - p.name.size() + 2, ' ')
                  << host::FourCCString(p.key) << "  " << host::FourCCString(p.type) << "  "
                  << FlagsText(p.flags);
        if (!p.description.empty()) std::cout << "  " << p.description;
        std::cout << "\n";
      }
    }
    std::cout << "    " << suite.classes.size() << " classes, " << suite.comparisons.size()
              << " comparison operators, " << suite.enumerations.size() << " enumerations\n";
  }
  return exitcode::kSuccess;
}

int RunAbout(const fs::path& plugin) {
  PluginHost session(plugin);
  const Result code = session.Host().About();
  const host::DialogRun* run = session.Dialogs().Manager().LastRun();
  if (code != result::kNoError) {
    std::string message = "the About box failed: " + DescribeResult(code);
    for (const std::string& note : session.TakeNotes()) message += "\n  host: " + note;
    throw CommandError(exitcode::kPlugin, message);
  }
  if (run == nullptr || run->steps.empty()) {
    throw CommandError(exitcode::kPlugin, "the plug-in showed no About box");
  }
  // The texts as the box opened: its static texts, then whatever its drawing
  // wrote.
  for (const host::ItemSnapshot& item : run->steps.front().snapshot.items) {
    if (item.kind == host::ItemKind::StaticText && !item.text.empty()) {
      std::cout << ShownText(item.text) << "\n";
    }
  }
  for (const host::PaintRecord& paint : run->paints) {
    for (const host::DrawnText& drawn : paint.texts) std::cout << ShownText(drawn.text) << "\n";
    if (!paint.texts.empty()) break;
  }
  PrintNotes(session);
  return exitcode::kSuccess;
}

}  // namespace tervane::cli
