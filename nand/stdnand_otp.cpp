// StdNand OTP area: read, verify, program and blank check of the one-time-programmable regions
// a device file describes, by software cycles after the device's entry commands.
#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

// Runs the four OTP operations through one routine, OTPRun; the entry points differ only in the
// operation, and blank check has no image window. OTPRun walks the device's region list and, for a
// selected region, each die present: it resets the die, sends the entry commands, sends command
// and address, then moves or compares the data word by word. The first non-zero result ends both
// the die loop and the region loop. A device without OTP information returns 0 at once.
int StdNand::ReadOTP(ImagePageInfo& info) { return OTPRun(&info, READ); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return OTPRun(&info, VERIFY); }
int StdNand::ProgramOTP(ImagePageInfo& info) { return OTPRun(&info, PROGRAM); }
int StdNand::BlankCheckOTP() { return OTPRun(nullptr, BLANKCHECK); }

namespace {

constexpr std::uint32_t kReadRegion0Delay = 50000;
constexpr std::uint32_t kSettle = 5;
constexpr std::uint32_t kEntryCmdsMax = 14;

// The codes 6 and 11 match what PV_OV returns for a failed program and verify; blank check takes
// the default, 3.
int FailValue(AlgorithmTypes::DEV_OP_E op) {
  switch (op) {
    case AlgorithmTypes::READ:
      return 12;
    case AlgorithmTypes::VERIFY:
      return 11;
    case AlgorithmTypes::PROGRAM:
      return 6;
    default:
      return 3;
  }
}

// Address cycles of an OTP access by address style: 3, 4 or 5.
int AddressCycles(std::uint32_t style) {
  // The count cuts off the byte list OTPRun builds. Style 0 sends column, row and row >> 8; style
  // 1 adds row >> 16. Styles 2 and 4 send two column and two row bytes, and the other styles add a
  // third row byte.
  switch (style) {
    case 0:
      return 3;
    case 1:
    case 2:
    case 4:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

int StdNand::OTPRun(ImagePageInfo* info, DEV_OP_E op) {
  const NAND_OTP_Info* otp = m_otp_info_p;
  if (otp == nullptr) return 0;
  FlashProgAPI* host = Host();
  const bool blank = op == BLANKCHECK;
  if (blank) ose::dbgprintf("StdNand::BlankCheckOTP()\n");
  const int fail = FailValue(op);
  const std::uint32_t bpw = m_DataWidth / 8u;
  const bool wide = m_DataWidth == 16;
  const std::uint32_t port = m_hw_api_p->m_single_port_p;
  int result = 0;

  for (std::int32_t i = 0; i < otp->region_count && result == 0; ++i) {
    const NAND_OTP_Region& region = otp->regions_p[i];
    if (blank) {
      // A deselected region is still blank checked when m_force_otp_blank_check is set; the
      // operations with a window have no such override.
      if (host->BlockSelectGet(1, region.sector) == 0 && !m_force_otp_blank_check) continue;
    } else {
      // Held in 64 bits so that adding num_sectors cannot wrap.
      const std::uint64_t first = info->beg_sector;
      if (region.sector < first || region.sector >= first + info->num_sectors ||
          host->BlockSelectGet(1, region.sector) == 0)
        continue;
    }
    if (op == READ) ose::dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i));
    if (op == VERIFY) ose::dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
    if (op == PROGRAM) ose::dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i));

    std::uint64_t addr = 0, size = 0;
    SectorSpan(region.sector, &addr, &size);
    const std::uint32_t words = static_cast<std::uint32_t>(size);
    unsigned char* pos = nullptr;
    if (!blank) {
      std::uint64_t window_addr = 0, ignored = 0;
      SectorSpan(info->beg_sector, &window_addr, &ignored);
      // Sector addresses count device words, so the distance is scaled to bytes: 0x100 words at a
      // width of 16 give 0x200 bytes.
      const auto delta = static_cast<std::uint32_t>((addr - window_addr) * m_devparms_p->data_width / 8);
      pos = info->beg_data_p + delta;
    }

    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(region.block, phys, dieblk, dies);
    const std::uint32_t page = region.page & 0xFFFF;
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      // The region's data must lie inside the host's window.
      if (!blank && words != 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(pos);
        const auto first = reinterpret_cast<std::uintptr_t>(info->beg_data_p);
        const auto last = reinterpret_cast<std::uintptr_t>(info->end_data_p);
        const std::uint64_t bytes = std::uint64_t{words} * bpw;
        // end_data_p is the last valid byte. Testing at > last first keeps last - at from
        // wrapping, and comparing distances avoids an overflow of at + bytes. With 512 words of 2
        // bytes and last - at = 1023, bytes - 1 is 1023 and the region just fits.
        if (info->beg_data_p == nullptr || at < first || at > last || bytes - 1 > last - at) {
          RaiseF(ERR_ADDRESS_RANGE, __LINE__, "OTP region %d: %u words of sector %u lie outside the window",
                 static_cast<int>(i), words, region.sector);
          return fail;
        }
      }
      CeSet(0);
      // The reset comes before the entry commands for every die; one that fails gives up the whole
      // run with the operation's own code.
      if (ResetDie() != 0) {
        result = fail;
        break;
      }
      if (op == READ && i == 0) host->DelayWait(kReadRegion0Delay);
      CeSet(0);
      const std::uint32_t entries = otp->entry_cmd_count < kEntryCmdsMax ? otp->entry_cmd_count : kEntryCmdsMax;
      for (std::uint32_t k = 0; k < entries; ++k) CommandSend(otp->entry_cmds[k]);

