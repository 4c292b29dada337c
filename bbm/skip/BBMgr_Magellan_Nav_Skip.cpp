// BBMgr_Magellan_Nav_Skip: linear skip; the factory mark is looked for in spare byte 5 only.
#include "bbm/skip/BBMgr_Magellan_Nav_Skip.h"

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Magellan Navigation large blocks", 150, "..\\BBMgr_Magellan_Nav_Skip",
                    BBMgr_Magellan_Nav_Skip::Construct)

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() {
  ose::dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

void BBMgr_Magellan_Nav_Skip::Initialize() {
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p == nullptr) {
    m_bbmark_map_p = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_RAISE, FILE_NAME, __LINE__);
    if (m_bbmark_map_p == nullptr) return;
    // The target's layout is for an 8-bit bus only.
    if (m_dev_word_size != 1) {
      Map::Raise(*this, ERR_SETTING, __LINE__, FILE_NAME, Map::MSG_BAD_WIDTH);
      return;
    }
    m_bbmark_map_p[5] = Map::BBMARK_LOW_AND;
  }
  BadBlockMgr::Initialize();
}
