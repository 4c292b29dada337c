// BBMgr_ReadBack: "BBM_ReadBack", for jobs that read devices back into an image (a master
// loaded into the image, or a read job). The job picks a range of device blocks with the
// "BBM RB:" keys; the range is read at the same positions in the image, or moved to the start
// of the image. No skipping: a device block keeps its (moved) position whatever lies before
// it, and blocks bad on any socket are left out unless the job asks to read them. The job can
// also name the position and kind of the factory mark through a special mark map.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_ReadBack";

  static constexpr const char* m_spec_func_read_bad = "BBM RB: Read Bad Blocks";
  static constexpr const char* m_spec_func_move = "BBM RB: Move Read Blocks";
  static constexpr const char* m_spec_func_first_blk = "BBM RB: Read Chip Blocks From";
  static constexpr const char* m_spec_func_num_blks = "BBM RB: Total Read Blocks";
  static constexpr const char* m_spec_func_mark_style = "BBM RB: BB Mark Style";
  static constexpr const char* m_spec_func_mark_location = "BBM RB: BB Mark Location";

  explicit BBMgr_ReadBack(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) {}
  ~BBMgr_ReadBack() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_ReadBack, p); }

  // Banner, base initialisation, the range and mark keys, and a summary of the range in use.
  void Initialize() override;
  // Device block of an image block on every socket; a block listed bad on a socket gives
  // block 0 there unless bad blocks are read.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // One buffer for all sockets: the read position of the page (null outside the range or on a
  // bad block).
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // None of the base checks: a read job reads whatever the devices hold.
  bool BadBlocksReadNotify() override { return false; }
  bool HasSpecialBBmark() override { return m_rb_default_mark == 0; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  // The device block that image block `logical` holds.
  std::uint32_t DeviceBlockOf(std::uint32_t logical) const {
    return m_rb_move != 0 ? logical + m_rb_first_blk : logical;
  }

  std::uint8_t m_rb_read_bad = 0;      // bad blocks are read like good ones
  std::uint8_t m_rb_move = 0;          // the range is moved to the start of the image
  std::uint32_t m_rb_first_blk = 0;    // first device block of the range
  std::uint32_t m_rb_num_blks = 0;     // blocks of the range
  std::uint8_t m_rb_default_mark = 1;  // no special mark map is offered
  unsigned short* m_bbmark_map_p = nullptr;

 private:
  // Index (0 to 3) of the first socket whose list holds `block`, or -1.
  int SocketWithBadBlock(std::uint32_t block) const;
  void RangeKeysRead();
  void MarkMapBuild();
  void SummaryWrite();
};
