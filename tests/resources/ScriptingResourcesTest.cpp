// The property list and the terminology, byte for byte at their offsets, as
// the resource compiler wrote them into TervaneImageSize.res.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

using host::ResFile;
using host::ResourceName;

enum class Kind { U8, U16, U32, Code, Text };

// Offsets are written out although they follow from the sizes, which lets ExpectFields check the
// table against itself as well as against the resource.
struct Field {
  size_t offset;
  Kind kind;
  uint32_t number;   // U8, U16, U32
  const char* text;  // Code, Text
  const char* name;
};

size_t FieldSize(const Field& f) {
  switch (f.kind) {
    case Kind::U8:
      return 1;
    case Kind::U16:
      return 2;
    case Kind::U32:
      return 4;
    case Kind::Code:
      return 4;
    case Kind::Text:
      // Counts the characters without a terminator, so length bytes and closing zeros need fields
      // of their own. "PluginMain" at 146 takes 10 bytes, and its zero is a separate field at 156.
      return std::strlen(f.text);
  }
  return 0;
}

// Checks every field at its offset and that the fields cover the resource
// from its first byte to its last, with nothing between them.
void ExpectFields(std::span<const uint8_t> bytes, const std::vector<Field>& fields, size_t total) {
  // ASSERT leaves this function but not the calling test. The sizes must agree before any field is
  // read.
  ASSERT_EQ(bytes.size(), total);
  // One past the last byte covered so far, which is where the next field has to begin.
  size_t end = 0;
  for (const auto& f : fields) {
    SCOPED_TRACE(std::string(f.name) + " at offset " + std::to_string(f.offset));
    EXPECT_EQ(f.offset, end) << "the table leaves a gap or overlaps";
    // Continues from the field's own offset rather than from the running sum, so one wrong offset
    // isn't reported again for every later field.
    end = f.offset + FieldSize(f);
    // Has to come before the reads below, which index the span without checks.
    ASSERT_LE(end, bytes.size());
    switch (f.kind) {
      case Kind::U8:
        EXPECT_EQ(bytes[f.offset], f.number);
        break;
      case Kind::U16:
        EXPECT_EQ(ReadU16(bytes, f.offset), f.number);
        break;
      case Kind::U32:
        EXPECT_EQ(ReadU32(bytes, f.offset), f.number);
        break;
      case Kind::Code: {
        // A little-endian code whose first character is its high byte: the
        // file reads it backwards.
        char text[5];
        // f.text is a plain pointer, so its four characters and zero are copied into an array of
        // five, the form that Bytes::Code passes to MakeFourCC too.
        std::memcpy(text, f.text, 5);
        EXPECT_EQ(ReadU32(bytes, f.offset), MakeFourCC(text));
        std::string stored(bytes.begin() + static_cast<ptrdiff_t>(f.offset),
                           bytes.begin() + static_cast<ptrdiff_t>(f.offset + 4));
        std::string code(f.text, 4);
        // Checks the raw bytes once more without ReadU32 or MakeFourCC, so a matching mistake in
        // those two can't hide a wrong byte order. "kind" must be stored as "dnik".
        EXPECT_EQ(stored, std::string(code.rbegin(), code.rend()));
        break;
      }
      case Kind::Text:
        // end has already moved past this field, so the range is exactly its text.
        EXPECT_EQ(std::string(bytes.begin() + static_cast<ptrdiff_t>(f.offset),
                              bytes.begin() + static_cast<ptrdiff_t>(end)),
                  f.text);
        break;
    }
  }
  // Catches a table that stops early, which the checks inside the loop can't notice.
  EXPECT_EQ(end, total) << "the table ends before the resource";
}

// The .res file is parsed once for the suite, and the tests share the reader for lookups.
class ScriptingResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { res_ = new ResFile(FileBytes(kResFilePath)); }
  static void TearDownTestSuite() {
    delete res_;
    res_ = nullptr;
  }
  // A missing resource is reported here and comes back as an empty vector. The test carries on, so
  // callers check the size before they index into it.
  static std::vector<uint8_t> Resource(const char* type) {
    auto bytes = res_->Find(ResourceName::Text(type), ResourceName::Number(16000), 1033);
    EXPECT_TRUE(bytes.has_value()) << type << " 16000 is missing";
    return bytes.value_or(std::vector<uint8_t>{});
  }
  static ResFile* res_;
};
ResFile* ScriptingResources::res_ = nullptr;

