// StdNand erase and blank check: the full-device and the scheme-style erase with the block
// erase, and the blank checks by software cycles and by the page sequencer, with the scheme's
// exclusion of single blocks of single sockets.
#include <cstring>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// A host buffer given back on every way out of the scope.
class HostBuffer {
 public:
  HostBuffer(FlashProgAPI* host, std::uint32_t bytes)
      : host_(host), p_(bytes != 0 ? static_cast<unsigned char*>(host->HostBufGet(bytes)) : nullptr) {}
  ~HostBuffer() {
    if (p_ != nullptr) host_->HostBufFree(p_);
  }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  unsigned char* get() const { return p_; }

 private:
  FlashProgAPI* host_;
  unsigned char* p_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Erase

int StdNand::Erase() {
  SwitchToDie(0);
  if ((m_devparms_p->flags3 & 1u) != 0 || m_bb_mgr_p->NeedBBMStyleErase()) return EraseUsingBBM();
  return EraseFullDevice();
}

int StdNand::EraseBlock(std::uint32_t block, std::uint32_t* dieblk, std::uint32_t* shown) {
  CeSet(1);
  CeSet(0);
  if (BlkAddSet(0x60, false, block, dieblk, 0, m_read_timeout, true) != 0) return 10;
  CommandSend(0xD0);
  Spin(10);
  CommandSend(0x70);
  CmpSet(static_cast<std::uint16_t>(m_ready_status | 0x80));
  MaskSet(static_cast<std::uint16_t>(~(m_ready_status | 0x81)));
  std::uint16_t flags = 0;
  for (std::uint32_t i = 0; i < m_devparms_p->erase_timeout; ++i) {
    flags = GangRead();
    if (flags == 0) break;
    Spin(100);
  }
  if (flags != 0) {
    ose::dbgprintf(
        "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
        "DUT4=#%d\n",
        static_cast<int>(block), static_cast<int>(shown[0]), static_cast<int>(shown[1]), static_cast<int>(shown[2]),
        static_cast<int>(shown[3]));
    if (!MisCompare(ERASE, static_cast<unsigned char>(flags & 0xFF), DeviceAddrCompute(block, 0), CmpGet())) return 10;
  }
  if (!(m_devparms_p->flags2 & (1u << 3)) && ResetDie() != 0) return 10;
  return 0;
}

int StdNand::EraseFullDevice() {
  ose::dbgprintf("StdNand::EraseFullDevice()\n");
  FlashProgAPI* host = Host();
  const std::uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
  CeSet(1);
  int result = 0;
  for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
    SwitchToDie(d);
    const NandDieInfo& die = Die(d);
    for (std::uint32_t b = die.first_block; b <= die.last_block && b < m_DevBlocks && result == 0; ++b) {
      // Blocks the scheme does not program are erased whatever the selection says.
      if (b < n && host->BlockSelectGet(0, static_cast<std::uint32_t>(b + m_blk_offset)) == 0) continue;
      if (host->AbortRequestGet() != 0) {
        result = 1;
        break;
      }
      // A socket whose block is bad sits the erase out, unless the job's scheme is None.
      bool out[4] = {false, false, false, false};
      bool any_out = false;
      if (m_bb_handling_type != 0) {
        for (int k = 1; k <= 4; ++k) {
          const auto socket = static_cast<std::uint16_t>(5 - k);
          if (IsBlockBad(static_cast<std::uint32_t>(k - 1), b) && host->SocketStateGet(socket) == 1) {
            host->SocketStateSet(4, socket);
            out[k - 1] = true;
            any_out = true;
          }
        }
      }
      std::uint32_t blocks[4] = {b, b, b, b};
      std::uint32_t shown[4] = {b, b, b, b};
      // An erase in which a socket was left out for a bad block goes on when another fails.
      if (EraseBlock(b, blocks, shown) != 0 && !any_out) result = 10;
      for (int k = 1; k <= 4; ++k)
        if (out[k - 1]) host->SocketStateSet(1, static_cast<std::uint16_t>(5 - k));
    }
  }
  if ((m_devparms_p->flags2 & (1u << 3)) && ResetDevice() != 0) result = 10;
  SwitchToDie(0);
  return result;
}

