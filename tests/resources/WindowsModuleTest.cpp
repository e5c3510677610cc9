// The Windows module that the windows preset builds, read with the host's own
// PE reader: it holds the very resources of the .res, and the scan finds the
// plug-in in it. (tests/windows/check_module.py checks the same module with an
// independent reader.)
#include <gtest/gtest.h>

#include <filesystem>

#include "host/resources/PluginScan.h"
#include "host/resources/Templates.h"
#include "plugin/scripting/Terms.h"
#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

class WindowsModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(TERVANE_WINDOWS_MODULE)) {
      GTEST_SKIP() << TERVANE_WINDOWS_MODULE << " has not been built (windows preset)";
    }
  }
};

TEST_F(WindowsModule, IsPe32ForI386AndHoldsTheResourcesOfTheResByteForByte) {
  host::PeModule module(FileBytes(TERVANE_WINDOWS_MODULE));
  host::ResFile res(FileBytes(kResFilePath));
  EXPECT_EQ(module.Machine(), 0x014C);
  EXPECT_FALSE(module.IsPe32Plus());
  ASSERT_EQ(module.Entries().size(), res.Entries().size());
  for (const auto& entry : res.Entries()) {
    SCOPED_TRACE(host::ResourceNameText(entry.type) + " " + host::ResourceNameText(entry.id));
    EXPECT_EQ(entry.language, 1033);
    EXPECT_EQ(module.Find(entry.type, entry.id, entry.language),
              res.Find(entry.type, entry.id, entry.language));
  }
}

TEST_F(WindowsModule, ScanFindsTheAutomationPluginAndItsEvent) {
  auto resources = host::OpenPluginResources(TERVANE_WINDOWS_MODULE);
  ASSERT_NE(dynamic_cast<host::PeModule*>(resources.get()), nullptr);
  host::PluginInfo info = host::ScanPlugin(*resources);
  EXPECT_EQ(info.menuName, "Tervane Image Size...");
  EXPECT_EQ(info.category, "Orvelle Software Group");
  EXPECT_EQ(info.entryPoint, "PluginMain");
  const auto* event = info.dictionary.FindEvent(terms::kClass, terms::kEvent);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->parameters.size(), 7u);
  auto dialog = host::LoadDialogTemplate(*resources, 16000);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->items.size(), 27u);
}

}  // namespace
}  // namespace tervane::test
