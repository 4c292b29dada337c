// BBMgr_Skip_with_Check_image_ECC: linear skip with a fixed block 0 that may be bad.
#include "bbm/skip/BBMgr_Skip_with_Check_image_ECC.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip with Check image ECC", 254, "..\\BBMgr_Skip_with_Check_image_ECC",
                    BBMgr_Skip_with_Check_image_ECC::Construct)

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC() {
  ose::dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4],
                                                        std::uint32_t start) {
  if (logical == 0) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
    return;
  }
  LinearSkip(logical, phys, start, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() {
  bool stop = false;
  const std::uint64_t good_start = m_needed_good_blk_start;
  const std::uint64_t good_end = good_start + m_needed_good_blk_size;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const unsigned s = SocketNumChange(i + 1);
    char msg[96] = "";
    if (m_bb_listed[i] > m_blk_bad_max) {
      std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%u, need:%u blocks", s, m_bb_listed[i] + 1);
      m_bb_listed[i] = m_blk_bad_max;
    } else if (m_bb_table_p[i] != nullptr) {
      for (std::uint32_t k = 0; k < m_bb_listed[i] && k < m_bb_table_entries; ++k) {
        const std::uint32_t b = m_bb_table_p[i][k].bad_blk_num;
        if (b != 0 && good_start <= b && b < good_end) {
          std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%u", s);
          break;
        }
      }
    }
    if (msg[0] == '\0') continue;
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
  }
  return stop;
}
