// The headless backend: no window, inputs from scripts, deterministic drawer
// metrics. Each modal run takes the next queued script and plays it after the
// dialog has opened, keeping a snapshot of every item after each input.
//
//  - No script queued: the run plays `ok` (the default item is clicked), so a
//    dialog that only needs acknowledging, like the About box, closes with OK.
//  - A script that runs out without ending the dialog ends it with the
//    dialog's cancel item, and the run says so.
//  - An input that cannot be played (no such item, an item of the wrong kind,
//    a hidden or disabled item, no such entry) ends the dialog the same way,
//    with a message naming the script line, and marks the run's scriptError.
//    Inputs after the dialog has ended are not played; the run says so.
//  - `escape` reaches the track procedure as a key action with character 27
//    and does not end the dialog by itself: the plug-in notes it, and the
//    script then ends the dialog with `ok` or `cancel`.
//  - Key events carry the modifier state the script left: after
//    `modifier down`, bit 128 is set until `modifier up`.
//  - Text width is the number of characters times the character width.
#pragma once

#include <cstdint>
#include <deque>

#include "host/dialogs/DialogBackend.h"
#include "host/dialogs/DialogScript.h"

namespace tervane::host {

class HeadlessBackend final : public DialogBackend {
 public:
  static constexpr int32_t kDefaultCharWidth = 6;
  // An 8-point dialog font at 96 pixels per inch.
  static constexpr DialogFontInfo kDefaultFont{13, 11, 2, 0, 14};

  // Scripts are taken one per modal run, in the order queued.
  void QueueScript(DialogScript script) { scripts_.push_back(std::move(script)); }
  size_t QueuedScripts() const { return scripts_.size(); }
  void ClearScripts() { scripts_.clear(); }

  void SetCharWidth(int32_t width) { charWidth_ = width; }
  // With false, a run keeps the dialog's snapshot only as it opened and after
  // the last input, so that a long script costs a few bytes a line: every
  // input still keeps what it did. True (the default): after every input.
  void KeepEverySnapshot(bool every) { everySnapshot_ = every; }
  void SetFontInfo(const DialogFontInfo& font) { font_ = font; }

  void RunModal(DialogManager& manager, Dialog& dialog, DialogRun& run) override;
  int32_t TextWidth(const Dialog& dialog, std::string_view text) override;
  DialogFontInfo FontInfo(const Dialog& dialog) override;

 private:
  std::deque<DialogScript> scripts_;
  int32_t charWidth_ = kDefaultCharWidth;
  bool everySnapshot_ = true;
  DialogFontInfo font_ = kDefaultFont;
};

}  // namespace tervane::host
