// StdNand program: the preparations of the first program after power-up, the choice of path,
// the block and page loops of the software and sequencer paths, the status collection, free-page
// skipping and the pre-programming of the blocks the scheme names.
#include <cstdlib>
#include <cstring>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
constexpr std::uint32_t kLargePageWords = 1024;  // below this a 16-bit page uses the built-in mark map

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers of the device paths

bool StdNand::SoftwarePathUsed() const {
  return (m_devparms_p->flags3 & (1u << 2)) != 0 || !m_hw_api_p->SpeedUpInstalled();
}

std::uint32_t StdNand::RequestEnd(const ImagePageInfo& info, bool read_count) {
  const std::uint32_t n = read_count ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  const std::uint64_t end = std::uint64_t{info.beg_sector} + info.num_sectors;
  return end < n ? static_cast<std::uint32_t>(end) : n;
}

std::uint32_t StdNand::DieDutMask(const std::uint32_t* dies, std::uint32_t die) {
  std::uint32_t mask = 0;
  for (int n = 0; n < 4; ++n)
    if (dies[n] == die) mask |= 1u << n;
  return mask == 0xF ? 0xFF : mask;
}

void StdNand::WindowBoundCheck(const ImagePageInfo& info, const unsigned char* p, std::uint64_t bytes,
                               std::uint32_t block, std::uint32_t page) {
  if (p == nullptr || bytes == 0 || info.beg_data_p == nullptr || info.end_data_p == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto first = reinterpret_cast<std::uintptr_t>(info.beg_data_p);
  const auto last = reinterpret_cast<std::uintptr_t>(info.end_data_p);
  // A buffer of the scheme's own lies outside the window and follows the scheme's contract.
  if (at < first || at > last) return;
  if (bytes - 1 > last - at)
    RaiseF(ERR_ADDRESS_RANGE, __LINE__, "block %u page %u: %llu bytes at window offset %llu reach past the window",
           block, page, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(at - first));
}

unsigned char StdNand::CheckDutlife(DATA_MODE_E mode, unsigned char** data) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] != nullptr ? 0xFF : 0;
  unsigned with = 0;
  for (int n = 0; n < 4; ++n)
    if (data[n] != nullptr) with |= 1u << n;
  if (with == 0xF) return 0xFF;
  if (with == 0) return 0;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
  const unsigned mask = active & with;
  return mask == active ? 0xFF : static_cast<unsigned char>(mask);
}

void StdNand::GenerateDevAddr(const std::uint32_t* dieblk, std::uint32_t page, std::uint32_t record[5]) {
  std::uint32_t cycles[3] = {0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    // A socket the scheme leaves out of the block takes no part; its lane stays 0.
    const std::uint32_t row = dieblk[n] == kNoBlock ? 0 : dieblk[n] * m_pages_per_blk + page;
    for (int c = 0; c < 3; ++c) cycles[c] |= ((row >> (8 * c)) & 0xFFu) << (8 * n);
  }
  if (m_AleStyle <= 1) {
    record[0] = 0;
    record[1] = cycles[0];
    record[2] = cycles[1];
    record[3] = cycles[2];
    record[4] = 0;
  } else if (m_AleStyle <= 7) {
    record[0] = 0;
    record[1] = 0;
    record[2] = cycles[0];
    record[3] = cycles[1];
    record[4] = cycles[2];
  }
}

// ---------------------------------------------------------------------------------------------
// Free pages

