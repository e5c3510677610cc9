/*
 * Builds the CLI11 parser for tervane by binding each option to a field of a command struct, so
 * that parsing is what fills them. The Add helpers hold the option groups that several subcommands
 * share; the constructor sets up the top level first, then adds the subcommands one after another.
 * Rules about one value, or about two options that rule each other out, are mostly attached here
 * and fail during parsing, while sizes and resolutions stay text for the commands to read. A
 * subcommand inherits some top-level settings at the moment it is added, so the order of the
 * constructor's calls matters.
 */
#include "cli/CommandLine.h"

#include "cli/Arguments.h"
#include "cli/CommandError.h"
#include "cli/InputList.h"
#include "cli/MemoryLimit.h"

namespace tervane::cli {
namespace {

constexpr const char kDescription[] =
    "tervane resizes image files in a series of small bicubic Image Size steps through the\n"
    "Tervane Image Size plug-in, all in one history state, as the image editor runs it.";

// The single quotes in the last example matter: without them the shell, not tervane, would expand
// the pattern. The text also states what happens to images that are left alone, so it has to
// change along with that behaviour.
constexpr const char kResizeFooter[] =
    "With Constrain Proportions on (the default) give one of --width and --height; the\n"
    "other follows the image's aspect ratio. With --no-constrain a dimension that is not\n"
    "given keeps the image's own size. Give one INPUT with -o OUTPUT, or any number of\n"
    "inputs (files or quoted glob patterns) with --output-dir; each input is a file of\n"
    "its own, and the exit code is 0 only when every file succeeded. An image already\n"
    "at the target size and resolution, or left by --only-shrink or --only-enlarge, is\n"
    "written as it is (its bytes copied when the output's format is the input's and no\n"
    "metadata changes; otherwise re-encoded unchanged), and said so.\n"
    "\n"
    "Examples:\n"
    "  tervane resize photo.jpg -o print.jpg --width 300%\n"
    "  tervane resize photo.jpg -o small.webp --width 1200 --only-shrink\n"
    "  tervane resize scan.tif -o poster.tif --width 200% --resolution 300 --steps 20\n"
    "  tervane resize 'photos/*.jpg' --output-dir web --name '{name}-1200.{ext}' --width 1200";

constexpr const char kPlayFooter[] =
    "The action file holds one action or a list of them, played in order. Each action\n"
    "needs 'Rslt' and one of 'kqS%' and 'kqS#' unless an earlier action of the same file\n"
    "gave them; 'Wdth' or 'Hght' gives the target.";

// The code 4 named here is exitcode::kPlugin, which a failing plug-in gives too, so a caller has
// to read the message to tell a cancelled dialog from a failure.
constexpr const char kDialogFooter[] =
    "Items are named by their ID, or by their text when it has no space or colon; a text\n"
    "with spaces is quoted (\"Fit Image\"). Cancel, or Escape followed by OK, ends with\n"
    "exit code 4 and \"cancelled in the dialog (result -128)\".";

// How the output is written, and which losses are allowed.
void AddSaveOptions(CLI::App* command, SaveFlags& save) {
  // One group name for the whole helper puts these options under a heading of their own in --help;
  // an option added without it would land among the general ones.
  const std::string group = "Output";
  // The range is tested while parsing, so 0 or 101 is refused before any command starts.
  command
      ->add_option("--quality", save.quality, "JPEG and lossy WebP quality, 1 to 100 (default: 95)")
      ->type_name("Q")
      ->check(CLI::Range(1, 100))
      ->group(group);
  // No check is attached, so the parser itself does not hold the value to the two listed. The
  // commands pass the whole SaveFlags to ParseSaveFlags before they run a file; --compression
  // below is handled the same way.
  command->add_option("--chroma", save.chroma, "JPEG chroma: 444 full colour (default) or 420")
      ->type_name("444|420")
      ->group(group);
  command->add_flag("--lossless", save.lossless, "WebP: lossless instead of --quality")
      ->group(group);
  command
      ->add_option("--compression", save.compression,
                   "TIFF compression: deflate (default), lzw or none")
      ->type_name("deflate|lzw|none")
      ->group(group);
  command
      ->add_option("--strip", save.strip,
                   "Leave metadata out: --strip alone leaves out all of it, or name groups: "
                   "exif, gps, xmp, iptc, icc (--strip gps,xmp). Default: everything kept, the "
                   "EXIF pixel size and resolution brought up to date")
      ->type_name("all|LIST")
      ->group(group);
  // Upright is the default; --auto-orient stays accepted for the scripts
  // that gave it when it was not.
  CLI::Option* stored = command
                            ->add_flag_callback(
                                "--no-auto-orient", [&save] { save.autoOrient = false; },
                                "Resize the pixels as stored and keep the EXIF orientation "
                                "(default: turned upright first, as viewers show the image, "
                                "and written with orientation 1)")
                            ->group(group);
  // The two callbacks run only when their flag is given; with neither, autoOrient keeps the
  // default it has in SaveFlags. The exclusion makes giving both an error, so the outcome never
  // depends on which callback ran last. It needs the other option's pointer, which is why
  // --no-auto-orient is added first.
  command
      ->add_flag_callback(
          "--auto-orient", [&save] { save.autoOrient = true; },
          "Turn the image upright by its EXIF orientation before the sizes are taken (the "
          "default)")
      ->excludes(stored)
      ->group(group);
  command
      ->add_flag("--to-srgb", save.toSrgb,
                 "Convert the colours from the embedded profile to sRGB and embed sRGB, for the "
                 "web (RGB images; one without a profile is taken as sRGB)")
      ->group(group);
  command
      ->add_flag("--flatten", save.flatten,
                 "Allow flattening alpha onto white (no ink in CMYK); JPEG needs it")
      ->group(group);
  // A CLI11 validator returns an empty string to accept and the error text to refuse. The
  // comparison is on the text as typed, so 8 passes while 08 and 16 both get the message.
  command
      ->add_option("--depth", save.depth,
                   "Allow saving 16-bit samples at 8 bits; JPEG and WebP need it")
      ->check(CLI::Validator(
          [](std::string& value) {
            return value == "8" ? std::string() : std::string("the depth to save at can only be 8");
          },
          ""))
      ->type_name("8")
      ->group(group);
  command
      ->add_flag("--first-page", save.firstPage,
                 "Allow saving only the first page of a file of several pages")
      ->group(group);
}

// The host's cubic, for every command that resizes.
void AddInterpolationOption(CLI::App* command, std::string& interpolation) {
  // The names come from the host's own list, so a kernel added there is accepted without a change
  // to the check; the help text below names them by hand. IsMember refuses other names, and
  // RunDialog counts on that when it looks the kernel up.
  std::vector<std::string> kernels;
  for (host::Interpolation kernel : host::AllInterpolations()) {
    kernels.emplace_back(host::InterpolationName(kernel));
  }
  command
      ->add_option("--interpolation", interpolation,
                   "The host's kernel for each step: spline (the default: the interpolating "
                   "cubic spline; many steps lose little and never ring), catmull-rom (repeated "
                   "steps soften twice as fast), sharp (crisp in one step; ringing builds up "
                   "over many) or mitchell (smooth; blurs over many)")
      ->type_name("KERNEL")
      ->check(CLI::IsMember(kernels));
}

// What a run may replace, for every command that writes.
void AddSafetyOptions(CLI::App* command, Safety& safety) {
  // The pointer is kept for --no-clobber: replacing even a read-only output and never replacing
  // one cannot both hold, so giving both is a parsing error.
  CLI::Option* force =
      command->add_flag("--force", safety.force, "Replace an output even when it is read-only");
  command
      ->add_flag("--no-clobber", safety.noClobber,
                 "Never replace an existing output or action file")
      ->excludes(force);
  // Range takes one type for both bounds, so the 1 is written as int64_t to match kMaxRunSteps.
  // When the option is absent maxSteps stays empty and the default is filled in where the run is
  // set up, as RunDialog does with kDefaultMaxSteps.
  command
      ->add_option("--max-steps", safety.maxSteps,
                   "Most Image Size steps the run may play, 1 to 1000000 (default: 30001, the "
                   "dialog's 30000 steps and the last one onto the target)")
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, kMaxRunSteps));
  // MemoryLimitProblem serves directly as the validator: the text it returns is the error, and an
  // empty text accepts. The value is turned into a budget later, by MemoryBudgetFor.
  command
      ->add_option("--memory-limit", safety.memoryLimit,
                   "Most memory the images of a run may take, such as 512M or 8G (1024-based); "
                   "one image may take half of it (default: three quarters of the memory "
                   "available when the run starts, for each of the -j processes)")
      ->type_name("SIZE")
      ->check(CLI::Validator(MemoryLimitProblem, ""));
}

