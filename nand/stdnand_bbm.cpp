// StdNand bad-block detection (factory marks, scheme-named pages, scheme tables), the special
// mark map compare, the writing of bad-block marks and the image's mark check.
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// Code that closes a mark map, so a map may be shorter than the spare area it describes.
constexpr unsigned short kMapEnd = StdNand::BBMAP_END;
// BBScanDefault: a failure that ends the scan at once (an ID check, a reset before a mark read).
constexpr int kScanEnded = 2;

// Compare mask of a special-map code: 1, 2 the whole word; 3, 4 its low byte; 5, 6 its high byte.
std::uint16_t MapCodeMask(unsigned short code) {
  // A set mask bit takes that bit out of the compare, so 0xFF00 leaves only the low byte to decide
  // and 0 compares the whole word.
  if (code == 3 || code == 4) return 0xFF00;
  if (code == 5 || code == 6) return 0x00FF;
  return 0;
}

// Code 0 and codes 7 to 14 are plain filler: a map walk passes over their word without judging it.
// Code 15 is no mark code either, but ends the walk.
bool IsMarkCode(unsigned short code) { return code >= 1 && code <= 6; }

// Mark pages, worked out once for the device and kept.
struct MarkPages {
  bool valid = false;
  // flags3 and pages_per_blk are the key of the kept result. GetBBMarkPages works the pages out
  // again when either differs from the current device.
  std::uint32_t flags3 = 0;
  std::uint32_t pages_per_blk = 0;
  int count = 0;
  // Only the first count entries are worked out; the rest stay 0.
  int page[4] = {};
};
MarkPages s_mark_pages;

