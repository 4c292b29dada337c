// FPGA NAND engine: set-up, register map, pins, software data cycles and the page sequencer.
#include "nand/NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "ose/ose.h"

namespace {

using board::Read16;
using board::Read32;
using board::Write16;
using board::Write32;

// Drives the NAND bus of four devices through memory-mapped registers, either one cycle at a time
// from software or by starting an engine that works through a page held in its own RAM. Initialize
// must run first, since it fills in the register addresses. InitPins and SM_InitNandParameters
// then work out the line and data masks that SM_SetSwitchMask writes to the engine. A page
// operation loads the data, writes length and start bit, and leaves the outcome to a separate
// polling call. Errors go out through raise calls that can come back when there is no host, so
// most error paths return straight after raising.
constexpr const char* kFile = NANDHardwareAPI::FILE_NAME;

// Host resource ids.
constexpr int kResAddrLine = 4;
constexpr int kResDutData[4] = {0, 1, 2, 3};
constexpr int kResDutReadback[4] = {13, 14, 15, 16};
constexpr int kResDataSel = 7;
constexpr int kResMode = 26;
constexpr int kResOsc = 21;
constexpr int kResCtrl = 8;
constexpr int kResReg9 = 9;
constexpr int kResSktMode = 5;
constexpr int kResVersion = 12;

// Engine registers and RAMs relative to the engine base B.
constexpr std::uint32_t kSmCtrl = 0x80;
constexpr std::uint32_t kSmConfig = 0x84;
constexpr std::uint32_t kSmStartAddr = 0x88;
constexpr std::uint32_t kSmCompQ = 0x8C;
constexpr std::uint32_t kSmDataMask = 0x90;
constexpr std::uint32_t kSmCtrlPinMask = 0x94;
constexpr std::uint32_t kSmStrobeSel = 0x98;
constexpr std::uint32_t kPinMap = 0xA0;
constexpr std::uint32_t kBitErrResult = 0xA4;
constexpr std::uint32_t kExtPin = 0xA8;
constexpr std::uint32_t kSmBusyWait = 0xAC;
constexpr std::uint32_t kOvBramAddr = 0xB0;
constexpr std::uint32_t kOvMsBramAddr = 0x250;
constexpr std::uint32_t kBram = 0x10000;
constexpr std::uint32_t kBram2 = 0x12000;
constexpr std::uint32_t kBram3 = 0x14000;
constexpr std::uint32_t kBram4 = 0x16000;
constexpr std::uint32_t kOvBram = 0x18000;
// CopyData2BRAM adds this offset to the first buffer, so with both buffers in use a first page
// longer than 0x1000 bytes would run into the second one.
constexpr std::uint32_t kRev3SecondBufOffset = 0x1000;  // second buffer inside the first before revision 4
constexpr std::uint32_t kPageBufBytes = NANDHardwareAPI::PAGE_BUF_WORDS * 4;
// The page RAM holds 4,608 words, or 18,432 bytes, so each half is 9,216 bytes (0x2400).
// SM_InitNandParameters uses the same boundary for m_ov_half_offset.
constexpr std::uint32_t kOvHalfBytes = NANDHardwareAPI::OV_PAGE_RAM_SIZE / 2;

// The streaming registers recorded at Initialize that no operation uses.
constexpr std::uint32_t kOvSpareAddr[6] = {0xFA800224, 0xFA800230, 0xFA800234, 0xFA80023C, 0xFA800248, 0xFA80024C};

// Sequencer control register.
constexpr std::uint32_t kCtrlBusy = 1u << 0;
// The result polls take an operation as finished only when this whole byte reads zero. A failure
// or timeout bit that stays set therefore keeps them polling up to their limit, and is decoded
// afterwards.
constexpr std::uint32_t kCtrlStatusMask = 0xFF;  // busy, other failures, per-DUT timeouts
// One bit per DUT in bits 4-7; shifted right by four it becomes a DUT mask, so 0x20 stands for DUT
// 2.
constexpr std::uint32_t kCtrlDutTimeout = 0xF0;
constexpr std::uint32_t kCtrlStartProgram = 1u << 8;
constexpr std::uint32_t kCtrlStartCompareA = 1u << 9;
constexpr std::uint32_t kCtrlStartCompareB = 1u << 10;
constexpr std::uint32_t kCtrlReset = 1u << 16;
constexpr std::uint32_t kCtrlDataInput = 1u << 17;

// Sequencer configuration and transfer registers.
constexpr std::uint32_t kCfgTwoCycleRead = 1u << 4;
constexpr std::uint32_t kCfgInterleavedVerify = 1u << 5;
constexpr std::uint32_t kCfgBus8 = 3u << 8;
constexpr std::uint32_t kCfgBus16 = 1u << 10;
constexpr int kCfgWaitStateShift = 12;
// The second buffer's offset is added from bit 16 up. The offsets in use (0x4000, 0x1000 and
// 0x800) land on bits 30, 28 and 27, so adding them never carries into this bit.
constexpr std::uint32_t kXferSecondBuf = 1u << 29;

// Streaming control register.
constexpr std::uint32_t kMsMuxMask = 3u << 30;
constexpr std::uint32_t kMsMux2 = 1u << 31;
constexpr std::uint32_t kMsWrap = 1u << 23;
constexpr int kMsPagesShift = 24;
// The six-bit field holds the number of pages minus one, so it covers 1 to 64 pages.
constexpr std::uint32_t kMsPagesMask = 0x3Fu << kMsPagesShift;

// Engine mode, control, register 9, socket mode and pin routing.
constexpr std::uint16_t kModeLegacyAdapter = 1u << 8;
constexpr std::uint32_t kCtrlLegacySet = 0x3F;    // bits 0-3 and 4-5
constexpr std::uint32_t kCtrlLegacyClear = 0xC0;  // bits 6-7
constexpr std::uint32_t kCtrlDataPins = 1u << 6;
constexpr std::uint16_t kReg9LegacyClear = 0x3;
constexpr std::uint16_t kSktModeExtPins = 1u << 14;
constexpr std::uint32_t kAddrLineWe = 1u << 6;  // legacy adapter

// Result polls of the sequencer and the tick-counter wait of SM_Clear.
constexpr std::uint32_t kProgResultPolls = 1000001;
// These limits count register reads, not time, so the real timeout depends on how long one read
// takes on the bus.
constexpr std::uint32_t kVerResultPolls = 100001;
constexpr std::uint32_t kTickWaitReads = 1000000;

// Microseconds times this value give the clocks for the busy-wait register: 10 us becomes 480.
constexpr std::uint32_t kSeqClockMHz = 48;  // clock of the busy-poll delay

unsigned PopCount(std::uint32_t v) { return static_cast<unsigned>(__builtin_popcount(v)); }

// 32-bit words to and from the engine RAMs, as the engine sees them (most significant byte at
// the lowest address), staged so that each run is one block copy.
constexpr std::uint32_t kStageWords = 256;

// Splits the words by shifts, so the byte order in RAM does not depend on the processor:
// 0x12345678 is stored as 12 34 56 78. A count of 600 goes out as blocks of 256, 256 and 88 words.
void RamWordsWrite(std::uint32_t addr, const std::uint32_t* words, std::uint32_t n) {
  std::uint8_t stage[kStageWords * 4];
  while (n != 0) {
    const std::uint32_t run = n < kStageWords ? n : kStageWords;
    for (std::uint32_t i = 0; i < run; ++i) {
      stage[4 * i] = static_cast<std::uint8_t>(words[i] >> 24);
      stage[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 16);
      stage[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 8);
      stage[4 * i + 3] = static_cast<std::uint8_t>(words[i]);
    }
    board::CopyTo(addr, stage, run * 4);
    addr += run * 4;
    words += run;
    n -= run;
  }
}

// The reading counterpart of RamWordsWrite. It stops at the first word that differs, and a count
// of zero compares as equal.
bool RamWordsEqual(std::uint32_t addr, const std::uint32_t* words, std::uint32_t n) {
  std::uint8_t stage[kStageWords * 4];
  while (n != 0) {
    const std::uint32_t run = n < kStageWords ? n : kStageWords;
    board::CopyFrom(stage, addr, run * 4);
    for (std::uint32_t i = 0; i < run; ++i) {
      // The bytes are widened to 32 bits before the shift; a plain byte would be promoted to
      // signed int, and a shift by 24 could reach its sign bit.
      const std::uint32_t v = std::uint32_t{stage[4 * i]} << 24 | std::uint32_t{stage[4 * i + 1]} << 16 |
                              std::uint32_t{stage[4 * i + 2]} << 8 | stage[4 * i + 3];
      if (v != words[i]) return false;
    }
    addr += run * 4;
    words += run;
    n -= run;
  }
  return true;
}

// Word i of the RAM at `addr` = i * factor, over n words; then checked.
bool RamAddressPass(std::uint32_t addr, std::uint32_t n, std::uint32_t factor) {
  std::uint32_t words[kStageWords];
  // With factor 3, word 5 holds 15. Factor 0 fills the RAM with zeros, and products beyond 32 bits
  // wrap the same way here and in the check below.
  for (std::uint32_t base = 0; base < n; base += kStageWords) {
    const std::uint32_t run = n - base < kStageWords ? n - base : kStageWords;
    for (std::uint32_t i = 0; i < run; ++i) words[i] = (base + i) * factor;
    RamWordsWrite(addr + base * 4, words, run);
  }
  // Checking starts only after the whole RAM is written, so a write that also lands on another
  // address is still there to be found. Merging the two loops would lose that.
  for (std::uint32_t base = 0; base < n; base += kStageWords) {
    const std::uint32_t run = n - base < kStageWords ? n - base : kStageWords;
    for (std::uint32_t i = 0; i < run; ++i) words[i] = (base + i) * factor;
    if (!RamWordsEqual(addr + base * 4, words, run)) return false;
  }
  return true;
}

// Unlike the test helpers, this does not read the RAM back.
void RamClear(std::uint32_t addr, std::uint32_t words) {
  static const std::uint8_t zeros[kStageWords * 4] = {};
  while (words != 0) {
    const std::uint32_t run = words < kStageWords ? words : kStageWords;
    board::CopyTo(addr, zeros, run * 4);
    addr += run * 4;
    words -= run;
  }
}

// The register self-test's save area: the seven registers it writes, kept across the test.
std::uint16_t s_reg_save[7];

}  // namespace

