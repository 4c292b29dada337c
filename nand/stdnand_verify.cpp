// StdNand verify: the software and sequencer paths, the page compares with one buffer for all
// sockets or one per socket, and the bit-error allowances per page, sector, block and device.
#include <cstring>
#include <vector>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// Compares device pages with the image, either word by word in software or through the sequencer,
// which has two page buffers so that one page can be loaded while another is compared. Both paths
// go block by block, then die by die, and narrow m_block_duts to the die's sockets for the length
// of one block. Pages with common data are compared for the sockets together, pages with
// per-socket data in PageVerifySet. Bit errors end up in ProcessVerifyBitFail, which judges them
// and charges the block and chip budgets kept per socket. MisCompare then decides whether a
// reported mismatch ends the run.
constexpr std::uint32_t kNoLimit = 0x0FFFFFFF;  // budgets at or above this are not enforced
constexpr std::uint32_t kStepVerifyOfProgram = 10;
constexpr std::uint32_t kStepVerifyReadCount = 13;
// Fixes the size of the row table on the stack in ProcessVerifyBitFail, where the row count is
// clamped to it.
constexpr std::uint32_t kMaxSectorRows = 32;

}  // namespace

// Brings one page to the point where its data can be clocked out, and returns 0 for ready or 1 for
// a failure. Devices with neither flag of 0x11 leave the whole job, waiting included, to
// BlkAddSet; the others get the address cycles, the confirm command 0x30 and a separate wait.
int StdNand::PageReadCommand(std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page, bool irq_off,
                             bool repeat_confirm) {
  if ((m_devparms_p->flags1 & 0x11) == 0) return BlkAddSet(0x00, true, block, dieblk, page, m_read_timeout, false);
  // Interrupts stay off from the address cycles to the confirm command. Both ways out put back the
  // state found here, so a caller that already had them off keeps them off.
  const bool was = irq_off ? board::ExtIntEnableSet(false) : false;
  if (BlkAddSet(0x00, false, block, dieblk, page, m_read_timeout, false) != 0) {
    if (irq_off) board::ExtIntEnableSet(was);
    return 1;
  }
  CommandSend(0x30);
  if (irq_off) board::ExtIntEnableSet(was);
  if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(block, page), true) != 0) return 1;
  // The wait leaves a NAND device answering with its status; command 0x00 turns its output back to
  // page data. Without it the compare would read status bytes.
  CommandSend(0x00);
  if (repeat_confirm && (m_devparms_p->flags1 & (1u << 4))) CommandSend(0x30);
  Spin(10);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Verify

int StdNand::Verify(ImagePageInfo& info) {
  SwitchToDie(0);
  const int result = PathRun(info, VERIFY);
  // Drops bit 1 whatever the result was and keeps the others, so 0x07 becomes 0x05.
  m_first_op_flags = static_cast<std::uint8_t>(m_first_op_flags & ~2u);
  return result;
}

namespace {

// Without a current operation record no step matches, so callers take their ordinary path.
bool StepIs(FlashProgAPI* host, std::uint32_t code) {
  const CurrentOpRecord* op = host->CurrentOpGet();
  return op != nullptr && op->step_code == code;
}

}  // namespace

int StdNand::Verify_Std(ImagePageInfo& info) {
  ose::dbgprintf("StdNand::Verify() blk %d to %d (same as paging end block)\n", static_cast<int>(info.beg_sector),
                 static_cast<int>(info.beg_sector + info.num_sectors - 1));
  FlashProgAPI* host = Host();
  const std::uint32_t end = RequestEnd(info, StepIs(host, kStepVerifyReadCount));
  CeSet(0);
  // The software path refuses a chip-wide budget before it reads any page. Both 0 and values from
  // kNoLimit up pass this test.
  if (m_err_bits_per_chip > 0 && m_err_bits_per_chip < kNoLimit) {
    ose::dbgprintf("Error bits allowed per chip needs to run with FPGA.\n");
    host->ExceptionRaise(ERR_CONFIG, __LINE__, kFile, "Error bits allowed per chip not supported on ZEV");
    return 11;
  }
  int result = 0;
  for (std::uint32_t b = info.beg_sector; b < end && result == 0; ++b) {
    if (host->BlockSelectGet(1, static_cast<std::uint32_t>(b + m_blk_offset)) == 0) continue;
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    // Set anew for each block, because the scheme may want on-chip ECC in some blocks and not in
    // others.
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(b))));
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      // Limits the block to the sockets that have this die; 0xFF afterwards lifts the limit, also
      // when the block failed.
      m_block_duts = DieDutMask(dies, d);
      // The block's own code is not passed on: a read command that failed with 2 is also reported
      // as 11.
      if (VerifyBlock_Std(info, b, dieblk) != 0) result = 11;
      m_block_duts = 0xFF;
    }
  }
  // Runs after a failure or an abort too, so the device is not left in the middle of a read. If
  // the reset itself fails, 11 replaces an abort's 1.
  if (ResetDevice() != 0) result = 11;
  return result;
}

