// The plug-in's user-interface resources as the dialog manager needs them:
// decoded dialog templates, menus, string-table entries and icons. The
// manager builds every dialog from these; where they come from (the .res
// beside a Linux module, a PE module's resource section, or values made by
// hand in a test) is the provider's business.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/resources/Templates.h"

namespace tervane::host {

class DialogResources {
 public:
  virtual ~DialogResources() = default;
  // Each answers nullopt when the plug-in has no such resource. A provider
  // may throw ResourceFormatError for a resource that exists but is malformed.
  virtual std::optional<DialogTemplate> Dialog(uint16_t id) const = 0;
  virtual std::optional<MenuTemplate> Menu(uint16_t id) const = 0;
  virtual std::optional<std::string> String(uint16_t id) const = 0;
  virtual std::optional<IconImage> Icon(uint16_t groupId) const = 0;
};

// Resources held as values: for tests and for hosts that build them in code.
class InMemoryDialogResources final : public DialogResources {
 public:
  std::map<uint16_t, DialogTemplate> dialogs;
  std::map<uint16_t, MenuTemplate> menus;
  std::map<uint16_t, std::string> strings;
  std::map<uint16_t, IconImage> icons;

  std::optional<DialogTemplate> Dialog(uint16_t id) const override { return Lookup(dialogs, id); }
  std::optional<MenuTemplate> Menu(uint16_t id) const override { return Lookup(menus, id); }
  std::optional<std::string> String(uint16_t id) const override { return Lookup(strings, id); }
  std::optional<IconImage> Icon(uint16_t groupId) const override { return Lookup(icons, groupId); }

 private:
  template <typename T>
  static std::optional<T> Lookup(const std::map<uint16_t, T>& map, uint16_t id) {
    auto found = map.find(id);
    if (found == map.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace tervane::host