TEST_F(ScriptingResources, PropertyListHasEveryFieldAtItsOffset) {
  // After a 10-byte header, each property has 16 bytes of vendor, key, ID and length, then its
  // data. The length includes the padding: for 'name' it is 1 length byte + 21 characters + 1 zero
  // + 1 padding byte = 24. 'catg' has 22 characters and reaches 24 without padding.
  const std::vector<Field> fields = {
      {0, Kind::U16, 1, nullptr, "reserved"},
      {2, Kind::U32, 0, nullptr, "list version"},
      {6, Kind::U32, 7, nullptr, "number of properties"},
      // 'kind'
      {10, Kind::Code, 0, "8BIM", "kind: vendor"},
      {14, Kind::Code, 0, "kind", "kind: key"},
      {18, Kind::U32, 0, nullptr, "kind: ID"},
      {22, Kind::U32, 4, nullptr, "kind: length"},
      {26, Kind::Code, 0, "8LIZ", "kind: automation plug-in"},
      // 'name'
      {30, Kind::Code, 0, "8BIM", "name: vendor"},
      {34, Kind::Code, 0, "name", "name: key"},
      {38, Kind::U32, 0, nullptr, "name: ID"},
      {42, Kind::U32, 24, nullptr, "name: length"},
      {46, Kind::U8, 21, nullptr, "name: string length"},
      {47, Kind::Text, 0, "Tervane Image Size...", "name: text"},
      {68, Kind::U8, 0, nullptr, "name: zero byte"},
      {69, Kind::U8, 0, nullptr, "name: padding"},
      // 'catg'
      {70, Kind::Code, 0, "8BIM", "catg: vendor"},
      {74, Kind::Code, 0, "catg", "catg: key"},
      {78, Kind::U32, 0, nullptr, "catg: ID"},
      {82, Kind::U32, 24, nullptr, "catg: length"},
      {86, Kind::U8, 22, nullptr, "catg: string length"},
      {87, Kind::Text, 0, "Orvelle Software Group", "catg: text"},
      {109, Kind::U8, 0, nullptr, "catg: zero byte"},
      // 'vers'
      {110, Kind::Code, 0, "8BIM", "vers: vendor"},
      {114, Kind::Code, 0, "vers", "vers: key"},
      {118, Kind::U32, 0, nullptr, "vers: ID"},
      {122, Kind::U32, 4, nullptr, "vers: length"},
      {126, Kind::U32, 0x00010000, nullptr, "vers: 1.0"},
      // 'wx86'
      {130, Kind::Code, 0, "8BIM", "wx86: vendor"},
      {134, Kind::Code, 0, "wx86", "wx86: key"},
      {138, Kind::U32, 0, nullptr, "wx86: ID"},
      {142, Kind::U32, 12, nullptr, "wx86: length"},
      {146, Kind::Text, 0, "PluginMain", "wx86: entry point"},
      {156, Kind::U8, 0, nullptr, "wx86: terminator"},
      {157, Kind::U8, 0, nullptr, "wx86: padding"},
      // 'hstm'
      {158, Kind::Code, 0, "8BIM", "hstm: vendor"},
      {162, Kind::Code, 0, "hstm", "hstm: key"},
      {166, Kind::U32, 0, nullptr, "hstm: ID"},
      {170, Kind::U32, 56, nullptr, "hstm: length"},
      {174, Kind::U32, 0, nullptr, "hstm: version"},
      {178, Kind::Code, 0, "qoVr", "hstm: class ID"},
      {182, Kind::Code, 0, "tzWb", "hstm: event ID"},
      {186, Kind::U16, 16000, nullptr, "hstm: terminology resource ID"},
      {188, Kind::Text, 0, "Orvelle Software Group Tervane Image Size", "hstm: scope"},
      {229, Kind::U8, 0, nullptr, "hstm: scope terminator"},
      // 'enbl'
      {230, Kind::Code, 0, "8BIM", "enbl: vendor"},
      {234, Kind::Code, 0, "enbl", "enbl: key"},
      {238, Kind::U32, 0, nullptr, "enbl: ID"},
      {242, Kind::U32, 8, nullptr, "enbl: length"},
      {246, Kind::Text, 0, "true", "enbl: condition"},
      {250, Kind::U8, 0, nullptr, "enbl: terminator"},
      {251, Kind::U8, 0, nullptr, "enbl: padding"},
      {252, Kind::U8, 0, nullptr, "enbl: padding"},
      {253, Kind::U8, 0, nullptr, "enbl: padding"},
  };
  // 254 is the 10-byte header, 7 * 16 bytes of property headers and 132 bytes of data.
  ExpectFields(Resource("PIPL"), fields, 254);
}

