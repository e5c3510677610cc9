// The resource readers: a compiled resource file (.res) and the resource
// section of a PE module (.8li, .dll). Each reads the whole directory of
// resources when it is made, checking every offset and length against the
// file, and refuses a malformed file with ResourceFormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/core/ResourceSource.h"
#include "host/resources/ResourceFormatError.h"

namespace tervane::host {

// Names compare as the resource compiler compares them: numbers by value,
// texts without regard to ASCII case.
bool ResourceNamesMatch(const ResourceName& a, const ResourceName& b);
// "5", or the name itself: "PIPL".
std::string ResourceNameText(const ResourceName& name);

struct ResourceEntry {
  ResourceName type;
  ResourceName id;
  uint16_t language = 0;
  size_t offset = 0;  // of the data in the file
  size_t size = 0;
};

// Resources held in memory: the file's bytes and the entries that point into
// them.
class ResourceTable : public ResourceSource {
 public:
  std::optional<std::vector<uint8_t>> Find(const ResourceName& type, const ResourceName& id,
                                           uint16_t language) const override;
  // The same lookup, without a copy: the span lives as long as this table.
  std::optional<std::span<const uint8_t>> FindBytes(const ResourceName& type,
                                                    const ResourceName& id,
                                                    uint16_t language) const;
  // Every resource, in the order of the file.
  const std::vector<ResourceEntry>& Entries() const { return entries_; }

 protected:
  explicit ResourceTable(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Adds an entry whose data has been checked to lie within the bytes;
  // refuses a second resource of the same type, ID and language.
  void Add(ResourceEntry entry, const std::string& what);

  std::vector<uint8_t> bytes_;
  std::vector<ResourceEntry> entries_;

 private:
  std::set<std::string> keys_;  // of the entries, as names compare
};

// A compiled resource file: an empty 32-byte entry, then one record per
// resource (sizes, type, name, language and the data), each record aligned to
// four bytes.
class ResFile final : public ResourceTable {
 public:
  explicit ResFile(std::vector<uint8_t> bytes, std::string what = "resource file");
  static std::unique_ptr<ResFile> Open(const std::filesystem::path& path);
};

// The resources of a PE module (32- or 64-bit), found through the resource
// data directory and the section headers; a module without resources has
// none.
class PeModule final : public ResourceTable {
 public:
  explicit PeModule(std::vector<uint8_t> bytes, std::string what = "PE module");
  static std::unique_ptr<PeModule> Open(const std::filesystem::path& path);

  uint16_t Machine() const { return machine_; }
  bool IsPe32Plus() const { return pe32Plus_; }

 private:
  uint16_t machine_ = 0;
  bool pe32Plus_ = false;
};

// The whole file; std::runtime_error when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// A .res file or a PE module, told apart by their first bytes.
std::unique_ptr<ResourceTable> OpenResources(const std::filesystem::path& path);

// Where a plug-in module's resources are: the module itself when it is a PE
// file, otherwise the compiled resource file beside it with the extension
// .res (TervaneImageSize.so -> TervaneImageSize.res).
std::filesystem::path PluginResourcePath(const std::filesystem::path& modulePath);
std::unique_ptr<ResourceTable> OpenPluginResources(const std::filesystem::path& modulePath);

}  // namespace tervane::host
