// BBMgrDatalight_v3: "Datalight FlashFX Pro 3.0". User blocks keep their block numbers on every
// socket; a bad one is replaced per socket by a block of the reserved area (RBA), the top R
// blocks of the device (R = 24 per 1,024 blocks). A block-map page (BMP) tells the target's
// translation layer which reserved block stands in for which bad block; two copies of it go
// into page 0 of two adjacent good reserved blocks, which the host sees as logical blocks U
// and U + 1 after the U user blocks.
//
// Block-map page, 8-bit bus (16-bit bus: the two bytes of every 16-bit unit exchanged):
//   0    8      signature DB C0 95 77 7A 5C F7 2C
//   8    4      first reserved block, bit 31 odd parity
//   12   2      block-size code (15..21 for 32 KiB..2 MiB, else the size), bit 15 odd parity
//   14   2      copy marker: 0000 in copy 0, FFFF in copy 1
//   16   4, 20 2  offsets 8 and 12 again
//   22   2      page-size code: 512, or 2,048 for every larger page
//   24   2      FF FF
//   26   2      R, bit 15 odd parity; 28 the same again; 30 FF FF
//   32   4 x E  map entry k for block D - 1 - k (E = (main bytes - 32) / 4)
//   spare       FF
// Numbers little-endian. Entries: FFFFFFFF free, 7FFFFFFF map block, 7FFFFFFE bad reserved
// block, 80000000 | B replaces main-area bad block B.
//
// The page writer (namespace flashfx) knows buffers and values only: the Marvell-ECC and
// TI X-Loader variants write the same page from maps of their own. FlashFxV3Layout holds the
// members and operations of the layout, raising with the file name its class gives; the
// Marvell-ECC variant shares it without being a BBMgrDatalight_v3 (it has no BlockMapGenerate).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace flashfx {

inline constexpr std::uint32_t kEntryFree = 0xFFFFFFFF;
inline constexpr std::uint32_t kEntryMapBlock = 0x7FFFFFFF;
inline constexpr std::uint32_t kEntryBadReserved = 0x7FFFFFFE;
inline constexpr std::uint32_t kEntryReplaces = 0x80000000;  // OR the replaced block
inline constexpr std::uint32_t kHeaderBytes = 32;
inline constexpr int kOddParity = 1;

// R of a device: the integer part of blocks x 24 / 1,024.
std::uint32_t ReserveBlocks(std::uint32_t dev_blocks);
// E: the map entries a page of `main_bytes` holds after the header (0 for pages below 32 bytes).
std::uint32_t MapEntries(std::uint32_t main_bytes);
// The block-size code of `block_bytes` main bytes per block: 15..21 for 32 KiB..2 MiB, else the
// size itself.
std::uint32_t BlockSizeCode(std::uint32_t block_bytes);
// 512 for main areas up to 512 bytes, else 2,048.
std::uint16_t PageSizeCode(std::uint32_t main_bytes);

// Sets or clears bit `position` so that the value gets odd parity (kind 1) or even parity (any
// other kind), all bits counted. False, value unchanged, when the position is outside 0..15
// resp. 0..31.
bool ParityBitSet(std::uint16_t& value, int kind, int position);
bool ParityBitSet(std::uint32_t& value, int kind, int position);

// The header's values before their parity bits.
struct MapPageHeader {
  std::uint32_t first_reserved;   // offsets 8 and 16; parity bit 31
  std::uint32_t block_size_code;  // offsets 12 and 20; parity bit 15 over all 32 bits, low 16 stored
  std::uint16_t reserved_blocks;  // offsets 26 and 28; parity bit 15
};

// Writes both copies (copies[0], copies[1]) of the block-map page: `page_bytes` bytes each, the
// header, entries 0 to MapEntries(main_bytes) - 1 of `map`, 0xFF up to the page's end, and on
// a bus of 2-byte words the bytes of every 16-bit unit exchanged.
void MapPagesWrite(unsigned char* const copies[2], std::uint32_t page_bytes, std::uint32_t main_bytes,
                   std::uint32_t word_size, const MapPageHeader& header, const std::uint32_t* map);

// The limits of a socket with n listed bad blocks: more than max_bad or reserve - 2 gives
// "Reserved block array too small, need:%d blocks on DUT%d \n", more than E - 2 with a 512-,
// 2,048- or 4,096-byte main area gives "Map table is too small for %d blocks on DUT%d \n", each
// line followed by DUTFailReport (READ, 1 << socket, 0, 1). True when a report was answered 0.
// reserve_short / map_short: the socket's walk found its replacements below the reserved area
// resp. more entries than the map holds; each gives its line even where n is within the limits.
bool SocketLimitsReport(FlashProgAPI* api, int socket, std::uint32_t n, std::uint32_t max_bad,
                        std::uint32_t reserve, std::uint32_t main_bytes, bool reserve_short = false,
                        bool map_short = false);