bool StdNand::SkipPageAsFree(std::uint32_t block, std::uint32_t page) {
  if (block >= m_img_blocks || page >= m_pages_per_blk) return false;
  const std::uint32_t bit = block * m_pages_per_blk + page;
  if (m_skip_free_pages && ((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1)) return true;
  return m_skip_last_free_space && page >= m_pBlockLastFreeSpaceBgnPage[block];
}

int StdNand::CheckPageFree(const unsigned char* data, std::uint32_t block, std::uint32_t page, std::uint32_t words) {
  if (block >= m_img_blocks || page >= m_pages_per_blk) return 1;
  // The byte count is a 16-bit quantity.
  const std::uint32_t bytes = (words * (m_DataWidth / 8u)) & 0xFFFFu;
  bool free_page = bytes == 0;
  if (!free_page && data != nullptr) {
    free_page = true;
    for (std::uint32_t i = 0; i < bytes && free_page; ++i) free_page = data[i] == 0xFF;
  }
  if (free_page) {
    const std::uint32_t bit = block * m_pages_per_blk + page;
    m_pPageFreeStatus[bit / 8] = static_cast<unsigned char>(m_pPageFreeStatus[bit / 8] | 1u << (bit % 8));
  }
  return 1;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, std::uint32_t block) {
  if (block < s_free_scan_block) {
    // A later pass over blocks already scanned reuses what the first pass found.
    ++s_free_scan_block;
    return 1;
  }
  s_free_scan_block = block;
  if ((!m_skip_free_pages && !m_skip_last_free_space) || block >= m_img_blocks) return 1;
  const std::uint32_t bpw = m_DataWidth / 8u;
  for (std::uint32_t p = 0; p < m_pages_per_blk; ++p) {
    const std::uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
    DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, p, mode, data, info);
    if (mode != BadBlockMgr::DATA_MODE_COMMON) continue;
    WindowBoundCheck(info, data[0], (std::uint64_t{words} * bpw) & 0xFFFFu, block, p);
    CheckPageFree(data[0], block, p, words);
  }
  if (m_skip_last_free_space) {
    for (std::uint32_t p = m_pages_per_blk; p-- > 0;) {
      const std::uint32_t bit = block * m_pages_per_blk + p;
      if (!((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1)) break;
      m_pBlockLastFreeSpaceBgnPage[block] = static_cast<std::uint16_t>(p);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Data writes and status

void StdNand::PageProgramGang(const unsigned char* data, std::uint32_t words) { DataWrite(data, words); }

void StdNand::PageProgramSet(unsigned char** data, std::uint32_t words) {
  const std::uint32_t sel = m_hw_api_p->m_dut_data_sel_reg_p;
  const bool wide = m_DataWidth == 16;
  for (std::uint32_t i = 0; i < words; ++i) {
    for (int n = 0; n < 4; ++n) {
      // A socket without a buffer is switched off for the page; its register is not used.
      std::uint16_t v = 0xFFFF;
      if (data[n] != nullptr)
        v = wide ? static_cast<std::uint16_t>(data[n][2 * i] << 8 | data[n][2 * i + 1]) : data[n][i];
      board::Write16(m_hw_api_p->m_dut_data_reg_p[n], v);
    }
    const std::uint16_t saved = board::Read16(sel);
    board::Write16(sel, 0xFFFF);
    GangWrite(0);
    board::Write16(sel, saved);
    for (int n = 0; n < 4; ++n) board::Write16(m_hw_api_p->m_dut_data_reg_p[n], 0);
  }
}

int StdNand::GetProgResult(std::uint32_t block, std::uint32_t*, std::uint32_t page) {
  CmpSet(static_cast<std::uint16_t>(m_ready_status | 0x80));
  MaskSet(static_cast<std::uint16_t>(~(m_ready_status | 0x81)));
  std::uint16_t flags = 0;
  if (SoftwarePathUsed()) {
    if (m_uSdelayBusyPoll != 0) Spin(static_cast<int>(10 * m_uSdelayBusyPoll));
    CommandSend(0x70);
    const std::uint32_t polls = m_devparms_p->status_polls;
    for (std::uint32_t i = 0; i < polls; ++i) {
      flags = GangRead();
      if (flags == 0) return 0;
      if (m_devparms_p->flags3 & (1u << 1)) CommandSend(0x70);
      Spin(10);
    }
    if (flags == 0) return 0;
  } else {
    flags = m_hw_api_p->SM_ProgData_GetResult();
    if (flags == 0) return 0;
  }
  ose::dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
  if (!MisCompare(PROGRAM, static_cast<unsigned char>(flags & 0xFF), DeviceAddrCompute(block, page), CmpGet()))
    return 6;
  return 0;
}

int StdNand::SoftwarePageStatusCheck(std::uint32_t block, std::uint32_t page) {
  CmpSet(static_cast<std::uint16_t>(m_ready_status | 0x80));
  MaskSet(static_cast<std::uint16_t>(~(m_ready_status | 0x81)));
  CommandSend(0x70);
  const std::uint16_t flags = GangRead();
  if (flags == 0) return 0;
  ose::dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
  if (!MisCompare(PROGRAM, static_cast<unsigned char>(flags & 0xFF), DeviceAddrCompute(block, page), CmpGet()))
    return 6;
  return 0;
}

int StdNand::ProgStatusCheck() {
  CommandSend(0x70);
  CmpSet(static_cast<std::uint16_t>(m_ready_status | 0x80));
  MaskSet(static_cast<std::uint16_t>(~(m_ready_status | 0x81)));
  const std::uint32_t polls = m_devparms_p->status_polls;
  if (polls == 0) return 0;
  std::uint16_t flags = 0;
  for (std::uint32_t i = 0; i < polls; ++i) {
    flags = GangRead();
    if (flags == 0) return 0;
    if (m_devparms_p->flags3 & (1u << 1)) CommandSend(0x70);
    Spin(10);
  }
  if (!MisCompare(PROGRAM, static_cast<unsigned char>(flags & 0xFF), 0, CmpGet())) return 6;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Program

int StdNand::Program(ImagePageInfo& info) {
  SwitchToDie(0);
  FlashProgAPI* host = Host();
  const bool first = (m_first_op_flags & 1) != 0;
  if (first && m_mark_bad_answer == 0) WriteNewBadBlocks();
  if (ResetDevice() != 0) return 6;
  CeSet(0);
  if (first) {
    std::uint32_t fill = 0;
    if (!host->SFValueGet("Fill bad block with zero", &fill)) fill = 0;
    if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
    if (fill == 1) FillBadBlock();
    std::uint32_t type = 0;
    if (host->SFValueGet(BadBlockMgr::m_spec_func_BB_type, &type) && type == 88) MarkBadBlock();
    // The first-program flag stays set when the pre-programming fails, so that it runs again.
    const int pre = PreProgVeriBlocks();
    if (pre != 0) return pre;
  }

  const int result = PathRun(info, PROGRAM);
  m_first_op_flags = static_cast<std::uint8_t>(m_first_op_flags & ~1u);
  return result;
}

int StdNand::PathRun(ImagePageInfo& info, DEV_OP_E op) {
  const bool program = op == PROGRAM;
  int result;
  if (SoftwarePathUsed())
    result = program ? Program_Std(info) : Verify_Std(info);
  else if (IsSupported(ALG_SUPPORT_OV, nullptr) && info.page_mode == 4)
    result = PV_OV(info, op);
  else
    result = program ? Program_SM(info) : Verify_SM(info);

  if (result == 0) {
    if (m_otp_info_p != nullptr) result = program ? ProgramOTP(info) : VerifyOTP(info);
    if (result == 0 && ResetDevice() != 0) result = program ? 6 : 11;
  }
  return result;
}

int StdNand::Program_Std(ImagePageInfo& info) {
  ose::dbgprintf("StdNand::Program() blk %d to %d (same as paging end block)\n", static_cast<int>(info.beg_sector),
                 static_cast<int>(info.beg_sector + info.num_sectors - 1));
  FlashProgAPI* host = Host();
  const std::uint32_t end = RequestEnd(info, false);
  int result = 0;
  if (ResetDevice() != 0) result = 6;
  CeSet(0);
  m_image_marks_seen = false;
  for (std::uint32_t b = info.beg_sector; b < end && result == 0; ++b) {
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    if (host->BlockSelectGet(1, static_cast<std::uint32_t>(b + m_blk_offset)) == 0) continue;
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(b))));
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      m_block_duts = DieDutMask(dies, d);
      if (ProgramBlock_Std(info, b, dieblk) != 0) result = 6;
      m_block_duts = 0xFF;
    }
  }
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = 6;
  if (result == 0) m_image_marks_seen = true;
  return result;
}

namespace {

// The mark map of the image check: the scheme's, the built-in one of 16-bit small pages, or none.
const unsigned short* ImageMarkMap(BadBlockMgr* scheme, std::uint8_t width, std::uint32_t words) {
  if (scheme->HasSpecialBBmark()) return scheme->GetSpecialBBmark();
  if (width == 16 && words < kLargePageWords) return StdNand::default_BBmark_16bitsmallpage;
  return nullptr;
}

}  // namespace

unsigned StdNand::PageDataTake(ImagePageInfo& info, std::uint32_t block, std::uint32_t page, std::uint32_t left_out,
                               std::uint32_t& words, DATA_MODE_E& mode, unsigned char** data) {
  words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
  mode = BadBlockMgr::DATA_MODE_COMMON;
  for (int n = 0; n < 4; ++n) data[n] = nullptr;
  m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
  const std::uint32_t bounded = words > left_out ? words - left_out : 0;
  for (int n = 0; n < 4; ++n)
    WindowBoundCheck(info, data[n], std::uint64_t{bounded} * (m_DataWidth / 8u), block, page);
  const unsigned mask = CheckDutlife(mode, data) & 0xFu;
  if (mask == 0 || mask == 0xF) return mask;
  if (!SetDutsState(mask & m_block_duts)) {
    // None of the sockets with data takes part in this block.
    SetDutsState(m_block_duts);
    return 0;
  }
  return mask;
}

void StdNand::ImageMarksCheck(std::uint32_t block, std::uint32_t page, std::uint32_t words, DATA_MODE_E mode,
                              unsigned char** data) {
  if (!m_check_bb_in_image || m_image_marks_seen) return;
  const int n = GetBBMarkPages(static_cast<int>(block));
  for (int k = 0; k < n; ++k) {
    if (static_cast<std::uint32_t>(GetRealBBMarkPage(static_cast<int>(block), k)) != page) continue;
    CheckImageBadBlkmark(words, data, mode, block, page, ImageMarkMap(m_bb_mgr_p, m_DataWidth, words));
    return;
  }
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk) {
  CheckBlockFreePages(info, block);
  const std::uint32_t back = m_block_duts;
  int result = 0;
  for (std::uint32_t p = 0; p < m_pages_per_blk && result == 0; ++p) {
    if (SkipPageAsFree(block, p)) continue;
    std::uint32_t words = 0;
    DATA_MODE_E mode{};
    unsigned char* data[4]{};
    const unsigned mask = PageDataTake(info, block, p, 0, words, mode, data);
    if (mask == 0) continue;
    const bool partial = mask != 0xF;
    ImageMarksCheck(block, p, words, mode, data);

    result = GetProgResult(block, dieblk, p);
    if (result == 0) {
      if (BlkAddSet(0x80, false, block, dieblk, p, m_devparms_p->status_polls, false) != 0) {
        result = 2;
      } else {
        if (mode == BadBlockMgr::DATA_MODE_COMMON)
          PageProgramGang(data[0], words);
        else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
          PageProgramSet(data, words);
        CommandSend(0x10);
        Spin(10);
        if (m_devparms_p->flags1 & (1u << 12)) result = GetProgResult(block, dieblk, p);
      }
    }
    if (partial) SetDutsState(back);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Sequencer path

int StdNand::Program_SM(ImagePageInfo& info) {
  FlashProgAPI* host = Host();
  const std::uint32_t end = RequestEnd(info, false);
  ose::dbgprintf("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(info.beg_sector),
                 static_cast<int>(end - 1), static_cast<int>(info.beg_sector + info.num_sectors - 1));
  if (info.beg_sector >= end) return 0;
  int result = 0;
  if (ResetDevice() != 0) result = 6;
  CeSet(0);
  if (result == 0 && host->AbortRequestGet() != 0) result = 1;
  GangRead();
  m_hw_api_p->SM_Clear();
  m_hw_api_p->SM_SetInterleavedVerify(m_verify_after_prog);
  MaskSet(m_data_cmp_mask);
  for (std::uint32_t b = info.beg_sector; b < end && result == 0; ++b) {
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    if (host->BlockSelectGet(1, b) == 0) continue;
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    m_hw_api_p->SM_ResetSwitchMask();
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(b))));
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      m_block_duts = DieDutMask(dies, d);
      if (ProgramBlock_SM(info, b, dieblk) != 0) result = 6;
      m_block_duts = 0xFF;
    }
  }
  m_hw_api_p->SM_ResetSwitchMask();
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = 6;
  return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk) {
  CheckBlockFreePages(info, block);
  const std::uint32_t bpw = m_DataWidth / 8u;
  const std::uint32_t back = m_block_duts;
  m_hw_api_p->SM_SetSwitchMask(2, 1);
  bool second = false;
  int result = 0;
  for (std::uint32_t p = 0; p < m_pages_per_blk && result == 0; ++p) {
    if (SkipPageAsFree(block, p)) continue;
    std::uint32_t words = 0;
    DATA_MODE_E mode{};
    unsigned char* data[4]{};
    const unsigned mask = PageDataTake(info, block, p, 0, words, mode, data);
    if (mask == 0) continue;
    const bool partial = mask != 0xF;
    ImageMarksCheck(block, p, words, mode, data);

    std::uint32_t record[5] = {0, 0, 0, 0, 0};
    GenerateDevAddr(dieblk, p, record);
    m_hw_api_p->SM_SetNandAddr(record, second);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) m_hw_api_p->CopyData2BRAM(data[0], second, words * bpw);
    // The result of the page before; this page is still sent.
    result = GetProgResult(block, dieblk, p);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
      m_hw_api_p->SM_DataWriteBuff8(words, second);
    } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
      m_hw_api_p->SM_ResetSwitchMask();
      if (BlkAddSet(0x80, false, block, dieblk, p, m_devparms_p->status_polls, false) == 0) {
        PageProgramSet(data, words);
        CommandSend(0x10);
        Spin(10);
        // The sequencer's result does not hold this page: its status is read here.
        if (BusyWait(static_cast<int>(m_devparms_p->status_polls), PROGRAM, DeviceAddrCompute(block, p), true) == 0 &&
            result == 0)
          result = SoftwarePageStatusCheck(block, p);
      } else if (result == 0) {
        // The device never became ready for the command and the host stopped: the page was
        // not programmed, which must not pass as success.
        result = 2;
      }
      m_hw_api_p->SM_SetSwitchMask(2, 1);
    }
    if (partial) SetDutsState(back);
    second = !second;
  }
  if (result == 0) result = GetProgResult(block, dieblk, m_pages_per_blk);
  m_hw_api_p->SM_ResetSwitchMask();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Pre-programming