// FPGARegisterTest reads entries k + r, up to 3 + 6 = 9, and adds one to each entry after every
// pass. The table therefore changes while the test runs: after its 1,000 passes the first entry is
// 0x161C.
std::uint16_t NANDHardwareAPI::REG_TEST_PATTERN[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                                       0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Gives one bit for an address-line pin and 0 for any other pin. InitPins relies on the 0 to
// recognise an ALE or CLE pin that it can't drive this way.
std::uint32_t GetAdxRegValue(PIN_NAME_E pin) {
  if (pin < PIN_ADDR_LINE_FIRST || pin > PIN_ADDR_LINE_LAST) return 0;
  return 1u << (pin - PIN_ADDR_LINE_FIRST);
}

// ---- Object ----

void* NANDHardwareAPI::operator new(std::size_t, void* place) noexcept { return place; }
// The language calls this form only when a constructor throws during placement new.
void NANDHardwareAPI::operator delete(void*, void*) noexcept { LM_Phapi::AlignedBufFree(nullptr); }
void NANDHardwareAPI::operator delete(void* p) noexcept { LM_Phapi::AlignedBufFree(p); }

// The new object holds no register addresses until Initialize runs. Its memory belongs to the
// aligned-buffer pool, so it has to be given back through DeleteObj or the class's own operator
// delete.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
  void* place = LM_Phapi::AlignedBufGet(static_cast<unsigned int>(sizeof(NANDHardwareAPI)));
  if (place == nullptr) return nullptr;  // only without a host: the pool raised and returned
  return new (place) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj() {
  // The pool buffer goes back even when restoring the defaults raises.
  struct Release {
    void* p;
    // Runs at the end of DeleteObj, after the explicit destructor call, so the object's memory is
    // still held while its destructor writes registers.
    ~Release() { LM_Phapi::AlignedBufFree(p); }
  } release{this};
  this->~NANDHardwareAPI();
}

// Every member starts cleared, register addresses included, so that an object whose
// Initialize never ran touches no register on destruction.
NANDHardwareAPI::NANDHardwareAPI()
    : m_single_port_p(0),
      m_gang_port_p(0),
      m_cmp_port_p(0),
      m_addr_reg_p(0),
      m_dut_data_reg_p{},
      m_dut_readback_reg_p{},
      m_dut_data_sel_reg_p(0),
      m_mode_reg_p(0),
      m_osc_reg_p(0),
      m_ctrl_reg_p(0),
      m_reg9_p(0),
      m_skt_mode_reg_p(0),
      m_EXT_PIN_REG(0),
      m_FPGA_BRAM_p(0),
      m_FPGA_BRAM2_p(0),
      m_FPGA_BRAM3_p(0),
      m_SM_CTRL_REG(0),
      m_SM_CONFIG_REG(0),
      m_SM_START_ADDR_REG(0),
      m_SM_DATA_MASK_REG(0),
      m_SM_CTRL_PIN_MASK_REG(0),
      m_SM_STROBE_SEL_REG(0),
      m_PIN_MAP_REG(0),
      SM_COMP_Q_REG(0),
      m_BITERR_RESULT_REG(0),
      m_FPGA_BRAM4_p(0),
      m_SM_BUSYWAIT_REG(0),
      m_OV_MS_CTRL_REG(0),
      m_OV_COUNT_A_REG(0),
      m_OV_COUNT_B_REG(0),
      m_OV_SPARE_REG{},
      m_OV_MS_BRAM_ADDR_REG(0),
      m_OV_BRAM_ADDR_REG(0),
      m_ov_half_offset(0),
      m_data_mask(0),
      m_ctrl_line_mask(0),
      m_strobe_flags(0),
      m_ale_mask(0),
      m_cle_mask(0),
      m_sm_second_buf_offset(0),
      m_api_p(nullptr),
      m_pin_ce(PIN_NAME_E{}),
      m_pin_we(PIN_NAME_E{}),
      m_pin_oe(PIN_NAME_E{}),
      m_pin_ale(PIN_NAME_E{}),
      m_pin_cle(PIN_NAME_E{}),
      m_fpga_version(12),
      m_fpga_revision(0),
      m_ov_revision(0),
      m_data_width(8),
      m_legacy_mode(false),
      m_accelerated(false),
      m_err_bits_per_sector(0),
      m_sector_structure(0) {}

// The host pointer doubles as the sign that Initialize has run with a host. The noexcept(false)
// lets an error raised while restoring the hardware reach the caller; a destructor is noexcept by
// default, and the program would terminate instead.
NANDHardwareAPI::~NANDHardwareAPI() noexcept(false) {
  if (m_api_p != nullptr) RestoreHWDefaults();
}

// The host is told first. If there is none, or its raise returns, the library's own throw follows.
void NANDHardwareAPI::ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* msg) {
  if (m_api_p != nullptr) m_api_p->ExceptionRaise(code, line, file, msg);
  LM_Phapi::ExceptionThrow(code, line, file, msg);
}

void NANDHardwareAPI::RaiseAssert(unsigned short line, const char* msg) { ExcErrorMsg(ERR_ASSERT, line, kFile, msg); }

void NANDHardwareAPI::RaiseSetting(unsigned short line, const char* msg) {
  if (m_api_p != nullptr) m_api_p->ExceptionRaise(ERR_SETTING, line, kFile, msg);
  LM_Phapi::ExceptionThrow(ERR_SETTING, line, kFile, msg);
}

// Decides whether SM_InitNandParameters may use the busy-wait register. For example 0xF110
// qualifies from revision 6 on, while 0xF116 qualifies at any revision.
bool NANDHardwareAPI::HasBusyPollDelay() const {
  return ((m_fpga_version == 0xF110 || m_fpga_version == 0xF111) && m_fpga_revision >= 6) ||
         m_fpga_version == 0xF116;
}

// Start, reset and data-input bits share one register, so single bits are changed by
// read-modify-write; a plain write would drop the input selection made by OV_DataInputSel.
void NANDHardwareAPI::ControlSet(std::uint32_t bits) { Write32(m_SM_CTRL_REG, Read32(m_SM_CTRL_REG) | bits); }
void NANDHardwareAPI::ControlClear(std::uint32_t bits) { Write32(m_SM_CTRL_REG, Read32(m_SM_CTRL_REG) & ~bits); }

// A lighter reset than SM_Clear: it keeps the other control bits and neither waits for a tick nor
// checks the outcome.
void NANDHardwareAPI::ResetPulse() {
  ControlSet(kCtrlReset);
  ControlClear(kCtrlReset);
}

