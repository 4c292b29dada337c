// StdNand: the NAND algorithm. It carries out every host operation on the device (special
// features, power sequencing, ID check, bad-block detection and marks, erase, program,
// verify, read, blank check, OTP, the streaming path) through its FPGA engine object and the
// bad-block-management scheme the job selects. The object, its engine and its scheme live in
// the service layer's aligned buffer pool, in that order.
//
// The virtual operations below are declared in the order of their slots: the image-paging
// interface (destructor, Program, Verify, VerifySecProt, Read, IsSupported, ReadSecProt) and
// then StdNand's own; the flash interface keeps its base order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "nand/DevRecords.h"
#include "nand/NANDAPI.h"

class StdNand : public FlashAlg64 {
 public:
  using DATA_MODE_E = BadBlockMgr::DATA_MODE_E;

  // File name text of every raise of the algorithm.
  static constexpr const char* kFile = "..\\stdnand";

  // Adapters. The Q871 adapter needs the SE pin on A9; the legacy adapters drive the NAND
  // control lines through fixed address lines; pin 179 is left alone on two adapters.
  static constexpr std::uint32_t ADAPTER_Q871 = 871;
  static constexpr std::uint32_t LEGACY_ADAPTERS[24] = {601, 602, 603, 604, 605, 606, 607, 608,
                                                        611, 612, 613, 614, 615, 616, 617, 618,
                                                        621, 622, 623, 624, 625, 626, 627, 628};
  static constexpr std::uint32_t PIN179_KEEP_ADAPTERS[2] = {845, 846};
  static constexpr std::uint32_t PIN_SE_A9 = 169;
  static constexpr int PIN_WP = 12;    // the device's write-protect line
  static constexpr int PIN_179 = 179;  // a programmer line driven low on most adapters

  // Die limits handed to the scheme.
  struct DieLimits {
    std::uint64_t die_avail_start;
    std::uint64_t die_data_start;
    std::uint64_t dev_size_max;
    std::uint64_t die_avail_end;
    std::uint64_t die_data_end;
  };

  // Special mark map codes: 0 not part of the mark, 1-6 mark positions, 15 end of the map.
  static constexpr unsigned short BBMAP_END = 15;
  static constexpr std::size_t DEFAULT_BBMAP_ENTRIES = 33;

