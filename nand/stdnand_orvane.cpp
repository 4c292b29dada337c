// StdNand streaming program and verify: the host streams the image into the engine's ring
// buffer through the loader, 512 bytes a unit, and the sequencer programs or compares each page
// straight from the ring. The processor meanwhile prepares the next page's address, asks for
// the next load and collects the previous page's result.
//
// Stream bookkeeping: the loader starts 0x2000 bytes ahead (the host's seek puts the window's
// first 0x2000 bytes into the ring); before a page goes out the loads cover it and the page
// after it. A block has 64 x 2,112 bytes = 264 units, so the loads and the pages meet exactly at
// every block end. Blocks the host's selection leaves out are not in the stream.
#include <cstdint>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

constexpr std::uint32_t kUnitBytes = 512;
constexpr std::uint32_t kMaxUnitsPerLoad = 64;  // the loader's six-bit unit count
constexpr std::uint32_t kPreloadBytes = 0x2000;
constexpr std::uint32_t kRingBytes = NANDHardwareAPI::OV_RING_SIZE;
constexpr std::uint32_t kStepVerifyReadCount = 13;
constexpr unsigned char kProbeByte = 0xDE;
constexpr std::uint32_t kProbeRun = 8;  // image bytes at either end of a page that fail the probe
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr const char* kAssertUnits = "assert failed: nNumPages_MS > 0";
constexpr const char* kAssertUnitsPass = "assert failed: nNumPages_MS>0";
constexpr const char* kAssertLevels = "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS";

}  // namespace

int StdNand::OV_Seek(std::uint64_t position, std::uint64_t* load, std::uint64_t* need, int*, std::uint32_t* ring) {
  FlashProgAPI* host = Host();
  m_hw_api_p->SD_MassStorageWaitDone();
  std::uint32_t state[2] = {0, 0};
  std::uint64_t current = 0;
  std::uint32_t pair[2] = {0, 0};
  host->ImageStreamCtl(1, state, &current, pair);
  if (state[0] != 0 || state[1] != 1) {
    Raise(ERR_CONFIG, __LINE__);
    return 1;
  }
  if (current != position) {
    ose::dbgprintf("StdNand::PV_OV: runnning Seek\n");
    std::uint32_t seek_state[2] = {0, 1};
    std::uint32_t seek_pair[2] = {0, 0};
    std::uint64_t to = position;
    if (!host->ImageStreamCtl(3, seek_state, &to, seek_pair)) {
      Raise(ERR_OV_SEEK, __LINE__);
      return 1;
    }
  }
  *load = kPreloadBytes;
  *need = 0;
  *ring = 0;
  if (m_hw_api_p->OV_MassStorageGetCurrentBRAMBuffer() == 1) {
    // The seek filled the second half: everything starts 0x2000 further on.
    *load += kPreloadBytes;
    *need += kPreloadBytes;
    *ring += kPreloadBytes;
  }
  m_hw_api_p->SD_MassStorageWaitDone();
  m_hw_api_p->OV_MassStorageSetAddrWrapMode(1);
  m_hw_api_p->OV_MassStorageSetBRAMAddr(static_cast<std::uint32_t>(*load % kRingBytes));
  return 1;
}

void StdNand::OV_Refill(OvStream& s, const char* assert_text) {
  if (s.load >= s.need) return;
  std::uint64_t n = (s.need - s.load + kUnitBytes - 1) / kUnitBytes;
  if (n == 0) {
    Raise(ERR_ASSERT, __LINE__, assert_text);
    return;
  }
  while (n != 0) {
    const std::uint32_t units = n < kMaxUnitsPerLoad ? static_cast<std::uint32_t>(n) : kMaxUnitsPerLoad;
    m_hw_api_p->SD_MassStorageWaitDone();
    m_hw_api_p->SD_MassStorageLoad(static_cast<int>(units));
    s.load += std::uint64_t{kUnitBytes} * units;
    s.units += units;
    n -= units;
  }
}