// ---- Set-up ----

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
  m_legacy_mode = legacy;
  // Stored before anything else so that the raise functions used further down can reach the host.
  m_api_p = api;
  // Without a host the register addresses stay as they were. This is the one path that returns 1;
  // the error paths below return 0 after raising, so the caller learns of those errors from the
  // raise and not from the result.
  if (api == nullptr) return 1;

  m_single_port_p = api->SinglePortAddrGet();
  m_gang_port_p = api->GangPortAddrGet();
  m_cmp_port_p = api->ComparePortAddrGet();
  m_addr_reg_p = api->ResourceAddrGet(kResAddrLine);
  for (int n = 0; n < 4; ++n) m_dut_data_reg_p[n] = api->ResourceAddrGet(kResDutData[n]);
  for (int n = 0; n < 4; ++n) m_dut_readback_reg_p[n] = api->ResourceAddrGet(kResDutReadback[n]);
  m_dut_data_sel_reg_p = api->ResourceAddrGet(kResDataSel);
  m_mode_reg_p = api->ResourceAddrGet(kResMode);
  m_osc_reg_p = api->ResourceAddrGet(kResOsc);
  m_ctrl_reg_p = api->ResourceAddrGet(kResCtrl);
  m_reg9_p = api->ResourceAddrGet(kResReg9);
  m_skt_mode_reg_p = api->ResourceAddrGet(kResSktMode);

  // The engine base is the address-line register's address rounded down to 64 KB. If the host
  // gives 0x12340018, the base is 0x12340000 and the sequencer control register is at 0x12340080.
  const std::uint32_t base = m_addr_reg_p & 0xFFFF0000u;
  m_SM_CTRL_REG = base + kSmCtrl;
  m_SM_CONFIG_REG = base + kSmConfig;
  m_SM_START_ADDR_REG = base + kSmStartAddr;
  SM_COMP_Q_REG = base + kSmCompQ;
  m_SM_DATA_MASK_REG = base + kSmDataMask;
  m_SM_CTRL_PIN_MASK_REG = base + kSmCtrlPinMask;
  m_SM_STROBE_SEL_REG = base + kSmStrobeSel;
  m_PIN_MAP_REG = base + kPinMap;
  m_BITERR_RESULT_REG = base + kBitErrResult;
  m_EXT_PIN_REG = base + kExtPin;
  m_SM_BUSYWAIT_REG = base + kSmBusyWait;
  m_OV_BRAM_ADDR_REG = base + kOvBramAddr;
  m_OV_MS_BRAM_ADDR_REG = base + kOvMsBramAddr;
  m_FPGA_BRAM_p = base + kBram;
  m_FPGA_BRAM2_p = base + kBram2;
  m_FPGA_BRAM3_p = base + kBram3;
  // Zero means that the engine keeps no bit-error records. The address is set below for versions
  // 0xF116 and 0xF117, and both the allowance check and GetBitErrStatus test it.
  m_FPGA_BRAM4_p = 0;
  // The streaming registers sit at fixed addresses and do not move with the engine base.
  m_OV_MS_CTRL_REG = OV_MS_CTRL_ADDR;
  m_OV_COUNT_A_REG = OV_COUNT_A_ADDR;
  m_OV_COUNT_B_REG = OV_COUNT_B_ADDR;
  for (int i = 0; i < 6; ++i) m_OV_SPARE_REG[i] = kOvSpareAddr[i];

  // The low 16 bits are the version and the top byte is the revision: 0x0600F110 reads as version
  // 0xF110, revision 6.
  const std::uint32_t ver = Read32(api->ResourceAddrGet(kResVersion));
  m_fpga_version = static_cast<std::uint16_t>(ver & 0xFFFF);
  m_fpga_revision = static_cast<std::uint8_t>(ver >> 24);
  m_ov_revision = 0;
  m_accelerated = false;

  char text[160];
  std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_fpga_version, m_fpga_revision);
  ose::dbgprintf("%s", text);
  api->EvtLogWrite(text);

  const unsigned v = m_fpga_version;
  if (v < 0x1000 && v < 8) {
    std::snprintf(text, sizeof text,
                  "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
    api->EvtLogWrite(text);
    RaiseSetting(__LINE__, "wrong FPGA version");
    return 0;
  }
  if (v < 0x1000) {
    std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", v);
    api->EvtLogWrite(text);
  } else if (v == 0xF019) {
    std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", v);
    api->EvtLogWrite(text);
  } else if (v == 0xF110 || v == 0xF111 || v == 0xF116) {
    std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", v, m_fpga_revision);
    api->EvtLogWrite(text);
    m_accelerated = true;
    if ((v == 0xF110 || v == 0xF111) && m_fpga_revision < 3) {
      std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_fpga_revision);
      ose::dbgprintf("%s\n", text);
      // Cleared before raising, so that RestoreHWDefaults leaves the sequencer registers of this
      // engine alone when the object is destroyed.
      m_accelerated = false;
      RaiseAssert(__LINE__, text);
      return 0;
    }
    if (v == 0xF116) m_FPGA_BRAM4_p = base + kBram4;
  } else if (v == 0xF112 || v == 0xF117) {
    // The revision moves to its own member and the general one becomes 0, because tests such as
    // "revision 4 or later" refer to the other engines. Code that needs the distinction asks
    // IsOrvane as well.
    m_ov_revision = m_fpga_revision;
    m_fpga_revision = 0;
    std::snprintf(text, sizeof text, "Using Nand-OV FPGA (0x%X; revision %d)\n", v, m_ov_revision);
    api->EvtLogWrite(text);
    m_accelerated = true;
    if (v == 0xF112 && m_ov_revision < 2) {
      std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_ov_revision);
      ose::dbgprintf("%s\n", text);
      RaiseAssert(__LINE__, text);
      return 0;
    }
    if (v == 0xF117) m_FPGA_BRAM4_p = base + kBram4;
    // On these engines both page buffers are halves of one RAM, so the two addresses set earlier
    // are replaced together.
    m_FPGA_BRAM_p = base + kOvBram;
    m_FPGA_BRAM3_p = m_FPGA_BRAM_p + kOvHalfBytes;
  }
  // Any other version from 0x1000 up: a standard engine, no message.

  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
  LM_Phapi::SetFPGAAccessWS(-1);

  // The tests write the data, compare and select registers and then clear the engine RAMs, so
  // nothing prepared there earlier survives this call.
  if (m_accelerated) FPGARegisterTest();

  std::uint32_t value = 0;
  // A value that the host does not supply counts as 0, which turns the sector check off.
  if (!api->SFValueGet("Error bits allowed per sector", &value)) value = 0;
  if (value > 0xFF) {
    // The allowance is kept in eight bits: a larger value would silently become another one.
    std::snprintf(text, sizeof text, "Error bits allowed per sector = %u is out of range (0 to 255)\n", value);
    RaiseSetting(__LINE__, text);
    return 0;
  }
  m_err_bits_per_sector = static_cast<std::uint8_t>(value);
  // Errors can be assigned to sectors only from the engine's record RAM, so an allowance on an
  // engine without it is refused.
  if (m_err_bits_per_sector != 0 && m_FPGA_BRAM4_p == 0) {
    RaiseSetting(__LINE__,
                 "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    return 0;
  }
  if (m_err_bits_per_sector != 0)
    ose::dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_err_bits_per_sector);
  else
    ose::dbgprintf("Error Bits Checking for Sector Disabled\n");

  value = 0;
  if (!api->SFValueGet("sector structure for error bits", &value)) value = 0;
  // Structures other than 0 and 1 are accepted here, but GetBitErrStatus then assigns no errors to
  // rows.
  m_sector_structure = static_cast<std::uint8_t>(value);
  if (m_err_bits_per_sector != 0) {
    if (m_sector_structure == 0)
      ose::dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
    else if (m_sector_structure == 1)
      ose::dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
  }
  return 0;
}

