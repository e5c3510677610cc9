/*
 * Runs sequences of host calls in which each method first checks the stored code, then calls
 * through a suite slot and stores the answer as the new code. Methods return the run itself, so
 * calls chain and the caller reads Code() once at the end. If a Get answers -1, for example, a
 * GetUnitFloat chained after it never reaches the host and Code() stays -1. Handles must be filled
 * by a Make, Get or Play before other calls use them.
 */
#include "plugin/command/Action.h"

#include "plugin/suites/SuiteSlots.h"

namespace tervane::action {

template <>
Held<ReferenceRef>::~Held() {
  if (held_) ReferenceSuite()->Free(ref_);
}

// Get and Play obtain descriptors through the control suite, but they are freed here through the
// descriptor suite, so that slot must still be filled when the object goes.
template <>
Held<DescriptorRef>::~Held() {
  if (held_) DescriptorSuite()->Free(ref_);
}

// An empty list leaves the code at 0, so the run starts without any suite check.
Calls::Calls(std::initializer_list<const void*> suites) {
  for (const void* suite : suites) {
    if (suite == nullptr) code_ = result::kSuiteError;
  }
}

void PluginName::Release() {
  if (!held_) return;
  // Cleared first, so the destructor does nothing after an explicit Release. The handle itself
  // keeps its old value and must not be used again.
  held_ = false;
  // The answer is ignored, like that of every release.
  if (const ZStringSuite* strings = StringSuiteSlot()) strings->Release(ref_);
}

Calls& Calls::GetPluginValue(PluginRef plugin, PluginName& name) {
  if (!Going()) return *this;
  code_ = HooksSuite()->GetPluginValue(plugin, &name.ref_);
  // A null name with a success code leaves the run going, with nothing to release.
  name.held_ = code_ == result::kNoError && name.ref_ != nullptr;
  return *this;
}

Calls& Calls::Make(Reference& reference) {
  if (!Going()) return *this;
  code_ = WidenResult(ReferenceSuite()->Make(&reference.ref_));
  reference.held_ = code_ == result::kNoError;
  return *this;
}

Calls& Calls::PutEnumerated(const Reference& reference, FourCC desiredClass, FourCC type,
                            FourCC value) {
  if (Going()) {
    code_ = WidenResult(ReferenceSuite()->PutEnumerated(reference.ref_, desiredClass, type, value));
  }
  return *this;
}

Calls& Calls::Get(Descriptor& properties, const Reference& reference) {
  if (!Going()) return *this;
  code_ = WidenResult(ControlSuite()->Get(&properties.ref_, reference.ref_));
  // This test relies on the handle starting out null. Use a fresh object for each call, since a
  // second answer would overwrite the first handle and it would never be freed.
  properties.held_ = properties.ref_ != nullptr;
  return *this;
}

Calls& Calls::Play(Descriptor& reply, FourCC event, const Descriptor& descriptor,
                   int32_t playOption) {
  if (!Going()) return *this;
  code_ = WidenResult(ControlSuite()->Play(&reply.ref_, event, descriptor.ref_, playOption));
  reply.held_ = reply.ref_ != nullptr;
  return *this;
}

Calls& Calls::SuspendHistory(const Reference& reference, SuspendedProc procedure, void* data,
                             const PluginName& name) {
  if (Going()) {
    code_ = WidenResult(ControlSuite()->SuspendHistory(reference.ref_, procedure, data, name.ref_));
  }
  return *this;
}

Calls& Calls::Make(Descriptor& descriptor) {
  if (!Going()) return *this;
  code_ = WidenResult(DescriptorSuite()->Make(&descriptor.ref_));
  descriptor.held_ = code_ == result::kNoError;
  return *this;
}

Calls& Calls::PutUnitFloat(const Descriptor& descriptor, FourCC key, FourCC unit, double value) {
  if (Going())
    code_ = WidenResult(DescriptorSuite()->PutUnitFloat(descriptor.ref_, key, unit, value));
  return *this;
}

Calls& Calls::PutBoolean(const Descriptor& descriptor, FourCC key, bool value) {
  if (Going())
    code_ = WidenResult(DescriptorSuite()->PutBoolean(descriptor.ref_, key, value ? 1 : 0));
  return *this;
}

Calls& Calls::PutEnumerated(const Descriptor& descriptor, FourCC key, FourCC type, FourCC value) {
  if (Going()) {
    code_ = WidenResult(DescriptorSuite()->PutEnumerated(descriptor.ref_, key, type, value));
  }
  return *this;
}

// When the run has already failed, the outputs are left untouched, so check Code() before reading
// them or initialise them first.
Calls& Calls::GetUnitFloat(const Descriptor& descriptor, FourCC key, FourCC& unit, double& value) {
  if (Going()) {
    code_ = WidenResult(DescriptorSuite()->GetUnitFloat(descriptor.ref_, key, &unit, &value));
  }
  return *this;
}

Calls& Calls::GetEnumerated(const Descriptor& descriptor, FourCC key, FourCC& type, FourCC& value) {
  if (Going()) {
    code_ = WidenResult(DescriptorSuite()->GetEnumerated(descriptor.ref_, key, &type, &value));
  }
  return *this;
}

Calls& Calls::GetInteger(const Descriptor& descriptor, FourCC key, int32_t& value) {
  if (Going()) code_ = WidenResult(DescriptorSuite()->GetInteger(descriptor.ref_, key, &value));
  return *this;
}

}  // namespace tervane::action
