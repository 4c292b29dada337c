// BBMgr_Skip_BBMark: linear skip with a special bad-block mark map built from the job.
#include "bbm/skip/BBMgr_Skip_BBMark.h"

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip with Specail Bad Block Mark", 60, "..\\BBMgr_Skip_BBMark", BBMgr_Skip_BBMark::Construct)

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() {
  ose::dbgprintf("BBMgr_Skip_BBMark: dtor\n");
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

void BBMgr_Skip_BBMark::Initialize() {
  BadBlockMgr::Initialize();
  if (m_bbmark_map_p != nullptr) return;
  using Map = SpecialBBmarkMap;
  m_bbmark_map_p = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_RAISE, FILE_NAME, __LINE__);
  if (m_bbmark_map_p == nullptr) return;
  unsigned short* map = m_bbmark_map_p;

  // The offset position is always marked: the offset key is required, "Special BB Mark Valid"
  // is not read.
  std::uint32_t offset = 0, masks = 0;
  SFValueGetPrivate(Map::m_spec_func_BB_marker_offset, &offset, __LINE__, FILE_NAME);
  if (m_api_p->SFValueGet(Map::m_spec_func_BB_mark_masks, &masks) == 0) masks = 0;
  Map::OffsetCheck(*this, offset, MAP_ENTRIES, Map::m_spec_func_BB_marker_offset, FILE_NAME, __LINE__);
  if (offset >= MAP_ENTRIES - 1) return;  // refused above; only reached without a host

  switch (m_dev_word_size) {
    case 1:
      map[0] = Map::BBMARK_LOW_AND;
      for (int k = 1; k <= 4; ++k) map[k] = Map::BBMARK_NONE;
      map[5] = Map::BBMARK_LOW_AND;
      map[offset] = Map::BBMARK_LOW_AND;
      break;
    case 2: {
      // Masks 0 the whole word, 1 the low byte, 2 the high byte; any other value marks nothing.
      unsigned short code = Map::BBMARK_NONE;
      if (masks == 0) code = Map::BBMARK_WORD_AND;
      if (masks == 1) code = Map::BBMARK_LOW_AND;
      if (masks == 2) code = Map::BBMARK_HIGH_AND;
      if (code != Map::BBMARK_NONE) map[0] = map[5] = map[offset] = code;
      // Words 1 to 4 never carry the mark here, the offset's included.
      for (int k = 1; k <= 4; ++k) map[k] = Map::BBMARK_NONE;
      break;
    }
    default:
      Map::Raise(*this, ERR_SETTING, __LINE__, FILE_NAME, Map::MSG_BAD_WIDTH);
      return;
  }
  map[MAP_ENTRIES - 1] = Map::BBMARK_END;
}