// ---- Pins ----

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
  m_pin_ce = ce;
  m_pin_we = we;
  m_pin_oe = oe;
  m_pin_ale = ale;
  m_pin_cle = cle;
  // The masks and the pin map are built up with OR below, so they must start at zero; otherwise a
  // second call would keep the pins of the first.
  m_ctrl_line_mask = 0;
  m_strobe_flags = 0;
  Write32(m_PIN_MAP_REG, 0);

  m_api_p->CtrlPinsAssign(16, we, oe, ale, cle);

  if (m_legacy_mode) {
    LM_Phapi::SetNandLegacyMode(true);
    Write32(m_ctrl_reg_p, (Read32(m_ctrl_reg_p) | kCtrlLegacySet) & ~kCtrlLegacyClear);
    Write16(m_reg9_p, static_cast<std::uint16_t>(Read16(m_reg9_p) & ~kReg9LegacyClear));
    m_cle_mask = 0x10;
    m_ale_mask = 0x20;
    Write16(m_mode_reg_p, static_cast<std::uint16_t>(Read16(m_mode_reg_p) | kModeLegacyAdapter));
    m_ctrl_line_mask = 0xF0;
    m_strobe_flags = 0;
    // The legacy adapter has WE, OE, ALE and CLE on address lines 6, 7, 5 and 4.
    if (we != 166 || oe != 167 || ale != 165 || cle != 164) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, nullptr);
      return;
    }
  } else {
    // OE and WE reach the engine in one of two ways: as a strobe flag, or as an address line in
    // the control-line mask. With OE on 5 and WE on 186, the strobe flags are 0x1 and the line
    // mask gets bit 26. Both stay in members until SM_SetSwitchMask writes them out.
    if (oe == 5 || oe == 9) {
      m_strobe_flags |= 1u << 0;
    } else if (oe == 187) {
      // Replaces bits 0-11 and keeps bits 12-15. This has to come before the WE setting below,
      // whose 0x0100 lies inside the range cleared here.
      Write16(m_osc_reg_p, static_cast<std::uint16_t>((Read16(m_osc_reg_p) & ~0x0FFFu) | 0x0800u));
      m_ctrl_line_mask |= 1u << 27;
      Write32(m_PIN_MAP_REG, Read32(m_PIN_MAP_REG) | 1u << 22);
    } else {
      ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
      return;
    }
    if (we == 6 || we == 10) {
      m_strobe_flags |= 1u << 1;
    } else if (we == 186) {
      // Only bits 0-9 are replaced, so the 0x0800 set for OE on 187 stays. With both pins on
      // address lines the low twelve bits end up as 0x0900.
      Write16(m_osc_reg_p, static_cast<std::uint16_t>((Read16(m_osc_reg_p) & ~0x03FFu) | 0x0100u));
      m_ctrl_line_mask |= 1u << 26;
      Write32(m_PIN_MAP_REG, Read32(m_PIN_MAP_REG));  // WE on A26 needs no pin-map bit
    } else {
      ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
      return;
    }
    if (m_accelerated) {
      // The sequencer drives ALE and CLE on a fixed set of address lines.
      if (ale == 178) {
        m_ale_mask = 1u << 18;
      } else if (ale == 188) {
        m_ale_mask = 1u << 28;
        Write32(m_PIN_MAP_REG, Read32(m_PIN_MAP_REG) | 1u << 25);
      } else if (ale == 190) {
        m_ale_mask = 1u << 30;
        Write32(m_PIN_MAP_REG, Read32(m_PIN_MAP_REG) | 1u << 29);
      } else {
        ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
        return;
      }
      // ALE and CLE join the control-line mask, so the sequencer takes these lines over along with
      // any WE and OE lines. ALE on 178 and CLE on 177 add 0x40000 and 0x20000.
      m_ctrl_line_mask |= m_ale_mask;
      if (cle == 177) {
        m_cle_mask = 1u << 17;
      } else if (cle == 189) {
        m_cle_mask = 1u << 29;
        Write32(m_PIN_MAP_REG, Read32(m_PIN_MAP_REG) | 3u << 26);
      } else {
        ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        return;
      }
      m_ctrl_line_mask |= m_cle_mask;
    } else {
      // Without the sequencer any address line will do, since software alone moves it through
      // SetALE and SetCLE; the masks are not added to the control-line mask.
      m_ale_mask = GetAdxRegValue(ale);
      if (m_ale_mask == 0) {
        ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
        return;
      }
      m_cle_mask = GetAdxRegValue(cle);
      if (m_cle_mask == 0) {
        ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        return;
      }
    }
    // ALE and CLE static low, CE static high, WE and OE strobes of the engine.
    m_api_p->PinFunctionSet(ale, 1, 0);
    m_api_p->PinFunctionSet(cle, 1, 0);
    m_api_p->PinFunctionSet(ce, 1, 1);
    m_api_p->PinFunctionSet(we, 4, 1);
    m_api_p->PinFunctionSet(oe, 4, 1);
  }
  // Both lines end low in either mode. An unsupported pin returns before this point, leaving the
  // lines as they were and the masks only partly set.
  Write32(m_addr_reg_p, Read32(m_addr_reg_p) & ~m_cle_mask);
  Write32(m_addr_reg_p, Read32(m_addr_reg_p) & ~m_ale_mask);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
  if (m_legacy_mode && pin == 8) {
    // The adapter's CE lines are bits 0-3 of the address-line register, low = selected.
    if (level == PIN_LEVEL_LOW) {
      const std::uint32_t active = LM_Phapi::ActiveDUTMaskGet() & 0xFu;
      Write32(m_addr_reg_p, Read32(m_addr_reg_p) & ~active);
    } else if (level == PIN_LEVEL_HIGH) {
      Write32(m_addr_reg_p, Read32(m_addr_reg_p) | 0xFu);
    } else {
      RaiseSetting(__LINE__, nullptr);
    }
    return;
  }
  m_api_p->PinLevelSet(static_cast<int>(pin), static_cast<int>(level), 0, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, std::uint8_t socket_bits) {
  if (!IsDUTSpecificCESupported()) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  // Each pin owns a four-bit field with one bit per socket, and pins 4 and 8 share a field. Pin
  // 226 with sockets 0x3 changes bits 0x30.
  int shift;
  switch (static_cast<std::uint32_t>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default: ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr); return;
  }
  // One bit per socket: only DUT 1-4 exist, so higher bits would spill into the next field.
  const std::uint32_t bits = std::uint32_t{socket_bits & 0xFu} << shift;
  if (level == PIN_LEVEL_LOW)
    Write32(m_EXT_PIN_REG, Read32(m_EXT_PIN_REG) & ~bits);
  else if (level == PIN_LEVEL_HIGH)
    Write32(m_EXT_PIN_REG, Read32(m_EXT_PIN_REG) | bits);
  else
    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
  if (!IsDUTSpecificCESupported()) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  const std::uint16_t mode = Read16(m_skt_mode_reg_p);
  if (on) {
    // Each socket-mode bit tested here stands for one pin's field. Mode bits 2 and 3 together give
    // 0xF000F.
    std::uint32_t fields = 0;
    if (mode & (1u << 2)) fields |= 0xFu << 16;
    if (mode & (1u << 3)) fields |= 0xFu << 0;
    if (mode & (1u << 4)) fields |= 0xFu << 4;
    if (mode & (1u << 5)) fields |= 0xFu << 8;
    if (mode & (1u << 6)) fields |= 0xFu << 12;
    if (mode & (1u << 15)) fields |= 0xFu << 20;
    // The levels are written before the routing bit is set, so the enabled pins start out high
    // instead of at whatever the register held. Fields that are not enabled become 0.
    Write32(m_EXT_PIN_REG, fields);
    Write16(m_skt_mode_reg_p, static_cast<std::uint16_t>(Read16(m_skt_mode_reg_p) | kSktModeExtPins));
  } else {
    // Switching off changes only the routing bit; the levels stay in the register until the next
    // enable rewrites them.
    Write16(m_skt_mode_reg_p, static_cast<std::uint16_t>(mode & ~kSktModeExtPins));
  }
}

void NANDHardwareAPI::SetDataPins(std::uint16_t value, bool drive) {
  if (!m_legacy_mode) return;
  // WE is raised before the port cycle and is not lowered again here.
  Write32(m_addr_reg_p, Read32(m_addr_reg_p) | kAddrLineWe);
  Write32(m_ctrl_reg_p, Read32(m_ctrl_reg_p) | kCtrlDataPins);
  // Either way one port cycle takes place while the data-pin bit is set. In the read case the
  // value is thrown away, because the cycle itself is the purpose.
  if (drive)
    Write16(m_gang_port_p, value);
  else
    (void)Read16(m_gang_port_p);
  Write32(m_ctrl_reg_p, Read32(m_ctrl_reg_p) & ~kCtrlDataPins);
}

void NANDHardwareAPI::AddrWriteSet(const std::uint16_t bytes[4]) {
  for (int n = 0; n < 4; ++n) Write16(m_dut_data_reg_p[n], bytes[n]);
  // The caller's data selection is saved here and put back after the cycle, as later gang writes
  // depend on it.
  const std::uint16_t sel = Read16(m_dut_data_sel_reg_p);
  Write16(m_dut_data_sel_reg_p, 0xFFFF);
  Write32(m_addr_reg_p, Read32(m_addr_reg_p) | m_ale_mask);
  // One write makes a single address cycle for all four DUTs. The value 0 is not the address: each
  // DUT's own byte was loaded into its data register above. ALE is high around this write alone,
  // so neither the register loads nor the clean-up count as address cycles.
  Write16(m_gang_port_p, 0);
  Write32(m_addr_reg_p, Read32(m_addr_reg_p) & ~m_ale_mask);
  Write16(m_dut_data_sel_reg_p, sel);
  for (int n = 0; n < 4; ++n) Write16(m_dut_data_reg_p[n], 0);
}

void NANDHardwareAPI::SetCLE(bool high) {
  // Until InitPins has run the mask is 0, and the write below puts back the value just read.
  const std::uint32_t v = Read32(m_addr_reg_p);
  Write32(m_addr_reg_p, high ? v | m_cle_mask : v & ~m_cle_mask);
}

void NANDHardwareAPI::SetALE(bool high) {
  const std::uint32_t v = Read32(m_addr_reg_p);
  Write32(m_addr_reg_p, high ? v | m_ale_mask : v & ~m_ale_mask);
}

// ---- Defaults and sequencer parameters ----

