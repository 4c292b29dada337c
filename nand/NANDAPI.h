// NANDHardwareAPI: the register layer of the controller board's FPGA NAND engine. It is the
// only code that knows the engine's register addresses and bits; StdNand drives every NAND
// cycle of the four sockets through it.
//
// The engine comes in three kinds, told apart by the FPGA version register: the standard
// engine (software drives every cycle), the accelerated engine (adds a page sequencer with its
// own buffer RAMs) and the Orvane engine (an accelerated engine that also streams image data
// from the host into a ring buffer).
//
// Register "pointers" are 32-bit bus addresses; every access goes through board_access.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/AlgorithmTypes.h"

class FlashProgAPI;

// Programmer signals. Programmer address line n is 160 + n (A0 .. A31).
enum PIN_NAME_E : std::uint32_t {
  PIN_ADDR_LINE_FIRST = 160,
  PIN_ADDR_LINE_LAST = 191,
};

// Static level of a programmer line.
enum PIN_LEVEL_E : std::uint32_t {
  PIN_LEVEL_LOW = 0,
  PIN_LEVEL_HIGH = 1,
};

// Address-line register bit of a programmer address line (pins 160 to 191); 0 for any other pin.
std::uint32_t GetAdxRegValue(PIN_NAME_E pin);

// Sequencer parameters, built by StdNand.
struct NAND_API_PARMS {
  std::uint32_t page_size;           // main plus spare, in bus words
  std::uint32_t num_addr_bytes;      // 3, 4 or 5
  std::uint32_t data_width;          // bus width in bits: 8 or 16
  std::uint32_t wait_states;         // 0-7
  std::uint8_t two_byte_read_cmd;    // non-zero: reads take a confirm command
  std::uint32_t us_delay_busy_poll;  // delay before the sequencer's first busy check, in microseconds
};

class NANDHardwareAPI {
 public:
  using DEV_OP_E = AlgorithmTypes::DEV_OP_E;

  // One word per socket, filled by the counting compares: bits 0-23 the element index at which
  // the socket's bit-error count first went past the allowance, bits 24-31 that count.
  using ErrorCountRecord = std::uint32_t;

  static constexpr const char* FILE_NAME = "..\\NANDAPI";

  // Fixed addresses of the streaming engine and the board's tick counter.
  static constexpr std::uint32_t OV_MS_CTRL_ADDR = 0xFA800218;
  static constexpr std::uint32_t OV_COUNT_A_ADDR = 0xFA800228;
  static constexpr std::uint32_t OV_COUNT_B_ADDR = 0xFA800240;
  static constexpr std::uint32_t OV_RING_BUFFER = 0xFA824000;
  static constexpr std::uint32_t OV_RING_SIZE = 0x4800;
  static constexpr std::uint32_t OV_PAGE_RAM_SIZE = 0x4800;
  static constexpr std::uint32_t TICK_COUNTER = 0xFA20099C;

  // Sizes of the engine RAMs as the layer uses them.
  static constexpr std::uint32_t PAGE_BUF_WORDS = 2048;     // 32-bit words of one page buffer
  static constexpr std::uint32_t ADDR_SLOT_WORDS = 5;       // words of one sequencer address record
  static constexpr std::uint32_t ADDR_SLOT2_OFFSET = 0x20;  // byte offset of the second address slot
  static constexpr std::uint32_t BITERR_RECORDS_MAX = 255;  // records of the bit-error record RAM
  // Rows of per-sector counts GetBitErrStatus may fill unless told otherwise: a 2,112-byte
  // page holds four 528-byte sectors.
  static constexpr std::uint32_t SECTOR_ROWS_DEFAULT = 4;

  // The object lives in the service layer's aligned buffer pool.
  static NANDHardwareAPI* CreateObj();
  // Runs the destructor (which restores the hardware defaults) and gives the pool buffer back.
  void DeleteObj();
  static void* operator new(std::size_t size, void* place) noexcept;
  static void operator delete(void* p, void* place) noexcept;
  static void operator delete(void* p) noexcept;

  NANDHardwareAPI();
  NANDHardwareAPI(const NANDHardwareAPI&) = delete;
  NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;
  // Restores the hardware defaults; a raise from there reaches the caller.
  virtual ~NANDHardwareAPI() noexcept(false);

