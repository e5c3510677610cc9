/*
 * Decodes the terminology resource in one forward pass and answers lookups in the result.
 * ParseTerminology hands a single ByteReader down through the suite, event, parameter and class
 * readers; they share its position, so each must consume exactly its own record before the next
 * one starts. Lists are stored as a 16-bit count followed by the records. The two Find methods
 * then search the finished tree and return pointers into it.
 */
#include "host/resources/Terminology.h"

#include "host/resources/ByteReader.h"

namespace tervane::host {

// The first match wins when a key occurs twice. The pointer refers to an element of parameters, so
// it dangles once that vector is changed or the event is destroyed.
const TerminologyParameter* TerminologyEvent::FindParameter(FourCC key) const {
  for (const auto& p : parameters) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

// Both codes must match in the same event. Suites are searched in resource order, so an earlier
// one hides a duplicate in a later one.
const TerminologyEvent* ScriptingDictionary::FindEvent(FourCC eventClass, FourCC eventId) const {
  for (const auto& suite : suites) {
    for (const auto& event : suite.events) {
      if (event.eventClass == eventClass && event.eventId == eventId) return &event;
    }
  }
  return nullptr;
}

namespace {

// The statements run in the order of the stored fields; swapping two would misread what follows. A
// parameter named "abc" with an empty description takes 4 + 4 + 4 + 1 + 2 = 15 bytes.
TerminologyParameter ReadParameter(ByteReader& in) {
  TerminologyParameter p;
  p.name = in.PascalString("parameter name");
  p.key = in.U32("parameter key");
  p.type = in.U32("parameter type");
  p.description = in.PascalString("parameter description");
  p.flags = in.U16("parameter flags");
  return p;
}

TerminologyEvent ReadEvent(ByteReader& in) {
  TerminologyEvent e;
  e.name = in.PascalString("event name");
  e.description = in.PascalString("event description");
  e.eventClass = in.U32("event class");
  e.eventId = in.U32("event ID");
  e.replyType = in.U32("reply type");
  e.replyDescription = in.PascalString("reply description");
  e.replyFlags = in.U16("reply flags");
  e.directParameterType = in.U32("direct parameter type");
  e.directParameterDescription = in.PascalString("direct parameter description");
  e.directParameterFlags = in.U16("direct parameter flags");
  // The reply and the direct parameter are fixed fields; only the further parameters are counted.
  // A count of 0 leaves the vector empty.
  uint16_t count = in.U16("number of parameters");
  for (uint16_t i = 0; i < count; ++i) e.parameters.push_back(ReadParameter(in));
  return e;
}

TerminologyClass ReadClass(ByteReader& in) {
  TerminologyClass c;
  c.name = in.PascalString("class name");
  c.id = in.U32("class ID");
  c.description = in.PascalString("class description");
  uint16_t properties = in.U16("number of properties");
  for (uint16_t i = 0; i < properties; ++i) {
    TerminologyProperty p;
    p.name = in.PascalString("property name");
    p.id = in.U32("property ID");
    p.propertyClass = in.U32("property class");
    p.description = in.PascalString("property description");
    p.flags = in.U16("property flags");
    c.properties.push_back(std::move(p));
  }
  uint16_t elements = in.U16("number of elements");
  for (uint16_t i = 0; i < elements; ++i) {
    TerminologyElement e;
    e.elementClass = in.U32("element class");
    uint16_t forms = in.U16("number of key forms");
    for (uint16_t k = 0; k < forms; ++k) e.keyForms.push_back(in.U32("key form"));
    c.elements.push_back(std::move(e));
  }
  return c;
}

TerminologySuite ReadSuite(ByteReader& in) {
  TerminologySuite s;
  s.name = in.PascalString("suite name");
  s.description = in.PascalString("suite description");
  s.id = in.U32("suite ID");
  s.level = in.U16("suite level");
  s.version = in.U16("suite version");
  // The four lists follow one another with no tag to tell them apart, so an empty one still has
  // its zero count and this order must stay.
  uint16_t events = in.U16("number of events");
  for (uint16_t i = 0; i < events; ++i) s.events.push_back(ReadEvent(in));
  uint16_t classes = in.U16("number of classes");
  for (uint16_t i = 0; i < classes; ++i) s.classes.push_back(ReadClass(in));
  uint16_t comparisons = in.U16("number of comparison operators");
  for (uint16_t i = 0; i < comparisons; ++i) {
    TerminologyComparison c;
    c.name = in.PascalString("comparison name");
    c.id = in.U32("comparison ID");
    c.description = in.PascalString("comparison description");
    s.comparisons.push_back(std::move(c));
  }
  uint16_t enumerations = in.U16("number of enumerations");
  for (uint16_t i = 0; i < enumerations; ++i) {
    TerminologyEnumeration e;
    e.id = in.U32("enumeration ID");
    uint16_t count = in.U16("number of enumerators");
    for (uint16_t k = 0; k < count; ++k) {
      TerminologyEnumerator n;
      n.name = in.PascalString("enumerator name");
      n.id = in.U32("enumerator ID");
      n.description = in.PascalString("enumerator description");
      e.enumerators.push_back(std::move(n));
    }
    s.enumerations.push_back(std::move(e));
  }
  return s;
}

}  // namespace

ScriptingDictionary ParseTerminology(std::span<const uint8_t> bytes) {
  ByteReader in(bytes, "terminology");
  ScriptingDictionary d;
  d.reserved = in.U16("reserved");
  d.majorVersion = in.U8("major version");
  d.minorVersion = in.U8("minor version");
  d.language = in.U16("language code");
  d.script = in.U16("script code");
  // With this count the header takes 2 + 1 + 1 + 2 + 2 + 2 = 10 bytes, so the first suite begins
  // at offset 10.
  uint16_t suites = in.U16("number of suites");
  for (uint16_t i = 0; i < suites; ++i) d.suites.push_back(ReadSuite(in));
  // An input of 12 bytes that announces 0 suites leaves 2 bytes unread and is refused here.
  if (!in.AtEnd()) {
    in.Fail(std::to_string(in.Remaining()) + " bytes follow the end of the terminology");
  }
  return d;
}

}  // namespace tervane::host
