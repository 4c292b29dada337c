// Bbt2BitPage: the in-flash bad-block table page with two bits per device block that a family
// of table schemes writes into page 0 of the last two blocks of each socket's device (main copy
// "Bbt0" in block dev_blocks - 1, mirror copy "1tbB" in block dev_blocks - 2), and reads back
// at power-up; Bbt2BitReadBack: the table-style answers of the scheme interface that go with it.
//
// Block map: block b is table byte b / 4, bits 2 (b mod 4) (low) and 2 (b mod 4) + 1. 11 is good
// (erased), 00 bad: the writer clears both bits of each listed block (AND FC, F3, CF, 3F); the
// reader takes only 00 as bad (01, 10 and 11 read good). Where table byte i lies in the page is
// the scheme's (Bbt2BitPlacement), as are the signature record's offset and the page bytes its
// ECC fills; the map must keep clear of both and of the buffer's end.
//
// Signature record: 42 62 74 30 ("Bbt0") or 31 74 62 42 ("1tbB"), version 01, then FF FF where
// the scheme writes them. A page read back counts as a table only with the main signature, 01
// and one FF after it.
//
// Everything works over caller buffers with explicit sizes; raises go through ExcErrorMsg with
// the layout's file-name text and end the call (when the raise returns, the call answers false
// and leaves the rest undone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "bbm/BadBlockMgr.h"

// Where table byte i lies in the page: i + gap * min(i / run, gaps_max); run 0 = at byte i.
struct Bbt2BitPlacement {
  std::uint32_t run = 0;                // table bytes between two gaps; 0 = contiguous
  std::uint32_t gap = 0;                // page bytes skipped after each run
  std::uint32_t gaps_max = 0xFFFFFFFF;  // gaps counted at most

  std::size_t PageByte(std::uint32_t i) const {
    if (run == 0) return i;
    const std::uint32_t g = i / run < gaps_max ? i / run : gaps_max;
    return std::size_t{i} + std::size_t{gap} * g;
  }
};

// Table byte i at page byte i.
constexpr Bbt2BitPlacement BBT_PLACEMENT_LINEAR{};
// 528-byte sectors of 512 table bytes and 16 spare bytes: i + 16 (i / 512).
constexpr Bbt2BitPlacement BBT_PLACEMENT_SECTORS{512, 16};
// i below 512, i + 16 from 512 on.
constexpr Bbt2BitPlacement BBT_PLACEMENT_SECOND_SECTOR{512, 16, 1};

// A run of page bytes.
struct Bbt2BitRange {
  std::size_t offset;
  std::size_t bytes;
};

