// BBMgr_Skip_Avaya: "Skip Avaya" (uid 267). The linear skip of BBMgr_Skip over the whole
// device, contiguous partitions from the optional "QMP Partition n Start/End/Length" keys
// (n = 1 to 16) whose padding leaves the program selection, and in page 0 of block 0 of each
// socket a partition head with the physical byte address and size of the first nine
// partitions after that socket's bad blocks.
//
// Partition head, 428 bytes, numbers little-endian 32-bit:
//   0          magic 0xB005F1AD (AD F1 05 B0)
//   4          9, the number of entries
//   8 + 28 e   entry e = 0..8: start (bytes), data length (bytes), area size (bytes), name
//              (16 bytes, zero-filled): "boot1", "boot2", "ctrl", "nvdata", "k0", "k1",
//              "root0", "root1", "AvayaFS"
//   260..427   zero
// Head page: all FF but for the head in bytes 0..427; spare bytes 1 and 2 = 85 19; each main
// quarter's first 512 bytes (sector j) protected by the 13-byte t = 8 BCH parity at spare
// offset j x spare / 4 + 3.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_Avaya";
  static constexpr std::uint32_t PARTITIONS = 16;
  static constexpr std::uint32_t HEAD_ENTRIES = 9;
  static constexpr std::uint32_t HEAD_BYTES = 428;
  static constexpr std::uint32_t HEAD_BUF_BYTES = 1812;  // four heads use the first 1,712
  static constexpr std::uint32_t PAGE_BUF_EXTRA = 100;   // page buffers: page bytes + 100
  static constexpr std::uint32_t MAGIC = 0xB005F1AD;
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t PARITY_AT = 3;  // parity offset in each spare quarter
  // The head page's sectors and parities need main quarters of 512 bytes and spare quarters
  // of 3 + 13 bytes.
  static constexpr std::uint32_t MAIN_BYTES_MIN = 4 * SECTOR_BYTES;
  static constexpr std::uint32_t SPARE_BYTES_MIN = 4 * 16;

  explicit BBMgr_Skip_Avaya(BBM_CTOR_PARAMS);
  ~BBMgr_Skip_Avaya() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_Avaya, p); }

  // The keys, the padding out of the selection (block 0 back in), the contiguity check and
  // the buffers.
  void Initialize() override;
  // The image page; page 0 of block 0 per socket: its head page.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks; when they pass, the heads from this power-up's bad blocks.
  bool BadBlocksReadNotify() override;

  // Every socket's head from its linear skip.
  void GenerateHead();
  // Reverses the bytes of every 4-byte group of the first `length` bytes.
  static void SwapEndianBuff_4BYTE(unsigned char* buffer, std::uint32_t length);
  // The t = 8 BCH parity of `length` bytes into 13 bytes (m 13, t 8).
  static void bch_ecc(const unsigned char* data, int length, unsigned char* parity, int m, int t);

  std::uint32_t m_part_start[PARTITIONS];   // 0xFFFFFFFF when not set
  std::uint32_t m_part_end[PARTITIONS];     // 0xFFFFFFFF when not set
  std::uint32_t m_part_length[PARTITIONS];  // 0 when not set
  std::uint32_t m_part_size[PARTITIONS];    // End - Start + 1, for the layout check
  unsigned char* m_page_buf_p[4];           // per socket: the head page
  std::uint32_t m_blocksize;                // bytes of main area per block
  std::uint32_t m_part_pad[PARTITIONS];     // blocks taken out of the selection below each Start
  unsigned char* m_head_p;                  // four heads of HEAD_BYTES

 private:
  // Refuses page geometries the head page does not fit.
  void GeometryCheck();
  // The two lines and 40 when a set partition does not start right after the previous End.
  void ContiguityCheck();
  // Socket s's head page into its page buffer.
  void HeadPageBuild(int s);
};
