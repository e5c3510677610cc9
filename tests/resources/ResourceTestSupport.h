// What the resource tests share: the compiled resources, a PE module that holds
// the very same resources, little-endian reads, a builder for hand-made bytes
// and a resource source over hand-made resources.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/ResourceSource.h"
#include "host/resources/ResourceFile.h"
#include "hostapi/FourCC.h"

namespace tervane::test {

// bin/TervaneImageSize.res of this build, made from plugin/resources/TervaneImageSize.rc.
inline const char* const kResFilePath = TERVANE_RES_FILE;
// A resource-only PE module linked from the same script.
inline const char* const kFixtureModulePath = TERVANE_RESOURCE_FIXTURE;

inline std::vector<uint8_t> FileBytes(const char* path) { return host::ReadFileBytes(path); }

// The caller has to make sure that at + 1 lies inside the span, as indexing isn't checked.
inline uint16_t ReadU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Overwrites four bytes in place and doesn't grow the vector, so at + 3 must already exist.
// 0x10000 is written as 00 00 01 00.
inline void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian bytes, built field by field.
class Bytes {
 public:
  // Returns the builder itself, as the other appending methods do, so that calls can be chained in
  // file order.
  Bytes& U8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    return U8(static_cast<uint8_t>(v >> 8));
  }
  Bytes& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  // The array parameter takes a four-character literal with its zero. The code goes out low byte
  // first, so "8BIM" is stored as "MIB8".
  Bytes& Code(const char (&text)[5]) { return U32(MakeFourCC(text)); }
  // The length has to fit in one byte, so the text may be at most 255 characters long.
  Bytes& Pascal(const std::string& s) {
    U8(static_cast<uint8_t>(s.size()));
    return Text(s);
  }
  Bytes& Text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& CString(const std::string& s) { return Text(s).U8(0); }
  // Going through uint8_t keeps a negative char from being sign-extended into the high byte. A
  // 16-bit zero ends the string.
  Bytes& Utf16(const std::string& ascii) {
    for (char c : ascii) U16(static_cast<uint8_t>(c));
    return U16(0);
  }
  Bytes& Zeros(size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
  }
  // Pads relative to the start of this buffer: 6 bytes become 8 with n = 4, while 8 stay 8. n must
  // not be zero.
  Bytes& Align(size_t n) {
    while (data_.size() % n) data_.push_back(0);
    return *this;
  }
  size_t Size() const { return data_.size(); }
  const std::vector<uint8_t>& Data() const { return data_; }
  operator std::vector<uint8_t>() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// Resources made by hand, for the refusals.
class MemorySource final : public host::ResourceSource {
 public:
  // Duplicates aren't rejected; Find returns the one added first.
  MemorySource& Add(host::ResourceName type, uint16_t id, std::vector<uint8_t> bytes,
                    uint16_t language = host::kLanguageEnglishUS) {
    entries_.emplace_back(std::move(type), id, language, std::move(bytes));
    return *this;
  }
  std::optional<std::vector<uint8_t>> Find(const host::ResourceName& type,
                                           const host::ResourceName& id,
                                           uint16_t language) const override {
    for (const auto& [t, i, l, bytes] : entries_) {
      // Entries have numeric ids, so a named id finds nothing. The language must match exactly.
      if (host::ResourceNamesMatch(t, type) && id.isNumber && id.number == i && l == language) {
        return bytes;
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<std::tuple<host::ResourceName, uint16_t, uint16_t, std::vector<uint8_t>>> entries_;
};

}  // namespace tervane::test
