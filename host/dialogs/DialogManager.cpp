/*
 * Runs a plug-in's dialogs as an in-memory model: resources are turned into a Dialog with items
 * and lists, references are minted for the plug-in, and its procedures are called as inputs
 * arrive. Control goes from Create or Modal through Build and Adopt to the init procedure and the
 * first paint; after that a backend drives a modal dialog through the User* operations. Every call
 * into the plug-in raises callbackDepth, and a Destroy made meanwhile only sets destroyPending.
 * Dispose is the single place where a dialog is taken down, so a Dialog reference must not be used
 * after Dispose or SettlePending.
 */
#include "host/dialogs/DialogManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/dialogs/DialogResources.h"
#include "host/dialogs/HeadlessBackend.h"

namespace tervane::host {

namespace {

// Window styles a template item's state comes from.
constexpr uint32_t kVisibleStyle = 0x10000000;
constexpr uint32_t kDisabledStyle = 0x08000000;
// The low four bits of a button's style hold one type number, not separate flags, so they are
// masked out and compared as a whole: 0x10000009 & 0x0F gives 9, an auto radio button.
constexpr uint32_t kButtonTypeMask = 0x0F;
constexpr uint32_t kAutoCheckBox = 0x03;
constexpr uint32_t kAutoThreeState = 0x06;
constexpr uint32_t kAutoRadioButton = 0x09;

// A plug-in that keeps notifying from its own notify procedure would never
// return; past this depth a notification is dropped.
constexpr int32_t kMaxNotifyDepth = 64;

// Live managers in order of construction, the newest last. The vector is a local static so that it
// exists as soon as the first manager registers, even during static initialisation.
std::vector<DialogManager*>& Managers() {
  static std::vector<DialogManager*> managers;
  return managers;
}

// Needs a capacity of at least 1, since capacity - 1 would otherwise become a huge size_t;
// IndexString checks this first. Longer text is cut to leave room for the terminator: "Cancel"
// with capacity 4 becomes "Can".
void CopyText(const std::string& text, char* buffer, int32_t capacity) {
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

std::string RenderRun(const DialogRun& run) {
  std::string out = "dialog " + std::to_string(run.dialogId);
  if (!run.script.empty()) out += " with script " + run.script;
  out +=
      run.answer == -1 ? ": not shown\n" : ": ended with item " + std::to_string(run.answer) + "\n";
  for (const DialogStep& step : run.steps) {
    out += step.line == 0 ? step.input : "line " + std::to_string(step.line) + ": " + step.input;
    if (!step.note.empty()) out += " (" + step.note + ")";
    out += "\n";
    if (step.snapshotKept) out += RenderSnapshot(step.snapshot);
  }
  for (const std::string& message : run.messages) out += "note: " + message + "\n";
  return out;
}

// backend_ takes its pointer from headless_, and members are initialised in declaration order, so
// headless_ must be declared before backend_.
DialogManager::DialogManager(DialogServices& services)
    : services_(services),
      headless_(std::make_unique<HeadlessBackend>()),
      backend_(headless_.get()) {
  Init();
}

// The backend is borrowed, not owned: only its address is kept, so it has to outlive every use of
// the manager.
DialogManager::DialogManager(DialogServices& services, DialogBackend& backend)
    : services_(services), headless_(std::make_unique<HeadlessBackend>()), backend_(&backend) {
  Init();
}

void DialogManager::Init() { Managers().push_back(this); }

DialogManager::~DialogManager() {
  // Dialogs left over are dropped without calling the plug-in: its module may
  // be gone already.
  auto& managers = Managers();
  // Removed by value rather than popped, because managers need not be destroyed in the reverse
  // order of their construction.
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

namespace {
DialogManager* (*gResolver)() = nullptr;
}  // namespace

// The installed resolver has the first say; if there is none or it answers null, the most recently
// constructed live manager is used. Null means there is no manager at all.
DialogManager* DialogManager::Current() {
  if (gResolver) {
    if (DialogManager* resolved = gResolver()) return resolved;
  }
  auto& managers = Managers();
  return managers.empty() ? nullptr : managers.back();
}

void DialogManager::SetCurrentResolver(DialogManager* (*resolver)()) { gResolver = resolver; }

// Empty when no dialog is left; otherwise for example "2 dialogs (130, 131)", with the resource
// ids in order of creation.
std::string DialogManager::OutstandingReport() const {
  if (dialogs_.empty()) return {};
  std::string report =
      std::to_string(dialogs_.size()) + (dialogs_.size() == 1 ? " dialog (" : " dialogs (");
  for (size_t i = 0; i < dialogs_.size(); ++i) {
    report += (i ? ", " : "") + std::to_string(dialogs_[i]->resourceId);
  }
  return report + ")";
}

std::optional<DialogSnapshot> DialogManager::SnapshotOf(DialogRef ref) const {
  const Dialog* dialog = dialogRefs_.Find(FromHandle(ref));
  if (dialog == nullptr) return std::nullopt;
  return TakeSnapshot(*dialog);
}

// --- References -----------------------------------------------------------

Dialog* DialogManager::FindDialog(DialogRef ref) { return Lookup(ref); }
DialogItem* DialogManager::FindItem(ItemRef ref) { return Lookup(ref); }
DialogList* DialogManager::FindList(ListRef ref) { return Lookup(ref); }
ListEntry* DialogManager::FindEntry(EntryRef ref) { return Lookup(ref); }
Notifier* DialogManager::FindNotifier(NotifierRef ref) { return Lookup(ref); }
Tracker* DialogManager::FindTracker(TrackerRef ref) { return Lookup(ref); }
Drawer* DialogManager::FindDrawer(DrawerRef ref) { return Lookup(ref); }

// Records the unknown reference itself, so callers only have to stop on null.
const DialogResources* DialogManager::FindResources(PluginRef plugin) {
  const DialogResources* resources = services_.ResourcesFor(plugin);
  if (!resources) {
    RecordMisbehaviour("unknown plug-in reference " +
                       HandleText(reinterpret_cast<uintptr_t>(plugin)));
  }
  return resources;
}

// The finding is filed under entry_, the suite entry that the innermost EntryScope has set.
void DialogManager::RecordMisbehaviour(const std::string& text) {
  services_.ReportMisbehaviour(entry_, text);
}

// The old name is moved into previous_ before the body sets the new one. Scopes therefore nest:
// when a plug-in procedure calls back into a suite, the outer entry's name returns once the inner
// call ends.
DialogManager::EntryScope::EntryScope(DialogManager& manager, const char* suite, const char* entry)
    : manager_(manager), previous_(std::move(manager.entry_)) {
  manager_.entry_ = std::string(suite) + "." + entry;
}

DialogManager::EntryScope::~EntryScope() { manager_.entry_ = std::move(previous_); }

// --- Building and destroying ----------------------------------------------

std::unique_ptr<Dialog> DialogManager::Build(PluginRef plugin, const char* name, int32_t dialogId,
                                             int32_t style, int32_t options,
                                             std::vector<std::string>& notes) {
  // No references are minted while building, so a failure can simply drop the half-built dialog
  // with nothing to retire. What went wrong is added to notes, which Modal keeps in its run and
  // Create discards.
  const DialogResources* resources = FindResources(plugin);
  if (!resources) {
    notes.push_back("the plug-in reference is unknown; no dialog");
    return nullptr;
  }
  std::optional<DialogTemplate> found;
  try {
    // Checked before the cast, which would wrap: 65666 would otherwise load resource 130. An id
    // out of range ends up as "no dialog resource" below.
    if (dialogId >= 0 && dialogId <= 0xFFFF) {
      found = resources->Dialog(static_cast<uint16_t>(dialogId));
    }
  } catch (const std::exception& error) {
    RecordMisbehaviour("dialog resource " + std::to_string(dialogId) +
                       " is malformed: " + error.what());
    notes.push_back("dialog resource " + std::to_string(dialogId) + " is malformed");
    return nullptr;
  }
  if (!found) {
    RecordMisbehaviour("no dialog resource " + std::to_string(dialogId));
    notes.push_back("no dialog resource " + std::to_string(dialogId));
    return nullptr;
  }

  auto dialog = std::make_unique<Dialog>();
  dialog->plugin = plugin;
  dialog->resourceId = dialogId;
  dialog->name = name ? name : "";
  dialog->style = style;
  dialog->options = options;
  dialog->title = found->title;
  dialog->localRect =
      DialogRect{0, 0, DialogUnitsToPixelsX(found->width), DialogUnitsToPixelsY(found->height)};
  for (const DialogItemTemplate& source : found->items) {
    auto item = std::make_unique<DialogItem>();
    // Items point back to their dialog by raw pointer. This stays valid when ownership moves to
    // dialogs_, because only the unique_ptr moves and not the Dialog.
    item->dialog = dialog.get();
    item->id = source.id;
    item->kind = ItemKindOf(source);
    item->style = source.style;
    const uint32_t buttonType = source.style & kButtonTypeMask;
    // The item class is tested too, since the same low style bits have other meanings for controls
    // that are not buttons.
    item->autoCheck = source.itemClass == ItemClass::Button &&
                      (buttonType == kAutoCheckBox || buttonType == kAutoThreeState ||
                       buttonType == kAutoRadioButton);
    item->bounds = DialogUnitsToPixels(source.x, source.y, source.width, source.height);
    item->visible = (source.style & kVisibleStyle) != 0;
    item->enabled = (source.style & kDisabledStyle) == 0;
    if (item->kind == ItemKind::Icon) {
      // A missing or malformed icon only adds a note; the dialog is still built, and the item
      // keeps its default icon size.
      item->iconId = source.textOrdinal;
      if (source.textOrdinal) {
        try {
          if (auto icon = resources->Icon(*source.textOrdinal)) {
            item->iconWidth = icon->width;
            item->iconHeight = icon->height;
          } else {
            notes.push_back("item " + std::to_string(source.id) + ": no icon " +
                            std::to_string(*source.textOrdinal));
          }
        } catch (const std::exception& error) {
          notes.push_back("item " + std::to_string(source.id) + ": icon " +
                          std::to_string(*source.textOrdinal) + " is malformed: " + error.what());
        }
      }
    } else {
      item->text = source.text;
    }
    if (item->kind == ItemKind::DropDownList || item->kind == ItemKind::ListBox) {
      item->list = std::make_unique<DialogList>();
      item->list->item = item.get();
    }
    dialog->items.push_back(std::move(item));
  }
  return dialog;
}

// References are minted for the dialog, its items and their lists before the backend hears of it,
// so DialogBuilt sees a complete dialog that the manager already owns.
Dialog& DialogManager::Adopt(std::unique_ptr<Dialog> owned) {
  Dialog& dialog = *owned;
  dialog.ref = Mint<DialogRef>(&dialog);
  for (auto& item : dialog.items) {
    item->ref = Mint<ItemRef>(item.get());
    if (item->list) item->list->ref = Mint<ListRef>(item->list.get());
  }
  dialogs_.push_back(std::move(owned));
  backend_->DialogBuilt(dialog);
  return dialog;
}

DialogRef DialogManager::Create(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                                DialogInitProc initProc, void* userData, int32_t options) {
  std::vector<std::string> notes;
  auto built = Build(plugin, name, dialogId, style, options, notes);
  if (!built) return nullptr;
  Dialog& dialog = Adopt(std::move(built));
  dialog.userData = userData;
  Result init = result::kNoError;
  // A null init procedure counts as acceptance. While it runs, the raised depth turns a Destroy of
  // this dialog into destroyPending, so the object survives until the procedure has returned.
  if (initProc) {
    ++dialog.callbackDepth;
    init = initProc(dialog.ref);
    --dialog.callbackDepth;
  }
  if (init != result::kNoError || dialog.destroyPending) {
    Dispose(dialog);
    return nullptr;
  }
  dialog.shown = true;
  Paint(dialog, "open", dialog.localRect);
  // The whole dialog has just been painted, so areas invalidated up to now need no further update.
  dialog.invalid.reset();
  // Copied before SettlePending, which frees the dialog if the draw procedure asked for its
  // destruction.
  const DialogRef ref = dialog.ref;
  SettlePending(dialog);
  return ref;
}

int32_t DialogManager::Modal(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                             DialogInitProc initProc, void* userData, int32_t options) {
  // This reference, also stored in dialog.run, is held while plug-in code runs. That code may open
  // another modal dialog and append to runs_, so the container must not move its elements when it
  // grows.
  DialogRun& run = runs_.emplace_back();
  run.dialogId = dialogId;
  auto built = Build(plugin, name, dialogId, style, options, run.messages);
  if (!built) {
    run.answer = -1;
    return run.answer;
  }
  run.built = true;
  Dialog& dialog = Adopt(std::move(built));
  // Set before the init procedure is called, so that a Destroy from inside it is refused and an
  // EndModal from inside it counts.
  dialog.modal = true;
  dialog.run = &run;
  dialog.userData = userData;
  if (initProc) {
    ++dialog.callbackDepth;
    run.initResult = initProc(dialog.ref);
    --dialog.callbackDepth;
  }
  if (run.initResult != result::kNoError) {
    run.refused = true;
    run.messages.push_back("the init procedure refused the dialog with code " +
                           std::to_string(run.initResult));
    Dispose(dialog);
    run.answer = -1;
    return run.answer;
  }
  dialog.shown = true;
  Paint(dialog, "open", dialog.localRect);
  dialog.invalid.reset();
  run.steps.push_back(DialogStep{0, "open", "", TakeSnapshot(dialog), true});

  backend_->RunModal(*this, dialog, run);
  // Reached when the backend runs out of inputs. EndModal sets endItemId here, so the answer below
  // is the cancel item's id.
  if (!dialog.ended) {
    run.messages.push_back("the dialog was still open after its inputs; closed as Cancel");
    EndModal(dialog, dialog.cancelItemId);
  }
  // Read before Dispose, which frees the dialog.
  run.answer = dialog.endItemId;
  Dispose(dialog);
  return run.answer;
}

void DialogManager::Destroy(Dialog& dialog) {
  if (dialog.disposing) return;  // the plug-in's destroy procedure tidying up
  if (dialog.modal) {
    RecordMisbehaviour(
        "a modal dialog cannot be destroyed while it runs; it ends through its "
        "default or cancel item");
    return;
  }
  // Plug-in code for this dialog is still on the stack and its callers will touch the dialog
  // again, so the request is only noted and SettlePending carries it out later.
  if (dialog.callbackDepth > 0) {
    dialog.destroyPending = true;
    return;
  }
  Dispose(dialog);
}

// Disposes only when the outermost callback has returned. If a notification runs inside the init
// procedure, the depth is still 1 after it, so the dialog stays. Callers must treat the dialog as
// gone afterwards.
void DialogManager::SettlePending(Dialog& dialog) {
  if (dialog.callbackDepth == 0 && dialog.destroyPending && !dialog.disposing) Dispose(dialog);
}

// Only invalidates the references; the entries themselves are freed when the caller clears the
// list or the dialog goes.
void DialogManager::RetireEntries(DialogList& list) {
  for (auto& entry : list.entries) Retire(entry->ref);
}

void DialogManager::Dispose(Dialog& dialog) {
  // Set first, so that a Destroy called from the destroy procedure returns at once instead of
  // disposing a second time.
  dialog.disposing = true;
  if (dialog.destroyProc) {
    ++dialog.callbackDepth;
    dialog.destroyProc(dialog.ref);
    --dialog.callbackDepth;
  }
  backend_->DialogDestroyed(dialog);
  // Only modal dialogs have a run; their paint records are moved there to outlive the dialog.
  // Those of other dialogs are dropped with it.
  if (dialog.run) {
    for (auto& paint : dialog.paints) dialog.run->paints.push_back(std::move(paint));
  }
  for (auto& item : dialog.items) {
    if (item->list) {
      RetireEntries(*item->list);
      Retire(item->list->ref);
    }
    Retire(item->ref);
  }
  Retire(dialog.ref);
  // Erasing the owner frees the dialog with its items and lists, so it comes last, after the
  // procedure, the backend and the retiring of references that still need them.
  dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(),
                                [&](const auto& owned) { return owned.get() == &dialog; }),
                 dialogs_.end());
}

// --- Notifications, painting, lists, strings ------------------------------

void DialogManager::SendNotify(DialogItem& item, const char* type) {
  Dialog& dialog = *item.dialog;
  // The depth is counted per manager, not per dialog, so two dialogs notifying each other also
  // reach the limit.
  if (notifyDepth_ >= kMaxNotifyDepth) {
    RecordMisbehaviour("notifications nested " + std::to_string(kMaxNotifyDepth) +
                       " deep; this one is dropped");
    return;
  }
  Notifier notifier;
  notifier.dialog = &dialog;
  notifier.item = &item;
  notifier.type = type ? type : "";
  // The notifier lives on this stack frame, so its reference is valid only during the procedure
  // and is retired before returning.
  notifier.ref = Mint<NotifierRef>(&notifier);
  ++notifyDepth_;
  ++dialog.callbackDepth;
  // An installed procedure replaces the default handling here; DefaultNotify is not called after
  // it.
  if (dialog.notifyProc) {
    dialog.notifyProc(dialog.ref, notifier.ref);
  } else {
    DefaultNotify(dialog, notifier);
  }
  --dialog.callbackDepth;
  --notifyDepth_;
  Retire(notifier.ref);
  // May free the dialog and with it the item, so callers must not use either after SendNotify.
  SettlePending(dialog);
}

void DialogManager::DefaultNotify(Dialog& dialog, const Notifier& notifier) {
  if (notifier.dialog != &dialog) {
    RecordMisbehaviour("the notifier belongs to another dialog");
    return;
  }
  // Only a user change on the default or cancel item ends the dialog: with cancelItemId 2, a click
  // on item 2 ends it with 2.
  if (notifier.type != dialog::kUserChangedNotifier || !notifier.item) return;
  const int32_t id = notifier.item->id;
  if (id == dialog.defaultItemId || id == dialog.cancelItemId) EndModal(dialog, id);
}

// Only marks the end; the backend's loop has to notice it and Modal then disposes. The first call
// wins, and later ones, or calls for a dialog that is not modal, change nothing.
void DialogManager::EndModal(Dialog& dialog, int32_t itemId) {
  if (!dialog.modal || dialog.ended) return;
  dialog.ended = true;
  dialog.endItemId = itemId;
}

void DialogManager::Paint(Dialog& dialog, const char* reason, const DialogRect& area) {
  // Stops a draw procedure from starting a paint of the same dialog within its own. A Destroy from
  // the draw procedure stays pending here; Create and Update settle it after the paint.
  if (dialog.painting) return;
  PaintRecord paint;
  paint.reason = reason;
  paint.area = area;
  Drawer drawer;
  drawer.dialog = &dialog;
  drawer.paint = &paint;
  drawer.ref = Mint<DrawerRef>(&drawer);
  dialog.painting = true;
  ++dialog.callbackDepth;
  if (dialog.drawProc) {
    dialog.drawProc(dialog.ref, drawer.ref);
  } else {
    paint.defaultDrawn = true;
  }
  --dialog.callbackDepth;
  dialog.painting = false;
  Retire(drawer.ref);
  dialog.paints.push_back(std::move(paint));
}

// A null rect means the whole dialog, and an empty or inverted one is ignored. Areas merge into
// one bounding box: 0 to 10 and 20 to 30 on both axes become 0 to 30, including the gap.
void DialogManager::Invalidate(Dialog& dialog, const DialogRect* rect) {
  const DialogRect area = rect ? *rect : dialog.localRect;
  if (area.left >= area.right || area.top >= area.bottom) return;
  if (!dialog.invalid) {
    dialog.invalid = area;
    return;
  }
  DialogRect& all = *dialog.invalid;
  all.left = std::min(all.left, area.left);
  all.top = std::min(all.top, area.top);
  all.right = std::max(all.right, area.right);
  all.bottom = std::max(all.bottom, area.bottom);
}

void DialogManager::Update(Dialog& dialog) {
  if (!dialog.shown || dialog.painting || !dialog.invalid) return;
  // Copied and cleared before painting, so that whatever the draw procedure invalidates remains
  // for the next Update instead of being wiped afterwards.
  const DialogRect area = *dialog.invalid;
  dialog.invalid.reset();
  Paint(dialog, "update", area);
  SettlePending(dialog);
}

void DialogManager::FillList(DialogList& list, int32_t menuId) {
  Dialog& dialog = *list.item->dialog;
  const DialogResources* resources = FindResources(dialog.plugin);
  if (!resources) return;
  std::optional<MenuTemplate> menu;
  try {
    if (menuId >= 0 && menuId <= 0xFFFF) menu = resources->Menu(static_cast<uint16_t>(menuId));
  } catch (const std::exception& error) {
    RecordMisbehaviour("menu resource " + std::to_string(menuId) +
                       " is malformed: " + error.what());
    return;
  }
  if (!menu) {
    RecordMisbehaviour("no menu resource " + std::to_string(menuId));
    return;
  }
  // The old entries go only once the menu has been loaded, so a failed load leaves the list as it
  // was. Their references are retired while the entries still exist to read them from.
  RetireEntries(list);
  list.entries.clear();
  list.selected = -1;
  for (const MenuEntryTemplate& source : menu->entries) {
    auto entry = std::make_unique<ListEntry>();
    entry->list = &list;
    entry->menuItemId = source.id;
    entry->text = source.text;
    entry->ref = Mint<EntryRef>(entry.get());
    list.entries.push_back(std::move(entry));
  }
  ItemChanged(*list.item);
}

void DialogManager::RemoveEntry(DialogList& list, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(list.entries.size())) {
    RecordMisbehaviour("no entry at index " + std::to_string(index) + " (the list has " +
                       std::to_string(list.entries.size()) + ")");
    return;
  }
  Retire(list.entries[static_cast<size_t>(index)]->ref);
  list.entries.erase(list.entries.begin() + index);
  // Keeps the selection on the same entry: with entry 3 selected, removing entry 1 moves it to 2.
  // Removing the selected entry leaves nothing selected (-1).
  if (list.selected == index) {
    list.selected = -1;
  } else if (list.selected > index) {
    --list.selected;
  }
  ItemChanged(*list.item);
}

int32_t DialogManager::IndexString(PluginRef plugin, int32_t listId, int32_t index, char* buffer,
                                   int32_t capacity) {
  if (!buffer || capacity <= 0) {
    RecordMisbehaviour("no room for the string (buffer " +
                       HandleText(reinterpret_cast<uintptr_t>(buffer)) + ", capacity " +
                       std::to_string(capacity) + ")");
    return 0;
  }
  // From here on, every failure leaves a terminated, empty string and answers 0.
  buffer[0] = '\0';
  const DialogResources* resources = FindResources(plugin);
  if (!resources) return 0;
  // String list L, index i, is string resource L + i.
  const int64_t id = static_cast<int64_t>(listId) + index;
  if (id < 0 || id > 0xFFFF) return 0;
  try {
    if (auto text = resources->String(static_cast<uint16_t>(id))) CopyText(*text, buffer, capacity);
  } catch (const std::exception& error) {
    RecordMisbehaviour("string resource " + std::to_string(id) + " is malformed: " + error.what());
  }
  // The length of what is in the buffer, not of the resource: six letters with capacity 4 answer
  // 3.
  return static_cast<int32_t>(std::strlen(buffer));
}

// Tells the backend only; the plug-in learns of changes through SendNotify.
void DialogManager::ItemChanged(DialogItem& item) { backend_->ItemChanged(*item.dialog, item); }

// --- The user's inputs -----------------------------------------------------

double DialogManager::UserTyped(DialogItem& edit, double value) {
  edit.dialog->SetFocus(&edit);
  // The result is held in a local because the notification below may free the item. The model and
  // the backend are updated first, so the procedure sees the new value.
  const double kept = edit.Type(value);
  ItemChanged(edit);
  SendNotify(edit, dialog::kUserChangedNotifier);
  return kept;
}

// The item must have a list, that is, be a drop-down list or a list box, as item.list is used
// without a check.
void DialogManager::UserChose(DialogItem& item, int32_t index) {
  item.dialog->SetFocus(&item);
  item.list->selected = index;
  ItemChanged(item);
  SendNotify(item, dialog::kUserChangedNotifier);
}

void DialogManager::UserClicked(DialogItem& item) {
  item.dialog->SetFocus(&item);
  if (item.autoCheck) {
    // Clicking a radio button that is already set leaves it set, while other automatic buttons
    // flip. Buttons without automatic checking keep their state, and the plug-in only gets the
    // notification.
    item.checked = item.kind == ItemKind::RadioButton ? true : !item.checked;
  }
  ItemChanged(item);
  SendNotify(item, dialog::kUserChangedNotifier);
}

DialogBool DialogManager::UserKey(Dialog& dialog, int32_t action, uint32_t modifiers,
                                  uint16_t character) {
  Tracker tracker;
  tracker.dialog = &dialog;
  tracker.action = action;
  tracker.modifiers = modifiers;
  tracker.character = character;
  // Noted before the track procedure runs, so the run shows the Escape key whether or not the
  // plug-in handles it.
  if (dialog.run != nullptr && action == dialog::kKeyAction &&
      character == dialog::kEscapeCharacter) {
    dialog.run->escapePressed = true;
  }
  // Like a notifier, the tracker is a local whose reference ends with the callback. Without a
  // track procedure the answer stays 0.
  tracker.ref = Mint<TrackerRef>(&tracker);
  DialogBool handled = 0;  // the default tracking
  ++dialog.callbackDepth;
  if (dialog.trackProc) handled = dialog.trackProc(dialog.ref, tracker.ref);
  --dialog.callbackDepth;
  Retire(tracker.ref);
  return handled;
}

}  // namespace tervane::host
