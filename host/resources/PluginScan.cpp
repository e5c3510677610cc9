/*
 * Turns a module's binary property list into a PluginInfo and checks it against the module's
 * terminology. ScanPlugin finds the list, has ParsePropertyList read it whole, then looks up
 * properties by key and decodes each with a small reader function. A linked terminology resource
 * is parsed too and must contain the linked event. Format errors on the way are rethrown as
 * PluginScanError with the resource's ID and language. IdentityOf takes a finished PluginInfo and
 * derives the event pair and a cleaned name from it.
 */
#include "host/resources/PluginScan.h"

#include <string_view>

#include "host/resources/ByteReader.h"

namespace tervane::host {

// The list starts with 10 bytes: reserved, version and count. Each property then has 16 bytes of
// vendor, key, ID and length, followed by its data.
PropertyList ParsePropertyList(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "property list");
  PropertyList list;
  list.reserved = in.U16("reserved");
  list.version = in.U32("list version");
  // The version sits at offset 2, after the two reserved bytes.
  if (list.version != 0) in.FailAt(2, "list version " + std::to_string(list.version) + " is not 0");
  // Nothing is reserved from this count, so an inflated one ends in a failed read at the first
  // missing property, not in a large allocation.
  uint32_t count = in.U32("number of properties");
  for (uint32_t i = 0; i < count; ++i) {
    // Kept so that a bad length is reported at the start of its property, not after the header.
    size_t at = in.Offset();
    PluginProperty p;
    p.vendor = in.U32("vendor code");
    p.key = in.U32("property key");
    p.id = in.U32("property ID");
    uint32_t length = in.U32("data length");
    if (length % 4 != 0) {
      in.FailAt(at, "property " + FourCCString(p.key) + " has data length " +
                        std::to_string(length) + ", not a multiple of 4");
    }
    auto data = in.Bytes(length, ("data of property " + FourCCString(p.key)).c_str());
    // Copied, so the list does not depend on `bytes` staying alive.
    p.data.assign(data.begin(), data.end());
    list.properties.push_back(std::move(p));
  }
  if (!in.AtEnd()) {
    in.Fail(std::to_string(in.Remaining()) + " bytes follow the last of " + std::to_string(count) +
            " properties");
  }
  return list;
}

namespace {

const PluginProperty* FindProperty(const PropertyList& list, FourCC key) {
  // The search goes on after a match so that a duplicate is an error and not silently ignored. The
  // pointer returned leads into `list` and is null when the key is absent.
  const PluginProperty* found = nullptr;
  for (const auto& p : list.properties) {
    if (p.vendor != kPropertyVendor || p.key != key) continue;
    if (found) throw ResourceFormatError("property " + FourCCString(key) + " appears twice");
    found = &p;
  }
  return found;
}

// The reader looks into p.data without copying it, so the property must outlive the reader.
ByteReader DataReader(const PluginProperty& p) {
  return ByteReader(p.data, "property " + FourCCString(p.key));
}

// Bytes after the string are not checked, which leaves room for padding: a four-letter name takes
// 5 bytes in a data block of 8.
std::string PascalProperty(const PluginProperty& p) {
  auto in = DataReader(p);
  return in.PascalString("Pascal string");
}

std::string CStringProperty(const PluginProperty& p) {
  auto in = DataReader(p);
  return in.ZeroTerminatedString("string");
}

uint32_t U32Property(const PluginProperty& p) {
  auto in = DataReader(p);
  return in.U32("value");
}

// The fixed part is 14 bytes; the scope follows and needs its zero byte even when it is empty.
TerminologyLink LinkProperty(const PluginProperty& p) {
  auto in = DataReader(p);
  TerminologyLink link;
  link.version = in.U32("version");
  link.classId = in.U32("class ID");
  link.eventId = in.U32("event ID");
  link.resourceId = in.U16("terminology resource ID");
  link.scope = in.ZeroTerminatedString("scope");
  return link;
}

std::string Where(uint16_t id, uint16_t language) {
  return std::to_string(id) + " (language " + std::to_string(language) + ")";
}

}  // namespace

