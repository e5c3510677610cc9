#include "host/pixels/TiffExif.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace tervane::host {
namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagExifDirectory = 34665;
constexpr uint16_t kTagGpsDirectory = 34853;
constexpr uint16_t kTagInteropDirectory = 40965;

// Description, make, model, orientation, software, date and time, artist,
// copyright: what describes the picture rather than how the file stores it.
constexpr uint16_t kDescriptiveTags[] = {270, 271, 272, 274, 305, 306, 315, 33432};

constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

// Bounds for hostile files; no real EXIF block comes near them.
constexpr uint16_t kMaxEntries = 1000;
constexpr uint32_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxBlockBytes = size_t{4} << 20;

// Random access to the bytes of a file or of a block in memory.
class Bytes {
 public:
  virtual ~Bytes() = default;
  virtual bool Read(uint64_t offset, void* out, size_t size) const = 0;
  // Whether `size` bytes at `offset` are there to read.
  virtual bool Holds(uint64_t offset, uint64_t size) const = 0;
};

class MemoryBytes final : public Bytes {
 public:
  explicit MemoryBytes(std::span<const uint8_t> data) : data_(data) {}
  bool Read(uint64_t offset, void* out, size_t size) const override {
    if (offset > data_.size() || size > data_.size() - offset) return false;
    if (size > 0) std::memcpy(out, data_.data() + offset, size);
    return true;
  }
  bool Holds(uint64_t offset, uint64_t size) const override {
    return offset <= data_.size() && size <= data_.size() - offset;
  }

 private:
  std::span<const uint8_t> data_;
};

class FileBytes final : public Bytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  bool Read(uint64_t offset, void* out, size_t size) const override {
    auto* at = static_cast<uint8_t*>(out);
    while (size > 0) {
      ssize_t n = pread(fd_, at, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }
  bool Holds(uint64_t offset, uint64_t size) const override {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || info.st_size < 0) return false;
    const auto end = static_cast<uint64_t>(info.st_size);
    return offset <= end && size <= end - offset;
  }

 private:
  int fd_;
};

void WriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("cannot write EXIF: ") + std::strerror(errno));
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

struct ByteOrder {
  bool big = false;

