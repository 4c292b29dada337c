// BBMgr_GMPF_NFC_IMX28_BBT: "Generic MPF NFC IMX28 BBT" (281), a member of the generic
// multiple-partition table family for targets booting from NAND through the i.MX28 boot ROM.
// Up to 16 partitions as the family lays them out; no table page of the family's own. The boot
// area (logical blocks 0 .. "iMX FW Starting Block #" - 1) holds the FCB copies (blocks 0 ..
// "iMX FCB Copies" - 1) and the DBBT copies after them:
//   - block 0 page 0 of the image is checked as an FCB page before it goes out (checksum, then
//     one parity byte per FCB byte);
//   - with "iMX DBBT Create?" page 0 and page 4 of every DBBT block carry the socket's own DBBT
//     header and table pages, built after every mapping on the image's DBBT page (page 0 of
//     block "iMX FCB Copies");
//   - a block of the boot area that a socket lists as bad is not programmed on that socket.
// Partition 1 is never relocated, partition 2 only without DBBT creation, the others skip bad
// blocks. With "ChipID-Programming" page 0 of block "ChipID-Sector" gets the chip-ID page.
//
// At power-up 25 pages of blocks 4 to 10 are searched for a DBBT: a header page ("DBBT" at
// bytes 14 .. 17, the count at byte 18), then a table page whose byte 4 equals the count, with
// the entries' low 16 bits at 8 + 4i. This is not the layout the pages written here carry, so a
// device programmed with "iMX DBBT Create?" is not read back from those pages.
//
// The BCH-8 page code runs through the shared BCH library (imx28::Bch8Parity); the encoder's
// host buffers are still taken and given back in the order the host expects, though the library
// uses none of them.
#pragma once

#include <cstdint>

#include "bbm/table/GmpfBbtScheme.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_NFC_IMX28_BBT";
  static const GmpfBbtVariant VARIANT;
  static constexpr int SEARCH_PAGES = 25;
  static constexpr std::uint32_t SIG_BYTES = 32;
  static constexpr std::uint16_t MIXED_FAIL_VALUE = 0x4242;

  // Host buffer sizes of the encoder set-up.
  static constexpr std::uint32_t GF_TABLE_BYTES = 0x8000;
  static constexpr std::uint32_t MATRIX_BYTES = 43268;
  static constexpr std::uint32_t DATA_BITS_BYTES = 0x7FFC;
  static constexpr std::uint32_t DATA_SLICE_BYTES = 0x8000;
  static constexpr int DATA_SLICES = 8;

  explicit BBMgr_GMPF_NFC_IMX28_BBT(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_NFC_IMX28_BBT, p); }
  ~BBMgr_GMPF_NFC_IMX28_BBT() override;

  // The file-level flags: `programming` (the image's FCB passed its checksum since the last
  // mapping) and `once` (see the pages built).
  static int& Programming();
  static int& Once();

  void Initialize() override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  unsigned short* GetSpecialBBmark() override { return m_special_bbmark_p; }
  int GetNumBlocksPreProg() override { return 0; }
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override {
    return BadBlockMgr::GetPreProgBlock(index, phys);
  }
  bool BBMDisturbBlankCheck() override { return true; }
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return SEARCH_PAGES; }
  bool BB_GetBadBlockInfo(unsigned char* info) override;

  // ---- boot pages and page code ----
  void CreateDBBTPage();
  void ComputeCheckSum_IMX28(unsigned char* page, unsigned char* out, int pos, int count);
  // 13 parity bytes of one chunk; offset 0: the 10 bytes before data are part of the message.
  void BCH_8bits_m13(unsigned char* data, unsigned char* parity, int offset);
  // The four chunks of a page in the page code's layout.
  void PageParityWrite(unsigned char* page);
  void Init_BCH_8bits_m13() {}
  bool IsPartitionUsed(int j) const { return j >= 0 && j < static_cast<int>(PARTITIONS) && m_part_start[j] != PART_UNUSED; }

  // ---- members ----
  std::uint8_t* m_dbbt_hdr_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint8_t* m_dbbt_tbl_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint8_t* m_dbbt_image_page_p = nullptr;
  long m_dbbt_hdr_found = -1;
  std::uint32_t m_dbbt_bb_count[4] = {0, 0, 0, 0};
  bool m_dbbt_table_found[4] = {false, false, false, false};  // a table page seen for the count
  std::uint32_t m_fw_start_blk = 8;
  std::uint32_t m_fcb_copies = 4;
  std::uint32_t m_dbbt_create = 0;
  std::uint32_t m_dbbt_copies = 4;
  std::uint32_t m_dbbt_last_part = 0;
  std::uint32_t m_dbbt_last_blk = 0;
  std::uint32_t m_chipid_prog = 0;
  std::uint32_t m_chipid_blk = 4096;
  std::uint8_t m_chipid_sig[SIG_BYTES] = {};

  // Encoder host buffers (the names of their failure texts).
  void* m_index_of = nullptr;
  void* m_alpah_to = nullptr;
  void* m_TG = nullptr;
  void* m_TGR_Temp = nullptr;
  void* m_TGR = nullptr;
  void* m_dataBits = nullptr;
  void* m_dataP[DATA_SLICES] = {};
  bool m_bch_first_use = false;

 protected:
  void SettingsRead() override;
  // The family's checks, each after its event-log line.
  void PartitionKeysReadNotify(std::uint32_t i) override;
  void MapPartition(int d, std::uint32_t j) override;
  void PartitionChecks(int d, std::uint32_t i) override;

 private:
  void BchSetUp();
  void* BchBufTake(void*& buf, std::uint32_t bytes, const char* msg);
  void PageTake(std::uint8_t*& page);
  void ChipIdPageBuild(std::uint32_t block, std::uint32_t page, std::uint8_t* buf);
  void FcbPageCheck(std::uint32_t block, std::uint32_t page, const std::uint8_t* image);
  std::uint32_t SocketCount(unsigned s) const;
};
