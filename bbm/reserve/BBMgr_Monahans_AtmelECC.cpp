// BBMgr_Monahans_AtmelECC: the relocation layout with the AtmelECC sector code.
#include "bbm/reserve/BBMgr_Monahans_AtmelECC.h"

#include "bbm/ecc/HammingLayouts.h"

BBM_REGISTER_SCHEME("Monahans with AtmelECC", 201, "..\\BBMgr_Monahans_AtmelECC", BBMgr_Monahans_AtmelECC::Construct)

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME), m_ecc_swap(0) {}

BBMgr_Monahans_AtmelECC::~BBMgr_Monahans_AtmelECC() = default;

void BBMgr_Monahans_AtmelECC::ReadSchemeKeys() {
  m_ecc_swap = 0;
  std::uint32_t value = 0;
  if (m_api_p->SFValueGet(KEY_ECC_SWAP, &value) != 0 && value != 0) m_ecc_swap = 1;
}

void BBMgr_Monahans_AtmelECC::SectorEcc6(const unsigned char* sector, unsigned char* ecc) {
  ECC_Monahans_2_3BByte(sector, ecc);
}

void BBMgr_Monahans_AtmelECC::TablePageEcc(unsigned char* page) {
  StoreSectorCodes(page, m_dev_word_size == 2 && m_ecc_swap == 0);
}