void NANDHardwareAPI::SetFPGADefaults() {
  // This also clears the pin map, so InitPins has to run again before pins that need a map bit
  // work. The masks kept in the object are not touched.
  Write32(m_SM_CONFIG_REG, 0);
  Write32(m_SM_START_ADDR_REG, 0);
  Write32(m_SM_DATA_MASK_REG, 0);
  Write32(m_SM_CTRL_PIN_MASK_REG, 0);
  Write32(m_SM_STROBE_SEL_REG, 0);
  Write32(m_SM_START_ADDR_REG, 0);
  Write32(m_PIN_MAP_REG, 0);
  SM_Clear();
  if (IsDUTSpecificCESupported()) ExtPinEnable(false);
  // The read-back comes after SM_Clear, so it also shows that the reset left these registers at
  // zero.
  if (Read32(m_SM_CONFIG_REG) != 0 || Read32(m_SM_START_ADDR_REG) != 0 || Read32(m_SM_DATA_MASK_REG) != 0 ||
      Read32(m_SM_CTRL_PIN_MASK_REG) != 0 || Read32(m_SM_STROBE_SEL_REG) != 0 || Read32(m_PIN_MAP_REG) != 0)
    RaiseAssert(__LINE__, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
  if (p == nullptr) {
    RaiseAssert(__LINE__, "assert failed: p!=NULL");
    return;
  }
  // Five address bytes, the two-byte read command, an 8-bit bus and 3 wait states give 5 + 0x10 +
  // 0x300 + 0x3000 = 0x3315. Address bytes and wait states are cut to three bits, so they range
  // from 0 to 7.
  std::uint32_t cfg = p->num_addr_bytes & 7u;
  if (p->two_byte_read_cmd) cfg |= kCfgTwoCycleRead;
  if (p->data_width == 8) {
    cfg |= kCfgBus8;
    m_data_mask = 0xFF;
    m_sm_second_buf_offset = m_fpga_revision >= 4 ? 0x4000 : 0x1000;
    m_ov_half_offset = 0x2400;
  } else if (p->data_width == 16) {
    cfg |= kCfgBus16;
    m_data_mask = 0xFFFF;
    // This offset counts 16-bit words for the older engines: 0x800 words are the same 0x1000 bytes
    // that CopyData2BRAM uses for the second buffer before revision 4.
    m_sm_second_buf_offset = m_fpga_revision >= 4 ? 0x1000 : 0x800;
    // Half of the page RAM again, counted in 16-bit words: 0x1200 words are 0x2400 bytes.
    m_ov_half_offset = 0x1200;
  } else {
    RaiseAssert(__LINE__, "unsupported data width");
    return;
  }
  m_data_width = static_cast<std::uint8_t>(p->data_width);
  cfg |= (p->wait_states & 7u) << kCfgWaitStateShift;

  // The whole register is rewritten, so an interleaved-verify bit set earlier is lost;
  // SM_SetInterleavedVerify belongs after this call.
  Write32(m_SM_CONFIG_REG, cfg);
  // This write lands on the first word of the page RAM, so page data has to be copied in after
  // this method, not before it.
  Write32(m_FPGA_BRAM_p, 0);  // another bus cycle between the write and its read-back
  const std::uint32_t cfg_read = Read32(m_SM_CONFIG_REG);
  if (cfg_read != cfg) {
    RaiseAssert(__LINE__, "SM_COUNT_REG verify fail");
    return;
  }
  const std::uint32_t xfer = p->page_size & 0xFFFFu;
  // Each page start writes its own length to this register. The value here proves that the
  // register holds what is written and does not fix the length of later transfers.
  Write32(m_SM_START_ADDR_REG, xfer);
  Write32(m_FPGA_BRAM_p, 0);
  const std::uint32_t xfer_read = Read32(m_SM_START_ADDR_REG);
  if (xfer_read != xfer) {
    RaiseAssert(__LINE__, "m_SM_START_ADDR_REG verify fail");
    return;
  }
  ose::dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                 static_cast<int>(xfer_read & 0xFFFF), static_cast<int>(cfg_read & 7),
                 static_cast<int>(cfg_read >> 4 & 1), static_cast<int>(cfg_read >> kCfgWaitStateShift & 7));

  if (HasBusyPollDelay()) {
    Write32(m_SM_BUSYWAIT_REG, p->us_delay_busy_poll * kSeqClockMHz);
    ose::dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(Read32(m_SM_BUSYWAIT_REG)));
  } else if (p->us_delay_busy_poll != 0) {
    ose::dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                   static_cast<int>(p->us_delay_busy_poll));
  }
}

void NANDHardwareAPI::RestoreHWDefaults() {
  LM_Phapi::SetNandLegacyMode(false);
  LM_Phapi::SetFPGAAccessWS(-1);
  m_api_p->CtrlPinsModeSet(0);
  Write16(m_mode_reg_p, static_cast<std::uint16_t>(Read16(m_mode_reg_p) & ~kModeLegacyAdapter));
  // Standard engines have no sequencer to restore. The bus lines are handed back before the reset,
  // and SM_Clear may raise, which is why the destructor is allowed to throw.
  if (m_accelerated) {
    SM_ResetSwitchMask();
    SM_Clear();
  }
}

// ---- Self-tests ----

void NANDHardwareAPI::FPGARegisterTest() {
  ose::dbgprintf("FPGARegisterTest\n");
  // The seven registers in test order: compare, DUT 1-4 data, data select, register 9.
  const std::uint32_t regs[7] = {m_cmp_port_p,       m_dut_data_reg_p[0], m_dut_data_reg_p[1], m_dut_data_reg_p[2],
                                 m_dut_data_reg_p[3], m_dut_data_sel_reg_p, m_reg9_p};
  for (int r = 0; r < 7; ++r) s_reg_save[r] = Read16(regs[r]);

  int failure = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    for (int k = 0; k < 4; ++k) {
      // All seven registers are written before the first is read, each with a different table
      // entry, so a write that reaches the wrong register shows up as well.
      for (int r = 0; r < 7; ++r) Write16(regs[r], REG_TEST_PATTERN[k + r]);
      for (int r = 0; r < 7; ++r) {
        const std::uint16_t care = r == 6 ? 0x00FF : 0xFFFF;  // register 9: bits 0-7 only
        // The code is the register's place in the list plus one, so 3 means DUT 2 data. Testing
        // goes on after a mismatch, and the last one found is reported.
        if ((Read16(regs[r]) ^ REG_TEST_PATTERN[k + r]) & care) failure = r + 1;
      }
    }
    for (std::uint16_t& e : REG_TEST_PATTERN) e = static_cast<std::uint16_t>(e + 1);
  }

  // The old values go back before any raise, since a raise may not return.
  for (int r = 0; r < 7; ++r) Write16(regs[r], s_reg_save[r]);
  if (failure != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", failure);
    RaiseAssert(__LINE__, text);
    return;
  }
  // The RAM test runs only once the registers have passed.
  FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
  ose::dbgprintf("FPGATest_BRAM\n");
  const bool ov = IsOrvane();
  // Before revision 4 the second buffer lies inside the first and is covered by the first buffer's
  // test.
  const bool second = !ov && m_fpga_revision >= 4;
  // The pattern test copies the whole page RAM on an Orvane engine (4,608 words), more than the
  // 16 KB that serve the other engines.
  const std::uint32_t buf_words = ov ? OV_PAGE_RAM_SIZE / 4 : 0x4000 / 4;
  auto* buf = static_cast<std::uint32_t*>(m_api_p->HostBufGet(buf_words * 4));
  if (buf == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "FPGATest_BRAM: the host has no work buffer of %u bytes\n", buf_words * 4);
    RaiseSetting(__LINE__, text);
    return;
  }
  static constexpr std::uint32_t kPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                                0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
  for (std::uint32_t i = 0; i < buf_words; ++i) buf[i] = kPattern[i % 8];

  const std::uint32_t first_words = ov ? OV_PAGE_RAM_SIZE / 4 : PAGE_BUF_WORDS;
  int failure = 0;
  // The factor changes with each round, so a cell sees many different values. Round 0 writes zeros
  // to the first RAM, and the first failure ends the loop.
  for (std::uint32_t k = 0; k < 1000 && failure == 0; ++k) {
    if (ov) {
      if (!RamAddressPass(m_FPGA_BRAM_p, first_words, k)) failure = 2;
    } else {
      if (!RamAddressPass(m_FPGA_BRAM_p, PAGE_BUF_WORDS, k)) failure = 1;
      else if (second && !RamAddressPass(m_FPGA_BRAM3_p, PAGE_BUF_WORDS, k + 1)) failure = 2;
    }
  }
  for (int pass = 0; pass < 100 && failure == 0; ++pass) {
    if (ov) {
      RamWordsWrite(m_FPGA_BRAM_p, buf, first_words);
      if (!RamWordsEqual(m_FPGA_BRAM_p, buf, first_words)) failure = 3;
    } else {
      RamWordsWrite(m_FPGA_BRAM_p, buf, PAGE_BUF_WORDS);
      RamWordsWrite(m_FPGA_BRAM2_p, buf, 16);
      // The second RAM gets a different part of the buffer, and the RAMs are all written before
      // the compares begin, so overlapping RAMs would not match.
      if (second) RamWordsWrite(m_FPGA_BRAM3_p, buf + PAGE_BUF_WORDS, PAGE_BUF_WORDS);
      if (!RamWordsEqual(m_FPGA_BRAM_p, buf, PAGE_BUF_WORDS)) failure = 50;
      else if (!RamWordsEqual(m_FPGA_BRAM2_p, buf, 16)) failure = 51;
      else if (second && !RamWordsEqual(m_FPGA_BRAM3_p, buf + PAGE_BUF_WORDS, PAGE_BUF_WORDS)) failure = 52;
    }
    // Random steps give the next pass new data. The same buffer is both written and compared, so
    // the values need not be known in advance.
    for (std::uint32_t i = 0; i < buf_words; ++i) buf[i] += static_cast<std::uint32_t>(std::rand());
  }

  // The RAMs are cleared and the work buffer returned even after a failure, and before the raise,
  // which may not come back.
  RamClear(m_FPGA_BRAM_p, first_words);
  RamClear(m_FPGA_BRAM2_p, 16);
  if (second) RamClear(m_FPGA_BRAM3_p, PAGE_BUF_WORDS);
  m_api_p->HostBufFree(buf);
  if (failure != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", failure);
    RaiseAssert(__LINE__, text);
  }
}