void StdNand::SectorSpan(std::uint32_t sector, std::uint64_t* offset, std::uint64_t* size) {
  *offset = 0;
  *size = 0;
  if (m_devsectors_p != nullptr) {
    const std::uint32_t listed = m_devparms_p->sector_count;
    const std::uint32_t count =
        listed != 0 && listed < DEVSECTORS_MAX ? listed : static_cast<std::uint32_t>(DEVSECTORS_MAX);
    if (sector >= count) {
      RaiseF(ERR_ADDRESS_RANGE, __LINE__, "sector %u is beyond the sector table of %u sectors", sector, count);
      return;
    }
    const DEVSECTOR& s = m_devsectors_p->sect[sector];
    *offset = s.start_addr;
    *size = std::uint64_t{s.end_addr} - s.start_addr + 1;
    return;
  }
  const DEVSECTORGROUPS* g = GetDevSectorGroups();
  if (g == nullptr) return;
  std::uint64_t before = 0;
  for (; g->sector_count != 0 && g->sector_size != 0; ++g) {
    if (sector < before + g->sector_count) {
      *offset = g->base_addr + (sector - before) * g->sector_size;
      *size = g->sector_size;
      return;
    }
    before += g->sector_count;
  }
}

int StdNand::PreProgVeriBlocks() {
  const int count = m_bb_mgr_p->GetNumBlocksPreProg();
  if (count <= 0) return 0;
  ose::dbgprintf("STDNAND::PreProgVeriBlocks()\n");
  SwitchToDie(0);
  FlashProgAPI* host = Host();
  const std::uint32_t block_bytes = m_page_bytes * m_pages_per_blk;
  const char* size_text = host->JobInfoTextGet(18);
  if (size_text == nullptr) {
    Raise(ERR_SETTING, __LINE__, "PreProgVeriBlocks: the host gives no image size (job info text 18)");
    return 6;
  }
  const std::uint64_t image_size = std::strtoull(size_text, nullptr, 10);

  auto* buf = static_cast<unsigned char*>(host->HostBufGet(block_bytes));
  if (buf == nullptr) {
    host->ExceptionRaise(ERR_SETTING, __LINE__, kFile, "No Enough Memory!");
    return 6;
  }
  ImagePageInfo win{};
  win.beg_data_p = buf;
  win.end_data_p = buf + block_bytes - 1;  // the window's last byte
  win.num_sectors = 1;
  win.page_mode = 0;
  win.beg_addr64 = ~std::uint64_t{0};

  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    std::uint32_t phys[4] = {0, 0, 0, 0};
    const auto l = static_cast<std::uint32_t>(m_bb_mgr_p->GetPreProgBlock(static_cast<std::uint32_t>(i), phys));
    EvtLogF("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", static_cast<int>(l),
            static_cast<unsigned>(image_size));
    std::uint64_t offset = 0, size = 0;
    SectorSpan(l, &offset, &size);
    if (offset + size > image_size) {
      std::memset(buf, 0xFF, block_bytes);
    } else if (host->BlockSelectGet(1, l) != 0) {
      std::uint64_t at = offset * (m_DataWidth / 8u);
      if (m_DataWidth % 8 != 0) {
        ose::dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
        at = (offset / 8) * m_DataWidth;
      }
      void* dst = buf;
      if (host->ImageBufGet(static_cast<std::uint32_t>(at), &dst, block_bytes) < block_bytes) {
        host->ExceptionRaise(ERR_CONFIG, __LINE__, kFile, "ImageBufGet Failed");
        return 6;
      }
      host->BlockSelectSet(1, l, 0);
      if (m_preprog_deselected != nullptr) m_preprog_deselected[i] = 1;
    } else {
      continue;
    }
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    win.beg_addr = l * block_bytes;
    win.beg_sector = l;
    std::uint32_t dieblk[4], dies[4];
    BlockNumTranslate(0xFFFFFFFF, phys, dieblk, dies);
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(l))));
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      m_block_duts = DieDutMask(dies, d);
      if (ProgramBlock_Std(win, l, dieblk) != 0)
        result = 6;
      else if (VerifyBlock_Std(win, l, dieblk) != 0)
        result = 11;
      m_block_duts = 0xFF;
    }
  }
  host->HostBufFree(buf);
  if (result != 0) return result;
  result = ProgStatusCheck();
  if (result != 0) return result;
  SwitchToDie(0);
  if (ResetDevice() != 0) return 6;
  CeSet(0);
  return 0;
}
