// BBMgr_MTK_WCT: the MTK WCT/SE2/CS5 layout (FMD4 file-system area).
#include "bbm/filesystem/BBMgr_MTK_WCT.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style", 178, "..\\BBMgr_MTK_WCT", BBMgr_MTK_WCT::Construct)

namespace {

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr const char* kExceedsDevice = "Partition Address exceeds device size.";
constexpr std::uint32_t kFormat1Free = 5;  // good blocks kept free before partition 3 in format 1
constexpr std::uint32_t kAttrFsPartition = 0x04;
constexpr std::uint32_t kAttrUImage = 0x10;

}  // namespace

BBMgr_MTK_WCT::BBMgr_MTK_WCT(BBM_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_dwPartitionStartBlock{},
      m_dwPartitionSize{},
      m_dwPartitionAttribute{},
      m_dwPartitionMaxblocks{},
      m_ECCVersion(0),
      m_FMDVersion(0),
      m_Feature(0),
      m_num_code_partitions(0),
      m_num_fs_partitions(0),
      m_map_table_offset(0),
      m_dwBlockMap{},
      m_dwTableIndex{},
      m_page_buf{},
      m_pattern_data(nullptr),
      m_ex_header_rec{},
      m_FS_Start_L(0),
      m_FS_Start_P(0),
      m_FS_phys_blocks(0),
      m_region_num(0),
      m_logical_blk_num(0),
      m_BadBlksInRegion{},
      m_has_fs(0),
      m_ex_header0(0),
      m_ex_header1(0),
      m_ex_addr(0),
      m_fs_table(nullptr),
      m_max_partitions(0),
      m_spare_class(mtk::kSpareWct) {
  ose::dbgprintf("BBMgr_MTK_WCT: ctor\n");
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() {
  ose::dbgprintf("BBMgr_MTK_WCT: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] != nullptr) m_api_p->HostBufFree(m_dwBlockMap[s]);
    if (m_dwTableIndex[s] != nullptr) m_api_p->HostBufFree(m_dwTableIndex[s]);
    m_dwBlockMap[s] = nullptr;
    m_dwTableIndex[s] = nullptr;
    delete[] m_page_buf[s];
    delete[] m_ex_header_rec[s];
    delete[] m_BadBlksInRegion[s];
    m_page_buf[s] = nullptr;
    m_ex_header_rec[s] = nullptr;
    m_BadBlksInRegion[s] = nullptr;
  }
  delete[] m_pattern_data;
  delete[] m_fs_table;
  m_pattern_data = nullptr;
  m_fs_table = nullptr;
}

std::uint32_t BBMgr_MTK_WCT::SwapEndian(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint16_t BBMgr_MTK_WCT::SwapEndian(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

void BBMgr_MTK_WCT::SwapBuff(unsigned char* buffer, std::uint32_t length) {
  for (std::uint32_t i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

// ---- Initialize ----

void BBMgr_MTK_WCT::ImageRead(std::uint64_t offset, unsigned char* to, std::uint32_t length, const char* what) {
  if (offset + length > 0xFFFFFFFFull) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s at image offset %llu lies beyond the image", what,
                static_cast<unsigned long long>(offset));
    return;
  }
  void* dst = to;
  const std::uint32_t got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, length);
  if (got < length)
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s at image offset %llu: %u of %u bytes read", what,
                static_cast<unsigned long long>(offset), got, length);
}

void BBMgr_MTK_WCT::Initialize() {
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_MTK_WCT: Initialize\n");
  m_api_p->SFValueGet("FMD Version", &m_FMDVersion);
  m_api_p->SFValueGet("ECC Version", &m_ECCVersion);
  m_api_p->SFValueGet("Feature set", &m_Feature);
  m_api_p->SFValueGet("Map Table Offset", &m_map_table_offset);
  ose::dbgprintf("m_Feature = 0x%4X\n", m_Feature);
  ose::dbgprintf("FMD Version = 0x%4X\n", m_FMDVersion);
  if (Format() == 0) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"Feature set\" = 0x%X selects no code-area format (bits 0 and 1 clear)",
                m_Feature);
    return;
  }
  m_spare_class = Fmd5() ? mtk::kSpareWctFmd5 : mtk::kSpareWct;
  if (!mtk::SpareLayoutFits(m_spare_class, {m_page_size, m_spare_sz, m_dev_word_size})) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Page of %u main and %u spare bytes cannot hold the MTK layout",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }

  m_has_fs = 0;
  m_region_num = 0;
  m_logical_blk_num = 0;
  if (Format() == 1) {
    std::uint32_t block = 0;
    m_api_p->SFValueGet("Ex-Header Block", &block);
    m_ex_header0 = static_cast<std::uint16_t>(block);
    m_ex_header1 = static_cast<std::uint16_t>(block >> 16);
    m_api_p->SFValueGet("Ex-Header Addr", &m_ex_addr);
    ose::dbgprintf("m_ex_header0 = 0x%4X\n", m_ex_header0);
    ose::dbgprintf("m_ex_header1 = 0x%4X\n", m_ex_header1);
    ose::dbgprintf("m_ex_addr = 0x%4X\n", m_ex_addr);
  } else {
    m_FS_Start_L = 0;
    m_api_p->SFValueGet("FielSystem Start Block", &m_FS_Start_L);
    if (m_FS_Start_L == UNUSED) {
      m_FS_Start_L = m_dev_blocks;
    } else {
      m_has_fs = 1;
      // The pattern page is the image page that ends where the table begins.
      if (!Fmd5() && m_map_table_offset < m_page_sz_bytes) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"Map Table Offset\" = %u is below one page of %u bytes",
                    m_map_table_offset, m_page_sz_bytes);
        return;
      }
      unsigned char l[4];
      ImageRead(m_map_table_offset, l, 4, "FS block table header (\"Map Table Offset\")");
      if (m_dev_word_size == 2) SwapBuff(l, 4);
      m_logical_blk_num = l[0] | static_cast<std::uint32_t>(l[1]) << 8 | static_cast<std::uint32_t>(l[2]) << 16 |
                          static_cast<std::uint32_t>(l[3]) << 24;
      m_api_p->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
      m_api_p->SFValueGet("FileSystem Physical number of Blocks", &m_FS_phys_blocks);
      m_region_num = m_FS_phys_blocks / mtk::kRegionBlocks;
    }
  }

  PartitionsRead();
  PlanCheck();
  BuffersCreate();
  if (m_has_fs) FsTableRead();
  SelectionSet();

  if (Format() == 1) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (m_ex_header_rec[s] == nullptr) m_ex_header_rec[s] = new unsigned char[mtk::kExHeaderBytes]();
    }
    for (std::uint32_t k = 0; k + 1 < m_num_code_partitions; ++k) {
      if ((m_dwPartitionAttribute[k] & kAttrUImage) != 0) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "U-Image is not the last code image");
        return;
      }
    }
  }
  ose::dbgprintf("end of BBMgr_MTK_WCT: Initialize\n");
}