// ---- Software data cycles ----
// Every element is one bus cycle, in buffer order, whatever the buffer's alignment.

namespace {

// The data cycles and the plain compare of both bus widths.
// Byte buffers go to the board in runs of cycles; 16-bit ones a cycle at a time.
void GangWriteRun(std::uint32_t port, const std::uint8_t* buf, std::uint32_t count) {
  // The 8-bit run must still make one 16-bit port cycle for each byte.
  board::Write16Run(port, buf, count);
}
void GangWriteRun(std::uint32_t port, const std::uint16_t* buf, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) Write16(port, buf[i]);
}

// Compare-register writes, each followed by a gang-port read, up to and including the first
// read with flags: the pairs made and that read's flags.
std::uint32_t CompareUntil(std::uint32_t cmp, std::uint32_t port, const std::uint8_t* buf, std::uint32_t count,
                           std::uint16_t* flags) {
  return static_cast<std::uint32_t>(board::Write16Read16Until(cmp, port, buf, count, flags));
}
// Stops right after the first flagged read: if the third of ten elements is flagged, the result is
// 3. Without a mismatch the result is the full count and the flags are 0, so callers must look at
// the flags and not at the count.
std::uint32_t CompareUntil(std::uint32_t cmp, std::uint32_t port, const std::uint16_t* buf, std::uint32_t count,
                           std::uint16_t* flags) {
  *flags = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Write16(cmp, buf[i]);
    *flags = Read16(port);
    if (*flags != 0) return i + 1;
  }
  return count;
}

template <typename T>
void GangWrite(const NANDHardwareAPI& api, const T* buf, std::uint32_t count) {
  GangWriteRun(api.m_gang_port_p, buf, count);
}

template <typename T>
std::uint16_t GangCompare(const NANDHardwareAPI& api, const T* buf, std::uint32_t count) {
  const std::uint32_t port = api.m_gang_port_p;
  const std::uint32_t cmp = api.m_cmp_port_p;
  std::uint32_t flags = 0;
  // Restarts behind each flagged element until the whole buffer has been compared. With ten
  // elements, flags 0x1 at index 2 and 0x4 at index 7, the runs are 3, 5 and 2 long and the result
  // is 0x5. Each run makes at least one pair, so the loop always advances.
  for (std::uint32_t i = 0; i < count;) {
    std::uint16_t f;
    i += CompareUntil(cmp, port, buf + i, count - i, &f);
    flags |= f;
  }
  return static_cast<std::uint16_t>(flags);
}

// The counting compare of both bus widths: `bits` is the mask of bits that count.
template <typename T>
std::uint16_t CountingCompare(const NANDHardwareAPI& api, const T* buf, std::uint32_t count, int allowed,
                              NANDHardwareAPI::ErrorCountRecord* records, std::uint32_t bits) {
  int counter[4] = {0, 0, 0, 0};
  const std::uint32_t port = api.m_gang_port_p;
  const std::uint32_t cmp = api.m_cmp_port_p;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t flags;
    // The minus one leaves the index on the flagged element for the record below; the loop's own
    // increment then moves past it. Without a flag the index ends on the last element.
    i += CompareUntil(cmp, port, buf + i, count - i, &flags) - 1;  // i: the word of the last read
    if (flags == 0) [[likely]]
      continue;
    for (int n = 0; n < 4; ++n) {
      // A DUT over its allowance is not counted further, so its record keeps the place where it
      // first went over. With an allowance of 0 that is the first word with a counted wrong bit.
      if (!(flags >> n & 1) || counter[n] > allowed) continue;
      // The compare register still holds the expected word, so XOR with the DUT's read-back leaves
      // the wrong bits. This has to happen before the next pair overwrites both values.
      const std::uint32_t x = Read16(cmp) ^ Read16(api.m_dut_readback_reg_p[n]);
      counter[n] += static_cast<int>(PopCount(x & bits));
      // Written once, when the count passes the allowance: element index in bits 0-23, count in
      // bits 24-31. Index 0x123 with 5 wrong bits gives 0x05000123. Entries of DUTs within the
      // allowance are not touched, so the caller has to preset them.
      if (records != nullptr && counter[n] > allowed)
        records[n] = (i & 0x00FFFFFFu) | (static_cast<std::uint32_t>(counter[n]) & 0xFFu) << 24;
    }
  }
  std::uint16_t mask = 0;
  for (int n = 0; n < 4; ++n)
    if (counter[n] > allowed) mask = static_cast<std::uint16_t>(mask | 1u << n);
  return mask;
}

}  // namespace

void NANDHardwareAPI::DataWriteBuff8(const std::uint8_t* buf, std::uint32_t count) { GangWrite(*this, buf, count); }

void NANDHardwareAPI::DataWriteBuff16(const std::uint16_t* buf, std::uint32_t count) { GangWrite(*this, buf, count); }

std::uint16_t NANDHardwareAPI::DataCompareBuff8(const std::uint8_t* buf, std::uint32_t count) {
  return GangCompare(*this, buf, count);
}

std::uint16_t NANDHardwareAPI::DataCompareBuff16(const std::uint16_t* buf, std::uint32_t count) {
  return GangCompare(*this, buf, count);
}

std::uint16_t NANDHardwareAPI::DataCompareBuff8(const std::uint8_t* buf, std::uint32_t count, int allowed,
                                                ErrorCountRecord* records) {
  return CountingCompare(*this, buf, count, allowed, records, 0xFF);
}

std::uint16_t NANDHardwareAPI::DataCompareBuff16(const std::uint16_t* buf, std::uint32_t count, int allowed,
                                                 ErrorCountRecord* records) {
  return CountingCompare(*this, buf, count, allowed, records, 0xFFFF);
}

std::uint32_t NANDHardwareAPI::GetBitErrStatus(std::uint8_t (*rows)[4], std::uint16_t spare_start,
                                               std::uint32_t rows_count) {
  const std::uint32_t value = Read32(m_BITERR_RESULT_REG);
  // The register holds one byte of error count per DUT. Without record RAM, an allowance or a row
  // table there is nothing to break down, and the caller gets the raw value.
  if (m_FPGA_BRAM4_p == 0 || value == 0 || m_err_bits_per_sector == 0 || rows == nullptr) return value;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet() & 0xFFu;
  std::uint32_t total = 0;
  for (int n = 0; n < 4; ++n)
    if (active >> n & 1) total += value >> (8 * n) & 0xFF;
  // Errors that belong to inactive DUTs alone are not broken down, though the raw value still
  // shows them.
  if (total == 0) return value;

  ose::dbgprintf("dwErrBRegValue = 0x%X\n", value);
  const std::uint32_t w = m_data_width / 8u;
  std::uint32_t sum = 0;
  // Reading stops once the records account for the active DUTs' total, so older entries behind
  // them are not picked up. The record limit ends the loop if the sums never meet.
  for (std::uint32_t idx = 0; idx < BITERR_RECORDS_MAX && sum < total; ++idx) {
    const std::uint32_t rec = Read32(m_FPGA_BRAM4_p + 4 * idx);
    ose::dbgprintf("ErrBRecord = 0x%X\n", rec);
    // The top half of a record is a position counted in bus words, and each of the low four hex
    // digits is one DUT's error count. Record 0x044C0020 means position 1100 with two errors on
    // DUT 2.
    const std::int64_t p = rec >> 16;
    bool counted = true;  // other sector structures change no row
    std::int64_t row = 0;
    if (m_sector_structure == 0) {
      // Sectors of 528 bytes follow each other without a gap: on an 8-bit bus, position 1100 falls
      // in row 2.
      row = p * w / 528;
    } else if (m_sector_structure == 1) {
      const std::int64_t b = p * w;
      // The main area counts in steps of 512 bytes and the spare area in steps of 16. On an 8-bit
      // bus with the spare area starting at 2048, position 1500 gives row 2 and position 2070
      // gives row 22 / 16 = 1.
      row = b < spare_start ? b / 512 : (p - spare_start) * w / 16;
    } else {
      counted = false;
    }
    for (int n = 0; n < 4; ++n) {
      const std::uint32_t c = rec >> (4 * n) & 0xF;
      if (!(active >> n & 1) || c == 0) continue;
      // Added even when no row is updated, because the loop ends on this sum.
      sum += c;
      if (!counted) continue;
      if (row < 0 || row >= static_cast<std::int64_t>(rows_count)) {
        // A record the engine places outside the page would count into memory past the rows.
        char text[112];
        std::snprintf(text, sizeof text, "GetBitErrStatus: bit-error record 0x%X lies outside the %u sectors",
                      rec, rows_count);
        RaiseAssert(__LINE__, text);
        return value;
      }
      // Counts are added to what the table already holds, so the caller has to clear it first.
      rows[row][n] = static_cast<std::uint8_t>(rows[row][n] + c);
    }
  }
  return value;
}

