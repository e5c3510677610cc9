// The dialog manager installed into the substitute host, over the built
// module's own resources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/SuiteTables.h"
#include "host/dialogs/AdmSuites.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"

namespace tervane::host {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class HostDialogsTest : public ::testing::Test {
 protected:
  void ExpectNothingLeft() {
    EXPECT_EQ(host.Lifecycle().Unload(), host.Lifecycle().LastResult());
    const OutstandingReport outstanding = host.Outstanding();
    EXPECT_TRUE(outstanding.Empty()) << outstanding.Text();
    for (const auto& m : host.Diagnostics().Misbehaviours())
      ADD_FAILURE() << m.where << ": " << m.text;
  }

  Session session{TERVANE_PLUGIN_PATH, SessionOptions{.unloadAtEnd = false}};
  Host& host = session.Host();
  HostDialogs* const dialogs = &session.Dialogs();
};

TEST_F(HostDialogsTest, AboutRunsDialog16001AndClosesWithOk) {
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  host.Diagnostics().EnableLog(true);
  EXPECT_EQ(host.Lifecycle().About(), 0);

  const DialogRun* run = dialogs->Manager().LastRun();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->dialogId, 16001);
  EXPECT_EQ(run->answer, 1);
  const DialogSnapshot& opened = run->steps.at(0).snapshot;
  ASSERT_EQ(opened.items.size(), 2u);
  EXPECT_EQ(opened.items[0].kind, ItemKind::StaticText);
  EXPECT_THAT(opened.items[0].text, StartsWith("Tervane Image Size\r\n\r\n"));
  EXPECT_EQ(opened.items[1].id, 1);
  EXPECT_EQ(opened.items[1].text, "OK");

  bool loggedModal = false;
  for (const CallRecord& record : host.Diagnostics().Log()) {
    if (record.suite == "ADM Dialog Suite" && record.entry == "Modal") {
      loggedModal = record.answer == std::optional<int64_t>(1);
    }
  }
  EXPECT_TRUE(loggedModal);
  ExpectNothingLeft();
}

TEST_F(HostDialogsTest, ResizeDialogIsBuiltFromTheModulesTemplate) {
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  DocumentDescription document;
  document.width = 600;
  document.height = 450;
  document.resolution = 150.0;
  host.Actions().OpenDocument(document);
  dialogs->Headless().QueueScript(ParseDialogScript("choose 4 percent\ncancel"));
  EXPECT_EQ(host.Actions().DoIt(play::kDisplay), result::kUserCanceled);

  const DialogRun* run = dialogs->Manager().LastRun();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->dialogId, 16000);
  EXPECT_EQ(run->answer, 2);
  ASSERT_EQ(run->steps.size(), 3u);
  const DialogSnapshot& opened = run->steps[0].snapshot;
  EXPECT_EQ(opened.title, "Tervane Image Size");
  EXPECT_EQ(opened.items.size(), 27u);
  // The plug-in filled the popup from menu 16003 and selected "pixels".
  const ItemSnapshot* popup = opened.Find(4);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->entries, (std::vector<std::string>{"percent", "pixels"}));
  EXPECT_EQ(popup->selected, 1);
  EXPECT_EQ(run->steps[1].snapshot.Find(4)->selected, 0);
  ExpectNothingLeft();
}

