// The plug-in scan: what the host learns about a plug-in module from its
// property list (PIPL) and terminology (AETE) before any code of it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/Descriptor.h"
#include "host/core/PluginIdentity.h"
#include "host/core/ResourceSource.h"
#include "host/resources/ResourceFormatError.h"
#include "host/resources/Terminology.h"
#include "hostapi/FourCC.h"

namespace tervane::host {

inline constexpr uint16_t kPropertyListId = 16000;
inline constexpr FourCC kAutomationPluginKind = code::kAutomationKind;
inline constexpr FourCC kPropertyVendor = code::kVendor;

namespace property_key {
inline constexpr FourCC kKind = code::kPropKind;
inline constexpr FourCC kName = code::kPropName;
inline constexpr FourCC kCategory = code::kPropCategory;
inline constexpr FourCC kVersion = code::kPropVersion;
inline constexpr FourCC kEntryPointX86 = code::kPropEntryX86;
inline constexpr FourCC kTerminology = code::kPropTerminology;
inline constexpr FourCC kEnable = code::kPropEnable;
}  // namespace property_key

// The property list as stored: a header, then properties whose data lengths
// include their padding to a multiple of 4.
struct PluginProperty {
  FourCC vendor = 0;
  FourCC key = 0;
  uint32_t id = 0;
  std::vector<uint8_t> data;  // with its padding
};

struct PropertyList {
  uint16_t reserved = 0;
  uint32_t version = 0;
  std::vector<PluginProperty> properties;
};

// Refuses with ResourceFormatError a list that runs past its end, a data
// length that is not a multiple of 4, bytes after the last property, or a list
// version other than 0.
PropertyList ParsePropertyList(std::span<const uint8_t> bytes);

// The 'hstm' property: where the terminology is.
struct TerminologyLink {
  uint32_t version = 0;
  FourCC classId = 0;
  FourCC eventId = 0;
  uint16_t resourceId = 0;
  std::string scope;
};

struct PluginInfo {
  FourCC kind = 0;
  std::string menuName;
  std::string category;    // empty when the list has none
  uint32_t version = 0;    // major in the high 16 bits, minor in the low
  std::string entryPoint;  // the exported name the loader looks up
  std::optional<TerminologyLink> terminology;
  std::optional<std::string> enableCondition;
  ScriptingDictionary dictionary;  // empty without a terminology link

  uint16_t MajorVersion() const { return static_cast<uint16_t>(version >> 16); }
  uint16_t MinorVersion() const { return static_cast<uint16_t>(version & 0xFFFF); }
};

// A module that the host cannot take as an automation plug-in: resources
// missing or malformed, or another kind of plug-in. The message says which.
class PluginScanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads property list `id` and, through its 'hstm' link, the terminology, both
// with `language`. The kind must be '8LIZ'; the list must name the menu item
// and the entry point; the terminology must hold the event that the link
// names. Throws PluginScanError otherwise.
PluginInfo ScanPlugin(const ResourceSource& resources, uint16_t id = kPropertyListId,
                      uint16_t language = kLanguageEnglishUS);

// The plug-in's identity as its scan gives it: the event its terminology link
// names, and its menu name without the ellipsis that says a dialog follows
// ("Resize..." is known as "Resize").
PluginIdentity IdentityOf(const PluginInfo& info);

}  // namespace tervane::host
