// The shared part of the MTK file translation layouts: partitions, FS regions, block maps,
// pattern pages and spare layouts.
#include "bbm/filesystem/MtkTransScheme.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr const char* kExceedsDevice = "Partition Address exceeds device size.";

}  // namespace

MtkTransScheme::MtkTransScheme(BBM_CTOR_PARAMS, const char* file_name, bool debug_lines)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_dwPartitionStartBlock{},
      m_dwPartitionSize{},
      m_dwPartitionCodeFlag{},
      m_dwBlockMap{},
      m_page_buf{},
      m_Codepart_num(0),
      m_FS_Start(0),
      m_region_num(0),
      m_logical_blk_num(0),
      m_BadBlksInRegion{},
      m_has_fs(0),
      m_fs_table(nullptr),
      m_file_name(file_name),
      m_debug_lines(debug_lines),
      m_spare_class(mtk::kSpareMtk),
      m_spare_ver2(false),
      m_fs_partition(MAX_PARTITIONS) {}

MtkTransScheme::~MtkTransScheme() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] != nullptr) m_api_p->HostBufFree(m_dwBlockMap[s]);
    m_dwBlockMap[s] = nullptr;
    delete[] m_page_buf[s];
    m_page_buf[s] = nullptr;
    delete[] m_BadBlksInRegion[s];
    m_BadBlksInRegion[s] = nullptr;
  }
  delete[] m_fs_table;
  m_fs_table = nullptr;
}

std::uint32_t MtkTransScheme::SwapEndian(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint16_t MtkTransScheme::SwapEndian(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

void MtkTransScheme::GetECCVal(const unsigned char* sector, unsigned char* ecc) { EccMtkGen1Sector(sector, ecc); }

void MtkTransScheme::make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) { EccMtkGen2Half(data, ecc); }

void MtkTransScheme::make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) { EccMtkGen2Chunk8(data, ecc); }

void MtkTransScheme::SetSpareAreaValues(const unsigned char* main, unsigned char* spare, bool pattern, int value) {
  mtk::SetSpareAreaValues(m_spare_class, {m_page_size, m_spare_sz, m_dev_word_size}, main, spare, pattern,
                          static_cast<std::uint32_t>(value));
}

void MtkTransScheme::SetSpareAreaValues_Ver2(const unsigned char* main, unsigned char* spare, bool pattern,
                                             int /*value*/) {
  mtk::SetSpareAreaValues_Ver2(m_spare_class, {m_page_size, m_spare_sz, m_dev_word_size}, main, spare, pattern);
}

void MtkTransScheme::BuiltPageSpare(int s, bool pattern, std::uint32_t value) {
  unsigned char* page = m_page_buf[s];
  if (m_spare_ver2)
    SetSpareAreaValues_Ver2(page, page + m_mainarea_sz_bytes, pattern, static_cast<int>(value));
  else
    SetSpareAreaValues(page, page + m_mainarea_sz_bytes, pattern, static_cast<int>(value));
}

std::uint32_t MtkTransScheme::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

std::uint32_t MtkTransScheme::CodeAreaEnd() const {
  std::uint32_t end = 0;
  for (std::uint32_t i = 0; i < m_Codepart_num; ++i)
    if (IsPartitionUsed(i)) end = m_dwPartitionStartBlock[i] + m_dwPartitionSize[i];
  return end;
}

