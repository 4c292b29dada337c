// The device records of the device file: pins, sectors, the 64-bit forms held by Alg64, the
// NAND parameter records, the die table and the OTP description. DEVPARMS itself is shared
// with the base classes (frame/DeviceRecords.h); its fixed 84-byte big-endian image, as the
// host reads it, comes from DevParmsImage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/DeviceRecords.h"
#include "nand/NANDAPI.h"  // PIN_NAME_E

// One package pin: the programmer signal on it and what kind of line it is.
struct DEVPINS {
  std::uint32_t pin_name;  // PIN_NAME_E
  std::uint32_t pin_kind;  // DEVPIN_KIND_E
};
enum DEVPIN_KIND_E : std::uint32_t {
  DEVPIN_NC = 0,
  DEVPIN_CONTROL = 1,
  DEVPIN_STROBE_DATA = 4,
  DEVPIN_SUPPLY = 10,
  DEVPIN_GROUND = 11,
};
inline constexpr std::size_t DEVPINS_COUNT = 48;  // one entry per package pin, pin 1 first

// Byte range of one block.
struct DEVSECTOR {
  std::uint32_t start_addr;
  std::uint32_t end_addr;  // inclusive
};
inline constexpr std::size_t DEVSECTORS_MAX = 1024;
struct DEVSECTORS {
  DEVSECTOR sect[DEVSECTORS_MAX];
};

// 64-bit sector table: a list of groups of equal sectors, ended by a group whose sector count
// or sector size is 0.
struct DEVSECTORGROUPS {
  std::uint64_t base_addr;     // byte address of the group's first sector
  std::uint32_t sector_count;  // sectors in the group
  std::uint64_t sector_size;   // bytes per sector
};

// 64-bit device record; held by Alg64 for the host, not read by this module.
struct DEVPARMS_64 {
  std::uint64_t device_bytes;
};

// NAND parameters of the obsolete constructor (the first nine words of StdNandParamsPins).
struct StdNandParams {
  std::uint32_t dev_blocks;
  std::uint32_t img_blocks;
  std::uint32_t pages_per_blk;
  std::uint32_t blk_bad_max;
  std::uint32_t main_words;  // main area of a page in bus words
  std::uint32_t spare_words;  // spare area of a page in bus words
  std::uint32_t ale_style;    // address-cycle style
  std::uint32_t read_timeout;   // busy polls of a page read
  std::uint32_t reset_timeout;  // busy polls of a reset
};

// NAND parameters with the control pins.
struct StdNandParamsPins {
  std::uint32_t dev_blocks;
  std::uint32_t img_blocks;
  std::uint32_t pages_per_blk;
  std::uint32_t blk_bad_max;
  std::uint32_t main_words;
  std::uint32_t spare_words;
  std::uint32_t ale_style;
  std::uint32_t read_timeout;
  std::uint32_t reset_timeout;
  PIN_NAME_E pin_we;
  PIN_NAME_E pin_oe;
  PIN_NAME_E pin_ale;
  PIN_NAME_E pin_cle;
  PIN_NAME_E pin_ce;
  PIN_NAME_E pin_se;
  const char* bb_type_key;   // key of the scheme id; null: "Bad block handling type"
  std::uint32_t blk_offset;  // added to block numbers given to the host's block selection
  std::uint8_t flag;         // not read by this module
  std::uint8_t wait_states;  // engine wait states
};

// One die of a multi-die device.
struct NandDieInfo {
  std::uint32_t die_id;  // low 16 bits replace device_id while the die is selected
  std::uint32_t ce_pin;  // PIN_NAME_E
  std::uint32_t first_block;
  std::uint32_t last_block;
  std::uint32_t reserved[4];
};

// One OTP region.
struct NAND_OTP_Region {
  std::uint32_t sector;  // index in the sector table
  std::uint32_t block;   // block whose address the region uses
  std::uint32_t page;
  std::uint32_t column;
};

// OTP description of a device that has an OTP area; this device has none.
struct NAND_OTP_Info {
  std::int32_t region_count;  // 0 or less: no OTP area
  std::uint8_t entry_cmd_count;
  std::uint8_t entry_cmds[14];
  std::uint8_t otp_flags;  // bit 0: read confirm after the address; bit 1: program confirm after the data
  std::uint8_t read_confirm_cmd;
  std::uint8_t prog_confirm_cmd;
  const NAND_OTP_Region* regions_p;
};

// The host's byte image of the device record: 84 bytes, big-endian, fields at fixed offsets.
inline constexpr std::size_t DEVPARMS_IMAGE_BYTES = 84;
std::array<std::uint8_t, DEVPARMS_IMAGE_BYTES> DevParmsImage(const DEVPARMS& parms);