// The options that say where results go and how much is printed, shared by
// resize and play.
void AddRunOptions(CLI::App* command, RunOptions& run) {
  // INPUT is not marked required because --files-from can supply the whole list. It is positional,
  // so play has to add its ACTION before calling this helper.
  command
      ->add_option("INPUT", run.inputs,
                   "The images to resize (PNG, JPEG, TIFF, WebP; HEIC, AVIF and GIF are read too): "
                   "files, or glob patterns "
                   "such as 'photos/*.jpg'")
      ->type_name("FILE");
  const std::string batch = "Batches";
  command
      ->add_option("--files-from", run.filesFrom,
                   "Also take the inputs from this file, one path a line (relative paths from "
                   "the current folder), or from stdin with -")
      ->type_name("LIST|-")
      ->group(batch);
  command
      ->add_flag("-0,--null", run.nulSeparated,
                 "The paths of --files-from end in a NUL character (find -print0)")
      ->group(batch);
  // ParseShard is called here only for its verdict: the parsed shard is dropped and its reason
  // becomes the parser's error. With 1/3 the places 1, 4 and 7 of the list are taken, with 0/3 the
  // places 0, 3 and 6; 3/3 is out of range.
  command
      ->add_option("--shard", run.shard,
                   "Take only shard I of N of the list of inputs: the files whose place in it "
                   "is I modulo N (0 <= I < N); the N shards of one list are disjoint, cover "
                   "it, and are the same on every machine")
      ->type_name("I/N")
      ->check(CLI::Validator(
          [](std::string& value) {
            std::string why;
            return ParseShard(value, why) ? std::string() : why;
          },
          ""))
      ->group(batch);
  command
      ->add_flag("--skip-existing", run.skipExisting,
                 "Skip an input whose output exists (outputs appear whole, so an existing one "
                 "is complete): a retried task finishes what is left")
      ->group(batch);
  command
      ->add_option("--base", run.base,
                   "The folder that {dir} in --name is relative to (default: the current "
                   "folder); every input must be inside it")
      ->type_name("DIR")
      ->group(batch);
  command
      ->add_flag("--parents", run.parents,
                 "Create the output folder and the folders of {dir} when they are missing")
      ->group(batch);
  // Kept so that --output-dir can exclude it: one names a single file and the other a folder for
  // many, and a run takes its output names from one of them.
  CLI::Option* output =
      command
          ->add_option("-o,--output", run.output,
                       "Where to write the result of a single INPUT; its extension gives the "
                       "format (.png, .jpg, .jpeg, .tif, .tiff, .webp)")
          ->type_name("OUTPUT");
  CLI::Option* outputDir =
      command
          ->add_option("--output-dir", run.outputDir,
                       "Write each result into this existing folder, named by --name")
          ->type_name("DIR")
          ->excludes(output);
  // The pattern names files inside --output-dir, so giving it without that folder is a parsing
  // error. By default photos/cat.jpg becomes cat.jpg; inputs of the same name from two folders
  // then clash, and PlanBatch refuses them unless {dir} keeps them apart.
  command
      ->add_option("--name", run.namePattern,
                   "The name of each output in --output-dir: {name} is the input's name "
                   "without its extension, {ext} its extension, {dir} its folder relative to "
                   "--base followed by '/' (mirrors a tree), {width} and {height} the output's "
                   "pixels (default: {name}.{ext})")
      ->type_name("PATTERN")
      ->needs(outputDir);
  // Without -j the number follows from the cores and the files: with 8 cores and 3 files, half the
  // cores is 4, cut to 3 by the limit of one job per file.
  command
      ->add_option("-j,--jobs", run.jobs,
                   "Files resized at a time (default: half the cores, at most one per file; "
                   "the cores left over resample within each file)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  CLI::Option* record =
      command
          ->add_option("--record", run.record,
                       "Save the recorded action as a JSON file, or print it with -")
          ->type_name("ACTION.json|-");
  // Recording is excluded because a dry run gives the schedule and nothing else, not even an
  // action printed to stdout.
  command
      ->add_flag("--dry-run", run.dryRun,
                 "Print the schedule only: the plug-in runs on a copy of the document without "
                 "pixels, and nothing is written")
      ->excludes(record);
  CLI::Option* quiet = command->add_flag(
      "-q,--quiet", run.quiet, "Print nothing on success (warnings still), and no progress bar");
  command
      ->add_flag("-v,--verbose", run.verbose,
                 "Also print the history state and the recorded action, and in a batch each "
                 "file's schedule")
      ->excludes(quiet);
  CLI::Option* onlyShrink =
      command->add_flag("--only-shrink", run.onlyShrink,
                        "Resize only the files that get smaller (neither side grows); the others "
                        "are written as they are, and said so");
  // With both flags only files whose size does not change at all would qualify, so the pair is
  // refused.
  command
      ->add_flag("--only-enlarge", run.onlyEnlarge,
                 "Resize only the files that get larger (neither side shrinks); the others "
                 "are written as they are, and said so")
      ->excludes(onlyShrink);
  command->add_flag("--json", run.json,
                    "Print one JSON object a line for each file instead of the text report");
  // These three helpers are separate from the options above because dialog calls them too, without
  // taking any of the batch options.
  AddInterpolationOption(command, run.interpolation);
  AddSafetyOptions(command, run.safety);
  AddSaveOptions(command, run.save);
}

}  // namespace

