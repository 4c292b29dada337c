// BBMgr_Reserve_BBT: the relocation layout with block 4015 required good.
#include "bbm/reserve/BBMgr_Reserve_BBT.h"

#include <cstdio>

#include "bbm/ecc/HammingLayouts.h"

BBM_REGISTER_SCHEME("BBM_Reserve_BBT", 286, "..\\BBMgr_Reserve_BBT", BBMgr_Reserve_BBT::Construct)

BBMgr_Reserve_BBT::BBMgr_Reserve_BBT(BBM_CTOR_PARAMS) : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME) {}

BBMgr_Reserve_BBT::~BBMgr_Reserve_BBT() = default;

void BBMgr_Reserve_BBT::ECC_Monahans_6BYTE_2(const unsigned char* data, unsigned char* ecc, unsigned char width) {
  ::ECC_Monahans_6BYTE(data, ecc, width);
}

void BBMgr_Reserve_BBT::SectorEcc6(const unsigned char* sector, unsigned char* ecc) {
  ECC_Monahans_6BYTE_2(sector, ecc, static_cast<unsigned char>(m_dev_word_size));
}

bool BBMgr_Reserve_BBT::SocketsPreCheck() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = ListedCount(s);
    for (std::uint32_t j = 0; j < n; ++j) {
      if (list[j].bad_blk_num != REQUIRED_GOOD_BLOCK) continue;
      char line[64];
      std::snprintf(line, sizeof line, "Block 4015 is bad on Skt%d \n", static_cast<int>(SocketNumChange(s + 1)));
      if (SocketFail(s, line)) stop = true;
      break;
    }
  }
  return stop;
}
