// What the commands share around a run of the plug-in: reading the files of
// a run, the documents of a session, and a failed run turned into a message
// (cli/Outputs.h checks and writes what a run writes).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/PluginHost.h"
#include "host/core/Recording.h"
#include "host/dialogs/DialogScript.h"
#include "host/pixels/ImageFile.h"

namespace tervane::cli {

std::string Quoted(const std::filesystem::path& path);

host::LoadedImage LoadInput(const std::filesystem::path& input, const host::LoadOptions& options);
// The input's header as the run takes its sizes from it: turned upright by
// its EXIF orientation with `autoOrient` (the default); otherwise as stored,
// with a note on `warnings` when it is stored turned. No pixel is decoded; a
// file whose pixels would not fit in `budget` is refused.
// `turned`, when given, says whether the image was turned.
host::LoadedImage PrepareInput(const std::filesystem::path& input, bool autoOrient,
                               std::ostream& warnings, const host::MemoryBudget& budget,
                               bool* turned = nullptr);
// The pixels of the input whose header was `header`, turned as it was.
// Throws CommandError (file) when the file is no longer what its header
// said.
host::LoadedImage LoadPixels(const std::filesystem::path& input, const host::LoadedImage& header,
                             bool autoOrient, const host::MemoryBudget& budget);
// Before the run: whether the output's format can take the image under
// `options` (the losses it allows). Throws CommandError (file), naming the
// flag that would allow a loss.
void CheckSavable(const std::filesystem::path& output, const host::LoadedImage& image,
                  const host::SaveOptions& options);
std::vector<host::RecordedAction> LoadActions(const std::filesystem::path& path);
host::DialogScript LoadScript(const std::filesystem::path& path);

// The dry run's document: the image's size, resolution, mode and depth, and
// no pixels (standing for their layout, so that the memory budget counts
// them); and the document with the image's pixels. Neither keeps a history
// state for undo: a run of the command line never undoes.
host::Document& OpenGeometry(host::Host& host, const host::LoadedImage& image,
                             const std::filesystem::path& input);
host::Document& OpenPixels(host::Host& host, const host::LoadedImage& image,
                           const std::filesystem::path& input);

// The dry run's plan against the run's limits, before any pixel moves: no
// step over the host's pixel limit, at most `maxSteps` Image Size steps in
// all (the host counts them as they are planned and refuses the first one
// past them: `pastLimit`, host::ActionSystem::SetImageSizeLimit). Throws
// CommandError (plug-in).
void CheckPlan(const std::vector<RunOutcome>& planned, int64_t maxSteps, bool pastLimit);
// The host's count of Image Size steps for a run: at most `maxSteps`.
void LimitSteps(host::Host& host, int64_t maxSteps);

// What the host noted about the plug-in, as notes on `out`.
void PrintNotes(PluginHost& session, std::ostream& out);

// A run without the dialog that the plug-in answered with "nothing to do":
// -128 and not one Image Size played.
bool NothingToDo(const RunOutcome& outcome);

// The first failing run ends the command with its result code in words; the
// Image Size the host refused, if it refused one, and what the host noted go
// with it. "Nothing to do" is no failure here (PluginHost::Play goes on past
// it). `actions` are the actions played, for the keys a fresh plug-in misses.
void CheckOutcomes(const std::vector<RunOutcome>& outcomes,
                   const std::vector<host::RecordedAction>& actions, PluginHost& session);

// The text of a failed run, for the dialog command, which knows whether its
// -128 was a cancel.
[[noreturn]] void ThrowFailure(const RunOutcome& failed, const std::string& meaning,
                               PluginHost& session);

}  // namespace tervane::cli