void BBMgr_MTK_WCT::PartitionsRead() {
  m_max_partitions = 0;
  m_api_p->SFValueGet("Max Partitions", &m_max_partitions);
  if (m_max_partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image Error: Number of Partitions set to 0.");
    return;
  }
  if (m_max_partitions > MAX_PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"Max Partitions\" = %u exceeds the %u partitions of the layout",
                m_max_partitions, MAX_PARTITIONS);
    return;
  }
  const std::uint32_t n = m_max_partitions;
  m_num_code_partitions = n;
  bool fs_found = false;
  for (std::uint32_t k = 0; k < n; ++k) {
    char key[48];
    std::snprintf(key, sizeof key, "MTK Partition %u Start", k);
    m_api_p->SFValueGet(key, &m_dwPartitionStartBlock[k]);
    std::snprintf(key, sizeof key, "MTK Partition %u Size", k);
    m_api_p->SFValueGet(key, &m_dwPartitionSize[k]);
    std::snprintf(key, sizeof key, "MTK Partition %u Attribute", k);
    m_api_p->SFValueGet(key, &m_dwPartitionAttribute[k]);
    std::snprintf(key, sizeof key, "MTK Partition %u Max Blks", k);
    m_api_p->SFValueGet(key, &m_dwPartitionMaxblocks[k]);
    if (m_dwPartitionStartBlock[k] != UNUSED && m_dwPartitionStartBlock[k] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kExceedsDevice);
      return;
    }
    if (Format() == 1 && !fs_found && (m_dwPartitionAttribute[k] & kAttrFsPartition) != 0) {
      fs_found = true;
      m_num_code_partitions = k;
      m_has_fs = 1;
    }
    ose::dbgprintf("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(k), m_dwPartitionMaxblocks[k],
                   m_dwPartitionAttribute[k] & 1);
  }
  m_num_fs_partitions = n - m_num_code_partitions;
  ose::dbgprintf("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", static_cast<int>(n),
                 static_cast<int>(m_num_code_partitions), static_cast<int>(m_num_fs_partitions));
  // Format 1: the FS area begins at the first FS partition; without one the code area runs up
  // to the device's end, as in the other formats.
  if (Format() != 1) return;
  const std::uint32_t c = m_num_code_partitions;
  if (m_has_fs && (c == 0 || m_dwPartitionStartBlock[c] == UNUSED)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "\"MTK Partition %u Attribute\" = 0x%X: the first FS partition %s", c, m_dwPartitionAttribute[c],
                c == 0 ? "leaves no code partition" : "is unused");
    return;
  }
  m_FS_Start_L = m_has_fs ? m_dwPartitionStartBlock[c] : m_dev_blocks;
}