// Walks the list as a reader would, using the stored lengths to find the next property, where the
// test above relies on fixed offsets.
TEST_F(ScriptingResources, PropertiesArePaddedToFourAndFollowOneAnother) {
  auto pipl = Resource("PIPL");
  // Covers the header, including the count read at offset 6.
  ASSERT_GE(pipl.size(), 10u);
  // The order counts, since the keys are compared one by one along the walk.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"kind", 4},  {"name", 24}, {"catg", 24}, {"vers", 4},
      {"wx86", 12}, {"hstm", 56}, {"enbl", 8}};
  ASSERT_EQ(ReadU32(pipl, 6), expected.size());
  // The first property follows 2 reserved bytes, the 4-byte version and the 4-byte count.
  size_t at = 10;
  for (const auto& [key, length] : expected) {
    SCOPED_TRACE(key);
    // The whole 16-byte property header must be there before its fields are read; a wrong stored
    // length would otherwise lead past the end.
    ASSERT_LE(at + 16, pipl.size());
    std::string stored(pipl.begin() + static_cast<ptrdiff_t>(at + 4),
                       pipl.begin() + static_cast<ptrdiff_t>(at + 8));
    // The key is stored backwards, so it is reversed before the comparison.
    EXPECT_EQ(std::string(stored.rbegin(), stored.rend()), key);
    EXPECT_EQ(ReadU32(pipl, at), MakeFourCC("8BIM")) << "vendor";
    EXPECT_EQ(ReadU32(pipl, at + 8), 0u) << "property ID";
    // The stored length drives the walk, not the expected one, so a wrong value also throws off
    // the properties after it.
    uint32_t dataLength = ReadU32(pipl, at + 12);
    EXPECT_EQ(dataLength, length);
    EXPECT_EQ(dataLength % 4, 0u);
    at += 16 + dataLength;  // the next property starts right after the padding
  }
  // The last property starts at 230 and ends at 230 + 16 + 8 = 254, with nothing behind it.
  EXPECT_EQ(at, pipl.size());
}

TEST_F(ScriptingResources, TerminologyHasEveryFieldAtItsOffsetWithoutPadding) {
  // Strings have a length byte and no terminator, and nothing is aligned, so numbers and codes may
  // start at odd offsets such as 137 and 139. An empty description is a single zero byte. Each
  // named parameter takes 12 bytes plus its name: "Width" runs from 148 to 165, which is 12 + 5.
  const std::vector<Field> fields = {
      {0, Kind::U16, 1, nullptr, "reserved"},
      {2, Kind::U8, 1, nullptr, "major version"},
      {3, Kind::U8, 0, nullptr, "minor version"},
      {4, Kind::U16, 0, nullptr, "language code"},
      {6, Kind::U16, 0, nullptr, "script code"},
      {8, Kind::U16, 1, nullptr, "number of suites"},
      {10, Kind::U8, 22, nullptr, "suite name length"},
      {11, Kind::Text, 0, "Orvelle Software Group", "suite name"},
      {33, Kind::U8, 30, nullptr, "suite description length"},
      {34, Kind::Text, 0, "Tervane image resizing plug-in", "suite description"},
      {64, Kind::Code, 0, "qoVr", "suite ID"},
      {68, Kind::U16, 1, nullptr, "suite level"},
      {70, Kind::U16, 1, nullptr, "suite version"},
      {72, Kind::U16, 1, nullptr, "number of events"},
      {74, Kind::U8, 18, nullptr, "event name length"},
      {75, Kind::Text, 0, "Tervane Image Size", "event name"},
      {93, Kind::U8, 30, nullptr, "event description length"},
      {94, Kind::Text, 0, "Tervane image resizing plug-in", "event description"},
      {124, Kind::Code, 0, "qoVr", "event class"},
      {128, Kind::Code, 0, "tzWb", "event ID"},
      {132, Kind::Code, 0, "null", "reply type"},
      {136, Kind::U8, 0, nullptr, "reply description: empty"},
      {137, Kind::U16, 0, nullptr, "reply flags"},
      {139, Kind::Code, 0, "#ImR", "direct parameter type"},
      {143, Kind::U8, 0, nullptr, "direct parameter description: empty"},
      {144, Kind::U16, 0xB000, nullptr, "direct parameter flags"},
      {146, Kind::U16, 7, nullptr, "number of other parameters"},
      {148, Kind::U8, 5, nullptr, "Width: name length"},
      {149, Kind::Text, 0, "Width", "Width: name"},
      {154, Kind::Code, 0, "Wdth", "Width: key"},
      {158, Kind::Code, 0, "doub", "Width: type"},
      {162, Kind::U8, 0, nullptr, "Width: description"},
      {163, Kind::U16, 0, nullptr, "Width: flags"},
      {165, Kind::U8, 6, nullptr, "Height: name length"},
      {166, Kind::Text, 0, "Height", "Height: name"},
      {172, Kind::Code, 0, "Hght", "Height: key"},
      {176, Kind::Code, 0, "doub", "Height: type"},
      {180, Kind::U8, 0, nullptr, "Height: description"},
      {181, Kind::U16, 0, nullptr, "Height: flags"},
      {183, Kind::U8, 10, nullptr, "Resolution: name length"},
      {184, Kind::Text, 0, "Resolution", "Resolution: name"},
      {194, Kind::Code, 0, "Rslt", "Resolution: key"},
      {198, Kind::Code, 0, "doub", "Resolution: type"},
      {202, Kind::U8, 0, nullptr, "Resolution: description"},
      {203, Kind::U16, 0, nullptr, "Resolution: flags"},
      {205, Kind::U8, 14, nullptr, "Percent / step: name length"},
      {206, Kind::Text, 0, "Percent / step", "Percent / step: name"},
      {220, Kind::Code, 0, "kqS%", "Percent / step: key"},
      {224, Kind::Code, 0, "long", "Percent / step: type"},
      {228, Kind::U8, 0, nullptr, "Percent / step: description"},
      {229, Kind::U16, 0, nullptr, "Percent / step: flags"},
      {231, Kind::U8, 5, nullptr, "Steps: name length"},
      {232, Kind::Text, 0, "Steps", "Steps: name"},
      {237, Kind::Code, 0, "kqS#", "Steps: key"},
      {241, Kind::Code, 0, "long", "Steps: type"},
      {245, Kind::U8, 0, nullptr, "Steps: description"},
      {246, Kind::U16, 0, nullptr, "Steps: flags"},
      {248, Kind::U8, 21, nullptr, "Constrain Proportions: name length"},
      {249, Kind::Text, 0, "Constrain Proportions", "Constrain Proportions: name"},
      {270, Kind::Code, 0, "kqCP", "Constrain Proportions: key"},
      {274, Kind::Code, 0, "bool", "Constrain Proportions: type"},
      {278, Kind::U8, 0, nullptr, "Constrain Proportions: description"},
      {279, Kind::U16, 0, nullptr, "Constrain Proportions: flags"},
      {281, Kind::U8, 9, nullptr, "Fit Image: name length"},
      {282, Kind::Text, 0, "Fit Image", "Fit Image: name"},
      {291, Kind::Code, 0, "kqFI", "Fit Image: key"},
      {295, Kind::Code, 0, "bool", "Fit Image: type"},
      {299, Kind::U8, 0, nullptr, "Fit Image: description"},
      {300, Kind::U16, 0, nullptr, "Fit Image: flags"},
      {302, Kind::U16, 0, nullptr, "number of classes"},
      {304, Kind::U16, 0, nullptr, "number of comparison operators"},
      {306, Kind::U16, 0, nullptr, "number of enumerations"},
  };
  // The seven parameters take 7 * 12 + 70 bytes of names and end at 302; three 16-bit counts of
  // zero bring the total to 308.
  ExpectFields(Resource("AETE"), fields, 308);
}

