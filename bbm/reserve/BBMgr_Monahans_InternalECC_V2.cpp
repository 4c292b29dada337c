// BBMgr_Monahans_InternalECC_V2: the relocation layout with the on-chip ECC from a given block.
#include "bbm/reserve/BBMgr_Monahans_InternalECC_V2.h"

#include "bbm/ecc/HammingLayouts.h"

BBM_REGISTER_SCHEME("Monahans with InternalECC V2", 233, "..\\BBMgr_Monahans_InternalECC_V2",
                    BBMgr_Monahans_InternalECC_V2::Construct)

namespace {
constexpr int kOnChipEccExpected = 15;
}  // namespace

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME), m_omap_ecc_blocks(1) {}

BBMgr_Monahans_InternalECC_V2::~BBMgr_Monahans_InternalECC_V2() = default;

void BBMgr_Monahans_InternalECC_V2::AfterBaseInitialize() {
  std::uint32_t value = 1;
  m_api_p->SFValueGet(KEY_OMAP_ECC_BLOCKS, &value);
  m_omap_ecc_blocks = static_cast<std::int32_t>(value);
}

int BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block) {
  return m_omap_ecc_blocks > block ? 0 : kOnChipEccExpected;
}

void BBMgr_Monahans_InternalECC_V2::ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc,
                                                       unsigned char width) {
  ::ECC_Monahans_6BYTE(data, ecc, width);
}

void BBMgr_Monahans_InternalECC_V2::SectorEcc6(const unsigned char* sector, unsigned char* ecc) {
  ECC_Monahans_6BYTE(sector, ecc, static_cast<unsigned char>(m_dev_word_size));
}

void BBMgr_Monahans_InternalECC_V2::TablePageEcc(unsigned char* page) {
  if (m_omap_ecc_blocks > 0)
    MonahansRelocation::TablePageEcc(page);
  else
    OnChipEccBytesClear(page);
}
