// The facade's own work: a new host registers the host's suites and makes
// itself current; loading and unloading a module decide what happens to the
// blocks the plug-in still holds; what is outstanding is gathered from every
// part.
#include "host/core/Host.h"

#include "host/core/SuiteTables.h"

namespace tervane::host {

Host::Host() : previous_(CurrentHost()) {
  SetCurrentHost(this);
  RegisterSuite(suite::kActionDescriptor, suite::kActionDescriptorVersion, DescriptorSuiteTable());
  RegisterSuite(suite::kActionList, suite::kActionListVersion, ActionListSuiteTable());
  RegisterSuite(suite::kActionReference, suite::kActionReferenceVersion, ReferenceSuiteTable());
  RegisterSuite(suite::kActionControl, suite::kActionControlVersion, ControlSuiteTable());
  RegisterSuite(suite::kHandle, suite::kHandleVersion, HandleSuiteTable());
  RegisterSuite(suite::kUIHooks, suite::kUIHooksVersion, UIHooksSuiteTable());
  RegisterSuite(suite::kZString, suite::kZStringVersion, StringSuiteTable());
}

Host::~Host() {
  UnloadPlugin();
  if (!lifecycle_.FromModule()) objects_.FreeAllBlocks();
  if (CurrentHost() == this) SetCurrentHost(previous_);
}

void Host::LoadPlugin(const std::filesystem::path& path, const std::string& entryName) {
  UnloadPlugin();
  lifecycle_.LoadPlugin(path, entryName);
}

void Host::UseEntryPoint(PluginEntry entry) {
  UnloadPlugin();
  lifecycle_.UseEntryPoint(entry);
}

void Host::UnloadPlugin() {
  // While the system keeps the module (and so its globals) alive, the blocks
  // the plug-in still holds may be reached from there: they stay.
  if (lifecycle_.UnloadModule()) objects_.FreeAllBlocks();
}

BasicSuite* Host::Basic() const { return BasicSuiteTable(); }

OutstandingReport Host::Outstanding() const {
  OutstandingReport report;
  objects_.Count(report);
  lifecycle_.CountSuites(report);
  report.others = diagnostics_.OtherCounts();
  return report;
}

}  // namespace tervane::host
