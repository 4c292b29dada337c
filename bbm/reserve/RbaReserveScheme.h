// RbaReserveScheme: the reserved-area (RBA) family core. The device is split at block numbers
// into a user area (the image), table blocks that hold each socket's replacement table, and a
// reserved area from which every bad block of the user area gets a good block, handed out
// from the top of the device downwards. Per socket the core keeps the logical-to-physical map,
// the table record and a table page buffer; a scheme file gives its numbers (where the areas
// lie, which list entries take a replacement, how the walk counts) and its table page layout.
//
//   0 ........................ tables ...... m_usRBAStart ............... m_dev_blocks - 1
//   user area (image)          table blocks   reserved area (replacements, top first)
//
// A bad block's replacement is kept in the second word (bad_blk_aux) of its list entry;
// NO_REPLACEMENT marks an entry that received none.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class RbaReserveScheme : public BadBlockMgr {
 public:
  static constexpr std::uint32_t SIGNATURE = 0x8192A5A7;
  static constexpr std::uint32_t NO_REPLACEMENT = 0xFFFFFFFF;
  static constexpr std::uint32_t HEADER_BYTES = 12;  // signature, count, redirect index
  static constexpr std::uint32_t PAIR_BYTES = 8;     // bad block, replacement
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t SECTOR_SPARE_BYTES = 16;  // spare bytes per sector
  static constexpr std::uint32_t SECTOR_ECC_AT = 9;        // the sector ECC's first spare byte
  static constexpr std::uint32_t SECTOR_ECC_BYTES = 7;

  // One socket's table record.
  struct BadBlkInfo {
    std::uint32_t dwSignature;
    std::uint32_t dwBadBlkCnt;
    std::uint32_t dwReDirectBlkIdx;
  };

  ~RbaReserveScheme() override;

  // Entry `logical` of each socket's map (0xFFFFFFFF until the first power-up builds it).
  // A block beyond the map raises 40.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image and the two table blocks: the user blocks plus 2 (schemes change it).
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The base check; when it let the job go on, MapBlocks and then BMPBufferGenerate. True when
  // the base asked to stop or the host answered one of the scheme's socket failures with 0.
  bool BadBlocksReadNotify() override;

  // Per socket: replacements, record, map and table blocks; true when the host answered a
  // socket failure with 0.
  virtual bool MapBlocks() = 0;
  // Per socket the table page from the record and the list; true as MapBlocks.
  virtual bool BMPBufferGenerate() = 0;
  // The sector ECC of a page's main area into its spare area.
  virtual void SetSpareAreaValues(unsigned char* main, unsigned char* spare) = 0;

  // The value with its four bytes reversed.
  static std::uint32_t SwapEndian(std::uint32_t value);

  std::uint32_t m_usRBAStart;   // first reserved block
  std::uint32_t m_RBASize;      // reserved blocks
  std::uint32_t m_UBAStart;     // first user block
  std::uint32_t m_UserBlocks;   // blocks of the user area
  std::uint32_t m_TableBlk;     // logical (and first physical) table block
  std::uint32_t m_TableCopyBlk; // logical block of the table copy
  unsigned char* m_table_page_p[MAX_SOCKET_NUM];  // per socket, the table page (host)
  BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM];
  std::uint32_t* dwBlockMap[MAX_SOCKET_NUM];      // per socket, m_dev_blocks entries (host)

 protected:
  // How a scheme's replacement walk runs. The candidate starts at `top` and goes down; the
  // walk goes on while the candidate is at or above `floor` (or above it, when `above_floor`).
  // Entries whose block is below `eligible_below` take a replacement, the others are passed
  // over. Before a replacement is handed out the candidate is lowered past listed blocks,
  // counting each; the count starts at `count_start` and, with `count_handouts`, counts every
  // replacement too. A candidate lowered below `floor` gives no replacement and ends the walk.
  struct WalkRule {
    std::uint32_t top;
    std::uint32_t floor;
    bool above_floor;
    std::uint32_t eligible_below;
    std::uint32_t count_start;
    bool count_handouts;
  };

  RbaReserveScheme(BBM_CTOR_PARAMS, const char* file);

  // The four plan checks of Initialize (553, at the scheme's lines for "Image blks exceed
  // device blks", "UBA area exceeds device size.", "RBA area exceeds device size." and "UBA
  // start block is in RBA area."); `rba_beyond` refuses as the third also a device that does
  // not reach past m_usRBAStart.
  void PlanCheck(const unsigned short lines[4], bool rba_beyond);
  // The cap of m_blk_bad_max at the reserve, the base Initialize, and per socket the map
  // (0xFF bytes) and the table page (`page_fill`), each taken from the host once.
  void AreasInitialize(int page_fill);
  // A host buffer of `bytes` bytes filled with `fill`, taken once; 553 naming `what` and the
  // socket (DUT, socket index s; s < 0: none) when the host has none.
  void HostBufTake(unsigned char*& buf, std::uint32_t bytes, int fill, const char* what, int s, unsigned short line);

  // Socket index s's listed entries, bounded by the list's allocation.
  std::uint32_t ListedGet(int s) const;
  bool Listed(int s, std::uint32_t block) const;
  // The replacement walk of socket index s; sets the entries' replacements, the record's
  // count and its redirect index (the last candidate).
  void ReplacementWalk(int s, const WalkRule& rule);
  // Entry m = m_UBAStart + m, or that block's replacement; `log` names the debug line.
  void MapFill(int s, const char* log);
  // A listed block from `lowest` up to below `limit` without a replacement would be programmed
  // into a bad block: fails the socket for the first one. True when the host answered 0.
  bool UnreplacedCheck(int s, std::uint32_t limit, std::uint32_t lowest = 0);
  // MapBlocks, then BMPBufferGenerate; true when the host answered a failure of either with 0.
  bool TablesBuild();
  // Writes the header, the pairs of the listed blocks below `pair_limit` in list order and
  // zero pairs up to the listed count into `out` (`room` bytes), each field big-endian or
  // little-endian. Pairs that do not fit are left out and the socket failed ("Bad block table
  // too small for %d bad blocks on DUT%d \n"); true when the host answered that with 0.
  bool TableStreamWrite(int s, std::uint32_t pair_limit, bool big_endian, unsigned char* out, std::uint32_t room);
  // Fails socket index s whose `listed` entries do not fit its table page ("Bad block table too
  // small for %d bad blocks on DUT%d \n"); true when the host answered 0.
  bool TableTooSmallFail(int s, std::uint32_t listed);
  // Writes `line` to the event log and fails socket index s (READ, its bit, 0, 1); true when
  // the host answered 0.
  bool SocketFail(int s, const char* line);
  // The debug listing of every map entry that differs from its index.
  void MapListingLog() const;
  // 553 when the page cannot hold a 7-byte sector ECC in 16 spare bytes per 512-byte sector.
  void SectorLayoutCheck(unsigned short line);
  // Sectors of the main area (512 bytes each, the last one rounded up).
  std::uint32_t SectorsGet() const { return (m_mainarea_sz_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES; }
  // Per 512-byte sector i: `ecc` over the sector and nine bytes (spare bytes 16i..16i+8, or
  // 0xFF with `spare_in_message` false) into spare bytes 16i+9..16i+15.
  void SectorEccFill(unsigned char* main, unsigned char* spare, bool spare_in_message,
                     void (*ecc)(const unsigned char* message, unsigned char* parity)) const;

  const char* m_file;  // file name text of the scheme's raises
};
