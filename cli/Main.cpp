// tervane: resizes image files in small bicubic steps through the Tervane
// Image Size plug-in, loaded and served by the substitute host as the editor
// would load and serve it.
#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandError.h"
#include "cli/Commands.h"
#include "cli/PluginHost.h"

namespace {

namespace cli = tervane::cli;
namespace exitcode = tervane::cli::exitcode;

// Every CLI11 refusal is a usage error; asking for help is a success.
int UsageExit(const CLI::App& app, const CLI::ParseError& error) {
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    return app.exit(error) == 0 ? exitcode::kSuccess : exitcode::kUsage;
  }
  std::cerr << "tervane: " << error.what() << "\n"
            << "Run 'tervane --help' or 'tervane COMMAND --help' for the options.\n";
  return exitcode::kUsage;
}

// The host's cubic for every step; the plug-in asks for bicubic either way.
void AddInterpolationOption(CLI::App* command, std::string& name) {
  std::vector<std::string> names;
  for (tervane::host::Interpolation kernel : tervane::host::AllInterpolations())
    names.emplace_back(tervane::host::InterpolationName(kernel));
  command
      ->add_option("--interpolation", name,
                   "The host's cubic for each step: catmull-rom (the default: repeated steps "
                   "soften, never ring), sharp (crisper in one step; ringing builds up over many) "
                   "or mitchell (smoother; blurs over many)")
      ->type_name("KERNEL")
      ->check(CLI::IsMember(names));
}

