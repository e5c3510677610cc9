// The dialog manager installed into the substitute host, over the built
// module's own resources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/dialogs/AdmSuites.h"
#include "host/dialogs/HostDialogs.h"

namespace tervane::host {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class HostDialogsTest : public ::testing::Test {
 protected:
  HostDialogsTest() {
    host.LoadPlugin(TERVANE_PLUGIN_PATH);
    dialogs = InstallDialogManager(host, TERVANE_PLUGIN_PATH);
  }

  void ExpectNothingLeft() {
    EXPECT_EQ(host.Unload(), host.LastResult());
    const OutstandingReport outstanding = host.Outstanding();
    EXPECT_TRUE(outstanding.Empty()) << outstanding.Text();
    for (const auto& m : host.Misbehaviours()) ADD_FAILURE() << m.where << ": " << m.text;
  }

  Host host;
  std::unique_ptr<HostDialogs> dialogs;
};

TEST_F(HostDialogsTest, AboutRunsDialog16001AndClosesWithOk) {
  ASSERT_EQ(host.Reload(), 0);
  host.EnableLog(true);
  EXPECT_EQ(host.About(), 0);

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
  for (const CallRecord& record : host.Log()) {
    if (record.suite == "ADM Dialog Suite" && record.entry == "Modal") {
      loggedModal = record.answer == std::optional<int64_t>(1);
    }
  }
  EXPECT_TRUE(loggedModal);
  ExpectNothingLeft();
}

TEST_F(HostDialogsTest, ResizeDialogIsBuiltFromTheModulesTemplate) {
  ASSERT_EQ(host.Reload(), 0);
  DocumentDescription document;
  document.width = 600;
  document.height = 450;
  document.resolution = 150.0;
  host.OpenDocument(document);
  dialogs->Headless().QueueScript(ParseDialogScript("choose 4 percent\ncancel"));
  EXPECT_EQ(host.DoIt(play::kDisplay), result::kUserCanceled);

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
  EXPECT_EQ(suite.Modal(host.PluginHandle(), nullptr, 4242, 0, nullptr, nullptr, 0), -1);
  ASSERT_EQ(host.Misbehaviours().size(), 1u);
  EXPECT_EQ(host.Misbehaviours()[0].where, "ADM Dialog Suite.Modal");
  EXPECT_THAT(host.Misbehaviours()[0].text, HasSubstr("no dialog resource 4242"));
  host.ClearMisbehaviours();

  DialogRef open = suite.Create(host.PluginHandle(), nullptr, 16001, 0, nullptr, nullptr, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_THAT(host.Outstanding().Text(), HasSubstr("dialogs"));
  EXPECT_FALSE(host.Outstanding().Empty());
  suite.Destroy(open);
  EXPECT_TRUE(host.Outstanding().Empty()) << host.Outstanding().Text();
}

}  // namespace
}  // namespace tervane::host
