// A plug-in module's resources read through the Windows resource API
// (FindResourceEx, LoadResource, LockResource), as the editor reads them: from
// the module loaded for its code, or from the file mapped as data before any
// of its code may run.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/ResourceSource.h"

namespace tervane::host::win32 {

class ModuleResources final : public ResourceSource {
 public:
  // Reads from a module the caller keeps loaded.
  explicit ModuleResources(HMODULE module) : module_(module) {}
  ~ModuleResources() override;
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;

  // Maps the file as a data file and image resource: the loader runs none of
  // its code and resolves none of its imports. Throws std::runtime_error with
  // the system's reason when the file cannot be mapped.
  static std::unique_ptr<ModuleResources> OpenAsData(const std::filesystem::path& path);

  std::optional<std::vector<uint8_t>> Find(const ResourceName& type, const ResourceName& id,
                                           uint16_t language) const override;
  // The bytes in place, valid while the module stays loaded.
  std::optional<std::pair<const uint8_t*, size_t>> FindInPlace(const ResourceName& type,
                                                               const ResourceName& id,
                                                               uint16_t language) const;

  HMODULE Module() const { return module_; }

 private:
  ModuleResources(HMODULE module, bool owned) : module_(module), owned_(owned) {}

  HMODULE module_;
  bool owned_ = false;  // mapped by OpenAsData, freed with this object
};

// The system's text for an error code, without the trailing line break.
std::string SystemErrorText(DWORD error);

// UTF-8 and UTF-16, as the dialog model and the Windows API hold texts.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace tervane::host::win32