// Turns the flag bits into a packed page list. With bits 6 and 5 set and 64 pages per block, count
// becomes 2 and page holds 0 and 62.
void MarkPagesWorkOut(std::uint32_t flags3, std::uint32_t pages_per_blk) {
  MarkPages m;
  m.valid = true;
  m.flags3 = flags3;
  m.pages_per_blk = pages_per_blk;
  // Order of preference: page 0 (bit 6), page 1 (bit 13), the page before the last (bit 5),
  // the last page (bit 4).
  const bool set[4] = {(flags3 & (1u << 6)) != 0, (flags3 & (1u << 13)) != 0, (flags3 & (1u << 5)) != 0,
                       (flags3 & (1u << 4)) != 0};
  // For 64 pages per block the candidates are 0, 1, 62 and 63, in the same order as set, so one
  // index serves both arrays.
  const int candidate[4] = {0, 1, static_cast<int>(pages_per_blk) - 2, static_cast<int>(pages_per_blk) - 1};
  for (bool s : set) m.count += s ? 1 : 0;
  // A device with none of the four bits set is checked on pages 0 and 1.
  if (m.count == 0) {
    m.count = 2;
    m.page[0] = 0;
    m.page[1] = 1;
  } else {
    bool given[4] = {};
    // Entry j takes the first set candidate not yet given. The search can begin at k = j because
    // the j-th set candidate never sits below index j. With only bits 5 and 4 set, j = 0 takes k =
    // 2; j = 1 passes k = 1 (not set) and k = 2 (given) and takes k = 3.
    for (int j = 0; j < m.count; ++j) {
      m.page[j] = j;
      for (int k = j; k < 4; ++k) {
        if (set[k] && !given[k]) {
          given[k] = true;
          m.page[j] = candidate[k];
          break;
        }
      }
    }
  }
  s_mark_pages = m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mark pages

int StdNand::GetBBMarkPages(int) {
  // The block argument is unused, since all blocks share one page list. The list is common to the
  // whole process, so the key check is what keeps it right after a change of device.
  if (!s_mark_pages.valid || s_mark_pages.flags3 != m_devparms_p->flags3 ||
      s_mark_pages.pages_per_blk != m_pages_per_blk)
    MarkPagesWorkOut(m_devparms_p->flags3, m_pages_per_blk);
  return s_mark_pages.count;
}

// j counts from 0 up to, but not including, the count from GetBBMarkPages. A j from that count up
// to 3 gives page 0 silently, and one outside 0 to 3 comes back unchanged with a debug message.
int StdNand::GetRealBBMarkPage(int block, int j) {
  // Called for its side effect: it brings the kept list up to date before the lookup.
  GetBBMarkPages(block);
  if (j < 0 || j > 3) {
    ose::dbgprintf("GetRealBBMarkPage non right condition met!\n");
    return j;
  }
  return s_mark_pages.page[j];
}

// ---------------------------------------------------------------------------------------------
// Special mark map

unsigned short StdNand::SpecialBBmarkCompare(const unsigned short* codes) {
  // Without a given length the map is taken to have one entry per spare word.
  return SpecialBBmarkCompare(codes, m_spare_words);
}

// Walks the map in step with the device, one GangRead per entry, and returns a bit per marked
// socket (bit 0 for DUT1). The caller must have the device in data output at the word of the first
// entry and, for the normal case, the compare value already set.
unsigned short StdNand::SpecialBBmarkCompare(const unsigned short* codes, std::size_t entries) {
  FlashProgAPI* host = Host();
  // Kept because each mark code sets its own mask; finish puts this one back.
  const std::uint16_t saved_mask = MaskGet();
  bool inverted = false;
  std::uint32_t v = 0;
  // A non-zero "Bad Block Flag Type" turns the test round: the mark is then a word equal to
  // "Special BB flag", not one that differs from the erased value. The second value must then be
  // present.
  if (host->SFValueGet("Bad Block Flag Type", &v) && v != 0) {
    std::uint32_t flag = 0;
    if (!host->SFValueGet("Special BB flag", &flag)) {
      Raise(ERR_CONFIG, __LINE__, "Cannot find Special BB mark");
      return 0;
    }
    CmpSet(static_cast<std::uint16_t>(flag));
    inverted = true;
  }
  // Every exit after the set-up goes through here. The mask returns to the caller's value, but the
  // compare value becomes 0xFFFF whatever it was before.
  auto finish = [&](unsigned short result) {
    MaskSet(saved_mask);
    CmpSet(0xFFFF);
    return result;
  };
  // Socket numbers run against the bit order: bit 0 stands for socket 4 and bit 3 for socket 1.
  auto enabled_sockets = [&]() {
    unsigned m = 0;
    for (int n = 1; n <= 4; ++n)
      if (host->SocketStateGet(static_cast<std::uint16_t>(5 - n)) == 1) m |= 1u << (n - 1);
    return m;
  };

  // Entries before the first mark position only move the read on by one word each. The map
  // ends at code 15, or at its last entry.
  std::size_t i = 0;
  while (i < entries && !IsMarkCode(codes[i])) {
    if (codes[i] == kMapEnd) return finish(0);
    GangRead();
    ++i;
  }
  if (i >= entries) return finish(0);

  // The first mark code seeds the result instead of being combined with it. Starting from 0 would
  // let no odd code ever report a mark, as those only take bits away.
  unsigned short code = codes[i++];
  MaskSet(MapCodeMask(code));
  unsigned flags = GangRead() & 0xF;
  unsigned result = inverted ? (~flags & 0xF) : flags;
  // If the first code is odd and no socket shows it, the answer is settled and the remaining words
  // are not read.
  if ((code & 1) && result == 0) return finish(0);

  // Odd codes: every position must be marked; even codes: any position marks.
  for (; i < entries; ++i) {
    code = codes[i];
    // Unjudged words must still be read, or the next mark code would be compared with the wrong
    // word.
    if (!IsMarkCode(code)) {
      GangRead();
      if (code == kMapEnd) break;
      continue;
    }
    MaskSet(MapCodeMask(code));
    flags = GangRead() & 0xF;
    if (inverted) {
      flags = ~flags & 0xF;
      result &= enabled_sockets();
    }
    // Odd codes narrow the set and even codes widen it. With two odd codes, flags 0011 and then
    // 0001 leave 0001: only DUT1 had both positions marked.
    if (code & 1) {
      result &= flags;
      if (result == 0) break;
    } else {
      result |= flags;
    }
  }
  return finish(static_cast<unsigned short>(result));
}

// ---------------------------------------------------------------------------------------------
// Bad-block scan

int StdNand::BBScanFinish(int result) {
  // Every way out of BadBlockMemUpdate passes here, so the data compare mask and the scan state
  // are put back after failures too.
  MaskSet(m_data_cmp_mask);
  Host()->BBScanStateSet(1);
  return result;
}

int StdNand::BBReadPageForScan(std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page, bool table_walk) {
  // Gets one page ready so that the following GangRead calls return its words from the start.
  // Returns 1 on an address or wait failure. table_walk changes only the debug text.
  if (m_devparms_p->flags1 & 0x11) {
    if (BlkAddSet(0x00, false, block, dieblk, page, m_read_timeout, false) != 0) {
      ose::dbgprintf(table_walk ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                  "checkpageindex, m_read_timeout) != 0\n"
                                : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                                  "m_read_timeout) != 0\n");
      return 1;
    }
    // 0x30 starts the array read, so the wait has to come after it and before any data is taken.
    CommandSend(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(block, page), true) != 0) {
      ose::dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
      return 1;
    }
    // 0x00 with no address after it puts the chip in data output, so the next read gives page
    // data.
    CommandSend(0x00);
    Spin(10);
    return 0;
  }
  if (BlkAddSet(0x00, true, block, dieblk, page, m_read_timeout, false) != 0) {
    ose::dbgprintf(table_walk
                       ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n"
                       : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
    return 1;
  }
  return 0;
}

// Bad-block table pages named by the scheme, read into four buffers of 16-bit entries held
// high byte first.
int StdNand::BBScanTable() {
  // Returns 1 only for a missing buffer or a page out of range. Other failures stop the walk and
  // still return 0; the caller judges by the active sockets and by BB_GetBadBlockInfo, not by this
  // value.
  FlashProgAPI* host = Host();
  const std::uint32_t bytes = m_page_words * 2;
  unsigned short* bufs[4] = {};
  for (auto& b : bufs) {
    b = static_cast<unsigned short*>(host->HostBufGet(bytes));
    // bufs starts out all null, so the clean-up loop gives back just the buffers obtained before
    // the failure.
    if (b == nullptr) {
      for (auto* t : bufs)
        if (t != nullptr) host->HostBufFree(t);
      Raise(ERR_SETTING, __LINE__, "No enough memory allocated\n");
      return 1;
    }
  }
  for (int n = 0; n < 4; ++n) m_readback_reg_p[n] = host->ResourceAddrGet(13 + n);

  // The product is taken in 64 bits so that a large device cannot wrap it.
  const std::uint64_t pages_max = std::uint64_t{m_pages_per_blk} * m_DevBlocks;
  const int table_pages = m_bb_mgr_p->BB_TableGetNumPages();
  // The walk is held by both the device's page count and the scheme's own count; a count of 0 or
  // less reads nothing.
  for (int i = 0; i >= 0 && static_cast<std::uint64_t>(i) < pages_max && i < table_pages; ++i) {
    int block = 0;
    int page = 0;
    m_bb_mgr_p->BB_TableQueryPage(i, block, page);
    // The position comes from the scheme, so it is checked before it is used as an address. This
    // exit skips the release at the end and must give the buffers back itself.
    if (block < 0 || static_cast<std::uint32_t>(block) >= m_DevBlocks || page < 0 ||
        static_cast<std::uint32_t>(page) >= m_pages_per_blk) {
      for (auto* t : bufs) host->HostBufFree(t);
      RaiseF(ERR_ADDRESS_RANGE, __LINE__, "BBMARK_TABLE page index %d: block %d, page %d out of range", i, block,
             page);
      return 1;
    }
    std::uint32_t dieblk[4];
    std::uint32_t dies[4];
    BlockNumTranslate(static_cast<std::uint32_t>(block), nullptr, dieblk, dies);
    // All sockets are switched to the die of the first one; the other entries of dies are not used
    // here.
    SwitchToDie(dies[0]);
    if (!m_safety_id_check_off) {
      char prefix[160];
      std::snprintf(prefix, sizeof(prefix),
                    "StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d on socket(s): ", i);
      if (!IDCheckNoDieSwitch(prefix)) break;
    }
    SwitchToDie(dies[0]);
    if (BBReadPageForScan(static_cast<std::uint32_t>(block), dieblk, static_cast<std::uint32_t>(page), true) != 0)
      break;
    for (std::uint32_t k = 0; k < m_page_words; ++k) {
      m_hw_api_p->SetDataPins(0xFFFF, true);
      // One read clocks the word out of all sockets together; ReadBack then fetches what each one
      // returned, so the order matters.
      GangRead();
      for (int n = 0; n < 4; ++n) {
        const std::uint16_t v = ReadBack(n);
        // Bytes are stored one by one to fix the order whatever the host's own: word 0x12FF at k =
        // 3 puts 0x12 in byte 6 and 0xFF in byte 7.
        auto* p = reinterpret_cast<unsigned char*>(bufs[n]) + 2 * k;
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
      }
    }
    // The scheme ends the walk early by returning false, for instance before its later table pages
    // are read.
    if (!m_bb_mgr_p->BB_TableAnalyzeResult(i, bufs)) break;
  }
  for (auto* t : bufs) host->HostBufFree(t);
  return 0;
}

// Pages the scheme names per block, compared with its expected words and masks.
int StdNand::BBScanPageCheck() {
  FlashProgAPI* host = Host();
  const std::uint32_t bytes = m_page_words * 2;
  unsigned short* data = static_cast<unsigned short*>(host->HostBufGet(bytes));
  if (data == nullptr) {
    Raise(ERR_SETTING, __LINE__, "NO enough memory for pcompdata\n");
    return 1;
  }
  unsigned short* masks = static_cast<unsigned short*>(host->HostBufGet(bytes));
  // Each later allocation failure gives back the buffers already held, as nothing else owns them.
  if (masks == nullptr) {
    host->HostBufFree(data);
    Raise(ERR_SETTING, __LINE__, "NO enough memory for pcompmask\n");
    return 1;
  }
  unsigned short* results = static_cast<unsigned short*>(host->HostBufGet(bytes));
  if (results == nullptr) {
    host->HostBufFree(data);
    host->HostBufFree(masks);
    Raise(ERR_SETTING, __LINE__, "NO enough memory for pcompresult\n");
    return 1;
  }
  // Cleared once, not per page: whatever the scheme leaves unwritten in a query keeps its content
  // from the query before.
  std::memset(data, 0, bytes);
  std::memset(masks, 0, bytes);
  std::memset(results, 0, bytes);

  int bad_found = 0;
  bool going = true;
  for (std::uint32_t die = 0; die < DieCount() && going; ++die) {
    SwitchToDie(die);
    for (std::uint32_t b = Die(die).first_block; b <= Die(die).last_block && going; ++b) {
      if (!m_safety_id_check_off) {
        if (m_devparms_p->flags1 & (1u << 17)) CePulse();
        char prefix[160];
        std::snprintf(prefix, sizeof(prefix),
                      "StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on socket(s): ",
                      static_cast<int>(b));
        if (!IDCheckNoDieSwitch(prefix)) {
          going = false;
          break;
        }
      }
      std::uint32_t dieblk[4];
      BlockNumTranslate(b, nullptr, dieblk, nullptr);
      // The number of pages to check may differ from block to block, so it is asked for each one.
      const int checks = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
      for (int j = 0; going && j < checks && static_cast<std::uint32_t>(j) < m_pages_per_blk; ++j) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, data, masks);
        if (page < 0 || static_cast<std::uint32_t>(page) >= m_pages_per_blk) {
          host->HostBufFree(data);
          host->HostBufFree(masks);
          host->HostBufFree(results);
          RaiseF(ERR_ADDRESS_RANGE, __LINE__, "BBMARK_PAGECHECK blk=%d: page %d out of range", static_cast<int>(b),
                 page);
          return 1;
        }
        if (BBReadPageForScan(b, dieblk, static_cast<std::uint32_t>(page), false) != 0) {
          going = false;
          break;
        }
        for (std::uint32_t k = 0; k < m_page_words; ++k) {
          // Mask and expected value belong to word k alone and must be in place before its read.
          MaskSet(masks[k]);
          CmpSet(data[k]);
          m_hw_api_p->SetDataPins(0xFFFF, true);
          // results holds the compare flags of the sockets for each word, not the data read.
          results[k] = GangRead();
        }
        // The answer carries two bytes. The low one, if not 0, counts a bad block for the debug
        // line; the next one is a socket mask that ends the scan if it meets an active socket.
        // 0x0201 counts one block and stops if DUT2 is active.
        const int answer = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results);
        if (answer & 0xFF) ++bad_found;
        if (((answer >> 8) & 0xFF) & LM_Phapi::ActiveDUTMaskGet()) going = false;
      }
    }
  }
  if (bad_found != 0) ose::dbgprintf("BBMARK_PAGECHECK: %d bad block(s) found\n", bad_found);
  host->HostBufFree(data);
  host->HostBufFree(masks);
  host->HostBufFree(results);
  return 0;
}