// ---- Page sequencer ----

void NANDHardwareAPI::SM_Clear() {
  ControlSet(kCtrlReset);
  // Hold the reset for one tick of the free-running counter; a counter that never moves is a
  // board fault, not a reason to hang.
  const std::uint16_t start = Read16(TICK_COUNTER);
  std::uint32_t reads = 0;
  // The difference is cut to 16 bits, so a counter that wraps still works: from 0xFFFF to 0x0000
  // is a step of 1.
  while (static_cast<std::uint16_t>(Read16(TICK_COUNTER) - start) == 0) {
    if (++reads >= kTickWaitReads) {
      RaiseAssert(__LINE__, "SM_Clear: tick counter does not advance");
      return;
    }
  }
  // Ends the reset and also drops the other control bits, the data-input selection among them, so
  // SM_SetSwitchMask has to come after this call.
  Write32(m_SM_CTRL_REG, 0);
  Write32(m_SM_START_ADDR_REG, 0);
  // The reset must also have emptied the compare and bit-error results; a leftover would be taken
  // for a failure of the next page.
  const std::uint32_t ctrl = Read32(m_SM_CTRL_REG);
  if (ctrl & kCtrlBusy) {
    RaiseAssert(__LINE__, "Clear: SM busy fail");
  } else if (ctrl != 0) {
    RaiseAssert(__LINE__, "Clear: SM reset failed");
  } else if (Read32(SM_COMP_Q_REG) != 0) {
    RaiseAssert(__LINE__, "Clear: Compare result reset failed");
  } else if (Read32(m_BITERR_RESULT_REG) != 0) {
    RaiseAssert(__LINE__, "Clear: BitError result reset failed");
  }
}

void NANDHardwareAPI::SM_SetNandAddr(const std::uint32_t record[5], bool second) {
  const std::uint32_t slot = m_FPGA_BRAM2_p + (second ? ADDR_SLOT2_OFFSET : 0);
  for (std::uint32_t k = 0; k < ADDR_SLOT_WORDS; ++k) Write32(slot + 4 * k, record[k]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
  const std::uint32_t v = Read32(m_SM_CONFIG_REG);
  Write32(m_SM_CONFIG_REG, on ? v | kCfgInterleavedVerify : v & ~kCfgInterleavedVerify);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
  // From here the sequencer drives the lines in these masks. InitPins and SM_InitNandParameters
  // must have run before, since the masks they compute start out as 0.
  Write32(m_SM_DATA_MASK_REG, m_data_mask);
  Write32(m_SM_CTRL_PIN_MASK_REG, m_ctrl_line_mask);
  Write32(m_SM_STROBE_SEL_REG, m_strobe_flags);
  OV_DataInputSel(input);
  OV_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
  // Zero masks give the bus back to software cycles; SM_OwnsBus tests these same three registers.
  Write32(m_SM_DATA_MASK_REG, 0);
  Write32(m_SM_CTRL_PIN_MASK_REG, 0);
  Write32(m_SM_STROBE_SEL_REG, 0);
  OV_DataInputSel(0);
  OV_SetBRAM_Mux(0);
}

// Asks the hardware and not the object's masks, which keep their values after the bus has been
// given back.
bool NANDHardwareAPI::SM_OwnsBus() {
  return Read32(m_SM_DATA_MASK_REG) != 0 || Read32(m_SM_CTRL_PIN_MASK_REG) != 0 || Read32(m_SM_STROBE_SEL_REG) != 0;
}

void NANDHardwareAPI::CopyData2BRAM(const std::uint8_t* src, bool second, std::uint32_t bytes) {
  std::uint32_t dst = m_FPGA_BRAM_p;
  std::uint32_t room = IsOrvane() ? kOvHalfBytes : kPageBufBytes;
  if (second) {
    if (m_fpga_revision >= 4 || IsOrvane()) {
      dst = m_FPGA_BRAM3_p;
    } else {
      dst = m_FPGA_BRAM_p + kRev3SecondBufOffset;
      // The second buffer ends where the first one does, so only the remainder after the offset is
      // free.
      room = kPageBufBytes - kRev3SecondBufOffset;
    }
  }
  if (bytes > room) {
    char text[96];
    std::snprintf(text, sizeof text, "CopyData2BRAM: %u bytes do not fit the %u-byte page buffer", bytes, room);
    // An oversized page is refused as a whole and nothing is copied.
    RaiseAssert(__LINE__, text);
    return;
  }
  // Exactly `bytes` from the source: the page buffer's tail past them is not part of the page.
  board::CopyTo(dst, src, bytes);
}

void NANDHardwareAPI::SM_DataWriteBuff8(std::uint32_t words, bool second) {
  std::uint32_t xfer = words & 0xFFFFu;
  // On a revision 4 engine with an 8-bit bus, 2,112 words from the second buffer give 0x840 +
  // 0x20000000 + 0x40000000 = 0x60000840.
  if (second) xfer += kXferSecondBuf + (m_sm_second_buf_offset << 16);
  Write32(m_SM_START_ADDR_REG, xfer);
  if (IsOrvane()) Write32(m_OV_BRAM_ADDR_REG, second ? m_ov_half_offset : 0);
  // The start bit comes last, because length and buffer must be in place when the engine begins.
  // The call does not wait; SM_ProgData_GetResult collects the outcome.
  ControlSet(kCtrlStartProgram);
}

int NANDHardwareAPI::SM_DataCompareBuff8(std::uint32_t words, bool second, bool mode_a) {
  std::uint32_t xfer = words & 0xFFFFu;
  if (second) xfer += kXferSecondBuf + (m_sm_second_buf_offset << 16);
  Write32(m_SM_START_ADDR_REG, xfer);
  if (IsOrvane()) Write32(m_OV_BRAM_ADDR_REG, second ? m_ov_half_offset : 0);
  ControlSet(mode_a ? kCtrlStartCompareA : kCtrlStartCompareB);
  // The 0 says nothing about the compare, which is still to be collected with
  // SM_VerData_GetResult.
  return 0;
}

std::uint8_t NANDHardwareAPI::SM_ProgData_GetResult() {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < kProgResultPolls; ++i) {
    v = Read32(m_SM_CTRL_REG);
    if ((v & kCtrlStatusMask) == 0) return 0;
  }
  std::uint8_t code;
  if (v & kCtrlBusy) {
    code = 0xFF;
    ose::dbgprintf("ProgData_GetResult: SM timeout\n");
  } else if (v & kCtrlDutTimeout) {
    const std::uint32_t t = v & kCtrlDutTimeout;
    // The DUT mask is repeated in both halves of the byte: timeouts on DUT 1 and 2 read as 0x30
    // and come back as 0x33.
    code = static_cast<std::uint8_t>(t >> 4 | t);
    ose::dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", t >> 4);
  } else {
    ose::dbgprintf("ProgData_GetResult: unexpected failure \n");
    code = 0xFF;
  }
  // The reset pulse stops an operation that did not finish, after its status has been read and
  // decoded.
  ResetPulse();
  return code;
}

