// The host's dialog manager: builds dialogs from the plug-in's own resources,
// keeps their model, calls the plug-in's procedures, and runs modal dialogs
// through a backend that supplies the user's inputs. The eight suites
// (AdmSuites.h) are thin entries over it.
//
// Every reference handed to the plug-in is a number that is never reused and
// is looked up among the live objects of its kind; an unknown, destroyed or
// wrongly typed one is recorded as misbehaviour and answered with a neutral
// value.
//
// Behaviour the plug-in relies on, and the choices made where it is free:
//  - Modal: the init procedure runs once with the user data; a non-zero
//    answer refuses the dialog, which is destroyed at once (destroy procedure
//    included) and Modal answers -1. Otherwise the dialog is painted (the
//    draw procedure, or the default drawing) and the backend plays the inputs.
//    The dialog is destroyed, and its destroy procedure called, before Modal
//    returns the ID of the item that ended it.
//  - Notifications go to the notify procedure at once, also those the plug-in
//    sends itself. The default handling of a "ADM User Changed Notifier" from
//    the dialog's default item (1 unless changed) or its cancel item (2 unless
//    changed) ends a modal dialog with that item's ID; it does nothing else.
//    Setters never notify.
//  - Default tracking answers false. The event mask is kept and reported;
//    key events reach the track procedure whatever it holds.
//  - Update paints the invalidated area at once through the draw procedure,
//    but only once the dialog is shown: during the init procedure nothing is
//    on screen yet, and the first paint after it covers everything.
//  - Destroying a modal dialog while it runs is refused (misbehaviour); a
//    modeless dialog destroyed from one of its own procedures is destroyed when
//    that procedure returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/HandleRegistry.h"
#include "host/dialogs/DialogBackend.h"
#include "host/dialogs/DialogModel.h"
#include "host/dialogs/DialogServices.h"
#include "host/dialogs/DialogSnapshot.h"

namespace tervane::host {

class HeadlessBackend;

// One input of a modal run and the dialog after it.
struct DialogStep {
  int32_t line = 0;         // script line; 0 for the dialog as it opened
  std::string input;        // as written; "open" for the dialog as it opened
  std::string note;         // what the input did
  DialogSnapshot snapshot;  // every item after the input
  // Whether `snapshot` was kept: the backend may keep only the dialog as it
  // opened and as it ended (HeadlessBackend::KeepEverySnapshot).
  bool snapshotKept = true;
};

// Everything one Modal call did, kept after the dialog is gone.
struct DialogRun {
  int32_t dialogId = 0;
  std::string script;          // source of the script played; empty when none
  bool built = false;          // the dialog was made from its template
  Result initResult = 0;       // the init procedure's answer
  bool refused = false;        // ... which refused the dialog
  bool scriptError = false;    // an input could not be played
  int32_t answer = -1;         // what Modal returned
  bool escapePressed = false;  // an Escape key reached the dialog while it ran
  std::vector<std::string> messages;
  std::vector<DialogStep> steps;
  std::vector<PaintRecord> paints;
};

// The whole run as text for the command line: each input with what it did
// and the dialog after it (where its snapshot was kept), then the run's
// messages.
std::string RenderRun(const DialogRun& run);

class DialogManager {
 public:
  // With a headless backend of its own.
  explicit DialogManager(DialogServices& services);
  // With another backend, which must outlive the manager.
  DialogManager(DialogServices& services, DialogBackend& backend);
  ~DialogManager();
  DialogManager(const DialogManager&) = delete;
  DialogManager& operator=(const DialogManager&) = delete;

  // The manager the suite entries serve: the resolver's answer when it has
  // one (the substitute host's manager for the host that is calling), else
  // the newest manager alive.
  static DialogManager* Current();
  static void SetCurrentResolver(DialogManager* (*resolver)());

  DialogServices& Services() { return services_; }
  DialogBackend& Backend() { return *backend_; }
  // The manager's own headless backend (scripts, drawer metrics), in use
  // unless another backend was given.
  HeadlessBackend& Headless() { return *headless_; }

  // Dialogs that still exist (a modal dialog never outlives its run).
  size_t OutstandingDialogs() const { return dialogs_.size(); }
  // "" when nothing is outstanding, else e.g. "1 dialog (16001)".
  std::string OutstandingReport() const;
  // Every modal run, oldest first.
  const std::deque<DialogRun>& Runs() const { return runs_; }
  const DialogRun* LastRun() const { return runs_.empty() ? nullptr : &runs_.back(); }
  // Every item of a dialog that still exists; nullopt for any other reference.
  std::optional<DialogSnapshot> SnapshotOf(DialogRef ref) const;

  // --- Operations behind the suite entries -------------------------------