void BBMgr_MTK_WCT::PlanCheck() {
  if (Fmd5() && m_has_fs) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "\"FMD Version\" = 0x500: the FMD5 file-system area is not supported");
    return;
  }
  if (Fmd5()) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "\"FMD Version\" = 0x500: the FMD5 code table is not supported");
    return;
  }
  // Every partition read lies on the device; the code partitions are used and end before the
  // FS area, which starts at or after start[0].
  for (std::uint32_t k = 0; k < m_max_partitions; ++k) {
    if (m_dwPartitionStartBlock[k] == UNUSED) {
      if (k < m_num_code_partitions) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"MTK Partition %u Start\" = 0x%X: code partition %u is unused", k,
                    UNUSED, k);
        return;
      }
      continue;
    }
    if (std::uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionSize[k] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kExceedsDevice);
      return;
    }
    if (k < m_num_code_partitions && std::uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionSize[k] > m_FS_Start_L) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "\"MTK Partition %u Start\" = %u: the code partition of %u blocks runs into the FS area at %u", k,
                  m_dwPartitionStartBlock[k], m_dwPartitionSize[k], m_FS_Start_L);
      return;
    }
  }
  if (m_FS_Start_L > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"FielSystem Start Block\" = %u lies beyond the %u device blocks",
                m_FS_Start_L, m_dev_blocks);
    return;
  }
  if (Format() == 1) {
    // The ex-header record lies in the main data of its blocks, and its template in the image.
    const std::uint64_t block_main = std::uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk;
    if (std::uint64_t{m_ex_addr} + mtk::kExHeaderBytes > block_main) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "\"Ex-Header Addr\" = %u: the 128-byte record passes the %llu main bytes of a block", m_ex_addr,
                  static_cast<unsigned long long>(block_main));
      return;
    }
    for (const std::uint32_t half : {std::uint32_t{m_ex_header0}, std::uint32_t{m_ex_header1}}) {
      if (half >= m_img_blocks) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"Ex-Header Block\" = 0x%X: block %u is not below the %u image blocks",
                    static_cast<std::uint32_t>(m_ex_header1) << 16 | m_ex_header0, half, m_img_blocks);
        return;
      }
    }
    return;
  }
  if (!m_has_fs) return;
  // FMD4: the logical FS blocks fit the regions' usable blocks (so the FS-area check's
  // 244 x R - L stays non-negative), the logical numbering and the regions lie on the device.
  if (std::uint64_t{m_logical_blk_num} > std::uint64_t{mtk::kRegionUsable} * m_region_num) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "\"Map Table Offset\" = %u: %u logical FS blocks exceed the %u usable blocks of %u FS regions",
                m_map_table_offset, m_logical_blk_num, mtk::kRegionUsable * m_region_num, m_region_num);
    return;
  }
  if (std::uint64_t{m_FS_Start_L} + m_logical_blk_num + m_region_num > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "\"FielSystem Start Block\" = %u: %u logical FS blocks and %u pattern blocks pass the %u device blocks",
                m_FS_Start_L, m_logical_blk_num, m_region_num, m_dev_blocks);
    return;
  }
  if (std::uint64_t{m_FS_Start_P} + std::uint64_t{mtk::kRegionBlocks} * m_region_num > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "\"FielSystem Start Physical Block\" = %u: %u FS regions pass the %u device blocks", m_FS_Start_P,
                m_region_num, m_dev_blocks);
    return;
  }
}