PluginInfo ScanPlugin(const ResourceSource& resources, uint16_t id, uint16_t language) {
  auto pipl = resources.Find(ResourceName::Text("PIPL"), ResourceName::Number(id), language);
  if (!pipl) throw PluginScanError("the module has no property list PIPL " + Where(id, language));

  PluginInfo info;
  try {
    PropertyList list = ParsePropertyList(*pipl);
    const PluginProperty* kind = FindProperty(list, property_key::kKind);
    if (!kind) throw ResourceFormatError("it has no 'kind' property");
    info.kind = U32Property(*kind);
    // Checked before the other properties, so a plug-in of another kind is reported as that and
    // not for lacking a name or entry point.
    if (info.kind != kAutomationPluginKind) {
      throw PluginScanError("PIPL " + Where(id, language) + ": kind " + FourCCString(info.kind) +
                            " is not " + FourCCString(kAutomationPluginKind) +
                            ": not an automation plug-in");
    }
    const PluginProperty* name = FindProperty(list, property_key::kName);
    if (!name) throw ResourceFormatError("it has no 'name' property");
    info.menuName = PascalProperty(*name);
    // Category, version, enable condition and terminology are optional; when one is absent, its
    // field in `info` keeps its initial value.
    if (const auto* category = FindProperty(list, property_key::kCategory)) {
      info.category = PascalProperty(*category);
    }
    if (const auto* version = FindProperty(list, property_key::kVersion)) {
      info.version = U32Property(*version);
    }
    const PluginProperty* entry = FindProperty(list, property_key::kEntryPointX86);
    if (!entry) throw ResourceFormatError("it has no 'wx86' property naming the entry point");
    info.entryPoint = CStringProperty(*entry);
    if (info.entryPoint.empty()) throw ResourceFormatError("its 'wx86' entry point name is empty");
    if (const auto* enable = FindProperty(list, property_key::kEnable)) {
      info.enableCondition = CStringProperty(*enable);
    }
    if (const auto* link = FindProperty(list, property_key::kTerminology)) {
      info.terminology = LinkProperty(*link);
    }
  } catch (const ResourceFormatError& e) {
    throw PluginScanError("PIPL " + Where(id, language) + " is malformed: " + e.what());
  }

  // Done outside the try block above, so that a fault in the terminology is reported against the
  // AETE resource and not the PIPL.
  if (info.terminology) {
    uint16_t aeteId = info.terminology->resourceId;
    auto aete = resources.Find(ResourceName::Text("AETE"), ResourceName::Number(aeteId), language);
    if (!aete) {
      throw PluginScanError("the property list links to terminology AETE " +
                            Where(aeteId, language) + ", which the module does not have");
    }
    try {
      info.dictionary = ParseTerminology(*aete);
    } catch (const ResourceFormatError& e) {
      throw PluginScanError("AETE " + Where(aeteId, language) + " is malformed: " + e.what());
    }
    // From here on, a PluginInfo with a terminology link has a dictionary that contains the linked
    // event.
    if (!info.dictionary.FindEvent(info.terminology->classId, info.terminology->eventId)) {
      throw PluginScanError("AETE " + Where(aeteId, language) + " has no event " +
                            FourCCString(info.terminology->classId) + " / " +
                            FourCCString(info.terminology->eventId) +
                            " that the property list links to");
    }
  }
  return info;
}

PluginIdentity IdentityOf(const PluginInfo& info) {
  PluginIdentity identity;
  // Without a link, the event pair keeps its initial values and the name alone is filled in.
  if (info.terminology) {
    identity.eventClass = info.terminology->classId;
    identity.event = info.terminology->eventId;
  }
  std::string_view name = info.menuName;
  // One trailing ellipsis is dropped, as three dots or as the UTF-8 form of U+2026: "Blur..."
  // becomes "Blur". A name that is nothing but an ellipsis is kept, so the result does not become
  // empty.
  for (std::string_view ellipsis : {"...", "\xE2\x80\xA6"}) {
    if (name.size() > ellipsis.size() && name.ends_with(ellipsis)) {
      name.remove_suffix(ellipsis.size());
      break;
    }
  }
  identity.name = std::string(name);
  return identity;
}

}  // namespace tervane::host