      // Address bytes of each socket: the column, then the row.
      std::uint16_t cycle[6][4];
      for (int n = 0; n < 4; ++n) {
        // The row is built per socket because the same logical block may sit at a different block
        // in each device. Block 3 with 64 pages per block and page 2 gives row 194, or 0xC2.
        const std::uint32_t row = dieblk[n] * m_pages_per_blk + page;
        const std::uint32_t col = region.column;
        if (m_AleStyle <= 1) {
          const std::uint32_t list[4] = {col, row, row >> 8, row >> 16};
          for (int c = 0; c < 4; ++c) cycle[c][n] = static_cast<std::uint16_t>(list[c] & 0xFF);
          cycle[4][n] = cycle[5][n] = 0;
        } else {
          // Column 0x800 and row 0xC2 go out over five cycles as 00 08 C2 00 00. The sixth entry
          // is filled but not sent, as AddressCycles returns at most 5.
          const std::uint32_t list[6] = {col, col >> 8, row, row >> 8, row >> 16, row >> 24};
          for (int c = 0; c < 6; ++c) cycle[c][n] = static_cast<std::uint16_t>(list[c] & 0xFF);
        }
      }
      CommandSend(op == PROGRAM ? 0x80 : 0x00);
      if (m_devparms_p->flags1 & (1u << 16)) CePulse();
      const int cycles = AddressCycles(m_AleStyle);
      for (int c = 0; c < cycles; ++c) AddrCycle(cycle[c]);

      // Used only to report mismatches; it follows socket entry 0's block, even when the other
      // sockets use different ones.
      const std::uint32_t base = DeviceAddrCompute(dieblk[0], page) + region.column;
      if (op == PROGRAM) {
        CeSet(0);
        if (wide) {
          // Image words are stored high byte first: bytes 0x12 0x34 go out as 0x1234. Read and
          // verify use the same order, so the three must change together.
          for (std::uint32_t j = 0; j < words; ++j)
            GangWrite(static_cast<std::uint16_t>(pos[2 * j] << 8 | pos[2 * j + 1]));
        } else {
          m_hw_api_p->DataWriteBuff8(pos, words);
        }
        if (otp->otp_flags & 2u) CommandSend(otp->prog_confirm_cmd);
        CeSet(0);
        host->SettleWait(kSettle);
        continue;  // every die gets the same image words
      }
      // The confirm command goes out only for devices whose flag asks for it, and must precede the
      // settle wait and the first data cycle.
      if (otp->otp_flags & 1u) CommandSend(otp->read_confirm_cmd);
      CeSet(0);
      host->SettleWait(kSettle);
      if (op == READ) {
        for (std::uint32_t j = 0; j < words; ++j) {
          const std::uint16_t v = board::Read16(port);
          if (wide) {
            pos[0] = static_cast<unsigned char>(v >> 8);
            pos[1] = static_cast<unsigned char>(v);
          } else {
            pos[0] = static_cast<unsigned char>(v);
          }
          pos += bpw;
        }
      } else if (op == VERIFY) {
        MaskSet(m_data_cmp_mask);
        for (std::uint32_t j = 0; j < words && result == 0; ++j) {
          // The expected word has to be in the comparator before GangRead, which returns the
          // sockets that differ. A non-zero answer from MisCompare lets the verify carry on.
          CmpSet(wide ? static_cast<std::uint16_t>(pos[0] << 8 | pos[1]) : pos[0]);
          pos += bpw;
          const std::uint16_t flags = GangRead();
          if (flags != 0 && !MisCompare(VERIFY, static_cast<unsigned char>(flags & 0xFF), base + j, CmpGet()))
            result = fail;
        }
      } else {
        MaskSet(m_data_cmp_mask);
        // Erased cells read as ones, so one compare value serves the whole region and is set once,
        // outside the loop.
        CmpSet(0xFFFF);
        for (std::uint32_t j = 0; j < words && result == 0; ++j) {
          const std::uint16_t flags = GangRead();
          if (flags != 0 && !MisCompare(BLANKCHECK, static_cast<unsigned char>(flags & 0xFF), base + j, 0xFFFF))
            result = fail;
        }
      }
    }
  }
  if (blank && result == 0) ose::dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
  return result;
}
