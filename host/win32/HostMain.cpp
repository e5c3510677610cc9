// tervane-host.exe: the substitute host on Windows. The plug-in module is
// loaded with the Windows loader, scanned through the Windows resource API
// and shown with the Windows dialog code; documents are geometry only.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/ResizeBatch.h"
#include "host/core/Host.h"
#include "host/core/Recording.h"
#include "host/dialogs/DialogScript.h"
#include "host/io/FileReader.h"
#include "host/io/FileWriter.h"
#include "host/resources/PluginScan.h"
#include "host/session/Session.h"
#include "host/win32/DialogDriver.h"
#include "host/win32/FpuPrecision.h"
#include "host/win32/HostCommandLine.h"
#include "host/win32/HostReport.h"
#include "host/win32/WindowsPlugin.h"
#include "hostapi/HostApi.h"

namespace tervane::host::win32 {
namespace {

using nlohmann::json;

// Exit codes: 2 for bad arguments and dialog script syntax, 3 for files and for other exceptions
// that reach Main, 4 when the run went through but a plug-in operation answered an error.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFile = 3;
constexpr int kExitPlugin = 4;

// A batch line is under a hundred bytes; a million runs is more than any
// test plays.
constexpr size_t kMaxBatchBytes = size_t{128} << 20;

// A file or the plug-in that cannot be read or loaded.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

// GetModuleFileNameW cuts a path that does not fit and returns the buffer size, so only a length
// below the size proves the path whole. A path of 300 characters returns 260 for the first buffer
// of MAX_PATH, the buffer doubles to 520, and the next try returns 300. A failure returns 0, which
// also ends the loop and gives an empty folder.
std::filesystem::path ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

// Through the host's one writer, so that it appears whole or not at all.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  try {
    WriteFileWhole(path, text);
  } catch (const WriteError& error) {
    throw FileError(error.what());
  }
}

// One run of the program: a session over the module, the commands given.
class HostRun {
 public:
  // Keeps a reference to the options, not a copy: they must outlive the run, as they do in Main.
  explicit HostRun(const HostOptions& options) : options_(options) {}

  // Runs the command and returns the exit code; problems with files or arguments leave as
  // exceptions for Main to translate. Past the scan, the order is fixed: scripts, session, driver,
  // document, then the calls between "Reload" and "Unload", and the report last.
  int Run() {
    const std::filesystem::path modulePath =
        options_.plugin.empty() ? ProgramFolder() / "TervaneImageSize.8li" : options_.plugin;
    // Leaves before a session exists, so nothing on the scan's path may use SessionHost().
    if (options_.command == HostCommand::Scan) return Scan(modulePath);

    // The dialog script and the recorded action are read before the module is loaded, so a bad
    // file ends the run before the plug-in is touched.
    LoadScripts();
    std::optional<RecordedAction> action;
    if (options_.action) action = LoadAction(*options_.action);

    // Resolved against the current directory, so that the line printed below names the full path;
    // the error message keeps the path as it was given.
    const std::filesystem::path path = std::filesystem::absolute(modulePath);
    // Shared with the session: the run keeps its own pointer because the driver is attached
    // through it once the session stands.
    auto access = std::make_shared<WindowsModuleAccess>();
    try {
      // The session stops the plug-in itself, as the report shows.
      session_ = std::make_unique<host::Session>(
          path, SessionOptions{.access = access,
                               .log = options_.log,
                               .unloadAtEnd = false,
                               .withoutDialogManager = options_.withoutDialogManager,
                               .withoutStringSuite = options_.withoutStringSuite});
    } catch (const std::exception& error) {
      throw FileError("cannot use the plug-in " + modulePath.string() + ": " + error.what());
    }
    const PluginInfo& info = session_->Info();
    report_["plugin"] = PluginJson(info);
    Print("plug-in: \"" + info.menuName + "\", entry point " + info.entryPoint + ", loaded from " +
          path.string());

    // Must come before the first call that can open a dialog, or the queued scripts would have no
    // dialog to play in.
    access->Win32Backend().SetDriver(&driver_);
    // Batch makes its own "Reload" and "Unload", so it branches off before both the document and
    // the calls below.
    if (options_.command == HostCommand::Batch) return Batch();

    if (options_.document) {
      try {
        // The session owns the document; this is only a pointer to it. Values it refuses came from
        // the command line, so they count as a usage error (exit code 2) and not as a file error.
        document_ = &session_->Open(*options_.document);
      } catch (const std::invalid_argument& error) {
        throw UsageError(std::string("--document: ") + error.what());
      }
      report_["documentBefore"] = DocumentJson(*document_);
      Print("document: " + DocumentText(*document_));
    } else {
      Print("document: none");
    }

    Call("SP Access", "Reload", [&] { return SessionHost().Lifecycle().Reload(); });
    // A failed call does not stop the sequence: "Shutdown" and "Unload" are still sent, and
    // failed_ carries the failure to the exit code.
    switch (options_.command) {
      case HostCommand::Run:
        Call("SP Interface", "Startup", [&] { return SessionHost().Lifecycle().Startup(); });
        Call("SP Interface", "About", [&] { return SessionHost().Lifecycle().About(); });
        DoIt(play::kSilent, action);
        Call("SP Interface", "Shutdown", [&] { return SessionHost().Lifecycle().Shutdown(); });
        break;
      case HostCommand::Dialog:
        Call("SP Interface", "Startup", [&] { return SessionHost().Lifecycle().Startup(); });
        DoIt(play::kDisplay, action);
        Call("SP Interface", "Shutdown", [&] { return SessionHost().Lifecycle().Shutdown(); });
        break;
      case HostCommand::About:
        Call("SP Interface", "About", [&] { return SessionHost().Lifecycle().About(); });
        break;
      // Scan and Batch have returned above and Main answers Help itself, so no command is left for
      // this branch.
      default:
        break;
    }
    Call("SP Access", "Unload", [&] { return SessionHost().Lifecycle().Unload(); });
    Finish();
    return failed_ ? kExitPlugin : kExitSuccess;
  }

