// The simulated controller board: address map and register state behind board_access.h.
// Only the stand-ins (host, engine, devices) and tests include this; the module never does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

// Address map of the simulated board (32-bit bus addresses).
inline constexpr std::uint32_t kFpgaBase = 0xFA800000;        // B: sequencer registers and RAMs are B-relative
inline constexpr std::uint32_t kAddrLineReg = 0xFA800000;     // resource 4 (32-bit): address lines, CLE/ALE
inline constexpr std::uint32_t kSocketDataReg0 = 0xFA800010;  // resources 0-3 (16-bit), +2 per DUT
inline constexpr std::uint32_t kDataSelectReg = 0xFA800018;   // resource 7 (16-bit)
inline constexpr std::uint32_t kReadBackReg0 = 0xFA800020;    // resources 13-16 (16-bit), +2 per DUT
inline constexpr std::uint32_t kVersionReg = 0xFA800030;      // resource 12 (32-bit): version | revision << 24
inline constexpr std::uint32_t kControlReg = 0xFA800034;      // resource 8 (32-bit)
inline constexpr std::uint32_t kPinRoutingReg = 0xFA800038;   // resource 21 (16- or 32-bit access, one value)
inline constexpr std::uint32_t kReg9 = 0xFA80003C;            // resource 9 (16-bit)
inline constexpr std::uint32_t kModeReg = 0xFA800040;         // resource 26 (16-bit)
inline constexpr std::uint32_t kGangPort = 0xFA800044;        // gang data port (16-bit)
inline constexpr std::uint32_t kSinglePort = 0xFA800046;      // single-socket data port (16-bit)
inline constexpr std::uint32_t kCompareReg = 0xFA800048;      // compare register (16-bit)
inline constexpr std::uint32_t kCompareMaskReg = 0xFA80004A;  // compare-mask register (16-bit)
inline constexpr std::uint32_t kSeqRegFirst = 0xFA800080;     // sequencer registers B+0x80 .. B+0xB0 (32-bit)
inline constexpr std::uint32_t kSeqRegLast = 0xFA8000B0;
inline constexpr std::uint32_t kStreamRegFirst = 0xFA800218;  // streaming registers 0x218 .. 0x250 (32-bit)
inline constexpr std::uint32_t kStreamRegLast = 0xFA800250;
inline constexpr std::uint32_t kRamBase = 0xFA810000;         // page buffers, address RAM, BRAM4, page RAM
inline constexpr std::uint32_t kRamSize = 0xC800;             // up to B+0x1C7FF
inline constexpr std::uint32_t kRingBase = 0xFA824000;        // streaming ring buffer
inline constexpr std::uint32_t kRingSize = 0x4800;
inline constexpr std::uint32_t kSocketModeReg = 0xFA900000;   // resource 5 (16-bit)
inline constexpr std::uint32_t kSocketCtrlReg = 0xFA900002;   // resource 6 (16-bit)
inline constexpr std::uint32_t kScopeReg = 0xFA90000C;        // (res6 & 0xFFFF0000) | 0xC
inline constexpr std::uint32_t kTickCounter = 0xFA20099C;     // free-running 16-bit counter
inline constexpr std::uint32_t kImmrValue = 0xFF000000;       // IMMR; BRn at +0x100+8n, ORn at +0x104+8n

// Socket-control register fields.
inline constexpr int kSocketCtrlActiveShift = 12;  // bits 12-15: active DUT mask (DUT n = bit 12+n-1)
inline constexpr int kSocketCtrlReadDutShift = 8;  // bits 8-9: read DUT - 1

class NandDevice;  // one simulated device per socket (platform/board/sim_nand.h)

struct BoardState {
  // Software-cycle registers.
  std::uint32_t addr_line = 0;
  std::array<std::uint16_t, 4> socket_data{};
  std::uint16_t data_select = 0;
  std::array<std::uint16_t, 4> read_back{};
  std::uint32_t version = 0x0010;  // standard engine by default
  std::uint32_t control = 0;
  std::uint32_t pin_routing = 0;
  std::uint16_t reg9 = 0;
  std::uint16_t mode = 0;
  std::uint16_t compare = 0;
  std::uint16_t compare_mask = 0;
  std::uint16_t socket_mode = 0;
  std::uint16_t socket_ctrl = 0;
  std::uint16_t scope = 0;
  std::uint16_t tick = 0;
  bool tick_stopped = false;  // a board fault for tests: the free-running counter stands still

  // Sequencer and streaming registers, indexed by (addr - first) / 4.
  std::array<std::uint32_t, (kSeqRegLast - kSeqRegFirst) / 4 + 1> seq_regs{};
  std::array<std::uint32_t, (kStreamRegLast - kStreamRegFirst) / 4 + 1> stream_regs{};
  std::array<std::uint8_t, kRamSize> ram{};
  std::array<std::uint8_t, kRingSize> ring{};

  // Processor: memory-controller BRn/ORn (n = 0..7), version register, interrupt enable.
  std::array<std::uint32_t, 8> br{};
  std::array<std::uint32_t, 8> orr{};
  std::uint32_t pvr = 0x00500000;
  bool ext_int_enabled = true;
  std::uint32_t ext_int_disables = 0;  // counts of off and on switches, for balance checks
  std::uint32_t ext_int_enables = 0;

  // What the host drives onto the sockets: supplies, control pins, device-active.
  std::array<std::uint32_t, 3> supply{};  // applied levels
  bool device_active = false;
  int ce_level = 1;  // pin 8, common to the sockets; 0 = selected
  int wp_level = 0;  // pin 12 (WP#); 0 = write-protected
  int cle_line = 29; // address lines carrying CLE and ALE (from CtrlPinsAssign)
  int ale_line = 28;

  // Devices in the sockets (null = empty socket).
  std::array<NandDevice*, 4> device{};
};

// The one board of the process.
BoardState& Board();
// Back to power-on defaults (registers, RAMs, pins), devices left in place.
void BoardReset();
// Board type 1 or 2, as told by BR3 (1: 0xFA400001 at BR3); sets BR3/OR3 with `wait_states`.
void BoardTypeSet(int type, int wait_states = 3);

// Active DUT mask (bits 0-3) from the socket-control register.
inline unsigned ActiveDutMask() { return (Board().socket_ctrl >> kSocketCtrlActiveShift) & 0xFu; }

}  // namespace sim
