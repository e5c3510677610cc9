// Rewriting an EXIF block in place: the block then states the new values or
// none, never other ones, its structure survives however its offsets are
// damaged, and no editor touches a byte outside the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/pixels/TiffExif.h"

namespace tervane::host {
namespace {

struct ResolutionCase {
  const char* name;
  std::vector<uint8_t> block;
  std::optional<double> readBack;  // after ExifWithResolution(block, 300)
};

const std::vector<ResolutionCase>& Cases() {
  static const std::vector<ResolutionCase> cases = {
      {"a well-formed block: XResolution 72/1 at 38, inches",
       {0x45, 0x78, 0x69, 0x66, 0x00, 0x00,              // "Exif\0\0"
        0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00,  // II, 42, directory at 8
        0x02, 0x00,                                      // two entries
        0x1a, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00,  // XRes @38
        0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // unit: inch
        0x00, 0x00, 0x00, 0x00,                           // no next directory
        0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},  // 72/1
       300.0},
      // Written in place, the value would rewrite the header's offset of
      // the directory; the entry is emptied instead.
      {"XResolution's value inside the TIFF header",
       {0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
        0x1a, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
       std::nullopt},
      // XResolution at 65 and YResolution at 70 share bytes: the horizontal
      // value, the one read back, is written last.
      {"XResolution and YResolution values overlapping",
       {0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x12, 0x01, 0x03,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x1a, 0x01, 0x05, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x1b, 0x01, 0x05, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x46, 0x00, 0x00, 0x00, 0x28, 0x01, 0x00, 0x03, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
       300.0},
  };
  return cases;
}

TEST(TiffExif, ARewrittenResolutionReadsBackOrIsGoneAndTheStructureSurvives) {
  for (const ResolutionCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> rewritten = ExifWithResolution(c.block, 300.0);
    ASSERT_EQ(rewritten.size(), c.block.size());
    EXPECT_EQ(ExifResolution(rewritten), c.readBack);
    // The orientation, where the block has one, still reads: the header and
    // the directory were not written over.
    EXPECT_EQ(ExifOrientation(rewritten), ExifOrientation(c.block));
  }
}

// A little-endian EXIF block put together from its parts.
class BlockBuilder {
 public:
  explicit BlockBuilder(bool prefix) {
    if (prefix) bytes_ = {'E', 'x', 'i', 'f', 0, 0};
    start_ = bytes_.size();
    Add({'I', 'I', 42, 0});
    Add32(8);
  }
  // A directory of entries {tag, type, count, value}; with `next` its
  // next-directory offset (0) follows the entries.
  void Directory(std::initializer_list<std::initializer_list<uint32_t>> entries, bool next) {
    Add16(static_cast<uint16_t>(entries.size()));
    for (const auto& entry : entries) {
      const uint32_t* e = entry.begin();
      Add16(static_cast<uint16_t>(e[0]));
      Add16(static_cast<uint16_t>(e[1]));
      Add32(e[2]);
      Add32(e[3]);
    }
    if (next) Add32(0);
  }
  void Add(std::initializer_list<uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes); }
  void Add16(uint16_t v) { Add({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void Add32(uint32_t v) {
    Add16(static_cast<uint16_t>(v));
    Add16(static_cast<uint16_t>(v >> 16));
  }
  // Points the header at a first directory elsewhere than at 8.
  void FirstAt(uint32_t offset) {
    for (size_t i = 0; i < 4; ++i) bytes_[start_ + 4 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
};

constexpr uint32_t kOrientationTag = 274;
constexpr uint32_t kGpsTag = 34853;
constexpr uint32_t kShort = 3;
constexpr uint32_t kLong = 4;

// The tags of the first directory of a little-endian block built above.
std::vector<uint16_t> FirstDirectoryTags(const std::vector<uint8_t>& block, bool prefix) {
  const size_t start = prefix ? 6 : 0;
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(block[at] | (block[at + 1] << 8)); };
  const size_t first = start + u16(start + 4);
  std::vector<uint16_t> tags;
  for (size_t i = 0; i < u16(first); ++i) tags.push_back(u16(first + 2 + 12 * i));
  return tags;
}

struct EndCase {
  const char* name;
  std::vector<uint8_t> block;
  bool prefix;
};

// Directories that end where the block ends, without the four bytes of the
// next directory's offset: writers leave them out, and every editor must
// stay inside the block (under AddressSanitizer a byte past it fails).
std::vector<EndCase> EndCases() {
  std::vector<EndCase> cases;
  for (bool prefix : {false, true}) {
    {
      // The GPS directory of one entry last.
      BlockBuilder b(prefix);
      b.Directory({{kOrientationTag, kShort, 1, 6}, {kGpsTag, kLong, 1, 34}}, false);
      b.Directory({{0, 1, 4, 0x00000202}}, false);
      cases.push_back({"GPS directory last, no next offsets", b.Bytes(), prefix});
    }
    {
      // The first directory last, after an empty GPS directory.
      BlockBuilder b(prefix);
      b.FirstAt(10);
      b.Add16(0);  // the GPS directory at 8: no entries, no next offset
      b.Directory({{kOrientationTag, kShort, 1, 6}, {kGpsTag, kLong, 1, 8}}, false);
      cases.push_back({"first directory last, no next offset", b.Bytes(), prefix});
    }
    {
      // 40 bytes without the prefix.
      BlockBuilder b(prefix);
      b.Directory({{kGpsTag, kLong, 1, 38}, {kOrientationTag, kShort, 1, 6}}, true);
      b.Add16(0);  // an empty GPS directory ends the block
      cases.push_back({"an empty GPS directory of two bytes last", b.Bytes(), prefix});
    }
    {
      // Two GPS pointers (a damaged block): neither may stay.
      BlockBuilder b(prefix);
      b.Directory(
          {{kOrientationTag, kShort, 1, 6}, {kGpsTag, kLong, 1, 46}, {kGpsTag, kLong, 1, 60}},
          false);
      b.Directory({{0, 1, 4, 0x00000202}}, false);
      b.Directory({{0, 1, 4, 0x00000303}}, false);
      cases.push_back({"two GPS pointers, directories last", b.Bytes(), prefix});
    }
  }
  return cases;
}

TEST(TiffExif, EditorsStayInsideABlockWhoseDirectoriesEndAtItsEnd) {
  for (const EndCase& c : EndCases()) {
    SCOPED_TRACE(std::string(c.name) + (c.prefix ? ", with the prefix" : ""));
    ASSERT_EQ(ExifOrientation(c.block), 6);
    const std::vector<uint8_t> noGps = ExifWithoutGps(c.block);
    ASSERT_EQ(noGps.size(), c.block.size());
    for (uint16_t tag : FirstDirectoryTags(noGps, c.prefix)) EXPECT_NE(tag, kGpsTag);
    EXPECT_EQ(ExifOrientation(noGps), 6);
    const std::vector<uint8_t> upright = ExifWithOrientation(c.block, 1);
    ASSERT_EQ(upright.size(), c.block.size());
    EXPECT_EQ(ExifOrientation(upright), 1);
    EXPECT_EQ(ExifWithResolution(c.block, 300.0).size(), c.block.size());
    EXPECT_EQ(ExifWithPixelSize(c.block, 10, 20).size(), c.block.size());
  }
}

// A damaged block holding XResolution three times, two of them with values
// that overlap (found by the fuzz target): writing one spoiled the other, and
// the block read back with a resolution the file does not have. Now it states
// the one written or none.
TEST(TiffExif, RepeatedResolutionEntriesThatOverlapStateTheOneWrittenOrNone) {
  const std::vector<uint8_t> block = {
      0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08,
      0x00, 0x05, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
      0x01, 0x1a, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 0x1a,
      0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x51, 0x01, 0x28, 0x00, 0x03,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 0x1a, 0x00, 0x05, 0x25, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x4a, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x87, 0x69};
  const std::optional<double> back = host::ExifResolution(host::ExifWithResolution(block, 300.0));
  EXPECT_TRUE(!back || *back == 300.0) << *back;
}

}  // namespace
}  // namespace tervane::host
