// The host's action descriptors and references as plain C++ values. The
// suites hand them to the plug-in behind handles (Host.h); tests, the command
// line and recordings build and read them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hostapi/FourCC.h"

namespace tervane::host {

enum class EntryType { Integer, Float, UnitFloat, Boolean, Enumerated };

struct UnitFloatValue {
  FourCC unit = 0;
  double value = 0.0;
  friend bool operator==(const UnitFloatValue&, const UnitFloatValue&) = default;
};

struct EnumeratedValue {
  FourCC type = 0;
  FourCC value = 0;
  friend bool operator==(const EnumeratedValue&, const EnumeratedValue&) = default;
};

// The alternatives are in EntryType order.
using EntryValue = std::variant<int32_t, double, UnitFloatValue, bool, EnumeratedValue>;

struct DescriptorEntry {
  FourCC key = 0;
  EntryValue value;

  EntryType Type() const { return static_cast<EntryType>(value.index()); }
  friend bool operator==(const DescriptorEntry&, const DescriptorEntry&) = default;
};

// "integer", "float", "unitFloat", "boolean", "enumerated": the names the
// recording files use.
const char* EntryTypeName(EntryType type);
std::optional<EntryType> EntryTypeFromName(const std::string& name);

// 'Wdth' as text; codes with unprintable bytes as 0x... .
std::string FourCCString(FourCC code);

// A keyed collection of typed entries, kept in insertion order. A put
// replaces the entry of the same key where it stands.
class Descriptor {
 public:
  Descriptor() = default;

  Descriptor& Put(FourCC key, EntryValue value);
  Descriptor& PutInteger(FourCC key, int32_t value) { return Put(key, EntryValue{value}); }
  Descriptor& PutFloat(FourCC key, double value) { return Put(key, EntryValue{value}); }
  Descriptor& PutUnitFloat(FourCC key, FourCC unit, double value) {
    return Put(key, EntryValue{UnitFloatValue{unit, value}});
  }
  Descriptor& PutBoolean(FourCC key, bool value) { return Put(key, EntryValue{value}); }
  Descriptor& PutEnumerated(FourCC key, FourCC type, FourCC value) {
    return Put(key, EntryValue{EnumeratedValue{type, value}});
  }

  bool HasKey(FourCC key) const { return Find(key) != nullptr; }
  const DescriptorEntry* Find(FourCC key) const;

  // Typed reads: nullopt for a missing key or an entry of another type.
  // GetFloat also reads the value of a unit-float entry.
  std::optional<int32_t> GetInteger(FourCC key) const;
  std::optional<double> GetFloat(FourCC key) const;
  std::optional<UnitFloatValue> GetUnitFloat(FourCC key) const;
  std::optional<bool> GetBoolean(FourCC key) const;
  std::optional<EnumeratedValue> GetEnumerated(FourCC key) const;

  bool Remove(FourCC key);

  const std::vector<DescriptorEntry>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

  // {'Wdth': unitFloat '#Pxl' 2000, 'CnsP': true} for logs and messages;
  // floats are written so that they read back exactly.
  std::string Text() const;

  friend bool operator==(const Descriptor&, const Descriptor&) = default;

 private:
  std::vector<DescriptorEntry> entries_;
};

// One element of a reference: the enumerated form, as in 'Dcmn' / 'Ordn' / 'Trgt'.
struct ReferenceElement {
  FourCC desiredClass = 0;
  FourCC type = 0;
  FourCC value = 0;
  friend bool operator==(const ReferenceElement&, const ReferenceElement&) = default;
};

// A reference names an object of the host's model by its elements, the
// innermost first.
class Reference {
 public:
  Reference& PutEnumerated(FourCC desiredClass, FourCC type, FourCC value) {
    elements_.push_back(ReferenceElement{desiredClass, type, value});
    return *this;
  }
  const std::vector<ReferenceElement>& Elements() const { return elements_; }

  // Exactly one element, 'Dcmn' / 'Ordn' / 'Trgt': the target document.
  bool NamesTargetDocument() const;

  std::string Text() const;

  // The reference that names the target document.
  static Reference TargetDocument();

  friend bool operator==(const Reference&, const Reference&) = default;

 private:
  std::vector<ReferenceElement> elements_;
};

// A double as the shortest text that reads back to the same value.
std::string ExactText(double value);

}  // namespace tervane::host
