#include "frame/LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board_access.h"
#include "host/ProgAPI.h"
#include "ose/ose.h"

namespace {

constexpr const char* kFile = "..\\LM_Phapi";

// Host resource ids of the registers the service layer keeps.
constexpr int kResSocketMode = 5;
constexpr int kResSocketCtrl = 6;
constexpr int kResControl = 8;
constexpr int kResFpgaVersion = 12;
constexpr int kResOscillator = 21;
constexpr int kResMode = 26;

// Socket-control register.
constexpr std::uint16_t kSktCtrlDutMask = 0xF000;
constexpr int kSktCtrlDutShift = 12;
constexpr std::uint16_t kSktCtrlReadDut = 0x0300;
constexpr int kSktCtrlReadDutShift = 8;
constexpr std::uint16_t kSktCtrlByteSwap = 0x0800;
// Socket-mode register.
constexpr std::uint16_t kSktModeSingle = 0x0200;
constexpr std::uint16_t kSktModeGangWs = 0x0080;
constexpr std::uint16_t kSktModeOscillator = 0x1000;
// Engine mode register.
constexpr std::uint16_t kModeLegacy = 0x0010;
constexpr std::uint16_t kModeAddrShift = 0x0002;
constexpr std::uint16_t kModeAddrShift32 = 0x0400;
// Control and oscillator registers.
constexpr std::uint32_t kCtrlOscOff = 0x80000000u;
constexpr std::uint32_t kOscFreqMask = 0x00FF0000u;
constexpr int kOscFreqShift = 16;
// Scope-pin register: the socket-control register's address with the low half 0x000C.
constexpr std::uint32_t kScopeRegLow = 0x000C;
constexpr std::uint16_t kScopePin = 0x0080;

// Processor memory controller: base register n at 0x100 + 8n, option register n at 0x104 + 8n
// of the internal register block; the FPGA's chip select has base address field 0xFA4.
constexpr std::uint32_t kBrOffset = 0x100;
constexpr std::uint32_t kOrOffset = 0x104;
constexpr std::uint32_t kFpgaBankBase = 0xFA4;
constexpr std::uint32_t kOrScyMask = 0x000000F0u;  // cycle length: the wait states
constexpr int kOrScyShift = 4;
constexpr std::uint32_t kOrPatchBit = 0x00008000u;

std::uint32_t MemCtrlBase() { return board::ImmrGet() & 0xFFFF0000u; }
std::uint32_t BrAddr(int bank) { return MemCtrlBase() + kBrOffset + 8u * static_cast<std::uint32_t>(bank); }
std::uint32_t OrAddr(int bank) { return MemCtrlBase() + kOrOffset + 8u * static_cast<std::uint32_t>(bank); }

void Set16(std::uint32_t addr, std::uint16_t bits, bool on) {
  std::uint16_t v = board::Read16(addr);
  board::Write16(addr, on ? static_cast<std::uint16_t>(v | bits) : static_cast<std::uint16_t>(v & ~bits));
}

// Bounded copy: always terminated, cut to the buffer.
void CopyBounded(char* dst, std::size_t dst_size, const char* src) {
  if (dst_size == 0) return;
  std::size_t n = src != nullptr ? strnlen(src, dst_size - 1) : 0;
  if (n != 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Allocation tracking (lives for the module's life; freed by the static destructor).
struct MallocRecord {
  void* p;
  int line;
  char file[LM_Phapi::MALLOC_FILE_MAX + 1];
};
constexpr std::size_t kMallocMax = 0xFFFF;
MallocRecord** MallocInfo = nullptr;
std::uint16_t MallocCount = 0;
std::size_t MallocCapacity = 0;

void MallocInfoFree() {
  for (std::uint16_t i = 0; i < MallocCount; ++i) delete MallocInfo[i];
  delete[] MallocInfo;
  MallocInfo = nullptr;
  MallocCount = 0;
  MallocCapacity = 0;
}

// Running millisecond clock across wraps of the 32-bit microsecond clock.
std::uint32_t clock_last = 0;
std::uint32_t clock_carry_ms = 0;

// Runs before the main process (and before any scheme registration reaches the service layer)
// and frees the tracking list at unload.
struct StaticSetup {
  StaticSetup() { LM_Phapi::StaticInit(); }
  ~StaticSetup() { MallocInfoFree(); }
};

}  // namespace

// Class-wide state (kept for the module's life).
bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
alignas(std::max_align_t) std::uint8_t LM_Phapi::KqHeapBuff[LM_Phapi::KQ_HEAP_SIZE];
std::uint8_t* LM_Phapi::pKqElements[LM_Phapi::KQ_MAX_ELEMENTS + 1] = {};
std::uint32_t LM_Phapi::pKQCurPtrNum = 0;
void (*LM_Phapi::InitializeCallBacks[LM_Phapi::MAX_INIT_CALLBACKS])() = {};
int LM_Phapi::nNumInitCB = 0;
char LM_Phapi::m_print_buf[LM_Phapi::PRINT_BUF_SIZE] = {};
bool LM_Phapi::m_construction_active = false;
bool LM_Phapi::m_construction_failed = false;

LM_Phapi theLM_Phapi;

static StaticSetup lm_phapi_static_setup;

void LM_Phapi::StaticInit() {
  MallocInfoFree();
  m_initialized = false;
  m_flashapi_p = nullptr;
  m_BBMgr_p = nullptr;
  for (auto& e : pKqElements) e = nullptr;
  pKQCurPtrNum = 0;
  for (auto& cb : InitializeCallBacks) cb = nullptr;
  nNumInitCB = 0;
  m_print_buf[0] = '\0';
  m_construction_active = false;
  m_construction_failed = false;
  clock_last = 0;
  clock_carry_ms = 0;

  theLM_Phapi.m_ws_default = 8;
  theLM_Phapi.m_board_type = 0;
  theLM_Phapi.m_skt_ctrl_reg_p = 0;
  theLM_Phapi.m_skt_mode_reg_p = 0;
  theLM_Phapi.m_ctrl_reg_p = 0;
  theLM_Phapi.m_osc_reg_p = 0;
  theLM_Phapi.m_mode_reg_p = 0;
  theLM_Phapi.m_fpga_ver_reg_p = 0;
  theLM_Phapi.m_scope_reg_p = 0;
  theLM_Phapi.m_single_port_p = 0;
  theLM_Phapi.m_gang_port_p = 0;
  theLM_Phapi.m_cmp_port_p = 0;
  theLM_Phapi.m_cmp_mask_p = 0;
  theLM_Phapi.m_debug_msgs = false;
  for (auto& f : theLM_Phapi.m_fail_status) f = {AlgorithmTypes::NO_OPERATION, 0};
}

// ---- Registration and set-up ----

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
  if (api == nullptr) return;
  m_flashapi_p = api;
  if (!m_initialized) Initialize();
}

void LM_Phapi::Initialize() {
  FlashProgAPI* host = m_flashapi_p;
  if (host == nullptr) return;
  LM_Phapi& s = theLM_Phapi;

  s.m_skt_ctrl_reg_p = host->ResourceAddrGet(kResSocketCtrl);
  s.m_skt_mode_reg_p = host->ResourceAddrGet(kResSocketMode);
  s.m_mode_reg_p = host->ResourceAddrGet(kResMode);
  s.m_fpga_ver_reg_p = host->ResourceAddrGet(kResFpgaVersion);
  s.m_scope_reg_p = (s.m_skt_ctrl_reg_p & 0xFFFF0000u) | kScopeRegLow;

  s.m_single_port_p = host->SinglePortAddrGet();
  s.m_gang_port_p = host->GangPortAddrGet();
  s.m_cmp_port_p = host->ComparePortAddrGet();
  s.m_cmp_mask_p = host->CompareMaskAddrGet();
  s.m_ctrl_reg_p = host->ResourceAddrGet(kResControl);
  s.m_osc_reg_p = host->ResourceAddrGet(kResOscillator);

  if ((board::Read32(BrAddr(3)) >> 20) == kFpgaBankBase) {
    s.m_board_type = 1;
    s.m_ws_default = (board::Read32(OrAddr(3)) & kOrScyMask) >> kOrScyShift;
  } else if ((board::Read32(BrAddr(0)) >> 20) == kFpgaBankBase) {
    s.m_board_type = 2;
    s.m_ws_default = (board::Read32(OrAddr(0)) & kOrScyMask) >> kOrScyShift;
  } else {
    s.m_board_type = 0;
    ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
  }

  std::uint32_t value = 0;
  if (host->SFValueGet("Debug Messages in Eventlog", &value) != 0) s.m_debug_msgs = value != 0;

  SocketFailStatusClear();
  m_initialized = true;

  for (int i = 0; i < nNumInitCB; ++i) {
    ose::dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
    InitializeCallBacks[i]();
  }
}

void LM_Phapi::InitCallbackSet(void (*callback)()) {
  if (callback == nullptr) return;  // nothing to run at Initialize
  if (nNumInitCB >= MAX_INIT_CALLBACKS) {
    ose::dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    return;
  }
  InitializeCallBacks[nNumInitCB++] = callback;
}

// ---- Error raising ----

void LM_Phapi::ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* msg) {
  if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionRaise(code, line, file, msg);
  if (msg != nullptr) {
    ose::dbgprintf("Error at %s line %d: %s\n", file != nullptr ? file : "", line, msg);
  } else {
    ose::dbgprintf("Error at %s line %d\n", file != nullptr ? file : "", line);
  }
  if (m_construction_active) m_construction_failed = true;
}

void LM_Phapi::ConstructionBegin() {
  m_construction_active = true;
  m_construction_failed = false;
}

bool LM_Phapi::ConstructionEnd() {
  m_construction_active = false;
  return !m_construction_failed;
}

bool LM_Phapi::ConstructionFailed() { return m_construction_failed; }

// ---- Sockets and failure records ----

unsigned char LM_Phapi::ActiveDUTMaskGet() {
  const std::uint32_t reg = theLM_Phapi.m_skt_ctrl_reg_p;
  if (reg == 0) return 0;  // no host yet: no socket is active
  return static_cast<unsigned char>((board::Read16(reg) & kSktCtrlDutMask) >> kSktCtrlDutShift);
}

void LM_Phapi::SocketFailStatusSet(DEV_OP_E op, unsigned char mask, std::uint64_t address) {
  // DUT 1 to 4 only, whatever higher bits the mask carries.
  for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
    if ((mask & (1u << dut)) != 0) theLM_Phapi.m_fail_status[dut] = {op, address};
  }
}

