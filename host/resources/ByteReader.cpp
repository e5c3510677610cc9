/*
 * Reads integers, byte runs and strings from a span, moving one cursor, offset_, past each item.
 * The bytes left are checked before the data is touched, and offset_ never passes the span's size,
 * so Remaining cannot wrap. Errors end in FailAt, which throws with the name of the thing being
 * read and an offset. Strings stored as UTF-16 go through Utf8FromUtf16 on their way out.
 */
#include "host/resources/ByteReader.h"

#include <algorithm>

namespace tervane::host {

void ByteReader::Need(size_t count, const char* field) const {
  // Comparing with what is left, instead of adding count to offset_, cannot overflow for a huge
  // count.
  if (count > Remaining()) {
    FailAt(offset_, std::string(field) + " needs " + std::to_string(count) + " bytes, only " +
                        std::to_string(Remaining()) + " left");
  }
}

void ByteReader::Fail(const std::string& message) const { FailAt(offset_, message); }

void ByteReader::FailAt(size_t offset, const std::string& message) const {
  throw ResourceFormatError(what_ + ": " + message + " (at offset " + std::to_string(offset) +
                            " of " + std::to_string(bytes_.size()) + ")");
}

void ByteReader::Seek(size_t offset, const char* field) {
  // The end itself is allowed and leaves nothing to read. On failure the cursor has not moved, so
  // the error also gives the position before the seek.
  if (offset > bytes_.size()) {
    Fail(std::string(field) + " at offset " + std::to_string(offset) + " lies past the end");
  }
  offset_ = offset;
}

void ByteReader::Skip(size_t count, const char* field) {
  Need(count, field);
  offset_ += count;
}

void ByteReader::AlignForward(size_t alignment) {
  // `alignment` must not be zero. From offset 5 with an alignment of 4, rest is 1 and the cursor
  // moves to 8, or to 7 in a span of 7 bytes.
  size_t rest = offset_ % alignment;
  if (rest != 0) offset_ = std::min(bytes_.size(), offset_ + (alignment - rest));
}

uint8_t ByteReader::U8(const char* field) {
  Need(1, field);
  return bytes_[offset_++];
}

uint16_t ByteReader::U16(const char* field) {
  Need(2, field);
  // The low byte comes first: 34 12 gives 0x1234.
  uint16_t value = static_cast<uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
  offset_ += 2;
  return value;
}

uint32_t ByteReader::U32(const char* field) {
  Need(4, field);
  uint32_t value = static_cast<uint32_t>(bytes_[offset_]) |
                   (static_cast<uint32_t>(bytes_[offset_ + 1]) << 8) |
                   (static_cast<uint32_t>(bytes_[offset_ + 2]) << 16) |
                   (static_cast<uint32_t>(bytes_[offset_ + 3]) << 24);
  offset_ += 4;
  return value;
}

// Returns a view and copies nothing, so the result is good only while the underlying bytes are.
std::span<const uint8_t> ByteReader::Bytes(size_t count, const char* field) {
  Need(count, field);
  auto part = bytes_.subspan(offset_, count);
  offset_ += count;
  return part;
}

std::string ByteReader::PascalString(const char* field) {
  size_t length = U8(field);
  auto text = Bytes(length, field);
  return std::string(text.begin(), text.end());
}

std::string ByteReader::ZeroTerminatedString(const char* field) {
  size_t start = offset_;
  // The search uses its own index, so a missing zero leaves the cursor where it was.
  for (size_t i = offset_; i < bytes_.size(); ++i) {
    if (bytes_[i] == 0) {
      offset_ = i + 1;
      return std::string(bytes_.begin() + static_cast<ptrdiff_t>(start),
                         bytes_.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  FailAt(start, std::string(field) + " has no terminating zero byte");
}

std::string ByteReader::Utf16String(const char* field) {
  size_t start = offset_;
  std::u16string text;
  for (;;) {
    // A single odd byte left over also counts as a missing terminator.
    if (Remaining() < 2) FailAt(start, std::string(field) + " has no terminating zero character");
    char16_t c = static_cast<char16_t>(U16(field));
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf8FromUtf16(text);
}

std::string ByteReader::Utf16Chars(size_t count, const char* field) {
  Need(count * 2, field);
  std::u16string text;
  text.reserve(count);
  // A zero character does not end the run; it is kept in the text.
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(U16(field)));
  return Utf8FromUtf16(text);
}

std::string Utf8FromUtf16(const std::u16string& text) {
  return Utf8FromUtf16(std::span<const char16_t>(text.data(), text.size()));
}

std::string Utf8FromUtf16(std::span<const char16_t> text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high half followed by a low half makes one character: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Each byte after the first carries six bits: 0x20AC becomes E2 82 AC.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace tervane::host
