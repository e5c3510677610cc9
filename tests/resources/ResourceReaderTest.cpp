// The resource reader over .res files and PE modules: lookups, and refusals of
// malformed files without reading past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "host/resources/PluginScan.h"
#include "host/resources/Templates.h"
#include "host/resources/Terminology.h"
#include "tests/resources/ResourceTestSupport.h"

namespace tervane::test {
namespace {

using host::PeModule;
using host::ResFile;
using host::ResourceFormatError;
using host::ResourceName;
using host::ResourceTable;

using Key = std::tuple<bool, uint16_t, std::u16string, bool, uint16_t, std::u16string, uint16_t>;

// The key holds both halves of the type and id names plus the language, so two maps are equal when
// both tables list the same resources with the same bytes. A listed resource that Find can't
// return is kept with empty bytes, which makes it differ from a table that does return its data.
std::map<Key, std::vector<uint8_t>> Contents(const ResourceTable& table) {
  std::map<Key, std::vector<uint8_t>> out;
  for (const auto& e : table.Entries()) {
    auto bytes = table.Find(e.type, e.id, e.language);
    out[{e.type.isNumber, e.type.number, e.type.text, e.id.isNumber, e.id.number, e.id.text,
         e.language}] = bytes.value_or(std::vector<uint8_t>{});
  }
  return out;
}

// Runs `make`, which must throw ResourceFormatError with `fragment` in its
// message.
void ExpectRefused(const std::function<void()>& make, const std::string& fragment) {
  // Other exception types pass through to the calling test, so a reader that fails in some
  // unplanned way isn't mistaken for a refusal.
  try {
    make();
    ADD_FAILURE() << "accepted; expected a refusal mentioning \"" << fragment << "\"";
  } catch (const ResourceFormatError& e) {
    EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
  }
}

// Decodes whatever a table holds, as the host would; only the readers' own
// refusals may come out.
void DecodeEverything(const ResourceTable& table) {
  // The decoded values are dropped; what counts is which exceptions come out. Errors from
  // Entries() itself aren't caught here and reach the caller.
  for (const auto& e : table.Entries()) {
    // The decoders called below take a numeric id, so resources with a named id are passed over.
    if (!e.id.isNumber) continue;
    uint16_t id = e.id.number;
    // The try block sits inside the loop, so one refused resource doesn't keep the later ones from
    // being decoded.
    try {
      if (e.type == ResourceName::Number(host::resource_type::kDialog)) {
        host::LoadDialogTemplate(table, id, e.language);
      } else if (e.type == ResourceName::Number(host::resource_type::kMenu)) {
        host::LoadMenuTemplate(table, id, e.language);
      } else if (e.type == ResourceName::Number(host::resource_type::kString)) {
        for (unsigned slot = 0; slot < 16; ++slot) {
          // A string block holds 16 strings, and block n starts at string (n - 1) * 16: block 1001
          // gives 16000 to 16015. For a corrupted block id of 0 the unsigned subtraction wraps,
          // and the cast leaves 0xFFF0 to 0xFFFF, which is well defined.
          host::LoadString(table, static_cast<uint16_t>((unsigned{id} - 1) * 16 + slot),
                           e.language);
        }
      } else if (e.type == ResourceName::Number(host::resource_type::kGroupIcon)) {
        host::LoadIcon(table, id, e.language);
      } else if (host::ResourceNamesMatch(e.type, ResourceName::Text("PIPL"))) {
        host::ScanPlugin(table, id, e.language);
      }
    } catch (const ResourceFormatError&) {
    } catch (const host::PluginScanError&) {
    }
  }
}

// Both files are read once for the whole suite and handed out as const references. Tests that
// alter or shorten a file do so on a copy, so no test depends on what another did before it.
class ResourceReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resBytes_ = new std::vector<uint8_t>(FileBytes(kResFilePath));
    peBytes_ = new std::vector<uint8_t>(FileBytes(kFixtureModulePath));
  }
  static void TearDownTestSuite() {
    delete resBytes_;
    delete peBytes_;
  }
  // Valid between SetUpTestSuite and TearDownTestSuite, since the pointer is dereferenced without
  // a check.
  static const std::vector<uint8_t>& Res() { return *resBytes_; }
  static const std::vector<uint8_t>& Pe() { return *peBytes_; }