// Factory marks: the mark pages of every block, each socket its own mark. 0 done, 1 done with
// a mark read that timed out, kScanEnded ended at once.
int StdNand::BBScanDefault(unsigned char* map) {
  FlashProgAPI* host = Host();
  // True for devices read with 0x00, address, 0x30; the others reach the spare area directly with
  // 0x50.
  const bool two_cycle = (m_devparms_p->flags1 & 0x11) != 0;
  // Selects how a mark shows: normally as a word that differs from 0xFFFF, with this bit as a word
  // equal to 0x0000.
  const bool mark_zero = (m_devparms_p->flags3 & (1u << 7)) != 0;
  const bool small16 = m_DataWidth == 16 && m_main_words < 1024;
  const bool option8 = host->HostOptionGet(8) != 0;
  int result = 0;
  CeSet(0);
  for (std::uint32_t die = 0; die < DieCount(); ++die) {
    SwitchToDie(die);
    bool skip_id = false;
    for (std::uint32_t b = Die(die).first_block; b <= Die(die).last_block && b < m_DevBlocks; ++b) {
      if (!m_safety_id_check_off) {
        // The pass set by a marked block lasts for one block and does not cross into the next die.
        if (skip_id) {
          skip_id = false;
        } else {
          char prefix[160];
          std::snprintf(prefix, sizeof(prefix),
                        "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", static_cast<int>(b));
          if (!IDCheckNoDieSwitch(prefix)) return kScanEnded;
        }
      }
      // Taken after the ID check and anew for each block, so the inverted marks below are cut to
      // the sockets active at this point.
      const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
      std::uint32_t dieblk[4];
      BlockNumTranslate(b, nullptr, dieblk, nullptr);

      unsigned block_mask = 0;
      const int pages = GetBBMarkPages(static_cast<int>(b));
      for (int j = 0; j < pages; ++j) {
        const auto page = static_cast<std::uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j));
        // A special map counts its entries from the start of the spare area, so the read starts
        // there and not at the single mark's offset. Two-cycle devices address the whole page, so
        // the main area is added: 2048 main words and offset 5 give column 2053.
        std::uint32_t column = m_bb_mgr_p->HasSpecialBBmark() ? 0 : m_BadBlkmarkOffset;
        if (two_cycle) column += m_main_words;
        // Such devices are reset before each mark page, and a reset that times out ends the whole
        // scan.
        if (m_devparms_p->flags2 & (1u << 6)) {
          CePulse();
          CommandSend(0xFF);
          if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) != 0) return kScanEnded;
        }
        CommandSend(two_cycle ? 0x00 : 0x50);
        if (m_devparms_p->flags1 & (1u << 16)) CePulse();
        AddressSend(dieblk, page, column, false);
        if (two_cycle) CommandSend(0x30);
        // A timeout gives up the remaining mark pages of this block only. Marks already found are
        // kept, the scan goes on with the next block, and the final result is 1.
        if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(dieblk[0], page) + column, true) != 0) {
          result = 1;
          break;
        }
        Spin(10);
        if (two_cycle) {
          CommandSend(0x00);
          if (m_devparms_p->flags1 & (1u << 4)) CommandSend(0x30);
        } else {
          CommandSend(0x50);
        }
        // With 8-bit marks on a 16-bit bus one byte decides: host option 8 selects the low byte,
        // otherwise the high byte counts.
        if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
          MaskSet(option8 ? 0xFF00 : 0x00FF);
        else
          MaskSet(m_BBMarkCompMask);
        CmpSet(mark_zero ? 0x0000 : 0xFFFF);
        m_hw_api_p->SetDataPins(0xFFFF, true);

        unsigned marked;
        // The scheme's own map goes first, then the built-in map for 16-bit small pages; without
        // either, a single word decides.
        if (m_bb_mgr_p->HasSpecialBBmark())
          marked = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
        else if (small16)
          marked = SpecialBBmarkCompare(default_BBmark_16bitsmallpage, DEFAULT_BBMAP_ENTRIES);
        else
          marked = GangRead();
        marked &= 0xF;
        // Here a flag means "not 0x0000", so the marked sockets are those without one. The cut to
        // active keeps empty sockets from appearing marked: flags 0010 with active 0011 give 0001.
        if (mark_zero) marked = ~marked & active;
        MaskSet(m_data_cmp_mask);
        // This loop only logs the value behind each mark; the result is already settled.
        for (int n = 1; n <= 4; ++n) {
          if (!(marked & (1u << (n - 1)))) continue;
          std::uint16_t value = ReadBack(n - 1);
          if (m_DataWidth == 8) value &= 0xFF;
          ose::dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                         static_cast<unsigned>(value), static_cast<int>(b), static_cast<int>(page), n);
        }
        // One marked page is enough to make the block bad for that socket.
        block_mask |= marked;
      }
      if ((m_devparms_p->flags3 & (1u << 1)) && block_mask != 0) skip_id = true;

      if (m_fill00_initial_bb && block_mask != 0) {
        auto* zeros = static_cast<unsigned char*>(host->HostBufGet(m_page_bytes));
        if (zeros == nullptr) {
          Raise(ERR_SETTING, __LINE__, "No enough memory for Fill00 to Initial BB");
          return kScanEnded;
        }
        std::memset(zeros, 0, m_page_bytes);
        // Each socket gets the physical block b itself, since the marks were read by device block
        // and not through a scheme's translation.
        const std::uint32_t same[4] = {b, b, b, b};
        for (int n = 1; n <= 4; ++n) {
          if (!(block_mask & (1u << (n - 1)))) continue;
          for (int j = 0; j < pages; ++j)
            PageProgramDut(n - 1, b, same, static_cast<std::uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j)),
                           zeros, m_page_words);
        }
        host->HostBufFree(zeros);
      }
      // The entry is overwritten, not added to, so a block without marks also clears what the map
      // held.
      map[b] = static_cast<unsigned char>(block_mask);
    }
    SetDutsState(0xFF);
  }
  return result;
}