  uint16_t U16(const uint8_t* p) const {
    return static_cast<uint16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  uint32_t U32(const uint8_t* p) const {
    return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  void Put16(uint8_t* p, uint16_t v) const {
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
  }
  void Put32(uint8_t* p, uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Where a directory lies: its entry count and its entries. The offset of
// the next directory after them is read where the bytes are there, but it is
// no part of the directory's extent: writers often end a block with a
// directory and leave it out, readers take the directory without it, and
// what follows the entries may then be another structure. Every reader and
// editor here takes a directory's extent from LocateDirectory, and no
// editor writes at or past End().
struct DirectoryExtent {
  uint64_t offset = 0;  // of the entry count
  uint16_t count = 0;
  std::optional<uint32_t> next;  // the four bytes after the entries, where they are there

  uint64_t Entry(size_t i) const { return offset + 2 + 12 * uint64_t{i}; }
  uint64_t End() const { return Entry(count); }
};

std::optional<DirectoryExtent> LocateDirectory(const Bytes& bytes, uint64_t offset,
                                               ByteOrder order) {
  uint8_t countBytes[2];
  if (!bytes.Read(offset, countBytes, 2)) return std::nullopt;
  DirectoryExtent extent;
  extent.offset = offset;
  extent.count = order.U16(countBytes);
  if (!bytes.Holds(offset, extent.End() - offset)) return std::nullopt;
  uint8_t nextBytes[4];
  if (bytes.Holds(extent.End(), 4) && bytes.Read(extent.End(), nextBytes, 4)) {
    extent.next = order.U32(nextBytes);
  }
  return extent;
}

// Bytes of one value of a field type; 0 for a type this code does not know.
size_t TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // byte, ascii, sbyte, undefined
    case 3:
    case 8:
      return 2;  // short, sshort
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;  // long, slong, float, ifd
    case 5:
    case 10:
    case 12:
      return 8;  // rational, srational, double
    default:
      return 0;
  }
}

// Byte order applies to the halves of a rational, not to the whole.
size_t SwapUnit(uint16_t type) { return type == 5 || type == 10 ? 4 : TypeSize(type); }

struct Directory;

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // in the byte order being written
  // An entry of the file's own directory: its value field is copied as it
  // stands, so whatever it points to stays where it is.
  bool keepsField = false;
  uint8_t field[4] = {};
  std::unique_ptr<Directory> directory;  // what a pointer tag points to
};

struct Directory {
  std::vector<Entry> entries;
};

// kValues reads the first directory's resolution and orientation only.
enum class Level { kFirst, kExif, kGps, kInterop, kValues };

bool Keeps(Level level, uint16_t tag) {
  switch (level) {
    case Level::kFirst:
      return std::find(std::begin(kDescriptiveTags), std::end(kDescriptiveTags), tag) !=
                 std::end(kDescriptiveTags) ||
             tag == kTagExifDirectory || tag == kTagGpsDirectory;
    case Level::kExif:
      return tag != kTagExifDirectory && tag != kTagGpsDirectory;
    case Level::kGps:
    case Level::kInterop:
      return tag != kTagExifDirectory && tag != kTagGpsDirectory && tag != kTagInteropDirectory;
    case Level::kValues:
      return tag == kTagXResolution || tag == kTagResolutionUnit || tag == kTagOrientation;
  }
  return false;
}

// The level of the directory a pointer tag leads to. Levels only go deeper,
// so a directory that points back at itself cannot make a loop.
std::optional<Level> PointsTo(Level level, uint16_t tag) {
  if (level == Level::kFirst && tag == kTagExifDirectory) return Level::kExif;
  if (level == Level::kFirst && tag == kTagGpsDirectory) return Level::kGps;
  if (level == Level::kExif && tag == kTagInteropDirectory) return Level::kInterop;
  return std::nullopt;
}

void Swap(std::vector<uint8_t>& value, size_t unit) {
  if (unit < 2) return;
  for (size_t i = 0; i + unit <= value.size(); i += unit) {
    std::reverse(value.begin() + static_cast<ptrdiff_t>(i),
                 value.begin() + static_cast<ptrdiff_t>(i + unit));
  }
}

class DirectoryReader {
 public:
  DirectoryReader(const Bytes& bytes, ByteOrder from, ByteOrder to)
      : bytes_(bytes), from_(from), to_(to) {}

  // False when the directory itself cannot be read; entries that cannot be
  // read are left out.
  bool Read(uint64_t offset, Level level, Directory& out) {
    std::optional<DirectoryExtent> extent = LocateDirectory(bytes_, offset, from_);
    if (!extent || extent->count > kMaxEntries) return false;
    const uint16_t count = extent->count;
    std::vector<uint8_t> raw(size_t{count} * 12);
    if (!bytes_.Read(extent->Entry(0), raw.data(), raw.size())) return false;
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* field = raw.data() + size_t{i} * 12;
      Entry entry;
      entry.tag = from_.U16(field);
      entry.type = from_.U16(field + 2);
      entry.count = from_.U32(field + 4);
      if (!Keeps(level, entry.tag)) continue;
      if (std::optional<Level> below = PointsTo(level, entry.tag)) {
        if ((entry.type != 4 && entry.type != 13) || entry.count != 1) continue;
        auto directory = std::make_unique<Directory>();
        if (!Read(from_.U32(field + 8), *below, *directory)) continue;
        entry.type = 4;
        entry.directory = std::move(directory);
        out.entries.push_back(std::move(entry));
        continue;
      }
      size_t unit = TypeSize(entry.type);
      if (unit == 0 || entry.count == 0 || entry.count > kMaxValueBytes / unit) continue;
      size_t size = unit * entry.count;
      if (size > kMaxBlockBytes - total_) continue;
      entry.value.resize(size);
      if (size <= 4) {
        std::memcpy(entry.value.data(), field + 8, size);
      } else if (!bytes_.Read(from_.U32(field + 8), entry.value.data(), size)) {
        continue;
      }
      total_ += size;
      if (from_.big != to_.big) Swap(entry.value, SwapUnit(entry.type));
      out.entries.push_back(std::move(entry));
    }
    return true;
  }

