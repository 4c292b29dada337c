// StdNand power-up, ID check and power-down.
#include <cstring>
#include <string>

#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// Brings the devices up, checks their IDs and shuts them down. PowerUp clears the job's state and
// sets the pins, applies the supplies, then resets the devices, checks the IDs and reads the bad
// block marks into the primary table, which it hands to the bad block scheme. That table must
// survive the whole job, because PowerDown reads the marks again into the secondary table and
// compares the two. Only then are both tables cleared and the supplies dropped. Adapters listed in
// PIN179_KEEP_ADAPTERS have pin 179 left alone.
bool Pin179Kept(std::uint32_t adapter) {
  for (std::uint32_t a : StdNand::PIN179_KEEP_ADAPTERS)
    if (a == adapter) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Power-up

int StdNand::PowerUp() {
  ose::dbgprintf("StdNand::PowerUp()\n");
  SetUpPrePowerUp();
  FlashProgAPI* host = Host();
  // Only the last supply call of the sequence applies the levels.
  if (m_devparms_p->flags3 & (1u << 31)) {
    host->Supply3LevelSet(m_devparms_p->supply3_level, 0);
    host->Supply1LevelSet(m_devparms_p->supply1_level, 0);
  } else {
    host->Supply1LevelSet(m_devparms_p->supply1_level, 0);
    host->Supply3LevelSet(m_devparms_p->supply3_level, 0);
  }
  host->Supply2LevelSet(m_devparms_p->supply2_level, 1);
  const int result = SetUpPostPowerUp();
  // No stream position is known after power-up. PV_OV compares its window's position with this
  // value, so the first window counts as fresh.
  m_ov_stream_pos = ~std::uint64_t{0};
  return result;
}

// Must run before the supplies are set: it puts write protect low, and SetUpPostPowerUp raises it
// once the levels have had time to settle.
void StdNand::SetUpPrePowerUp() {
  ose::dbgprintf("StdNand::SetUpPrePowerUp\n");
  m_first_op_flags = 0xFF;
  m_duts_disabled = 0;
  m_chip_ecc = 0xF0;
  for (int n = 0; n < 4; ++n) {
    m_pdwErrorBitsAllowLeftInBlock[n] = -1;
    m_pErrorBitsAllowLeftPerChip[n] = m_err_bits_per_chip;
    for (auto& c : m_bit_err_histogram[n]) c = 0;
  }
  // One byte per block with one bit per socket; zero means no socket has the block marked bad.
  if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_SecondaryBadBlockInfo_p != nullptr) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

  if (m_hw_api_p->SpeedUpInstalled()) {
    NAND_API_PARMS p{};
    InitAPIParams(&p);
    m_hw_api_p->SetFPGADefaults();
    m_hw_api_p->SM_InitNandParameters(&p);
  }
  m_hw_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

  FlashProgAPI* host = Host();
  // This pin is not available on every set-up, so it is asked for first.
  if (host->PinAvailChk(static_cast<int>(m_pinSE)) != 0) host->PinLevelSet(static_cast<int>(m_pinSE), 0, 0, 0);
  host->PinLevelSet(PIN_WP, 0, 0, 0);
  if (!Pin179Kept(m_devparms_p->adapter_num)) host->PinLevelSet(PIN_179, 0, 0, 0);
  CeSet(1);
}

int StdNand::SetUpPostPowerUp() {
  ose::dbgprintf("StdNand::SetUpPostPowerUp\n");
  Spin(10000);
  FlashProgAPI* host = Host();
  SwitchToDie(0);
  host->PinLevelSet(PIN_WP, 1, 0, 0);
  if (!Pin179Kept(m_devparms_p->adapter_num)) host->PinLevelSet(PIN_179, 0, 0, 0);
  CeSet(1);
  host->DeviceActiveSet(1);
  ose::delay(10);

  if (ResetDevice() != 0) Raise(ERR_SETTING, __LINE__, "Unknown error calling ResetDie");
  // Up to 256 rounds on each die, ending at the first failure; mismatches reach the host through
  // MisCompare.
  if (!m_safety_id_check_off) IDCheckLoop(256);
  if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
    Raise(ERR_SETTING, __LINE__, "Unknown error calling BadBlockMemUpdate");

  // Blocks the scheme wants marked bad: remembered for the first program and counted as bad
  // from now on.
  m_mark_bad_answer = m_bb_mgr_p->GetBlocksToMarkBad(m_mark_bad_counts, m_mark_bad_lists, m_page_buf,
                                                      &m_mark_bad_pages);
  // An answer of 2 leaves the table just as it was read, and no copy is made.
  if (m_mark_bad_answer != 2) {
    if (m_power_up_bb_copy != nullptr) Raise(ERR_SETTING, __LINE__, "Memory Leak Detected");
    m_power_up_bb_copy = static_cast<unsigned char*>(host->HostBufGet(m_DevBlocks));
    if (m_power_up_bb_copy == nullptr) Raise(ERR_SETTING, __LINE__, "No enough memory m_power_up_bb_copy");
    // The copy must be taken before the scheme's blocks are added, so that it holds only the marks
    // read from the devices.
    std::memcpy(m_power_up_bb_copy, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
  }

  m_bb_mgr_p->NewDevicesNotify();
  for (std::uint32_t b = 0; b < m_DevBlocks; ++b) {
    // Stops at the first block for which ReportBadBlock returns true. The scheme's own additions
    // are already in the table and are reported too.
    if (m_PrimaryBadBlockInfo_p[b] != 0 && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b)) {
      Raise(ERR_SETTING, __LINE__, "Unknown error calling ReportBadBlock");
      break;
    }
  }
  m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
  m_bb_mgr_p->PostBadBlockInfo();
  if (m_bb_mgr_p->BadBlocksReadNotify())
    Raise(ERR_SETTING, __LINE__, "unexpected number or position of bad blocks see eventlog");

  if (ResetDevice() != 0) Raise(ERR_SETTING, __LINE__, "Unknown error calling ResetDie");
  return PreProgVeriBlocksFlagRestore();
}

