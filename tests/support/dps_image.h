// Test images of the i.MX DPS boot structure: the pages of logical block D - 4 that the DPS
// boot schemes copy per socket. Random bytes, the signature B1 B1 0D 40 and 16 entries of
// kind 255 (unused) whose block words are 0x1000 + j, so that a test sees which words the
// scheme rewrites. Entry j lies where DpsBootSkip::DpsFieldOffset puts it for the layout's
// first-sector spare bytes.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "bbm/skip/DpsBootSkip.h"

namespace dpsimage {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe32(unsigned char* p, std::size_t off, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[off + k] = static_cast<unsigned char>(v >> (8 * k));
}

// Entry j of the structure at `s`: kind at +4, block at +8.
inline void EntrySet(unsigned char* s, std::uint32_t sector_spare, std::uint32_t j, std::uint32_t kind,
                     std::uint32_t block) {
  const std::uint32_t o = DpsBootSkip::DpsFieldOffset(j, sector_spare);
  PutLe32(s, o + 4, kind);
  PutLe32(s, o + 8, block);
}

// The signature and 16 unused entries over whatever `s` holds.
inline void StructureInit(unsigned char* s, std::uint32_t sector_spare) {
  const std::uint8_t magic[4] = {0xB1, 0xB1, 0x0D, 0x40};
  for (int k = 0; k < 4; ++k) s[k] = magic[k];
  for (std::uint32_t j = 0; j < DpsBootSkip::DPS_ENTRIES; ++j)
    EntrySet(s, sector_spare, j, DpsBootSkip::DPS_KIND_UNUSED, 0x1000 + j);
}

// `copy_bytes` bytes of the image's structure pages: random bytes from `seed`, then the
// signature and the unused entries.
struct DpsImage {
  Bytes bytes;
  std::uint32_t sector_spare;

  DpsImage(std::uint32_t copy_bytes, std::uint32_t first_sector_spare, std::uint32_t seed)
      : bytes(copy_bytes), sector_spare(first_sector_spare) {
    std::mt19937 rng(seed);
    for (auto& v : bytes) v = static_cast<std::uint8_t>(rng());
    StructureInit(bytes.data(), sector_spare);
  }
  void Entry(std::uint32_t j, std::uint32_t kind, std::uint32_t block) {
    EntrySet(bytes.data(), sector_spare, j, kind, block);
  }
};

}  // namespace dpsimage
