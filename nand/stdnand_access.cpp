// StdNand device access: block translation and dies, the sockets that take part, command and
// address cycles, the status poll, resets, single-socket page program and failure reports.
#include <cstring>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "nand/stdnand.h"
#include "ose/ose.h"

namespace {

// Die entry of a socket that takes no part in a block: the scheme gave it no physical block.
constexpr std::uint32_t kNoDie = 0xFFFFFFFF;
constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cycles

void StdNand::Spin(int turns) {
  volatile int sink = 0;
  for (int i = 0; i < turns; ++i) sink = sink + 1;
}

void StdNand::CeSet(int level) { m_hw_api_p->PinSet(m_pinCE, static_cast<PIN_LEVEL_E>(level)); }

void StdNand::GangWrite(std::uint16_t value) { board::Write16(m_hw_api_p->m_gang_port_p, value); }

std::uint16_t StdNand::GangRead() { return board::Read16(m_hw_api_p->m_gang_port_p); }

void StdNand::CmpSet(std::uint16_t value) { board::Write16(m_cmp_reg_p, value); }

std::uint16_t StdNand::CmpGet() { return board::Read16(m_cmp_reg_p); }

void StdNand::MaskSet(std::uint16_t value) { board::Write16(m_mask_reg_p, value); }

std::uint16_t StdNand::MaskGet() { return board::Read16(m_mask_reg_p); }

std::uint16_t StdNand::ReadBack(int dut) { return board::Read16(m_readback_reg_p[dut]); }

void StdNand::CommandSend(unsigned char cmd) {
  m_hw_api_p->SetCLE(true);
  GangWrite(cmd);
  m_hw_api_p->SetCLE(false);
}

void StdNand::AddrCycle(const std::uint16_t bytes[4]) {
  if (m_devparms_p->flags1 & (1u << 8)) {
    const bool was = board::ExtIntEnableSet(false);
    m_hw_api_p->AddrWriteSet(bytes);
    board::ExtIntEnableSet(was);
  } else {
    m_hw_api_p->AddrWriteSet(bytes);
  }
}

void StdNand::AddressSend(const std::uint32_t* dieblk, std::uint32_t page, std::uint32_t column, bool row_only) {
  std::uint32_t row[4];
  for (int n = 0; n < 4; ++n) row[n] = dieblk[n] * m_pages_per_blk + page;
  const bool one_column = m_AleStyle <= 1;
  int row_cycles;
  switch (m_AleStyle) {
    case 0:
      row_cycles = 2;
      break;
    case 1:
      row_cycles = 3;
      break;
    case 2:
    case 4:
      row_cycles = 2;
      break;
    default:
      row_cycles = 3;
      break;
  }
  std::uint16_t bytes[4];
  if (!row_only) {
    for (int n = 0; n < 4; ++n) bytes[n] = column & 0xFF;
    AddrCycle(bytes);
    if (!one_column) {
      for (int n = 0; n < 4; ++n) bytes[n] = (column >> 8) & 0xFF;
      AddrCycle(bytes);
    }
  }
  for (int c = 0; c < row_cycles; ++c) {
    for (int n = 0; n < 4; ++n) bytes[n] = (row[n] >> (8 * c)) & 0xFF;
    AddrCycle(bytes);
  }
}

void StdNand::DataWrite(const unsigned char* data, std::uint32_t words) {
  if (m_DataWidth == 16) {
    for (std::uint32_t i = 0; i < words; ++i)
      GangWrite(static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]));
    return;
  }
  if (m_devparms_p->flags1 & (1u << 4)) {
    const bool was = board::ExtIntEnableSet(false);
    m_hw_api_p->DataWriteBuff8(data, words);
    board::ExtIntEnableSet(was);
  } else {
    m_hw_api_p->DataWriteBuff8(data, words);
  }
}

std::uint32_t StdNand::DieCount() const { return ((m_devparms_p->flags3 >> 8) & 0xF) + 1; }

// ---------------------------------------------------------------------------------------------
// Translation and dies

