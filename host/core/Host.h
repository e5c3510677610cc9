// One session of the substitute host: the loaded plug-in, the suites it is
// offered, its memory blocks, descriptors and references, the documents with
// their history, and the actions it recorded.
//
// A Host is its parts, each of which owns its state and is used directly:
//   PluginLifecycle   the module, the calls of its entry point and their
//                     order, the suites offered and acquired, the identity
//   HostDiagnostics   misbehaviour, the call log, injected faults, the counts
//                     other parts add to what is outstanding
//   ActionObjects     memory blocks, descriptors and references behind handles
//   ActionSystem      documents, Image Size, the history suspension, events
//                     and recorded actions
// The Host itself loads and unloads the module, registers the suites and
// counts what the plug-in holds.
//
// Suite entries are plain noexcept functions (SuiteTables.h, SuiteCall.h) that
// reach the host through Host::Current(); every handle they receive is looked
// up among the live objects of its kind first, so a plug-in that passes an
// unknown, freed or foreign handle gets an error code and a misbehaviour
// record, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/ActionObjects.h"
#include "host/core/ActionSystem.h"
#include "host/core/Descriptor.h"
#include "host/core/Document.h"
#include "host/core/HostCodes.h"
#include "host/core/HostDiagnostics.h"
#include "host/core/MemoryBudget.h"
#include "host/core/PluginIdentity.h"
#include "host/core/PluginLifecycle.h"
#include "host/core/PluginModule.h"
#include "host/core/Recording.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host whose suites answer: the one running a call of the plug-in, else
  // the one made current last (a new host makes itself current).
  static Host* Current() { return CurrentHost(); }
  void MakeCurrent() { SetCurrentHost(this); }

  // --- The parts --------------------------------------------------------------
  PluginLifecycle& Lifecycle() { return lifecycle_; }
  const PluginLifecycle& Lifecycle() const { return lifecycle_; }
  HostDiagnostics& Diagnostics() { return diagnostics_; }
  const HostDiagnostics& Diagnostics() const { return diagnostics_; }
  ActionObjects& Objects() { return objects_; }
  const ActionObjects& Objects() const { return objects_; }
  ActionSystem& Actions() { return actions_; }
  const ActionSystem& Actions() const { return actions_; }

  // --- Its own work -----------------------------------------------------------
  // Throws std::runtime_error when the module cannot be loaded or lacks the
  // entry point. The plug-in's identity is then the module's name and no
  // event, until Lifecycle().SetPluginIdentity gives what its scan found.
  void LoadPlugin(const std::filesystem::path& path, const std::string& entryName = "PluginMain");
  // An entry point of this process instead of a module's (host tests).
  void UseEntryPoint(PluginEntry entry);
  // Closes the module. Blocks the plug-in still holds are kept while the
  // system keeps the module's globals alive.
  void UnloadPlugin();

  // Offers a table under (name, version); the action suites are registered by
  // the host itself. Registering the same pair again replaces the table.
  void RegisterSuite(std::string name, int32_t version, const void* table) {
    lifecycle_.RegisterSuite(std::move(name), version, table);
  }
  BasicSuite* Basic() const;

  // What the plug-in holds: blocks, descriptors, references, strings and the
  // other parts' counts (HostDiagnostics::AddOutstandingSource).
  OutstandingReport Outstanding() const;
  // Frees every block still held, for a session that has counted what the
  // plug-in left behind and will not call it again (a block whose release the
  // host refused on purpose, for one).
  void ReclaimBlocks() { objects_.FreeAllBlocks(); }

 private:
  Host* previous_ = nullptr;
  HostDiagnostics diagnostics_;
  PluginLifecycle lifecycle_{*this, diagnostics_};
  ActionObjects objects_{diagnostics_};
  ActionSystem actions_{lifecycle_, objects_, diagnostics_};
};

}  // namespace tervane::host