// Fills map with one byte per block, a bit per socket, and returns 0 or 1. The scheme's table or
// page check comes first if one is configured; the factory mark scan runs when there is none or as
// the fallback.
int StdNand::BadBlockMemUpdate(unsigned char* map) {
  FlashProgAPI* host = Host();
  host->HostOptionGet(8);
  // State 0 lasts for the scan; BBScanFinish sets it to 1 again.
  host->BBScanStateSet(0);
  Spin(5000);

  if (ResetDevice() != 0) return BBScanFinish(1);
  SetChipECC(0);
  m_bb_mgr_p->BB_InitialHandleBBMark();

  bool scan_default = true;
  if (m_bb_detection != 0) {
    CeSet(0);
    if (m_bb_mark_style == BBMARK_TABLE || m_bb_mark_style == BBMARK_PAGECHECK) {
      if (m_bb_mark_style == BBMARK_TABLE)
        BBScanTable();
      else
        BBScanPageCheck();
      // Read after the scheme's scan because its ID checks and analysis come first; with no socket
      // left there is nothing to judge.
      const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
      if (active == 0) {
        ose::dbgprintf("No active sockets left!\n");
        return BBScanFinish(1);
      }
      if (m_bb_mgr_p->BB_GetBadBlockInfo(map)) {
        ose::dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        // The scheme has filled the map, and the factory scan would overwrite it entry by entry.
        scan_default = false;
      } else if (m_bb_detection == 1) {
        // Detection 1 accepts only the configured mark style and fails here. Other non-zero values
        // reset the device and fall back to the factory marks.
        host->EvtLogWrite("BB mark style As error met\n");
        MisCompare(BADBLOCK_READ, static_cast<unsigned char>(active), 0, 0);
        return BBScanFinish(1);
      } else {
        host->EvtLogWrite("Use BBMARK_DEFAULT BB mark style As error met\n");
        if (ResetDevice() != 0) return BBScanFinish(1);
      }
    }
  }

  int result = 0;
  if (scan_default) {
    result = BBScanDefault(map);
    // kScanEnded stays internal: callers of this method see plain 1.
    if (result == kScanEnded) return BBScanFinish(1);
  }
  if (ResetDevice() != 0) result = 1;
  return BBScanFinish(result);
}

