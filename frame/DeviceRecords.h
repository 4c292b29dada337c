// The device record that the algorithm base classes read and hand to the host
// (GetDevParms). The values of this module's device live in the device file; the record's
// 84-byte big-endian image is produced by a serialiser there, never by casting this record.
#pragma once

#include <cstdint>

struct DEVPARMS {
  std::uint32_t record_word0;   // byte 0: not read by this module
  std::uint32_t adapter_num;    // byte 4: catalogue number of the socket adapter
  std::uint16_t record_half8;   // byte 8: not read by this module
  std::uint16_t maker_id;       // byte 10
  std::uint16_t device_id;      // byte 12: overwritten with the die's ID when a die is selected
  std::uint8_t data_width;      // byte 14: bus width in bits
  std::uint8_t zero15;          // byte 15
  std::uint16_t page_bytes;     // byte 16: main plus spare bytes of a page
  std::uint16_t zero18;         // byte 18
  std::uint32_t sector_count;   // byte 20: blocks, returned by GetNumSectors
  std::uint16_t record_half24;  // byte 24: not read by this module
  std::uint16_t supply1_level;  // byte 26
  std::uint16_t supply2_level;  // byte 28
  std::uint16_t supply3_level;  // byte 30
  std::uint32_t zero32;         // byte 32
  std::uint32_t erase_timeout;  // byte 36: busy polls of a block erase
  std::uint32_t status_polls;   // byte 40: busy polls after a program command
  std::uint32_t record_word44;  // byte 44: not read by this module
  std::uint32_t bb_mark;        // byte 48: bit 15 set: bits 0 to 14 give the mark offset
  std::uint32_t flags1;         // byte 52
  std::uint32_t flags2;         // byte 56
  std::uint32_t flags3;         // byte 60
  std::uint32_t zero64[5];      // bytes 64 to 83
};

// Records the base classes only point to; defined with the device file.
struct DEVPINS;
struct DEVSECTORS;
struct DEVSECTORGROUPS;
struct DEVPARMS_64;
