// The plug-in scan: what the host reads from the property list and the
// terminology, and what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "host/resources/PluginScan.h"
#include "plugin/scripting/Terms.h"
#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

using host::PluginInfo;
using host::PluginScanError;
using host::ResourceName;

// Checks the scan from both sides: genuine resources must give exactly the expected PluginInfo,
// and damaged or foreign ones must end in a PluginScanError whose text mentions the cause.
// Hand-made input is built with Bytes and PropertyList and served to ScanPlugin by a MemorySource;
// other cases start from the plug-in's real PIPL and AETE and alter a copy. Refusals are
// recognised by a fragment of the message, so rewording an error in the scan breaks these tests.
// IdentityOf and ParseTerminology are also called directly, without any source.
void ExpectScanRefused(const host::ResourceSource& source, const std::string& fragment) {
  try {
    host::ScanPlugin(source);
    // Reached only when the scan returns normally. An exception of an unrelated type is not caught
    // below; it leaves the helper and gtest reports it as a failure of the test.
    ADD_FAILURE() << "accepted; expected a refusal mentioning \"" << fragment << "\"";
  } catch (const PluginScanError& e) {
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
  }
}

// What the scan must find in the plug-in's own resources.
void ExpectOurPlugin(const PluginInfo& info) {
  EXPECT_EQ(info.kind, MakeFourCC("8LIZ"));
  EXPECT_EQ(info.menuName, "Tervane Image Size...");
  EXPECT_EQ(info.category, "Orvelle Software Group");
  EXPECT_EQ(info.version, 0x00010000u);
  // The packed version above must split into these two numbers.
  EXPECT_EQ(info.MajorVersion(), 1);
  EXPECT_EQ(info.MinorVersion(), 0);
  EXPECT_EQ(info.entryPoint, "PluginMain");
  EXPECT_EQ(info.enableCondition, std::optional<std::string>("true"));
  // A fatal check in a helper returns from the helper only: the rest of this function is skipped,
  // but the calling test continues.
  ASSERT_TRUE(info.terminology.has_value());
  EXPECT_EQ(info.terminology->version, 0u);
  EXPECT_EQ(info.terminology->classId, terms::kClass);
  EXPECT_EQ(info.terminology->eventId, terms::kEvent);
  EXPECT_EQ(info.terminology->resourceId, 16000);
  EXPECT_EQ(info.terminology->scope, "Orvelle Software Group Tervane Image Size");
  // What the host plays, records and names the history state by.
  const host::PluginIdentity identity = host::IdentityOf(info);
  // The identity takes its two codes from the terminology link, and its name from the menu name
  // with the three dots removed.
  EXPECT_EQ(identity.eventClass, terms::kClass);
  EXPECT_EQ(identity.event, terms::kEvent);
  EXPECT_EQ(identity.name, "Tervane Image Size");

  const auto& d = info.dictionary;
  EXPECT_EQ(d.reserved, 1);
  EXPECT_EQ(d.majorVersion, 1);
  EXPECT_EQ(d.minorVersion, 0);
  EXPECT_EQ(d.language, 0);
  EXPECT_EQ(d.script, 0);
  ASSERT_EQ(d.suites.size(), 1u);
  const auto& suite = d.suites[0];
  EXPECT_EQ(suite.name, "Orvelle Software Group");
  EXPECT_EQ(suite.description, "Tervane image resizing plug-in");
  EXPECT_EQ(suite.id, terms::kClass);
  EXPECT_EQ(suite.level, 1);
  EXPECT_EQ(suite.version, 1);
  EXPECT_TRUE(suite.classes.empty());
  EXPECT_TRUE(suite.comparisons.empty());
  EXPECT_TRUE(suite.enumerations.empty());
  ASSERT_EQ(suite.events.size(), 1u);

  const auto* event = d.FindEvent(terms::kClass, terms::kEvent);
  // Compares addresses: FindEvent returns a pointer into the dictionary, not a copy, so event is
  // valid only as long as info is. A null result fails here too, before event is used.
  ASSERT_EQ(event, &suite.events[0]);
  EXPECT_EQ(event->name, "Tervane Image Size");
  EXPECT_EQ(event->description, "Tervane image resizing plug-in");
  EXPECT_EQ(event->replyType, MakeFourCC("null"));
  EXPECT_EQ(event->replyDescription, "");
  EXPECT_EQ(event->replyFlags, 0);
  EXPECT_EQ(event->directParameterType, MakeFourCC("#ImR"));
  EXPECT_EQ(event->directParameterDescription, "");
  EXPECT_EQ(event->directParameterFlags, host::terminology_flag::kOptional |
                                             host::terminology_flag::kEnumerated |
                                             host::terminology_flag::kChangesState);

  // The keys are those of the command's descriptor.
  struct Row {
    const char* name;
    FourCC key;
    FourCC type;
  };
  // The order counts, as the loop compares by index.
  const std::vector<Row> parameters = {
      {"Width", code::kWidth, MakeFourCC("doub")},
      {"Height", code::kHeight, MakeFourCC("doub")},
      {"Resolution", code::kResolution, MakeFourCC("doub")},
      {"Percent / step", terms::kPercentPerStep, MakeFourCC("long")},
      {"Steps", terms::kStepCount, MakeFourCC("long")},
      {"Constrain Proportions", terms::kConstrain, MakeFourCC("bool")},
      {"Fit Image", terms::kFitImage, MakeFourCC("bool")},
  };
  ASSERT_EQ(event->parameters.size(), parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    SCOPED_TRACE(parameters[i].name);
    const auto& p = event->parameters[i];
    EXPECT_EQ(p.name, parameters[i].name);
    EXPECT_EQ(p.key, parameters[i].key);
    EXPECT_EQ(p.type, parameters[i].type);
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.flags, 0) << "required, single, not enumerated";
    // Looking the key up must lead back to this very element, which would fail if an earlier
    // parameter had the same key.
    EXPECT_EQ(event->FindParameter(parameters[i].key), &p);
  }
}

