// Resource files fed to the resource reader: the input is read as a compiled
// resource file and as a PE module. A malformed one is refused with
// ResourceFormatError; from one that reads, every resource is decoded by its
// type, the plug-in's dialogs, menus, strings and icon are looked up as the
// dialog manager looks them up, and the plug-in scan runs (refusing, if it
// must, with PluginScanError).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzSession.h"
#include "host/resources/PluginScan.h"
#include "host/resources/ResourceFile.h"
#include "host/resources/Templates.h"
#include "host/resources/Terminology.h"

namespace {

using namespace tervane;
using host::ResourceName;

void DecodeEntry(const host::ResourceTable& table, const host::ResourceEntry& entry) {
  const std::optional<std::span<const uint8_t>> bytes =
      table.FindBytes(entry.type, entry.id, entry.language);
  fuzz::Require(bytes.has_value(), "a listed resource cannot be found");
  fuzz::Require(bytes->size() == entry.size, "a resource's bytes differ from its entry");
  try {
    if (entry.type == ResourceName::Number(host::resource_type::kDialog)) {
      host::ParseDialogTemplate(*bytes);
    } else if (entry.type == ResourceName::Number(host::resource_type::kMenu)) {
      host::ParseMenuTemplate(*bytes);
    } else if (entry.type == ResourceName::Number(host::resource_type::kString)) {
      for (unsigned slot = 0; slot < 16; ++slot) host::ParseStringTableEntry(*bytes, slot);
    } else if (entry.type == ResourceName::Number(host::resource_type::kGroupIcon)) {
      host::ParseIconGroup(*bytes);
    } else if (entry.type == ResourceName::Number(host::resource_type::kIcon)) {
      host::ParseIconImage(*bytes);
    } else if (host::ResourceNamesMatch(entry.type, ResourceName::Text("PIPL"))) {
      host::ParsePropertyList(*bytes);
    } else if (host::ResourceNamesMatch(entry.type, ResourceName::Text("AETE"))) {
      host::ParseTerminology(*bytes);
    }
  } catch (const host::ResourceFormatError&) {
  }
}

void Explore(const host::ResourceTable& table) {
  for (const host::ResourceEntry& entry : table.Entries()) DecodeEntry(table, entry);
  // As the dialog manager asks for them.
  try {
    for (uint16_t id : std::initializer_list<uint16_t>{16000, 16001})
      host::LoadDialogTemplate(table, id);
    for (uint16_t id = 16000; id <= 16003; ++id) host::LoadMenuTemplate(table, id);
    for (uint16_t id = 16001; id <= 16007; ++id) host::LoadString(table, id);
    host::LoadIcon(table, 16000);
  } catch (const host::ResourceFormatError&) {
  }
  try {
    host::ScanPlugin(table);
  } catch (const host::PluginScanError&) {
  } catch (const host::ResourceFormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  try {
    Explore(host::ResFile(bytes));
  } catch (const host::ResourceFormatError&) {
  }
  try {
    Explore(host::PeModule(bytes));
  } catch (const host::ResourceFormatError&) {
  }
  return 0;
}