int StdNand::BlockNumTranslate(std::uint32_t logical, std::uint32_t* phys, std::uint32_t* dieblk,
                               std::uint32_t* die) {
  const bool in_range = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
  std::uint32_t work[4];
  for (int n = 0; n < 4; ++n) {
    work[n] = (phys == nullptr || in_range) ? logical : phys[n];
    dieblk[n] = work[n];
    if (die != nullptr) die[n] = 0;
  }
  if (phys != nullptr && in_range) m_bb_mgr_p->BlockNumTranslate(logical, work);
  const std::uint32_t dies = DieCount();
  for (int n = 0; n < 4; ++n) {
    if (phys != nullptr) phys[n] = work[n];
    dieblk[n] = work[n];
    if (work[n] == kNoBlock) {
      // The scheme leaves this socket out of the block: no die takes it.
      if (die != nullptr) die[n] = kNoDie;
      continue;
    }
    for (std::uint32_t d = 0; d < dies; ++d) {
      const NandDieInfo& info = Die(d);
      if (work[n] >= info.first_block && work[n] <= info.last_block) {
        if (die != nullptr) die[n] = d;
        if (m_devparms_p->flags3 & (1u << 12)) dieblk[n] = work[n] - info.first_block;
        break;
      }
    }
  }
  return 1;
}

bool StdNand::CheckDieExist(std::uint32_t die, const std::uint32_t* dies) {
  if (dies == nullptr) return true;
  if (DieCount() == 1) {
    // A socket left out of the block has no die; the block exists while one socket has it.
    for (int n = 0; n < 4; ++n)
      if (dies[n] != kNoDie) return true;
    return false;
  }
  for (int n = 0; n < 4; ++n)
    if (dies[n] == die) return true;
  return false;
}

bool StdNand::SwitchToDie(std::uint32_t die, const std::uint32_t* dies) {
  std::uint32_t mask = 0xFF;
  if (dies != nullptr) {
    mask = 0;
    for (int n = 0; n < 4; ++n)
      if (dies[n] == die) mask |= 1u << n;
  }
  if (DieCount() == 1) {
    // One die: the sockets only change when one is left out of a block, or to put back the
    // sockets left out of the one before.
    if (mask == 0xFF || (mask & 0xF) == 0xF) {
      if (m_duts_disabled != 0) return SetDutsState(0xFF);
      return true;
    }
    return SetDutsState(mask);
  }
  if (die >= DieCount()) return false;
  CeSet(1);
  if (!SetDutsState(mask)) return false;
  m_pinCE = static_cast<PIN_NAME_E>(Die(die).ce_pin);
  CeSet(0);
  m_devparms_p->device_id = static_cast<std::uint16_t>(Die(die).die_id & 0xFFFF);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sockets

bool StdNand::SetDutsState(std::uint32_t mask) {
  if (m_devparms_p->flags2 & (1u << 5)) GangWrite(0xFF);
  FlashProgAPI* host = Host();
  const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
  int enabled = __builtin_popcount(active);
  for (int n = 1; n <= 4; ++n) {
    const std::uint32_t bit = 1u << (n - 1);
    const auto socket = static_cast<std::uint16_t>(BadBlockMgr::SocketNumChange(n));
    if (!(mask & bit) && (active & bit)) {
      host->SocketStateSet(4, socket);
      m_duts_disabled |= bit;
      --enabled;
      if (m_legacy_adapter) CePulse();
    } else if ((mask & bit) && !(active & bit) && (m_duts_disabled & bit)) {
      host->SocketStateSet(1, socket);
      m_duts_disabled &= ~bit;
      ++enabled;
      if (m_legacy_adapter) CeSet(0);
    }
  }
  return enabled > 0;
}

void StdNand::DisableAllDutsExcept(int keep, bool disabled[4]) {
  FlashProgAPI* host = Host();
  for (int n = 1; n <= 4; ++n) {
    disabled[n - 1] = false;
    const auto socket = static_cast<std::uint16_t>(5 - n);
    if (n - 1 != keep && host->SocketStateGet(socket) == 1) {
      host->SocketStateSet(4, socket);
      disabled[n - 1] = true;
    }
  }
}

void StdNand::EnableDutsExcept(int keep, const bool disabled[4]) {
  for (int n = 1; n <= 4; ++n)
    if (n - 1 != keep && disabled[n - 1]) Host()->SocketStateSet(1, static_cast<std::uint16_t>(5 - n));
}

bool StdNand::MisCompare(DEV_OP_E op, unsigned char mask, std::uint32_t address, unsigned short value) {
  if (mask == 0) return m_duts_disabled != 0;
  LM_Phapi::SocketFailStatusSet(op, mask, address);
  const int answer = Host()->DUTFailReport(op, mask, address, value);
  if (m_duts_disabled != 0) return true;
  return (answer & 0xFF) != 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

int StdNand::BusyWait(int polls, DEV_OP_E op, std::uint32_t address, bool report) {
  CmpSet(m_ready_status);
  MaskSet(static_cast<std::uint16_t>(~m_ready_status));
  CommandSend(0x70);
  if (polls <= 0) return 0;
  std::uint16_t flags = 0;
  for (int i = 0; i < polls; ++i) {
    flags = GangRead();
    if (flags == 0) return 0;
    if (m_devparms_p->flags3 & (1u << 1)) CommandSend(0x70);
    Spin(10);
  }
  if (report && !MisCompare(op, static_cast<unsigned char>(flags), address, 0)) return 1;
  return 0;
}

int StdNand::BlkAddSet(unsigned char cmd, bool confirm, std::uint32_t block, const std::uint32_t* dieblk,
                       std::uint32_t page, std::uint32_t polls, bool row_only) {
  const std::uint32_t addr = DeviceAddrCompute(block, page);
  const int ipolls = static_cast<int>(polls);
  if (BusyWait(ipolls, READ, addr, true) != 0) return 1;
  if ((m_reset_before_prog && cmd == 0x80) || (m_reset_before_read && (cmd == 0x00 || cmd == 0x30))) {
    CePulse();
    CommandSend(0xFF);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) != 0) return 1;
  }
  CommandSend(cmd);
  if (m_devparms_p->flags1 & (1u << 16)) CePulse();
  AddressSend(dieblk, page, 0, row_only);
  if (confirm) {
    if (BusyWait(ipolls, READ, addr, true) != 0) return 1;
    CommandSend(cmd);
  }
  return 0;
}