// The options every writing command shares.
void AddSafetyOptions(CLI::App* command, cli::Safety& safety) {
  CLI::Option* force =
      command->add_flag("--force", safety.force, "Replace an output even when it is read-only");
  command
      ->add_flag("--no-clobber", safety.noClobber,
                 "Never replace an existing output or action file")
      ->excludes(force);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "tervane resizes an image file in a series of small bicubic Image Size steps through the\n"
      "Tervane Image Size plug-in, all in one history state, as the image editor runs it.",
      "tervane"};
  app.require_subcommand(1);
  app.fallthrough();

  std::optional<std::string> pluginOption;
  app.add_option("--plugin", pluginOption,
                 "The plug-in module (default: TervaneImageSize.so beside tervane, with its "
                 "TervaneImageSize.res)")
      ->type_name("PATH");

  // resize
  cli::ResizeCommand resize;
  CLI::App* resizeApp = app.add_subcommand(
      "resize", "Resize INPUT into OUTPUT without the dialog, as a script plays the command");
  resizeApp->add_option("INPUT", resize.input, "The image to resize (PNG, JPEG, TIFF, WebP)")
      ->required()
      ->type_name("FILE");
  resizeApp
      ->add_option("-o,--output", resize.output,
                   "Where to write the result; its extension gives the format")
      ->type_name("OUTPUT");
  resizeApp->add_option("--width", resize.width, "Target width: N pixels, or N% of the width")
      ->type_name("N|N%");
  resizeApp->add_option("--height", resize.height, "Target height: N pixels, or N% of the height")
      ->type_name("N|N%");
  resizeApp
      ->add_option("--resolution", resize.resolution,
                   "Target resolution in pixels per inch (default: the image's own)")
      ->type_name("PPI");
  CLI::Option* percentOption =
      resizeApp
          ->add_option("--percent-per-step", resize.percentPerStep,
                       "Change the size by P percent per step (default: 10)")
          ->type_name("P")
          ->check(CLI::Range(1, cli::kMaxPercentPerStep));
  CLI::Option* stepsOption =
      resizeApp->add_option("--steps", resize.steps, "Reach the target in N equal steps")
          ->type_name("N")
          ->check(CLI::Range(1, cli::kMaxSteps));
  percentOption->excludes(stepsOption);
  resizeApp->add_flag("--no-constrain", resize.noConstrain,
                      "Constrain Proportions off: a missing dimension keeps the given pixel count, "
                      "and both dimensions may be given");
  resizeApp->add_flag("--fit", resize.fit,
                      "Fit Image: fit inside the width and height given, keeping the proportions");
  CLI::Option* resizeRecord =
      resizeApp->add_option("--record", resize.record, "Save the recorded action as a JSON file")
          ->type_name("ACTION.json");
  resizeApp
      ->add_flag("--dry-run", resize.dryRun,
                 "Print the schedule only: the plug-in runs on a copy of the document without "
                 "pixels, and nothing is written")
      ->excludes(resizeRecord);
  resizeApp->add_flag("-q,--quiet", resize.quiet, "Print nothing on success, and no progress bar");
  AddInterpolationOption(resizeApp, resize.interpolation);
  AddSafetyOptions(resizeApp, resize.safety);

  // play
  cli::PlayCommand play;
  CLI::App* playApp =
      app.add_subcommand("play", "Play a recorded action (JSON) on INPUT without the dialog");
  playApp->add_option("ACTION", play.action, "The action file, as --record writes it")
      ->required()
      ->type_name("ACTION.json");
  playApp->add_option("INPUT", play.input, "The image to play it on")
      ->required()
      ->type_name("FILE");
  playApp->add_option("-o,--output", play.output, "Where to write the result")->type_name("OUTPUT");
  CLI::Option* playRecord =
      playApp->add_option("--record", play.record, "Save the action recorded again as JSON")
          ->type_name("ACTION.json");
  playApp->add_flag("--dry-run", play.dryRun, "Print the schedule only; nothing is written")
      ->excludes(playRecord);
  playApp->add_flag("-q,--quiet", play.quiet, "Print nothing on success, and no progress bar");
  AddInterpolationOption(playApp, play.interpolation);
  AddSafetyOptions(playApp, play.safety);

  // dialog
  cli::DialogCommand dialog;
  CLI::App* dialogApp = app.add_subcommand(
      "dialog",
      "Run the resize dialog on INPUT with a script of user inputs, print its items after each "
      "input, and resize on OK");
  dialogApp->add_option("INPUT", dialog.input, "The image to open")->required()->type_name("FILE");
  dialogApp
      ->add_option("--script", dialog.script,
                   "The inputs, one a line: type ID VALUE, choose ID ENTRY, click ID, "
                   "modifier down|up, escape, key CODE, ok, cancel")
      ->required()
      ->type_name("SCRIPT");
  dialogApp->add_option("-o,--output", dialog.output, "Where to write the result after OK")
      ->type_name("OUTPUT");
  dialogApp->add_option("--record", dialog.record, "Save the recorded action as JSON")
      ->type_name("ACTION.json");
  dialogApp->add_flag("-q,--quiet", dialog.quiet, "Print nothing on success");
  AddSafetyOptions(dialogApp, dialog.safety);

  CLI::App* infoApp = app.add_subcommand(
      "info", "Print the plug-in scan: menu name, category, version, entry point, dictionary");
  CLI::App* aboutApp = app.add_subcommand("about", "Run the About box and print its text");

  // Set last, so that the subcommands do not inherit it.
  app.footer(cli::kExitCodesHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return UsageExit(app, error);
  }

  try {
    const std::filesystem::path plugin =
        pluginOption ? std::filesystem::path(*pluginOption) : cli::DefaultPluginPath();
    if (resizeApp->parsed()) return cli::RunResize(plugin, resize);
    if (playApp->parsed()) return cli::RunPlay(plugin, play);
    if (dialogApp->parsed()) return cli::RunDialog(plugin, dialog);
    if (infoApp->parsed()) return cli::RunInfo(plugin);
    if (aboutApp->parsed()) return cli::RunAbout(plugin);
  } catch (const cli::CommandError& error) {
    std::cerr << "tervane: " << error.what() << "\n";
    return error.ExitCode();
  } catch (const std::exception& error) {
    std::cerr << "tervane: internal error: " << error.what() << "\n";
    return exitcode::kInternal;
  }
  return exitcode::kInternal;
}