void StdNand::OV_PassPages(OvStream& s, std::uint32_t first_page, bool need_has_first, unsigned char* dst) {
  if (!need_has_first) {
    s.need += m_page_bytes;
    OV_Refill(s, kAssertUnitsPass);
  }
  for (std::uint32_t p = first_page; p < m_pages_per_blk; ++p) {
    if (p + 1 < m_pages_per_blk) {
      s.need += m_page_bytes;
      OV_Refill(s, kAssertUnitsPass);
    }
    if (dst != nullptr) m_hw_api_p->OV_CopyBRAMBuffer(dst, m_page_bytes, s.ring, true);
    s.ring = (s.ring + m_page_bytes) % kRingBytes;
  }
  if (s.load != s.need) Raise(ERR_ASSERT, __LINE__, kAssertLevels);
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, std::uint32_t block, std::uint32_t page) {
  auto* buf = static_cast<unsigned char*>(Host()->HostBufGet(m_page_bytes));
  if (buf == nullptr) {
    Raise(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
    return 1;
  }
  std::memset(buf, kProbeByte, m_page_bytes);
  const std::uint64_t offset = (std::uint64_t{block} * m_pages_per_blk + page) * m_page_bytes;
  ose::dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", static_cast<int>(block), static_cast<int>(page),
                 static_cast<unsigned>(offset));
  pseudo = ImagePageInfo{};
  pseudo.beg_data_p = buf;
  pseudo.end_data_p = buf + m_page_bytes - 1;
  pseudo.beg_addr = static_cast<std::uint32_t>(offset);
  pseudo.beg_addr_hi = static_cast<std::uint32_t>(offset >> 32);
  pseudo.beg_sector = block;
  pseudo.num_sectors = 1;
  pseudo.flag_byte1 = 0;
  pseudo.flag_byte2 = 1;
  pseudo.flag_byte3 = 1;
  pseudo.flag_word1 = 1;
  pseudo.flag_word2 = 0;
  pseudo.page_mode = 1;
  pseudo.beg_addr64 = offset;
  return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo) {
  if (pseudo.beg_data_p != nullptr) Host()->HostBufFree(pseudo.beg_data_p);
  pseudo.beg_data_p = nullptr;
  pseudo.end_data_p = nullptr;
}

// A per-socket page is the scheme's own when it neither points into the probe window nor starts
// or ends with a run of the probe's bytes (which would be image bytes passed through).
bool StdNand::OV_ProbeFails(const ImagePageInfo& pseudo, unsigned char* const data[4], std::uint32_t bytes) const {
  const auto first = reinterpret_cast<std::uintptr_t>(pseudo.beg_data_p);
  const auto last = reinterpret_cast<std::uintptr_t>(pseudo.end_data_p);
  for (int n = 0; n < 4; ++n) {
    const unsigned char* d = data[n];
    if (d == nullptr) continue;
    const auto at = reinterpret_cast<std::uintptr_t>(d);
    if (at >= first && at <= last) return true;
    std::uint32_t head = 0;
    while (head < bytes && head < kProbeRun && d[head] == kProbeByte) ++head;
    std::uint32_t tail = 0;
    while (tail < bytes && tail < kProbeRun && d[bytes - 1 - tail] == kProbeByte) ++tail;
    if (head >= kProbeRun || tail >= kProbeRun) return true;
  }
  return false;
}

