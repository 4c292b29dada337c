// BBMgr_MTK: the MTK file translation layout.
#include "bbm/filesystem/BBMgr_MTK.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK File Trans format", 99, "..\\BBMgr_MTK", BBMgr_MTK::Construct)

namespace {

void Put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

#define MTK_KEYS(field)                                                                                     \
  {"MTK Partition 1 " field, "MTK Partition 2 " field, "MTK Partition 3 " field, "MTK Partition 4 " field,    \
   "MTK Partition 5 " field, "MTK Partition 6 " field, "MTK Partition 7 " field, "MTK Partition 8 " field,    \
   "MTK Partition 9 " field, "MTK Partition 10 " field, "MTK Partition 11 " field, "MTK Partition 12 " field, \
   "MTK Partition 13 " field, "MTK Partition 14 " field, "MTK Partition 15 " field, "MTK Partition 16 " field}

// The 64 key texts, four groups of 16: Start, Size, CodeFlag, MFlag.
const char* const kKeys[4][16] = {MTK_KEYS("Start"), MTK_KEYS("Size"), MTK_KEYS("CodeFlag"), MTK_KEYS("MFlag")};

constexpr std::uint32_t kBootEntries = 6;  // per copy in block 0 page 0
constexpr std::uint32_t kBootCopies = 8;
constexpr std::uint32_t kListEntries = 10;

}  // namespace

BBMgr_MTK::BBMgr_MTK(BBM_CTOR_PARAMS) : MtkTransScheme(BBM_CTOR_ARGS, FILE_NAME, true), m_dwPartitionMFlag{} {
  SpareLayoutSet(mtk::kSpareMtk, false);
  ose::dbgprintf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK() { ose::dbgprintf("BBMgr_MTK: dtor\n"); }

void BBMgr_MTK::Initialize() {
  BadBlockMgr::Initialize();
  std::uint32_t* fields[4] = {m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionCodeFlag, m_dwPartitionMFlag};
  for (std::uint32_t i = 0; i < MAX_PARTITIONS; ++i) {
    for (int f = 0; f < 4; ++f) SFValueGetPrivate(kKeys[f][i], &fields[f][i], __LINE__, FILE_NAME);
  }
  LayoutSetUp(m_dwPartitionMFlag);
}

bool BBMgr_MTK::CodeAreaMap(int s) {
  CodeAreaLinear(s, 0, m_FS_Start);
  return true;
}

void BBMgr_MTK::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                            ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block < m_FS_Start || (block == 0 && page == 0)) {
    if (CodePageGet(block, page, data)) mode = DATA_MODE_PER_DUT;
    return;
  }
  PatternPageGet(block, page, mode, data, true);
}

bool BBMgr_MTK::CodePageGet(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  if (block == 0 && page == 0) {
    PageImagesFill(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (std::uint32_t g = 0; g < kBootCopies; ++g)
        for (std::uint32_t k = 1; k <= kBootEntries; ++k)
          Put16(m_page_buf[s] + 50 + 64 * g + 2 * (k - 1), k < m_dwPartitionSize[0] ? MapEntry(s, k) : 0);
      BuiltPageSpare(s, false, 0);
      data[s] = m_page_buf[s];
    }
    return true;
  }
  if (IsPartitionUsed(1) && block == m_dwPartitionStartBlock[1] && page == m_pages_per_blk - 1) {
    // The list of partitions 2 to 11: their first blocks and the "ENFB" tag of mapped ones.
    PageImagesFill(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* p = m_page_buf[s];
      for (std::uint32_t e = 0; e < kListEntries; ++e) {
        const std::uint32_t n = e + 2;
        const std::uint32_t i = n - 1;
        const bool listed = n <= m_Codepart_num && IsPartitionUsed(i);
        Put32(p + 16 * e + 8, listed ? MapEntry(s, m_dwPartitionStartBlock[i]) : 0);
        if (m_dwPartitionMFlag[i] == 1) std::memcpy(p + 16 * e + 12, "ENFB", 4);
      }
      Put16(p + 160, m_Codepart_num - 1);
      BuiltPageSpare(s, false, 0);
      data[s] = p;
    }
    return true;
  }
  // Table pages of mapped code partitions: the blocks following the partition's first block.
  const std::uint32_t per_page = m_page_size / 4;
  for (std::uint32_t i = 0; i < m_Codepart_num; ++i) {
    if (!IsPartitionUsed(i) || m_dwPartitionStartBlock[i] != block) continue;
    if (m_dwPartitionMFlag[i] != 1 || m_dwPartitionCodeFlag[i] != 1) continue;
    const std::uint64_t first = std::uint64_t{page} * per_page;
    const std::uint32_t size = m_dwPartitionSize[i];
    if (first > size) continue;
    const std::uint64_t entries = size - first < per_page ? size - first : per_page;
    PageImagesFill(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      for (std::uint64_t j = 0; j < entries; ++j)
        Put32(m_page_buf[s] + 4 * j, MapEntry(s, std::uint64_t{block} + first + 1 + j));
      BuiltPageSpare(s, false, 0);
      data[s] = m_page_buf[s];
    }
    return true;
  }
  return false;
}