TEST(PluginScan, ReadsOurModulesPropertyListAndTerminologyFromResAndPe) {
  // Both containers go through the same helper, so the scan has to give equal results whichever
  // format held the bytes.
  ExpectOurPlugin(host::ScanPlugin(host::ResFile(FileBytes(kResFilePath))));
  ExpectOurPlugin(host::ScanPlugin(host::PeModule(FileBytes(kFixtureModulePath))));
}

// A property list made by hand: a header, then the given properties.
struct Property {
  // Must have four characters, like the vendor: PropertyList reads exactly four without checking
  // the length.
  const char* key;
  // Written as it is, with its own size as the length. Padding to a multiple of 4 is left to the
  // caller, which lets a case below use a wrong length on purpose.
  std::vector<uint8_t> data;
  const char* vendor = "8BIM";
};

// Writes a 10-byte header, 2 bytes and then the list version 0 and the property count in 4 bytes
// each. Each property adds 16 bytes, vendor, key, a zero and the data length, followed by its
// data. The count and the lengths are taken from the arguments, so lists that contradict
// themselves have to be built another way.
std::vector<uint8_t> PropertyList(const std::vector<Property>& properties) {
  Bytes b;
  b.U16(1).U32(0).U32(static_cast<uint32_t>(properties.size()));
  for (const auto& p : properties) {
    char key[5] = {p.key[0], p.key[1], p.key[2], p.key[3], 0};
    char vendor[5] = {p.vendor[0], p.vendor[1], p.vendor[2], p.vendor[3], 0};
    b.U32(MakeFourCC(vendor)).U32(MakeFourCC(key)).U32(0).U32(static_cast<uint32_t>(p.data.size()));
    // The string is made from a range, not from a C string, so zero bytes inside the data are
    // kept.
    b.Text(std::string(p.data.begin(), p.data.end()));
  }
  return b;
}

// Takes a builder that holds one property's data alone, so the alignment counts from the start of
// that data. "OtherMain" with its terminator is 10 bytes and becomes 12.
std::vector<uint8_t> Padded(Bytes b) { return b.Align(4); }