void BBMgr_MTK_WCT::BuffersCreate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    char what[64];
    std::snprintf(what, sizeof what, "Malloc is not successful. (block map of DUT%d)", s + 1);
    if (!HostBufOnce(m_dwBlockMap[s], m_dev_blocks * 4, FILE_NAME, __LINE__, what, 0xFF, std::size_t{m_dev_blocks} * 4))
      return;
    if (m_page_buf[s] == nullptr) {
      m_page_buf[s] = new unsigned char[m_page_sz_bytes];
      std::memset(m_page_buf[s], 0xFF, m_page_sz_bytes);
    }
  }
  if (!m_has_fs || Format() == 1) return;
  ose::dbgprintf("Make m_pattern_data : %4X\n", m_map_table_offset);
  if (m_pattern_data == nullptr) m_pattern_data = new unsigned char[m_page_sz_bytes];
  ImageRead(std::uint64_t{m_map_table_offset} - m_page_sz_bytes, m_pattern_data, m_page_sz_bytes,
            "Pattern page before \"Map Table Offset\"");
  ose::dbgprintf("Make m_dwReMapIndex\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_BadBlksInRegion[s] == nullptr) m_BadBlksInRegion[s] = new std::uint32_t[m_region_num + 1]();
}

void BBMgr_MTK_WCT::FsTableRead() {
  if (Format() == 1) return;
  const std::uint32_t count = m_logical_blk_num;
  delete[] m_fs_table;
  m_fs_table = new std::uint32_t[count + 1]();
  if (count == 0) return;
  std::vector<unsigned char> bytes(4ull * count);
  ImageRead(std::uint64_t{m_map_table_offset} + 4, bytes.data(), 4 * count, "FS block table");
  const mtk::FsTableResult r =
      mtk::FsTableParse(bytes.data(), count, mtk::kRegionUsable * m_region_num, m_dev_word_size == 2, m_fs_table);
  if (r.fault != mtk::FsTableFault::kNone) {
    char text[128];
    mtk::FsTableFaultText(r, text, sizeof text);
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, text);
  }
}

std::uint32_t BBMgr_MTK_WCT::GetPhyBlkForFS(std::uint32_t offset, std::uint32_t l) const {
  (void)offset;  // the table is read once at set-up, from "Map Table Offset" + 4
  return m_fs_table != nullptr && l < m_logical_blk_num ? m_fs_table[l] : UNUSED;
}

