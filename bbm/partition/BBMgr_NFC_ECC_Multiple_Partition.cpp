// BBMgr_NFC_ECC_Multiple_Parition: the generic multiple-partition scheme with the NFC's mark
// positions and the zero fill of bad blocks.
#include "bbm/partition/BBMgr_NFC_ECC_Multiple_Partition.h"

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("NFC MPF", 129, "..\\BBMgr_NFC_ECC_Multiple_Partition", BBMgr_NFC_ECC_Multiple_Parition::Construct)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(BBM_CTOR_PARAMS)
    : BBMgr_GenericMPF(BBM_CTOR_ARGS) {
  using Map = SpecialBBmarkMap;
  // The width first, so that a refused scheme leaves nothing on the free store.
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    ErrorRaise(ERR_SETTING, __LINE__, NFC_FILE_NAME, Map::MSG_BAD_WIDTH);
    return;
  }
  unsigned short* map = new unsigned short[NFC_MAP_ENTRIES]();
  if (m_dev_word_size == 1) {
    // Page columns 2048 and 2101 on a 2,048 + 64-byte page.
    map[0] = Map::BBMARK_LOW_AND;
    map[53] = Map::BBMARK_LOW_AND;
    map[54] = Map::BBMARK_END;
  } else {
    map[0] = Map::BBMARK_WORD_AND;
    map[5] = Map::BBMARK_WORD_AND;
    map[6] = Map::BBMARK_END;
  }
  m_nfc_bbmark_map_p = map;
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() {
  delete[] m_nfc_bbmark_map_p;
  m_nfc_bbmark_map_p = nullptr;
}