// These three make up the smallest list the scan accepts. The refusal cases leave one out, repeat
// it or replace it, so that each has a single cause.
const Property kKind{"kind", Bytes().Code("8LIZ")};
const Property kName{"name", Padded(Bytes().Pascal("Other...").U8(0))};
const Property kEntry{"wx86", Padded(Bytes().CString("OtherMain"))};

TEST(PluginScan, EntryPointIsTheNameThePropertyListGives) {
  // The source holds no AETE, and the scan must still succeed: without a link in the property list
  // the terminology is not required and the dictionary stays empty.
  MemorySource source;
  source.Add(ResourceName::Text("PIPL"), 16000, PropertyList({kKind, kName, kEntry}));
  PluginInfo info = host::ScanPlugin(source);
  EXPECT_EQ(info.entryPoint, "OtherMain");
  EXPECT_EQ(info.menuName, "Other...");
  EXPECT_EQ(info.category, "");
  EXPECT_FALSE(info.terminology.has_value());
  EXPECT_TRUE(info.dictionary.suites.empty());
}

TEST(PluginScan, TheIdentityIsTheLinkedEventAndTheMenuNameWithoutItsEllipsis) {
  struct Case {
    const char* menuName;
    bool linked;
    host::PluginIdentity identity;
  };
  // One ellipsis is removed, either three dots or the single character U+2026 in UTF-8.
  // "Other...." therefore keeps one dot, and "..." stays whole, since removing it would leave no
  // name. Without a link both codes are 0.
  const Case cases[] = {
      {"Other...", true, {MakeFourCC("clAs"), MakeFourCC("evNt"), "Other"}},
      {"Other\xE2\x80\xA6", true, {MakeFourCC("clAs"), MakeFourCC("evNt"), "Other"}},
      {"Other", false, {0, 0, "Other"}},
      {"Other....", false, {0, 0, "Other."}},
      {"...", false, {0, 0, "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuName);
    PluginInfo info;
    info.menuName = c.menuName;
    if (c.linked)
      info.terminology = host::TerminologyLink{0, MakeFourCC("clAs"), MakeFourCC("evNt"), 0, ""};
    const host::PluginIdentity identity = host::IdentityOf(info);
    EXPECT_EQ(identity.eventClass, c.identity.eventClass);
    EXPECT_EQ(identity.event, c.identity.event);
    EXPECT_EQ(identity.name, c.identity.name);
  }
}

TEST(PluginScan, PropertiesOfOtherVendorsAreIgnored) {
  MemorySource source;
  // Has the same key as kName and stands before it, so a scan that ignored the vendor would either
  // return "Foreign" or find the name twice.
  Property foreignName{"name", Padded(Bytes().Pascal("Foreign").U8(0)), "ABCD"};
  source.Add(ResourceName::Text("PIPL"), 16000, PropertyList({foreignName, kKind, kName, kEntry}));
  EXPECT_EQ(host::ScanPlugin(source).menuName, "Other...");
}

TEST(PluginScan, MalformedOrForeignPropertyListsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pipl;
    const char* fragment;
  };
  // Each case breaks one rule, and the numbers in the fragments come from its bytes. Pascal("Odd")
  // is 4 bytes and with 5 zeros makes the 9 that is not a multiple of 4. The name case announces
  // 40 characters but supplies 3. The last case promises 9 properties and ends after the header,
  // so the first 4-byte read fails.
  const std::vector<Case> cases = {
      {"another kind of plug-in", PropertyList({{"kind", Bytes().Code("8BFM")}, kName, kEntry}),
       "kind '8BFM' is not '8LIZ': not an automation plug-in"},
      {"no kind", PropertyList({kName, kEntry}), "no 'kind' property"},
      {"no menu name", PropertyList({kKind, kEntry}), "no 'name' property"},
      {"no entry point", PropertyList({kKind, kName}), "no 'wx86' property"},
      {"empty entry point", PropertyList({kKind, kName, {"wx86", Bytes().Zeros(4)}}),
       "entry point name is empty"},
      {"entry point without terminator",
       PropertyList({kKind, kName, {"wx86", Bytes().Text("Plug")}}), "no terminating zero byte"},
      {"name longer than its data",
       PropertyList({kKind, {"name", Bytes().U8(40).Text("abc")}, kEntry}), "needs 40 bytes"},
      {"kind twice", PropertyList({kKind, kKind, kName, kEntry}), "appears twice"},
      {"data length not a multiple of 4",
       PropertyList({kKind, {"name", Bytes().Pascal("Odd").Zeros(5)}, kEntry}),
       "data length 9, not a multiple of 4"},
      {"a byte after the last property",
       Bytes()
           .Text([] {
             // A complete, valid list is turned into a string so that one more byte can be
             // appended behind it; the count in its header still says 3.
             auto b = PropertyList({kKind, kName, kEntry});
             return std::string(b.begin(), b.end());
           }())
           .U8(0),
       "1 bytes follow the last of 3 properties"},
      {"list version 1", Bytes().U16(1).U32(1).U32(0), "list version 1 is not 0"},
      {"more properties than bytes", Bytes().U16(1).U32(0).U32(9), "needs 4 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source;
    source.Add(ResourceName::Text("PIPL"), 16000, c.pipl);
    ExpectScanRefused(source, c.fragment);
  }
  // An empty source: the message must name the resource that was looked for.
  ExpectScanRefused(MemorySource(), "no property list PIPL 16000 (language 1033)");
  MemorySource otherLanguage;
  // The list itself is valid and only its language differs, so the scan must not accept another
  // language in place of 1033.
  otherLanguage.Add(ResourceName::Text("PIPL"), 16000, PropertyList({kKind, kName, kEntry}), 1031);
  ExpectScanRefused(otherLanguage, "no property list");
}

// Our module's own resources, changed one way or another.
class PluginScanOfChangedResources : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResFile res(FileBytes(kResFilePath));
    // value() throws if the resource is absent, so the test fails here instead of running its
    // cases on empty bytes. The members own their bytes and outlive res.
    pipl_ = res.Find(ResourceName::Text("PIPL"), ResourceName::Number(16000), 1033).value();
    aete_ = res.Find(ResourceName::Text("AETE"), ResourceName::Number(16000), 1033).value();
  }
  // Takes its arguments by value, so a test can pass the members again and again and they stay
  // unchanged.
  MemorySource Source(std::vector<uint8_t> pipl, std::vector<uint8_t> aete) {
    MemorySource source;
    source.Add(ResourceName::Text("PIPL"), 16000, std::move(pipl));
    source.Add(ResourceName::Text("AETE"), 16000, std::move(aete));
    return source;
  }
  std::vector<uint8_t> pipl_;
  std::vector<uint8_t> aete_;
};