 private:
  const Bytes& bytes_;
  ByteOrder from_;
  ByteOrder to_;
  size_t total_ = 0;
};

uint32_t FileOffset(uint64_t base, size_t at) {
  uint64_t offset = base + at;
  if (offset > UINT32_MAX) throw std::runtime_error("the TIFF file is too large to hold EXIF");
  return static_cast<uint32_t>(offset);
}

void AlignToWord(std::vector<uint8_t>& out, uint64_t base) {
  if ((base + out.size()) % 2 != 0) out.push_back(0);
}

// Appends `directory`, its values and the directories it points to, to `out`,
// whose first byte lands at `base` in the file. Returns where the directory
// lands.
uint32_t Append(std::vector<uint8_t>& out, uint64_t base, Directory& directory, uint32_t next,
                ByteOrder order) {
  std::stable_sort(directory.entries.begin(), directory.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  AlignToWord(out, base);
  size_t at = out.size();
  size_t count = directory.entries.size();
  out.resize(at + 2 + 12 * count + 4, 0);
  order.Put16(&out[at], static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const Entry& entry = directory.entries[i];
    size_t field = at + 2 + 12 * i;
    order.Put16(&out[field], entry.tag);
    order.Put16(&out[field + 2], entry.type);
    order.Put32(&out[field + 4], entry.count);
    if (entry.keepsField) {
      std::memcpy(&out[field + 8], entry.field, 4);
    } else if (!entry.directory && entry.value.size() <= 4) {
      std::memcpy(&out[field + 8], entry.value.data(), entry.value.size());
    } else if (!entry.directory) {
      AlignToWord(out, base);
      uint32_t valueAt = FileOffset(base, out.size());
      out.insert(out.end(), entry.value.begin(), entry.value.end());
      order.Put32(&out[field + 8], valueAt);
    }
  }
  order.Put32(&out[at + 2 + 12 * count], next);
  for (size_t i = 0; i < count; ++i) {
    Entry& entry = directory.entries[i];
    if (!entry.directory) continue;
    uint32_t below = Append(out, base, *entry.directory, 0, order);
    order.Put32(&out[at + 2 + 12 * i + 8], below);
  }
  return FileOffset(base, at);
}

bool ReadHeader(const Bytes& bytes, ByteOrder& order, uint32_t& first) {
  uint8_t header[8];
  if (!bytes.Read(0, header, sizeof header)) return false;
  if (header[0] == 'I' && header[1] == 'I') {
    order.big = false;
  } else if (header[0] == 'M' && header[1] == 'M') {
    order.big = true;
  } else {
    return false;
  }
  if (order.U16(header + 2) != 42) return false;
  first = order.U32(header + 4);
  return true;
}

// The TIFF structure inside a block; PNG's eXIf chunk carries it without the
// prefix, so both forms are read.
std::span<const uint8_t> TiffOfBlock(std::span<const uint8_t> exif) {
  if (exif.size() >= sizeof kExifPrefix &&
      std::equal(std::begin(kExifPrefix), std::end(kExifPrefix), exif.begin())) {
    return exif.subspan(sizeof kExifPrefix);
  }
  return exif;
}

}  // namespace

