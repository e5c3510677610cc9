// The plug-in scan of the built module, as the host does it before loading: the
// resources beside the module, then the entry point by the name they give.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/resources/PluginScan.h"
#include "host/resources/ResourceFile.h"
#include "hostapi/FourCC.h"
#include "plugin/scripting/Terms.h"

namespace tervane::test {
namespace {

TEST(ModuleScan, ListsTheModuleAndFindsItsEntryPointThroughThePropertyList) {
  auto resources = host::OpenPluginResources(TERVANE_PLUGIN_PATH);
  ASSERT_NE(dynamic_cast<host::ResFile*>(resources.get()), nullptr)
      << "the Linux module's resources are the .res beside it";
  host::PluginInfo info = host::ScanPlugin(*resources);
  EXPECT_EQ(info.menuName, "Tervane Image Size...");
  EXPECT_EQ(info.category, "Orvelle Software Group");
  const auto* event = info.dictionary.FindEvent(terms::kClass, terms::kEvent);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->parameters.size(), 7u);

  void* module = dlopen(TERVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_NE(dlsym(module, info.entryPoint.c_str()), nullptr)
      << "the module exports no " << info.entryPoint;
  dlclose(module);
}

}  // namespace
}  // namespace tervane::test