void MtkTransScheme::LayoutSetUp(const std::uint32_t fs_logical[MAX_PARTITIONS]) {
  for (std::uint32_t i = 0; i < MAX_PARTITIONS; ++i) {
    if (IsPartitionUsed(i) && m_dwPartitionStartBlock[i] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, kExceedsDevice);
      return;
    }
  }
  const mtk::PageGeometry geometry{m_page_size, m_spare_sz, m_dev_word_size};
  if (!mtk::SpareLayoutFits(m_spare_class, geometry)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "Page of %u main and %u spare bytes cannot hold the MTK layout",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }

  // The first partition that is not a code partition is the FS partition.
  m_fs_partition = MAX_PARTITIONS;
  for (std::uint32_t i = 0; i < MAX_PARTITIONS && m_fs_partition == MAX_PARTITIONS; ++i)
    if (m_dwPartitionCodeFlag[i] == 0) m_fs_partition = i;
  m_has_fs = 0;
  m_region_num = 0;
  m_logical_blk_num = 0;
  m_Codepart_num = 0;
  m_FS_Start = m_dev_blocks;
  if (m_fs_partition < MAX_PARTITIONS && IsPartitionUsed(m_fs_partition)) {
    m_has_fs = 1;
    m_FS_Start = m_dwPartitionStartBlock[m_fs_partition];
    m_region_num = m_dwPartitionSize[m_fs_partition] / mtk::kRegionBlocks;
    m_Codepart_num = m_fs_partition;
    m_logical_blk_num = fs_logical[m_fs_partition];
  } else {
    m_fs_partition = MAX_PARTITIONS;
  }
  if (m_debug_lines)
    ose::dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                   static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));

  // Bounds: the code partitions and the FS area lie on the device, and the logical FS blocks
  // fit the usable blocks of the regions (the FS-area check's 244 x R - L stays non-negative).
  for (std::uint32_t i = 0; i < m_Codepart_num; ++i) {
    if (IsPartitionUsed(i) &&
        std::uint64_t{m_dwPartitionStartBlock[i]} + m_dwPartitionSize[i] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, kExceedsDevice);
      return;
    }
  }
  if (m_has_fs) {
    if (std::uint64_t{m_FS_Start} + std::uint64_t{mtk::kRegionBlocks} * m_region_num > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, kExceedsDevice);
      return;
    }
    if (std::uint64_t{m_logical_blk_num} > std::uint64_t{mtk::kRegionUsable} * m_region_num) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name,
                  "%u logical FS blocks exceed the %u usable blocks of %u FS regions", m_logical_blk_num,
                  mtk::kRegionUsable * m_region_num, m_region_num);
      return;
    }
  }

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    char what[64];
    std::snprintf(what, sizeof what, "Malloc is not successful. (block map of DUT%d)", s + 1);
    if (!HostBufOnce(m_dwBlockMap[s], m_dev_blocks * 4, m_file_name, __LINE__, what, 0xFF, std::size_t{m_dev_blocks} * 4))
      return;
    if (m_page_buf[s] == nullptr) {
      m_page_buf[s] = new unsigned char[m_page_sz_bytes];
      std::memset(m_page_buf[s], 0xFF, m_page_sz_bytes);
    }
    if (m_has_fs && m_BadBlksInRegion[s] == nullptr) m_BadBlksInRegion[s] = new std::uint32_t[m_region_num + 1]();
  }
  if (m_has_fs) FsTableRead();

  // Selection: the first block of each code partition; with an FS the pattern blocks, and
  // neither the gap before the FS area nor the FS block table and what follows it.
  for (std::uint32_t i = 0; i < m_Codepart_num; ++i)
    if (IsPartitionUsed(i)) m_api_p->BlockSelectSet(1, m_dwPartitionStartBlock[i], 1);
  if (!m_has_fs) return;
  const std::uint32_t patterns = m_FS_Start + m_logical_blk_num;
  for (std::uint32_t r = 0; r < m_region_num; ++r) m_api_p->BlockSelectSet(1, patterns + r, 1);
  const std::uint32_t gap = CodeAreaEnd();
  if (m_debug_lines) ose::dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(gap), static_cast<int>(m_FS_Start));
  for (std::uint32_t b = gap; b < m_FS_Start; ++b) m_api_p->BlockSelectSet(1, b, 0);
  const std::uint32_t table = patterns + m_region_num;
  if (m_debug_lines)
    ose::dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(table), static_cast<int>(m_dev_blocks));
  for (std::uint32_t b = table; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
}

void MtkTransScheme::FsTableRead() {
  const std::uint32_t count = m_logical_blk_num;
  if (m_fs_table == nullptr) m_fs_table = new std::uint32_t[count + 1]();
  if (count == 0) return;
  const std::uint64_t offset = std::uint64_t{m_page_sz_bytes} * m_pages_per_blk *
                               (std::uint64_t{m_FS_Start} + m_logical_blk_num + m_region_num);
  if (offset + 4ull * count > 0xFFFFFFFFull) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "FS block table at image offset %llu lies beyond the image",
                static_cast<unsigned long long>(offset));
    return;
  }
  std::vector<unsigned char> bytes(4ull * count);
  void* dst = bytes.data();
  const std::uint32_t got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, 4 * count);
  if (got < 4 * count) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "FS block table at image offset %llu: %u of %u bytes read",
                static_cast<unsigned long long>(offset), got, 4 * count);
    return;
  }
  const mtk::FsTableResult r =
      mtk::FsTableParse(bytes.data(), count, mtk::kRegionUsable * m_region_num, false, m_fs_table);
  if (r.fault != mtk::FsTableFault::kNone) {
    char text[128];
    mtk::FsTableFaultText(r, text, sizeof text);
    ErrorRaise(ERR_SETTING, __LINE__, m_file_name, text);
  }
}

std::uint32_t MtkTransScheme::MapEntry(int s, std::uint64_t logical) const {
  if (m_dwBlockMap[s] == nullptr || logical >= m_dev_blocks) return UNMAPPED;
  return m_dwBlockMap[s][logical];
}

void MtkTransScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_file_name, "Logical block %u beyond the %u device blocks", logical,
                m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = MapEntry(s, logical);
    if (phys[s] == UNMAPPED) {
      phys[s] = m_dev_blocks - 1;
      ose::dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logical), s);
    }
  }
}

mtk::BadList MtkTransScheme::BadListOf(int s) const {
  std::uint32_t n = m_bb_table_p[s] == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  return {m_bb_table_p[s], n};
}

bool MtkTransScheme::SocketFail(int s, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) != 0;
}

bool MtkTransScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  if (m_has_fs) {
    const std::uint32_t allowed = mtk::kRegionUsable * m_region_num - m_logical_blk_num;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      const std::uint32_t count = ListedBadBlocksIn(
          s, m_FS_Start, std::uint64_t{m_FS_Start} + std::uint64_t{mtk::kRegionBlocks} * m_region_num - 1);
      if (count <= allowed) continue;
      char line[128];
      std::snprintf(line, sizeof line, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(count), static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(allowed));
      if (!SocketFail(s, line)) stop = true;
    }
  }
  if (!stop) stop = !MapBlocks();
  return stop;
}

bool MtkTransScheme::MapBlocks() {
  bool go_on = true;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr) continue;
    std::memset(m_dwBlockMap[s], 0xFF, std::size_t{m_dev_blocks} * 4);
    if (!CodeAreaMap(s)) go_on = false;
    if (!m_has_fs) continue;
    if (!FsAreaMap(s)) go_on = false;
    // A programmed code block pushed by bad blocks onto the FS area would share a block with it.
    if ((active & (1u << s)) == 0) continue;
    const std::uint32_t code_end = CodeAreaEnd() < m_FS_Start ? CodeAreaEnd() : m_FS_Start;
    std::uint32_t top = 0;
    bool any = false;
    for (std::uint32_t i = 0; i < code_end; ++i) {
      const std::uint32_t p = m_dwBlockMap[s][i];
      if (p != UNMAPPED && (!any || p > top)) {
        top = p;
        any = true;
      }
    }
    if (any && top >= m_FS_Start) {
      char line[128];
      std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start),
                    static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(top));
      if (!SocketFail(s, line)) go_on = false;
    }
  }
  return go_on;
}

void MtkTransScheme::CodeAreaLinear(int s, std::uint32_t first, std::uint32_t limit) {
  const mtk::BadList bad = BadListOf(s);
  for (std::uint32_t i = first; i < limit; ++i) {
    std::uint64_t phys = i;
    for (std::uint64_t prev = ~std::uint64_t{0}; phys != prev;) {
      prev = phys;
      phys = i + bad.In(0, phys);
    }
    if (phys < m_dev_blocks) m_dwBlockMap[s][i] = static_cast<std::uint32_t>(phys);
  }
}

bool MtkTransScheme::FsAreaMap(int s) {
  const mtk::FsRegionLayout layout{m_FS_Start, m_region_num, m_logical_blk_num, m_FS_Start,
                                   m_FS_Start + m_logical_blk_num};
  const mtk::FsMapResult r = mtk::FsRegionsMap(layout, m_fs_table, BadListOf(s), m_dwBlockMap[s], m_dev_blocks,
                                               m_BadBlksInRegion[s], s, m_debug_lines);
  if (r.fault == mtk::FsMapFault::kNone || (LM_Phapi::ActiveDUTMaskGet() & (1u << s)) == 0) return true;
  char line[160];
  mtk::FsMapFaultLine(r, static_cast<int>(SocketNumChange(s + 1)), line, sizeof line);
  return SocketFail(s, line);
}

void MtkTransScheme::PageImagesFill(const unsigned char* image_page) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_page_buf[s], image_page, m_page_sz_bytes);
}

bool MtkTransScheme::PatternPageGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], bool debug_line) {
  if (!m_has_fs || page != 0) return false;
  const std::uint32_t first = m_FS_Start + m_logical_blk_num;
  if (block < first || block - first >= m_region_num) return false;
  const std::uint32_t r = block - first;
  PageImagesFill(data[0]);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t bad = m_BadBlksInRegion[s] == nullptr ? 0 : m_BadBlksInRegion[s][r];
    const std::uint32_t value = bad + mtk::kPatternValueBase;
    Put32(m_page_buf[s] + 64, value);
    Put32(m_page_buf[s] + 320, value);
    if (debug_line)
      ose::dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, static_cast<int>(r), static_cast<int>(bad),
                     static_cast<int>(value));
    BuiltPageSpare(s, true, value);
    data[s] = m_page_buf[s];
  }
  mode = DATA_MODE_PER_DUT;
  return true;
}