// Compares the pages of one block on the current die. PageDataTake names the sockets that take
// part and where their data lies, PageReadCommand opens the page, and the data mode picks the
// compare.
int StdNand::VerifyBlock_Std(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk) {
  FlashProgAPI* host = Host();
  const auto scheme_allowed = static_cast<std::uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block)));
  // The stricter of the two limits holds for this block: a scheme limit of 4 and a setting of 8
  // give 4.
  m_page_err_allowed = scheme_allowed < m_page_err_allowed_sf ? scheme_allowed : m_page_err_allowed_sf;
  // The cast makes a negative answer a very large number, so -1 counts as no limit here.
  if (static_cast<std::uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block))) < kNoLimit) {
    ose::dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
    host->ExceptionRaise(ERR_CONFIG, __LINE__, kFile, "TotallyErrorBitsAllowedInBlock not supported on ZEV");
    return 11;
  }
  // With the device's on-chip ECC the spare area is the device's own.
  const std::uint32_t left_out = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_spare_words : 0;
  // The socket set to return to after a page that only some of the sockets take part in.
  const std::uint32_t back = m_block_duts;
  int result = 0;
  for (std::uint32_t p = 0; p < m_pages_per_blk && result == 0; ++p) {
    std::uint32_t words = 0;
    DATA_MODE_E mode{};
    unsigned char* data[4]{};
    const unsigned mask = PageDataTake(info, block, p, left_out, words, mode, data);
    // No socket has data for this page, so no command is sent for it.
    if (mask == 0) continue;
    const bool partial = mask != 0xF;
    // Guards against wrapping below zero: 1056 words with 32 left out give 1056 - 32 = 1024, while
    // 32 words with 32 left out give 0.
    const std::uint32_t cmp_words = words > left_out ? words - left_out : 0;
    if (PageReadCommand(block, dieblk, p, (m_devparms_p->flags3 & (1u << 30)) != 0, true) != 0) {
      result = 2;
    } else if (mode == BadBlockMgr::DATA_MODE_COMMON) {
      result = PageVerifyGang(block, p, data[0], cmp_words);
    } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
      result = PageVerifySet(block, p, data, cmp_words);
    }
    // Reached after a failed compare as well, since a failure ends the loop only at its next test.
    // Without it the next page would start with this page's smaller socket set.
    if (partial) SetDutsState(back);
  }
  if ((m_devparms_p->flags2 & (1u << 4)) && ResetDie() != 0) return 11;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Page compares