// The top-run walk of the Marvell-ECC and TI X-Loader variants over a socket's ascending list
// (n entries). From the device's last block down, bad blocks (and a good block right above a
// bad one) are given up until two adjacent good blocks take the map; main-area bad blocks at or
// above `fs_start` below `first_reserved` are then replaced from right below the map downwards,
// their replacement stored in bad_blk_aux. Entries beyond `entries` are not written.
// fs_relative: a replaced block B is entered as B - fs_start with an odd-parity bit 31, else
// as 0x80000000 | B.
struct TopRunResult {
  std::uint32_t map_block;  // the lower map block
  bool reserve_short;       // the map or a replacement lies below first_reserved
  bool map_short;           // more than `entries` entries were needed
};
TopRunResult TopRunMapBuild(BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                            std::uint32_t first_reserved, std::uint32_t fs_start, bool fs_relative,
                            std::uint32_t* map, std::uint32_t entries);

}  // namespace flashfx

class FlashFxV3Layout : public BadBlockMgr {
 public:
  ~FlashFxV3Layout() override;

  void Initialize() override;
  // Map copies at U and U + 1 from the socket's map blocks; user blocks at their own number or
  // the socket's replacement. A block at or beyond NumBlocksProgGet raises 40.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // U + 2
  std::uint32_t NumBlocksReadGet() override;  // U
  std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
  std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) override;
  // User blocks: the image page. Map blocks: page 0 per socket from m_bmp_buf, every other page
  // the blank page for all sockets.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  bool HasSpecialBBmark() override;  // on a 16-bit bus
  unsigned short* GetSpecialBBmark() override;
  // Slot 44: both map-page copies of every socket and the socket's map blocks, from the
  // complete bad-block lists. True when the host answered a socket failure with 0.
  virtual bool BMPBufferGenerate() = 0;

  void InsertParityBit(unsigned short& value, int kind, int position);
  void InsertParityBit(std::uint32_t& value, int kind, int position);

  // ---- members, in the layout's order ----
  std::uint32_t m_rba_start;                      // first reserved block: D - R
  std::uint32_t m_rba_size;                       // R
  std::uint32_t m_uba_start;                      // first user block: 0
  std::uint32_t m_uba_blocks;                     // U
  std::uint32_t m_bmp_len;                        // bytes of one page image, main and spare
  unsigned char* m_bmp_buf[MAX_SOCKET_NUM][2];    // per socket the two map-page copies (free store)
  unsigned char* m_blank_page;                    // one page image of 0xFF (free store)
  unsigned short* m_special_mark_p;               // special-mark codes, 16-bit bus only (host)
  std::uint32_t m_last_blk;                       // D - 1
  std::uint32_t m_bmp_blk[MAX_SOCKET_NUM];        // per socket the lower map block
  const char* m_raise_file;                       // file name text of the layout's raises

 protected:
  // `file`: the file name text of the raises of the layout's operations.
  FlashFxV3Layout(BBM_CTOR_PARAMS, const char* file);

  // Clears the listed counts, sets up the map-page and blank buffers, places the reserved area at
  // D - R and checks the image, user and reserved areas against the device (raising 553 with
  // m_raise_file). False after a raise.
  bool AreasSet();
  // U as Initialize computes it.
  std::uint32_t UserBlocks() const;
  // The header of the map page of this device.
  flashfx::MapPageHeader MapHeaderGet() const;
  // Writes both copies of socket s's map page from `map` (MapEntries(m_mainarea_sz_bytes) entries).
  void MapPagesBuild(int socket, const std::uint32_t* map);

  static constexpr int kSpecialMarkCodes = 9;
};

class BBMgrDatalight_v3 : public FlashFxV3Layout {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v3";

  explicit BBMgrDatalight_v3(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v3() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v3, p); }

  // Slot 44.
  bool BMPBufferGenerate() override;
  // Slot 45: fills `map` (E entries) for socket 0..3 from its bad-block list, stores each
  // main-area bad block's replacement in its list entry and returns the upper map block.
  // fromTop: the replacement search starts at the device's last block, else below the map.
  virtual int BlockMapGenerate(int socket, std::uint32_t* map, bool fromTop);

  // The FlashFX Pro Hamming code over `length` bytes (bits 0-5 column parities, from bit 6 the
  // line parities interleaved, all complemented).
  std::uint32_t DclEccGenerate(const unsigned char* data, unsigned int length);
};
