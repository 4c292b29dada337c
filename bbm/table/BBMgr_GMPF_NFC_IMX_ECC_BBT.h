// BBMgr_GMPF_NFC_IMX_ECC_BBT: "Generic MPF NFC_IMX_ECC & BBT" (173), a member of the generic
// multiple-partition table family for the i.MX NAND flash controller (512-byte sectors with 16
// spare bytes each). The last used partition is the table partition; one table page per socket,
// the main copy only, goes into page 0 of the main table block (logical dev_blocks - 1), built
// on the image's own page 0 of its last block, which must begin with 42 62 74 30 01 FF:
//
//   page bytes 0 .. n-1     the 2-bit block map (n = m_page_size / 4; sector 0's main bytes)
//   n .. n+5                42 62 74 30 01 FF (sector 0's spare bytes 0 to 5)
//   n+6 .. n+8              make_ecc_512byte of bytes 0..511, low byte first
//   n+9 .. n+10             make_ecc_3byte of bytes n..n+2, low byte first
//   n+11 .. end             the image page's bytes
//
// There is no mirror copy. At power-up page 0 of the last four blocks is read back on every
// socket.
//
// File-level state (ImxNfcFileState), kept across objects and jobs: the partition count of the
// last Initialize that used a partition (max_partitions) and the debug level (alg_debug, read
// again at mapping, after it and at each read-back page; the earlier value stays when the job
// does not set "Debug Messages in Eventlog"); the event-log lines are formatted in the file's
// text buffer buf0. The objects work with their own partition count,
// so a job without partitions selects and maps nothing whatever an earlier job left.
#pragma once

#include "bbm/table/GmpfBbtScheme.h"

struct ImxNfcFileState {
  int max_partitions = 0;
  int alg_debug = 0;
};

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public GmpfBbtScheme {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT";
  static const GmpfBbtVariant VARIANT;

  explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(BBM_CTOR_PARAMS)
      : BBMgr_GMPF_NFC_IMX_ECC_BBT(BBM_CTOR_ARGS, VARIANT, FileState(), FileTextBuffer()) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT, p); }

  // This file's state (tests reset it for a known start) and its text buffer (100 bytes).
  static ImxNfcFileState& FileState();
  static char* FileTextBuffer();

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, the mapping and, with a debug level, the partition tables and mapped blocks.
  bool BadBlocksReadNotify() override;
  // The main table block dev_blocks - 1 whatever the index.
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override;
  // Page `index` of the read-back: every active socket's page with the main record is decoded;
  // true for indexes 0 to 3.
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;

  // Page byte of the signature record: m_page_size / 4.
  std::uint32_t RecordOffset() const { return m_page_size / 4; }
  // The sector ECC of bytes 0..511 and the spare ECC of the record's first three bytes, written
  // after the record at n + 6 .. n + 10.
  static void NfcEccWrite(std::uint8_t* page, std::uint32_t n);

 protected:
  // text_buf: the 100-byte buffer of the event-log lines, null for the object's own.
  BBMgr_GMPF_NFC_IMX_ECC_BBT(BBM_CTOR_PARAMS, const GmpfBbtVariant& variant, ImxNfcFileState& file,
                             char* text_buf);

  // No key is read before the build line; the debug level is the file's.
  void SettingsRead() override {}
  // The family's checks without the length check.
  void PartitionKeysReadNotify(std::uint32_t i) override;
  // The record of the file's partition count, the page check, then every used partition's
  // Start .. Start + Length - 1 selected.
  void ProgramSelect() override;
  void PartitionsSelect();
  // Record, map, byte-pair swap on a 16-bit bus, the two ECC values.
  void TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) override;
  // True when the record at rec (six bytes) is one this scheme takes for socket s.
  virtual bool RecordTaken(unsigned s, const std::uint8_t* rec) const;
  // The answer of a read-back page below index 4.
  virtual bool ReadOnAfter() const { return true; }
  // alg_debug from "Debug Messages in Eventlog" (kept when the job does not set it).
  void DebugRead();
  // Socket s's page `index`: unpacked, swapped, and decoded when its record is taken.
  void SocketTableAnalyze(int index, unsigned s, unsigned short* read);
  // The pre-program line and block for logical block `block`.
  int PreProgBlockOf(std::uint32_t block, std::uint32_t* phys);

  ImxNfcFileState& m_file;
  bool m_mapped_lines = true;  // PrintMappedBlocks in the report
};