TEST_F(PluginScanOfChangedResources, EveryTruncatedPropertyListIsRefused) {
  // Shows first that the unaltered bytes are accepted, so the refusals below can only come from
  // the cut.
  ExpectOurPlugin(host::ScanPlugin(Source(pipl_, aete_)));
  // Runs from 0 bytes to one byte short of the whole. A cut exactly between two properties must be
  // refused too, which is possible because the header's count promises more than is left.
  for (size_t length = 0; length < pipl_.size(); ++length) {
    SCOPED_TRACE(length);
    ExpectScanRefused(
        Source(std::vector<uint8_t>(pipl_.begin(), pipl_.begin() + static_cast<ptrdiff_t>(length)),
               aete_),
        "PIPL 16000 (language 1033) is malformed");
  }
}

TEST_F(PluginScanOfChangedResources, EveryTruncatedTerminologyIsRefused) {
  for (size_t length = 0; length < aete_.size(); ++length) {
    SCOPED_TRACE(length);
    // The property list is intact, so the scan gets as far as the terminology. At length 0 the
    // resource exists but is empty, and must be called malformed, not absent.
    ExpectScanRefused(
        Source(pipl_,
               std::vector<uint8_t>(aete_.begin(), aete_.begin() + static_cast<ptrdiff_t>(length))),
        "AETE 16000 (language 1033) is malformed");
  }
}