class Bbt2BitPage {
 public:
  static constexpr std::uint8_t SIGNATURE_MAIN[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
  static constexpr std::uint8_t SIGNATURE_MIRROR[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
  static constexpr std::uint8_t VERSION = 0x01;
  static constexpr const char* FILE_NAME = "..\\Bbt2BitPage";

  // Copy number = dev_blocks - logical table block.
  enum COPY_E {
    COPY_MAIN = 1,    // block dev_blocks - 1, "Bbt0"
    COPY_MIRROR = 2,  // block dev_blocks - 2, "1tbB"
  };

  struct Layout {
    std::uint32_t dev_blocks = 0;         // blocks the map describes (table bytes: ceil(dev_blocks / 4))
    std::uint32_t main_bytes = 0;         // main-area bytes: the reader decodes no table byte i >= this
    std::size_t page_bytes = 0;           // bytes of every page buffer handed in (main plus spare)
    Bbt2BitPlacement placement{};         // table byte -> page byte
    std::size_t signature_offset = 0;     // page byte of the signature record
    std::size_t signature_bytes = 7;      // record bytes the writer fills: 5 (signature, 01) or 7 (and FF FF)
    std::vector<Bbt2BitRange> reserved;   // page bytes the scheme's page ECC fills
    const char* file = FILE_NAME;         // file-name text of the raises
  };

  explicit Bbt2BitPage(Layout layout) : m_layout(std::move(layout)) {}
  const Layout& LayoutGet() const { return m_layout; }

  // Table bytes of the map: ceil(dev_blocks / 4).
  std::uint32_t MapBytesGet() const { return (m_layout.dev_blocks + 3) / 4; }
  // The mask that clears block b's field: FC, F3, CF or 3F for b mod 4 = 0, 1, 2, 3.
  static std::uint8_t FieldClearMask(std::uint32_t block) {
    return static_cast<std::uint8_t>(~(3u << (2 * (block & 3))));
  }
  // True when block b's field of its table byte reads 00.
  static bool FieldIsBad(std::uint8_t table_byte, std::uint32_t block) {
    return ((table_byte >> (2 * (block & 3))) & 3) == 0;
  }
  static COPY_E CopyOf(std::uint32_t dev_blocks, std::uint32_t logical_block) {
    return logical_block + 1 == dev_blocks ? COPY_MAIN : COPY_MIRROR;
  }

  // True when the whole map, the signature record and the reserved bytes lie within page_bytes
  // and the map touches neither of the others; otherwise raises 553 naming the block count.
  bool LayoutCheck() const;

  // Builds a copy's page in page (page_bytes bytes, at least the layout's): FF, the signature
  // record of `copy`, then the fields of the `count` listed blocks cleared, in list order (a block
  // listed twice is cleared twice). LayoutCheck's raise, a page_bytes below the layout's (553) or
  // a listed block at or beyond dev_blocks (40) end it with false. The scheme's ECC and byte-pair
  // swap come after.
  bool PageBuild(std::uint8_t* page, std::size_t page_bytes, COPY_E copy, const BadBlockMgr::BadBlkTable* list,
                 std::uint32_t count) const;
  // The parts of PageBuild: the record alone (its signature_bytes bytes), and the map alone
  // (fields cleared in a page that is already filled).
  bool SignatureWrite(std::uint8_t* page, std::size_t page_bytes, COPY_E copy) const;
  bool MapWrite(std::uint8_t* page, std::size_t page_bytes, const BadBlockMgr::BadBlkTable* list,
                std::uint32_t count) const;

  // True when page (page_bytes bytes) holds the main signature, 01 and FF at the record's offset.
  bool SignatureFound(const std::uint8_t* page, std::size_t page_bytes) const;

  // Called for a field 00 of the block that holds the page being decoded: that block is not
  // entered as bad; the scheme decides (table_byte is the field's table byte index).
  using OwnBlockHook = std::function<void(unsigned socket, std::uint32_t block, std::uint32_t table_byte)>;

  // Decodes the map of a page read back from socket `socket` (0..3): table bytes below
  // MapBytesGet() and main_bytes whose page byte lies within page_bytes; FF bytes are skipped;
  // every field 00 of a block below dev_blocks sets bit `socket` of info[block] (info holds
  // info_bytes bytes; blocks at or beyond it are left out), except own_block's, which goes to
  // own_hook (when set). Answers the number of blocks entered in info.
  std::uint32_t MapDecode(const std::uint8_t* page, std::size_t page_bytes, unsigned socket, std::uint8_t* info,
                          std::uint32_t info_bytes, std::uint32_t own_block, const OwnBlockHook& own_hook) const;

 private:
  bool Overlaps(std::size_t at, const Bbt2BitRange& r) const { return at >= r.offset && at - r.offset < r.bytes; }
  bool PageBytesCheck(std::size_t page_bytes) const;

  Layout m_layout;
};

// The table-style read-back of the family: four table pages (page 0 of the last four logical
// blocks, lowest first), the per-socket result and the answers StdNand asks for. A scheme keeps
// one as a member and forwards its table-style operations to it:
//
//   bool BB_InitialHandleBBMark() override { return m_read_back.InitialHandle(); }
//   int BB_TableGetNumPages() override { return Bbt2BitReadBack::TABLE_PAGES; }
//   bool BB_TableQueryPage(int i, int& b, int& p) override { return Bbt2BitReadBack::TableQueryPage(m_dev_blocks, i, b, p); }
//   bool BB_TableAnalyzeResult(int i, unsigned short** d) override { return m_read_back.PageAnalyze(*this, m_bbt, i, d, m_bbt_page_p, hook); }
//   bool BB_GetBadBlockInfo(unsigned char* info) override { return m_read_back.GetBadBlockInfo(m_api_p, info); }
//
// The scheme sets m_bbt_info_p (dev_blocks bytes of its own memory) and m_dev_blocks before the
// first power-up.
class Bbt2BitReadBack {
 public:
  static constexpr int TABLE_PAGES = 4;

  // dev_blocks bytes, byte b bit s set when socket s's table lists block b bad; the scheme's buffer.
  std::uint8_t* m_bbt_info_p = nullptr;
  std::uint32_t m_dev_blocks = 0;
  // Index 0..3 of the last table page in which a table was found, -1 for none.
  int m_bbt_found_index = -1;
  // Per socket the block in which a table was found at this detection, 0 for none.
  std::uint32_t m_bbt_found_blk[4] = {0, 0, 0, 0};

  // Table page `index`: false for an index outside 0..3 (or a device of fewer than 4 blocks);
  // otherwise block = dev_blocks - 4 + index, page = 0.
  static bool TableQueryPage(std::uint32_t dev_blocks, int index, int& block, int& page);

  // The start of every detection: no table found, the result cleared (also the found blocks, so
  // that a fresh device in a socket that held a programmed one is seen); true.
  bool InitialHandle();

  // One socket's page read back: unpacks the 16-bit entries `read` (high byte first) into
  // `buffer` through mgr.BBTable_Flexmemcpy, swaps its byte pairs on a 16-bit bus
  // (mgr.BBMgr_SwapEndian), and when the signature is found decodes the map into m_bbt_info_p
  // (Bbt2BitPage::MapDecode; own block dev_blocks - 4 + index) and records the find. buffer holds
  // page.LayoutGet().page_bytes bytes, which must cover mgr's page (else 553). Answers true when a
  // table was found.
  bool SocketPageAnalyze(BadBlockMgr& mgr, const Bbt2BitPage& page, int index, unsigned socket,
                         unsigned short* read, std::uint8_t* buffer, const Bbt2BitPage::OwnBlockHook& own_hook);
  // The same for every active socket with a read page (read[s], buffers[s] non-null). Answers
  // false for an index above 3 (ending the reading) and true otherwise.
  bool PageAnalyze(BadBlockMgr& mgr, const Bbt2BitPage& page, int index, unsigned short** read,
                   std::uint8_t* const* buffers, const Bbt2BitPage::OwnBlockHook& own_hook);

  // The detection's answer: false when info is null, no table was found or there is no result
  // buffer. Otherwise every active socket without a table gets "Fresh and Reprogram devices are
  // mixed %x" (m_bbt_found_index) in the event log and DUTFailReport(6, 1 << s, 0x4242, 1); then
  // the dev_blocks bytes of the result are copied into info; true.
  bool GetBadBlockInfo(FlashProgAPI* api, std::uint8_t* info) const;

  // The block to pre-program: the main table block dev_blocks - 1 whatever the index, phys
  // filled by mgr's BlockNumTranslate; logs "PreProgram (BB-table) Block # %d ".
  static std::uint32_t PreProgBlock(BadBlockMgr& mgr, std::uint32_t* phys);
};