TEST_F(HostDialogsTest, MisbehaviourAndOpenDialogsReachTheHost) {
  const ADMDialogSuite& suite = AdmDialogSuiteTable();
  host.MakeCurrent();
  EXPECT_EQ(suite.Modal(host.Lifecycle().PluginHandle(), "Test", 4242, 0, nullptr, nullptr, 0), -1);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "ADM Dialog Suite.Modal");
  EXPECT_THAT(host.Diagnostics().Misbehaviours()[0].text, HasSubstr("no dialog resource 4242"));
  host.Diagnostics().ClearMisbehaviours();

  DialogRef open =
      suite.Create(host.Lifecycle().PluginHandle(), "Test", 16001, 0, nullptr, nullptr, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_THAT(host.Outstanding().Text(), HasSubstr("dialogs"));
  EXPECT_FALSE(host.Outstanding().Empty());
  suite.Destroy(open);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

// The editor documents the dialog name as a unique identifier: a null one is
// reported, for Create and Modal alike, and the dialog is still made.
TEST_F(HostDialogsTest, ANullDialogNameIsReported) {
  const ADMDialogSuite& suite = AdmDialogSuiteTable();
  host.MakeCurrent();
  DialogRef open =
      suite.Create(host.Lifecycle().PluginHandle(), nullptr, 16001, 0, nullptr, nullptr, 0);
  ASSERT_NE(open, nullptr);
  suite.Destroy(open);
  dialogs->Headless().QueueScript(ParseDialogScript("ok"));
  EXPECT_EQ(suite.Modal(host.Lifecycle().PluginHandle(), nullptr, 16001, 0, nullptr, nullptr, 0),
            1);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 2u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "ADM Dialog Suite.Create");
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[1].where, "ADM Dialog Suite.Modal");
  for (const auto& m : host.Diagnostics().Misbehaviours())
    EXPECT_THAT(m.text, HasSubstr("null dialog name"));
}

// The dialog manager's references and the host's descriptors come from one
// token source, and each token carries its kind: a dialog reference passed
// where a descriptor is expected can never name a live descriptor, and the
// finding says what the handle is. Minted from two counters that both start
// at the same value, the two would meet, and the descriptor suite would take
// the dialog for a descriptor.
TEST_F(HostDialogsTest, ADialogReferenceIsNeverALiveDescriptor) {
  host.MakeCurrent();
  const ADMDialogSuite& dialogSuite = AdmDialogSuiteTable();
  const ActionDescriptorSuite& descriptors = *DescriptorSuiteTable();
  const auto token = [](const auto* handle) { return reinterpret_cast<uintptr_t>(handle); };

  // Mint on whichever side is behind until the two would meet.
  std::vector<DescriptorRef> made{host.Objects().NewDescriptor()};
  DialogRef dialog =
      dialogSuite.Create(host.Lifecycle().PluginHandle(), "Probe", 16001, 0, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 4000 && token(dialog) != token(made.back()); ++i) {
    if (token(dialog) < token(made.back())) {
      dialogSuite.Destroy(dialog);
      dialog = dialogSuite.Create(host.Lifecycle().PluginHandle(), "Probe", 16001, 0, nullptr,
                                  nullptr, 0);
    } else {
      made.push_back(host.Objects().NewDescriptor());
    }
  }
  EXPECT_NE(token(dialog), token(made.back()));
  ASSERT_TRUE(host.Diagnostics().Misbehaviours().empty());

  HostBool hasKey = 0x5A;
  EXPECT_EQ(
      descriptors.HasKey(reinterpret_cast<DescriptorRef>(dialog), MakeFourCC("Wdth"), &hasKey),
      hostcode::kUnknownHandle);
  EXPECT_EQ(hasKey, 0x5A);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_THAT(host.Diagnostics().Misbehaviours()[0].text,
              HasSubstr("is a dialog, not a descriptor"));
  host.Diagnostics().ClearMisbehaviours();

  // And the other way: a descriptor where the dialog suite wants a dialog.
  EXPECT_EQ(dialogSuite.GetItem(reinterpret_cast<DialogRef>(made.back()), 1), nullptr);
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_THAT(host.Diagnostics().Misbehaviours()[0].text,
              HasSubstr("is a descriptor, not a dialog"));
  host.Diagnostics().ClearMisbehaviours();
  dialogSuite.Destroy(dialog);
  for (DescriptorRef d : made) host.Objects().TakeDescriptor(d);
}

// The editor's tables at their full lengths, with the positions the plug-in
// uses. Every other position holds a stub that reports the call by suite and
// position, answers 0 and leaves the host working.
struct EditorTable {
  const char* suite;
  size_t length;
  std::vector<int> used;
};

const EditorTable kEditorTables[] = {
    {"ADM Basic Suite", 30, {1, 9}},
    {"ADM Dialog Suite", 90, {1,  2,  5,  6,  8,  9,  11, 12, 13, 14, 16,
                              20, 24, 25, 39, 49, 50, 70, 75, 76, 77}},
    {"ADM Item Suite", 128, {14, 23, 26, 34, 36, 38, 45, 73, 78,  83,  85,
                             87, 88, 89, 90, 93, 94, 95, 99, 101, 105, 107}},
    {"ADM List Suite", 35, {1, 23, 25, 28, 30}},
    {"ADM Entry Suite", 44, {7, 13}},
    {"ADM Notifier Suite", 5, {1, 3}},
    {"ADM Tracker Suite", 11, {4, 5, 11}},
    {"ADM Drawer Suite", 63, {45, 46, 48, 49, 50}},
};

