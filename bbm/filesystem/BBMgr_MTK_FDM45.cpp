// BBMgr_MTK_FDM45: the MTK FDM 4.5 layout.
#include "bbm/filesystem/BBMgr_MTK_FDM45.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK NAND FDM 4.5", 157, "..\\BBMgr_MTK_FDM45", BBMgr_MTK_FDM45::Construct)

namespace {

#define FDM45_KEYS(field)                                                                                   \
  {"MTK Partition 1 " field, "MTK Partition 2 " field, "MTK Partition 3 " field, "MTK Partition 4 " field,    \
   "MTK Partition 5 " field, "MTK Partition 6 " field, "MTK Partition 7 " field, "MTK Partition 8 " field,    \
   "MTK Partition 9 " field, "MTK Partition 10 " field, "MTK Partition 11 " field, "MTK Partition 12 " field, \
   "MTK Partition 13 " field, "MTK Partition 14 " field, "MTK Partition 15 " field, "MTK Partition 16 " field}

// The 80 key texts, five groups of 16: Start, Size, CodeFlag, MRFlag, Max blocks.
const char* const kKeys[5][16] = {FDM45_KEYS("Start"), FDM45_KEYS("Size"), FDM45_KEYS("CodeFlag"),
                                  FDM45_KEYS("MRFlag"), FDM45_KEYS("Max blocks")};

}  // namespace

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(BBM_CTOR_PARAMS)
    : MtkTransScheme(BBM_CTOR_ARGS, FILE_NAME, false),
      m_dwPartitionMRFlag{},
      m_dwPartitionMaxblocks{},
      m_Version(0),
      m_Feature(0) {
  ose::dbgprintf("BBMgr_MTK_FDM45: ctor\n");
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { ose::dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

void BBMgr_MTK_FDM45::Initialize() {
  BadBlockMgr::Initialize();
  std::uint32_t* fields[5] = {m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionCodeFlag, m_dwPartitionMRFlag,
                              m_dwPartitionMaxblocks};
  for (std::uint32_t k = 0; k < MAX_PARTITIONS; ++k)
    for (int f = 0; f < 5; ++f) SFValueGetPrivate(kKeys[f][k], &fields[f][k], __LINE__, FILE_NAME);
  SFValueGetPrivate("Version", &m_Version, __LINE__, FILE_NAME);
  SFValueGetPrivate("Feature set", &m_Feature, __LINE__, FILE_NAME);
  SpareLayoutSet(mtk::kSpareMtk, m_Version == 2);
  LayoutSetUp(m_dwPartitionMaxblocks);
}

bool BBMgr_MTK_FDM45::CodeAreaMap(int s) {
  if ((m_Feature & 1) != 0) {
    CodeAreaLinear(s, 0, m_FS_Start);
    return true;
  }
  // e: the first partition from 2 on that is not a code partition; f: the first windowed one
  // before it. The blocks before partition f map linearly.
  std::uint32_t e = 2;
  while (e < MAX_PARTITIONS && m_dwPartitionCodeFlag[e] == 1) ++e;
  std::uint32_t f = 2;
  while (f < e && m_dwPartitionMaxblocks[f] == 0) ++f;
  const std::uint32_t linear_end = f == e || !IsPartitionUsed(f) ? m_FS_Start : m_dwPartitionStartBlock[f];
  CodeAreaLinear(s, 0, linear_end < m_FS_Start ? linear_end : m_FS_Start);
  if (f == e) return true;
  std::uint32_t n = m_bb_table_p[s] == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  const mtk::WindowResult r =
      mtk::WindowsPlace({m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionMaxblocks, f, e},
                        {m_bb_table_p[s], n}, m_dwBlockMap[s], m_dev_blocks);
  if (r.fault == mtk::WindowFault::kNone || (LM_Phapi::ActiveDUTMaskGet() & (1u << s)) == 0) return true;
  char line[128];
  const int dut = static_cast<int>(SocketNumChange(s + 1));
  const int part = static_cast<int>(r.partition + 1);
  switch (r.fault) {
    case mtk::WindowFault::kOverrun:
      std::snprintf(line, sizeof line, "Partition %d runs past its window of %d blocks on DUT%d \n", part,
                    static_cast<int>(m_dwPartitionMaxblocks[r.partition]), dut);
      break;
    case mtk::WindowFault::kPastDevice:
      std::snprintf(line, sizeof line, "Partition %d runs past the device on DUT%d \n", part, dut);
      break;
    default:
      std::snprintf(line, sizeof line, "Partition %d has no window base on DUT%d \n", part, dut);
      break;
  }
  return SocketFail(s, line);
}

mtk::PartitionView BBMgr_MTK_FDM45::ViewOf(int s) const {
  return {m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionMaxblocks, m_dwPartitionMRFlag,
          m_dwPartitionCodeFlag,  m_Codepart_num,    m_dwBlockMap[s],         m_dev_blocks, false};
}

void BBMgr_MTK_FDM45::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block < m_FS_Start || (block == 0 && page == 0)) {
    if (CodePageBuild(block, page, data)) mode = DATA_MODE_PER_DUT;
    return;
  }
  PatternPageGet(block, page, mode, data, false);
}

bool BBMgr_MTK_FDM45::CodePageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  enum { kNone, kBoot, kHeader, kSpace, kListAlone, kListSuper, kTable } kind = kNone;
  int table = -1;
  const bool super = (m_Feature & 1) == 0;
  const bool partition1 = IsPartitionUsed(1) && block == m_dwPartitionStartBlock[1];
  if (block == 0 && page == 0)
    kind = kBoot;
  else if (partition1 && super && page <= 2)
    kind = page == 0 ? kHeader : page == 1 ? kSpace : kListSuper;
  else if (partition1 && !super && page == m_pages_per_blk - 1)
    kind = kListAlone;
  if (kind == kNone) {
    table = mtk::TablePartition(ViewOf(0), mtk::kTableFdm45, block);
    if (table < 0) return false;
    // Whether the page holds values does not depend on the socket.
    const std::uint64_t first = std::uint64_t{page} * (m_page_size / 4);
    if (first > m_dwPartitionSize[table]) return false;
    kind = kTable;
  }
  PageImagesFill(data[0]);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* p = m_page_buf[s];
    const mtk::PartitionView v = ViewOf(s);
    switch (kind) {
      case kBoot:
        mtk::BootPageWrite(p, 0, m_dwBlockMap[s], m_dev_blocks, m_dwPartitionSize[0], nullptr);
        break;
      case kHeader:
        mtk::HeaderPageWrite(p);
        break;
      case kSpace:
        mtk::SpacePageWrite(p, v, mtk::kSpaceFdm45);
        break;
      case kListAlone:
        mtk::ListPageWrite(p, v, mtk::kListFdm45Alone);
        break;
      case kListSuper:
        mtk::ListPageWrite(p, v, mtk::kListFdm45Super);
        break;
      default:
        mtk::TablePageWrite(p, v, mtk::kTableFdm45, static_cast<std::uint32_t>(table), page, m_page_size / 4);
        break;
    }
    // The header page keeps the image's spare.
    if (kind != kHeader) BuiltPageSpare(s, false, 0);
    data[s] = p;
  }
  return true;
}