  DialogRef Create(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                   DialogInitProc initProc, void* userData, int32_t options);
  int32_t Modal(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                DialogInitProc initProc, void* userData, int32_t options);
  void Destroy(Dialog& dialog);
  // Delivers a notification to the dialog's notify procedure at once (or to
  // the default handling when it has none).
  void SendNotify(DialogItem& item, const char* type);
  void DefaultNotify(Dialog& dialog, const Notifier& notifier);
  void Invalidate(Dialog& dialog, const DialogRect* rect);
  void Update(Dialog& dialog);
  void FillList(DialogList& list, int32_t menuId);
  void RemoveEntry(DialogList& list, int32_t index);
  // Answers the number of characters read.
  int32_t IndexString(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                      int32_t capacity);
  void ItemChanged(DialogItem& item);

  // --- The user's inputs, for backends -----------------------------------
  // Each reaches the plug-in as a real dialog would deliver it: the item's
  // state first, then the "ADM User Changed Notifier" to the notify procedure.

  // The edit gets the focus and the value (kept within its bounds); answers
  // the value it now holds.
  double UserTyped(DialogItem& edit, double value);
  // Selects the entry; choosing the selected entry notifies as well.
  void UserChose(DialogItem& list, int32_t index);
  // Gives the item the focus; an automatic check box toggles.
  void UserClicked(DialogItem& item);
  // A tracker event to the track procedure; answers its result (the
  // default tracking's false when there is none).
  DialogBool UserKey(Dialog& dialog, int32_t action, uint32_t modifiers, uint16_t character);
  // Ends a modal run with that item's ID; the first end counts.
  void EndModal(Dialog& dialog, int32_t itemId);

  // --- References --------------------------------------------------------
  // Each answers the live object, or records misbehaviour and answers null.
  Dialog* FindDialog(DialogRef ref);
  DialogItem* FindItem(ItemRef ref);
  DialogList* FindList(ListRef ref);
  ListEntry* FindEntry(EntryRef ref);
  Notifier* FindNotifier(NotifierRef ref);
  Tracker* FindTracker(TrackerRef ref);
  Drawer* FindDrawer(DrawerRef ref);
  // Resources of the plug-in `plugin` names, or misbehaviour and null.
  const DialogResources* FindResources(PluginRef plugin);

  // Records misbehaviour with the services (the host's one list), under
  // "suite.entry" of the entry in progress.
  void RecordMisbehaviour(const std::string& text);

  // The suite entry in progress, for misbehaviour and the call log.
  class EntryScope {
   public:
    EntryScope(DialogManager& manager, const char* suite, const char* entry);
    ~EntryScope();
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

   private:
    DialogManager& manager_;
    std::string previous_;
  };
  bool LogEnabled() const { return services_.LogEnabled(); }

 private:
  template <typename T>
  using Refs = HandleRegistry<T, T*>;
  // The registry of each reference type.
  Refs<Dialog>& Registry(DialogRef) { return dialogRefs_; }
  Refs<DialogItem>& Registry(ItemRef) { return itemRefs_; }
  Refs<DialogList>& Registry(ListRef) { return listRefs_; }
  Refs<ListEntry>& Registry(EntryRef) { return entryRefs_; }
  Refs<Notifier>& Registry(NotifierRef) { return notifierRefs_; }
  Refs<Tracker>& Registry(TrackerRef) { return trackerRefs_; }
  Refs<Drawer>& Registry(DrawerRef) { return drawerRefs_; }

  // A new reference to `object`, which the model owns.
  template <typename Ref, typename T>
  Ref Mint(T* object) {
    return ToHandle<Ref>(Registry(Ref{}).Add(object));
  }
  template <typename Ref>
  void Retire(Ref ref) {
    Registry(ref).Remove(FromHandle(ref));
  }
  // The live object, or misbehaviour and null.
  template <typename Ref>
  auto* Lookup(Ref ref) {
    auto& registry = Registry(ref);
    auto* object = registry.Find(FromHandle(ref));
    if (object == nullptr) RecordMisbehaviour(registry.Problem(FromHandle(ref)));
    return object;
  }

  void Init();
  std::unique_ptr<Dialog> Build(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                                int32_t options, std::vector<std::string>& notes);
  Dialog& Adopt(std::unique_ptr<Dialog> dialog);
  void Paint(Dialog& dialog, const char* reason, const DialogRect& area);
  void Dispose(Dialog& dialog);
  void SettlePending(Dialog& dialog);
  void RetireEntries(DialogList& list);

  DialogServices& services_;
  std::unique_ptr<HeadlessBackend> headless_;
  DialogBackend* backend_;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::deque<DialogRun> runs_;
  Refs<Dialog> dialogRefs_{HandleKind::Dialog};
  Refs<DialogItem> itemRefs_{HandleKind::Item};
  Refs<DialogList> listRefs_{HandleKind::List};
  Refs<ListEntry> entryRefs_{HandleKind::Entry};
  Refs<Notifier> notifierRefs_{HandleKind::Notifier};
  Refs<Tracker> trackerRefs_{HandleKind::Tracker};
  Refs<Drawer> drawerRefs_{HandleKind::Drawer};
  std::string entry_;
  int32_t notifyDepth_ = 0;
};

}  // namespace tervane::host
