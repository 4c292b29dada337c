// BBMgr_Skip_BBT: "Skip BBT", the linear skip with each socket's logical-to-physical block
// map written into page 0 of block 0, so that the target finds each logical block without a
// scan. The rest of block 0 is written erased. "Special partition end block" keeps the top of
// the device out of programming.
//
// Map page (page 0 of block 0, per socket): one big-endian 16-bit physical block number per
// logical block from offset 0, 0xFF after the last entry copied, spare area included. The
// entries of the socket's last B logical blocks (B its listed bad blocks) stay 0xFFFF.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Skip_BBT";
  static constexpr const char* m_spec_func_special_end_blk = "Special partition end block";

  explicit BBMgr_Skip_BBT(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_Skip_BBT() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_BBT, p); }

  using BBMgr_Skip::BlockNumTranslate;

  // Base initialisation, the program selection of block 0 and the special partition, the maps.
  void Initialize() override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // Block 0: one page per socket (the map page, or an erased page); other blocks the image.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks, then the maps of the devices just scanned.
  bool BadBlocksReadNotify() override;

  std::uint16_t m_special_end_blk = 0;                // first block of the special partition
  std::uint16_t* m_map_table_p[MAX_SOCKET_NUM] = {};  // entry L: physical block of logical L
  unsigned char* m_map_page_p[MAX_SOCKET_NUM] = {};   // the page handed out for block 0
  std::uint32_t m_logical_blks = 0;                   // device blocks less the bad-block maximum

 private:
  // Entries per map page: a 16-bit entry per two main-area bytes.
  std::uint32_t EntriesPerPage() const { return m_mainarea_sz_bytes / 2; }
  void BuffersMake();
};