// ---------------------------------------------------------------------------------------------
// Blocks to mark bad

void StdNand::AddNewBadBlocksToTable(unsigned char* map) {
  // Adds to map the blocks listed for each active socket and keeps the bits already there. Block
  // 100 in the list of DUT2 sets bit 1 of map[100].
  const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
  for (int n = 1; n <= 4; ++n) {
    if (!(active & (1u << (n - 1))) || m_mark_bad_lists[n - 1] == nullptr) continue;
    for (int k = 0; k < m_mark_bad_counts[n - 1]; ++k) {
      const std::uint32_t block = m_mark_bad_lists[n - 1][k];
      // An entry beyond the device ends the whole run; blocks added before it stay in the map.
      if (block >= m_DevBlocks) {
        RaiseF(ERR_ADDRESS_RANGE, __LINE__, "block %u to mark bad is beyond the device", block);
        return;
      }
      map[block] |= static_cast<unsigned char>(1u << (n - 1));
    }
  }
}

// dut counts from 0 and picks a bit of the block's byte: 0x05 means DUT1 and DUT3 are bad. Numbers
// of 8 and above have no bit and give false.
bool StdNand::IsBlockBad(std::uint32_t dut, std::uint32_t block) {
  if (block >= m_DevBlocks) {
    LM_Phapi::ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nBlockNum<m_DevBlocks");
    return false;
  }
  return dut < 8 && ((m_PrimaryBadBlockInfo_p[block] >> dut) & 1) != 0;
}

