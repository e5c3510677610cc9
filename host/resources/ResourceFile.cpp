/*
 * Turns the bytes of a compiled resource file or a PE module into one flat list of entries, keyed
 * by type, name and language, and answers lookups from that list. Both constructors parse the
 * input at once: ResFile walks consecutive records, while PeModule reads the headers and section
 * table and then descends a directory tree. Both hand their entries to ResourceTable::Add, which
 * refuses duplicates. An entry holds an offset into bytes_, not a copy, and that range is checked
 * during parsing, so lookups can slice bytes_ without checking again. OpenResources picks the
 * reader from the leading 'MZ' bytes.
 */
#include "host/resources/ResourceFile.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "host/resources/ByteReader.h"

namespace tervane::host {

namespace {

// The result is narrowed to char, so the caller must pass a unit below 0x80; a larger one would
// lose its high byte.
char AsciiUpper(char16_t c) {
  return static_cast<char>(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c);
}

bool IsMzFile(std::span<const uint8_t> bytes) {
  // The size is tested first, so an empty or one-byte input is not indexed.
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

}  // namespace

// A number and a text do not match even when they print alike: the number 5 differs from the text
// "5".
bool ResourceNamesMatch(const ResourceName& a, const ResourceName& b) {
  if (a.isNumber != b.isNumber) return false;
  if (a.isNumber) return a.number == b.number;
  if (a.text.size() != b.text.size()) return false;
  for (size_t i = 0; i < a.text.size(); ++i) {
    char16_t x = a.text[i], y = b.text[i];
    // Case is folded when both units are ASCII; otherwise they must be equal, so U+00C9 and U+00E9
    // differ although they are two cases of one letter.
    if (x < 0x80 && y < 0x80 ? AsciiUpper(x) != AsciiUpper(y) : x != y) return false;
  }
  return true;
}

std::string ResourceNameText(const ResourceName& name) {
  if (name.isNumber) return std::to_string(name.number);
  return Utf8FromUtf16(name.text);
}

std::optional<std::span<const uint8_t>> ResourceTable::FindBytes(const ResourceName& type,
                                                                 const ResourceName& id,
                                                                 uint16_t language) const {
  for (const auto& entry : entries_) {
    // The language must match exactly, with no fallback to another one. Add keeps the combination
    // of type, ID and language unique, so the first match is the sole one.
    if (entry.language == language && ResourceNamesMatch(entry.type, type) &&
        ResourceNamesMatch(entry.id, id)) {
      return std::span<const uint8_t>(bytes_).subspan(entry.offset, entry.size);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ResourceTable::Find(const ResourceName& type,
                                                        const ResourceName& id,
                                                        uint16_t language) const {
  auto bytes = FindBytes(type, id, language);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

namespace {

// Builds the set key that makes Add agree with ResourceNamesMatch: names that match there must
// give equal keys here, so a change to the case folding has to be made in both. The prefix keeps
// the number 5 ("#5") apart from the text "5".
std::string NameKey(const ResourceName& name) {
  if (name.isNumber) return "#" + std::to_string(name.number);
  std::string key = "$";
  for (char16_t c : name.text) {
    char16_t upper = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    // Both bytes of the unit go into the key; the low byte alone would make U+0141 collide with
    // 'A' (0x41).
    key.push_back(static_cast<char>(upper >> 8));
    key.push_back(static_cast<char>(upper & 0xFF));
  }
  return key;
}

}  // namespace

void ResourceTable::Add(ResourceEntry entry, const std::string& what) {
  std::string key =
      NameKey(entry.type) + '\x01' + NameKey(entry.id) + '\x01' + std::to_string(entry.language);
  // insert reports false when the key is already present. The entry is appended after this test,
  // so a refused duplicate does not reach entries_.
  if (!keys_.insert(std::move(key)).second) {
    throw ResourceFormatError(what + ": resource type " + ResourceNameText(entry.type) + ", ID " +
                              ResourceNameText(entry.id) + ", language " +
                              std::to_string(entry.language) + " appears twice");
  }
  entries_.push_back(std::move(entry));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// --- .res ------------------------------------------------------------------

namespace {

// A type or name field of a .res record: 0xFFFF and a number, or a
// zero-terminated UTF-16 name.
ResourceName ReadResName(ByteReader& in, const char* field) {
  size_t start = in.Offset();
  uint16_t first = in.U16(field);
  if (first == 0xFFFF) return ResourceName::Number(in.U16(field));
  // The first unit was already part of the name, so the reader goes back to take it again as text.
  in.Seek(start, field);
  std::u16string text;
  for (;;) {
    // Tested here so that the error points to the start of the field instead of the place where
    // the bytes ran out.
    if (in.Remaining() < 2)
      in.FailAt(start, std::string(field) + " has no terminating zero character");
    char16_t c = static_cast<char16_t>(in.U16(field));
    if (c == 0) break;
    text.push_back(c);
  }
  if (text.empty()) in.FailAt(start, std::string(field) + " is an empty name");
  ResourceName name;
  name.isNumber = false;
  name.text = std::move(text);
  return name;
}

}  // namespace

ResFile::ResFile(std::vector<uint8_t> bytes, std::string what) : ResourceTable(std::move(bytes)) {
  ByteReader in(bytes_, what);
  // Without this test a module would fail further on with a misleading message about sizes or a
  // missing empty entry.
  if (IsMzFile(bytes_)) in.FailAt(0, "this is a PE module, not a compiled resource file");
  bool first = true;
  while (!in.AtEnd()) {
    size_t record = in.Offset();
    uint32_t dataSize = in.U32("data size");
    uint32_t headerSize = in.U32("header size");
    ResourceName type = ReadResName(in, "resource type");
    ResourceName id = ReadResName(in, "resource name");
    // Names vary in length, so padding may follow them before the fixed fields.
    in.AlignForward(4);
    in.U32("data version");
    in.U16("memory flags");
    uint16_t language = in.U16("language");
    in.U32("version");
    in.U32("characteristics");
    size_t fieldsEnd = in.Offset();
    // The header must cover the fields just read and still fit in the file. The test subtracts
    // from the file size instead of adding to the offset, so a huge size cannot wrap around. A
    // header longer than the known fields is accepted, since the data is located by headerSize.
    if (headerSize < fieldsEnd - record || headerSize > in.Size() - record) {
      in.FailAt(record, "header size " + std::to_string(headerSize) + " does not fit the record");
    }
    size_t dataStart = record + headerSize;
    if (dataSize > in.Size() - dataStart) {
      in.FailAt(record, "data size " + std::to_string(dataSize) + " runs past the end of the file");
    }
    // The 32 bytes are 8 for the two sizes, 4 each for type and name as the number 0, and 16 for
    // the fixed fields. This entry is checked but not added to the table.
    if (first) {
      // The empty entry that marks a 32-bit resource file.
      if (dataSize != 0 || headerSize != 32 || !type.isNumber || type.number != 0 || !id.isNumber ||
          id.number != 0) {
        in.FailAt(0, "not a compiled resource file: it does not begin with the empty entry");
      }
      first = false;
    } else {
      Add(ResourceEntry{std::move(type), std::move(id), language, dataStart, dataSize}, what);
    }
    // Seeks from the sizes given in the record, so data of 5 bytes at offset 64 ends at 69 and the
    // next record starts at 72.
    in.Seek(dataStart + dataSize, "next record");
    in.AlignForward(4);
  }
  if (first) in.FailAt(0, "not a compiled resource file: it is empty");
}

std::unique_ptr<ResFile> ResFile::Open(const std::filesystem::path& path) {
  return std::make_unique<ResFile>(ReadFileBytes(path), path.string());
}

// --- PE --------------------------------------------------------------------

namespace {

struct Section {
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
};

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kResourceDirectoryIndex = 2;

// The file offset of `size` bytes at `rva`, all within one section's data in
// the file.
size_t MapRva(const ByteReader& file, const std::vector<Section>& sections, uint32_t rva,
              uint32_t size, const char* field) {
  for (const auto& s : sections) {
    // The larger size decides whether the address belongs to the section, so an address beyond the
    // stored data is reported as such and not as lying in no section.
    uint64_t extent = std::max(s.virtualSize, s.rawSize);
    // The lower bound is tested first because the unsigned subtraction would wrap for an address
    // below the section.
    if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
    uint64_t within = rva - s.virtualAddress;
    if (within + size > s.rawSize) {
      file.Fail(std::string(field) + " at RVA " + std::to_string(rva) + ", " +
                std::to_string(size) + " bytes, runs past its section's data in the file");
    }
    // With a section at address 0x1000 stored at file offset 0x200, RVA 0x1010 is 0x10 into the
    // section and gives offset 0x210. The sums are 64-bit, so they cannot wrap before the
    // comparison.
    uint64_t offset = uint64_t{s.rawOffset} + within;
    if (offset + size > file.Size()) {
      file.Fail(std::string(field) + " at RVA " + std::to_string(rva) +
                " runs past the end of the file");
    }
    return static_cast<size_t>(offset);
  }
  file.Fail(std::string(field) + " at RVA " + std::to_string(rva) + " lies in no section");
}

// The three levels of the resource directory: type, name, language.
struct DirectoryWalk {
  ByteReader& file;
  const std::vector<Section>& sections;
  ByteReader dir;  // over the resource directory only
  std::set<uint32_t> visited;
  std::vector<ResourceEntry> found;

  // A clear high bit means the field is the number itself. A set one means the other 31 bits are
  // an offset, from the start of the resource directory, to a length-prefixed UTF-16 name.
  ResourceName EntryName(uint32_t field, int level) {
    if ((field & kHighBit) == 0) {
      // The cast below would otherwise turn 65541 into 5 and give the resource another one's
      // number.
      if (field > 0xFFFF) dir.Fail("resource number " + std::to_string(field) + " is over 65535");
      return ResourceName::Number(static_cast<uint16_t>(field));
    }
    if (level == 2) dir.Fail("a language is given as a name");
    // Reading the text moves the shared reader, so its position is saved and restored around it.
    size_t back = dir.Offset();
    dir.Seek(field & ~kHighBit, "resource name");
    uint16_t length = dir.U16("resource name length");
    std::u16string text;
    for (uint16_t i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(dir.U16("resource name")));
    dir.Seek(back, "directory entry");
    ResourceName name;
    name.isNumber = false;
    name.text = std::move(text);
    return name;
  }

  // Calls itself for levels 0 and 1 and collects data entries at level 2, so the recursion is at
  // most three calls deep. The type and id passed down are those chosen on the way; at the upper
  // levels the ones not yet known are placeholders.
  void Directory(uint32_t offset, int level, const ResourceName& type, const ResourceName& id) {
    // A tree visits each directory once; a shared or looping one is refused,
    // which also bounds the entries by the size of the file.
    if (!visited.insert(offset).second) {
      dir.FailAt(offset, "a resource directory is reached twice");
    }
    dir.Seek(offset, "resource directory");
    dir.Skip(12, "resource directory header");
    // Named and numbered entries share one array and one layout, so a single loop over the sum
    // handles both.
    uint32_t count = uint32_t{dir.U16("named entries")} + dir.U16("numbered entries");
    size_t entries = dir.Offset();
    for (uint32_t i = 0; i < count; ++i) {
      // Seeks afresh for each entry because the recursive call and the data entry below move the
      // same reader. Entries are 8 bytes after a 16-byte header, so the third one of the root is
      // at 16 + 2 * 8 = 32.
      dir.Seek(entries + size_t{i} * 8, "directory entry");
      uint32_t nameField = dir.U32("entry name");
      uint32_t target = dir.U32("entry offset");
      ResourceName name = EntryName(nameField, level);
      bool isDirectory = (target & kHighBit) != 0;
      if (level < 2) {
        if (!isDirectory) dir.Fail("a type or name entry points to data, not to a directory");
        Directory(target & ~kHighBit, level + 1, level == 0 ? name : type, level == 1 ? name : id);
      } else {
        if (isDirectory) dir.Fail("a language entry points to a directory, not to data");
        // The target counts from the start of the resource directory, but the data address inside
        // it is relative to the module, hence the mapping through the sections.
        dir.Seek(target, "data entry");
        uint32_t rva = dir.U32("data RVA");
        uint32_t size = dir.U32("data size");
        dir.U32("code page");
        dir.U32("reserved");
        size_t at = MapRva(file, sections, rva, size, "resource data");
        // name.number is valid here because EntryName refuses a text at level 2.
        found.push_back(ResourceEntry{type, id, name.number, at, size});
      }
    }
  }
};

}  // namespace

PeModule::PeModule(std::vector<uint8_t> bytes, std::string what) : ResourceTable(std::move(bytes)) {
  ByteReader file(bytes_, what);
  if (!IsMzFile(bytes_)) file.FailAt(0, "not a PE module: no 'MZ' signature");
  // The DOS header holds the offset of the PE header at 0x3C.
  file.Seek(0x3C, "PE header offset");
  uint32_t peOffset = file.U32("PE header offset");
  file.Seek(peOffset, "PE header");
  if (file.U32("PE signature") != 0x00004550) file.FailAt(peOffset, "no 'PE' signature");
  machine_ = file.U16("machine");
  uint16_t sectionCount = file.U16("number of sections");
  file.Skip(12, "file header");
  uint16_t optionalSize = file.U16("optional header size");
  file.U16("characteristics");
  size_t optional = file.Offset();
  // The optional header gets a reader of its own, so its fields cannot be read from the section
  // table behind it. Taking the bytes also leaves the file reader at the section table, where the
  // loop below starts.
  auto optionalHeader =
      ByteReader(file.Bytes(optionalSize, "optional header"), what + " optional header");
  uint16_t magic = optionalHeader.U16("magic");
  if (magic == 0x10B) {
    pe32Plus_ = false;
  } else if (magic == 0x20B) {
    pe32Plus_ = true;
  } else {
    file.FailAt(optional, "unknown optional header magic " + std::to_string(magic));
  }
  // The count lies 16 bytes further on in PE32+, whose optional header has wider address and size
  // fields.
  optionalHeader.Seek(pe32Plus_ ? 108 : 92, "number of data directories");
  uint32_t directoryCount = optionalHeader.U32("number of data directories");
  uint32_t resourceRva = 0, resourceSize = 0;
  // With two directories or fewer there is no resource slot; both values stay 0 and the module
  // counts as having no resources.
  if (directoryCount > kResourceDirectoryIndex) {
    optionalHeader.Skip(kResourceDirectoryIndex * 8, "data directories");
    resourceRva = optionalHeader.U32("resource directory RVA");
    resourceSize = optionalHeader.U32("resource directory size");
  }

  std::vector<Section> sections;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    file.Skip(8, "section name");
    Section s;
    s.virtualSize = file.U32("section virtual size");
    s.virtualAddress = file.U32("section address");
    s.rawSize = file.U32("section size in the file");
    s.rawOffset = file.U32("section offset in the file");
    file.Skip(16, "section header");
    sections.push_back(s);
  }
  if (resourceRva == 0 || resourceSize == 0) return;  // a module without resources

  // The directory as a whole must lie within one section's stored data. Offsets inside the tree
  // are then bounded by the reader made over just this range.
  size_t base = MapRva(file, sections, resourceRva, resourceSize, "resource directory");
  DirectoryWalk walk{file,
                     sections,
                     ByteReader(std::span<const uint8_t>(bytes_).subspan(base, resourceSize),
                                what + " resource directory"),
                     {},
                     {}};
  walk.Directory(0, 0, {}, {});
  // Duplicates are refused here, after the walk, as the walk itself checks directories and not
  // names.
  for (auto& entry : walk.found) Add(std::move(entry), what);
}

std::unique_ptr<PeModule> PeModule::Open(const std::filesystem::path& path) {
  return std::make_unique<PeModule>(ReadFileBytes(path), path.string());
}

std::unique_ptr<ResourceTable> OpenResources(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  // The test must come before the bytes are moved into either reader.
  if (IsMzFile(bytes)) return std::make_unique<PeModule>(std::move(bytes), path.string());
  return std::make_unique<ResFile>(std::move(bytes), path.string());
}

std::filesystem::path PluginResourcePath(const std::filesystem::path& modulePath) {
  std::ifstream in(modulePath, std::ios::binary);
  char magic[2] = {0, 0};
  // A module that cannot be opened or has fewer than two bytes also takes the .res path. Whether
  // that file exists shows when it is opened.
  if (in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z') return modulePath;
  auto res = modulePath;
  res.replace_extension(".res");
  return res;
}

std::unique_ptr<ResourceTable> OpenPluginResources(const std::filesystem::path& modulePath) {
  return OpenResources(PluginResourcePath(modulePath));
}

}  // namespace tervane::host
