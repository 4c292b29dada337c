// BBMgr_SAMSUNG_Pocketmory: "Samsung PocketMory Filesystem" (uid 111). Seven partitions from
// job parameters, repeated in every bank of the device, and a per-socket logical-to-physical
// block table: most blocks stay in place, the TOC and the VFL context block move onto good
// blocks, partition 3 packs pairs of good blocks, and bad blocks of partitions 4 and 7 go to the
// VFS reserved area (partition 6) in the order of the VFL context's bad-block list. The scheme
// writes the VFL context page (page 0 of the bank's context block) and the system page (page
// 126 of the bank's first block) itself, each with a 7-byte BCH spare code per 512 bytes.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_SAM_PocketMory";
  static constexpr int kPartitions = 7;
  static constexpr int kMaxBanks = 4;

  // The VFL context record, little-endian fields at these byte offsets.
  static constexpr std::uint32_t kCxtBytes = 2012;
  static constexpr std::uint32_t kCxtBankIndex = 0;      // u32
  static constexpr std::uint32_t kCxtBlockList = 4;      // 65 x u16
  static constexpr std::uint32_t kCxtBlockListEntries = 65;
  static constexpr std::uint32_t kCxtWord134 = 134;      // u16 0
  static constexpr std::uint32_t kCxtWord136 = 136;      // u32 0xFFFFFFFF
  static constexpr std::uint32_t kCxtCurrentBlock = 140; // u32
  static constexpr std::uint32_t kCxtCount = 144;        // u16
  static constexpr std::uint32_t kCxtWord146 = 146;      // u16 0
  static constexpr std::uint32_t kCxtWord148 = 148;      // u16 0
  static constexpr std::uint32_t kCxtCountPlanes = 150;  // u16
  static constexpr std::uint32_t kCxtBadTable = 152;     // 800 x u16
  static constexpr std::uint32_t kCxtBadTableEntries = 800;
  static constexpr std::uint32_t kCxtBitmap = 1752;      // 256 bytes
  static constexpr std::uint32_t kCxtBitmapBytes = 256;
  static constexpr std::uint32_t kCxtFlags = 2008;       // 4 bytes
  static constexpr std::uint32_t kCxtCandidates = 4;

  // The record's limits: partition 5 holds at most 8 candidate blocks, every block number fits
  // the bitmap (16,384 blocks).
  static constexpr std::uint32_t kMaxCxtBlocks = 8;
  static constexpr std::uint32_t kMaxDeviceBlocks = 16384;
  static constexpr std::uint32_t kSystemPage = 126;

  explicit BBMgr_SAMSUNG_Pocketmory(BBM_CTOR_PARAMS);
  ~BBMgr_SAMSUNG_Pocketmory() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SAMSUNG_Pocketmory, p); }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // The block tables of every socket from the context records and the bad-block lists.
  void MapBlocks();
  // The context record of every socket and bank.
  void MakeVFLCxtLs();
  // The spare area of a page whose main area is `main` (m_mainarea_sz_bytes bytes): mode 0 for
  // the system page, 1 for the context page.
  void MakeSpareData(const unsigned char* main, unsigned char* spare, int mode);
  // The 7-byte BCH of `length` bytes, and one step of the encoder's byte-wide register.
  void enc_reg(int length, const unsigned char* data, unsigned char* out);
  void enc_mult(unsigned char feedback, unsigned char* out);
  // True when `block` is not in the socket's bad-block list.
  bool CheckInitialBad(std::uint64_t block, int socket) const;

  // ---- members, in the layout's order ----
  std::uint32_t m_dwPad[kPartitions];              // padding before each partition (after partition 7)
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM];      // per socket N physical blocks by logical block
  unsigned char* m_page_buf_p[MAX_SOCKET_NUM];     // per socket one page (main plus spare)
  unsigned char* m_blank_page_p;                   // one all-0xFF page
  std::uint32_t m_start[kPartitions];
  std::uint32_t m_end[kPartitions];
  std::uint32_t m_length[kPartitions];
  std::uint32_t m_option[kPartitions];
  unsigned char* m_vfl_cxt_p[MAX_SOCKET_NUM][kMaxBanks];  // per socket and bank one record
  std::uint32_t m_bank_phys_start[kMaxBanks];
  std::uint32_t m_bank_log_start[kMaxBanks];
  std::uint32_t m_dwTotBankNum;

  static const char* const m_length_keys[kPartitions];
  static const char* const m_start_keys[kPartitions];
  static const char* const m_end_keys[kPartitions];
  static const char* const m_option_keys[kPartitions];

 private:
  // S_n, E_n, L_n of partition n = 1..7.
  std::uint32_t S(int n) const { return m_start[n - 1]; }
  std::uint32_t E(int n) const { return m_end[n - 1]; }
  std::uint32_t L(int n) const { return m_length[n - 1]; }
  // Blocks per bank, chips (1 or 2) and planes (1 or 2) from "PocketMory 1 Option".
  std::uint32_t BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
  std::uint32_t Planes() const { return (m_option[0] & 0x000F0000u) != 0 ? 2 : 1; }
  bool CheckPlan();
  void SelectionSet();
  void BuffersGet();
  // Partition 4 or 7 (first block s, data blocks l) of one socket: bad blocks to the reserved area.
  void MapVfsPartition(int socket, std::uint32_t s, std::uint32_t l);
  void FreeBuffers();
};