  // ---- Set-up ----
  // Fetches the register addresses, reads the FPGA version and runs the engine self-tests on
  // accelerated engines. 1 when `api` is null, else 0.
  int Initialize(FlashProgAPI* api, bool legacy);
  bool SpeedUpInstalled() const { return m_accelerated; }
  bool IsDUTSpecificCESupported() const { return m_accelerated && m_fpga_revision >= 5; }
  bool IsOVSupported() const { return m_ov_revision >= 2 || m_fpga_version == 0xF117; }

  // ---- Pins ----
  void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
  void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
  void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, std::uint8_t socket_bits);
  void ExtPinEnable(bool on);
  void SetDataPins(std::uint16_t value, bool drive);
  // One address cycle with a value per socket (DUT 1-4).
  void AddrWriteSet(const std::uint16_t bytes[4]);
  void SetCLE(bool high);
  void SetALE(bool high);

  // ---- Defaults and sequencer parameters ----
  void SetFPGADefaults();
  void SM_InitNandParameters(const NAND_API_PARMS* p);
  void RestoreHWDefaults();

  // ---- Self-tests ----
  void FPGARegisterTest();
  void FPGATest_BRAM();

  // ---- Software data cycles through the gang port ----
  void DataWriteBuff8(const std::uint8_t* buf, std::uint32_t count);
  void DataWriteBuff16(const std::uint16_t* buf, std::uint32_t count);
  // Mismatch mask: bit n-1 set when DUT n differed in at least one cycle.
  std::uint16_t DataCompareBuff8(const std::uint8_t* buf, std::uint32_t count);
  std::uint16_t DataCompareBuff16(const std::uint16_t* buf, std::uint32_t count);
  // Counting forms: the mask of sockets whose bit-error count went past `allowed`; `records`
  // (four words, or null) receive where and with what count each socket went past it.
  std::uint16_t DataCompareBuff8(const std::uint8_t* buf, std::uint32_t count, int allowed,
                                 ErrorCountRecord* records);
  std::uint16_t DataCompareBuff16(const std::uint16_t* buf, std::uint32_t count, int allowed,
                                  ErrorCountRecord* records);

  // Bit errors of the last sequencer compare: returns the bit-error result register and, on
  // engines with the record RAM and the per-sector check on, adds each socket's errors to its
  // column of the sector rows (`rows_count` rows).
  std::uint32_t GetBitErrStatus(std::uint8_t (*rows)[4], std::uint16_t spare_start,
                                std::uint32_t rows_count = SECTOR_ROWS_DEFAULT);

  // ---- Page sequencer ----
  void SM_Clear();
  void SM_SetNandAddr(const std::uint32_t record[5], bool second);
  void SM_SetInterleavedVerify(bool on);
  void SM_SetSwitchMask(int mux, int input);
  void SM_ResetSwitchMask();
  // Whether the switch masks hand the bus to the sequencer (a software cycle would be dropped).
  bool SM_OwnsBus();
  void CopyData2BRAM(const std::uint8_t* src, bool second, std::uint32_t bytes);
  void SM_DataWriteBuff8(std::uint32_t words, bool second);
  int SM_DataCompareBuff8(std::uint32_t words, bool second, bool mode_a);
  std::uint8_t SM_ProgData_GetResult();
  std::uint8_t SM_VerData_GetResult();

  // ---- Streaming control register ----
  void OV_SetBRAM_Mux(int mux);
  void OV_DataInputSel(int input);
  void OV_MassStorageSetAddrWrapMode(int wrap);
  void SD_MassStorageSetNumPages(int pages);
  void OV_Reset();

  // ---- Streaming: the loader and the sequencer working from the ring buffer ----
  // Starts the sequencer on one page taken from the ring at `ring_offset` (bytes, taken modulo
  // the ring size): op PROGRAM, VERIFY or BLANKCHECK; `words` bus words; `set_counts` writes
  // the page byte count; `second` uses the second address slot.
  void OV_StartOp(DEV_OP_E op, std::uint32_t words, std::uint32_t ring_offset, bool mode_a, bool set_counts,
                  bool second);
  // Copies `bytes` (a multiple of 4) out of the ring from `ring_offset` (also a multiple of 4),
  // wrapping at the ring's end.
  void OV_CopyBRAMBuffer(void* dst, std::uint32_t bytes, std::uint32_t ring_offset, bool set_counts);
  // The ring half the host's stream filled last: 0 or 1.
  int OV_MassStorageGetCurrentBRAMBuffer();
  // Where the loader writes next (a ring byte offset); checked by reading it back.
  void OV_MassStorageSetBRAMAddr(std::uint32_t addr);
  // Loads `pages` units of 512 bytes from the host's stream into the ring.
  void SD_MassStorageLoad(int pages);
  // The same with the current buffer bit chosen instead of the unit count.
  void SD_MassStorageLoad(bool second_buffer);
  // Waits for the loader; raises 553 when it stays busy or reports an error.
  void SD_MassStorageWaitDone();

  // Forwards to the host's ExceptionRaise; without a host, to the service layer.
  void ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* msg);

  // The register self-test's patterns. A static of the module, kept between runs: every pass
  // raises each entry by one, so a second run starts 1,000 higher.
  static std::uint16_t REG_TEST_PATTERN[11];

  // ---- Data, in order ----
  std::uint32_t m_single_port_p;
  std::uint32_t m_gang_port_p;
  std::uint32_t m_cmp_port_p;
  std::uint32_t m_addr_reg_p;              // 32-bit
  std::uint32_t m_dut_data_reg_p[4];       // 16-bit
  std::uint32_t m_dut_readback_reg_p[4];   // 16-bit
  std::uint32_t m_dut_data_sel_reg_p;      // 16-bit
  std::uint32_t m_mode_reg_p;              // 16-bit
  std::uint32_t m_osc_reg_p;               // 16-bit
  std::uint32_t m_ctrl_reg_p;              // 32-bit
  std::uint32_t m_reg9_p;                  // 16-bit
  std::uint32_t m_skt_mode_reg_p;          // 16-bit
  std::uint32_t m_EXT_PIN_REG;
  std::uint32_t m_FPGA_BRAM_p;   // first page buffer
  std::uint32_t m_FPGA_BRAM2_p;  // sequencer address RAM
  std::uint32_t m_FPGA_BRAM3_p;  // second page buffer
  std::uint32_t m_SM_CTRL_REG;
  std::uint32_t m_SM_CONFIG_REG;
  std::uint32_t m_SM_START_ADDR_REG;
  std::uint32_t m_SM_DATA_MASK_REG;
  std::uint32_t m_SM_CTRL_PIN_MASK_REG;
  std::uint32_t m_SM_STROBE_SEL_REG;
  std::uint32_t m_PIN_MAP_REG;
  std::uint32_t SM_COMP_Q_REG;
  std::uint32_t m_BITERR_RESULT_REG;
  std::uint32_t m_FPGA_BRAM4_p;  // bit-error record RAM, or 0 where the engine has none
  std::uint32_t m_SM_BUSYWAIT_REG;
  std::uint32_t m_OV_MS_CTRL_REG;
  std::uint32_t m_OV_COUNT_A_REG;
  std::uint32_t m_OV_COUNT_B_REG;
  std::uint32_t m_OV_SPARE_REG[6];  // recorded, not used
  std::uint32_t m_OV_MS_BRAM_ADDR_REG;
  std::uint32_t m_OV_BRAM_ADDR_REG;
  std::uint32_t m_ov_half_offset;
  std::uint32_t m_data_mask;
  std::uint32_t m_ctrl_line_mask;
  std::uint32_t m_strobe_flags;  // bit 0 OE, bit 1 WE on a dedicated strobe pin
  std::uint32_t m_ale_mask;
  std::uint32_t m_cle_mask;
  std::uint32_t m_sm_second_buf_offset;
  FlashProgAPI* m_api_p;
  PIN_NAME_E m_pin_ce;
  PIN_NAME_E m_pin_we;
  PIN_NAME_E m_pin_oe;
  PIN_NAME_E m_pin_ale;
  PIN_NAME_E m_pin_cle;
  std::uint16_t m_fpga_version;
  std::uint8_t m_fpga_revision;
  std::uint8_t m_ov_revision;
  std::uint8_t m_data_width;
  bool m_legacy_mode;
  bool m_accelerated;
  std::uint8_t m_err_bits_per_sector;
  std::uint8_t m_sector_structure;

 private:
  // The Orvane engines (0xF112, 0xF117): their page RAM and its data offset register.
  bool IsOrvane() const { return m_fpga_version == 0xF112 || m_fpga_version == 0xF117; }
  bool HasBusyPollDelay() const;
  void RaiseAssert(unsigned short line, const char* msg);
  void RaiseSetting(unsigned short line, const char* msg);
  void ResetPulse();
  void ControlSet(std::uint32_t bits);
  void ControlClear(std::uint32_t bits);
};
