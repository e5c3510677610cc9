/*
 * Turns the program's arguments into one HostOptions value, or throws UsageError with a message
 * that names the option at fault. The first argument picks the command, a loop then reads the
 * options in whatever order they come, and checks that involve more than one option wait until the
 * loop has ended. The small parsers convert one value each and leave number syntax largely to the
 * frontend functions. BuildDescriptor is a separate, later step, because it needs a document
 * resolution that the command line may not give.
 */
#include "host/win32/HostCommandLine.h"

#include <charconv>
#include <map>

#include "hostapi/FourCC.h"

namespace tervane::host::win32 {

// The limits, defaults and mode names are written out here as plain text, while the parser takes
// its limits from frontend constants and its modes from a table. A change to either has to be
// repeated here by hand.
const char kHostUsage[] = R"(usage: tervane-host.exe COMMAND [options]

The substitute host on Windows: loads TervaneImageSize.8li with the Windows
loader, reads its resources with the Windows resource API and shows its
dialogs with the Windows dialog code.

commands:
  scan            the plug-in scan: menu name, category, version, entry point,
                  scripting dictionary (no code of the plug-in runs)
  run             the plug-in's life: "Reload", "Startup", "About" (closed with
                  OK by the host), "Do It" without the dialog, "Shutdown",
                  "Unload"
  dialog          "Reload", "Startup", "Do It" with the resize dialog for a
                  person to use, "Shutdown", "Unload"
  about           "Reload", the About box, "Unload"
  drive SCRIPT    dialog, played by SCRIPT instead of a person
  batch RUNS      "Reload", then "Do It" without the dialog for every line of
                  RUNS (a document and a descriptor, frontend/ResizeBatch.h),
                  each on a document of its own, printing the doubles sent to
                  Image Size bit for bit; "Unload"