  // Offsets in the fixture module, found the plain way.
  struct PeLayout {
    size_t optionalHeader;
    size_t resourceDirectoryEntry;  // RVA and size in the data directories
    size_t rsrc;                    // the resource directory in the file
  };
  // Walks the PE headers without using PeModule, so the places the tests corrupt don't depend on
  // the reader under test. The fixed offsets fit a PE32 module, which the first test confirms for
  // the fixture.
  static PeLayout Layout(const std::vector<uint8_t>& b) {
    // The DOS header keeps the file offset of the PE signature at 0x3C.
    size_t pe = ReadU32(b, 0x3C);
    // Skips the 4-byte signature and the 20-byte file header.
    size_t optional = pe + 24;
    // In PE32 the data directories start 96 bytes into the optional header and take 8 bytes each;
    // the resource directory has index 2, so its entry lies at optional + 112.
    size_t dataDirectory = optional + 96 + 2 * 8;
    uint32_t rva = ReadU32(b, dataDirectory);
    // The section table follows the optional header, whose size is stored in the file header at pe
    // + 20.
    size_t sections = optional + ReadU16(b, pe + 20);
    for (size_t i = 0; i < ReadU16(b, pe + 6); ++i) {
      // A section header is 40 bytes long, with the virtual address at 12, the raw size at 16 and
      // the file offset of the raw data at 20.
      size_t s = sections + i * 40;
      uint32_t va = ReadU32(b, s + 12);
      if (rva >= va && rva < va + ReadU32(b, s + 16)) {
        // Turns the RVA into a file offset. With a section at RVA 0x1000 whose data starts at
        // 0x200 in the file, RVA 0x1010 becomes 0x210.
        return {optional, dataDirectory, ReadU32(b, s + 20) + (rva - va)};
      }
    }
    // ADD_FAILURE doesn't stop the test, so the caller goes on with offsets of zero after this
    // failure.
    ADD_FAILURE() << "no section holds the resources";
    return {};
  }

  static std::vector<uint8_t>* resBytes_;
  static std::vector<uint8_t>* peBytes_;
};
std::vector<uint8_t>* ResourceReader::resBytes_ = nullptr;
std::vector<uint8_t>* ResourceReader::peBytes_ = nullptr;

TEST_F(ResourceReader, ResFileAndPeModuleHoldTheSameResourcesByteForByte) {
  ResFile res(Res());
  PeModule pe(Pe());
  // 0x014C is the PE machine code of 32-bit x86.
  EXPECT_EQ(pe.Machine(), 0x014C);
  EXPECT_FALSE(pe.IsPe32Plus());
  auto inRes = Contents(res);
  EXPECT_EQ(inRes.size(), 11u);  // PIPL, AETE, 2 dialogs, 4 menus, 1 string block, 2 icons
  // One comparison covers names, ids, languages and data, because the maps hold all of them.
  EXPECT_EQ(Contents(pe), inRes);
}