void BBMgr_MTK_WCT::SelectionSet() {
  const std::uint32_t s0 = m_dwPartitionStartBlock[0];
  for (std::uint32_t b = 0; b < s0 && b < m_dev_blocks; ++b) {
    m_api_p->BlockSelectSet(1, b, 0);
    ose::dbgprintf("header_blk = %d does not programmed\n", static_cast<int>(b));
  }
  m_api_p->BlockSelectApply();
  if (m_has_fs && Format() != 1) {
    const std::uint32_t patterns = m_FS_Start_L + m_logical_blk_num;
    for (std::uint32_t r = 0; r < m_region_num; ++r) {
      m_api_p->BlockSelectSet(1, patterns + r, 1);
      ose::dbgprintf("pattern block %d programmed\n", static_cast<int>(patterns + r));
    }
    m_api_p->BlockSelectApply();
    for (std::uint32_t b = patterns + m_region_num; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectApply();
  } else if (m_has_fs) {
    // Format 1 under FMD4: the FS partitions are not served (the remap fails the sockets).
    for (std::uint32_t b = m_FS_Start_L; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectApply();
  }
  const std::uint32_t c = m_num_code_partitions;
  for (std::uint32_t k = 0; k < c; ++k) {
    m_api_p->BlockSelectSet(1, m_dwPartitionStartBlock[k], 1);
    ose::dbgprintf("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(m_dwPartitionStartBlock[k]));
    const std::uint32_t end = m_dwPartitionStartBlock[k] + m_dwPartitionSize[k];
    const std::uint32_t next = k + 1 < c ? m_dwPartitionStartBlock[k + 1] : m_FS_Start_L;
    ose::dbgprintf("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end), static_cast<int>(next));
    for (std::uint32_t b = end; b < next && b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectApply();
  }
}

// ---- translation ----

std::uint32_t BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %u beyond the %u device blocks", logical,
                m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : UNUSED;
    if (phys[s] == UNUSED) {
      phys[s] = m_dev_blocks - 1;
      if (s == 0) ose::dbgprintf("unused %d blk has called\n", static_cast<int>(logical));
    }
  }
}

mtk::BadList BBMgr_MTK_WCT::BadListOf(int s) const {
  std::uint32_t n = m_bb_table_p[s] == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  return {m_bb_table_p[s], n};
}

mtk::PartitionView BBMgr_MTK_WCT::ViewOf(int s) const {
  // The FOTA pages record physical blocks under FMD4 and code-table indexes under FMD5.
  const std::uint32_t* values = Fmd5() ? m_dwTableIndex[s] : m_dwBlockMap[s];
  return {m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionMaxblocks, m_dwPartitionAttribute, nullptr,
          m_num_code_partitions,  values,            m_dev_blocks,          true};
}

bool BBMgr_MTK_WCT::SocketFail(int s, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) != 0;
}

// ---- after the bad-block scan ----

bool BBMgr_MTK_WCT::BadBlocksReadNotify() {
  ose::dbgprintf("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  if (m_has_fs && Format() != 1) {
    const std::uint32_t allowed = mtk::kRegionUsable * m_region_num - m_logical_blk_num;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      const std::uint32_t count = ListedBadBlocksIn(
          s, m_FS_Start_P, std::uint64_t{m_FS_Start_P} + std::uint64_t{mtk::kRegionBlocks} * m_region_num - 1);
      if (m_region_num == 0 || count <= allowed) continue;
      char line[128];
      std::snprintf(line, sizeof line, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(count), static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(allowed));
      if (!SocketFail(s, line)) stop = true;
    }
  }
  if (stop) return true;
  // FMD5 is refused at set-up, so the remap is FMD4's.
  const int r = FMD4MapBlocks();
  if (r == 0 && Format() == 1) MakeExHeaderPage();
  return r != 0;
}

void BBMgr_MTK_WCT::CodeLinear(int s, std::uint32_t first, std::uint32_t limit, std::uint32_t base,
                               std::uint32_t shift) {
  const mtk::BadList bad = BadListOf(s);
  for (std::uint32_t b = first; b < limit && b < m_dev_blocks; ++b) {
    const std::uint64_t n = std::uint64_t{b} - base + shift;
    std::uint64_t phys = n;
    for (std::uint64_t prev = ~std::uint64_t{0}; phys != prev && phys < m_dev_blocks;) {
      prev = phys;
      phys = n + bad.In(0, phys);
    }
    if (phys < m_dev_blocks) m_dwBlockMap[s][b] = static_cast<std::uint32_t>(phys);
  }
}

int BBMgr_MTK_WCT::CodeAreaMap(int s, std::uint64_t& ref, std::uint64_t& top) {
  const std::uint32_t c = m_num_code_partitions;
  const std::uint32_t s0 = m_dwPartitionStartBlock[0];
  std::uint32_t* map = m_dwBlockMap[s];
  auto entry = [&](std::uint64_t b) -> std::uint64_t { return b < m_dev_blocks ? map[b] : UNUSED; };
  // w: the first windowed partition (from 2 in format 2, from 4 in format 1); E the end of the
  // linear part.
  std::uint32_t w = c;
  if (Format() != 3) {
    for (std::uint32_t k = Format() == 2 ? 2 : 4; k < c; ++k) {
      if (m_dwPartitionMaxblocks[k] != 0) {
        w = k;
        break;
      }
    }
  }
  const std::uint32_t E = w < c ? m_dwPartitionStartBlock[w] : m_FS_Start_L;
  if (Format() == 1 && Exists(3)) {
    std::uint32_t split = m_dwPartitionStartBlock[3] < E ? m_dwPartitionStartBlock[3] : E;
    if (split < s0) split = s0;
    CodeLinear(s, s0, split, s0, 0);
    CodeLinear(s, split, E, s0, kFormat1Free);
  } else {
    CodeLinear(s, s0, E, s0, 0);
  }
  ref = E > s0 ? entry(E - 1) : UNUSED;

  const bool active = (LM_Phapi::ActiveDUTMaskGet() & (1u << s)) != 0;
  const int dut = static_cast<int>(SocketNumChange(s + 1));
  char line[128];
  bool failed = false;
  if (w < c) {
    const mtk::WindowResult r = mtk::WindowsPlace(
        {m_dwPartitionStartBlock, m_dwPartitionSize, m_dwPartitionMaxblocks, w, c}, BadListOf(s), map, m_dev_blocks);
    ref = entry(m_dwPartitionStartBlock[w]);
    if (r.fault != mtk::WindowFault::kNone) {
      const int part = static_cast<int>(r.partition);
      if (r.fault == mtk::WindowFault::kOverrun)
        std::snprintf(line, sizeof line, "Partition %d runs past its window of %d blocks on DUT%d \n", part,
                      static_cast<int>(m_dwPartitionMaxblocks[r.partition]), dut);
      else if (r.fault == mtk::WindowFault::kPastDevice)
        std::snprintf(line, sizeof line, "Partition %d runs past the device on DUT%d \n", part, dut);
      else
        std::snprintf(line, sizeof line, "Partition %d has no window base on DUT%d \n", part, dut);
      failed = true;
    }
  }
  // Every block of a code partition is mapped: an unmapped one would go to the device's last
  // block. top: the highest physical block that a code partition programs.
  top = 0;
  for (std::uint32_t k = 0; k < c && !failed; ++k) {
    for (std::uint64_t b = m_dwPartitionStartBlock[k]; b <= Last(k) && m_dwPartitionSize[k] != 0; ++b) {
      const std::uint64_t p = entry(b);
      if (p == UNUSED) {
        std::snprintf(line, sizeof line, "Partition %d runs past the device on DUT%d \n", static_cast<int>(k), dut);
        failed = true;
        break;
      }
      if (p > top) top = p;
    }
  }
  if (!failed) return 0;
  return active && !SocketFail(s, line) ? 2 : 1;
}

int BBMgr_MTK_WCT::FMD4MapBlocks() {
  ose::dbgprintf("BBMgr_MTK_WCT: FMD4MapBlocks\n");
  int result = 0;
  const unsigned active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr) continue;
    std::memset(m_dwBlockMap[s], 0xFF, std::size_t{m_dev_blocks} * 4);
    std::uint64_t ref = UNUSED;
    std::uint64_t top = 0;
    const int code = CodeAreaMap(s, ref, top);
    if (code == 2) result = 1;
    if (!m_has_fs || code != 0) continue;  // a failed socket's FS area is not mapped
    const bool is_active = (active & (1u << s)) != 0;
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    char line[160];
    if (Format() == 1) {
      // FMD4 does not serve format 1's FS partitions.
      if (is_active) {
        if (!SocketFail(s, "Format 3 does not use FMD4x \n")) result = 1;
        return result;
      }
      continue;
    }
    // The FS regions begin at FS_P: the reference block lies at or below it, and every block a
    // code partition programs below it.
    const std::uint64_t above = ref != UNUSED && ref > m_FS_Start_P ? ref : top >= m_FS_Start_P ? top : UNUSED;
    if (above != UNUSED) {
      if (is_active) {
        std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                      static_cast<int>(m_FS_Start_P), dut, static_cast<int>(above));
        if (!SocketFail(s, line)) result = 1;
      }
      continue;
    }
    ose::dbgprintf("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", static_cast<int>(m_FS_Start_L),
                   static_cast<int>(m_logical_blk_num), static_cast<int>(m_FS_Start_P));
    const mtk::FsRegionLayout layout{m_FS_Start_P, m_region_num, m_logical_blk_num, m_FS_Start_L,
                                     m_FS_Start_L + m_logical_blk_num};
    const mtk::FsMapResult r = mtk::FsRegionsMap(layout, m_fs_table, BadListOf(s), m_dwBlockMap[s], m_dev_blocks,
                                                 m_BadBlksInRegion[s], s, false);
    if (r.fault == mtk::FsMapFault::kNone || !is_active) continue;
    mtk::FsMapFaultLine(r, dut, line, sizeof line);
    if (!SocketFail(s, line)) result = 1;
  }
  return result;
}