std::vector<uint8_t> ReadTiffExif(int fd) {
  FileBytes file(fd);
  ByteOrder order;
  uint32_t first = 0;
  if (!ReadHeader(file, order, first)) return {};
  Directory directory;
  DirectoryReader reader(file, order, order);
  if (!reader.Read(first, Level::kFirst, directory) || directory.entries.empty()) return {};

  std::vector<uint8_t> tiff(8, 0);
  tiff[0] = tiff[1] = order.big ? 'M' : 'I';
  order.Put16(&tiff[2], 42);
  uint32_t at = Append(tiff, 0, directory, 0, order);
  order.Put32(&tiff[4], at);

  std::vector<uint8_t> block(std::begin(kExifPrefix), std::end(kExifPrefix));
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

void WriteTiffExif(int fd, std::span<const uint8_t> exif) {
  MemoryBytes block(TiffOfBlock(exif));
  ByteOrder blockOrder;
  uint32_t blockFirst = 0;
  if (!ReadHeader(block, blockOrder, blockFirst)) return;

  FileBytes file(fd);
  ByteOrder fileOrder;
  uint32_t fileFirst = 0;
  if (!ReadHeader(file, fileOrder, fileFirst)) throw std::runtime_error("not a classic TIFF file");

  Directory added;
  DirectoryReader reader(block, blockOrder, fileOrder);
  if (!reader.Read(blockFirst, Level::kFirst, added)) return;

  // The file's own first directory, entry for entry.
  std::optional<DirectoryExtent> extent = LocateDirectory(file, fileFirst, fileOrder);
  if (!extent) throw std::runtime_error("damaged TIFF directory");
  const uint16_t count = extent->count;
  std::vector<uint8_t> raw(size_t{count} * 12);
  if (!file.Read(extent->Entry(0), raw.data(), raw.size())) {
    throw std::runtime_error("damaged TIFF directory");
  }
  Directory merged;
  std::set<uint16_t> present;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* field = raw.data() + size_t{i} * 12;
    Entry entry;
    entry.tag = fileOrder.U16(field);
    entry.type = fileOrder.U16(field + 2);
    entry.count = fileOrder.U32(field + 4);
    entry.keepsField = true;
    std::memcpy(entry.field, field + 8, 4);
    present.insert(entry.tag);
    merged.entries.push_back(std::move(entry));
  }
  const uint32_t next = extent->next.value_or(0);

  bool adds = false;
  for (Entry& entry : added.entries) {
    if (present.count(entry.tag) != 0) continue;
    merged.entries.push_back(std::move(entry));
    adds = true;
  }
  if (!adds) return;

  struct stat info {};
  if (fstat(fd, &info) != 0) throw std::runtime_error("cannot read the TIFF file's size");
  auto end = static_cast<uint64_t>(info.st_size);
  std::vector<uint8_t> out;
  uint32_t at = Append(out, end, merged, next, fileOrder);
  WriteAll(fd, out.data(), out.size(), end);
  uint8_t pointer[4];
  fileOrder.Put32(pointer, at);
  WriteAll(fd, pointer, sizeof pointer, 4);
}

namespace {

// The first directory's resolution and orientation entries, in the block's
// own byte order.
std::optional<Directory> ReadValues(std::span<const uint8_t> exif, ByteOrder& order) {
  MemoryBytes block(TiffOfBlock(exif));
  uint32_t first = 0;
  if (!ReadHeader(block, order, first)) return std::nullopt;
  Directory directory;
  DirectoryReader reader(block, order, order);
  if (!reader.Read(first, Level::kValues, directory)) return std::nullopt;
  return directory;
}

}  // namespace

std::optional<double> ExifResolution(std::span<const uint8_t> exif) {
  ByteOrder order;
  std::optional<Directory> directory = ReadValues(exif, order);
  if (!directory) return std::nullopt;

  std::optional<double> perUnit;
  uint16_t unit = 2;  // inches, when the unit is not stated
  for (const Entry& entry : directory->entries) {
    if (entry.tag == kTagXResolution && entry.type == 5 && entry.value.size() >= 8) {
      uint32_t numerator = order.U32(entry.value.data());
      uint32_t denominator = order.U32(entry.value.data() + 4);
      if (denominator != 0) perUnit = double(numerator) / double(denominator);
    } else if (entry.tag == kTagResolutionUnit && entry.type == 3 && entry.value.size() >= 2) {
      unit = order.U16(entry.value.data());
    }
  }
  if (!perUnit || !std::isfinite(*perUnit) || *perUnit <= 0) return std::nullopt;
  if (unit == 2) return *perUnit;
  if (unit == 3) return *perUnit * 2.54;
  return std::nullopt;
}