TEST_F(ResourceReader, FindsByNamedOrNumberedTypeIdAndLanguage) {
  struct Case {
    ResourceName type;
    uint16_t id;
    uint16_t language;
    bool found;
  };
  // The rows with language 1031 and 0 pin down that a lookup doesn't fall back to the 1033 entry
  // that exists under the same type and id.
  const std::vector<Case> cases = {
      {ResourceName::Text("PIPL"), 16000, 1033, true},
      {ResourceName::Text("pipl"), 16000, 1033, true},  // names compare without case
      {ResourceName::Text("AETE"), 16000, 1033, true},
      {ResourceName::Number(host::resource_type::kDialog), 16000, 1033, true},
      {ResourceName::Number(host::resource_type::kDialog), 16001, 1033, true},
      {ResourceName::Number(host::resource_type::kDialog), 16002, 1033, false},
      {ResourceName::Number(host::resource_type::kDialog), 16000, 1031, false},
      {ResourceName::Number(host::resource_type::kDialog), 16000, 0, false},
      {ResourceName::Text("DIALOG"), 16000, 1033, false},  // a name is not the number
      {ResourceName::Text("PIPLS"), 16000, 1033, false},
      {ResourceName::Number(host::resource_type::kIcon), 1, 1033, true},
      {ResourceName::Number(host::resource_type::kIcon), 2, 1033, false},
  };
  ResFile res(Res());
  PeModule pe(Pe());
  // The casts give both addresses one pointer type, without which the braced list has no common
  // element type to loop over.
  for (const ResourceTable* table :
       {static_cast<const ResourceTable*>(&res), static_cast<const ResourceTable*>(&pe)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(host::ResourceNameText(c.type) + " " + std::to_string(c.id) + " " +
                   std::to_string(c.language));
      EXPECT_EQ(table->Find(c.type, ResourceName::Number(c.id), c.language).has_value(), c.found);
    }
  }
}

TEST_F(ResourceReader, TruncatedResFileIsRefusedUnlessItEndsAfterARecord) {
  ResFile whole(Res());
  // A prefix that ends after a record's data (with or without its padding) is
  // a valid, shorter file.
  std::vector<std::pair<size_t, size_t>> validEnds = {{32, 32}};
  // The pair already in the list stands for the 32-byte empty entry alone: a file of 32 bytes is
  // accepted, one of 31 is refused.
  for (const auto& e : whole.Entries()) {
    size_t end = e.offset + e.size;
    // Rounds up to the next multiple of 4. Data ending at 70 makes prefixes of 70, 71 and 72 bytes
    // valid; data ending at 72 leaves just 72.
    validEnds.push_back({end, (end + 3) & ~size_t{3}});
  }
  // Stops one byte short of the full length, so every prefix tried really is cut.
  for (size_t length = 0; length < Res().size(); ++length) {
    std::vector<uint8_t> prefix(Res().begin(), Res().begin() + static_cast<ptrdiff_t>(length));
    bool valid = std::any_of(validEnds.begin(), validEnds.end(),
                             [&](auto r) { return length >= r.first && length <= r.second; });
    if (valid) {
      EXPECT_NO_THROW(ResFile{prefix}) << length;
    } else {
      EXPECT_THROW(ResFile{prefix}, ResourceFormatError) << length;
    }
  }
}

TEST_F(ResourceReader, TruncatedPeModuleIsRefusedOrReadsTheSameResources) {
  PeModule whole(Pe());
  auto expected = Contents(whole);
  size_t lastData = 0;
  // Takes the highest end rather than the last entry's, so the result doesn't depend on the order
  // in which Entries() lists the resources.
  for (const auto& e : whole.Entries()) lastData = std::max(lastData, e.offset + e.size);
  for (size_t length = 0; length < Pe().size(); ++length) {
    std::vector<uint8_t> prefix(Pe().begin(), Pe().begin() + static_cast<ptrdiff_t>(length));
    // A cut here takes at least one byte of some resource's data, so opening has to fail.
    if (length < lastData) {
      EXPECT_THROW(PeModule{prefix}, ResourceFormatError) << length;
      continue;
    }
    // From here on just bytes behind the last resource's data are missing. The reader may still
    // refuse the file, but if it opens, its contents must equal those of the whole module.
    try {
      PeModule shorter(prefix);
      EXPECT_EQ(Contents(shorter), expected) << length;
    } catch (const ResourceFormatError&) {
    }
  }
}