options:
  --plugin PATH          the module (default: TervaneImageSize.8li beside
                         this program)
  --document WxH@PPI     the target document: pixel size and resolution
  --mode MODE            rgb (default), cmyk, lab, gray, bitmap, indexed,
                         multichannel
  --depth BITS           bits per channel: 1, 8 (default), 16 or 32
  --width N | N%         the target width in whole pixels or percent
  --height N | N%        the target height in whole pixels or percent
  --resolution PPI       the target resolution (default: the document's)
  --percent-per-step P   each step changes the size by P percent, 1 to 100
                         (default 10)
  --steps N              or: N equal steps, 1 to 30000
  --no-constrain         Constrain Proportions off
  --fit                  Fit Image on
  --action FILE.json     "Do It" with a recorded action instead of the options
  --drive SCRIPT         play the dialog (dialog, about) with a script of inputs
  --screenshot FILE.bmp  with --drive: a picture of the dialog on screen just
                         before the script's last input
  --system-input         with --drive: play the script through the system's
                         input queue (keyboard and mouse) instead of window
                         messages
  --record FILE.json     save the action the plug-in recorded
  --report FILE.json     everything the run saw, as JSON
  --log                  print every suite call
  --fpu-precision 53|64  set the precision of the x87 floating-point unit
                         before the plug-in is loaded (default: as the
                         program's start-up left it)
  --without-dialog-manager
                         act as an editor without the dialog manager: its
                         eight suites are refused
  --without-string-suite act as an editor without the string suite

The modifier that turns Cancel into Reset is Alt; Escape cancels the run
whichever button then ends the dialog.

exit codes: 0 success; 2 usage; 3 a file or the plug-in cannot be read or
loaded; 4 the plug-in answered a code other than 0 (batch: "Reload" or
"Unload" did; the runs' answers are in the output).
)";

namespace {

// Accepts the text only if from_chars consumes all of it, so "12px", "+5", " 5" and "1.5" give
// nullopt. Zero, negative numbers and values too large for int64_t are refused as well.
std::optional<int64_t> PositiveInteger(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0) {
    return std::nullopt;
  }
  return value;
}

// Wraps frontend::ParseSize, which reports failure as an empty result plus a reason, and turns
// that into a UsageError naming the option. Sharing it lets --width and --height report errors
// alike.
frontend::SizeArgument ParseSize(const std::string& option, const std::string& text) {
  std::string why;
  const std::optional<frontend::SizeArgument> size = frontend::ParseSize(text, why);
  if (!size) {
    throw UsageError(option +
                     " takes a positive number of pixels (1200) or a percentage (250%): " + why);
  }
  return *size;
}

// The same bounds go to the number parser and into the message, so the range the user is told is
// the range that was asked for.
int32_t ParseCount(const std::string& option, const std::string& text, int32_t highest) {
  const std::optional<int32_t> value = frontend::ParseWholeNumber(text, 1, highest);
  if (!value) {
    throw UsageError(option + " takes a whole number from 1 to " + std::to_string(highest) +
                     ", not \"" + text + "\"");
  }
  return *value;
}

FourCC ParseMode(const std::string& text) {
  // Built once, on the first call. Keys must be lower case because the lookup uses the lowered
  // text; gray and grey lead to the same mode.
  static const std::map<std::string, FourCC> modes{
      {"rgb", code::kModeRGB},         {"cmyk", code::kModeCMYK},
      {"lab", code::kModeLab},         {"gray", code::kModeGray},
      {"grey", code::kModeGray},       {"bitmap", code::kModeBitmap},
      {"indexed", code::kModeIndexed}, {"multichannel", code::kModeMultichannel}};
  std::string lower;
  // Only A to Z are changed, by arithmetic rather than tolower, so the result does not depend on
  // the locale: "CMYK" becomes "cmyk" and other bytes stay as they are.
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto found = modes.find(lower);
  if (found == modes.end()) {
    throw UsageError("--mode takes rgb, cmyk, lab, gray, bitmap, indexed or multichannel, not \"" +
                     text + "\"");
  }
  return found->second;
}

}  // namespace

// True once a resize parameter was given; ParseHostOptions uses it to refuse such parameters
// beside --action and batch.
bool HostOptions::HasParameters() const { return parameters.AnyGiven(); }

// Splits at the first 'x' and the first '@'. In "3000x2000@300" these are at 4 and 9, so the width
// is characters 0 to 3, the height the 4 characters from 5, and the resolution everything from 10.
// Mode and depth keep their defaults here; ParseHostOptions sets them afterwards.
DocumentDescription ParseDocument(const std::string& text) {
  const size_t by = text.find('x');
  const size_t at = text.find('@');
  // Builds the error without throwing it, so that the shape check and the number check below give
  // the same message.
  const auto bad = [&] {
    return UsageError(
        "--document takes WIDTHxHEIGHT@PPI, pixels and pixels per inch, such as "
        "3000x2000@300; not \"" +
        text + "\"");
  };
  // With '@' known to come after 'x', the length at - by - 1 below cannot wrap around. It can be
  // 0, as in "3000x@300", and PositiveInteger then refuses the empty height.
  if (by == std::string::npos || at == std::string::npos || at < by) throw bad();
  const auto width = PositiveInteger(std::string_view(text).substr(0, by));
  const auto height = PositiveInteger(std::string_view(text).substr(by + 1, at - by - 1));
  const auto resolution = frontend::ParsePositiveNumber(std::string_view(text).substr(at + 1));
  if (!width || !height || !resolution) throw bad();
  DocumentDescription document;
  document.width = *width;
  document.height = *height;
  document.resolution = *resolution;
  return document;
}

// No arguments, or help as the command, return the options with their default command. If an
// option with a value is repeated, the last one wins.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  if (arguments.empty()) return options;
  size_t i = 0;
  const std::string& command = arguments[i++];
  if (command == "scan") {
    options.command = HostCommand::Scan;
  } else if (command == "run") {
    options.command = HostCommand::Run;
  } else if (command == "dialog") {
    options.command = HostCommand::Dialog;
  } else if (command == "about") {
    options.command = HostCommand::About;
  } else if (command == "drive") {
    // This is the dialog command with its script already filled in, so the checks after the loop
    // treat it just like dialog with --drive, and --screenshot and --system-input are accepted
    // with it.
    options.command = HostCommand::Dialog;
    // An argument starting with "--" counts as the next option, not as a script, so "drive --log"
    // is reported as a missing script.
    if (i >= arguments.size() || arguments[i].starts_with("--")) {
      throw UsageError("drive takes the script to play");
    }
    options.drive = arguments[i++];
  } else if (command == "batch") {
    options.command = HostCommand::Batch;
    if (i >= arguments.size() || arguments[i].starts_with("--")) {
      throw UsageError("batch takes the file of runs");
    }
    options.batch = arguments[i++];
  } else if (command == "help" || command == "--help" || command == "-h") {
    return options;
  } else {
    throw UsageError("unknown command \"" + command + "\"");
  }

  // Held apart until the loop ends, because --mode and --depth may come before the --document they
  // belong to.
  std::optional<FourCC> mode;
  std::optional<int32_t> depth;
  while (i < arguments.size()) {
    const std::string option = arguments[i++];
    // Takes the next argument whatever it looks like, even one starting with "--", and moves i
    // past it, so it must be called exactly once per value. The reference it returns points into
    // arguments and stays valid for the messages below.
    auto value = [&]() -> const std::string& {
      if (i >= arguments.size()) throw UsageError(option + " takes a value");
      return arguments[i++];
    };
    // Help wins over everything after it and skips the checks below, but a bad option before it
    // has already thrown.
    if (option == "--help" || option == "-h") {
      options.command = HostCommand::Help;
      return options;
    } else if (option == "--plugin") {
      options.plugin = value();
    } else if (option == "--document") {
      options.document = ParseDocument(value());
    } else if (option == "--mode") {
      mode = ParseMode(value());
    } else if (option == "--depth") {
      const std::optional<int32_t> bits = frontend::ParseWholeNumber(value(), 1, 32);
      // An empty optional differs from each of the four numbers, so text that is not a number, or
      // is out of range, ends in this error too.
      if (bits != 1 && bits != 8 && bits != 16 && bits != 32) {
        throw UsageError("--depth takes 1, 8, 16 or 32 bits per channel");
      }
      depth = bits;
    } else if (option == "--width") {
      options.parameters.width = ParseSize(option, value());
    } else if (option == "--height") {
      options.parameters.height = ParseSize(option, value());
    } else if (option == "--resolution") {
      const std::string& text = value();
      options.parameters.resolution = frontend::ParsePositiveNumber(text);
      if (!options.parameters.resolution) {
        throw UsageError("--resolution takes a positive number of pixels per inch, not \"" + text +
                         "\"");
      }
    } else if (option == "--percent-per-step") {
      options.parameters.percentPerStep = ParseCount(option, value(), frontend::kMaxPercentPerStep);
    } else if (option == "--steps") {
      options.parameters.steps = ParseCount(option, value(), frontend::kMaxSteps);
    } else if (option == "--no-constrain") {
      options.parameters.constrainProportions = false;
    } else if (option == "--fit") {
      options.parameters.fitImage = true;
    } else if (option == "--action") {
      options.action = value();
    } else if (option == "--drive") {
      options.drive = value();
    } else if (option == "--screenshot") {
      options.screenshot = value();
    } else if (option == "--system-input") {
      options.systemInput = true;
    } else if (option == "--report") {
      options.report = value();
    } else if (option == "--record") {
      options.record = value();
    } else if (option == "--log") {
      options.log = true;
    } else if (option == "--without-dialog-manager") {
      options.withoutDialogManager = true;
    } else if (option == "--without-string-suite") {
      options.withoutStringSuite = true;
    } else if (option == "--fpu-precision") {
      const std::string& text = value();
      if (text != "53" && text != "64") {
        throw UsageError("--fpu-precision takes 53 or 64 (bits), not \"" + text + "\"");
      }
      options.fpuPrecision = text == "53" ? 53 : 64;
    } else {
      throw UsageError("unknown option \"" + option + "\"");
    }
  }

  // Runs after the loop because whether parameters fit together can only be judged once all have
  // been read. It applies to every command, also to those that do not use the parameters.
  if (const auto problem =
          frontend::ResizeOptionsProblem(options.parameters, frontend::Completeness::kAsGiven)) {
    throw UsageError(*problem);
  }
  if (options.action && options.HasParameters()) {
    throw UsageError("--action plays the recorded parameters; give no parameter options with it");
  }
  // Without a document on the command line there is nothing to hold the two values, so they are
  // refused rather than silently dropped.
  if ((mode || depth) && !options.document) throw UsageError("--mode and --depth need --document");
  if (options.document) {
    if (mode) options.document->mode = *mode;
    if (depth) options.document->depth = *depth;
  }
  if (options.screenshot && !options.drive) throw UsageError("--screenshot needs --drive");
  if (options.systemInput && !options.drive) throw UsageError("--system-input needs --drive");
  // Of the commands, only dialog (which drive has become by now) and about may have a script.
  if (options.drive && options.command != HostCommand::Dialog &&
      options.command != HostCommand::About) {
    throw UsageError("--drive plays a dialog: use it with dialog or about");
  }
  // Mode and depth need no mention here: they require --document, which is refused with batch.
  if (options.command == HostCommand::Batch &&
      (options.document || options.HasParameters() || options.action || options.drive)) {
    throw UsageError("batch gives every run its own document and parameters");
  }
  return options;
}

// The resolution is passed in because options.document may be empty; the caller supplies that of
// the document actually in use.
Descriptor BuildDescriptor(const HostOptions& options, double documentResolution) {
  return frontend::BuildResizeDescriptor(options.parameters, documentResolution,
                                         frontend::MissingSide::kLeftOut);
}

}  // namespace tervane::host::win32