void LM_Phapi::SocketFailStatusClear() {
  for (auto& f : theLM_Phapi.m_fail_status) f = {AlgorithmTypes::NO_OPERATION, 0};
}

void LM_Phapi::SocketFailStatusGet(int index, DEV_OP_E& op, std::uint64_t& address) {
  const int nDUT = index;
  if (!(nDUT >= 0)) {
    ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
    return;
  }
  if (!(nDUT < MAX_SOCKET_NUM)) {
    ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    return;
  }
  op = theLM_Phapi.m_fail_status[nDUT].op;
  address = theLM_Phapi.m_fail_status[nDUT].address;
}

// ---- Board registers ----

void LM_Phapi::SetFPGAAccessWS(int ws) {
  LM_Phapi& s = theLM_Phapi;
  if (s.m_board_type == 0) {
    ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
    return;
  }
  if (ws == -1) {
    ws = static_cast<int>(s.m_ws_default);
  } else if (ws < 0 || ws > 15) {
    ExceptionThrow(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  const int bank = s.m_board_type == 1 ? 3 : 0;
  const std::uint32_t or_addr = OrAddr(bank);
  std::uint32_t v = board::Read32(or_addr);
  v = (v & ~kOrScyMask) | (static_cast<std::uint32_t>(ws) << kOrScyShift);
  board::Write32(or_addr, v);
  if (s.m_board_type == 1) {
    v = board::Read32(or_addr);
    if ((v & kOrPatchBit) != 0) {
      ose::dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
      board::Write32(or_addr, v & ~kOrPatchBit);
    }
  }
}

void LM_Phapi::SetNandLegacyMode(bool on) { Set16(theLM_Phapi.m_mode_reg_p, kModeLegacy, on); }

// ---- Aligned buffer pool ----

void* LM_Phapi::AlignedBufGet(unsigned int size) {
  if (pKQCurPtrNum == 0) {
    const auto start = reinterpret_cast<std::uintptr_t>(KqHeapBuff);
    pKqElements[0] = KqHeapBuff + (((start + 3u) & ~std::uintptr_t{3}) - start);
  }
  if (pKQCurPtrNum >= KQ_MAX_ELEMENTS) {
    ExceptionThrow(ERR_ALIGNED_BUF_FULL, __LINE__, kFile, "too many elements allocated");
    return nullptr;  // only without a host: nothing is handed out
  }
  if (size == 0) size = 1;
  std::uint8_t* const buf = pKqElements[pKQCurPtrNum];
  const std::size_t used = static_cast<std::size_t>(buf - KqHeapBuff);
  const std::size_t end = used + size;
  if (end > KQ_HEAP_SIZE) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", static_cast<int>(size));
    ExceptionThrow(ERR_ALIGNED_BUF_FULL, __LINE__, kFile, msg);
    return nullptr;
  }
  // The pool's size is a multiple of 4, so the rounded end stays inside it.
  pKqElements[pKQCurPtrNum + 1] = KqHeapBuff + ((end + 3u) & ~std::size_t{3});
  ++pKQCurPtrNum;
  return buf;
}

void LM_Phapi::AlignedBufFree(void*) {
  if (pKQCurPtrNum > 0) --pKQCurPtrNum;
}

// ---- Board services nothing calls yet ----

std::uint16_t LM_Phapi::FPGAVerGet() {
  return static_cast<std::uint16_t>(board::Read32(theLM_Phapi.m_fpga_ver_reg_p) & 0xFFFFu);
}

void LM_Phapi::EnableHWByteSwap(bool on) { Set16(theLM_Phapi.m_skt_ctrl_reg_p, kSktCtrlByteSwap, on); }

void LM_Phapi::EnableAddressShift(bool on) {
  const bool swap = (board::Read16(theLM_Phapi.m_skt_ctrl_reg_p) & kSktCtrlByteSwap) != 0;
  Set16(theLM_Phapi.m_mode_reg_p, kModeAddrShift, on == swap);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
  const std::uint32_t reg = theLM_Phapi.m_mode_reg_p;
  std::uint16_t v = static_cast<std::uint16_t>(board::Read16(reg) & ~(kModeAddrShift | kModeAddrShift32));
  if (mode == 1) v |= kModeAddrShift32;
  if (mode == 0) v |= kModeAddrShift;
  board::Write16(reg, v);
}

bool LM_Phapi::ActiveReadDUTGet(unsigned short* dut) {
  const std::uint16_t ctrl = board::Read16(theLM_Phapi.m_skt_ctrl_reg_p);
  if (dut != nullptr) *dut = static_cast<unsigned short>(((ctrl & kSktCtrlReadDut) >> kSktCtrlReadDutShift) + 1);
  return (board::Read16(theLM_Phapi.m_skt_mode_reg_p) & kSktModeSingle) != 0;
}

unsigned char LM_Phapi::ActiveSocketMaskGet() {
  const unsigned m = ActiveDUTMaskGet();
  return static_cast<unsigned char>(((m & 1u) << 3) | ((m & 2u) << 1) | ((m & 4u) >> 1) | ((m & 8u) >> 3));
}

bool LM_Phapi::ActiveReadSocketGet(unsigned short* socket) {
  unsigned short dut = 0;
  const bool single = ActiveReadDUTGet(&dut);
  if (socket != nullptr) *socket = static_cast<unsigned short>(5 - dut);
  return single;
}

void LM_Phapi::SetGNGWSBit(bool on) { Set16(theLM_Phapi.m_skt_mode_reg_p, kSktModeGangWs, on); }

void LM_Phapi::OSC_Control_A31(bool on, OSC_FREQ_E freq) {
  LM_Phapi& s = theLM_Phapi;
  if (on) {
    board::Write32(s.m_ctrl_reg_p, board::Read32(s.m_ctrl_reg_p) & ~kCtrlOscOff);
    board::Write32(s.m_osc_reg_p, (board::Read32(s.m_osc_reg_p) & ~kOscFreqMask) |
                                      ((static_cast<std::uint32_t>(freq) << kOscFreqShift) & kOscFreqMask));
    Set16(s.m_skt_mode_reg_p, kSktModeOscillator, true);
  } else {
    Set16(s.m_skt_mode_reg_p, kSktModeOscillator, false);
    board::Write32(s.m_ctrl_reg_p, board::Read32(s.m_ctrl_reg_p) | kCtrlOscOff);
  }
}

void LM_Phapi::SetGangSktMode(unsigned short mask) {
  if (mask >= 16) {
    ExceptionThrow(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  LM_Phapi& s = theLM_Phapi;
  Set16(s.m_skt_mode_reg_p, kSktModeSingle, false);
  const std::uint16_t ctrl = board::Read16(s.m_skt_ctrl_reg_p);
  board::Write16(s.m_skt_ctrl_reg_p,
                 static_cast<std::uint16_t>((ctrl & ~kSktCtrlDutMask) | (mask << kSktCtrlDutShift)));
}

void LM_Phapi::SetSingleSktMode(unsigned short dut) {
  if (dut > 4) {
    ExceptionThrow(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  LM_Phapi& s = theLM_Phapi;
  Set16(s.m_skt_mode_reg_p, kSktModeSingle, true);
  std::uint16_t ctrl = static_cast<std::uint16_t>(board::Read16(s.m_skt_ctrl_reg_p) & ~(kSktCtrlDutMask | kSktCtrlReadDut));
  if (dut != 0) {
    ctrl |= static_cast<std::uint16_t>((dut - 1) << kSktCtrlReadDutShift);
    ctrl |= static_cast<std::uint16_t>(1u << (kSktCtrlDutShift + dut - 1));
  }
  board::Write16(s.m_skt_ctrl_reg_p, ctrl);
}

void LM_Phapi::ScopePinSet(bool on) { Set16(theLM_Phapi.m_scope_reg_p, kScopePin, on); }

std::uint32_t LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_single_port_p; }

std::uint32_t LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_gang_port_p; }

std::uint32_t LM_Phapi::ClockMS() {
  // The run-time clock counts microseconds in 32 bits; each wrap carries 4,294,967 ms.
  const auto now = static_cast<std::uint32_t>(std::clock());
  if (now < clock_last) clock_carry_ms += 4294967u;
  clock_last = now;
  return clock_carry_ms + now / 1000u;
}

int LM_Phapi::SysEvtChk() { return m_flashapi_p != nullptr ? m_flashapi_p->AbortRequestGet() : 0; }

void LM_Phapi::fc_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(m_print_buf, sizeof m_print_buf, fmt, args);  // cut to the buffer
  va_end(args);
  if (m_initialized && theLM_Phapi.m_debug_msgs) {
    Post2EvtLog(m_print_buf);
  } else {
    ose::dbgprintf("%s", m_print_buf);
  }
}

void LM_Phapi::Post2EvtLog(const char* text) {
  if (text == nullptr) return;
  FlashProgAPI* host = m_flashapi_p;
  if (host == nullptr) {
    ose::dbgprintf("%s", text);
    return;
  }
  // Lines end at every run of line feeds and carriage returns; empty lines are dropped and
  // long ones go out in pieces.
  char piece[EVTLOG_PIECE_MAX + 1];
  const char* p = text;
  while (*p != '\0') {
    while (*p == '\n' || *p == '\r') ++p;
    const char* line_end = p;
    while (*line_end != '\0' && *line_end != '\n' && *line_end != '\r') ++line_end;
    while (p < line_end) {
      std::size_t n = static_cast<std::size_t>(line_end - p);
      if (n > EVTLOG_PIECE_MAX) n = EVTLOG_PIECE_MAX;
      std::memcpy(piece, p, n);
      piece[n] = '\0';
      host->EvtLogWrite(piece);
      p += n;
    }
  }
}

// ---- Allocation tracking ----

void LM_Phapi::AddMallocInfo(void* p, int line, const char* file) {
  if (MallocCount >= kMallocMax) return;
  if (MallocCount == MallocCapacity) {
    const std::size_t cap = MallocCapacity == 0 ? 16 : (MallocCapacity * 2 > kMallocMax ? kMallocMax : MallocCapacity * 2);
    auto** grown = new MallocRecord*[cap];
    for (std::uint16_t i = 0; i < MallocCount; ++i) grown[i] = MallocInfo[i];
    delete[] MallocInfo;
    MallocInfo = grown;
    MallocCapacity = cap;
  }
  auto* rec = new MallocRecord{p, line, {}};
  CopyBounded(rec->file, sizeof rec->file, file);
  MallocInfo[MallocCount++] = rec;
}

void LM_Phapi::RemoveMallocInfo(void* p) {
  for (std::uint16_t i = 0; i < MallocCount; ++i) {
    if (MallocInfo[i]->p == p) {
      delete MallocInfo[i];
      for (std::uint16_t j = i; j + 1 < MallocCount; ++j) MallocInfo[j] = MallocInfo[j + 1];
      --MallocCount;
      return;
    }
  }
}

void LM_Phapi::DumpMallocInfo() {
  ose::dbgprintf("DumpMallocInfo:\n");
  for (std::uint16_t i = 0; i < MallocCount; ++i) {
    ose::dbgprintf("MALLOC: p=0x%llX, %s line %d\n",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(MallocInfo[i]->p)),
                   MallocInfo[i]->file, MallocInfo[i]->line);
  }
}

// ---- Plain entries ----

namespace {
void InitializeWhenNeeded() {
  if (!LM_Phapi::m_initialized && LM_Phapi::m_flashapi_p != nullptr) LM_Phapi::Initialize();
}
}  // namespace

void ExcErrorMsg(unsigned int code, unsigned short line, const char* file, const char* msg) {
  InitializeWhenNeeded();
  LM_Phapi::ExceptionThrow(code, line, file, msg);
}

unsigned char ActiveDUTMaskGet() {
  InitializeWhenNeeded();
  return LM_Phapi::ActiveDUTMaskGet();
}

unsigned char ActiveSocketMaskGet() {
  InitializeWhenNeeded();
  return LM_Phapi::ActiveSocketMaskGet();
}

void ScopePinSet(bool on) {
  InitializeWhenNeeded();
  if (theLM_Phapi.m_scope_reg_p != 0) LM_Phapi::ScopePinSet(on);
}

int SysEvtChk() {
  InitializeWhenNeeded();
  return LM_Phapi::SysEvtChk();
}

std::uint32_t SingleSktBaseAddrGet() {
  InitializeWhenNeeded();
  return LM_Phapi::SingleSktBaseAddrGet();
}

std::uint32_t GangSktBaseAddrGet() {
  InitializeWhenNeeded();
  return LM_Phapi::GangSktBaseAddrGet();
}
