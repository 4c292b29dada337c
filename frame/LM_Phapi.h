// The module's one service object over the host interface and the controller board: error
// raising, the active-socket mask, per-socket failure records, FPGA wait states, the NAND
// legacy mode, the aligned buffer pool in which the algorithm, engine and scheme objects live,
// and init callbacks. Every member is class-wide so that callers need no pointer to the object;
// the object `theLM_Phapi` holds the board state that Initialize finds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/AlgorithmTypes.h"

class FlashProgAPI;
class BadBlockMgr;

class LM_Phapi {
 public:
  using enum ALG_ERROR_CODE_E;
  using DEV_OP_E = AlgorithmTypes::DEV_OP_E;
  using OSC_FREQ_E = AlgorithmTypes::OSC_FREQ_E;

  static constexpr int MAX_SOCKET_NUM = 4;
  // The aligned buffer pool: its size, and how many buffers may be live at once.
  static constexpr std::size_t KQ_HEAP_SIZE = 14336;
  static constexpr std::uint32_t KQ_MAX_ELEMENTS = 14;
  static constexpr int MAX_INIT_CALLBACKS = 10;
  static constexpr std::size_t PRINT_BUF_SIZE = 1000;
  // fc_printf/Post2EvtLog: the longest piece of a line that goes into one event-log line.
  static constexpr std::size_t EVTLOG_PIECE_MAX = 85;
  static constexpr std::size_t MALLOC_FILE_MAX = 100;

  struct FailStatus {
    DEV_OP_E op;
    std::uint64_t address;
  };

  // Registration and set-up.
  // Ignores null; stores the host and runs Initialize on its first registration.
  static void LMRegisterAPI(FlashProgAPI* api);
  // Resource addresses, board type, "Debug Messages in Eventlog", failure records, callbacks.
  // Without a registered host it does nothing.
  static void Initialize();
  static void InitCallbackSet(void (*callback)());

  // Error raising. With a host: the host's ExceptionRaise, which does not return. Without
  // one: a debug line, a construction in progress is marked failed, and the call returns.
  static void ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* msg);

  // Construction of the algorithm object happens before a host is registered: a raise between
  // ConstructionBegin and ConstructionEnd marks it failed, and ConstructionEnd then answers
  // false so that the creator can destroy the partial object and give up.
  static void ConstructionBegin();
  static bool ConstructionEnd();
  static bool ConstructionFailed();

  // Sockets and failure records (index DUT - 1).
  static unsigned char ActiveDUTMaskGet();
  static void SocketFailStatusSet(DEV_OP_E op, unsigned char mask, std::uint64_t address);
  static void SocketFailStatusClear();
  static void SocketFailStatusGet(int index, DEV_OP_E& op, std::uint64_t& address);

  // Board registers.
  static void SetFPGAAccessWS(int ws);  // -1 restores the board's own wait states
  static void SetNandLegacyMode(bool on);

  // Aligned buffer pool: buffers are given back last in, first out.
  static void* AlignedBufGet(unsigned int size);
  static void AlignedBufFree(void* buf);

  // Board services that nothing in the module calls yet.
  static std::uint16_t FPGAVerGet();
  static void EnableHWByteSwap(bool on);
  static void EnableAddressShift(bool on);
  static void Set32BitAddressShift(int mode);
  static bool ActiveReadDUTGet(unsigned short* dut);
  static unsigned char ActiveSocketMaskGet();
  static bool ActiveReadSocketGet(unsigned short* socket);
  static void SetGNGWSBit(bool on);
  static void OSC_Control_A31(bool on, OSC_FREQ_E freq);
  static void SetGangSktMode(unsigned short mask);
  static void SetSingleSktMode(unsigned short dut);
  static void ScopePinSet(bool on);
  static std::uint32_t SingleSktBaseAddrGet();
  static std::uint32_t GangSktBaseAddrGet();
  static std::uint32_t ClockMS();
  static int SysEvtChk();
  static void fc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Post2EvtLog(const char* text);

  // Allocation tracking.
  static void AddMallocInfo(void* p, int line, const char* file);
  static void RemoveMallocInfo(void* p);
  static void DumpMallocInfo();

  // Back to the state of the module's load: what the static initialiser sets up.
  static void StaticInit();

  // Class-wide state.
  static bool m_initialized;
  static FlashProgAPI* m_flashapi_p;  // the host; null before the handshake
  static BadBlockMgr* m_BBMgr_p;      // the scheme that initialised last
  alignas(std::max_align_t) static std::uint8_t KqHeapBuff[KQ_HEAP_SIZE];
  static std::uint8_t* pKqElements[KQ_MAX_ELEMENTS + 1];  // live buffers, then the free position
  static std::uint32_t pKQCurPtrNum;                       // live buffers
  static void (*InitializeCallBacks[MAX_INIT_CALLBACKS])();
  static int nNumInitCB;
  static char m_print_buf[PRINT_BUF_SIZE];
  static bool m_construction_active;
  static bool m_construction_failed;

  // Board state found by Initialize. Register addresses are bus addresses.
  std::uint32_t m_ws_default = 8;        // FPGA wait states (0-15); 8 until Initialize
  std::uint32_t m_board_type = 0;        // 0 not determined, 1 FPGA on chip select 3, 2 on chip select 0
  std::uint32_t m_skt_ctrl_reg_p = 0;    // socket control (16-bit): 15-12 DUT mask, 9-8 read DUT-1, 11 swap
  std::uint32_t m_skt_mode_reg_p = 0;    // socket mode (16-bit): 9 single socket, 7 gang WS, 12 oscillator
  std::uint32_t m_ctrl_reg_p = 0;        // control (32-bit): 31 cleared while the oscillator is on
  std::uint32_t m_osc_reg_p = 0;         // oscillator and pin map (32-bit): 23-16 frequency code
  std::uint32_t m_mode_reg_p = 0;        // engine mode (16-bit): 4 legacy, 1 address shift, 10 32-bit shift
  std::uint32_t m_fpga_ver_reg_p = 0;    // FPGA version (32-bit): 15-0 version
  std::uint32_t m_scope_reg_p = 0;       // scope pin (16-bit): 7 the pin
  std::uint32_t m_single_port_p = 0;
  std::uint32_t m_gang_port_p = 0;
  std::uint32_t m_cmp_port_p = 0;
  std::uint32_t m_cmp_mask_p = 0;
  bool m_debug_msgs = false;                 // "Debug Messages in Eventlog" set non-zero
  FailStatus m_fail_status[MAX_SOCKET_NUM] = {{AlgorithmTypes::NO_OPERATION, 0},
                                            {AlgorithmTypes::NO_OPERATION, 0},
                                            {AlgorithmTypes::NO_OPERATION, 0},
                                            {AlgorithmTypes::NO_OPERATION, 0}};
};

extern LM_Phapi theLM_Phapi;

// Plain entries for code that holds no pointer to the service object; each first runs
// LM_Phapi::Initialize when a host is registered and it has not run yet.
void ExcErrorMsg(unsigned int code, unsigned short line, const char* file, const char* msg);
unsigned char ActiveDUTMaskGet();
unsigned char ActiveSocketMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
std::uint32_t SingleSktBaseAddrGet();
std::uint32_t GangSktBaseAddrGet();