using StrayCall = int32_t(TV_CALL*)();

StrayCall EntryAt(const DialogSuiteTable& table, int position) {
  StrayCall entry = nullptr;
  std::memcpy(&entry, static_cast<const char*>(table.table) + SuiteEntryOffset(position),
              sizeof entry);
  return entry;
}

TEST_F(HostDialogsTest, EveryEntryTheHostDoesNotImplementReportsItsSuiteAndPosition) {
  host.MakeCurrent();
  const auto tables = DialogSuiteTables();
  ASSERT_EQ(tables.size(), std::size(kEditorTables));
  for (size_t t = 0; t < tables.size(); ++t) {
    const EditorTable& editor = kEditorTables[t];
    SCOPED_TRACE(editor.suite);
    EXPECT_STREQ(tables[t].name, editor.suite);
    ASSERT_EQ(tables[t].size, editor.length * sizeof(void*));
    for (int position = 1; position <= static_cast<int>(editor.length); ++position) {
      const StrayCall entry = EntryAt(tables[t], position);
      ASSERT_NE(entry, nullptr) << "#" << position;
      const bool used =
          std::find(editor.used.begin(), editor.used.end(), position) != editor.used.end();
      if (used) continue;  // implemented: its own tests call it
      host.Diagnostics().ClearMisbehaviours();
      EXPECT_EQ(entry(), 0);
      ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u) << "#" << position;
      const std::string where = std::string(editor.suite) + " #" + std::to_string(position);
      EXPECT_THAT(host.Diagnostics().Misbehaviours()[0].text, StartsWith("stray call: " + where))
          << host.Diagnostics().Misbehaviours()[0].text;
    }
  }
  // Where the editor's name of the entry is known, the finding gives it.
  host.Diagnostics().ClearMisbehaviours();
  EntryAt(tables[1], 4)();
  ASSERT_EQ(host.Diagnostics().Misbehaviours().size(), 1u);
  EXPECT_EQ(host.Diagnostics().Misbehaviours()[0].where, "ADM Dialog Suite.#4");
  EXPECT_THAT(host.Diagnostics().Misbehaviours()[0].text,
              StartsWith("stray call: ADM Dialog Suite #4 (DisplayAsModal)"));
  host.Diagnostics().ClearMisbehaviours();
}

// A plug-in that calls through another layout (the fixture calls the dialog
// suite's positions 3 and 4 where it means Destroy and SetDrawProc) is told
// of each wrong call; the host carries on.
TEST_F(HostDialogsTest, APluginCallingAWrongPositionIsReported) {
  Host broken;
  broken.LoadPlugin(TERVANE_BROKEN_PLUGIN_PATH);
  auto brokenDialogs = InstallDialogManager(broken, std::shared_ptr<const DialogResources>{});
  broken.Lifecycle().Call("Broken", "Forget");
  broken.Diagnostics().ClearMisbehaviours();
  EXPECT_EQ(broken.Lifecycle().Call("Broken", "Stray Dialog Calls"), 0);
  ASSERT_EQ(broken.Diagnostics().Misbehaviours().size(), 2u);
  EXPECT_EQ(broken.Diagnostics().Misbehaviours()[0].where, "ADM Dialog Suite.#3");
  EXPECT_THAT(broken.Diagnostics().Misbehaviours()[0].text,
              StartsWith("stray call: ADM Dialog Suite #3 (PopupModal)"));
  EXPECT_EQ(broken.Diagnostics().Misbehaviours()[0].during, "Stray Dialog Calls");
  EXPECT_THAT(broken.Diagnostics().Misbehaviours()[1].text,
              StartsWith("stray call: ADM Dialog Suite #4 (DisplayAsModal)"));
  EXPECT_TRUE(broken.Outstanding().Empty()) << broken.Outstanding().Text();
}

}  // namespace
}  // namespace tervane::host