// Finds the suite ID by following the length bytes, as a reader of the resource has to, instead of
// using a fixed offset.
TEST_F(ScriptingResources, SuiteIdFollowsTheSuiteDescriptionsLastCharacter) {
  auto aete = Resource("AETE");
  // Keeps the length bytes and the suite ID at 64 to 67 within the data when the lengths are as
  // expected.
  ASSERT_GT(aete.size(), 70u);
  // 10 is the offset of the name's length byte, so with 22 characters the description's length
  // byte is at 10 + 1 + 22 = 33.
  size_t description = 10 + 1 + aete[10];  // after the suite name
  // Same step again: 33 + 1 + 30 = 64.
  size_t suiteId = description + 1 + aete[description];
  EXPECT_EQ(suiteId, 64u);
  // A padding or zero byte between the description and the ID would turn up here in place of the
  // letter.
  EXPECT_EQ(aete[suiteId - 1], 'n');  // the last character of "...plug-in"
  EXPECT_EQ(ReadU32(aete, suiteId), MakeFourCC("qoVr"));
}

TEST_F(ScriptingResources, FoundByTypeNameAndIdOnlyWithLanguage1033) {
  for (const char* type : {"PIPL", "AETE"}) {
    SCOPED_TRACE(type);
    // Find returns an optional, which counts as true when it holds a value, even an empty vector.
    EXPECT_TRUE(res_->Find(ResourceName::Text(type), ResourceName::Number(16000), 1033));
    // Language 0 isn't a wildcard: it has to match the stored language like any other value.
    EXPECT_FALSE(res_->Find(ResourceName::Text(type), ResourceName::Number(16000), 0));
    EXPECT_FALSE(res_->Find(ResourceName::Text(type), ResourceName::Number(16000), 1031));
    // Ids are counted per type: the same file does have a 16001, but it is a dialog.
    EXPECT_FALSE(res_->Find(ResourceName::Text(type), ResourceName::Number(16001), 1033));
  }
}

}  // namespace
}  // namespace tervane::test