int StdNand::EraseUsingBBM() {
  ose::dbgprintf("StdNand::EraseUsingBBM()\n");
  FlashProgAPI* host = Host();
  const std::uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
  CeSet(0);
  int result = 0;
  for (std::uint32_t b = 0; b < n && result == 0; ++b) {
    if (host->BlockSelectGet(0, static_cast<std::uint32_t>(b + m_blk_offset)) == 0) continue;
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      if (EraseBlock(b, dieblk, phys) != 0) result = 10;
    }
  }
  if ((m_devparms_p->flags2 & (1u << 3)) && ResetDevice() != 0) result = 10;
  // The sockets a block left out are back for what follows.
  SwitchToDie(0);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Blank check

int StdNand::BlankCheck() {
  SwitchToDie(0);
  int result = SoftwarePathUsed() ? BlankCheck_Std() : BlankCheck_SM();
  if (result == 0) {
    if (m_otp_info_p != nullptr) result = BlankCheckOTP();
    if (result == 0 && ResetDevice() != 0) result = 3;
  }
  return result;
}

unsigned StdNand::BlankExclusion(ImagePageInfo& win, std::uint32_t block) {
  if (win.beg_data_p == nullptr) return 0xFF;
  win.beg_addr = block * m_pages_per_blk * m_page_bytes;
  win.beg_sector = block;
  DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  m_bb_mgr_p->PageDataGet(block, 0, mode, data, win);
  return CheckDutlife(mode, data);
}

namespace {

// The blank checks' exclusion window: two pages of the host's, when the scheme takes part (an
// empty window otherwise, and when the host had no buffer).
class ExclusionWindow {
 public:
  ExclusionWindow(FlashProgAPI* host, BadBlockMgr* scheme, std::uint32_t page_bytes)
      : wanted_(scheme->BBMDisturbBlankCheck()), buf_(host, wanted_ ? 2 * page_bytes : 0) {
    if (buf_.get() == nullptr) return;
    win_.beg_data_p = buf_.get();
    win_.end_data_p = buf_.get() + 2 * page_bytes - 1;
    win_.num_sectors = 1;
    win_.beg_addr64 = ~std::uint64_t{0};
  }
  bool Missing() const { return wanted_ && buf_.get() == nullptr; }
  ImagePageInfo& Window() { return win_; }

 private:
  bool wanted_;
  HostBuffer buf_;
  ImagePageInfo win_{};
};

}  // namespace

int StdNand::BlankCheck_Std() {
  ose::dbgprintf("StdNand::BlankCheck_Std()\n");
  FlashProgAPI* host = Host();
  ExclusionWindow excl(host, m_bb_mgr_p, m_page_bytes);
  if (excl.Missing()) {
    host->ExceptionRaise(ERR_SETTING, __LINE__, kFile, "No Enough Memory!");
    return 3;
  }
  const std::uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
  SwitchToDie(0);
  CeSet(0);
  int result = BlankBlocksCheck(excl.Window(), n, false);
  if (ResetDevice() != 0) result = 3;
  return result;
}

int StdNand::BlankCheck_SM() {
  ose::dbgprintf("StdNand::BlankCheck_SM()\n");
  FlashProgAPI* host = Host();
  const std::uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
  ExclusionWindow excl(host, m_bb_mgr_p, m_page_bytes);
  if (excl.Missing()) {
    host->ExceptionRaise(ERR_SETTING, __LINE__, kFile, "No Enough Memory!");
    return 3;
  }
  const std::uint32_t pages = m_pages_per_blk / m_verify_step;
  if (pages < m_pages_per_blk)
    ose::dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));
  const std::uint32_t words = m_main_words + m_spare_words;
  const std::uint32_t bpw = m_DataWidth / 8u;
  if (ResetDevice() != 0) return 3;
  if (host->AbortRequestGet() != 0) return 1;

  auto prepare = [&]() {
    GangRead();
    CeSet(0);
    m_hw_api_p->SM_Clear();
    m_hw_api_p->SM_SetSwitchMask(2, 1);
    MaskSet(m_data_cmp_mask);
  };
  prepare();
  {
    // The all-0xFF reference page every page is compared with.
    HostBuffer ref(host, words * bpw + 10);
    if (ref.get() == nullptr) {
      m_hw_api_p->SM_ResetSwitchMask();
      host->ExceptionRaise(ERR_SETTING, __LINE__, kFile, "BlankCheck_SM: no host buffer for the 0xFF reference page");
      return 3;
    }
    std::memset(ref.get(), 0xFF, words * bpw + 10);
    m_hw_api_p->CopyData2BRAM(ref.get(), false, words * bpw);
  }
  // The bus goes back to software cycles for the discarded read that starts the set-up again.
  m_hw_api_p->SM_ResetSwitchMask();
  prepare();

  int result = BlankBlocksCheck(excl.Window(), n, true);
  m_hw_api_p->SM_ResetSwitchMask();
  if (ResetDevice() != 0) result = 3;
  return result;
}