// Selects again the image blocks flagged in m_preprog_deselected and clears each flag, so a second
// call changes nothing. The flags are indexed by position in the scheme's list, not by block
// number; an entry whose block is negative or beyond the image keeps its flag.
int StdNand::PreProgVeriBlocksFlagRestore() {
  const int count = m_bb_mgr_p->GetNumBlocksPreProg();
  for (int i = 0; i < count && m_preprog_deselected != nullptr; ++i) {
    std::uint32_t phys[4] = {};
    const int l = m_bb_mgr_p->GetPreProgBlock(static_cast<std::uint32_t>(i), phys);
    if (l >= 0 && static_cast<std::uint32_t>(l) < m_img_blocks && m_preprog_deselected[i] != 0) {
      Host()->BlockSelectSet(1, static_cast<std::uint32_t>(l), 1);
      m_preprog_deselected[i] = 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// ID check

bool StdNand::IDCheckNoDieSwitch(const char* prefix) {
  const std::uint16_t zero[4] = {0, 0, 0, 0};
  CeSet(0);
  // These devices get the ID command and address twice; nothing is read after the first.
  if (m_devparms_p->flags3 & (1u << 1)) {
    CommandSend(0x90);
    AddrCycle(zero);
  }
  CommandSend(0x90);
  AddrCycle(zero);
  const bool id_mask = (m_devparms_p->flags1 & (1u << 24)) != 0;
  CmpSet(m_devparms_p->maker_id);
  // The special mask applies to the ID words alone and is replaced at the end, since later
  // compares expect m_data_cmp_mask.
  MaskSet(id_mask ? 0xFF00 : m_data_cmp_mask);

  bool ok = true;
  unsigned differed = GangRead() & 0xF;
  if (differed != 0 && !MisCompare(IDCHECK, static_cast<unsigned char>(differed), 0, m_devparms_p->maker_id))
    ok = false;
  if (ok) {
    CmpSet(m_devparms_p->device_id);
    const unsigned d2 = GangRead() & 0xF;
    // Collects every socket that differed, including those MisCompare let pass, so the log line
    // can name sockets although the check returns true.
    differed |= d2;
    if (d2 != 0 && !MisCompare(IDCHECK, static_cast<unsigned char>(d2), 1, m_devparms_p->device_id)) ok = false;
  }
  if (prefix == nullptr) {
    // The extra IDs are compared only without a prefix, that is from IDCheck and not from
    // IDCheckLoop. Their reported address is 0xED00 plus the index, so the third shows as 0xED02.
    for (std::uint32_t i = 0; ok && i < m_extra_id_count; ++i) {
      CmpSet(m_extra_ids[i]);
      const unsigned d = GangRead() & 0xF;
      if (d != 0 && !MisCompare(IDCHECK, static_cast<unsigned char>(d), 0xED00 + i, m_extra_ids[i])) ok = false;
    }
  } else if (differed != 0) {
    // Host socket numbers: DUT n is socket 5 - n.
    std::string line = prefix;
    // With differed = 0x5, n = 3 gives socket 2 and n = 1 gives socket 4, so the line ends in "2,
    // 4, ". Counting down lists the sockets in ascending order.
    for (int n = 4; n >= 1; --n)
      if (differed & (1u << (n - 1))) line += std::to_string(5 - n) + ", ";
    Host()->EvtLogWrite(line.c_str());
  }
  if (id_mask) MaskSet(m_data_cmp_mask);
  return ok;
}

// Returns 1 when every die matches and 0 on failure, the reverse of ResetDevice, where 0 is
// success.
int StdNand::IDCheck() {
  ose::dbgprintf("StdNand::IDCheck()\n");
  SwitchToDie(0);
  for (std::uint32_t die = 0; die < DieCount(); ++die) {
    SwitchToDie(die);
    if (!IDCheckNoDieSwitch(nullptr)) return 0;
  }
  if (ResetDevice() != 0) return 0;
  return 1;
}

bool StdNand::IDCheckLoop(int rounds) {
  SwitchToDie(0);
  MaskSet(m_data_cmp_mask);
  bool failed = false;
  for (std::uint32_t die = 0; die < DieCount() && !failed; ++die) {
    SwitchToDie(die);
    for (int r = 0; r < rounds && !failed; ++r) {
      if (!IDCheckNoDieSwitch("StdNand::IDCheckLoop(): failed on socket(s): ")) failed = true;
      // Devices with this flag are reset after each good round, and a failed reset counts as a
      // failed check.
      if ((m_devparms_p->flags2 & (1u << 1)) && !failed && ResetDie() != 0) failed = true;
      CeSet(1);
    }
  }
  CeSet(1);
  // Runs after a failure as well, so the devices are reset whatever the rounds gave.
  if (ResetDevice() != 0) failed = true;
  return !failed;
}

// ---------------------------------------------------------------------------------------------
// Power-down

int StdNand::PowerDown() {
  ose::dbgprintf("StdNand::PowerDown()\n");
  FlashProgAPI* host = Host();

  std::uint32_t v = 0;
  // The bit error counts are logged only when the host's debug setting is present and non-zero.
  if (host->SFValueGet("Debug Messages in Eventlog", &v) && v != 0) {
    for (int n = 1; n <= 4; ++n) {
      const std::uint32_t* h = m_bit_err_histogram[n - 1];
      EvtLogF("BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", 5 - n, static_cast<int>(h[0]),
              static_cast<int>(h[1]), static_cast<int>(h[2]), static_cast<int>(h[3]));
    }
  }

  // An error raised while the sequencer or the stream owned the bus left it with them: the
  // bus comes back first, or the reset and the cycles below would never reach the devices.
  if (m_hw_api_p->SpeedUpInstalled() && m_hw_api_p->SM_OwnsBus()) m_hw_api_p->OV_Reset();

  SwitchToDie(0);
  ResetDevice();

  // Consistency check: a mark that appeared during the job fails its socket.
  if (m_check_bb_in_image && host->AbortRequestGet() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
    // The primary table contains the scheme's own marks unless the answer was 2. They are added
    // here too, or they would show up as inconsistencies where the device does not carry them. For
    // answers other than 1 and 2 this depends on a read having been done.
    if (m_mark_bad_answer == 1 || (m_mark_bad_answer != 2 && m_read_done))
      AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    m_read_done = false;
    const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
    unsigned failed = 0;
    for (std::uint32_t b = 0; b < m_DevBlocks; ++b) {
      // A mark that vanished counts as much as a new one, but only on active sockets: 0x1 before
      // and 0x5 now give 0x4.
      const unsigned diff = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
      if (diff != 0) {
        EvtLogF("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(b),
                static_cast<unsigned>(m_PrimaryBadBlockInfo_p[b]), static_cast<unsigned>(m_SecondaryBadBlockInfo_p[b]));
        failed |= diff;
      }
    }
    // One report covers all blocks, after each differing block has been logged.
    if (failed != 0) MisCompare(READ, static_cast<unsigned char>(failed), 0, 0);
  }

  if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_SecondaryBadBlockInfo_p != nullptr) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  if (m_power_up_bb_copy != nullptr) {
    // The buffer came from the host at power-up. Without the free and the null, the next power-up
    // that needs a copy would raise its leak error.
    host->HostBufFree(m_power_up_bb_copy);
    m_power_up_bb_copy = nullptr;
  }
  if (m_page_buf != nullptr) std::memset(m_page_buf, 0xFF, m_page_bytes);
  m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_mark_bad_counts, m_mark_bad_lists);

  CeSet(1);
  // Write protect goes low while the supplies are still up, so the devices cannot program or erase
  // as the voltages fall.
  host->PinLevelSet(PIN_WP, 0, 0, 0);
  Spin(1000);
  host->DeviceActiveSet(0);
  // As at power-up, the first two calls only set levels; the last one, with its 1, applies all
  // three.
  host->Supply1LevelSet(0, 0);
  host->Supply2LevelSet(0, 0);
  host->Supply3LevelSet(0, 1);
  if (m_hw_api_p->SpeedUpInstalled()) m_hw_api_p->OV_Reset();
  return 0;
}
