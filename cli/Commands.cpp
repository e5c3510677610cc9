/*
 * Carries out the subcommands on the structs the parser filled, each returning the exit code of a
 * finished run. resize and play supply recorded actions and share one path: PlanBatch fixes the
 * files and outputs, then RunBatch runs them and calls back for each image's actions. dialog fills
 * a single FileJob and runs it directly, info reads the plug-in's resources, and about opens a
 * session and prints what the box showed. Failures found here leave as CommandError, and options,
 * save flags and output paths are checked before an image is run.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/ActionCheck.h"
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/CommandError.h"
#include "cli/FileRun.h"
#include "cli/MemoryLimit.h"
#include "cli/Outputs.h"
#include "cli/PluginHost.h"
#include "cli/Report.h"
#include "cli/RunSupport.h"
#include "frontend/ResultText.h"
#include "host/core/Raster.h"
#include "host/core/Recording.h"
#include "host/dialogs/DialogScript.h"
#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRaster.h"
#include "host/resources/PluginScan.h"
#include "host/resources/ResourceFile.h"
#include "plugin/scripting/Terms.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

// Turns the option texts into values and throws a usage error naming the first option that is bad.
// An option not given stays empty, and CheckResizeOptions comes last because it judges the fields
// together.
frontend::ResizeOptions ParseResizeOptions(const ResizeCommand& command) {
  frontend::ResizeOptions options;
  std::string why;
  if (command.width) {
    options.width = frontend::ParseSize(*command.width, why);
    if (!options.width) throw CommandError(exitcode::kUsage, "--width: " + why);
  }
  if (command.height) {
    options.height = frontend::ParseSize(*command.height, why);
    if (!options.height) throw CommandError(exitcode::kUsage, "--height: " + why);
  }
  if (command.resolution) {
    // This parser gives no reason, unlike ParseSize, so the message is put together here and
    // quotes what was typed.
    options.resolution = frontend::ParsePositiveNumber(*command.resolution);
    if (!options.resolution) {
      throw CommandError(exitcode::kUsage, "--resolution: \"" + *command.resolution +
                                               "\" is not a positive number of pixels per inch");
    }
    // As an action file's 'Rslt' is bounded: beyond it no file states it.
    if (*options.resolution > kMaxResolution) {
      // std::to_string of a floating-point limit would add six decimals; the cast prints it as a
      // whole number.
      throw CommandError(exitcode::kUsage,
                         "--resolution: \"" + *command.resolution + "\" is more than " +
                             std::to_string(static_cast<int64_t>(kMaxResolution)) +
                             " pixels per inch");
    }
  }
  options.percentPerStep = command.percentPerStep;
  options.steps = command.steps;
  options.constrainProportions = !command.noConstrain;
  options.fitImage = command.fit;
  CheckResizeOptions(options);
  return options;
}

// Makes line ends fit for the terminal: a CR before an LF is dropped and a lone CR becomes a
// newline. The length test keeps a CR in last place from looking beyond the text.
std::string ShownText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    shown.push_back(text[i] == '\r' ? '\n' : text[i]);
  }
  return shown;
}

// Optional is a bit and required is its absence, so a value of 0 reads "0x0000 (required)".
std::string FlagsText(uint16_t flags) {
  namespace tf = host::terminology_flag;
  // A 16-bit value needs at most six characters and the closing NUL (0xFFFF), so eight bytes hold
  // it.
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
  const frontend::ResizeOptions options = ParseResizeOptions(command);
  // The parsed flags are dropped: the call is here so that a bad one stops the command before the
  // files are planned.
  ParseSaveFlags(command.run.save);
  BatchPlan plan = PlanBatch(command.run, std::nullopt);
  // A file without an output has no format to test against, and a format without a range sets no
  // limit. The bounds themselves are allowed, and one output that cannot hold the resolution stops
  // the whole run before any file starts.
  if (options.resolution) {
    for (const BatchFile& file : plan.files) {
      if (!file.output) continue;
      const std::optional<host::ResolutionRange> range = host::StorableResolutions(*file.output);
      if (range && (*options.resolution < range->least || *options.resolution > range->most)) {
        throw CommandError(exitcode::kUsage, "--resolution: \"" + *command.resolution +
                                                 "\" cannot be stored in " + file.output->string() +
                                                 ": " + range->text);
      }
    }
  }
  // The action is built per image because the descriptor takes in that image's resolution; the
  // options are the same for the whole run.
  return RunBatch(
      plugin, command.run, std::nullopt, std::move(plan),
      [options](const host::LoadedImage& image) {
        return std::vector<host::RecordedAction>{
            {terms::kEvent, frontend::BuildResizeDescriptor(options, image.resolution,
                                                            frontend::MissingSide::kOwnSize)}};
      });
}

int RunPlay(const fs::path& plugin, const PlayCommand& command) {
  ParseSaveFlags(command.run.save);
  BatchPlan plan = PlanBatch(command.run, command.action);
  // Loaded once, after planning, and copied for each image the callback is asked about.
  const std::vector<host::RecordedAction> actions = LoadActions(command.action);
  return RunBatch(plugin, command.run, command.action, std::move(plan),
                  [&actions](const host::LoadedImage&) { return actions; });
}

// Runs one image through one FileJob, without a plan. The outcome is not turned into an exit code
// here, so a failed run has to leave as an exception; reaching the end means success.
int RunDialog(const fs::path& plugin, const DialogCommand& command) {
  FileJob job;
  job.input = command.input;
  job.output = command.output;
  job.record = command.record;
  // A record of - means stdout, so there is no path for CheckOutputs to test.
  std::optional<fs::path> record;
  if (command.record && *command.record != "-") record = fs::path(*command.record);
  job.save = ParseSaveFlags(command.save);
  job.saveFlags = command.save;
  job.replace = command.safety.Replace();
  CheckOutputs({command.input, std::nullopt, command.script, command.output, record}, job.replace);
  job.budget = MemoryBudgetFor(command.safety.memoryLimit);
  job.maxSteps = command.safety.maxSteps.value_or(kDefaultMaxSteps);
  job.showProgress = !command.quiet;
  // The parser has checked the name.
  job.interpolation =
      host::InterpolationNamed(command.interpolation).value_or(host::kDefaultInterpolation);
  // What the dialog shows passes through this callback, which drops it under --quiet. It holds a
  // reference to command, which outlives the RunFile call.
  job.dialog = FileJob::Dialog{command.script,
                               [&command](const std::string& shown) {
                                 if (!command.quiet) std::cout << shown;
                               },
                               command.verbose};
  const FileOutcome outcome = RunFile(plugin, job, std::cerr);
  PrintFileReport(std::cout, job, outcome, {command.quiet, command.verbose, false});
  return exitcode::kSuccess;
}

// Describes the plug-in from its resources alone, without the PluginHost session that RunAbout
// needs.
int RunInfo(const fs::path& plugin) {
  // With an error_code, is_regular_file answers false for a path it cannot examine instead of
  // throwing, so that case gets the same message as a missing file.
  std::error_code error;
  if (!fs::is_regular_file(plugin, error)) {
    throw CommandError(exitcode::kPlugin,
                       "no plug-in at " + plugin.string() + " (give one with --plugin PATH)");
  }
  host::PluginInfo info;
  // A standard exception from in here, the one for a missing table included, becomes a plug-in
  // error that names the path.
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
  // int{} makes the versions print as numbers even where the field is a character-sized type.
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
      // Names are padded to the longest one plus two spaces: beside a name of 9 letters, one of 4
      // gets 7 spaces. Finding the longest first keeps the subtraction from going below zero.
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
  const Result code = session.Host().Lifecycle().About();
  // The record is reached through the session, so it is read while session is alive. It can be
  // null, which is tested after the result code.
  const host::DialogRun* run = session.Dialogs().Manager().LastRun();
  if (code != result::kNoError) {
    std::string message = "the About box failed: " + frontend::DescribeResult(code);
    // The notes go into the message because the PrintNotes call at the end is not reached on this
    // path.
    for (const std::string& note : session.TakeNotes()) message += "\n  host: " + note;
    throw CommandError(exitcode::kPlugin, message);
  }
  // The test for empty steps also guards the front() call below.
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
  // Stops after the first paint that drew text, so a box painted again does not print its lines
  // twice; paints without text are passed over.
  for (const host::PaintRecord& paint : run->paints) {
    for (const host::DrawnText& drawn : paint.texts) std::cout << ShownText(drawn.text) << "\n";
    if (!paint.texts.empty()) break;
  }
  // Notes go to stderr, which leaves stdout to the box's own text.
  PrintNotes(session, std::cerr);
  return exitcode::kSuccess;
}

}  // namespace tervane::cli