TEST_F(PluginScanOfChangedResources, TerminologyThatDoesNotMatchTheLinkIsRefused) {
  auto trailing = aete_;
  trailing.push_back(0);
  ExpectScanRefused(Source(pipl_, trailing), "1 bytes follow the end of the terminology");

  auto otherEvent = aete_;
  // The offset is the sum of what comes before: 10 bytes of header, 23 and 31 for the suite's name
  // and description, 4 for its ID, 6 for level, version and event count, 19 and 31 for the event's
  // name and description, and 4 for its class. Changing any of those texts in the resource moves
  // it.
  WriteU32(otherEvent, 128, MakeFourCC("zzzz"));  // the event ID
  // The message quotes the IDs of the link, which is unchanged, and not the 'zzzz' now in the
  // terminology.
  ExpectScanRefused(Source(pipl_, otherEvent), "has no event 'qoVr' / 'tzWb'");

  auto otherResource = pipl_;
  // The AETE is still stored under 16000, so this passes only if the scan follows the number in
  // the property list. Like the offset above, 186 depends on the exact layout of the resource.
  WriteU16(otherResource, 186, 16001);  // the terminology resource ID in 'hstm'
  ExpectScanRefused(Source(otherResource, aete_),
                    "terminology AETE 16001 (language 1033), which the module does not have");
}

// Built by hand because the plug-in's own terminology has no classes, comparisons or enumerations
// to read. The four lists of a suite follow one another, each behind its own count, so an empty
// one still takes 2 bytes.
TEST(Terminology, ClassesComparisonsAndEnumerationsAreRead) {
  // clang-format off
  auto bytes = Bytes()
                   .U16(1).U8(1).U8(0).U16(0).U16(0).U16(1)
                   .Pascal("Suite").Pascal("").Code("abcd").U16(1).U16(1)
                   .U16(0)  // no events
                   .U16(1)  // one class
                   .Pascal("picture").Code("Pict").Pascal("a picture")
                   .U16(1).Pascal("width").Code("Wdth").Code("doub").Pascal("").U16(0x8000)
                   .U16(1).Code("Layr").U16(2).Code("indx").Code("name")
                   .U16(1)  // one comparison
                   .Pascal("equals").Code("=   ").Pascal("")
                   .U16(1)  // one enumeration
                   .Code("Intp").U16(2)
                   .Pascal("bicubic").Code("Bcbc").Pascal("")
                   .Pascal("nearest").Code("Nrst").Pascal("")
                   .Data();
  // clang-format on
  auto d = host::ParseTerminology(bytes);
  ASSERT_EQ(d.suites.size(), 1u);
  const auto& s = d.suites[0];
  ASSERT_EQ(s.classes.size(), 1u);
  EXPECT_EQ(s.classes[0].name, "picture");
  ASSERT_EQ(s.classes[0].properties.size(), 1u);
  EXPECT_EQ(s.classes[0].properties[0].propertyClass, MakeFourCC("doub"));
  // The top bit of the 16-bit flags must survive as 0x8000 and not turn into a negative number.
  EXPECT_EQ(s.classes[0].properties[0].flags, 0x8000);
  ASSERT_EQ(s.classes[0].elements.size(), 1u);
  // The key forms keep the order in which they were written.
  EXPECT_EQ(s.classes[0].elements[0].keyForms,
            (std::vector<FourCC>{MakeFourCC("indx"), MakeFourCC("name")}));
  ASSERT_EQ(s.comparisons.size(), 1u);
  EXPECT_EQ(s.comparisons[0].id, MakeFourCC("=   "));
  ASSERT_EQ(s.enumerations.size(), 1u);
  ASSERT_EQ(s.enumerations[0].enumerators.size(), 2u);
  // This is the last enumerator in the data, so it comes out right only if everything before it
  // was read with the correct length.
  EXPECT_EQ(s.enumerations[0].enumerators[1].id, MakeFourCC("Nrst"));
  // The suite has the ID asked for but no events, and the search must return null.
  EXPECT_EQ(d.FindEvent(MakeFourCC("abcd"), MakeFourCC("abcd")), nullptr);
}

}  // namespace
}  // namespace tervane::test