std::string VersionText() { return std::string("tervane ") + TERVANE_VERSION; }

// The list is built on the first call, inside a function-local static, so it is initialised once
// even with several threads, and the returned reference stays good for the rest of the program.
const std::vector<OptionValues>& AllOptionValues() {
  static const std::vector<OptionValues> kValues = [] {
    std::vector<std::string> kernels;
    for (host::Interpolation kernel : host::AllInterpolations()) {
      kernels.emplace_back(host::InterpolationName(kernel));
    }
    // The kernels follow the host's list, but the other rows are typed by hand and not tied to the
    // options above: a new --compression value, say, has to be added both here and in the help
    // text of AddSaveOptions. The last field is true for strip alone, which takes several values
    // joined by commas.
    return std::vector<OptionValues>{
        {"interpolation", kernels, false},
        {"depth", {"8"}, false},
        {"chroma", {"444", "420"}, false},
        {"compression", {"deflate", "lzw", "none"}, false},
        {"strip", {"all", "exif", "gps", "xmp", "iptc", "icc"}, true},
    };
  }();
  return kValues;
}

// The options keep references to this object's fields and write into them during parsing, which is
// why the class cannot be copied: the parser of a copy would still fill the first object.
CommandLine::CommandLine() : app_(kDescription, "tervane") {
  // Exactly one subcommand has to be given, so tervane with no arguments is a parsing error and
  // not a run that does nothing.
  app_.require_subcommand(1);
  // Lets a subcommand pass options it does not know up to the top level, so --plugin also works
  // after it, as in tervane info --plugin PATH. Subcommands take this setting over when they are
  // added, so it has to come before the first add_subcommand.
  app_.fallthrough();
  app_.set_version_flag("--version", VersionText(), "Print the version and exit");
  app_.add_option("--plugin", plugin,
                  "The plug-in module (default: TervaneImageSize.so beside tervane, with its "
                  "TervaneImageSize.res)")
      ->type_name("PATH");

  // resize
  resizeApp = app_.add_subcommand(
      "resize", "Resize images without the dialog, as a script plays the command");
  // The size first: it is what every resize needs.
  resizeApp->add_option("--width", resize.width, "Target width: N pixels, or N% of the width")
      ->type_name("N|N%");
  // Both sizes are bound as text because 300 and 300% mean different things; ParseResizeOptions
  // reads them, and the resolution below, and reports a bad one.
  resizeApp->add_option("--height", resize.height, "Target height: N pixels, or N% of the height")
      ->type_name("N|N%");
  resizeApp
      ->add_option("--resolution", resize.resolution,
                   "Target resolution in pixels per inch (default: the image's own)")
      ->type_name("PPI");
  CLI::Option* percentOption =
      resizeApp
          ->add_option("--percent-per-step", resize.percentPerStep,
                       "Change the size by P percent per step, 1 to 100 (default: 10)")
          ->type_name("P")
          ->check(CLI::Range(1, frontend::kMaxPercentPerStep));
  CLI::Option* stepsOption =
      resizeApp
          ->add_option("--steps", resize.steps, "Reach the target in N equal steps, 1 to 30000")
          ->type_name("N")
          ->check(CLI::Range(1, frontend::kMaxSteps));
  // Both set the pace towards the target, one by how much a step changes and the other by the
  // number of steps, so only one may be given.
  percentOption->excludes(stepsOption);
  resizeApp->add_flag("--no-constrain", resize.noConstrain,
                      "Constrain Proportions off: both dimensions may be given, and one that is "
                      "not keeps the image's own size");
  resizeApp->add_flag("--fit", resize.fit,
                      "Fit Image: fit inside the width and height given, keeping the proportions");
  AddRunOptions(resizeApp, resize.run);
  resizeApp->footer(kResizeFooter);

  // play
  playApp =
      app_.add_subcommand("play", "Play a recorded action (JSON) on images without the dialog");
  // Added before the shared options so that the first bare argument is the action: in "play
  // steps.json a.jpg b.jpg" the two images go to INPUT.
  playApp->add_option("ACTION", play.action, "The action file, as --record writes it")
      ->required()
      ->type_name("ACTION.json");
  AddRunOptions(playApp, play.run);
  playApp->footer(kPlayFooter);

  // dialog
  dialogApp = app_.add_subcommand(
      "dialog",
      "Run the resize dialog on INPUT with a script of user inputs, print its items after each "
      "input, and resize on OK");
  // One required image and not a list: a script drives a single dialog, so --output-dir, --shard
  // and the other batch options are not offered here.
  dialogApp->add_option("INPUT", dialog.input, "The image to open")->required()->type_name("FILE");
  dialogApp
      ->add_option("--script", dialog.script,
                   "The inputs, one a line: type ITEM VALUE, choose ITEM ENTRY, click ITEM, "
                   "modifier down|up, escape, key CODE, ok, cancel")
      ->required()
      ->type_name("SCRIPT");
  dialogApp->add_option("-o,--output", dialog.output, "Where to write the result after OK")
      ->type_name("OUTPUT");
  dialogApp
      ->add_option("--record", dialog.record,
                   "Save the recorded action as a JSON file, or print it with -")
      ->type_name("ACTION.json|-");
  CLI::Option* dialogQuiet =
      dialogApp->add_flag("-q,--quiet", dialog.quiet, "Print nothing on success");
  dialogApp
      ->add_flag("-v,--verbose", dialog.verbose,
                 "Also print the history state and the recorded action")
      ->excludes(dialogQuiet);
  AddInterpolationOption(dialogApp, dialog.interpolation);
  AddSafetyOptions(dialogApp, dialog.safety);
  AddSaveOptions(dialogApp, dialog.save);
  dialogApp->footer(kDialogFooter);

  // info and about have no options of their own; the --plugin they use reaches them from the top
  // level.
  infoApp = app_.add_subcommand(
      "info", "Print the plug-in scan: menu name, category, version, entry point, dictionary");
  aboutApp = app_.add_subcommand("about", "Run the About box and print its text");

  // Set last, so that the subcommands do not inherit it.
  app_.footer(kExitCodesHelp);
}

}  // namespace tervane::cli
