// BBMgr_SkipProtectedArea: the linear skip with a protected block area in which no bad block
// is allowed (not a registered scheme). A bad block found there fails the socket at once and
// is never listed; the others are listed as the base does. Large-page devices only (64 spare
// words). The scheme's mark map is kept for StdNand's asking but not offered: HasSpecialBBmark
// answers false, so the device's own mark position decides.
#pragma once

#include <initializer_list>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/skip/BBMgr_LinearSkipCopy.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

class BBMgr_SkipProtectedArea : public BBMgr_LinearSkipCopy {
 public:
  static constexpr std::uint32_t LARGE_PAGE_SPARE_WORDS = 64;

  ~BBMgr_SkipProtectedArea() override { SpecialBBmarkMap::Free(*this, m_bbmark_map_p); }

  bool ReportBadBlock(unsigned short socketMask, std::uint32_t block) override {
    if (m_is_initialized == 0) {
      ErrorRaise(ERR_ASSERT, __LINE__, m_skip_file_name, "not intialized");
      return false;
    }
    const std::uint64_t area_end = std::uint64_t{m_rgb_blk_start} + m_rgb_blk_count;
    const bool protected_block = m_rgb_blk_start <= block && block < area_end;
    bool stop = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if ((socketMask & (1u << i)) == 0) continue;
      ++m_bb_found[i];
      if (protected_block) {
        ose::dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%u found within the block#%u~#%u is not allowed\n",
                       m_class_name, static_cast<unsigned>(block), static_cast<unsigned>(m_rgb_blk_start),
                       static_cast<unsigned>(m_rgb_blk_start + m_rgb_blk_count - 1));
        if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), block * 4096 + 2048, 0) ==
            0)
          stop = true;
        continue;
      }
      // Room for one more than the maximum, so that the base check sees an excess.
      if (m_bb_listed[i] <= m_blk_bad_max && m_bb_listed[i] < m_bb_table_entries) {
        m_bb_table_p[i][m_bb_listed[i]].bad_blk_num = block;
        m_bb_table_p[i][m_bb_listed[i]].bad_blk_aux = 0;
        ++m_bb_listed[i];
      }
    }
    return stop;
  }

  bool HasSpecialBBmark() override { return false; }
  unsigned short* GetSpecialBBmark() override { return m_bbmark_map_p; }

  std::uint32_t m_rgb_blk_start = 0;  // first block of the protected area
  std::uint32_t m_rgb_blk_count = 0;  // its length in blocks
  unsigned short* m_bbmark_map_p = nullptr;

 protected:
  BBMgr_SkipProtectedArea(BBM_CTOR_PARAMS, const char* fileName, const char* className)
      : BBMgr_LinearSkipCopy(BBM_CTOR_ARGS, fileName), m_class_name(className) {}

  // The base initialisation and the large-page check; the scheme then sets its area.
  void InitializeBase() {
    BadBlockMgr::Initialize();
    if (m_spare_sz != LARGE_PAGE_SPARE_WORDS)
      ErrorRaise(ERR_SETTING, __LINE__, m_skip_file_name, "Only Large page devices supportted by this BBM now");
  }

  // The mark map, once: one code per spare word, `byteCode` at each of `bytes` on an 8-bit bus,
  // the whole word 0 on a 16-bit bus. Without host memory the scheme goes on without a map.
  void MarkMapBuild(std::initializer_list<std::uint32_t> bytes, unsigned short byteCode) {
    using Map = SpecialBBmarkMap;
    if (m_bbmark_map_p != nullptr) return;
    m_bbmark_map_p = Map::Alloc(*this, m_spare_sz, Map::NO_BUFFER_NO_MAP, m_skip_file_name, __LINE__);
    if (m_bbmark_map_p == nullptr) return;
    switch (m_dev_word_size) {
      case 1:
        for (std::uint32_t b : bytes)
          if (b + 1 < m_spare_sz) m_bbmark_map_p[b] = byteCode;
        break;
      case 2:
        m_bbmark_map_p[0] = Map::BBMARK_WORD_AND;
        break;
      default:
        ErrorRaise(ERR_SETTING, __LINE__, m_skip_file_name, Map::MSG_BAD_WIDTH);
        return;
    }
    m_bbmark_map_p[m_spare_sz - 1] = Map::BBMARK_END;
  }

 private:
  const char* m_class_name;  // the scheme's class, as its debug lines name it
};
