// BBMgr_L5000_MPF_BBT: SMP partitions (block numbers) with per-partition skipping, and two pages
// of its own in the table block, the highest good block of each socket (logical block
// m_dev_blocks - 1): page 0 a fixed signature page, page 1 the socket's bad-block table.
//
// Both pages are one 2,112-byte stream (main and spare together):
//   519k .. 519k + 511   sector k data, k = 0..3
//   519k + 512 .. + 518  BCH parity of sector k (t = 4 over GF(2^13), bit 7 first)
//   2,076 .. 2,104       tail
//   2,105 .. 2,111       BCH parity of the tail
// Signature page: FF but data byte 3 = 00 and bytes 28..31 = BB BB AC AC; the tail FF.
// Table page: block b's entry at 519 (b / 256) + 2 (b % 256): FF FF good, FF 3F bad; tail
// bytes 8..11 BB BB AC AC, the rest FF. On a 16-bit bus both pages go out with the bytes of
// every 16-bit word swapped.
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_L5000_MPF_BBT : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_L5000_MPF_BBT";
  static constexpr std::uint32_t PAGE_BYTES = 2112;
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t SECTOR = 512;
  static constexpr std::uint32_t SECTOR_STRIDE = 519;  // data and parity
  static constexpr std::uint32_t PARITY_BYTES = 7;
  static constexpr std::uint32_t TAIL_OFFSET = 2076;
  static constexpr std::uint32_t TAIL_BYTES = 29;
  static constexpr std::uint32_t TAIL_PARITY_OFFSET = 2105;
  static constexpr std::uint32_t TAIL_SIGNATURE_OFFSET = 2084;
  static constexpr std::uint32_t TABLE_BLOCKS = 1024;  // blocks the table page describes

  explicit BBMgr_L5000_MPF_BBT(BBM_CTOR_PARAMS);
  ~BBMgr_L5000_MPF_BBT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_L5000_MPF_BBT, p); }

  void Initialize() override;
  using QmpPartitionScheme::BlockNumTranslate;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // The five parity fields of a page stream.
  void MakeSpare(unsigned char* page);
  // parity[0..6] = the BCH parity of `length` bytes (at most 520).
  static void CalculateECC(unsigned char* parity, const unsigned char* data, std::uint32_t length);
  // Swaps the two bytes of every 16-bit word of `bytes` bytes.
  static void SwapEndianBuff(unsigned char* buffer, std::uint32_t bytes);
  static std::uint32_t SwapEndian(std::uint32_t value);

  // ---- data, after the partition columns ----
  unsigned char* m_sig_page_p;      // PAGE_BYTES, the same for all sockets
  unsigned char* m_bbt_page_p[4];   // PAGE_BYTES per socket

 protected:
  void MapSocket(int d) override;

 private:
  void GeometryCheck();
  // The four-consecutive rule on every socket; true when the host ends the operation.
  bool ConsecutiveCheck();
  void TablePageBuild(int d);
  void TableBlockMap(int d);
  void TableCollisionCheck(int d);
  static void TailSignatureWrite(unsigned char* page);
};
