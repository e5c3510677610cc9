// EXIF in TIFF files, and EXIF blocks read and edited in place. libvips keeps a JPEG's, PNG's or
// WebP's EXIF block as it is, but reads none from a TIFF file and writes none into one; these
// functions carry the block across by hand.
//
// An EXIF block is "Exif\0\0" and a TIFF structure: a first directory with
// the descriptive tags (description, make, model, orientation, software,
// date, artist, copyright) that points to the EXIF and GPS directories. In a
// TIFF file the descriptive tags are tags of the image's own directory, and
// the EXIF and GPS directories hang off it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tervane::host {

// The EXIF block of the TIFF file open on `fd` (read from its first image
// directory), or an empty vector when the file has neither descriptive tags
// nor EXIF or GPS directories. Damaged directories and values that point
// outside the file are left out; nothing here throws for bad data.
std::vector<uint8_t> ReadTiffExif(int fd);

// Adds what the TIFF file open on `fd` (read and write) lacks of `exif`: its
// descriptive tags, and its EXIF and GPS directories. The directories are
// appended and the file's first directory is rewritten at the end with the
// new entries; nothing already in the file moves. A block that cannot be read
// adds nothing. Throws std::runtime_error when the file is not a classic
// TIFF or cannot be read or written.
void WriteTiffExif(int fd, std::span<const uint8_t> exif);

// The horizontal resolution of an EXIF block in pixels per inch, or nullopt
// when it states none (or states one without a unit).
std::optional<double> ExifResolution(std::span<const uint8_t> exif);

// `exif` stating `pixelsPerInch` wherever it states a resolution (its first
// directory's horizontal and vertical resolution, and their unit, which
// becomes inches). A block without them comes back as it was. libvips leaves
// a block's resolution as it finds it, and reads it back over the file's own.
std::vector<uint8_t> ExifWithResolution(std::span<const uint8_t> exif, double pixelsPerInch);

// `exif` stating `width` x `height` as its pixel dimensions (the EXIF
// directory's PixelXDimension and PixelYDimension), where it states them.
std::vector<uint8_t> ExifWithPixelSize(std::span<const uint8_t> exif, int64_t width,
                                       int64_t height);

// The pixel dimensions an EXIF block states (PixelXDimension and
// PixelYDimension of its EXIF directory), or nullopt.
std::optional<std::pair<int64_t, int64_t>> ExifPixelSize(std::span<const uint8_t> exif);

// `exif` stating `orientation` where it states one: every Orientation entry
// of its first directory, however it was stored, becomes one SHORT holding
// `orientation`. A block without one comes back as it was.
std::vector<uint8_t> ExifWithOrientation(std::span<const uint8_t> exif, int orientation);

// `exif` without its GPS directory: the pointers to it are taken out of the
// first directory and its entries and values are overwritten with zeros.
std::vector<uint8_t> ExifWithoutGps(std::span<const uint8_t> exif);

// The orientation an EXIF block states, read as every reader of it here and
// libvips and exiftool read it: the first value of the first directory's
// Orientation entry, SHORT or LONG, whatever its count. ExifOrientation is
// that value when it is one of the eight orientations (1 to 8), nullopt
// otherwise; ExifStoredOrientation is the value as stored, for saying that a
// value outside them was ignored.
std::optional<int> ExifOrientation(std::span<const uint8_t> exif);
std::optional<uint32_t> ExifStoredOrientation(std::span<const uint8_t> exif);

}  // namespace tervane::host