std::uint8_t NANDHardwareAPI::SM_VerData_GetResult() {
  std::uint32_t v = 0;
  bool done = false;
  for (std::uint32_t i = 0; i < kVerResultPolls; ++i) {
    v = Read32(m_SM_CTRL_REG);
    if ((v & kCtrlStatusMask) == 0) {
      done = true;
      break;
    }
  }
  std::uint32_t result;
  if (done) {
    result = Read32(SM_COMP_Q_REG);
  } else {
    std::uint32_t code;
    if (v & kCtrlBusy) {
      code = 0xFF;
      ose::dbgprintf("VerData_GetResult: SM timeout\n");
    } else if (v & kCtrlDutTimeout) {
      const std::uint32_t t = v & kCtrlDutTimeout;
      code = t >> 4 | t;
      ose::dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", t >> 4);
    } else {
      ose::dbgprintf("VerData_GetResult: unexpected failure \n");
      code = 0xFF;
    }
    // Compare results are added to the timeout code, and read before the reset so that mismatches
    // found up to then are kept.
    result = code | Read32(SM_COMP_Q_REG);
    ResetPulse();
    // A second read picks up result bits that appear after the first one.
    result |= Read32(SM_COMP_Q_REG);
  }
  // Valid results fit in eight bits. If the raise comes back, the value is cut to its low byte.
  if (result > 0xFF) {
    ose::dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
    RaiseAssert(__LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
  }
  return static_cast<std::uint8_t>(result);
}

// ---- Streaming control register ----

void NANDHardwareAPI::OV_SetBRAM_Mux(int mux) {
  const std::uint32_t v = Read32(m_OV_MS_CTRL_REG) & ~kMsMuxMask;
  // The field is cleared before the argument is checked, so an unsupported value leaves the
  // selection at 0.
  Write32(m_OV_MS_CTRL_REG, v);
  if (mux == 2) {
    Write32(m_OV_MS_CTRL_REG, v | kMsMux2);
  } else if (mux != 0) {
    RaiseAssert(__LINE__, "assert failed: false");
  }
}

void NANDHardwareAPI::OV_DataInputSel(int input) {
  if (input == 0) {
    ControlClear(kCtrlDataInput);
  } else if (input == 1) {
    ControlSet(kCtrlDataInput);
  } else {
    RaiseAssert(__LINE__, "assert failed: false");
  }
}

void NANDHardwareAPI::OV_MassStorageSetAddrWrapMode(int wrap) {
  const std::uint32_t v = Read32(m_OV_MS_CTRL_REG);
  Write32(m_OV_MS_CTRL_REG, wrap != 0 ? v | kMsWrap : v & ~kMsWrap);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
  // 16 pages are stored as 15, giving 0x0F000000. Values outside 1 to 64 are cut to the field's
  // six bits, so 65 would be stored like 1.
  const std::uint32_t n = static_cast<std::uint32_t>(pages - 1) << kMsPagesShift & kMsPagesMask;
  Write32(m_OV_MS_CTRL_REG, (Read32(m_OV_MS_CTRL_REG) & ~kMsPagesMask) | n);
}

void NANDHardwareAPI::OV_Reset() {
  OV_MassStorageSetAddrWrapMode(0);
  SM_ResetSwitchMask();
  SD_MassStorageSetNumPages(16);
}

// ---- Streaming: the loader and the sequencer working from the ring buffer ----

namespace {

constexpr std::uint32_t kMsBusy = 1u << 10;
constexpr std::uint32_t kMsErrors[3] = {1u << 11, 1u << 12, 1u << 13};
constexpr std::uint32_t kMsCurrentBuf = 1u << 14;
constexpr std::uint32_t kMsStart = 1u << 17;
constexpr std::uint32_t kMsWaitReads = 750000;
constexpr std::uint32_t kMsAddrBusyReads = 10;
constexpr std::uint32_t kMsAddrCheckReads = 10000;
// A difference in the lowest three bits does not count as a mismatch in OV_MassStorageSetBRAMAddr.
constexpr std::uint32_t kMsAddrCheckMask = ~std::uint32_t{7};  // bits 3-31 read back

}  // namespace

void NANDHardwareAPI::OV_StartOp(DEV_OP_E op, std::uint32_t words, std::uint32_t ring_offset, bool mode_a,
                                 bool set_counts, bool second) {
  // Checked before anything is written, since the registers below belong to the running operation.
  if (Read32(m_SM_CTRL_REG) & kCtrlBusy) {
    RaiseAssert(__LINE__, "OV_StartOp: SM is busy!");
    return;
  }
  std::uint32_t start;
  if (op == AlgorithmTypes::PROGRAM) {
    start = kCtrlStartProgram;
  } else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANKCHECK) {
    start = mode_a ? kCtrlStartCompareA : kCtrlStartCompareB;
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "OV_StartOp: operation %d has no sequencer start", static_cast<int>(op));
    RaiseAssert(__LINE__, text);
    return;
  }
  const bool wide = m_data_width == 16;
  if (set_counts) {
    // The counters take bytes: 1,056 words on a 16-bit bus are entered as 2,112.
    const std::uint32_t n = wide ? words * 2 : words;
    Write32(m_OV_COUNT_A_REG, n);
    Write32(m_OV_COUNT_B_REG, n);
  }
  // Unlike SM_DataWriteBuff8, this adds no buffer offset for the second buffer; the data position
  // goes into the RAM address register below.
  Write32(m_SM_START_ADDR_REG, (words & 0xFFFFu) | (second ? kXferSecondBuf : 0));
  const std::uint32_t at = ring_offset % OV_RING_SIZE;
  // The address counts bus words, so byte 0x1000 of the ring is 0x1000 on an 8-bit bus and 0x800
  // on a 16-bit one.
  Write32(m_OV_BRAM_ADDR_REG, wide ? at / 2 : at);
  ControlSet(start);
}

void NANDHardwareAPI::OV_CopyBRAMBuffer(void* dst, std::uint32_t bytes, std::uint32_t ring_offset, bool set_counts) {
  if (bytes % 4 != 0) {
    RaiseAssert(__LINE__, "assert failed: (nBytes%4)==0");
    return;
  }
  if (ring_offset % 4 != 0) {
    RaiseAssert(__LINE__, "assert failed: (byte_addr%4)==0");
    return;
  }
  if (set_counts) {
    Write32(m_OV_COUNT_A_REG, bytes);
    Write32(m_OV_COUNT_B_REG, bytes);
  }
  auto* out = static_cast<std::uint8_t*>(dst);
  std::uint32_t at = ring_offset % OV_RING_SIZE;
  while (bytes != 0) {
    // A run ends at the ring's end and the next continues at its start. Reading 0x300 bytes from
    // 0x100 before the end takes 0x100 bytes, then 0x200 from offset 0.
    const std::uint32_t run = bytes < OV_RING_SIZE - at ? bytes : OV_RING_SIZE - at;
    board::CopyFrom(out, OV_RING_BUFFER + at, run);
    out += run;
    bytes -= run;
    at = (at + run) % OV_RING_SIZE;
  }
}

int NANDHardwareAPI::OV_MassStorageGetCurrentBRAMBuffer() {
  return (Read32(m_OV_MS_CTRL_REG) & kMsCurrentBuf) != 0 ? 1 : 0;
}

void NANDHardwareAPI::OV_MassStorageSetBRAMAddr(std::uint32_t addr) {
  if (Read32(m_OV_MS_CTRL_REG) & kMsBusy) {
    RaiseSetting(__LINE__, "SM_BUSY\n");
    return;
  }
  // The register takes twice the given address, so 0x1000 is written as 0x2000.
  const std::uint32_t value = addr * 2;
  Write32(m_OV_MS_BRAM_ADDR_REG, value);
  char text[32];
  // The loader must also stay idle just after the write; one of ten reads showing busy counts as
  // an error.
  for (std::uint32_t i = 0; i < kMsAddrBusyReads; ++i) {
    if (Read32(m_OV_MS_CTRL_REG) & kMsBusy) {
      std::snprintf(text, sizeof text, "SM_BUSY: i=%03u\n", i);
      RaiseSetting(__LINE__, text);
      return;
    }
  }
  // Each of these reads has to match, so a value that is right at first and changes later is
  // caught too.
  for (std::uint32_t i = 0; i < kMsAddrCheckReads; ++i) {
    if ((Read32(m_OV_MS_BRAM_ADDR_REG) ^ value) & kMsAddrCheckMask) {
      std::snprintf(text, sizeof text, "i=%03u\n", i);
      RaiseSetting(__LINE__, text);
      return;
    }
  }
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
  const std::uint32_t v = Read32(m_OV_MS_CTRL_REG);
  if (v & kMsBusy) {
    RaiseSetting(__LINE__, nullptr);
    return;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(pages - 1) << kMsPagesShift & kMsPagesMask;
  // Page count and start bit go out in one write, so the load begins with the new count.
  Write32(m_OV_MS_CTRL_REG, (v & ~kMsPagesMask) | n | kMsStart);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool second_buffer) {
  const std::uint32_t v = Read32(m_OV_MS_CTRL_REG);
  // The buffer is chosen in one write and the load started by the next, so the choice is in place
  // first. The page count stays as last set. The argument's type picks the overload: passing 1
  // loads one page, passing true loads the second buffer.
  Write32(m_OV_MS_CTRL_REG, second_buffer ? v | kMsCurrentBuf : v & ~kMsCurrentBuf);
  Write32(m_OV_MS_CTRL_REG, Read32(m_OV_MS_CTRL_REG) | kMsStart);
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
  // With a host whose raise returns, waiting starts over with a fresh set of reads; the loop ends
  // when the loader is idle or no host is present.
  for (;;) {
    bool idle = false;
    for (std::uint32_t i = 0; i < kMsWaitReads && !idle; ++i) idle = (Read32(m_OV_MS_CTRL_REG) & kMsBusy) == 0;
    if (idle) break;
    RaiseSetting(__LINE__, nullptr);
    // Only a raise without a host comes back; with nobody to report to, stop waiting.
    if (m_api_p == nullptr) return;
  }
  // The error bits are looked at only after the loader has gone idle. The first one found is
  // raised, and the raise does not say which it was.
  const std::uint32_t v = Read32(m_OV_MS_CTRL_REG);
  for (std::uint32_t bit : kMsErrors) {
    if (v & bit) {
      RaiseSetting(__LINE__, nullptr);
      return;
    }
  }
}