TEST_F(ResourceReader, CorruptedBytesAreRefusedOrReadWithinTheFile) {
  // Every byte of both files, set to a few telling values: the readers and
  // decoders either refuse or read what is there. Run under AddressSanitizer,
  // this also shows that nothing reads past the end.
  for (const std::vector<uint8_t>* file : {&Res(), &Pe()}) {
    // Comparing addresses works because Pe() returns a reference to the same vector on each call.
    bool isPe = file == &Pe();
    size_t refused = 0;
    size_t read = 0;
    for (size_t at = 0; at < file->size(); ++at) {
      // The last value flips the top bit of the byte. A value may equal the byte already there;
      // the file is then unchanged and counts as read.
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F},
                            static_cast<uint8_t>((*file)[at] ^ 0x80)}) {
        std::vector<uint8_t> bytes = *file;
        bytes[at] = value;
        try {
          if (isPe) {
            // The temporary table lives until the end of this statement, long enough for
            // DecodeEverything to use it by reference.
            DecodeEverything(PeModule(std::move(bytes)));
          } else {
            DecodeEverything(ResFile(std::move(bytes)));
          }
          ++read;
        } catch (const ResourceFormatError&) {
          // Counts refusals on opening or listing a table. Those of the individual decoders are
          // swallowed in DecodeEverything, so such a file still counts as read.
          ++refused;
        } catch (const std::exception& e) {
          ADD_FAILURE() << (isPe ? "PE" : "res") << " byte " << at << " = " << int{value}
                        << ": not a format error: " << e.what();
        }
      }
    }
    // Both outcomes occur: headers and lengths are checked, and bytes of
    // the payload that no reader interprets are read through.
    EXPECT_GT(refused, 0u) << (isPe ? "PE" : "res");
    EXPECT_GT(read, 0u) << (isPe ? "PE" : "res");
  }
}

TEST_F(ResourceReader, MalformedResFilesAreRefusedWithAClearError) {
  // Within a record the data size is at +0, the header size at +4 and the type at +8, which is
  // where the cases below write.
  size_t second = 32;  // the first resource's record, after the empty entry
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"empty entry with data", [](auto& b) { WriteU32(b, 0, 4); }, "empty entry"},
      {"header size too big", [&](auto& b) { WriteU32(b, second + 4, 0x10000); }, "header size"},
      {"header size too small", [&](auto& b) { WriteU32(b, second + 4, 8); }, "header size"},
      {"data past the end", [&](auto& b) { WriteU32(b, second, 0x7FFFFFF0); }, "data size"},
      {"type name without terminator",
       [&](auto& b) {
         // Cuts the file 14 bytes into the record. The type name then consists of three letters
         // filling the last 6 bytes, and the search for its zero runs into the end of the file.
         b.resize(second + 14);
         WriteU32(b, second + 8, 0x00410041);  // "AA", then the end
         WriteU16(b, second + 12, 0x0041);
       },
       "no terminating zero"},
      {"record duplicated",
       [&](auto& b) {
         // A record is its header followed by its data, so both sizes are added, then rounded up
         // to take in the padding.
         size_t end = second + ReadU32(b, second + 4) + ReadU32(b, second);
         end = (end + 3) & ~size_t{3};
         // The copy is needed because a vector can't insert a range of its own elements into
         // itself.
         std::vector<uint8_t> record(b.begin() + static_cast<ptrdiff_t>(second),
                                     b.begin() + static_cast<ptrdiff_t>(end));
         b.insert(b.end(), record.begin(), record.end());
       },
       "appears twice"},
      {"nothing at all", [](auto& b) { b.clear(); }, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that changes don't add up.
    std::vector<uint8_t> bytes = Res();
    c.change(bytes);
    ExpectRefused([&] { ResFile{bytes}; }, c.fragment);
  }
  ExpectRefused([&] { ResFile{Pe()}; }, "PE module");
}