int StdNand::PV_OV(ImagePageInfo& info, DEV_OP_E op) {
  if (op != PROGRAM && op != VERIFY) {
    Raise(ERR_ASSERT, __LINE__);
    return 6;
  }
  FlashProgAPI* host = Host();
  NANDHardwareAPI* hw = m_hw_api_p;
  const bool prog = op == PROGRAM;
  const int fail_value = prog ? 6 : 11;
  const char* name = prog ? "Program" : "Verify ";
  const std::uint32_t bpw = m_DataWidth / 8u;

  // 1. Blocks of the window and of the run.
  const std::uint32_t first = info.beg_sector;
  const std::uint64_t window_end = std::uint64_t{first} + info.num_sectors;
  const CurrentOpRecord* step = host->CurrentOpGet();
  const std::uint32_t end = RequestEnd(info, step != nullptr && step->step_code == kStepVerifyReadCount);
  ose::dbgprintf("StdNand::PV_OV runs blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
                 static_cast<int>(end) - 1, static_cast<int>(window_end) - 1);
  // Two pages and a load's slack must fit the ring, and the ring is read in 32-bit words.
  if (m_page_bytes == 0 || m_page_bytes % 4 != 0 || 2 * std::uint64_t{m_page_bytes} + kUnitBytes > kRingBytes) {
    RaiseF(ERR_SETTING, __LINE__, "a page of %u bytes cannot be streamed through the %u-byte ring", m_page_bytes,
           kRingBytes);
    return fail_value;
  }

  // 2. Where the window starts in the stream.
  const std::uint64_t window_offset = std::uint64_t{info.beg_addr_hi} << 32 | info.beg_addr;
  const std::uint64_t position = info.beg_addr64 != kAllOnes ? info.beg_addr64 : window_offset;
  const bool fresh = position != m_ov_stream_pos;
  OvStream s;
  int unused = 0;
  OV_Seek(position, &s.load, &s.need, &unused, &s.ring);

  // 3. Device and sequencer.
  int result = ResetDevice() != 0 ? 6 : 0;
  CeSet(0);
  if (result == 0 && host->AbortRequestGet() != 0) result = 1;
  if (first < end)
    ose::dbgprintf("StdNand::%s_OV() blk %d to %d\n", name, static_cast<int>(first), static_cast<int>(end) - 1);
  hw->SM_Clear();

  // 4. The blocks. `reached` is the first block whose pages are not all out of the ring yet,
  // `reached_page` how many of its pages are.
  std::uint32_t reached = first;
  std::uint32_t reached_page = 0;
  for (std::uint32_t b = first; b < end && result == 0; ++b) {
    reached = b;
    reached_page = 0;
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    if (host->BlockSelectGet(1, b) == 0) {
      reached = b + 1;  // not in the stream
      continue;
    }
    std::uint32_t left_out = 0;
    if (!prog) {
      GangRead();
      const auto scheme_allowed = static_cast<std::uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(b)));
      m_page_err_allowed = scheme_allowed < m_page_err_allowed_sf ? scheme_allowed : m_page_err_allowed_sf;
      const int in_block = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b));
      for (auto& left : m_pdwErrorBitsAllowLeftInBlock) left = in_block;
      left_out = QueryExpOnChipECCState(static_cast<int>(b)) != 0 ? m_spare_words : 0;
    }
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    SetChipECC(static_cast<unsigned char>(QueryExpOnChipECCState(static_cast<int>(b))));

    bool streamed = false;  // the block's pages went through a die
    for (std::uint32_t d = 0; d < DieCount() && result == 0 && !streamed; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      streamed = true;
      m_block_duts = DieDutMask(dies, d);
      const std::uint32_t back = m_block_duts;
      GangRead();
      hw->SM_SetSwitchMask(2, 0);
      MaskSet(m_data_cmp_mask);
      bool second = false;
      constexpr bool kModeA = true;
      s.need += m_page_bytes;
      OV_Refill(s, kAssertUnits);

      // The sequencer step whose result is still to be collected. A compare result stays in
      // the engine after it is read, so a verify collects only a compare it started; a program
      // collects before every page, as the engine clears its failure bits when it reports them.
      bool pending = false;
      auto collect = [&](std::uint32_t page, const char* line) {
        if (!prog && !pending) return;
        pending = false;
        unsigned short r = hw->SM_VerData_GetResult();
        if (r != 0 && !prog) r = ProcessVerifyBitFail(b, page, r, nullptr);
        if (r == 0) return;
        ose::dbgprintf(line, static_cast<int>(b), static_cast<int>(page));
        const int answer = host->DUTFailReport(op, static_cast<std::uint8_t>(r & 0xFF), page | b << 12, 0);
        // A fresh window runs to its end, whatever the host answers: the verify that follows
        // ends on the failure.
        if (answer == 0 && !fresh) result = fail_value;
      };

      std::uint32_t p = 0;
      for (; p < m_pages_per_blk && result == 0; ++p) {
        const std::uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
        if (words != m_page_words) {
          Raise(ERR_SETTING, __LINE__, "OV des not support  partial page yet\n");
          return fail_value;
        }
        DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          // The sequencer takes the page from the stream: the scheme must hand out the page's
          // own place in the window, the image page unchanged.
          const std::uint64_t page_offset = (std::uint64_t{b} * m_pages_per_blk + p) * m_page_bytes;
          const std::uintptr_t expected =
              reinterpret_cast<std::uintptr_t>(info.beg_data_p) + static_cast<std::uintptr_t>(page_offset - window_offset);
          if (reinterpret_cast<std::uintptr_t>(data[0]) != expected) {
            ose::dbgprintf("This special BBM might can't run with OV\n");
            Raise(ERR_SETTING, __LINE__, "buf_p != data_pp[0]");
            return fail_value;
          }
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
          // Probe: the same page built from a window of 0xDE bytes must not show them.
          ImagePageInfo pseudo;
          CreatePseudoImagePageInfo(pseudo, b, p);
          DATA_MODE_E probe_mode = mode;
          unsigned char* probe[4] = {nullptr, nullptr, nullptr, nullptr};
          m_bb_mgr_p->PageDataGet(b, p, probe_mode, probe, pseudo);
          const bool foreign = OV_ProbeFails(pseudo, probe, words * bpw);
          DestroyPseudoImagePageInfo(pseudo);
          if (foreign) {
            host->ExceptionRaise(ERR_CONFIG, __LINE__, kFile, "OV not compatible with this BBM\n");
            return fail_value;
          }
        } else {
          Raise(ERR_SETTING, __LINE__);
          return fail_value;
        }

        std::uint32_t record[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieblk, p, record);
        hw->SM_SetNandAddr(record, second);
        collect(p - 1, "Prog/Verify fail @ blk %d, page %d\n");
        hw->SD_MassStorageWaitDone();

        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          hw->OV_StartOp(op, words - left_out, s.ring, kModeA, fresh, second);
          pending = true;
        } else {
          // A scheme may build both answers in the same buffers: the page is asked for again.
          // Per-socket pages go out in software cycles from the scheme's buffers, with the
          // sockets without a buffer switched off for the page.
          std::uint32_t own_words = 0;
          const unsigned mask = PageDataTake(info, b, p, left_out, own_words, mode, data);
          if (mode != BadBlockMgr::DATA_MODE_PER_DUT) {
            Raise(ERR_SETTING, __LINE__);
            return fail_value;
          }
          if (mask != 0) {
            hw->SM_ResetSwitchMask();
            if (prog) {
              if (BlkAddSet(0x80, false, b, dieblk, p, m_devparms_p->status_polls, false) == 0) {
                PageProgramSet(data, words);
                CommandSend(0x10);
                Spin(10);
                // The stream's result does not hold this page: its status is read here.
                if (BusyWait(static_cast<int>(m_devparms_p->status_polls), PROGRAM, DeviceAddrCompute(b, p), true) ==
                        0 &&
                    result == 0 && SoftwarePageStatusCheck(b, p) != 0)
                  result = fail_value;
              } else if (result == 0) {
                // The device never became ready for the command and the host stopped.
                result = fail_value;
              }
            } else if (PageReadCommand(b, dieblk, p, (m_devparms_p->flags3 & (1u << 30)) != 0, true) != 0) {
              result = 2;
            } else {
              result = PageVerifySet(b, p, data, words - left_out);
            }
            hw->SM_SetSwitchMask(2, 0);
            if (mask != 0xF) SetDutsState(back);
          }
        }

        if (p + 1 < m_pages_per_blk) {
          s.need += m_page_bytes;
          OV_Refill(s, kAssertUnits);
        }
        s.ring = (s.ring + m_page_bytes) % kRingBytes;
        second = !second;
      }
      collect(p - 1, "Final Prog/Verify fail @ blk %d, page %d\n");
      if (p == m_pages_per_blk) {
        if (s.load != s.need) Raise(ERR_ASSERT, __LINE__, kAssertLevels);
        reached = b + 1;
      } else {
        reached_page = p;  // stopped inside the block: its later pages are still in the stream
      }
      hw->SM_ResetSwitchMask();
      m_block_duts = 0xFF;
    }
    if (!streamed && result == 0) {
      // No socket takes the block, but its pages are in the stream.
      OV_PassPages(s, 0, false, nullptr);
      reached = b + 1;
    }
  }

  // 5. A fresh window's stream is taken to the window's end.
  if (fresh && reached < window_end) {
    ose::dbgprintf("StdNand::%s_OV() blk %d to %d - Calc CRC\n", name, static_cast<int>(reached),
                   static_cast<int>(window_end) - 1);
    // The pages go through a page buffer of the module's own: the host's window stays as the
    // host gave it.
    auto* scratch = static_cast<unsigned char*>(host->HostBufGet(m_page_bytes));
    if (scratch == nullptr) {
      RaiseF(ERR_SETTING, __LINE__, "the host has no buffer of %u bytes to take the stream's pages out of the ring",
             m_page_bytes);
      return fail_value;
    }
    std::uint64_t b = reached;
    if (reached_page != 0) {
      OV_PassPages(s, reached_page, true, scratch);
      ++b;
    }
    for (; b < window_end; ++b) {
      if (host->BlockSelectGet(1, static_cast<std::uint32_t>(b)) == 0) continue;  // not in the stream
      OV_PassPages(s, 0, false, scratch);
    }
    host->HostBufFree(scratch);
  }

  // 6. The loader back to its resting set-up; the position reached goes to the host.
  hw->SD_MassStorageWaitDone();
  hw->OV_MassStorageSetAddrWrapMode(0);
  hw->SD_MassStorageSetNumPages(16);
  hw->SM_ResetSwitchMask();
  m_ov_stream_pos = position;
  if (s.units != 0) {
    std::uint32_t state[2] = {0, 1};
    std::uint32_t pair[2] = {0, 0};
    std::uint64_t at = position + std::uint64_t{kUnitBytes} * s.units;
    host->ImageStreamCtl(2, state, &at, pair);
  }

  // 7. Status of the last page and the device reset.
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = 6;
  return result;
}
