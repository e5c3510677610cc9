// IPTC records between the forms files keep them in. Documents hold the
// IPTC-IIM records themselves, as a TIFF file's IPTC tag has them; a JPEG
// file keeps them as one resource (1028) of a Photoshop block in its APP13
// segment, which is the form libvips reads and writes for JPEG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tervane::host {

// The IPTC-IIM records of a JPEG's APP13 Photoshop block, or an empty vector
// when the block holds none or cannot be read.
std::vector<uint8_t> IptcFromPhotoshopBlock(std::span<const uint8_t> block);

// A Photoshop block holding `records` as its IPTC resource, for a JPEG's
// APP13 segment.
std::vector<uint8_t> PhotoshopBlockOfIptc(std::span<const uint8_t> records);

}  // namespace tervane::host