int StdNand::PageVerifyGang(std::uint32_t block, std::uint32_t page, const unsigned char* data, std::uint32_t words) {
  // Compares one page against a single buffer for the sockets together. The flags returned by the
  // hardware layer carry one mismatch bit per socket; with an allowance set, a record per socket
  // adds the error count and the position reached.
  MaskSet(m_data_cmp_mask);
  NANDHardwareAPI::ErrorCountRecord records[4] = {0, 0, 0, 0};
  const bool wide = m_DataWidth == 16;
  std::vector<std::uint16_t> wide_words;
  if (wide) {
    // The buffer holds the high byte first, so bytes 0x12, 0x34 must become the word 0x1234 before
    // a 16-bit compare.
    wide_words.resize(words);
    for (std::uint32_t i = 0; i < words; ++i)
      wide_words[i] = static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  }
  std::uint16_t flags;
  // With no errors allowed any mismatch is final, so the compare without counts is enough.
  if (m_page_err_allowed == 0) {
    flags = wide ? m_hw_api_p->DataCompareBuff16(wide_words.data(), words) : m_hw_api_p->DataCompareBuff8(data, words);
  } else {
    const int allowed = static_cast<int>(m_page_err_allowed);
    flags = wide ? m_hw_api_p->DataCompareBuff16(wide_words.data(), words, allowed, records)
                 : m_hw_api_p->DataCompareBuff8(data, words, allowed, records);
    std::uint32_t counts[4];
    // The count sits in the top 8 bits and the byte position in the low 24: 0x03000210 means 3
    // errors up to byte 528.
    for (int n = 0; n < 4; ++n) counts[n] = records[n] >> 24;
    // Must come before the return for clear flags: sockets that stayed within the page allowance
    // still have their errors charged to the budgets.
    ProcessVerifyBitFail(block, page, 0, counts);
  }
  if (flags == 0) return 0;
  int result = 0;
  // When MisCompare returns true the result stays 0 and the caller goes on to the next page.
  if (!MisCompare(VERIFY, static_cast<unsigned char>(flags & 0xFF), DeviceAddrCompute(block, page), CmpGet()))
    result = 11;
  if (m_page_err_allowed != 0) {
    for (int n = 0; n < 4; ++n) {
      if (!((flags >> n) & 1)) continue;
      EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", n,
              static_cast<int>(records[n] >> 24), static_cast<int>(records[n] & 0x00FFFFFF), static_cast<int>(block),
              static_cast<int>(page));
    }
  }
  return result;
}

namespace {

// Whether a socket's bit errors so far stay within the page allowance and what its block and
// device budgets still allow.
bool WithinBudgets(std::uint32_t e, std::uint32_t page_allowed, std::uint32_t block_left, std::int32_t chip_left) {
  // The chip budget is signed and can already be below zero. Widening to 64 bits keeps the
  // comparison signed; as an unsigned number, -1 would look like a huge remaining budget.
  return e <= page_allowed && e <= block_left && static_cast<std::int64_t>(e) <= chip_left;
}

}  // namespace

// Compares a page for which each socket has its own data. For each word the four expected values
// go into the per-socket registers, one gang read returns a mismatch bit per socket, and the
// differing bits are counted from the read-back values only for the sockets flagged.
int StdNand::PageVerifySet(std::uint32_t block, std::uint32_t page, unsigned char** data, std::uint32_t words) {
  const bool wide = m_DataWidth == 16;
  const std::uint32_t bits = wide ? 0xFFFF : 0xFF;
  const std::uint32_t mode_reg = m_hw_api_p->m_mode_reg_p;
  std::uint32_t counts[4] = {0, 0, 0, 0};
  unsigned done = 0;  // sockets already reported for this page
  // The read command's status polls left the compare mask on the ready bit alone.
  MaskSet(m_data_cmp_mask);
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint16_t expect[4];
    for (int n = 0; n < 4; ++n) {
      // A socket without data is expected to read as erased, with every bit 1.
      expect[n] = 0xFFFF;
      if (data[n] != nullptr)
        expect[n] = wide ? static_cast<std::uint16_t>(data[n][2 * i] << 8 | data[n][2 * i + 1]) : data[n][i];
      board::Write16(m_hw_api_p->m_dut_data_reg_p[n], expect[n]);
    }
    // Bit 3 of the mode register is set for this one read and the saved value is written back
    // right after it, so later gang accesses run in the mode they had before.
    const std::uint16_t mode = board::Read16(mode_reg);
    board::Write16(mode_reg, static_cast<std::uint16_t>(mode | 0x8));
    const std::uint16_t flags = GangRead();
    board::Write16(mode_reg, mode);
    for (int n = 0; n < 4; ++n) board::Write16(m_hw_api_p->m_dut_data_reg_p[n], 0);
    if ((flags & 0xF) == 0) continue;
    for (int n = 0; n < 4; ++n) {
      if (!((flags >> n) & 1) || counts[n] > m_page_err_allowed || ((done >> n) & 1)) continue;
      // Counts differing bits within the bus width: expected 0xA5 against 0xA4 adds 1. The mask
      // keeps the upper half of the 16-bit values out of it on 8-bit devices.
      counts[n] += static_cast<std::uint32_t>(__builtin_popcount((expect[n] ^ ReadBack(n)) & bits));
    }
    // A socket fails as soon as its count goes past what it may still have; its errors are
    // charged to the budgets once, when it fails or at the end of the page.
    unsigned failing = 0;
    for (int n = 0; n < 4; ++n) {
      if ((done >> n) & 1 || counts[n] == 0) continue;
      // The tightest limit decides. With 4 allowed per page, 2 left in the block and 100 left for
      // the chip, a socket fails at its third error.
      if (!WithinBudgets(counts[n], m_page_err_allowed, m_pdwErrorBitsAllowLeftInBlock[n], m_pErrorBitsAllowLeftPerChip[n]))
        failing |= 1u << n;
    }
    if (failing == 0) continue;
    // Sockets that are not failing stay at 0 here, which ProcessVerifyBitFail skips, so their
    // errors are not charged before the end of the page.
    std::uint32_t charged[4] = {0, 0, 0, 0};
    for (int n = 0; n < 4; ++n)
      if ((failing >> n) & 1) charged[n] = counts[n];
    const unsigned short mask = ProcessVerifyBitFail(block, page, 0, charged);
    // Takes the socket out of counting for the rest of the page, or its errors would be charged a
    // second time.
    done |= failing;
    if (mask == 0) continue;
    if (m_page_err_allowed != 0) {
      for (int n = 0; n < 4; ++n) {
        if (!((mask >> n) & 1)) continue;
        EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", n,
                static_cast<int>(counts[n]), static_cast<int>(i), static_cast<int>(block), static_cast<int>(page));
      }
    }
    // Returning true lets the remaining words be compared for the sockets not yet reported.
    if (!MisCompare(VERIFY, static_cast<unsigned char>(mask & 0xFF), DeviceAddrCompute(block, page), 0)) return 11;
  }
  // The sockets that passed with bit errors.
  std::uint32_t passed[4] = {0, 0, 0, 0};
  bool any = false;
  for (int n = 0; n < 4; ++n) {
    if ((done >> n) & 1) continue;
    passed[n] = counts[n];
    any = any || counts[n] != 0;
  }
  if (any) ProcessVerifyBitFail(block, page, 0, passed);
  return 0;
}