void StdNand::WriteNewBadBlocks() {
  // Programs the listed blocks socket by socket, since each list belongs to one socket. The data
  // is whatever m_page_buf holds; it must be set up before the call, as nothing here fills it.
  ose::dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
  if (ResetDevice() != 0) Raise(ERR_SETTING, __LINE__, "Unknown error calling ResetDie");
  const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
  const std::uint32_t pages = static_cast<std::uint32_t>(m_mark_bad_pages) <= m_pages_per_blk
                                  ? static_cast<std::uint32_t>(m_mark_bad_pages < 0 ? 0 : m_mark_bad_pages)
                                  : m_pages_per_blk;
  for (int n = 1; n <= 4; ++n) {
    const unsigned bit = 1u << (n - 1);
    if (!(active & bit) || m_mark_bad_lists[n - 1] == nullptr) continue;
    for (int k = 0; k < m_mark_bad_counts[n - 1]; ++k) {
      const std::uint32_t block = m_mark_bad_lists[n - 1][k];
      if (block >= m_DevBlocks) {
        RaiseF(ERR_ADDRESS_RANGE, __LINE__, "block %u to mark bad is beyond the device", block);
        return;
      }
      // A block already bad in the power-up copy is not programmed again. Without that copy every
      // listed block is written.
      if (m_power_up_bb_copy != nullptr && (m_power_up_bb_copy[block] & bit)) continue;
      ose::dbgprintf("DUT%d-%d, ", n - 1, static_cast<int>(block));
      std::uint32_t dieblk[4];
      std::uint32_t dies[4];
      BlockNumTranslate(block, nullptr, dieblk, dies);
      for (std::uint32_t d = 0; d < DieCount(); ++d) {
        if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
        for (std::uint32_t page = 0; page < pages; ++page) {
          bool disabled[4];
          // The socket states change only while chip enable is high, both here and when they are
          // put back below.
          CeSet(1);
          DisableAllDutsExcept(n - 1, disabled);
          CeSet(0);
          // A failed address step skips the program for this page, but the sockets are enabled
          // again either way.
          if (BlkAddSet(0x80, false, block, dieblk, page, m_devparms_p->status_polls, false) == 0) {
            // Program order: 0x80 with the address, the data, then 0x10 to start it. The wait's
            // result is not used, so the remaining pages are still tried.
            DataWrite(m_page_buf, m_page_words);
            CommandSend(0x10);
            Spin(10);
            BusyWait(static_cast<int>(m_devparms_p->status_polls), PROGRAM, DeviceAddrCompute(block, page), true);
          }
          CeSet(1);
          EnableDutsExcept(n - 1, disabled);
          CeSet(0);
        }
      }
    }
  }
  ose::dbgprintf("\n");
  if (ResetDevice() != 0) Raise(ERR_SETTING, __LINE__, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock() {
  FlashProgAPI* host = Host();
  auto* zeros = static_cast<unsigned char*>(host->HostBufGet(m_page_bytes));
  if (zeros == nullptr) {
    Raise(ERR_SETTING, __LINE__, "No enough memory for Fill bad block with zero");
    return;
  }
  std::memset(zeros, 0, m_page_bytes);
  for (std::uint32_t die = 0; die < DieCount(); ++die) {
    SwitchToDie(die);
    for (std::uint32_t b = Die(die).first_block; b <= Die(die).last_block && b < m_DevBlocks; ++b) {
      // A zero byte means the block is bad on no socket, so nothing is sent for it.
      if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
      std::uint32_t dieblk[4];
      BlockNumTranslate(b, nullptr, dieblk, nullptr);
      if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
        if (BlkAddSet(0x60, false, b, dieblk, 0, m_read_timeout, true) == 0) {
          CommandSend(0xD0);
          Spin(100);
        }
      }
      for (std::uint32_t dut = 0; dut < 4; ++dut) {
        // Programming is per socket, so a block bad on one DUT is not zeroed on the others.
        if (!IsBlockBad(dut, b)) continue;
        // Only the first two pages are filled, or one if the block has no more.
        for (std::uint32_t page = 0; page < 2 && page < m_pages_per_blk; ++page) {
          PageProgramDut(static_cast<int>(dut), b, dieblk, page, zeros, m_page_words);
          CeSet(1);
          CeSet(0);
        }
      }
    }
  }
  host->HostBufFree(zeros);
}

void StdNand::MarkBadBlock() {
  // The fixed byte positions below fit only a main area of 2048 words.
  if (m_main_words != 2048) {
    Raise(ERR_CONFIG, __LINE__, "MarkBadBlock() can only run with large page device!");
    return;
  }
  FlashProgAPI* host = Host();
  auto* buf = static_cast<unsigned char*>(host->HostBufGet(m_page_bytes));
  if (buf == nullptr) {
    Raise(ERR_SETTING, __LINE__, "No enough memory for MarkBadBlock");
    return;
  }
  // Programming can only turn 1 bits into 0, so the 0xFF bytes leave their cells as they are and
  // just the mark bytes change.
  std::memset(buf, 0xFF, m_page_bytes);
  // Spare bytes 5, 21, 37 and 53 carry the mark; a page without them gets none.
  for (std::uint32_t at : {2053u, 2069u, 2085u, 2101u})
    if (at < m_page_bytes) buf[at] = 0;
  for (std::uint32_t die = 0; die < DieCount(); ++die) {
    SwitchToDie(die);
    for (std::uint32_t b = Die(die).first_block; b <= Die(die).last_block && b < m_DevBlocks; ++b) {
      if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
      std::uint32_t dieblk[4];
      BlockNumTranslate(b, nullptr, dieblk, nullptr);
      for (std::uint32_t dut = 0; dut < 4; ++dut) {
        // Every page of the block gets the mark, but only on the sockets where it is bad.
        if (!IsBlockBad(dut, b)) continue;
        for (std::uint32_t page = 0; page < m_pages_per_blk; ++page)
          PageProgramDut(static_cast<int>(dut), b, dieblk, page, buf, m_page_words);
        CeSet(0);
      }
    }
  }
  host->HostBufFree(buf);
  ResetDevice();
  CeSet(0);
}

// ---------------------------------------------------------------------------------------------
// Marks in the image

void StdNand::CheckImageBadBlkmark(std::uint32_t words, unsigned char** data, DATA_MODE_E mode, std::uint32_t block,
                                   std::uint32_t page, const unsigned short* codes) {
  // Looks for marks in the data to be programmed, under the same rules as the device scan, and
  // raises an error at the first one. Data without spare words has no place for a mark and passes.
  if (m_image_marks_seen || words <= m_main_words) return;
  FlashProgAPI* host = Host();
  const std::uint32_t bpw = m_DataWidth / 8;
  const std::uint32_t spare_words = words - m_main_words;
  const std::uint32_t spare_bytes = spare_words * bpw;
  // Per-DUT data has a buffer for each socket; otherwise one buffer serves them all. Null buffers
  // are passed over.
  const int buffers = mode == BadBlockMgr::DATA_MODE_PER_DUT ? 4 : 1;
  const bool option8 = host->HostOptionGet(8) != 0;

  for (int s = 0; s < buffers; ++s) {
    if (data[s] == nullptr) continue;
    const unsigned char* sp = data[s] + std::size_t{m_main_words} * bpw;

    if (codes != nullptr) {
      // One bus word per map entry from the start of the spare area.
      bool mark = false;
      // Together these repeat the odd and even rule of SpecialBBmarkCompare: decided means one
      // position settled the answer, odd_seen that at least one odd code was met.
      bool odd_seen = false;
      bool decided = false;
      std::uint32_t i = 0;
      // Bounded by the image's spare words and by the map's length, so neither is read past its
      // end.
      for (; i < spare_words && i < m_spare_words; ++i) {
        const unsigned short code = codes[i];
        if (code == kMapEnd) break;
        if (!IsMarkCode(code)) continue;
        const unsigned char* w = sp + std::size_t{i} * bpw;
        bool erased;
        // Image words are held high byte first, so the low byte of codes 3 and 4 is w[1] on a
        // 16-bit bus; on an 8-bit bus both cases come down to w[0].
        if (code == 1 || code == 2)
          erased = bpw == 2 ? (w[0] == 0xFF && w[1] == 0xFF) : w[0] == 0xFF;
        else if (code == 3 || code == 4)
          erased = w[bpw - 1] == 0xFF;
        else
          erased = w[0] == 0xFF;
        // An erased word at an odd code rules the mark out at once, while an even code marks as
        // soon as its word is not erased.
        if (code & 1) {
          odd_seen = true;
          if (erased) {
            decided = true;
            break;
          }
        } else if (!erased) {
          mark = true;
          decided = true;
          break;
        }
      }
      // The walk ended with every odd position written, which is a mark. Codes 1, 1 over bytes
      // 0x00, 0x00 on an 8-bit bus get here; over 0x00, 0xFF the second word has already decided
      // against it.
      if (!decided && odd_seen) mark = true;
      if (mark) {
        char text[200];
        if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
          std::snprintf(text, sizeof(text),
                        "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                        static_cast<int>(block), static_cast<int>(page), s, static_cast<int>(i));
        else
          std::snprintf(text, sizeof(text),
                        "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                        static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
        host->EvtLogWrite(text);
        Raise(ERR_SETTING, __LINE__, text);
        return;
      }
      continue;
    }

    // The device's own mark position; the offset counts in bus words, as the scan reads it.
    bool mark = false;
    std::uint32_t at = 0;
    if (m_DataWidth == 8) {
      at = m_BadBlkmarkOffset;
      mark = at < spare_bytes && sp[at] != 0xFF;
    } else if (!m_bUse8BitBadBlockMarking) {
      // The offset counts 16-bit words and sp counts bytes, hence the doubling: offset 5 is bytes
      // 10 and 11.
      at = 2 * m_BadBlkmarkOffset;
      if (at + 1 < spare_bytes) {
        const std::uint16_t w = static_cast<std::uint16_t>(sp[at] << 8 | sp[at + 1]);
        // Setting the masked bits first hides them: word 0xFF00 with mask 0x00FF gives 0xFFFF and
        // no mark, with mask 0xFF00 it stays 0xFF00 and is one.
        mark = static_cast<std::uint16_t>(w | m_BBMarkCompMask) != 0xFFFF;
      }
    } else {
      // Host option 8 selects the low byte, which lies second, matching the byte the device scan
      // compares.
      at = 2 * m_BadBlkmarkOffset + (option8 ? 1 : 0);
      mark = at < spare_bytes && sp[at] != 0xFF;
    }
    if (mark) {
      EvtLogF("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(block), static_cast<int>(page));
      char text[200];
      std::snprintf(text, sizeof(text),
                    "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = "
                    "%d\n",
                    static_cast<int>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(at),
                    static_cast<int>(m_BadBlkmarkOffset));
      host->EvtLogWrite(text);
      Raise(ERR_SETTING, __LINE__, text);
      return;
    }
  }
}
