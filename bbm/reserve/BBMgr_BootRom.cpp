// BBMgr_BootRom: the relocation layout placed by the RBA keys, with the boot ROM's BCH code.
#include "bbm/reserve/BBMgr_BootRom.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Boot Rom", 225, "..\\BBMgr_BootRom", BBMgr_BootRom::Construct)

BBMgr_BootRom::BBMgr_BootRom(BBM_CTOR_PARAMS)
    : MonahansRelocation(BBM_CTOR_ARGS, CLASS_NAME, FILE_NAME), m_rsv_start_blk(0), m_rsv_dir_down(1) {
  m_update_ecc = 1;
}

BBMgr_BootRom::~BBMgr_BootRom() = default;

void BBMgr_BootRom::Initialize() {
  ose::dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_class_name, static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  SpareSizeCheck(*this, __LINE__, m_file);
  m_rsv_blk_cnt = ReserveCountRead(*this, m_spec_func_RBA_size, __LINE__, m_file);
  // The table may not reach the BCH code's bytes.
  TableSpaceCheck(*this, m_rsv_blk_cnt, std::uint64_t{MainBytes()} + TABLE_SPARE_BYTES, __LINE__, m_file);
  ose::dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_rsv_blk_cnt));

  std::uint32_t value = 0;
  if (m_api_p->SFValueGet(KEY_RSV_DIRECTION, &value) != 0) m_rsv_dir_down = value == 1 ? 1 : 0;

  m_rsv_next_blk = m_dev_blocks;
  value = 0;
  const bool start_set = m_api_p->SFValueGet(m_spec_func_RBA_start, &value) != 0;
  if (start_set) {
    m_rsv_start_blk = value;
    if (std::uint64_t{value} + m_rsv_blk_cnt < m_dev_blocks) m_rsv_next_blk = value + m_rsv_blk_cnt;
  } else {
    m_rsv_start_blk = m_dev_blocks - m_rsv_blk_cnt;
  }
  // The area the replacements come from stays inside the device and above block 0, which holds
  // the table.
  const bool outside = m_rsv_dir_down != 0
                           ? m_rsv_next_blk <= m_rsv_blk_cnt
                           : m_rsv_start_blk == 0 || std::uint64_t{m_rsv_start_blk} + m_rsv_blk_cnt > m_dev_blocks;
  if (outside) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "the value of '%s' is over range!",
                  start_set ? m_spec_func_RBA_start : m_spec_func_RBA_size);
    ErrorRaise(ERR_SETTING, __LINE__, m_file, msg);
    return;
  }
  BootRomLayoutCheck();
  ReserveDeselect();
  BuffersGet();
}

void BBMgr_BootRom::Replacements(const std::vector<std::uint32_t>& sorted, std::uint32_t count, std::uint32_t* out) {
  if (m_rsv_dir_down != 0)
    UnlistedDown(sorted, m_rsv_next_blk, count, m_dev_blocks, out);
  else
    UnlistedUp(sorted, m_rsv_start_blk, count, m_dev_blocks, out);
}

void BBMgr_BootRom::WordSizeUnsupported() { ErrorRaise(ERR_SETTING, __LINE__, m_file, "Not Supportted A\n"); }

void BBMgr_BootRom::TablePageEcc(unsigned char* page) { BootRomEccStore(page, page); }