// ---- ex-header record ----

void BBMgr_MTK_WCT::GetExtBlkData(unsigned char* buffer) {
  const std::uint32_t m = m_mainarea_sz_bytes;
  const std::uint64_t block = std::uint64_t{m_ex_header0} * m_page_sz_bytes * m_pages_per_blk;
  const std::uint32_t page = m_ex_addr / m;
  const std::uint32_t at = m_ex_addr % m;
  const std::uint64_t offset = block + std::uint64_t{page} * m_page_sz_bytes + at;
  if (at + mtk::kExHeaderBytes <= m) {
    ImageRead(offset, buffer, mtk::kExHeaderBytes, "Ex-header template");
  } else {
    const std::uint32_t first = m - at;
    ImageRead(offset, buffer, first, "Ex-header template");
    ImageRead(block + std::uint64_t{page + 1} * m_page_sz_bytes, buffer + first, mtk::kExHeaderBytes - first,
              "Ex-header template");
  }
  if (m_dev_word_size == 2) SwapBuff(buffer, mtk::kExHeaderBytes);
}

void BBMgr_MTK_WCT::MakeExHeaderPage() {
  unsigned char tmpl[mtk::kExHeaderBytes];
  GetExtBlkData(tmpl);
  const std::uint64_t f = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_ex_header_rec[s] != nullptr) mtk::ExHeaderRecordBuild(tmpl, ViewOf(s), f, Last(1), m_ex_header_rec[s]);
}

