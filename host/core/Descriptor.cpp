/*
 * Stores descriptors as flat lists of typed entries and turns them, along with references, into
 * readable text. Writes go through one keyed put that keeps keys unique, and reads go through one
 * linear search followed by a check of the stored type, so a missing key and a wrong type give the
 * same empty result. The text side builds on two formatters, one for four-character codes and one
 * for doubles, which other code can call as well.
 */
#include "host/core/Descriptor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace tervane::host {

namespace {
// Indexed by the numeric value of EntryType, so the order must follow that enum and, through it,
// the alternatives of EntryValue.
constexpr const char* kTypeNames[] = {"integer", "float", "unitFloat", "boolean", "enumerated"};

// Copies the value out, so the result stays good after the entry is changed or removed. No
// conversion takes place between types.
template <typename T>
std::optional<T> Alternative(const DescriptorEntry* entry) {
  if (entry == nullptr) return std::nullopt;
  if (const T* value = std::get_if<T>(&entry->value)) return *value;
  return std::nullopt;
}
}  // namespace

const char* EntryTypeName(EntryType type) { return kTypeNames[static_cast<int>(type)]; }

std::optional<EntryType> EntryTypeFromName(const std::string& name) {
  // The bound must grow with kTypeNames when a type is added. The match is exact and
  // case-sensitive: "unitFloat" gives UnitFloat, "unitfloat" gives nothing.
  for (int i = 0; i < 5; ++i) {
    if (name == kTypeNames[i]) return static_cast<EntryType>(i);
  }
  return std::nullopt;
}

std::string FourCCString(FourCC code) {
  char text[5];
  FourCCText(code, text);
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // One byte outside printable ASCII turns the whole code into hex: a code of 10 has the byte
    // 0x0A and becomes 0x0000000A, padded to eight digits.
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
      return hex;
    }
  }
  return std::string("'") + text + "'";
}

std::string ExactText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // Without a format or precision, to_chars writes the shortest text that reads back exactly,
  // whatever the locale: 0.1 gives "0.1".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

Descriptor& Descriptor::Put(FourCC key, EntryValue value) {
  // Replacing in place keeps the entry's position, and since equality compares the lists in order,
  // position matters. The same entries put in another order make an unequal descriptor.
  for (DescriptorEntry& entry : entries_) {
    if (entry.key == key) {
      entry.value = std::move(value);
      return *this;
    }
  }
  entries_.push_back(DescriptorEntry{key, std::move(value)});
  return *this;
}

// The pointer refers into entries_, so adding or removing entries can invalidate it.
const DescriptorEntry* Descriptor::Find(FourCC key) const {
  for (const DescriptorEntry& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::optional<int32_t> Descriptor::GetInteger(FourCC key) const {
  return Alternative<int32_t>(Find(key));
}

std::optional<double> Descriptor::GetFloat(FourCC key) const {
  const DescriptorEntry* entry = Find(key);
  // The unit is dropped here, so a caller that depends on it needs GetUnitFloat. An integer entry
  // gives nullopt rather than being widened.
  if (auto unitFloat = Alternative<UnitFloatValue>(entry)) return unitFloat->value;
  return Alternative<double>(entry);
}

std::optional<UnitFloatValue> Descriptor::GetUnitFloat(FourCC key) const {
  return Alternative<UnitFloatValue>(Find(key));
}

std::optional<bool> Descriptor::GetBoolean(FourCC key) const {
  return Alternative<bool>(Find(key));
}

std::optional<EnumeratedValue> Descriptor::GetEnumerated(FourCC key) const {
  return Alternative<EnumeratedValue>(Find(key));
}

bool Descriptor::Remove(FourCC key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Stopping at the first match is enough, as Put leaves at most one entry for a key.
    if (it->key == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

std::string Descriptor::Text() const {
  std::string text = "{";
  for (const DescriptorEntry& entry : entries_) {
    // A length above 1 means something follows the opening brace, so a separator is due. One
    // integer entry of 8 under 'Dpth' gives {'Dpth': integer 8}.
    if (text.size() > 1) text += ", ";
    text += FourCCString(entry.key) + ": ";
    switch (entry.Type()) {
      case EntryType::Integer:
        text += "integer " + std::to_string(std::get<int32_t>(entry.value));
        break;
      case EntryType::Float:
        text += "float " + ExactText(std::get<double>(entry.value));
        break;
      case EntryType::UnitFloat: {
        const auto& unitFloat = std::get<UnitFloatValue>(entry.value);
        text += "unitFloat " + FourCCString(unitFloat.unit) + " " + ExactText(unitFloat.value);
        break;
      }
      case EntryType::Boolean:
        text += std::get<bool>(entry.value) ? "true" : "false";
        break;
      case EntryType::Enumerated: {
        const auto& enumerated = std::get<EnumeratedValue>(entry.value);
        text +=
            "enumerated " + FourCCString(enumerated.type) + " " + FourCCString(enumerated.value);
        break;
      }
    }
  }
  return text + "}";
}

// The size test comes first because front() on an empty list is undefined; a longer reference is
// refused even if it starts with the right element.
bool Reference::NamesTargetDocument() const {
  return elements_.size() == 1 &&
         elements_.front() == ReferenceElement{code::kDocument, code::kOrdinal, code::kTarget};
}

std::string Reference::Text() const {
  std::string text = "[";
  for (const ReferenceElement& element : elements_) {
    if (text.size() > 1) text += ", ";
    text += FourCCString(element.desiredClass) + " " + FourCCString(element.type) + " " +
            FourCCString(element.value);
  }
  return text + "]";
}

Reference Reference::TargetDocument() {
  Reference reference;
  reference.PutEnumerated(code::kDocument, code::kOrdinal, code::kTarget);
  return reference;
}

}  // namespace tervane::host
