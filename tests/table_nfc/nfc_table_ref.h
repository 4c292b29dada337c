// Reference pages of the sector-layout table schemes for their tests, built from the layouts
// byte by byte. The sector code itself (nfc_sector_ecc::calc_ecc) is proven against its own
// reference and decoder in tests/ecc; here it fills the check fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/ecc/ReedSolomon.h"

namespace nfctest {

using Bytes = std::vector<std::uint8_t>;

inline void MapClear(Bytes& page, const std::vector<std::uint32_t>& bad) {
  for (std::uint32_t b : bad) page[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
}

// Bytes 519..527 of the 528-byte sector at `at`: the check bytes of its bytes 0..518.
inline void SectorCheck(Bytes& page, std::size_t at) {
  std::uint8_t out[16];
  nfc_sector_ecc::calc_ecc(page.data() + at, out);
  std::memcpy(page.data() + at + 519, out + 7, 9);
}

// Page 0 of a table block of the U-Boot scheme, already in sector order: the map, the record
// "Bbt0"/"1tbB" 01 FF FF at 512, sector 0's check bytes at 519; sectors 1 to 3 all FF.
inline Bytes UbootTablePage(bool main_copy, const std::vector<std::uint32_t>& bad) {
  Bytes page(2112, 0xFF);
  MapClear(page, bad);
  const std::uint8_t sig_main[4] = {0x42, 0x62, 0x74, 0x30};
  const std::uint8_t sig_mirror[4] = {0x31, 0x74, 0x62, 0x42};
  std::memcpy(page.data() + 512, main_copy ? sig_main : sig_mirror, 4);
  page[516] = 0x01;
  SectorCheck(page, 0);
  return page;
}

// The table page of the NFC multi-partition scheme: the map, the record at 512 (8-bit "Bbt0"
// 01; 16-bit 62 42 30 74 FF 01), the check bytes at 519, FF to the end.
inline Bytes LinTablePage(const std::vector<std::uint32_t>& bad, bool x16 = false) {
  Bytes page(2112, 0xFF);
  MapClear(page, bad);
  const Bytes rec = x16 ? Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01} : Bytes{0x42, 0x62, 0x74, 0x30, 0x01};
  std::memcpy(page.data() + 512, rec.data(), rec.size());
  SectorCheck(page, 0);
  return page;
}

}  // namespace nfctest