// ---- page data ----

void BBMgr_MTK_WCT::PagesBegin(const unsigned char* source) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memcpy(m_page_buf[s], source, m_page_sz_bytes);
    if (m_dev_word_size == 2) SwapBuff(m_page_buf[s], m_page_sz_bytes);
  }
}

void BBMgr_MTK_WCT::PageEnd(int s, bool pattern, std::uint32_t value, bool keep_spare, unsigned char* data[4]) {
  unsigned char* page = m_page_buf[s];
  if (!keep_spare) {
    const mtk::PageGeometry g{m_page_size, m_spare_sz, m_dev_word_size};
    if (m_ECCVersion == 2)
      mtk::SetSpareAreaValues_Ver2(m_spare_class, g, page, page + m_mainarea_sz_bytes, pattern);
    else
      mtk::SetSpareAreaValues(m_spare_class, g, page, page + m_mainarea_sz_bytes, pattern, value);
  }
  if (m_dev_word_size == 2) SwapBuff(page, m_page_sz_bytes);
  data[s] = page;
}

void BBMgr_MTK_WCT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (m_page_buf[0] == nullptr) return;
  bool built = false;
  if (block == m_dwPartitionStartBlock[0] && page == 0) {
    ose::dbgprintf("blk == 0 &&  page_num == 0\n");
    const std::uint64_t belongs = !Exists(1) ? std::uint64_t{m_dwPartitionSize[0]}
                                  : m_dwPartitionStartBlock[1] > block ? m_dwPartitionStartBlock[1] - block
                                                                       : 0;
    PagesBegin(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      std::uint32_t check = 0;
      if (Format() == 1 && m_ex_header_rec[s] != nullptr) check = mtk::ExHeaderCheckWord(m_ex_header_rec[s]);
      mtk::BootPageWrite(m_page_buf[s], block, m_dwBlockMap[s], m_dev_blocks, belongs,
                         Format() == 1 ? &check : nullptr);
      PageEnd(s, false, 0, false, data);
    }
    built = true;
  } else if (block < m_FS_Start_L) {
    built = CodePageBuild(block, page, data);
  } else {
    built = PatternPageBuild(block, page, data);
  }
  if (built) mode = DATA_MODE_PER_DUT;
}

