// NfcSectorPage: the page layout of NAND flash controllers that store a page as 528-byte
// sectors: sector i is 512 data bytes followed by spare group i (16 bytes). The Reed-Solomon
// sector code (nfc_sector_ecc::calc_ecc) covers a sector's first 519 bytes (its data and group
// bytes 0 to 6) and fills group bytes 7 to 15.
//
// Two arrangements of the same page occur: "main then spare" (the data bytes of all sectors,
// then the spare groups, as a page is built) and "sectors" (each sector's data directly
// followed by its group, as the controller writes it). The routines work over caller buffers;
// the caller guarantees the sizes named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nfc_sector_page {

inline constexpr std::size_t DATA_BYTES = 512;
inline constexpr std::size_t GROUP_BYTES = 16;
inline constexpr std::size_t SECTOR_BYTES = DATA_BYTES + GROUP_BYTES;  // 528
inline constexpr std::size_t MESSAGE_BYTES = DATA_BYTES + 7;           // 519 bytes under the code
inline constexpr std::size_t CHECK_IN_GROUP = 7;                       // group byte of the first check byte
inline constexpr std::size_t CHECK_BYTES = 9;

// One sector in the sector arrangement (SECTOR_BYTES bytes): bytes 519 to 527 = the check bytes
// of bytes 0 to 518.
void SectorEccWrite(std::uint8_t* sector);

// Main then spare arrangement of `sectors` sectors (main area = 512 * sectors bytes, the spare
// groups behind it): sector i's 519 message bytes copied to `message` (at least MESSAGE_BYTES).
void MessageGather(const std::uint8_t* page, unsigned sectors, unsigned i, std::uint8_t* message);
// The nine check bytes check[0..8] into spare group i's bytes 7 to 15.
void CheckScatter(std::uint8_t* page, unsigned sectors, unsigned i, const std::uint8_t* check);
// Every sector's check bytes computed and stored in its spare group.
void PageEccWrite(std::uint8_t* page, unsigned sectors);

// Rearranges a page of `sectors` sectors from main then spare into the sector arrangement, in
// place (SECTOR_BYTES * sectors bytes).
void Interleave(std::uint8_t* page, unsigned sectors);

}  // namespace nfc_sector_page