 private:
  // The x87 control word before and after the runs: a module must neither
  // depend on it nor change it.
  int Batch() {
    std::vector<frontend::BatchRun> runs;
    try {
      // The whole batch is read and parsed before "Reload", so a syntax error in a late line stops
      // everything before the first run. The limit, 128 << 20, is 134217728 bytes, about 134 for
      // each of a million lines.
      std::istringstream file(ReadRegularFile(*options_.batch, kMaxBatchBytes, "the batch"));
      runs = frontend::ReadResizeBatch(file);
    } catch (const ReadError& error) {
      throw FileError(error.what());
    } catch (const frontend::BatchSyntaxError& error) {
      throw FileError(options_.batch->string() + ": " + error.what());
    }
    Print("x87 control word: " + X87ControlWordText(X87ControlWord()));
    Call("SP Access", "Reload", [&] { return SessionHost().Lifecycle().Reload(); });
    // The runs do not pass through Call: they add nothing to "calls" in the report, and of this
    // command's calls only "Reload" can set failed_.
    frontend::RunResizeBatch(SessionHost(), runs, std::cout);
    // The runs write to std::cout and Print to stdout; flushing here keeps their lines ahead of
    // the next Print even where the two streams buffer separately.
    std::cout.flush();
    Print("runs: " + std::to_string(runs.size()));
    Print("x87 control word after the runs: " + X87ControlWordText(X87ControlWord()));
    Call("SP Access", "Unload", [&] { return SessionHost().Lifecycle().Unload(); });
    Finish();
    return failed_ ? kExitPlugin : kExitSuccess;
  }

  int Scan(const std::filesystem::path& modulePath) {
    PluginInfo info;
    try {
      info = ScanWindowsPlugin(modulePath);
    } catch (const std::exception& error) {
      throw FileError("cannot use the plug-in " + modulePath.string() + ": " + error.what());
    }
    Print("scanned through the Windows resource API: " + modulePath.string());
    for (const std::string& line : ScanLines(info)) Print(line);
    report_["plugin"] = PluginJson(info);
    // WriteReport and not Finish, since Finish asks the session's host and a scan has none.
    WriteReport();
    return kExitSuccess;
  }

  void LoadScripts() {
    if (options_.drive) {
      try {
        driver_.Queue(LoadDialogScript(*options_.drive));
      } catch (const ScriptSyntaxError&) {
        throw;
      } catch (const std::exception& error) {
        throw FileError(error.what());
      }
      // The screenshot and the system input belong to a driven dialog, so without a drive script
      // both options are left unused.
      if (options_.screenshot) driver_.TakeScreenshot(*options_.screenshot);
      driver_.UseSystemInput(options_.systemInput);
    }
    // The life's About box is the host's to close.
    if (options_.command == HostCommand::Run) {
      // Queued after the drive script, if there is one. Only Run gets this extra script; the About
      // command relies on the script given to it.
      driver_.Queue(ParseDialogScript("ok", "the host closing the About box"));
    }
  }

  static RecordedAction LoadAction(const std::filesystem::path& path) {
    try {
      return LoadRecording(path);
    } catch (const std::exception& error) {
      throw FileError(error.what());
    }
  }