namespace {

// For the blank check's walk: a socket whose bad blocks push a logical block past its device
// has no such block to check. Undone however the walk ends.
class PastDeviceLeftOut {
 public:
  explicit PastDeviceLeftOut(BadBlockMgr* scheme) : scheme_(scheme) { scheme_->PastDeviceLeftOutSet(true); }
  ~PastDeviceLeftOut() { scheme_->PastDeviceLeftOutSet(false); }
  PastDeviceLeftOut(const PastDeviceLeftOut&) = delete;
  PastDeviceLeftOut& operator=(const PastDeviceLeftOut&) = delete;

 private:
  BadBlockMgr* scheme_;
};

}  // namespace

int StdNand::BlankBlocksCheck(ImagePageInfo& win, std::uint32_t blocks, bool sequencer) {
  FlashProgAPI* host = Host();
  const PastDeviceLeftOut left_out(m_bb_mgr_p);
  const std::uint32_t words = m_main_words + m_spare_words;
  // The sequencer path checks the first pages of a block as "Verify Level" allows, and asks for
  // the host's selection without the block offset.
  const std::uint32_t pages = sequencer ? m_pages_per_blk / m_verify_step : m_pages_per_blk;
  const std::uint64_t select_offset = sequencer ? 0 : m_blk_offset;
  int result = 0;
  for (std::uint32_t b = 0; b < blocks && result == 0; ++b) {
    if (host->BlockSelectGet(1, static_cast<std::uint32_t>(b + select_offset)) == 0) continue;
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    const unsigned check = BlankExclusion(win, b) & 0xFu;
    if (check == 0) continue;
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      if (check != 0xF && !SetDutsState(check & DieDutMask(dies, d))) continue;  // nothing left to check
      for (std::uint32_t p = 0; p < pages && result == 0; ++p) {
        if (sequencer) {
          std::uint32_t record[5] = {0, 0, 0, 0, 0};
          GenerateDevAddr(dieblk, p, record);
          m_hw_api_p->SM_SetNandAddr(record, false);
          m_hw_api_p->SM_DataCompareBuff8(words, false, true);
          const std::uint8_t r = m_hw_api_p->SM_VerData_GetResult();
          if (r == 0) continue;
          ose::dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(p));
          if (!MisCompare(BLANKCHECK, static_cast<unsigned char>(r & 0xFF), DeviceAddrCompute(b, p), 0xFFFF))
            result = 3;
          continue;
        }
        if (PageReadCommand(b, dieblk, p, false, false) != 0) {
          result = 3;
          break;
        }
        MaskSet(m_data_cmp_mask);
        CmpSet(0xFFFF);
        // The page's reads in runs, each up to the next read with flags.
        for (std::uint32_t i = 0; i < words;) {
          std::uint16_t flags;
          i += static_cast<std::uint32_t>(board::Read16Until(m_hw_api_p->m_gang_port_p, words - i, &flags));
          if (flags == 0) continue;
          if (!MisCompare(BLANKCHECK, static_cast<unsigned char>(flags & 0xFF), DeviceAddrCompute(b, p), 0xFFFF)) {
            result = 3;
            break;
          }
        }
      }
    }
    if (check != 0xF) SetDutsState(0xFF);
  }
  return result;
}