TEST_F(ResourceReader, MalformedPeModulesAreRefusedWithAClearError) {
  // The offsets come from the intact module. They hold for the changed copies too, since the cases
  // overwrite bytes in place and don't move any.
  PeLayout layout = Layout(Pe());
  size_t pe = ReadU32(Pe(), 0x3C);
  // The first entry of the root directory (the first type) and, through it,
  // the first data entry.
  size_t rootEntry = layout.rsrc + 16;
  // A directory entry has its name or id at +0 and an offset at +4, counted from the start of the
  // resource directory. The top bit marks a subdirectory and is masked off: 0x80000058 leads to
  // rsrc + 0x58.
  auto subdirectory = [&](const std::vector<uint8_t>& b, size_t entry) {
    return layout.rsrc + (ReadU32(b, entry + 4) & 0x7FFFFFFF);
  };
  size_t nameDir = subdirectory(Pe(), rootEntry);
  // The tree goes from type to name to language. Adding 16 skips a directory's header and lands on
  // its first entry.
  size_t languageDir = subdirectory(Pe(), nameDir + 16);
  // An entry at the language level leads to a data entry, so its top bit is clear and no mask is
  // needed. The data entry holds the RVA at +0 and the size at +4.
  size_t dataEntry = layout.rsrc + ReadU32(Pe(), languageDir + 16 + 4);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* fragment;
  };
  // The top bit explains several values. 0x80000000 is a subdirectory at offset 0, the root
  // itself; 0x00000010 lacks the bit and so means data where a directory belongs; 0x8FFFFFF0 in
  // the name field means a name string at offset 0x0FFFFFF0.
  const std::vector<Case> cases = {
      {"no MZ", [](auto& b) { b[0] = 'X'; }, "not a PE module"},
      {"PE header past the end", [](auto& b) { WriteU32(b, 0x3C, 0x7FFFFFF0); }, "PE header"},
      {"no PE signature", [pe](auto& b) { b[pe] = 'X'; }, "no 'PE' signature"},
      {"unknown optional header", [&](auto& b) { WriteU16(b, layout.optionalHeader, 0x0107); },
       "magic"},
      {"resources in no section",
       [&](auto& b) { WriteU32(b, layout.resourceDirectoryEntry, 0x7FFF0000); }, "in no section"},
      {"resource directory bigger than its section",
       [&](auto& b) { WriteU32(b, layout.resourceDirectoryEntry + 4, 0x00100000); }, "runs past"},
      {"type entry looping to the root", [&](auto& b) { WriteU32(b, rootEntry + 4, 0x80000000); },
       "reached twice"},
      {"type entry pointing to data", [&](auto& b) { WriteU32(b, rootEntry + 4, 0x00000010); },
       "points to data"},
      {"name string past the directory", [&](auto& b) { WriteU32(b, rootEntry, 0x8FFFFFF0); },
       "resource name"},
      {"data in no section", [&](auto& b) { WriteU32(b, dataEntry, 0x7FFF0000); }, "in no section"},
      {"data longer than its section", [&](auto& b) { WriteU32(b, dataEntry + 4, 0x00100000); },
       "runs past"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Pe();
    c.change(bytes);
    ExpectRefused([&] { PeModule{bytes}; }, c.fragment);
  }
}

TEST_F(ResourceReader, PluginResourcesAreTheModuleItselfOrTheResBesideIt) {
  // The path is worked out from the name alone; no module has to exist there.
  EXPECT_EQ(host::PluginResourcePath("/nowhere/TervaneImageSize.so"),
            std::filesystem::path("/nowhere/TervaneImageSize.res"));
  EXPECT_EQ(host::PluginResourcePath(kFixtureModulePath),
            std::filesystem::path(kFixtureModulePath));
  // The dynamic type shows which reader was chosen. The returned owner dies at the end of the
  // statement, so the raw pointer is compared with null and not kept.
  EXPECT_NE(dynamic_cast<PeModule*>(host::OpenResources(kFixtureModulePath).get()), nullptr);
  EXPECT_NE(dynamic_cast<ResFile*>(host::OpenResources(kResFilePath).get()), nullptr);
  EXPECT_THROW(host::OpenResources("/nowhere/TervaneImageSize.res"), std::runtime_error);
}

}  // namespace
}  // namespace tervane::test