  // Makes one call through body and reports what happened during it. The sizes of the logs are
  // taken first, and entries past those sizes are counted as this call's: with 2 dialog runs
  // before and 3 after, only index 2 is printed and reported. Every plug-in call that should
  // appear under "calls" has to go through here, and session_ must exist.
  template <typename Body>
  Result Call(const char* caller, const char* selector, Body&& body) {
    const size_t runsBefore = session_->Dialogs().Manager().Runs().size();
    const size_t drivenBefore = driver_.Runs().size();
    const size_t sizesBefore = SessionHost().Actions().ImageSizeLog().size();
    const Result code = body();
    const std::string_view name = selector;
    // What "Do It" did tells a cancel from nothing to do; "Shutdown" and
    // "Unload" answer its code again.
    if (name == "Do It") {
      // facts_ changes only here and keeps its values for the later calls. The size test comes
      // before back(): if this call showed no dialog, the list may be empty or end with an older
      // run, whose cancel must not be counted.
      const auto& dialogs = session_->Dialogs().Manager().Runs();
      facts_.dialogCancelled =
          dialogs.size() > runsBefore && frontend::DialogCancelled(dialogs.back());
      facts_.imageSizePlayed = SessionHost().Actions().ImageSizeLog().size() > sizesBefore;
    }
    const std::string text = ResultText(code, facts_);
    Print("\"" + std::string(caller) + "\" \"" + selector + "\": " + text);
    // "Startup", "Shutdown" and "Unload" answer the code the last operation
    // left; the operations themselves decide the exit code.
    if (code != result::kNoError && name != "Startup" && name != "Shutdown" && name != "Unload") {
      failed_ = true;
    }
    // The first push_back on a missing key makes the array, as the JSON library turns a null value
    // into one; WriteReport adds the arrays that no call filled.
    report_["calls"].push_back(
        json{{"caller", caller}, {"selector", selector}, {"result", code}, {"text", text}});
    const auto& runs = session_->Dialogs().Manager().Runs();
    for (size_t i = runsBefore; i < runs.size(); ++i) {
      const DialogRun& run = runs[i];
      Print("  dialog " + std::to_string(run.dialogId) + " ended with item " +
            std::to_string(run.answer));
      for (const std::string& message : run.messages) Print("  note: " + message);
      report_["dialogs"].push_back(DialogRunJson(run));
    }
    for (size_t i = drivenBefore; i < driver_.Runs().size(); ++i) {
      const DriverRun& run = driver_.Runs()[i];
      for (const std::string& line : DriverLines(run)) Print("    " + line);
      if (run.screenshot) Print("  screenshot: " + run.screenshot->path.string());
      report_["driven"].push_back(DriverRunJson(run));
    }
    return code;
  }

  // Plays the command once and reports the Image Size calls, the document and the recording it led
  // to. A recorded action is played as it is when silent; with the dialog, only its descriptor is
  // used, as the incoming parameters.
  void DoIt(int32_t playOption, const std::optional<RecordedAction>& action) {
    const size_t sizesBefore = SessionHost().Actions().ImageSizeLog().size();
    const size_t recordingsBefore = SessionHost().Actions().Recordings().size();
    if (action && playOption != play::kDisplay) {
      Print("playing the recorded action " + options_.action->string());
      Call("PS Photoshop", "Do It", [&] { return SessionHost().Actions().PlayRecording(*action); });
    } else {
      // Stays empty only if nothing fills it below. Run without parameter options still passes the
      // address of what BuildDescriptor returns, while Dialog without them passes a null pointer.
      // The descriptor lives to the end of this block, so the pointer holds during the call.
      Descriptor descriptor;
      if (action) {
        descriptor = action->descriptor;
      } else if (playOption != play::kDisplay || options_.HasParameters()) {
        // Without a document there is no resolution to take, so 72.0 is used.
        descriptor = BuildDescriptor(options_, document_ ? document_->Resolution() : 72.0);
      }
      // Invoked from the menu, the command gets no descriptor.
      const Descriptor* incoming =
          descriptor.Empty() && playOption == play::kDisplay ? nullptr : &descriptor;
      Print("\"Do It\" with play option " + std::to_string(playOption) + " and " +
            (incoming != nullptr ? descriptor.Text() : std::string("no descriptor")));
      Call("PS Photoshop", "Do It",
           [&] { return SessionHost().Actions().DoIt(playOption, incoming); });
    }

    const auto& sizes = SessionHost().Actions().ImageSizeLog();
    Print("Image Size calls: " + std::to_string(sizes.size() - sizesBefore));
    // Starts at the count taken before the call, so earlier entries are skipped and the printed
    // numbers begin at 1.
    for (size_t i = sizesBefore; i < sizes.size(); ++i) {
      Print("  " + std::to_string(i - sizesBefore + 1) + ": " + ImageSizeText(sizes[i]));
      report_["imageSizes"].push_back(ImageSizeJson(sizes[i]));
    }
    if (document_ != nullptr) {
      std::string history;
      for (const HistoryState& state : document_->HistoryStates()) {
        history += (history.empty() ? "" : ", ") + state.name;
      }
      Print("document after: " + DocumentText(*document_) + "; history: " + history);
      report_["documentAfter"] = DocumentJson(*document_);
    }
    // Compared with the count from before the call, so that back() is a recording made by this "Do
    // It" and not an older one.
    if (SessionHost().Actions().Recordings().size() > recordingsBefore) {
      const RecordedAction& recorded = SessionHost().Actions().Recordings().back();
      // Parsed back from its text so that the report holds a nested object and not a string with
      // quoted JSON inside.
      report_["recording"] = json::parse(RecordingToJson(recorded));
      Print("recorded: " + report_["recording"].dump());
      // The file is written only when something was recorded; otherwise an existing file at that
      // path is left as it was.
      if (options_.record) {
        try {
          SaveRecording(*options_.record, recorded);
        } catch (const std::exception& error) {
          throw FileError(error.what());
        }
      }
    } else {
      Print("recorded: nothing");
    }
  }