namespace {

constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;

// A copy of an EXIF block whose TIFF structure is edited in place: values
// change, nothing moves, so every offset in the block stays right.
class BlockEditor {
 public:
  explicit BlockEditor(std::span<const uint8_t> exif) : block_(exif.begin(), exif.end()) {
    if (exif.empty()) return;
    size_t start = static_cast<size_t>(TiffOfBlock(exif).data() - exif.data());
    tiff_ = std::span<uint8_t>(block_).subspan(start);
    MemoryBytes bytes(tiff_);
    valid_ = ReadHeader(bytes, order_, first_);
  }

  bool Valid() const { return valid_; }
  const ByteOrder& Order() const { return order_; }
  uint32_t First() const { return first_; }

  // `size` bytes at `offset` of the structure, or nullptr outside it.
  uint8_t* At(uint64_t offset, uint64_t size) {
    if (offset > tiff_.size() || size > tiff_.size() - offset) return nullptr;
    return tiff_.data() + offset;
  }

  // The directory at `offset`, where it fits in the block.
  std::optional<DirectoryExtent> Locate(uint64_t offset) const {
    return LocateDirectory(MemoryBytes(tiff_), offset, order_);
  }

  // `size` bytes at `offset` for a value of the directory at `directory`,
  // or nullptr when they fall outside the structure or on its header or
  // that directory: a value written there would rewrite the structure that
  // leads to it.
  uint8_t* ValueAt(uint64_t offset, uint64_t size, uint32_t directory) {
    std::optional<DirectoryExtent> extent = Locate(directory);
    if (!extent) return nullptr;
    const bool onHeader = offset < 8;
    const bool onDirectory = offset < extent->End() && offset + size > directory;
    if (onHeader || onDirectory) return nullptr;
    return At(offset, size);
  }

  // Calls visit(field, tag, type, values) for every entry of the directory
  // at `offset`; `field` is the entry's 12 bytes.
  template <typename Visit>
  void Fields(uint32_t offset, Visit&& visit) {
    std::optional<DirectoryExtent> extent = Locate(offset);
    if (!extent) return;
    for (uint16_t i = 0; i < extent->count; ++i) {
      uint8_t* field = At(extent->Entry(i), 12);
      visit(field, order_.U16(field), order_.U16(field + 2), order_.U32(field + 4));
    }
  }

  // The offset a one-value directory pointer entry holds, if `tag` is one
  // of the first directory's.
  std::optional<uint32_t> Pointer(uint16_t tag) {
    std::optional<uint32_t> offset;
    Fields(first_, [&](uint8_t* field, uint16_t at, uint16_t type, uint32_t values) {
      if (at == tag && (type == 4 || type == 13) && values == 1) offset = order_.U32(field + 8);
    });
    return offset;
  }

  // Sets a one-value SHORT or LONG entry to `value`, clamped to its type.
  void PutInteger(uint8_t* field, uint16_t type, int64_t value) {
    if (type == 3) {
      order_.Put16(field + 8, static_cast<uint16_t>(std::clamp<int64_t>(value, 0, UINT16_MAX)));
    } else if (type == 4) {
      order_.Put32(field + 8, static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX)));
    }
  }

  std::vector<uint8_t> Take() { return std::move(block_); }

 private:
  std::vector<uint8_t> block_;
  std::span<uint8_t> tiff_;
  ByteOrder order_;
  uint32_t first_ = 0;
  bool valid_ = false;
};

}  // namespace

