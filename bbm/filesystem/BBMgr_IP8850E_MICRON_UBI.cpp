// "HUMAX IP8855E Ubi Style": made big-endian erase-counter templates, BCH t = 8 spare ECC and
// the boot-parameter page in physical block 0.
#include "bbm/filesystem/BBMgr_IP8850E_MICRON_UBI.h"

#include <cinttypes>
#include <cstring>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("HUMAX IP8855E Ubi Style", 253, "..\\BBMgr_IP8850E_MICRON_UBI",
                    BBMgr_IP8855E_MICRON_UBI::Construct)

const UbiImageVariant BBMgr_IP8855E_MICRON_UBI::VARIANT{
    .file = FILE_NAME,
    .class_name = "BBMgr_IP8855E_MICRON_UBI",
    .templates = UbiImageVariant::TEMPLATE_EC_BIG,
    .pad_rule = UbiImageVariant::PAD_BELOW_LAST,
    .blank_block_rule = true,
    .hdr_deselect_blocks = 2,
    .reselect_zero_block = true,
    .deselect_tail = false,
    .fixed_2112_geometry = true,
};

namespace {

constexpr const char* kMallocMsg = "Malloc is not successful.";

}  // namespace

BBMgr_IP8855E_MICRON_UBI::BBMgr_IP8855E_MICRON_UBI(BBM_CTOR_PARAMS)
    : UbiImageScheme(BBM_CTOR_ARGS, VARIANT), m_boot_page{}, m_boot_record{}, m_zero_block(0) {}

BBMgr_IP8855E_MICRON_UBI::~BBMgr_IP8855E_MICRON_UBI() {
  for (auto& page : m_boot_page) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
}

void BBMgr_IP8855E_MICRON_UBI::CalculateECC(const unsigned char* sector, unsigned char* ecc) {
  ip8855e_ubi_bch::CalculateECC(sector, ecc);
}

void BBMgr_IP8855E_MICRON_UBI::reverse_bytes(unsigned char* buf) { ip8855e_ubi_bch::reverse_bytes(buf); }

void BBMgr_IP8855E_MICRON_UBI::CalculateSpareData(const unsigned char* page, unsigned char* spare) {
  const std::uint32_t sectors = (MainBytes() + SECTOR_BYTES - 1) / SECTOR_BYTES;
  for (std::uint32_t k = 0; k < sectors; ++k) CalculateECC(page + SECTOR_BYTES * k, spare + ECC_OFFSET + ECC_BYTES * k);
}

bool BBMgr_IP8855E_MICRON_UBI::LayoutCheck() {
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    if (m_partition[i].PStart == 0) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Image Error: partition %" PRIu32 " starts at physical block 0, which holds the boot page.", i);
      return false;
    }
  }
  return true;
}

bool BBMgr_IP8855E_MICRON_UBI::BuffersAllocate() {
  for (auto& page : m_boot_page)
    if (!HostBufOnce(page, FIXED_PAGE_BYTES, FILE_NAME, __LINE__, kMallocMsg, 0xFF, FIXED_PAGE_BYTES)) return false;
  return true;
}

void BBMgr_IP8855E_MICRON_UBI::MapSocketBegin(int s) {
  unsigned char* page = m_boot_page[s];
  if (page == nullptr) return;
  static constexpr unsigned char kFixed[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E,
                                               0x0F, 0x0E, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00,
                                               0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
  unsigned char* rec = m_boot_record[s];
  std::memset(rec, 0xFF, BOOT_RECORD_BYTES);
  std::memcpy(rec, kFixed, sizeof kFixed);
  // Page addresses of partition entries 1 and 2 on this socket: each partition's blocks are
  // pushed up by the socket's bad blocks below its start.
  for (std::uint32_t e = 1; e <= 2; ++e) {
    std::uint32_t addr = 0xFFFFFFFF;
    if (e < m_num_used) {
      const std::uint32_t start = m_partition[e].PStart;
      const std::uint32_t below = start == 0 ? 0 : ListedBadBlocksIn(s, 0, start - 1);
      addr = (start + below) * 64;
    }
    for (int b = 0; b < 4; ++b) rec[24 + 4 * (e - 1) + b] = static_cast<unsigned char>(addr >> (8 * b));
  }
  static constexpr unsigned char kSize[4] = {0x00, 0x04, 0x00, 0x00};
  std::memcpy(rec + 48, kSize, sizeof kSize);

  std::memset(page, 0xFF, FIXED_PAGE_BYTES);
  std::memcpy(page, rec, BOOT_RECORD_BYTES);
  CalculateSpareData(page, page + MainBytes());
}

void BBMgr_IP8855E_MICRON_UBI::MapSocketEnd(int s) {
  if (m_dwBlockMap[s] != nullptr && m_zero_block < m_img_blocks) m_dwBlockMap[s][m_zero_block] = 0;
}

bool BBMgr_IP8855E_MICRON_UBI::OwnPageGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4]) {
  if (block != m_zero_block) return false;
  if (page == 0) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      data[s] = m_boot_page[s];
      ose::dbgprintf("zero block : block_num == %d && page_num == %d on Skt = %d\n", static_cast<int>(block),
                     static_cast<int>(page), s);
    }
  } else {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  }
  return true;
}
