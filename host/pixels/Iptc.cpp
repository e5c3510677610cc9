/*
 * Finds the IPTC resource by stepping through a Photoshop block's resource list, and builds a
 * block that holds just that resource. Both directions share one layout, with big-endian numbers
 * and with name and data padded to even lengths, so a block built here reads back to the same
 * records. Results are copies and no state is kept.
 */
#include "host/pixels/Iptc.h"

#include <algorithm>
#include <cstring>

namespace tervane::host {
namespace {

// "Photoshop 3.0" and its terminating zero.
constexpr uint8_t kSignature[] = {'P', 'h', 'o', 't', 'o', 's', 'h',
                                  'o', 'p', ' ', '3', '.', '0', 0};
constexpr uint16_t kIptcResource = 1028;

uint32_t BigEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

std::vector<uint8_t> IptcFromPhotoshopBlock(std::span<const uint8_t> block) {
  const size_t signature = sizeof kSignature;
  if (block.size() < signature || std::memcmp(block.data(), kSignature, signature) != 0) return {};
  size_t at = signature;
  // Each resource: "8BIM", its id, a padded Pascal name, its size, its data
  // padded to an even length.
  while (at + 12 <= block.size() && std::memcmp(block.data() + at, "8BIM", 4) == 0) {
    uint16_t id = static_cast<uint16_t>(BigEndian(block.data() + at + 4, 2));
    // The length byte counts towards the padding: an empty name takes 1 byte, padded to 2, and a
    // name of 4 takes 5, padded to 6.
    size_t nameBytes = 1 + size_t{block[at + 6]};
    nameBytes += nameBytes % 2;
    size_t sizeAt = at + 6 + nameBytes;
    if (sizeAt + 4 > block.size()) return {};
    size_t size = BigEndian(block.data() + sizeAt, 4);
    size_t data = sizeAt + 4;
    // Compared with the bytes left, since data is at most block.size() here and the subtraction
    // cannot wrap.
    if (size > block.size() - data) return {};
    if (id == kIptcResource) {
      return std::vector<uint8_t>(block.begin() + static_cast<ptrdiff_t>(data),
                                  block.begin() + static_cast<ptrdiff_t>(data + size));
    }
    // Data of 5 bytes advances by 6. A missing final pad puts this one past the end, which the
    // loop condition catches.
    at = data + size + size % 2;
  }
  return {};
}

std::vector<uint8_t> PhotoshopBlockOfIptc(std::span<const uint8_t> records) {
  std::vector<uint8_t> block;
  block.reserve(sizeof kSignature + 12 + records.size() + 1);
  for (uint8_t byte : kSignature) block.push_back(byte);
  // The resource's type and id, and an empty name padded to two bytes.
  for (uint8_t byte :
       {uint8_t{'8'}, uint8_t{'B'}, uint8_t{'I'}, uint8_t{'M'}, uint8_t{kIptcResource >> 8},
        uint8_t{kIptcResource & 0xff}, uint8_t{0}, uint8_t{0}}) {
    block.push_back(byte);
  }
  const auto size = static_cast<uint32_t>(records.size());
  for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<uint8_t>(size >> shift));
  block.insert(block.end(), records.begin(), records.end());
  // The pad byte is not counted in the size field written above.
  if (records.size() % 2 != 0) block.push_back(0);
  return block;
}

}  // namespace tervane::host