int StdNand::BlkAddSet(unsigned char cmd, bool confirm, std::uint32_t block, std::uint32_t page, std::uint32_t polls,
                       bool row_only) {
  std::uint32_t phys[4] = {};
  std::uint32_t dieblk[4] = {};
  BlockNumTranslate(block, phys, dieblk, nullptr);
  return BlkAddSet(cmd, confirm, block, dieblk, page, polls, row_only);
}

int StdNand::ResetDie() {
  CeSet(1);
  CeSet(0);
  CommandSend(0xFF);
  if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) != 0) return 1;
  const std::uint32_t zero[4] = {0, 0, 0, 0};
  const int failed = BlkAddSet(0x00, true, 0, zero, 0, m_read_timeout, false);
  CeSet(1);
  return failed != 0 ? 1 : 0;
}

int StdNand::ResetDevice() {
  bool failed = false;
  for (std::uint32_t die = 0; die < DieCount() && !failed; ++die) {
    SwitchToDie(die);
    if (ResetDie() != 0) failed = true;
  }
  SwitchToDie(0);
  CeSet(1);
  return failed ? 1 : 0;
}

int StdNand::PageProgramDut(int dut, std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page,
                            const unsigned char* data, std::uint32_t words) {
  bool disabled[4];
  CeSet(1);
  DisableAllDutsExcept(dut, disabled);
  CeSet(1);
  CeSet(0);
  int result;
  if (BlkAddSet(0x80, false, block, dieblk, page, m_devparms_p->status_polls, false) != 0) {
    result = 2;
  } else if (Host()->AbortRequestGet() != 0) {
    result = 1;
  } else {
    DataWrite(data, words);
    CommandSend(0x10);
    Spin(10);
    BusyWait(static_cast<int>(m_devparms_p->status_polls), PROGRAM, DeviceAddrCompute(block, page), false);
    result = 0;
  }
  EnableDutsExcept(dut, disabled);
  CeSet(1);
  CeSet(0);
  return result;
}