  // Belongs after "Unload": what is outstanding then is what the plug-in did not give back by its
  // last call. Misbehaviours and outstanding items are printed and reported but do not change the
  // exit code.
  void Finish() {
    json misbehaviours = json::array();
    for (const Misbehaviour& m : SessionHost().Diagnostics().Misbehaviours()) {
      Print("misbehaviour: " + m.where + ": " + m.text);
      misbehaviours.push_back(m.where + ": " + m.text);
    }
    report_["misbehaviours"] = std::move(misbehaviours);
    const OutstandingReport outstanding = SessionHost().Outstanding();
    report_["outstanding"] = json{{"empty", outstanding.Empty()}, {"text", outstanding.Text()}};
    Print(outstanding.Empty() ? "the plug-in holds nothing"
                              : "the plug-in still holds " + outstanding.Text());
    if (options_.log) {
      for (const CallRecord& call : SessionHost().Diagnostics().Log()) {
        std::string line = std::to_string(call.index) + " " + call.suite + "." + call.entry + "(" +
                           call.arguments + ")";
        if (call.answer) line += " -> " + std::to_string(*call.answer);
        Print(line);
      }
    }
    WriteReport();
  }

  // Gives the keys below a value even when no call filled them, an empty array or null, so a
  // reader can rely on them after a scan too. "documentBefore" and "documentAfter" stay absent
  // without a document.
  void WriteReport() {
    if (!options_.report) return;
    for (const char* key : {"calls", "dialogs", "driven", "imageSizes"}) {
      if (!report_.contains(key)) report_[key] = json::array();
    }
    if (!report_.contains("recording")) report_["recording"] = nullptr;
    WriteText(*options_.report, report_.dump(2) + "\n");
  }

  // Valid only once Run has made the session.
  Host& SessionHost() { return session_->Host(); }

  const HostOptions& options_;
  // Declared before session_ and so destroyed after it: the session's dialog code holds a pointer
  // to this driver.
  DialogDriver driver_;
  std::unique_ptr<host::Session> session_;
  // Owned by the session; null when no document was given, which DoIt tests.
  Document* document_ = nullptr;
  bool failed_ = false;
  frontend::RunFacts facts_;  // of the last "Do It"
  json report_ = json::object();
};

// Turns each outcome into an exit code. UsageError and FileError are runtime errors, so their
// handlers must precede the one for std::exception. Each handler flushes stdout first, so that the
// error follows the lines already printed when both streams go to one place.
int Main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  HostOptions options;
  try {
    options = ParseHostOptions(arguments);
    if (options.command == HostCommand::Help) {
      std::fputs(kHostUsage, stdout);
      return kExitSuccess;
    }
    // Set before the module is loaded and on this thread, since each thread has its own x87
    // control word.
    if (options.fpuPrecision) SetX87Precision(*options.fpuPrecision);
    HostRun run(options);
    const int code = run.Run();
    std::fflush(stdout);
    return code;
  } catch (const UsageError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tervane-host: %s (see tervane-host.exe --help)\n", error.what());
    return kExitUsage;
  } catch (const ScriptSyntaxError& error) {
    std::fflush(stdout);
    // A script can have several problems at once; each gets its own line, so the user can correct
    // them together.
    for (const std::string& problem : error.Problems()) {
      std::fprintf(stderr, "tervane-host: %s\n", problem.c_str());
    }
    return kExitUsage;
  } catch (const FileError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tervane-host: %s\n", error.what());
    return kExitFile;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tervane-host: %s\n", error.what());
    return kExitFile;
  }
}

}  // namespace
}  // namespace tervane::host::win32

int main(int argc, char** argv) { return tervane::host::win32::Main(argc, argv); }
