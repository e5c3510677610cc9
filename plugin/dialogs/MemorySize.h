// The memory an image takes, and its text for the "Pixel Dimensions:" caption.
#pragma once

#include <cstdint>

#include "hostapi/FourCC.h"

namespace tervane {

// Bytes above which the caption shows "---" instead of a size: 30000 x 30000
// pixels of 8-bit RGB.
inline constexpr double MemoryLimit = 2.7e9;

// depth x channels: 4 for CMYK, 3 for Lab and RGB, 1 for every other mode.
int32_t BitsPerPixel(FourCC mode, int32_t depth);

// (height x width) x bits per pixel / 8, unrounded.
double MemoryBytes(double widthPixels, double heightPixels, int32_t bitsPerPixel);

// bytes with two decimals and a K, M or G suffix (powers of 1024), through the
// host's number-to-text conversion.
void FormatMemorySize(double bytes, char* text, int32_t capacity);

// Fills a pattern as printf would fill "%s" with two strings: each "%s" takes
// the next string (none left: nothing), "%%" gives "%", everything else is
// copied. The pattern comes from the string table, so it is never handed to
// printf itself.
void FillPattern(const char* pattern, const char* first, const char* second, char* text,
                 int32_t capacity);

}  // namespace tervane
