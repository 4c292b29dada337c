// BBMgrRBALGE25: the RBA LGE layout at its fixed block numbers, with the Broadcom 4-bit BCH
// sector code in the spare area of the pages it writes.
#include "bbm/reserve/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("RBALGE25", 275, "..\\BBMgr_RBA_LGE25", BBMgrRBALGE25::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-and-verify selection
// The line of the raise for a table area without two good blocks; the variant's raise names
// this file and line too.
constexpr unsigned short kNoTableBlocksLine = 615;

const BBMgrRBALGE25::RbaLgeNumbers kNumbers = {1984, 1976, 1977, {306, 309, 312, 315}};
}  // namespace

BBMgrRBALGE25::BBMgrRBALGE25(BBM_CTOR_PARAMS)
    : RbaReserveScheme(BBM_CTOR_ARGS, FILE_NAME), m_blank_page_p(nullptr), m_class_name("BBMgrRBALGE25") {
  ose::dbgprintf("BBMgrRBALGE25: ctor\n");
}

BBMgrRBALGE25::~BBMgrRBALGE25() {
  ose::dbgprintf("BBMgrRBALGE25: dtor\n");
  if (m_blank_page_p != nullptr) m_api_p->HostBufFree(m_blank_page_p);
  m_blank_page_p = nullptr;
}

void BBMgrRBALGE25::nand_calculate_ecc_BRCM_bch(const unsigned char* data, unsigned char* ecc, int field_order,
                                                int n_bits, int k_bits, int level, int data_bytes, int ecc_bytes) {
  rba_lge_bch::nand_calculate_ecc_BRCM_bch(data, ecc, field_order, n_bits, k_bits, level, data_bytes, ecc_bytes);
}

void BBMgrRBALGE25::nand_calculate_ecc_BRCM(const unsigned char* data, unsigned char* ecc) {
  rba_lge_bch::nand_calculate_ecc_BRCM(data, ecc);
}

void BBMgrRBALGE25::swap32(unsigned char* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

void BBMgrRBALGE25::Initialize() { LayoutInitialize(kNumbers, FILE_NAME); }

void BBMgrRBALGE25::LayoutInitialize(const RbaLgeNumbers& numbers, const char* file) {
  m_file = file;
  m_usRBAStart = numbers.rba_start;
  m_RBASize = m_dev_blocks > m_usRBAStart ? m_dev_blocks - m_usRBAStart : 0;
  m_UBAStart = 0;
  m_UserBlocks = numbers.user_blocks;
  m_TableBlk = numbers.user_blocks;
  m_TableCopyBlk = numbers.table_copy;

  char line[96];
  std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                static_cast<int>(m_RBASize));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_api_p->EvtLogWrite(line);

  PlanCheck(numbers.check_lines, true);
  SectorLayoutCheck(__LINE__);
  AreasInitialize(0x00);

  HostBufTake(m_blank_page_p, m_page_sz_bytes, 0x00, "blank page", -1, __LINE__);
  if (m_blank_page_p == nullptr) return;
  std::memset(m_blank_page_p + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
  SetSpareAreaValues(m_blank_page_p, m_blank_page_p + m_mainarea_sz_bytes);

  for (std::uint32_t b = m_TableBlk; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();
  m_api_p->BlockSelectSet(kSelectProgram, m_TableBlk, 1);
  ose::dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_TableBlk));
  m_api_p->BlockSelectSet(kSelectProgram, m_TableCopyBlk, 1);
  ose::dbgprintf("%d devices set enabled for BBT duplicate program\n", static_cast<int>(m_TableCopyBlk));
  m_api_p->BlockSelectApply();
}

bool BBMgrRBALGE25::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (dwBlockMap[s] == nullptr) continue;
    const int dut = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    m_stBadBlkInfo[s].dwSignature = SIGNATURE;
    if (Listed(s, 0)) {
      char line[64];
      std::snprintf(line, sizeof line, "0 block is bad block on DUT%d \n", dut);
      if (SocketFail(s, line)) stop = true;
    }
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = ListedGet(s);
    std::uint32_t below_table = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num < m_TableBlk) ++below_table;
    }
    ose::dbgprintf("BadBlockNum[%d] = %d\n", s, static_cast<int>(n));
    ose::dbgprintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));
    ReplacementWalk(s, {m_dev_blocks - 1, m_usRBAStart, false, m_usRBAStart, below_table, false});
    MapFill(s, "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n");

    // The table in the lowest good block of the table area, its copy in the highest good one
    // above it; the block below the reserve is the copy's alone.
    std::uint32_t first = m_TableBlk;
    while (first + 1 < m_usRBAStart && Listed(s, first)) ++first;
    std::uint32_t copy = m_usRBAStart - 1;
    while (copy > first && Listed(s, copy)) --copy;
    if (first + 1 >= m_usRBAStart || copy <= first) {
      ErrorRaise(ERR_SETTING, kNoTableBlocksLine, FILE_NAME, ".");
      return true;
    }
    dwBlockMap[s][m_TableBlk] = first;
    dwBlockMap[s][m_TableCopyBlk] = copy;
    ose::dbgprintf("%d ==> %d\n", static_cast<int>(m_TableBlk), static_cast<int>(first));
    ose::dbgprintf("%d ==> %d\n", static_cast<int>(m_TableCopyBlk), static_cast<int>(copy));
    if (UnreplacedCheck(s, m_usRBAStart)) stop = true;
  }
  ose::dbgprintf("fill a dwBlockMap End\n");
  return stop;
}

bool BBMgrRBALGE25::BMPBufferGenerate() {
  ose::dbgprintf("%s::BMPBufferGenerate()\n", m_class_name);
  ose::dbgprintf("%s::Make BadBlock Table Data\n", m_class_name);
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_table_page_p[s];
    if (page == nullptr) continue;
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    if (TableStreamWrite(s, m_usRBAStart, true, page, m_mainarea_sz_bytes)) stop = true;
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    SetSpareAreaValues(page, page + m_mainarea_sz_bytes);
  }
  return stop;
}

void BBMgrRBALGE25::SetSpareAreaValues(unsigned char* main, unsigned char* spare) {
  SectorEccFill(main, spare, true, &BBMgrRBALGE25::nand_calculate_ecc_BRCM);
}

void BBMgrRBALGE25::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != m_TableBlk && block != m_TableCopyBlk) return;
  if (page == 0) {
    ose::dbgprintf("Map Block = %d\n", static_cast<int>(block));
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_page_p[s];
    return;
  }
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page_p;
}