  // ---- construction ----
  // Obsolete form: geometry only; accepted on legacy adapters, whose pins are fixed.
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* nand, bool use8bit_marking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand, std::uint32_t die_avail_start,
          std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
          std::uint32_t dev_size_max, bool use8bit_marking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand, NAND_OTP_Info* otp,
          std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,
          std::uint32_t die_data_end, std::uint32_t dev_size_max, bool use8bit_marking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand, NAND_OTP_Info* otp,
          NandDieInfo* dies, std::uint32_t die_avail_start, std::uint32_t die_data_start,
          std::uint32_t die_avail_end, std::uint32_t die_data_end, std::uint32_t dev_size_max,
          bool use8bit_marking);
  // 64-bit form.
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand, NAND_OTP_Info* otp,
          NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E algo_type, std::uint64_t die_avail_start,
          std::uint64_t die_data_start, std::uint64_t die_avail_end, std::uint64_t die_data_end,
          std::uint64_t dev_size_max, bool use8bit_marking);
  StdNand(const StdNand&) = delete;
  StdNand& operator=(const StdNand&) = delete;

  // Build an object in the aligned pool. Null when the pool has no room, or when a raise
  // before the host was registered made the construction fail (the partial object is
  // destroyed and its buffer given back).
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* nand,
                            bool use8bit_marking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,
                            std::uint32_t die_data_end, std::uint32_t dev_size_max, bool use8bit_marking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, std::uint32_t die_avail_start, std::uint32_t die_data_start,
                            std::uint32_t die_avail_end, std::uint32_t die_data_end, std::uint32_t dev_size_max,
                            bool use8bit_marking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, std::uint32_t die_avail_start,
                            std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
                            std::uint32_t dev_size_max, bool use8bit_marking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E algo_type,
                            std::uint64_t die_avail_start, std::uint64_t die_data_start, std::uint64_t die_avail_end,
                            std::uint64_t die_data_end, std::uint64_t dev_size_max, bool use8bit_marking);

  // Placement in a pool buffer; the matching delete gives the buffer back when a constructor
  // raises through the host.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* p, void* place) noexcept;
  // The object is never freed through delete: AlgorithmDestruct returns its pool buffer.
  static void operator delete(void*) noexcept {}

  // ---- image-paging interface, in slot order ----
  ~StdNand() override;
  int Program(ImagePageInfo& info) override;
  int Verify(ImagePageInfo& info) override;
  int VerifySecProt() override;
  int Read(ImagePageInfo& info) override;
  bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
  int ReadSecProt() override;
  // StdNand's own, in slot order.
  virtual bool IDCheckNoDieSwitch(const char* prefix);
  virtual void SetUpPrePowerUp();
  virtual int SetUpPostPowerUp();
  virtual int ProgStatusCheck();
  virtual int GetProgResult(std::uint32_t block, std::uint32_t* dieblk, std::uint32_t page);
  virtual int EraseBlock(std::uint32_t block, std::uint32_t* phys, std::uint32_t* dieblk);
  virtual int ProgramBlock_Std(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk);
  virtual int ProgramBlock_SM(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk);
  virtual int VerifyBlock_Std(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk);
  virtual int VerifyBlock_SM(ImagePageInfo& info, std::uint32_t block, std::uint32_t* dieblk);
  virtual int PreProgVeriBlocks();
  virtual int PreProgVeriBlocksFlagRestore();
  virtual int BlankCheckOTP();
  virtual int ProgramOTP(ImagePageInfo& info);
  virtual int VerifyOTP(ImagePageInfo& info);
  virtual int ReadOTP(ImagePageInfo& info);
  virtual int BlockNumTranslate(std::uint32_t logical, std::uint32_t* phys, std::uint32_t* dieblk,
                                std::uint32_t* die);
  virtual bool MisCompare(DEV_OP_E op, unsigned char mask, std::uint32_t address, unsigned short value);
  virtual bool CheckDieExist(std::uint32_t die, const std::uint32_t* dies);
  virtual bool SwitchToDie(std::uint32_t die, const std::uint32_t* dies = nullptr);
  virtual int GetBBMarkPages(int block);
  virtual int GetRealBBMarkPage(int block, int j);

  // ---- flash interface ----
  void Initialize() override;
  std::uint32_t AlgoTypeGet() override;
  int PowerUp() override;
  int PowerDown() override;
  int IDCheck() override;
  int BlankCheck() override;
  int Erase() override;
  int Protect() override;
  using FlashAlg64::EraseBlock;
  using FlashAlg64::Program;
  using FlashAlg64::Read;
  using FlashAlg64::Verify;

  // ---- initialisation helpers ----
  void SetChipECC(unsigned char ecc) { m_chip_ecc = ecc; }
  int QueryExpOnChipECCState(int block);
  static int GetNum512bPages(int bytes) { return (bytes + 511) / 512; }
  void InitAPIParams(NAND_API_PARMS* p);

  // ---- device access ----
  bool SetDutsState(std::uint32_t mask);
  void DisableAllDutsExcept(int keep, bool disabled[4]);
  void EnableDutsExcept(int keep, const bool disabled[4]);
  int BlkAddSet(unsigned char cmd, bool confirm, std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page,
                std::uint32_t polls, bool row_only);
  int BlkAddSet(unsigned char cmd, bool confirm, std::uint32_t block, std::uint32_t page, std::uint32_t polls,
                bool row_only);
  int BusyWait(int polls, DEV_OP_E op, std::uint32_t address, bool report);
  // The program status of a page sent in software cycles beside the sequencer or the stream,
  // once the device is ready: 6 when a socket failed and the host stops, else 0.
  int SoftwarePageStatusCheck(std::uint32_t block, std::uint32_t page);
  int ResetDie();
  int ResetDevice();
  int PageProgramDut(int dut, std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page,
                     const unsigned char* data, std::uint32_t words);
  static std::uint32_t DeviceAddrCompute(std::uint32_t block, std::uint32_t page) { return (block << 12) | page; }
  static std::uint32_t GetSocketEnumFromWord(std::uint32_t s) { return s <= 4 ? s : 0; }

  // ---- power-up, ID check ----
  bool IDCheckLoop(int rounds);

  // ---- bad-block detection and marks ----
  int BadBlockMemUpdate(unsigned char* map);
  unsigned short SpecialBBmarkCompare(const unsigned short* codes);
  // The same over at most `entries` map entries (the map's own size, or the spare words).
  unsigned short SpecialBBmarkCompare(const unsigned short* codes, std::size_t entries);
  void AddNewBadBlocksToTable(unsigned char* map);
  bool IsBlockBad(std::uint32_t dut, std::uint32_t block);
  void WriteNewBadBlocks();
  void FillBadBlock();
  void MarkBadBlock();
  void CheckImageBadBlkmark(std::uint32_t words, unsigned char** data, DATA_MODE_E mode, std::uint32_t block,
                            std::uint32_t page, const unsigned short* codes);

  // ---- program, verify and read ----
  int Program_Std(ImagePageInfo& info);
  int Program_SM(ImagePageInfo& info);
  // The streaming program and verify (op PROGRAM or VERIFY).
  int PV_OV(ImagePageInfo& info, DEV_OP_E op);
  // Bookkeeping of one streaming run, in bytes of the stream: what the loader was asked to put
  // into the ring, what the pages taken so far (and one ahead) need, the ring offset of the
  // next page, and the 512-byte units loaded.
  struct OvStream {
    std::uint64_t load = 0;
    std::uint64_t need = 0;
    std::uint32_t ring = 0;
    std::uint32_t units = 0;
  };
  // Brings the host's stream to `position` and sets the loader up behind its first 0x2000
  // bytes; `unused` is left alone. Returns 1.
  int OV_Seek(std::uint64_t position, std::uint64_t* load, std::uint64_t* need, int* unused, std::uint32_t* ring);
  // The one-page window of 0xDE bytes that shows whether a per-socket page takes image bytes.
  int CreatePseudoImagePageInfo(ImagePageInfo& pseudo, std::uint32_t block, std::uint32_t page);
  void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);
  unsigned char CheckDutlife(DATA_MODE_E mode, unsigned char** data);
  int CheckBlockFreePages(ImagePageInfo& info, std::uint32_t block);
  void PageProgramGang(const unsigned char* data, std::uint32_t words);
  void PageProgramSet(unsigned char** data, std::uint32_t words);
  bool SkipPageAsFree(std::uint32_t block, std::uint32_t page);
  int CheckPageFree(const unsigned char* data, std::uint32_t block, std::uint32_t page, std::uint32_t words);
  void GenerateDevAddr(const std::uint32_t* dieblk, std::uint32_t page, std::uint32_t record[5]);
  int Verify_Std(ImagePageInfo& info);
  int Verify_SM(ImagePageInfo& info);
  int PageVerifyGang(std::uint32_t block, std::uint32_t page, const unsigned char* data, std::uint32_t words);
  int PageVerifySet(std::uint32_t block, std::uint32_t page, unsigned char** data, std::uint32_t words);
  // counts null: the sequencer's bit errors of the last compare; else one count per socket.
  unsigned short ProcessVerifyBitFail(std::uint32_t block, std::uint32_t page, unsigned short fail_mask,
                                      const std::uint32_t* counts);

  // ---- erase and blank check ----
  int EraseFullDevice();
  int EraseUsingBBM();
  int BlankCheck_Std();
  int BlankCheck_SM();

  // ---- module-wide state ----
  // Set whenever the streaming path must not be used; never cleared in the module's life.
  static bool bDisable_OV;
  // The built-in special mark map of 16-bit small-page devices; "BB: mark position" and
  // "BB: mark mask" rewrite it. Kept for the module's life.
  static unsigned short default_BBmark_16bitsmallpage[DEFAULT_BBMAP_ENTRIES];
  // Paces the free-page scan of the program path; kept for the module's life, reset by
  // Initialize together with the free-page state it guards.
  static std::uint32_t s_free_scan_block;
  // Puts the module-wide state back as it is at load (for a fresh module in one process).
  static void ModuleStateReset();

  // ---- members, grouped by role ----
  BadBlockMgr* m_bb_mgr_p = nullptr;
  NANDHardwareAPI* m_hw_api_p = nullptr;
  std::uint32_t m_AleStyle = 0;
  std::uint32_t m_DevBlocks = 0;
  std::uint32_t m_img_blocks = 0;
  std::uint32_t m_BlkBadMax = 0;
  DieLimits m_die_limits{};
  std::uint64_t m_blk_offset = 0;
  std::uint64_t m_ov_stream_pos = 0;
  NAND_OTP_Info* m_otp_info_p = nullptr;
  std::uint32_t m_pages_per_blk = 0;
  std::uint32_t m_main_words = 0;
  std::uint32_t m_spare_words = 0;
  std::uint32_t m_page_words = 0;
  std::uint32_t m_page_bytes = 0;
  std::uint32_t m_read_timeout = 0;
  std::uint32_t m_reset_timeout = 0;
  std::uint32_t m_wait_states = 0;
  std::uint32_t m_page_err_allowed = 0;
  std::uint32_t m_page_err_allowed_sf = 0;
  std::uint32_t m_pdwErrorBitsAllowLeftInBlock[4] = {};
  std::uint32_t m_err_bits_per_chip = 0;
  std::int32_t m_pErrorBitsAllowLeftPerChip[4] = {};
  std::uint32_t m_bit_err_histogram[4][4] = {};  // per DUT: pages verified with 1, 2, 3, 4 bit errors
  PIN_NAME_E m_pinCE{};
  PIN_NAME_E m_pinWE{};
  PIN_NAME_E m_pinOE{};
  PIN_NAME_E m_pinALE{};
  PIN_NAME_E m_pinCLE{};
  PIN_NAME_E m_pinSE{};
  const char* m_bb_type_key = nullptr;
  std::uint16_t m_data_cmp_mask = 0;
  std::uint16_t m_ready_status = 0x40;
  std::uint8_t m_DataWidth = 8;
  std::uint32_t m_BadBlkmarkOffset = 0;
  std::uint16_t m_BBMarkCompMask = 0;
  std::uint8_t m_verify_step = 1;
  bool m_bUse8BitBadBlockMarking = false;
  bool m_legacy_adapter = false;
  bool m_check_bb_in_image = true;
  bool m_scheme_ready = false;
  bool m_verify_after_prog = false;
  bool m_reset_before_prog = false;
  bool m_reset_before_read = false;
  bool m_force_otp_blank_check = false;
  bool m_read_done = false;
  bool m_image_marks_seen = false;
  unsigned char* m_PrimaryBadBlockInfo_p = nullptr;    // power-up map, one byte per block, bit n-1 = DUT n
  unsigned char* m_SecondaryBadBlockInfo_p = nullptr;  // power-down map
  std::uint32_t m_readback_reg_p[4] = {};              // per-DUT read-back registers (bus addresses)
  int m_mark_bad_answer = 2;                           // 0 mark at the first program, 1 count only, 2 none
  int m_mark_bad_counts[4] = {};
  std::uint32_t* m_mark_bad_lists[4] = {};
  unsigned char* m_page_buf = nullptr;  // m_page_bytes: the data of new marks
  int m_mark_bad_pages = 0;
  unsigned char* m_power_up_bb_copy = nullptr;  // the power-up map as read, before the blocks to mark
  std::uint32_t m_duts_disabled = 0;            // DUTs that SetDutsState took out itself
  NandDieInfo* m_die_info_p = nullptr;
  NandDieInfo m_single_die{};  // the die table Initialize builds when the device file gives none
  std::uint8_t m_first_op_flags = 0;
  std::uint32_t m_bb_handling_type = 1;
  bool m_fill00_initial_bb = false;
  unsigned char* m_pPageFreeStatus = nullptr;            // one bit per image page
  std::uint16_t* m_pBlockLastFreeSpaceBgnPage = nullptr;  // per logical block
  bool m_skip_free_pages = false;
  bool m_skip_last_free_space = false;
  std::uint32_t m_uSdelayBusyPoll = 0;
  int m_bb_mark_style = 0;
  std::uint32_t m_bb_detection = 0;
  unsigned char* m_preprog_deselected = nullptr;
  unsigned char m_chip_ecc = 0xF0;
  bool m_hardware_ecc = false;
  bool m_safety_id_check_off = false;
  std::uint32_t m_extra_id_count = 0;
  std::uint16_t m_extra_ids[10] = {};
  // Sockets of the block and die being worked on (bit n-1 = DUT n; 0xFF: all): what a page
  // that left sockets out switches back to.
  std::uint32_t m_block_duts = 0xFF;

 protected:
  void CtorInit();
  // Shared by the constructors: the members taken from the parameter record.
  void ParamsTake(const StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies);
  // The constructors with a pin record: parameters, limits, defaults and the pin check.
  void CtorWithPins(const StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies, const DieLimits& limits,
                    bool use8bit_marking);

  // Raising through the host (before the handshake: the service layer's raise without a host).
  void Raise(std::uint32_t code, unsigned short line, const char* msg = nullptr);
  void RaiseF(std::uint32_t code, unsigned short line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  void EvtLogF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  FlashProgAPI* Host() const { return m_flash_prog_api_p; }

  // Device cycles.
  void CeSet(int level);
  void CePulse() {
    CeSet(1);
    CeSet(0);
  }
  void CommandSend(unsigned char cmd);
  void AddrCycle(const std::uint16_t bytes[4]);
  void GangWrite(std::uint16_t value);
  std::uint16_t GangRead();
  void CmpSet(std::uint16_t value);
  std::uint16_t CmpGet();
  void MaskSet(std::uint16_t value);
  std::uint16_t MaskGet();
  std::uint16_t ReadBack(int dut);
  void DataWrite(const unsigned char* data, std::uint32_t words);
  // Address cycles of a page, each socket its own row; `column` in bus words.
  void AddressSend(const std::uint32_t* dieblk, std::uint32_t page, std::uint32_t column, bool row_only);
  std::uint32_t DieCount() const;
  const NandDieInfo& Die(std::uint32_t die) const { return m_die_info_p[die]; }
  static void Spin(int turns);

  // Detection helpers.
  int BBScanFinish(int result);
  int BBScanDefault(unsigned char* map);
  int BBScanTable();
  int BBScanPageCheck();
  int BBReadPageForScan(std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page, bool table_walk);
  void FreePageStateReset();
  void SpecialFeaturesEarly();
  void SpecialFeaturesScheme();

  // Program, verify, read, erase and blank-check helpers.
  bool SoftwarePathUsed() const;
  // End of a request's block range: the read count (or, for a verify of step 13, too) or the
  // program count of the scheme.
  std::uint32_t RequestEnd(const ImagePageInfo& info, bool read_count);
  // Sockets whose die in `dies` is `die` (0xFF when that is all four).
  static std::uint32_t DieDutMask(const std::uint32_t* dies, std::uint32_t die);
  // The page read command of verify, read and blank check; non-zero when the device did not
  // become ready and the host stopped.
  int PageReadCommand(std::uint32_t block, const std::uint32_t* dieblk, std::uint32_t page, bool irq_off,
                      bool repeat_confirm);
  // A page pointer inside the host's window must not reach past the window's last byte.
  void WindowBoundCheck(const ImagePageInfo& info, const unsigned char* p, std::uint64_t bytes, std::uint32_t block,
                        std::uint32_t page);
  // Image position and size of a sector, from the sector table or the sector groups.
  void SectorSpan(std::uint32_t sector, std::uint64_t* offset, std::uint64_t* size);
  // One OTP operation over the regions (op PROGRAM, VERIFY, READ or BLANKCHECK).
  int OTPRun(ImagePageInfo* info, DEV_OP_E op);
  // Program or verify (op PROGRAM or VERIFY) on the path the engine and the request take, then
  // the OTP area and the device reset.
  int PathRun(ImagePageInfo& info, DEV_OP_E op);
  // A page of program or verify from the scheme: its words, its buffers (bounded by the window
  // less the `left_out` words not compared) and the sockets they are for, switched on alone when
  // the page leaves some out. 0: no socket that takes part in the block has data.
  unsigned PageDataTake(ImagePageInfo& info, std::uint32_t block, std::uint32_t page, std::uint32_t left_out,
                        std::uint32_t& words, DATA_MODE_E& mode, unsigned char** data);
  // The image's bad-block marks of a page that is one of the block's mark pages, while the job
  // checks them and they have not been seen to pass.
  void ImageMarksCheck(std::uint32_t block, std::uint32_t page, std::uint32_t words, DATA_MODE_E mode,
                       unsigned char** data);
  // The blank checks' walk over the scheme's first `blocks` blocks (by software cycles, or by
  // the sequencer).
  int BlankBlocksCheck(ImagePageInfo& win, std::uint32_t blocks, bool sequencer);
  // The blank checks' scheme exclusion: the sockets to check in block b (0: none).
  unsigned BlankExclusion(ImagePageInfo& win, std::uint32_t block);
  // Streaming helpers: loads until the ring holds what the pages need; takes the pages of a
  // block from `first_page` on out of the ring without device work (each copied to `dst` when
  // given); true when a per-socket page of the scheme is not its own.
  void OV_Refill(OvStream& s, const char* assert_text);
  void OV_PassPages(OvStream& s, std::uint32_t first_page, bool need_has_first, unsigned char* dst);
  bool OV_ProbeFails(const ImagePageInfo& pseudo, unsigned char* const data[4], std::uint32_t bytes) const;
};