// Judges the bit errors of one page and returns a mask with bit n set for a failing socket n.
// Without counts the numbers come from the hardware and fail_mask is the starting point; with
// counts the mask is built from zero and fail_mask is not used.
unsigned short StdNand::ProcessVerifyBitFail(std::uint32_t block, std::uint32_t page, unsigned short fail_mask,
                                            const std::uint32_t* counts) {
  const bool seq = counts == nullptr;
  const bool record_ram = m_hw_api_p->m_FPGA_BRAM4_p != 0;
  const std::uint32_t main_bytes = m_main_words * (m_DataWidth / 8u);
  std::uint8_t rows[kMaxSectorRows][4] = {};
  // Rounds up to rows of 528 bytes: 2112 bytes give 4 rows, 4320 give 9.
  std::uint32_t row_count = (m_page_bytes + 527) / 528;
  if (row_count > kMaxSectorRows) row_count = kMaxSectorRows;
  std::uint32_t biterr = 0;
  unsigned short result = 0;
  if (seq) {
    biterr = m_hw_api_p->GetBitErrStatus(rows, static_cast<std::uint16_t>(main_bytes), row_count);
    // The hardware has no error counts to offer, so there is nothing to forgive and the mask
    // stands as it came.
    if (biterr == 0) return fail_mask;
    result = fail_mask;
  }
  const int b = static_cast<int>(block);
  const int p = static_cast<int>(page);
  for (int n = 0; n < 4; ++n) {
    std::uint32_t e;
    if (seq) {
      // Only a socket with bit n set and bit n + 4 clear is judged by its count. With 0x22, socket
      // 1 is passed over and keeps its fail bit.
      if (!((fail_mask >> n) & 1) || ((fail_mask >> (n + 4)) & 1)) continue;
      // The fields are 8 bits wide with the record RAM and 4 bits without: for n = 1, 0x0300 and
      // 0x30 both give 3.
      e = record_ram ? (biterr >> (8 * n)) & 0xFF : (biterr >> (4 * n)) & 0xF;
    } else {
      if (counts[n] == 0) continue;
      e = counts[n];
    }
    std::uint32_t block_left = m_pdwErrorBitsAllowLeftInBlock[n];
    const std::int32_t chip_left = m_pErrorBitsAllowLeftPerChip[n];
    // Messages number the sockets in reverse: index 0 is Skt4 and index 3 is Skt1.
    const int skt = 4 - n;
    if (WithinBudgets(e, m_page_err_allowed, block_left, chip_left)) {
      // The compare flags any mismatch; errors within the three limits clear the flag again.
      result = static_cast<unsigned short>(result & ~(1u << n));
      ose::dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", b, p, skt, static_cast<int>(e));
    } else {
      result = static_cast<unsigned short>(result | 1u << n);
      // The three limits are tested one by one, so a socket that breaks several gets a line for
      // each.
      if (e > m_page_err_allowed)
        EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n", b, p, skt,
                static_cast<int>(e), static_cast<int>(m_page_err_allowed_sf));
      if (e > block_left)
        EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #%d\n", b, p,
                skt, static_cast<int>(e), static_cast<int>(block_left));
      if (static_cast<std::int64_t>(e) > chip_left)
        EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pErrorBitsAllowLeftPerChip left #%d\n", b, p,
                skt, static_cast<int>(e), static_cast<int>(chip_left));
    }
    if (e <= block_left) {
      block_left -= e;
    } else {
      EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)\n", b,
              p, skt, static_cast<int>(e), static_cast<int>(block_left));
      // The block budget is unsigned and stops at 0; subtracting past it would wrap to a huge
      // allowance.
      block_left = 0;
    }
    m_pdwErrorBitsAllowLeftInBlock[n] = block_left;
    // The chip budget may go negative: 2 left and 5 errors give -3. From then on each counted
    // error of that socket fails, since no count is within a negative budget.
    m_pErrorBitsAllowLeftPerChip[n] = chip_left - static_cast<std::int32_t>(e);
    // Pages with 1 to 4 errors go to entries 0 to 3; higher counts are not recorded.
    if (e >= 1 && e <= 4) ++m_bit_err_histogram[n][e - 1];
  }
  const std::uint32_t per_sector = m_hw_api_p->m_err_bits_per_sector;
  if (seq && record_ram && per_sector != 0) {
    // The sector limit covers the main area only: 2048 bytes are 4 sectors. Staying within the
    // filled rows keeps the index inside the table.
    std::uint32_t sectors = main_bytes / 512;
    if (sectors > row_count) sectors = row_count;
    for (int n = 0; n < 4; ++n) {
      for (std::uint32_t s = 0; s < sectors; ++s) {
        if (rows[s][n] <= per_sector) continue;
        // Can fail a socket that the page, block and chip limits have just passed.
        result = static_cast<unsigned short>(result | 1u << n);
        EvtLogF("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector %d\n", b, p,
                static_cast<int>(s), 4 - n, static_cast<int>(rows[s][n]), static_cast<int>(per_sector));
        break;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Sequencer path

int StdNand::Verify_SM(ImagePageInfo& info) {
  FlashProgAPI* host = Host();
  // With 64 pages per block and a step of 2, pages 0 to 31 are compared. The step must not be 0.
  const std::uint32_t pages = m_pages_per_blk / m_verify_step;
  const std::uint32_t end = RequestEnd(info, StepIs(host, kStepVerifyReadCount));
  ose::dbgprintf("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(info.beg_sector),
                 static_cast<int>(end - 1), static_cast<int>(info.beg_sector + info.num_sectors - 1));
  if (pages < m_pages_per_blk)
    ose::dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
  if (info.beg_sector >= end) return 0;
  // In this step the pages were already compared while programming, so the device is not touched
  // again.
  if (m_verify_after_prog && StepIs(host, kStepVerifyOfProgram)) {
    ose::dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
    return 0;
  }
  int result = 0;
  // A failed reset or an early abort keeps the block loop from starting, but the switch mask and
  // the device are still put back at the end.
  if (ResetDevice() != 0)
    result = 11;
  else if (host->AbortRequestGet() != 0)
    result = 1;
  GangRead();
  CeSet(0);
  m_hw_api_p->SM_Clear();
  m_hw_api_p->SM_SetSwitchMask(2, 1);
  MaskSet(m_data_cmp_mask);
  for (std::uint32_t b = info.beg_sector; b < end && result == 0; ++b) {
    if (host->BlockSelectGet(1, b) == 0) continue;
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    // The switch mask is lifted while the ECC state of the device is changed and set again before
    // the sequencer compares.
    m_hw_api_p->SM_ResetSwitchMask();
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(b))));
    m_hw_api_p->SM_SetSwitchMask(2, 1);
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      m_block_duts = DieDutMask(dies, d);
      if (VerifyBlock_SM(info, b, dieblk) != 0) result = 11;
      m_block_duts = 0xFF;
    }
  }
  m_hw_api_p->SM_ResetSwitchMask();
  if (ResetDevice() != 0) result = 11;
  return result;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk) {
  const auto scheme_allowed = static_cast<std::uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block)));
  m_page_err_allowed = scheme_allowed < m_page_err_allowed_sf ? scheme_allowed : m_page_err_allowed_sf;
  const int in_block = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block));
  // Each call refills the four sockets' block budgets, so errors in one block do not shorten the
  // allowance of the next. A negative answer turns into a very large budget.
  for (auto& left : m_pdwErrorBitsAllowLeftInBlock) left = static_cast<std::uint32_t>(in_block);
  const std::uint32_t left_out = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_spare_words : 0;
  const std::uint32_t bpw = m_DataWidth / 8u;
  const std::uint32_t pages = m_pages_per_blk / m_verify_step;
  const std::uint32_t back = m_block_duts;
  bool second = false;
  // The sequencer compare still to collect: only one started in this block, so that a stale
  // result of an earlier block or of a per-socket page is never reported again.
  bool pending = false;
  std::uint32_t pending_page = 0;
  int result = 0;

  // Fetches and judges the compare in flight. The pending mark is cleared first, so one result
  // cannot be reported twice; a null count pointer makes ProcessVerifyBitFail read the hardware's
  // counts.
  auto collect = [&]() {
    if (!pending) return 0;
    pending = false;
    const std::uint8_t r = m_hw_api_p->SM_VerData_GetResult();
    if (r == 0) return 0;
    const unsigned short mask = ProcessVerifyBitFail(block, pending_page, r, nullptr);
    if (mask == 0) return 0;
    ose::dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(pending_page + 1));
    if (!MisCompare(VERIFY, static_cast<unsigned char>(mask & 0xFF), DeviceAddrCompute(block, pending_page), CmpGet()))
      return 11;
    return 0;
  };

  for (std::uint32_t p = 0; p < pages && result == 0; ++p) {
    std::uint32_t words = 0;
    DATA_MODE_E mode{};
    unsigned char* data[4]{};
    const unsigned mask = PageDataTake(info, block, p, left_out, words, mode, data);
    if (mask == 0) continue;
    const bool partial = mask != 0xF;
    const std::uint32_t cmp_words = words > left_out ? words - left_out : 0;
    std::uint32_t record[5] = {0, 0, 0, 0, 0};
    GenerateDevAddr(dieblk, p, record);
    // Address and data of this page go into the free buffer before the previous result is
    // collected, so loading overlaps with the running compare.
    m_hw_api_p->SM_SetNandAddr(record, second);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) m_hw_api_p->CopyData2BRAM(data[0], second, words * bpw);
    // Has to come before the next compare starts, or the previous page's result would be lost. It
    // is judged under its own page number, pending_page.
    result = collect();
    if (result == 0) {
      if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        m_hw_api_p->SM_DataCompareBuff8(cmp_words, second, true);
        pending = true;
        pending_page = p;
      } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
        // Per-socket data goes through the software compare, which needs the bus without the
        // sequencer's switch mask. The earlier compare has been collected by now, and no new one
        // is marked pending.
        m_hw_api_p->SM_ResetSwitchMask();
        if (PageReadCommand(block, dieblk, p, (m_devparms_p->flags3 & (1u << 30)) != 0, true) != 0)
          result = 2;
        else
          result = PageVerifySet(block, p, data, cmp_words);
        m_hw_api_p->SM_SetSwitchMask(2, 1);
      }
    }
    // Swaps the two buffers: the next page taken is loaded into the one this page did not use.
    // Pages skipped for lack of data do not swap.
    second = !second;
    if (partial) SetDutsState(back);
  }
  // The last compare started has no following page to collect it, so its errors would go unnoticed
  // without this call.
  if (result == 0) result = collect();
  return result;
}
