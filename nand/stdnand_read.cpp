// StdNand read: the blocks of an image window read back from the host's read socket through
// the single-socket port, into the places the scheme names.
#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// Walks the requested blocks, then the dies, then the pages, and pulls each page through the
// single-socket port straight into the buffer the scheme returns for it. A failure or an abort
// request sets result, which ends the nested loops. The device is then reset and the host's phase
// set back to 2 whatever the outcome, and new image data is announced when the result is still 0.
constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;

}  // namespace

int StdNand::Read(ImagePageInfo& info) {
  FlashProgAPI* host = Host();
  const std::uint32_t bpw = m_DataWidth / 8u;
  const std::uint32_t end = RequestEnd(info, true);
  ose::dbgprintf("StdNand::Read()  blk %d to %d (paging end block is %d)\n", static_cast<int>(info.beg_sector),
                 static_cast<int>(end - 1), static_cast<int>(info.beg_sector + info.num_sectors - 1));
  m_read_done = true;
  SwitchToDie(0);
  CeSet(0);
  const std::uint32_t port = m_hw_api_p->m_single_port_p;
  int result = 0;
  for (std::uint32_t b = info.beg_sector; b < end && result == 0; ++b) {
    if (host->AbortRequestGet() != 0) {
      result = 1;
      break;
    }
    std::uint32_t phys[4], dieblk[4], dies[4];
    BlockNumTranslate(b, phys, dieblk, dies);
    for (std::uint32_t d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
      for (std::uint32_t p = 0; p < m_pages_per_blk && result == 0; ++p) {
        const std::uint32_t words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
        unsigned char* dest = nullptr;
        m_bb_mgr_p->PageDataGetRead(b, p, dest, info);
        if (dest == nullptr) continue;
        // Done before the read command. The byte count is formed in 64 bits so that it cannot
        // wrap: 1056 words of 2 bytes are 2112.
        WindowBoundCheck(info, dest, std::uint64_t{words} * bpw, b, p);
        host->ReadPhaseSet(1);
        if (PageReadCommand(b, dieblk, p, false, true) != 0) {
          result = 12;
          break;
        }
        host->ReadPhaseSet(2);
        // A read socket the scheme leaves out of this block has no page to give: the
        // destination stays as it is.
        unsigned short read_dut = 1;
        LM_Phapi::ActiveReadDUTGet(&read_dut);
        // Sockets count from 1 and the table from 0, so socket 2 looks at dieblk[1].
        if (read_dut >= 1 && read_dut <= 4 && dieblk[read_dut - 1] == kNoBlock) continue;
        if (bpw == 2) {
          for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint16_t v = board::Read16(port);
            // High byte first: 0x1234 is stored as 0x12, 0x34.
            dest[2 * i] = static_cast<unsigned char>(v >> 8);
            dest[2 * i + 1] = static_cast<unsigned char>(v);
          }
        } else {
          board::Read16Run(port, dest, words);
        }
      }
    }
  }
  if (result == 0 && m_otp_info_p != nullptr) result = ReadOTP(info);
  host->ReadPhaseSet(1);
  // A failed reset replaces the earlier result, even the 1 of an abort.
  if (ResetDevice() != 0) result = 12;
  host->ReadPhaseSet(2);
  if (result == 0) m_bb_mgr_p->NewImageDataNotify();
  return result;
}
