// The scripting dictionary that the host builds from a plug-in's terminology
// resource (type AETE). The resource has the layout of the Apple-event
// terminology resource, written without any alignment padding: every field
// follows the previous one directly, integers little-endian, four-character
// codes as little-endian 32-bit values, strings as Pascal strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/resources/ResourceFormatError.h"
#include "hostapi/FourCC.h"

namespace tervane::host {

// Flag bits of a parameter, a reply or a property.
namespace terminology_flag {
inline constexpr uint16_t kOptional = 0x8000;
inline constexpr uint16_t kList = 0x4000;
inline constexpr uint16_t kEnumerated = 0x2000;
inline constexpr uint16_t kChangesState = 0x1000;
}  // namespace terminology_flag

struct TerminologyParameter {
  std::string name;
  FourCC key = 0;
  FourCC type = 0;
  std::string description;
  uint16_t flags = 0;
};

struct TerminologyEvent {
  std::string name;
  std::string description;
  FourCC eventClass = 0;
  FourCC eventId = 0;
  FourCC replyType = 0;
  std::string replyDescription;
  uint16_t replyFlags = 0;
  FourCC directParameterType = 0;
  std::string directParameterDescription;
  uint16_t directParameterFlags = 0;
  std::vector<TerminologyParameter> parameters;

  const TerminologyParameter* FindParameter(FourCC key) const;
};

struct TerminologyProperty {
  std::string name;
  FourCC id = 0;
  FourCC propertyClass = 0;
  std::string description;
  uint16_t flags = 0;
};

struct TerminologyElement {
  FourCC elementClass = 0;
  std::vector<FourCC> keyForms;
};

struct TerminologyClass {
  std::string name;
  FourCC id = 0;
  std::string description;
  std::vector<TerminologyProperty> properties;
  std::vector<TerminologyElement> elements;
};

struct TerminologyComparison {
  std::string name;
  FourCC id = 0;
  std::string description;
};

struct TerminologyEnumerator {
  std::string name;
  FourCC id = 0;
  std::string description;
};

struct TerminologyEnumeration {
  FourCC id = 0;
  std::vector<TerminologyEnumerator> enumerators;
};

struct TerminologySuite {
  std::string name;
  std::string description;
  FourCC id = 0;
  uint16_t level = 0;
  uint16_t version = 0;
  std::vector<TerminologyEvent> events;
  std::vector<TerminologyClass> classes;
  std::vector<TerminologyComparison> comparisons;
  std::vector<TerminologyEnumeration> enumerations;
};

struct ScriptingDictionary {
  uint16_t reserved = 0;
  uint8_t majorVersion = 0;
  uint8_t minorVersion = 0;
  uint16_t language = 0;
  uint16_t script = 0;
  std::vector<TerminologySuite> suites;

  // The event with that class and ID in any suite, or null.
  const TerminologyEvent* FindEvent(FourCC eventClass, FourCC eventId) const;
};

// Reads the whole resource; refuses with ResourceFormatError anything that
// runs past its end or leaves bytes after it.
ScriptingDictionary ParseTerminology(std::span<const uint8_t> bytes);

}  // namespace tervane::host
