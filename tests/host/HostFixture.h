// A fresh host per test, made current, with the host's own suite tables at hand
// so that a test can call them as the plug-in does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/core/Host.h"
#include "host/core/SuiteTables.h"

namespace tervane::host::testing {

// The identity a stand-in plug-in of a test has, as its scan would give it:
// the host plays and records this event and names its history state so.
inline const PluginIdentity kFakeIdentity{MakeFourCC("fkCl"), MakeFourCC("fkEv"), "Fake Resize"};

class HostTest : public ::testing::Test {
 protected:
  Host host;
  BasicSuite& basic = *BasicSuiteTable();
  const ActionDescriptorSuite& descriptors = *DescriptorSuiteTable();
  const ActionReferenceSuite& references = *ReferenceSuiteTable();
  const ActionControlSuite& control = *ControlSuiteTable();

  // A descriptor made through the suite, as the plug-in makes one.
  DescriptorRef MakeDescriptor() {
    DescriptorRef handle = nullptr;
    EXPECT_EQ(descriptors.Make(&handle), 0);
    return handle;
  }

  // A reference made through the suite, naming the target document.
  ReferenceRef MakeTargetReference() {
    ReferenceRef handle = nullptr;
    EXPECT_EQ(references.Make(&handle), 0);
    EXPECT_EQ(references.PutEnumerated(handle, code::kDocument, code::kOrdinal, code::kTarget), 0);
    return handle;
  }

  // The plug-in's name as the UI hooks hand it out: a counted string the
  // caller holds until it releases it through the string suite.
  StringRef PluginName() {
    StringRef name = nullptr;
    EXPECT_EQ(UIHooksSuiteTable()->GetPluginValue(host.Lifecycle().PluginHandle(), &name), 0);
    return name;
  }

  // Every misbehaviour as "where: text", one per line, for failure messages.
  std::string MisbehaviourText() const {
    std::string text;
    for (const Misbehaviour& m : host.Diagnostics().Misbehaviours())
      text += m.where + ": " + m.text + "\n";
    return text;
  }
};

}  // namespace tervane::host::testing
