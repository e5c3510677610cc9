/*
 * Reads and rewrites the x87 control word with inline assembly; a precision change loads back the
 * word just read with two bits replaced, so its exception masks and rounding mode survive.
 */
#include "host/win32/FpuPrecision.h"

#include <cstdio>

namespace tervane::host::win32 {

namespace {
constexpr uint16_t kPrecisionMask = 0x0300;
constexpr uint16_t kPrecision53 = 0x0200;
constexpr uint16_t kPrecision64 = 0x0300;
}  // namespace

uint16_t X87ControlWord() {
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetX87Precision(int bits) {
  uint16_t word = X87ControlWord();
  // Any value of bits other than 53 selects 64. From 0x037f, 53 gives 0x007f | 0x0200 = 0x027f.
  word =
      static_cast<uint16_t>((word & ~kPrecisionMask) | (bits == 53 ? kPrecision53 : kPrecision64));
  __asm__ volatile("fldcw %0" : : "m"(word));
}

std::string X87ControlWordText(uint16_t word) {
  const char* precision = "24-bit";
  switch (word & kPrecisionMask) {
    case kPrecision53:
      precision = "53-bit";
      break;
    case kPrecision64:
      precision = "64-bit";
      break;
    default:
      break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "0x%04x (%s precision)", static_cast<unsigned>(word), precision);
  return text;
}

}  // namespace tervane::host::win32