std::vector<uint8_t> ExifWithResolution(std::span<const uint8_t> exif, double pixelsPerInch) {
  BlockEditor editor(exif);
  if (!editor.Valid()) return editor.Take();
  const ByteOrder& order = editor.Order();

  // Thousandths, as cameras and libvips write it, while they fit.
  uint32_t denominator = pixelsPerInch * 1000.0 < 4.0e9 ? 1000 : 1;
  auto numerator =
      static_cast<uint32_t>(std::min(std::round(pixelsPerInch * denominator), double(UINT32_MAX)));
  // Every entry a reader takes the resolution from is rewritten; one whose
  // value cannot be rewritten in place is emptied (no values), so the block
  // never states a resolution other than the file's. The horizontal one is
  // written last, so that it holds even where a damaged block lets the two
  // values overlap.
  for (uint16_t resolutionTag : {kTagYResolution, kTagXResolution}) {
    editor.Fields(editor.First(),
                  [&](uint8_t* field, uint16_t tag, uint16_t type, uint32_t values) {
                    if (tag == resolutionTag && type == 5 && values >= 1) {
                      uint8_t* value = editor.ValueAt(order.U32(field + 8), 8, editor.First());
                      if (value == nullptr) {
                        order.Put32(field + 4, 0);
                        return;
                      }
                      order.Put32(value, numerator);
                      order.Put32(value + 4, denominator);
                    } else if (tag == kTagResolutionUnit && type == 3 && values >= 1) {
                      if (values <= 2) {
                        order.Put16(field + 8, 2);  // the first of the values held in the entry
                      } else {
                        order.Put32(field + 4, 0);
                      }
                    }
                  });
  }
  std::vector<uint8_t> edited = editor.Take();
  // A damaged block can hold one resolution entry twice with values that
  // overlap, so that writing one spoils the other: then none is left stating
  // a resolution at all, rather than one the file does not have.
  const std::optional<double> written = ExifResolution(edited);
  if (written && *written != double(numerator) / double(denominator)) {
    BlockEditor emptied(edited);
    emptied.Fields(emptied.First(), [&](uint8_t* field, uint16_t tag, uint16_t, uint32_t) {
      if (tag == kTagXResolution || tag == kTagYResolution) order.Put32(field + 4, 0);
    });
    edited = emptied.Take();
  }
  return edited;
}

std::vector<uint8_t> ExifWithPixelSize(std::span<const uint8_t> exif, int64_t width,
                                       int64_t height) {
  BlockEditor editor(exif);
  if (!editor.Valid()) return editor.Take();
  if (std::optional<uint32_t> below = editor.Pointer(kTagExifDirectory)) {
    editor.Fields(*below, [&](uint8_t* field, uint16_t tag, uint16_t type, uint32_t values) {
      if (values != 1) return;
      if (tag == kTagPixelXDimension) editor.PutInteger(field, type, width);
      if (tag == kTagPixelYDimension) editor.PutInteger(field, type, height);
    });
  }
  return editor.Take();
}

