// BBMgr_Monahans_with_BCH_ECC: the relocation layout with the boot ROM's BCH code.
#include "bbm/reserve/BBMgr_Monahans_with_BCH_ECC.h"

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Monahans with BCH ECC", 248, "..\\BBMgr_Monahans_with_BCH_ECC",
                    BBMgr_Monahans_with_BCH_ECC::Construct)

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME) {}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() = default;

void BBMgr_Monahans_with_BCH_ECC::EccLayoutCheck() { BootRomLayoutCheck(); }

void BBMgr_Monahans_with_BCH_ECC::TablePageEcc(unsigned char* page) {
  if (m_dev_word_size != 2) {
    BootRomEccStore(page, page);
    return;
  }
  // The boot ROM reads the 16-bit words low byte first: the code is taken over the page with
  // the bytes of every word exchanged.
  auto* copy = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
  if (copy == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, m_file, "No Enough memory allocated\n");
    return;
  }
  for (std::uint32_t i = 0; i + 1 < m_page_sz_bytes; i += 2) {
    copy[i] = page[i + 1];
    copy[i + 1] = page[i];
  }
  BootRomEccStore(copy, page);
  m_api_p->HostBufFree(copy);
}
