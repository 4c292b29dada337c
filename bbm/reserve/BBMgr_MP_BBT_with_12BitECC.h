// BBMgr_MP_BBT_with_12BitECC: "MP BBT with 12BitECC", for 8-bit devices with 2,048 + 128-byte
// pages and at most 4,096 blocks. The top 5 % of the device is a pool of replacement blocks;
// partition 3 of the job is mapped by skipping bad blocks (logical 7/8, 9/10, 11/12 and 13/14
// always on two consecutive good blocks), partition 4 by replacing bad blocks from the pool.
// Page 0 of blocks 1 and 2 carries, per socket, the replacement table in four 538-byte chunks,
// each closed by its 12-bit BCH parity; bytes 512 and 513 of that page read 0xBB 0xBB, which
// tells the page check at power-up that the device already carries the table.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class BBMgr_MP_BBT_with_12BitECC : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MP_BBT_with_12BitECC";
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;  // a record value not read
  static constexpr std::uint32_t MARK_POS1 = 512;      // table mark bytes of page 0
  static constexpr std::uint32_t MARK_POS2 = 513;
  static constexpr std::uint32_t CHUNK_BYTES = 538;
  static constexpr std::uint32_t CHUNK_DATA_BYTES = 512;
  static constexpr std::uint32_t CHUNKS = 4;
  static constexpr std::uint32_t ENTRY_BYTES = 8;
  static constexpr std::uint32_t MAX_BLOCKS = 4096;

  // One partition as the job describes it.
  struct Record {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t length;
    std::uint32_t attribute;
  };

  explicit BBMgr_MP_BBT_with_12BitECC(BBM_CTOR_PARAMS);
  ~BBMgr_MP_BBT_with_12BitECC() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MP_BBT_with_12BitECC, p); }

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  // The socket's map entry of the logical block.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The device less the pool.
  std::uint32_t NumBlocksProgGet() override;
  // Blocks 1 and 2: page 0 is each socket's table page, the other pages are not programmed.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // Fails sockets with a bad block 0, 1 or 2, then builds pools, maps and table pages.
  bool BadBlocksReadNotify() override;

  int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  bool BB_InitialHandleBBMark() override;
  bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                        unsigned short* compareMask) override;
  int BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) override;
  int BB_MarkGetNumPages(int) override { return 2; }
  bool BB_GetBadBlockInfo(unsigned char* blockMasks) override;

  // Per socket the pool (the P highest unlisted blocks, from the top down); a socket with more
  // listed blocks than the pool holds is failed and gets none.
  void MakeBRTable();
  // Per socket the logical-to-physical map; answers the mask of the sockets whose bad blocks do
  // not fit the partitions (0: all fit).
  unsigned MapBlock();
  // Per socket with a map the table page.
  int GenBBTPage();

  std::uint32_t PoolSize() const { return m_pool_size; }
  std::uint32_t PartitionCount() const { return m_part_num; }
  const Record* Records() const { return m_part_p; }

  // Bad-block information: per device block, bit s = bad on socket s; valid while the flag is 1.
  unsigned char* m_bb_info_p = nullptr;
  unsigned char m_bb_info_valid = 1;
  std::uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  unsigned char* m_bBBTPageBuff[MAX_SOCKET_NUM] = {};
  std::uint32_t* m_BB_RP_Table[MAX_SOCKET_NUM] = {};
  std::uint32_t* m_dwPad = nullptr;
  Record* m_part_p = nullptr;

 private:
  // The socket's listed bad blocks as one flag per device block.
  void ListedFlags(int socket, unsigned char* flags) const;
  bool InPartitions(std::uint32_t block) const;
  bool ReadRecords();
  bool CheckRecords();
  void DeselectBeyondLengths();

  std::uint32_t m_pool_size = 0;
  std::uint32_t m_blocks = 0;  // the device blocks when initialised
  std::uint32_t m_part_num = 0;
  unsigned m_no_pool = 0;      // sockets failed at power-up: no pool, identity map, no table page
  unsigned m_page_built = 0;   // sockets whose table page is built
  bool m_stop = false;         // the host asked to end the power-up
};
