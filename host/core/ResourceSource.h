// Read access to a plug-in's compiled resources, wherever they come from: the
// .res file beside the Linux module, or the resource section of a PE module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tervane::host {

// A resource type or ID: a number, or a name (stored upper-case, as the
// resource compiler stores names).
struct ResourceName {
  bool isNumber = true;
  uint16_t number = 0;
  std::u16string text;

  static ResourceName Number(uint16_t n) { return ResourceName{true, n, {}}; }
  static ResourceName Text(const std::string& ascii) {
    ResourceName name{false, 0, {}};
    for (char c : ascii) name.text.push_back(static_cast<char16_t>(c));
    return name;
  }
  friend bool operator==(const ResourceName&, const ResourceName&) = default;
};

namespace resource_type {
inline constexpr uint16_t kIcon = 3;
inline constexpr uint16_t kMenu = 4;
inline constexpr uint16_t kDialog = 5;
inline constexpr uint16_t kString = 6;
inline constexpr uint16_t kGroupIcon = 14;
}  // namespace resource_type

inline constexpr uint16_t kLanguageEnglishUS = 1033;

class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  // The bytes of the resource, or nullopt when the source has none with that
  // type, ID and language.
  virtual std::optional<std::vector<uint8_t>> Find(const ResourceName& type, const ResourceName& id,
                                                   uint16_t language) const = 0;
};

}  // namespace tervane::host
