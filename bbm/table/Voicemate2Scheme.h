// The Voicemate2 management-block family: a full-device image split into areas, each placed on
// good blocks by its own rule, and page 0 of logical blocks 0 and 65 replaced per socket by a
// management block that records where the areas landed. The two layouts (BBMgr_Voicemate2 and
// BBMgr_Voicemate2_1) differ only in the record below; the searches, the region map, the
// management block and the address-table rewrite live here once.
//
// Notation: D device blocks; blk = page bytes x pages (one image block, main and spare);
// bb = main bytes x pages; the address of block b is b x bb, stored big-endian.
//
// Areas, in logical blocks:
//   0                     the first good block
//   skip areas            the skip from the area's start, a result beyond its last block cut
//                         back to it (the first runs 1-64, the last ends at A(0) - 1)
//   65 ..                 the fixed windows: runs of 1 to 4 consecutive good blocks, each found
//                         from the end of the one before, logical blocks taken in turn
//   .. park               every further block up to the park block lands on the park block
//   A(g) .. A(g) + 397    dynamic area g = 0 .. n - 1, A(g) = D - tail - 398 (n - g): two
//                         2-block windows V(g) and U(g) (offsets 0-3), the skip from U(g) + 2
//                         (offsets 4-67, cut at A(g) + 67), the skip from A(g) + 68 (cut at
//                         A(g) + 397)
//   D - tail .. D - 1     the skip from D - tail; a socket with a bad block there fails when
//                         its bad blocks are reported and takes no part in blocks past it
//
// Management block (m_page_bytes bytes, FF where nothing is written): "Voicemate2" at 0; entry
// i (a block address) at 10 + 4i (i < 100), 128 + 4(i - 100) (i < 200), 256 + 4(i - 200);
// entries below 100 as the layout lists them, 124-127 the ECC record of bytes 0-127; entries
// 100 + 6g + t the dynamic area's V, U, A + 68, the good block at or after A + 68, the good
// block after that, A + 398; 252-255 the ECC record of bytes 128-255; entries 200 + m the
// socket's listed bad blocks. An ECC record is 00, column, middle, low.
//
// Address tables: image blocks of big-endian byte addresses (every 4 bytes of the block, main
// and spare, FFFFFFFF unused). Per socket each address is moved to its block's translation (a
// fixed table: into the window block the layout names), and the ECC block beside the table
// gets the 4-byte code of the new word, 00 column middle low, at the same position.
//
// Work space (units of blk): a fixed table pair at place P: table P, ECC block P + 1, socket
// s's copies P + 2 + 2s and P + 3 + 2s; dynamic area g at Q = dyn_place + 30g: blocks A + 0,
// 1, 2, 3, 68, 69 at Q + k, socket s's copies at Q + 6 + 6s + k.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

struct Voicemate2Layout {
  // What an entry below 100 holds.
  enum EntryKind : std::uint8_t {
    FIXED,       // block `value` (written when the devices are new)
    TAIL_START,  // block D - tail (the same)
    DEVICE_END,  // block D (the same)
    GOOD_FROM,   // the first good block at or after `value`
    WIN_START,   // the start of fixed window `value`
    WIN_END,     // the start of fixed window `value` plus its length
  };
  struct Entry {
    EntryKind kind;
    std::uint32_t value;
  };
  struct SkipArea {
    std::uint32_t start;
    std::uint32_t last;  // 0: A(0) - 1
  };
  // A fixed address table, its ECC block and the window whose block + 2 takes its addresses.
  struct FixedTable {
    std::uint32_t table;
    std::uint32_t ecc;
    std::uint32_t window;
    std::uint32_t place;
  };
  using EccFn = std::uint32_t (*)(const unsigned char* data, std::uint32_t length);

  const char* file;  // file name text of the raises
  const Entry* entries;
  std::uint32_t entry_count;
  const std::uint8_t* window_len;  // fixed windows from block 65
  std::uint32_t windows;
  std::uint32_t park_block;
  SkipArea skip[4];
  const FixedTable* tables;
  std::uint32_t table_count;
  std::uint32_t tail_blocks;  // the last skip area's blocks (0: none)
  std::uint32_t dyn_place;    // work-space place of dynamic area 0
  EccFn ecc;                  // the scheme file's tools_calculate_ecc
};

