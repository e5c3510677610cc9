// Calls into the host's action services through the suite slots, as runs that
// end at the first failure: once a call has failed, every later call of the
// same run is skipped, and the failing call's code is the run's. The 16-bit
// codes of the action control, descriptor and reference suites are widened
// here. References and descriptors are held in objects that give them back to
// the host when they go, in the reverse order of their declaration.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "hostapi/ActionSuites.h"
#include "hostapi/Handles.h"
#include "hostapi/Results.h"

namespace tervane::action {

// A reference or a descriptor the plug-in holds, freed when it goes: one the
// plug-in made if the make succeeded, one the host answered with (the reply
// of a Get or a Play) if the host set it, whatever its code.
template <typename Handle>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held();

 private:
  friend class Calls;
  Handle ref_{};
  bool held_{};
};

template <>
Held<ReferenceRef>::~Held();
template <>
Held<DescriptorRef>::~Held();

using Reference = Held<ReferenceRef>;
using Descriptor = Held<DescriptorRef>;

// The plug-in's name from the UI hooks, a counted string the plug-in owns:
// released through the string suite by Release, or when it goes. Without the
// string suite (an editor may lack it) it cannot be released and is dropped.
class PluginName {
 public:
  PluginName() = default;
  PluginName(const PluginName&) = delete;
  PluginName& operator=(const PluginName&) = delete;
  ~PluginName() { Release(); }

  void Release();

 private:
  friend class Calls;
  StringRef ref_{};
  bool held_{};
};

class Calls {
 public:
  // The suites that the run needs: when one of them is not acquired, the run
  // has failed with the suite error before it makes a call.
  explicit Calls(std::initializer_list<const void*> suites);
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  // 0 while every call has succeeded, otherwise the first failure's code.
  Result Code() const { return code_; }

  // UI hooks suite: the plug-in's name, as a counted string of the host.
  Calls& GetPluginValue(PluginRef plugin, PluginName& name);

  // Reference suite.
  Calls& Make(Reference& reference);
  Calls& PutEnumerated(const Reference& reference, FourCC desiredClass, FourCC type, FourCC value);

  // Action control suite. SuspendHistory hands the procedure `data`; the
  // procedure's own code travels outside the run.
  Calls& Get(Descriptor& properties, const Reference& reference);
  Calls& Play(Descriptor& reply, FourCC event, const Descriptor& descriptor, int32_t playOption);
  Calls& SuspendHistory(const Reference& reference, SuspendedProc procedure, void* data,
                        const PluginName& name);

  // Descriptor suite.
  Calls& Make(Descriptor& descriptor);
  Calls& PutUnitFloat(const Descriptor& descriptor, FourCC key, FourCC unit, double value);
  Calls& PutBoolean(const Descriptor& descriptor, FourCC key, bool value);
  Calls& PutEnumerated(const Descriptor& descriptor, FourCC key, FourCC type, FourCC value);
  Calls& GetUnitFloat(const Descriptor& descriptor, FourCC key, FourCC& unit, double& value);
  Calls& GetEnumerated(const Descriptor& descriptor, FourCC key, FourCC& type, FourCC& value);
  Calls& GetInteger(const Descriptor& descriptor, FourCC key, int32_t& value);

 private:
  bool Going() const { return code_ == result::kNoError; }

  Result code_{};
};

}  // namespace tervane::action
