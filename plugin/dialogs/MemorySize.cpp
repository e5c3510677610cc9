/*
 * Estimates an image's memory need and turns it into text for a dialog. BitsPerPixel feeds
 * MemoryBytes, whose result FormatMemorySize scales and labels; FillPattern puts such texts into a
 * message. The text functions stay within the given capacity, cutting what does not fit.
 */
#include "plugin/dialogs/MemorySize.h"

#include <cstdio>

#include "plugin/dialogs/Adm.h"

namespace tervane {

namespace {
constexpr double kGigabyte = 1073741824.0;  // 2^30
constexpr double kMegabyte = 1048576.0;     // 2^20

// Appends text to a zero-terminated buffer, cutting it at the capacity.
void Append(char* buffer, int32_t capacity, const char* text) {
  // Finds the end by scanning, so the buffer must already hold terminated text.
  int32_t length = 0;
  while (length < capacity - 1 && buffer[length] != '\0') ++length;
  while (length < capacity - 1 && *text != '\0') buffer[length++] = *text++;
  if (capacity > 0) buffer[length] = '\0';
}
}  // namespace

int32_t BitsPerPixel(FourCC mode, int32_t depth) {
  // Modes not named below count as one channel: depth 8 gives 8 bits, against 24 for RGB and 32
  // for CMYK.
  int32_t channels = 1;
  if (mode == code::kModeCMYK) {
    channels = 4;
  } else if (mode == code::kModeLab || mode == code::kModeRGB) {
    channels = 3;
  }
  return depth * channels;
}

double MemoryBytes(double widthPixels, double heightPixels, int32_t bitsPerPixel) {
  // Computed in double, so large images do not overflow an integer; 0.125 turns bits into bytes.
  // 1000 x 800 pixels at 24 bits give 2400000 bytes, which the fallback format shows as "2.29M".
  return (heightPixels * widthPixels) * bitsPerPixel * 0.125;
}

void FormatMemorySize(double bytes, char* text, int32_t capacity) {
  if (text == nullptr || capacity <= 0) return;
  double value;
  const char* suffix;
  // Multiplications by powers of two are exact, and need no library
  // function whose code differs between the two builds.
  if (bytes >= kGigabyte) {
    value = bytes * 0x1p-30;
    suffix = "G";
  } else if (bytes >= kMegabyte) {
    value = bytes * 0x1p-20;
    suffix = "M";
  } else {
    value = bytes * 0x1p-10;
    suffix = "K";
  }
  const float shown = static_cast<float>(value);
  if (!adm::ValueToString(shown, text, capacity, 0, 2, false)) {
    // No dialog manager to ask: two decimals, rounded to nearest.
    std::snprintf(text, static_cast<size_t>(capacity), "%.2f", static_cast<double>(shown));
  }
  // If the number already fills the buffer, the suffix is dropped.
  Append(text, capacity, suffix);
}

void FillPattern(const char* pattern, const char* first, const char* second, char* text,
                 int32_t capacity) {
  if (text == nullptr || capacity <= 0) return;
  text[0] = '\0';
  if (pattern == nullptr) return;
  const char* arguments[2] = {first, second};
  int32_t next = 0;
  int32_t length = 0;
  // Stops one short of the capacity to keep room for the terminator. "%s of %s" with "A" and "B"
  // gives "A of B"; a third "%s" adds nothing, and other sequences such as "%d" are copied as they
  // stand.
  for (const char* p = pattern; *p != '\0' && length < capacity - 1; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      ++p;
      if (next < 2 && arguments[next] != nullptr) {
        // Append looks for the terminator, which the loop has not written yet.
        text[length] = '\0';
        Append(text, capacity, arguments[next]);
        while (length < capacity - 1 && text[length] != '\0') ++length;
      }
      // Counts a null argument too, so the second text never moves into the first one's place.
      ++next;
    } else if (p[0] == '%' && p[1] == '%') {
      ++p;
      text[length++] = '%';
    } else {
      text[length++] = *p;
    }
  }
  text[length] = '\0';
}

}  // namespace tervane
