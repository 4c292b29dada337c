// NfcSectorPage: 528-byte sectors with the Reed-Solomon sector code.
#include "bbm/table/NfcSectorPage.h"

#include <cstring>
#include <vector>

#include "bbm/ecc/ReedSolomon.h"

namespace nfc_sector_page {

void SectorEccWrite(std::uint8_t* sector) {
  // calc_ecc fills out[7..15]: with out = the spare group, those are sector bytes 519 to 527.
  nfc_sector_ecc::calc_ecc(sector, sector + DATA_BYTES);
}

void MessageGather(const std::uint8_t* page, unsigned sectors, unsigned i, std::uint8_t* message) {
  const std::size_t main_bytes = DATA_BYTES * sectors;
  std::memcpy(message, page + DATA_BYTES * i, DATA_BYTES);
  // With four sectors, sector 1 takes its data from byte 512 and its group bytes 0 to 6 from 2064
  // to 2070.
  std::memcpy(message + DATA_BYTES, page + main_bytes + GROUP_BYTES * i, CHECK_IN_GROUP);
}

void CheckScatter(std::uint8_t* page, unsigned sectors, unsigned i, const std::uint8_t* check) {
  const std::size_t main_bytes = DATA_BYTES * sectors;
  std::memcpy(page + main_bytes + GROUP_BYTES * i + CHECK_IN_GROUP, check, CHECK_BYTES);
}

void PageEccWrite(std::uint8_t* page, unsigned sectors) {
  // The code needs data and group bytes side by side, which this arrangement does not give, so
  // each sector is assembled here and only its check bytes go back to the page.
  std::uint8_t sector[SECTOR_BYTES];
  for (unsigned i = 0; i < sectors; ++i) {
    MessageGather(page, sectors, i, sector);
    SectorEccWrite(sector);
    CheckScatter(page, sectors, i, sector + MESSAGE_BYTES);
  }
}

void Interleave(std::uint8_t* page, unsigned sectors) {
  const std::size_t main_bytes = DATA_BYTES * sectors;
  // Source and destination overlap: sector 0's group lands on bytes 512 to 527, where sector 1's
  // data still stands. Reading from a full copy keeps those bytes available.
  std::vector<std::uint8_t> copy(page, page + SECTOR_BYTES * sectors);
  for (unsigned i = 0; i < sectors; ++i) {
    std::memcpy(page + SECTOR_BYTES * i, copy.data() + DATA_BYTES * i, DATA_BYTES);
    std::memcpy(page + SECTOR_BYTES * i + DATA_BYTES, copy.data() + main_bytes + GROUP_BYTES * i, GROUP_BYTES);
  }
}

}  // namespace nfc_sector_page
