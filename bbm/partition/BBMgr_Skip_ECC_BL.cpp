// BBMgr_Skip_ECC_BL: the QMP walk with a per-socket block list and SmartMedia ECC in page 0
// of logical block 0.
#include "bbm/partition/BBMgr_Skip_ECC_BL.h"

#include <cstring>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip ECC BL", 261, "..\\BBMgr_Skip_ECC_BL", BBMgr_Skip_ECC_BL::Construct)

const QmpVariant BBMgr_Skip_ECC_BL::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
    .not_enough_fmt = "Not enough blocks in partition %d on SKT %d \n",
    .dtor_line = nullptr,  // written by this class, before its buffers go back
};

void SmartMediaEcc21(const unsigned char* data, unsigned char* lph, unsigned char* lpl, unsigned char* cpb) {
  unsigned char code[3];
  EccGen256(data, code);
  *lpl = static_cast<unsigned char>(~code[0]);
  *lph = static_cast<unsigned char>(~code[1]);
  *cpb = static_cast<unsigned char>(~code[2]);
}

BBMgr_Skip_ECC_BL::BBMgr_Skip_ECC_BL(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL() {
  ose::dbgprintf("BBMgr_Skip_ECC_BL: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_api_p != nullptr && m_bl_list_p[d] != nullptr) m_api_p->HostBufFree(m_bl_list_p[d]);
    if (m_api_p != nullptr && m_bl_page_p[d] != nullptr) m_api_p->HostBufFree(m_bl_page_p[d]);
    m_bl_list_p[d] = nullptr;
    m_bl_page_p[d] = nullptr;
  }
}

void BBMgr_Skip_ECC_BL::Initialize() {
  QmpPartitionScheme::Initialize();
  // The page layout knows one geometry: eight 256-byte codes over a 2,048-byte main area in a
  // 64-byte spare area, byte for byte on an 8-bit bus.
  if (m_dev_word_size != 1 || m_mainarea_sz_bytes != MAIN_BYTES || m_spare_sz_bytes < 4 * (MAIN_BYTES / ECC_CHUNK)) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME,
                "Skip ECC BL takes 2048 + 64-byte pages on an 8-bit bus: main area %u bytes, spare area %u bytes, "
                "bus %u bits",
                static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes),
                static_cast<unsigned>(m_dev_width_bits));
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bl_list_p[d] == nullptr) {
      m_bl_list_p[d] = static_cast<unsigned char*>(m_api_p->HostBufGet(LIST_BYTES));
      if (m_bl_list_p[d] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
        return;
      }
      std::memset(m_bl_list_p[d], 0xFF, LIST_BYTES);
    }
    if (m_bl_page_p[d] == nullptr) {
      m_bl_page_p[d] = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes + 100));
      if (m_bl_page_p[d] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
        return;
      }
      std::memset(m_bl_page_p[d], 0xFF, m_page_sz_bytes + 100);
    }
  }
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify() {
  const bool stop = QmpPartitionScheme::BadBlocksReadNotify();
  mapblock();
  return stop;
}

void BBMgr_Skip_ECC_BL::mapblock() {
  for (std::uint32_t i = 0; i < LIST_BYTES - 1; ++i) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (m_bl_list_p[d] == nullptr) continue;
      const std::uint32_t phys = m_log2phys_p[d] != nullptr && i + 1 < m_dev_blocks ? m_log2phys_p[d][i + 1] : NO_BLOCK;
      m_bl_list_p[d][i] = static_cast<unsigned char>(phys & 0xFF);
    }
  }
}

void BBMgr_Skip_ECC_BL::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  DefaultPageDataGet(block, page, mode, data, info);
  if (block != 0 || page != 0) return;
  const unsigned char* image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_bl_page_p[d];
    std::memset(buf, 0xFF, m_page_sz_bytes);
    std::memcpy(buf, image, m_mainarea_sz_bytes);
    std::memcpy(buf + LIST_OFFSET, m_bl_list_p[d], LIST_IN_PAGE);
    unsigned char* spare = buf + m_mainarea_sz_bytes;
    for (std::uint32_t j = 0; j < MAIN_BYTES / ECC_CHUNK; ++j) {
      unsigned char lph, lpl, cpb;
      SmartMediaEcc21(buf + ECC_CHUNK * j, &lph, &lpl, &cpb);
      spare[4 * j] = lpl;
      spare[4 * j + 1] = lph;
      spare[4 * j + 2] = cpb;
    }
    data[d] = buf;
  }
}
