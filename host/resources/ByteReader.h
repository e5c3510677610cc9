// A cursor over a span of bytes that checks every read against the span's end
// and throws ResourceFormatError, naming what it was reading and where,
// rather than read past it. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "host/resources/ResourceFormatError.h"

namespace tervane::host {

class ByteReader {
 public:
  // `what` names the thing being read, for the messages: "PIPL 16000".
  ByteReader(std::span<const uint8_t> bytes, std::string what)
      : bytes_(bytes), what_(std::move(what)) {}

  size_t Offset() const { return offset_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }

  void Seek(size_t offset, const char* field);
  void Skip(size_t count, const char* field);
  // Moves forward to the next multiple of `alignment` from the start; at the
  // end of the bytes it stops there, since padding may be left off the last
  // record.
  void AlignForward(size_t alignment);

  uint8_t U8(const char* field);
  uint16_t U16(const char* field);
  int16_t I16(const char* field) { return static_cast<int16_t>(U16(field)); }
  uint32_t U32(const char* field);
  int32_t I32(const char* field) { return static_cast<int32_t>(U32(field)); }
  std::span<const uint8_t> Bytes(size_t count, const char* field);

  // One length byte, then that many characters.
  std::string PascalString(const char* field);
  // 8-bit characters up to a zero byte, which must come before the end.
  std::string ZeroTerminatedString(const char* field);
  // UTF-16 characters up to a zero character, as UTF-8.
  std::string Utf16String(const char* field);
  // `count` UTF-16 characters, as UTF-8.
  std::string Utf16Chars(size_t count, const char* field);

  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailAt(size_t offset, const std::string& message) const;

 private:
  void Need(size_t count, const char* field) const;

  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  std::string what_;
};

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::span<const char16_t> text);
std::string Utf8FromUtf16(const std::u16string& text);

}  // namespace tervane::host