bool BBMgr_MTK_WCT::CodePageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  enum { kHeader, kSpace, kList, kTable, kExHeader } kind = kTable;
  const std::uint32_t c = m_num_code_partitions;
  const std::uint32_t m = m_mainarea_sz_bytes;
  const bool bit4 = Format() == 1 && c > 0 && (m_dwPartitionAttribute[c - 1] & kAttrUImage) != 0;
  mtk::SpaceRow space_row = mtk::kSpaceWctFormat2;
  mtk::ListRow list_row = mtk::kListWctFormat2;
  mtk::TableRow table_row = mtk::kTableWctFormat2;
  // The super block: pages 0, 1 and 2 of partition 1's (format 1: partition 2's) first block.
  auto super_page = [&](std::uint32_t k) {
    if (k >= c || block != m_dwPartitionStartBlock[k]) return 0;  // not the super block
    if (page > 2) return 2;                                       // passes through
    kind = page == 0 ? kHeader : page == 1 ? kSpace : kList;
    return 1;
  };
  int super = 0;
  switch (Format()) {
    case 3:
      table_row = mtk::kTableWctFormat3;
      if (c > 1 && block == m_dwPartitionStartBlock[1] && page == m_pages_per_blk - 1) {
        kind = kList;
        list_row = mtk::kListWctFormat3;
      }
      break;
    case 2:
      super = super_page(1);
      break;
    default:
      table_row = mtk::kTableWctFormat1;
      space_row = bit4 ? mtk::kSpaceWctFormat1Bit4 : mtk::kSpaceWctFormat1;
      list_row = bit4 ? mtk::kListWctFormat1Bit4 : mtk::kListWctFormat1;
      if (block == m_ex_header0 || block == m_ex_header1) {
        // The ex-header blocks carry only the record, in the pages that hold its 128 bytes.
        const std::uint64_t from = std::uint64_t{page} * m;
        if (m_ex_addr >= from + m || std::uint64_t{m_ex_addr} + mtk::kExHeaderBytes <= from) return false;
        kind = kExHeader;
        break;
      }
      super = super_page(2);
      break;
  }
  if (super == 2) return false;
  int table = -1;
  if (kind == kTable) {
    table = mtk::TablePartition(ViewOf(0), table_row, block);
    if (table < 0) return false;
    // Whether the page holds values does not depend on the socket.
    std::uint32_t index = page;
    if (table_row.bit5_shift && (m_dwPartitionAttribute[table] & 0x20) != 0) {
      if (page == 0) return false;
      index = page - 1;
    }
    if (std::uint64_t{index} * (m / 4) > m_dwPartitionSize[table]) return false;
  }
  PagesBegin(data[0]);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* p = m_page_buf[s];
    const mtk::PartitionView v = ViewOf(s);
    switch (kind) {
      case kHeader:
        mtk::HeaderPageWrite(p);
        break;
      case kSpace:
        mtk::SpacePageWrite(p, v, space_row);
        break;
      case kList:
        mtk::ListPageWrite(p, v, list_row);
        break;
      case kExHeader:
        mtk::ExHeaderPagePart(p, page, m_ex_addr, m, m_ex_header_rec[s]);
        break;
      default:
        mtk::TablePageWrite(p, v, table_row, static_cast<std::uint32_t>(table), page, m / 4);
        break;
    }
    // The header page keeps the image's spare.
    PageEnd(s, false, 0, kind == kHeader, data);
  }
  return true;
}

bool BBMgr_MTK_WCT::PatternPageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  if (!m_has_fs || Format() == 1 || page != 0 || m_pattern_data == nullptr) return false;
  const std::uint32_t first = m_FS_Start_L + m_logical_blk_num;
  if (block < first || block - first >= m_region_num) return false;
  const std::uint32_t r = block - first;
  // The pattern page is the image page before the FS block table, whatever the block holds.
  PagesBegin(m_pattern_data);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t value = (m_BadBlksInRegion[s] != nullptr ? m_BadBlksInRegion[s][r] : 0) + mtk::kPatternValueBase;
    Put32(m_page_buf[s] + 64, value);
    Put32(m_page_buf[s] + 320, value);
    PageEnd(s, true, value, false, data);
  }
  return true;
}