class Voicemate2Scheme : public BBMgr_Skip {
 public:
  static constexpr std::uint32_t FIRST_WINDOW_BLOCK = 65;
  static constexpr std::uint32_t AREA_BLOCKS = 398;
  static constexpr std::uint32_t DYN_AREAS_MAX = 6;
  static constexpr std::uint32_t FIXED_WINDOWS_MAX = 10;
  static constexpr std::uint32_t MGMT_BYTES_MIN = 256;
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFFu;  // a socket that takes no part

  Voicemate2Scheme(BBM_CTOR_PARAMS, const Voicemate2Layout& layout);
  ~Voicemate2Scheme() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;

  // Entry `index` of socket s's management block = the address of `block`, big-endian.
  void Store_Address_Into_Managment_Block(int socket, std::uint32_t index, std::uint32_t block);
  // The ECC record of half 0 (bytes 0-127) or 1 (128-255): 00 and the three bytes of ecc.
  void Store_ECC_Into_Managment_Block(int socket, int half, std::uint32_t ecc);
  // The first good block of socket s at or after `block`.
  std::uint32_t Search_Valid_Block(int socket, std::uint32_t block);
  // The first run of `length` good blocks of socket s at or after `block`.
  std::uint32_t Assign_Dynamic_Region(int socket, std::uint32_t block, std::uint32_t length);
  // Steps of the bit-serial form of the code: the bit XOR the parity of *acc (then cleared),
  // and the byte XORed into *acc_set or *acc_clear as flag selects.
  static unsigned char do_ecc_while(unsigned char* acc, unsigned char bit);
  static void do_parity_ecc(bool flag, unsigned char data, unsigned char* acc_set, unsigned char* acc_clear);
  // The byte bit-reversed.
  static unsigned char SwapByte(unsigned char b);

  // Start of dynamic area g and of the last skip area; the work space the layout needs.
  std::uint32_t AreaStart(std::uint32_t g) const;
  std::uint32_t TailStart() const { return m_dev_blocks - m_layout.tail_blocks; }
  std::uint32_t WorkSpaceBlocks() const;
  // The blocks the layout needs: the last skip area's start, the dynamic areas and the tail.
  std::uint64_t DeviceBlocksMin() const;
  std::uint32_t DynamicAreas() const { return m_dyn_areas; }

  // ---- data, after the base ----
  unsigned char* m_mgmt_page_p[4];
  std::uint32_t m_fixed_win_blk[4][FIXED_WINDOWS_MAX];
  std::uint32_t m_dyn_win_blk[4][DYN_AREAS_MAX][2];
  unsigned char* m_work_space_p;
  std::uint32_t m_main_bytes;
  std::uint32_t m_spare_bytes;
  std::uint32_t m_page_bytes;

 protected:
  // The number of dynamic areas, read at Initialize (the language count, or fixed).
  virtual std::uint32_t DynamicAreasGet() = 0;

 private:
  std::uint32_t BlockBytes() const { return m_pages_per_blk * m_page_bytes; }
  unsigned char* Place(std::uint32_t place) const;
  // The work-space place of logical block `block`'s table copy for socket s; false if none.
  bool CopyPlace(std::uint32_t block, int socket, std::uint32_t* place) const;
  bool GeometryCheck();
  bool TailCheck();
  bool ImageBlocksRead();
  void FixedEntriesWrite(int s);
  void MgmtBlockFill(int s);
  void AddressTablesRewrite();
  void TableRewrite(std::uint32_t table_block, std::uint32_t from, std::uint32_t to_table, std::uint32_t to_ecc,
                    std::uint32_t stride, const std::uint32_t* target);
  std::uint64_t SkipFrom(int s, std::uint64_t value, std::uint64_t start) const;
  std::uint32_t WindowLogicalEnd() const;

  const Voicemate2Layout& m_layout;
  std::uint32_t m_dyn_areas;
};
