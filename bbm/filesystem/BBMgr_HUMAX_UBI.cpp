// "HUMAX UBI Style": made erase-counter templates, 4-byte groups reversed, BCH t = 4 spare ECC.
#include "bbm/filesystem/BBMgr_HUMAX_UBI.h"

#include <cinttypes>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("HUMAX UBI Style", 250, "..\\BBMgr_HUMAX_UBI", BBMgr_HUMAXUBI::Construct)

const UbiImageVariant BBMgr_HUMAXUBI::VARIANT{
    .file = FILE_NAME,
    .class_name = "BBMgr_HUMAXUBI",
    .templates = UbiImageVariant::TEMPLATE_EC_LITTLE,
    .pad_rule = UbiImageVariant::PAD_BELOW_LAST,
    .blank_block_rule = true,
    .hdr_deselect_blocks = 1,
    .reselect_zero_block = false,
    .deselect_tail = true,
    .fixed_2112_geometry = false,
};

void BBMgr_HUMAXUBI::CalculateECC(const unsigned char* sector, unsigned char* ecc) {
  humax_ubi_bch::CalculateECC(sector, ecc);
}

void BBMgr_HUMAXUBI::CalculateSpareData(const unsigned char* page, unsigned char* spare) {
  const std::uint32_t sectors = (MainBytes() + SECTOR_BYTES - 1) / SECTOR_BYTES;
  for (std::uint32_t k = 0; k < sectors; ++k)
    CalculateECC(page + SECTOR_BYTES * k, spare + SPARE_PER_SECTOR * k + ECC_OFFSET);
}

bool BBMgr_HUMAXUBI::LayoutCheck() {
  const std::uint32_t sectors = (MainBytes() + SECTOR_BYTES - 1) / SECTOR_BYTES;
  if (std::uint64_t{SECTOR_BYTES} * sectors > PageBytes() || SPARE_PER_SECTOR * std::uint64_t{sectors} > m_spare_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %" PRIu32 " + %" PRIu32 " bytes cannot hold the ECC of %" PRIu32 " sectors", MainBytes(),
                m_spare_sz_bytes, sectors);
    return false;
  }
  return true;
}