std::optional<std::pair<int64_t, int64_t>> ExifPixelSize(std::span<const uint8_t> exif) {
  BlockEditor editor(exif);
  if (!editor.Valid()) return std::nullopt;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  if (std::optional<uint32_t> below = editor.Pointer(kTagExifDirectory)) {
    editor.Fields(*below, [&](uint8_t* field, uint16_t tag, uint16_t type, uint32_t values) {
      if (values != 1 || (type != 3 && type != 4)) return;
      int64_t value = type == 3 ? editor.Order().U16(field + 8) : editor.Order().U32(field + 8);
      if (tag == kTagPixelXDimension) width = value;
      if (tag == kTagPixelYDimension) height = value;
    });
  }
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

std::vector<uint8_t> ExifWithOrientation(std::span<const uint8_t> exif, int orientation) {
  BlockEditor editor(exif);
  if (!editor.Valid()) return editor.Take();
  const ByteOrder& order = editor.Order();
  // Every Orientation entry, however it is stored (LONG, or several values,
  // which readers take the first of), becomes one SHORT held in the entry:
  // no reader can then find the orientation that was there before.
  editor.Fields(editor.First(), [&](uint8_t* field, uint16_t tag, uint16_t, uint32_t) {
    if (tag != kTagOrientation) return;
    order.Put16(field + 2, 3);
    order.Put32(field + 4, 1);
    std::memset(field + 8, 0, 4);
    order.Put16(field + 8, static_cast<uint16_t>(std::clamp(orientation, 0, int{UINT16_MAX})));
  });
  return editor.Take();
}

std::vector<uint8_t> ExifWithoutGps(std::span<const uint8_t> exif) {
  BlockEditor editor(exif);
  if (!editor.Valid()) return editor.Take();
  const ByteOrder& order = editor.Order();

  // Every GPS directory the first directory points to (a damaged block may
  // point to several): its values, then its entries, become zeros.
  std::vector<uint32_t> gps;
  editor.Fields(editor.First(), [&](uint8_t* field, uint16_t tag, uint16_t type, uint32_t values) {
    if (tag == kTagGpsDirectory && (type == 4 || type == 13) && values == 1) {
      gps.push_back(order.U32(field + 8));
    }
  });
  for (uint32_t offset : gps) {
    editor.Fields(offset, [&](uint8_t* field, uint16_t, uint16_t type, uint32_t values) {
      uint64_t size = uint64_t{TypeSize(type)} * values;
      if (size <= 4) return;
      if (uint8_t* value = editor.ValueAt(order.U32(field + 8), size, offset)) {
        std::memset(value, 0, size);
      }
    });
    if (std::optional<DirectoryExtent> directory = editor.Locate(offset)) {
      const uint64_t size = directory->End() - directory->offset;
      std::memset(editor.At(directory->offset, size), 0, size);
    }
  }

  // The pointers leave the first directory (found again: a damaged GPS
  // directory may have overlapped it): the entries after each move up, the
  // next directory's offset (zero where there was none) follows the last
  // entry kept, inside the entries freed, and the rest of them become zeros.
  std::optional<DirectoryExtent> first = editor.Locate(editor.First());
  if (!first) return editor.Take();
  const uint64_t size = first->End() - first->offset;
  uint8_t* directory = editor.At(first->offset, size);
  size_t kept = 0;
  for (size_t i = 0; i < first->count; ++i) {
    uint8_t* field = directory + 2 + 12 * i;
    if (order.U16(field) == kTagGpsDirectory) continue;
    if (kept != i) std::memmove(directory + 2 + 12 * kept, field, 12);
    ++kept;
  }
  if (kept == first->count) return editor.Take();
  uint8_t* tail = directory + 2 + 12 * kept;
  std::memset(tail, 0, static_cast<size_t>(directory + size - tail));
  order.Put32(tail, first->next.value_or(0));
  order.Put16(directory, static_cast<uint16_t>(kept));
  return editor.Take();
}

std::optional<uint32_t> ExifStoredOrientation(std::span<const uint8_t> exif) {
  ByteOrder order;
  std::optional<Directory> directory = ReadValues(exif, order);
  if (!directory) return std::nullopt;
  // The first value of the first Orientation entry held as an integer, as
  // libvips and exiftool read it: SHORT or LONG, whatever its count.
  for (const Entry& entry : directory->entries) {
    if (entry.tag != kTagOrientation) continue;
    if (entry.type == 3 && entry.value.size() >= 2) return order.U16(entry.value.data());
    if (entry.type == 4 && entry.value.size() >= 4) return order.U32(entry.value.data());
  }
  return std::nullopt;
}

std::optional<int> ExifOrientation(std::span<const uint8_t> exif) {
  std::optional<uint32_t> stored = ExifStoredOrientation(exif);
  if (!stored || *stored < 1 || *stored > 8) return std::nullopt;
  return static_cast<int>(*stored);
}

}  // namespace tervane::host
