// BBMgr_MTK_WCT: the MTK WCT/SE2/CS5 layout (FMD4 file-system area).
#include "bbm/filesystem/BBMgr_MTK_WCT.h"

#include <cstdarg>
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
constexpr std::uint32_t kAttrBImage = 0x80;

}  // namespace

const BBMgr_MTK_WCT::Variant BBMgr_MTK_WCT::kWct{BBMgr_MTK_WCT::FILE_NAME, false};

BBMgr_MTK_WCT::BBMgr_MTK_WCT(BBM_CTOR_PARAMS) : BBMgr_MTK_WCT(kWct, BBM_CTOR_ARGS) {}

BBMgr_MTK_WCT::BBMgr_MTK_WCT(const Variant& variant, BBM_CTOR_PARAMS)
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
      m_fs_remap_rec{},
      m_logical_remap_blk(nullptr),
      m_uImageIdx(-1),
      m_variant(variant),
      m_max_partitions(0),
      m_spare_class(mtk::kSpareWct) {
  Debug("BBMgr_MTK_WCT: ctor\n");
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() {
  Debug("BBMgr_MTK_WCT: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] != nullptr) m_api_p->HostBufFree(m_dwBlockMap[s]);
    if (m_dwTableIndex[s] != nullptr) m_api_p->HostBufFree(m_dwTableIndex[s]);
    m_dwBlockMap[s] = nullptr;
    m_dwTableIndex[s] = nullptr;
    if (m_fs_remap_rec[s] != nullptr) m_api_p->HostBufFree(m_fs_remap_rec[s]);
    m_fs_remap_rec[s] = nullptr;
    delete[] m_page_buf[s];
    delete[] m_ex_header_rec[s];
    delete[] m_BadBlksInRegion[s];
    m_page_buf[s] = nullptr;
    m_ex_header_rec[s] = nullptr;
    m_BadBlksInRegion[s] = nullptr;
  }
  if (m_logical_remap_blk != nullptr) m_api_p->HostBufFree(m_logical_remap_blk);
  m_logical_remap_blk = nullptr;
  delete[] m_pattern_data;
  delete[] m_fs_table;
  m_pattern_data = nullptr;
  m_fs_table = nullptr;
}

void BBMgr_MTK_WCT::Debug(const char* fmt, ...) const {
  if (m_variant.v306) return;
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  ose::dbgprintf("%s", line);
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
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "%s at image offset %llu lies beyond the image", what,
                static_cast<unsigned long long>(offset));
    return;
  }
  void* dst = to;
  const std::uint32_t got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, length);
  if (got < length)
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "%s at image offset %llu: %u of %u bytes read", what,
                static_cast<unsigned long long>(offset), got, length);
}

void BBMgr_MTK_WCT::Initialize() {
  BadBlockMgr::Initialize();
  Debug("BBMgr_MTK_WCT: Initialize\n");
  m_api_p->SFValueGet("FMD Version", &m_FMDVersion);
  m_api_p->SFValueGet("ECC Version", &m_ECCVersion);
  m_api_p->SFValueGet("Feature set", &m_Feature);
  m_api_p->SFValueGet("Map Table Offset", &m_map_table_offset);
  Debug("m_Feature = 0x%4X\n", m_Feature);
  Debug("FMD Version = 0x%4X\n", m_FMDVersion);
  if (Format() == 0) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"Feature set\" = 0x%X selects no code-area format (bits 0 and 1 clear)",
                m_Feature);
    return;
  }
  m_spare_class = Fmd5() ? mtk::kSpareWctFmd5 : mtk::kSpareWct;
  if (!mtk::SpareLayoutFits(m_spare_class, {m_page_size, m_spare_sz, m_dev_word_size})) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "Page of %u main and %u spare bytes cannot hold the MTK layout",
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
    if (m_variant.v306 && m_ex_header_rec[0] == nullptr) {
      // One record buffer, built where a page needs it.
      m_ex_header_rec[0] = new unsigned char[mtk::kExHeaderBytes];
      std::memset(m_ex_header_rec[0], 0xFF, mtk::kExHeaderBytes);
    }
    Debug("m_ex_header0 = 0x%4X\n", m_ex_header0);
    Debug("m_ex_header1 = 0x%4X\n", m_ex_header1);
    Debug("m_ex_addr = 0x%4X\n", m_ex_addr);
  } else {
    m_FS_Start_L = 0;
    m_api_p->SFValueGet("FielSystem Start Block", &m_FS_Start_L);
    if (m_FS_Start_L == UNUSED) {
      m_FS_Start_L = m_dev_blocks;
    } else {
      m_has_fs = 1;
      // The pattern page is the image page that ends where the table begins.
      if (!Fmd5() && m_map_table_offset < m_page_sz_bytes) {
        ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"Map Table Offset\" = %u is below one page of %u bytes",
                    m_map_table_offset, m_page_sz_bytes);
        return;
      }
      // FMD5 counts the code table's offsets in main-area bytes: its header L lies where data
      // offset "Map Table Offset" is stored, right before the entries.
      const std::uint64_t at =
          Fmd5() ? mtk::Fmd5ImageOffset(Fmd5Geo(), m_map_table_offset) : std::uint64_t{m_map_table_offset};
      unsigned char l[4];
      ImageRead(at, l, 4, "FS block table header (\"Map Table Offset\")");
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
  if (Fmd5()) {
    CodeTableRead();
  } else if (m_has_fs) {
    FsTableRead();
  }
  SelectionSet();

  if (Format() == 1) {
    const std::uint32_t c = m_num_code_partitions;
    if (!m_variant.v306) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_ex_header_rec[s] == nullptr) m_ex_header_rec[s] = new unsigned char[mtk::kExHeaderBytes]();
      }
    }
    const bool b_image_last = m_variant.v306 && c > 0 && (m_dwPartitionAttribute[c - 1] & kAttrBImage) != 0;
    for (std::uint32_t k = 0; k + 1 < c; ++k) {
      if (m_variant.v306 && (m_dwPartitionAttribute[k] & kAttrBImage) != 0) {
        ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "B-Image is not the last code image");
        return;
      }
      if ((m_dwPartitionAttribute[k] & kAttrUImage) != 0) {
        if (!b_image_last) {
          ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "U-Image is not the last code image");
          return;
        }
        m_uImageIdx = static_cast<std::int32_t>(k);
      }
    }
  }
  Debug("end of BBMgr_MTK_WCT: Initialize\n");
}

void BBMgr_MTK_WCT::PartitionsRead() {
  m_max_partitions = 0;
  m_api_p->SFValueGet("Max Partitions", &m_max_partitions);
  if (m_max_partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "Image Error: Number of Partitions set to 0.");
    return;
  }
  if (m_max_partitions > MAX_PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"Max Partitions\" = %u exceeds the %u partitions of the layout",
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
      ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, kExceedsDevice);
      return;
    }
    if (Format() == 1 && !fs_found && (m_dwPartitionAttribute[k] & kAttrFsPartition) != 0) {
      fs_found = true;
      m_num_code_partitions = k;
      m_has_fs = 1;
    }
    Debug("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(k), m_dwPartitionMaxblocks[k],
                   m_dwPartitionAttribute[k] & 1);
  }
  m_num_fs_partitions = n - m_num_code_partitions;
  Debug("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", static_cast<int>(n),
                 static_cast<int>(m_num_code_partitions), static_cast<int>(m_num_fs_partitions));
  // Format 1: the FS area begins at the first FS partition; without one the code area runs up
  // to the device's end, as in the other formats.
  if (Format() != 1) return;
  const std::uint32_t c = m_num_code_partitions;
  if (m_has_fs && (c == 0 || m_dwPartitionStartBlock[c] == UNUSED)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "\"MTK Partition %u Attribute\" = 0x%X: the first FS partition %s", c, m_dwPartitionAttribute[c],
                c == 0 ? "leaves no code partition" : "is unused");
    return;
  }
  m_FS_Start_L = m_has_fs ? m_dwPartitionStartBlock[c] : m_dev_blocks;
}

void BBMgr_MTK_WCT::PlanCheck() {
  // Every partition read lies on the device; the code partitions are used and end before the
  // FS area, which starts at or after start[0].
  for (std::uint32_t k = 0; k < m_max_partitions; ++k) {
    if (m_dwPartitionStartBlock[k] == UNUSED) {
      if (k < m_num_code_partitions) {
        ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"MTK Partition %u Start\" = 0x%X: code partition %u is unused", k,
                    UNUSED, k);
        return;
      }
      continue;
    }
    if (std::uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionSize[k] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, kExceedsDevice);
      return;
    }
    if (k < m_num_code_partitions && std::uint64_t{m_dwPartitionStartBlock[k]} + m_dwPartitionSize[k] > m_FS_Start_L) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                  "\"MTK Partition %u Start\" = %u: the code partition of %u blocks runs into the FS area at %u", k,
                  m_dwPartitionStartBlock[k], m_dwPartitionSize[k], m_FS_Start_L);
      return;
    }
  }
  if (m_FS_Start_L > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"FielSystem Start Block\" = %u lies beyond the %u device blocks",
                m_FS_Start_L, m_dev_blocks);
    return;
  }
  if (Format() == 1) {
    // The ex-header record lies in the main data of its blocks, and its template in the image.
    const std::uint64_t block_main = std::uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk;
    if (std::uint64_t{m_ex_addr} + mtk::kExHeaderBytes > block_main) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                  "\"Ex-Header Addr\" = %u: the 128-byte record passes the %llu main bytes of a block", m_ex_addr,
                  static_cast<unsigned long long>(block_main));
      return;
    }
    for (const std::uint32_t half : {std::uint32_t{m_ex_header0}, std::uint32_t{m_ex_header1}}) {
      if (half >= m_img_blocks) {
        ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"Ex-Header Block\" = 0x%X: block %u is not below the %u image blocks",
                    static_cast<std::uint32_t>(m_ex_header1) << 16 | m_ex_header0, half, m_img_blocks);
        return;
      }
    }
    return;
  }
  if (!m_has_fs || Fmd5()) return;
  // FMD4: the logical FS blocks fit the regions' usable blocks (so the FS-area check's
  // 244 x R - L stays non-negative), the logical numbering and the regions lie on the device.
  if (std::uint64_t{m_logical_blk_num} > std::uint64_t{mtk::kRegionUsable} * m_region_num) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "\"Map Table Offset\" = %u: %u logical FS blocks exceed the %u usable blocks of %u FS regions",
                m_map_table_offset, m_logical_blk_num, mtk::kRegionUsable * m_region_num, m_region_num);
    return;
  }
  if (std::uint64_t{m_FS_Start_L} + m_logical_blk_num + m_region_num > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "\"FielSystem Start Block\" = %u: %u logical FS blocks and %u pattern blocks pass the %u device blocks",
                m_FS_Start_L, m_logical_blk_num, m_region_num, m_dev_blocks);
    return;
  }
  if (std::uint64_t{m_FS_Start_P} + std::uint64_t{mtk::kRegionBlocks} * m_region_num > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "\"FielSystem Start Physical Block\" = %u: %u FS regions pass the %u device blocks", m_FS_Start_P,
                m_region_num, m_dev_blocks);
    return;
  }
}

void BBMgr_MTK_WCT::BuffersCreate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    char what[64];
    std::snprintf(what, sizeof what, "Malloc is not successful. (block map of DUT%d)", s + 1);
    if (!HostBufOnce(m_dwBlockMap[s], m_dev_blocks * 4, m_variant.file, __LINE__, what, 0xFF, std::size_t{m_dev_blocks} * 4))
      return;
    if (m_page_buf[s] == nullptr) {
      m_page_buf[s] = new unsigned char[m_page_sz_bytes];
      std::memset(m_page_buf[s], 0xFF, m_page_sz_bytes);
    }
  }
  if (Fmd5()) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      char what[64];
      std::snprintf(what, sizeof what, "Malloc is not successful. (table index map of DUT%d)", s + 1);
      if (!HostBufOnce(m_dwTableIndex[s], m_dev_blocks * 4, m_variant.file, __LINE__, what, 0xFF,
                       std::size_t{m_dev_blocks} * 4))
        return;
    }
    return;
  }
  if (!m_has_fs || Format() == 1) return;
  Debug("Make m_pattern_data : %4X\n", m_map_table_offset);
  if (m_pattern_data == nullptr) m_pattern_data = new unsigned char[m_page_sz_bytes];
  ImageRead(std::uint64_t{m_map_table_offset} - m_page_sz_bytes, m_pattern_data, m_page_sz_bytes,
            "Pattern page before \"Map Table Offset\"");
  Debug("Make m_dwReMapIndex\n");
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
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, text);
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
    Debug("header_blk = %d does not programmed\n", static_cast<int>(b));
  }
  m_api_p->BlockSelectApply();
  if (m_has_fs && Fmd5()) {
    Debug("Make MakeFSData\n");
    MakeFSData();
  } else if (m_has_fs && Format() != 1) {
    const std::uint32_t patterns = m_FS_Start_L + m_logical_blk_num;
    for (std::uint32_t r = 0; r < m_region_num; ++r) {
      m_api_p->BlockSelectSet(1, patterns + r, 1);
      Debug("pattern block %d programmed\n", static_cast<int>(patterns + r));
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
    Debug("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(m_dwPartitionStartBlock[k]));
    const std::uint32_t end = m_dwPartitionStartBlock[k] + m_dwPartitionSize[k];
    const std::uint32_t next = k + 1 < c ? m_dwPartitionStartBlock[k + 1] : m_FS_Start_L;
    Debug("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end), static_cast<int>(next));
    for (std::uint32_t b = end; b < next && b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectApply();
  }
  if (m_variant.v306) m_api_p->BlockSelectApply();
}

// ---- translation ----

std::uint32_t BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_variant.file, "Logical block %u beyond the %u device blocks", logical,
                m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : UNUSED;
    if (phys[s] == UNUSED) {
      phys[s] = m_dev_blocks - 1;
      if (s == 0) Debug("unused %d blk has called\n", static_cast<int>(logical));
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
  Debug("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  // The FS-area limit is FMD4's: FMD5 regions carry their own reserve pools.
  if (m_has_fs && Format() != 1 && !Fmd5()) {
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
  const int r = Fmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
  // The V306 variant builds the ex-header record where a page needs it.
  if (r == 0 && Format() == 1 && !m_variant.v306) MakeExHeaderPage();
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
  Debug("BBMgr_MTK_WCT: FMD4MapBlocks\n");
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
    Debug("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", static_cast<int>(m_FS_Start_L),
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

void BBMgr_MTK_WCT::ExHeaderBuild(const unsigned char* tmpl, int s, unsigned char* record) const {
  const std::uint64_t f = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
  mtk::ExHeaderRecordBuild(tmpl, ViewOf(s), f, Last(1), record);
}

void BBMgr_MTK_WCT::MakeExHeaderPage() {
  unsigned char tmpl[mtk::kExHeaderBytes];
  GetExtBlkData(tmpl);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_ex_header_rec[s] != nullptr) ExHeaderBuild(tmpl, s, m_ex_header_rec[s]);
}

void BBMgr_MTK_WCT::ExHeaderOverPage(unsigned char* main, std::uint32_t page, int s) {
  // The record's bytes that fall into this page are the page's own; the slot values go over
  // them and only this page's part is written back.
  unsigned char* record = m_ex_header_rec[0];
  const std::uint32_t m = m_mainarea_sz_bytes;
  const std::uint64_t page_begin = std::uint64_t{page} * m;
  const std::uint64_t a = m_ex_addr;
  const std::uint64_t from = a > page_begin ? a : page_begin;
  const std::uint64_t to = a + mtk::kExHeaderBytes < page_begin + m ? a + mtk::kExHeaderBytes : page_begin + m;
  if (record == nullptr || from >= to) return;
  std::memcpy(record + (from - a), main + (from - page_begin), static_cast<std::size_t>(to - from));
  MakeExHeaderPage(record, s);
  mtk::ExHeaderPagePart(main, page, a, m, record);
}

void BBMgr_MTK_WCT::MakeExHeaderPage(unsigned char* record, int socket) {
  unsigned char own[mtk::kExHeaderBytes];
  std::memcpy(own, record, sizeof own);
  ExHeaderBuild(own, socket, record);
}

mtk::UAndB BBMgr_MTK_WCT::UAndBOf() const {
  const std::uint32_t c = m_num_code_partitions;
  mtk::UAndB ub;
  ub.u = m_uImageIdx;
  const bool b_image = c > 0 && (m_dwPartitionAttribute[c - 1] & kAttrBImage) != 0;
  ub.b = b_image ? static_cast<int>(c - 1) : -1;
  ub.c_prime = b_image ? c - 1 : c;
  return ub;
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
    Debug("blk == 0 &&  page_num == 0\n");
    const std::uint64_t belongs = !Exists(1) ? std::uint64_t{m_dwPartitionSize[0]}
                                  : m_dwPartitionStartBlock[1] > block ? m_dwPartitionStartBlock[1] - block
                                                                       : 0;
    PagesBegin(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      std::uint32_t check = 0;
      if (Format() == 1 && m_variant.v306) {
        // A record built for the page from the template.
        unsigned char record[mtk::kExHeaderBytes];
        std::memset(record, 0xFF, sizeof record);
        GetExtBlkData(record);
        MakeExHeaderPage(record, s);
        check = mtk::ExHeaderCheckWord(record);
      } else if (Format() == 1 && m_ex_header_rec[s] != nullptr) {
        check = mtk::ExHeaderCheckWord(m_ex_header_rec[s]);
      }
      mtk::BootPageWrite(m_page_buf[s], block, m_dwBlockMap[s], m_dev_blocks, belongs,
                         Format() == 1 ? &check : nullptr);
      PageEnd(s, false, 0, false, data);
    }
    built = true;
  } else if (block < m_FS_Start_L) {
    built = CodePageBuild(block, page, data);
  } else if (Fmd5()) {
    built = MappingPageBuild(block, page, data);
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
      if (m_variant.v306) space_row = mtk::kSpaceV306Format2;
      super = super_page(1);
      break;
    default:
      table_row = mtk::kTableWctFormat1;
      space_row = bit4 ? mtk::kSpaceWctFormat1Bit4 : mtk::kSpaceWctFormat1;
      list_row = bit4 ? mtk::kListWctFormat1Bit4 : mtk::kListWctFormat1;
      if (m_variant.v306) {
        space_row = mtk::kSpaceV306Format1;
        list_row = mtk::kListV306Format1;
      }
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
  // V306: the U-Image and B-Image partitions; format 1's list and space rows count to c'.
  const mtk::UAndB ub = m_variant.v306 ? UAndBOf() : mtk::UAndB{};
  PagesBegin(data[0]);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* p = m_page_buf[s];
    const mtk::PartitionView v = ViewOf(s);
    mtk::PartitionView rows_view = v;
    if (m_variant.v306 && Format() == 1) rows_view.c = ub.c_prime;
    switch (kind) {
      case kHeader:
        mtk::HeaderPageWrite(p);
        break;
      case kSpace:
        mtk::SpacePageWrite(p, rows_view, space_row, ub);
        break;
      case kList:
        mtk::ListPageWrite(p, rows_view, list_row, ub);
        break;
      case kExHeader:
        if (m_variant.v306)
          ExHeaderOverPage(p, page, s);
        else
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

// ---- FMD5 ----

mtk::Fmd5Geometry BBMgr_MTK_WCT::Fmd5Geo() const {
  return {m_mainarea_sz_bytes, m_spare_sz_bytes, m_pages_per_blk, m_dev_word_size == 2};
}

std::vector<mtk::Fmd5Disk> BBMgr_MTK_WCT::Fmd5Disks() const {
  std::vector<mtk::Fmd5Disk> disks;
  if (Format() != 1) {
    disks.push_back({m_FS_Start_L, m_logical_blk_num});
    return disks;
  }
  for (std::uint32_t k = m_num_code_partitions; k < m_max_partitions; ++k)
    disks.push_back({m_dwPartitionStartBlock[k], m_dwPartitionSize[k]});
  return disks;
}

void BBMgr_MTK_WCT::CodeTableRead() {
  // The table's length is not stored: the entries the image holds, at most one per device
  // block. A read the image cannot answer ends the table.
  const mtk::Fmd5Geometry g = Fmd5Geo();
  const std::uint64_t image_bytes = std::uint64_t{m_img_blocks} * g.BlockBytes();
  const std::uint32_t limit = mtk::Fmd5CodeTableEntries(g, m_map_table_offset, image_bytes, m_dev_blocks);
  bool short_read = false;
  const mtk::Fmd5ImageRead read = [&](std::uint64_t offset, unsigned char* to, std::uint32_t length, const char*) {
    void* dst = to;
    if (offset + length > 0xFFFFFFFFull ||
        m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, length) < length) {
      short_read = true;
      std::memset(to, 0xFF, length);
    }
  };
  m_code_table.clear();
  m_code_table.reserve(limit);
  for (std::uint32_t i = 0; i < limit; ++i) {
    const std::uint32_t v = mtk::GetBlkDataInFile(g, m_map_table_offset, i, read);
    if (short_read) break;
    m_code_table.push_back(v);
  }
}

std::uint32_t BBMgr_MTK_WCT::GetBlkDataInFile(std::uint32_t i) const {
  return i < m_code_table.size() ? m_code_table[i] : UNUSED;
}

void BBMgr_MTK_WCT::MakeFSData() {
  Debug("BBMgr_MTK_WCT: MakeFSData\n");
  const std::vector<mtk::Fmd5Disk> disks = Fmd5Disks();
  for (std::uint32_t d = 0; d < disks.size(); ++d) {
    if (disks[d].start == UNUSED) {
      const std::uint32_t k = m_num_code_partitions + d;
      ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "\"MTK Partition %u Start\" = 0x%X: FS partition %u is unused", k,
                  UNUSED, k);
      return;
    }
  }
  const mtk::Fmd5ImageRead read = [this](std::uint64_t offset, unsigned char* to, std::uint32_t length,
                                         const char* what) { ImageRead(offset, to, length, what); };
  const std::string fault = mtk::Fmd5RegionsRead(Fmd5Geo(), disks, m_dev_blocks, read, m_regions);
  if (!fault.empty()) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, fault.c_str());
    return;
  }
  std::uint32_t d_shown = UNUSED;
  for (const mtk::Fmd5Region& r : m_regions) {
    DiskDebug(disks, r.disk, d_shown);
    for (std::uint32_t b = r.first; b < r.MappingBlock(); ++b) m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectApply();
    m_api_p->BlockSelectSet(1, r.MappingBlock(), 1);
    m_api_p->BlockSelectApply();
    Debug("logical_blk_idx = %d \n", static_cast<int>(r.first + r.Blocks() - disks[r.disk].start));
  }
  // Blocks of the FS area outside every disk would all go to the device's last block.
  std::vector<bool> in_disk(m_dev_blocks, false);
  for (const mtk::Fmd5Disk& d : disks)
    for (std::uint64_t b = d.start; b < std::uint64_t{d.start} + d.blocks && b < m_dev_blocks; ++b) in_disk[b] = true;
  bool deselected = false;
  for (std::uint32_t b = m_FS_Start_L; b < m_dev_blocks; ++b) {
    if (in_disk[b]) continue;
    m_api_p->BlockSelectSet(1, b, 0);
    deselected = true;
  }
  if (deselected) m_api_p->BlockSelectApply();

  m_region_num = static_cast<std::uint32_t>(m_regions.size());
  Debug("m_region_num = %d \n", static_cast<int>(m_region_num));
  const std::uint32_t bytes = 8 * (m_region_num > 0 ? m_region_num : 1);
  if (!HostBufOnce(m_logical_remap_blk, bytes, m_variant.file, __LINE__, "Malloc is not successful. (FS region list)",
                   0xFF, bytes))
    return;
  for (const mtk::Fmd5Region& r : m_regions) {
    m_logical_remap_blk[r.number] = {r.MappingBlock(), r.mapping_table_size};
    Debug("region_num = %d \n", static_cast<int>(r.number));
    Debug("m_logical_remap_blk[%d].log_blk_num = %d \n", static_cast<int>(r.number), static_cast<int>(r.MappingBlock()));
    Debug("m_logical_remap_blk[%d].mapping_table_size = %d \n", static_cast<int>(r.number),
          static_cast<int>(r.mapping_table_size));
  }
  Debug("Make m_dwReMapIndex\n");
  const std::uint32_t rec_bytes =
      static_cast<std::uint32_t>(sizeof(mtk::Fmd5RemapRecord)) * (m_blk_bad_max > 0 ? m_blk_bad_max : 1);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    char what[64];
    std::snprintf(what, sizeof what, "Malloc is not successful. (FS remap records of DUT%d)", s + 1);
    if (!HostBufOnce(m_fs_remap_rec[s], rec_bytes, m_variant.file, __LINE__, what, 0xFF, rec_bytes)) return;
  }
}

int BBMgr_MTK_WCT::SocketFailed(int s, const char* line) {
  if ((LM_Phapi::ActiveDUTMaskGet() & (1u << s)) == 0) return 1;
  return SocketFail(s, line) ? 1 : 2;
}

int BBMgr_MTK_WCT::Fmd5CodeAreaMap(int s) {
  const std::uint32_t c = m_num_code_partitions;
  const std::uint32_t s0 = m_dwPartitionStartBlock[0];
  std::uint32_t* map = m_dwBlockMap[s];
  std::uint32_t* index = m_dwTableIndex[s];
  const mtk::BadList bad = BadListOf(s);
  const int dut = static_cast<int>(SocketNumChange(s + 1));
  char line[160];
  // Partition 0: the good blocks from physical block 0.
  CodeLinear(s, s0, s0 + m_dwPartitionSize[0], s0, 0);
  for (std::uint64_t b = s0; b <= Last(0) && m_dwPartitionSize[0] != 0; ++b) {
    if (map[b] == UNUSED) {
      std::snprintf(line, sizeof line, "Partition %d runs past the device on DUT%d \n", 0, dut);
      return SocketFailed(s, line);
    }
  }
  if (c < 2) return 0;
  // The later code partitions take the entries after the one of partition 0's last block.
  const std::uint32_t last0 = m_dwPartitionSize[0] != 0 ? map[Last(0)] : UNUSED;
  std::uint64_t t = 0;
  while (t < m_code_table.size() && m_code_table[t] != last0) ++t;
  if (t >= m_code_table.size()) {
    std::snprintf(line, sizeof line, "Code table has no entry for block %d, the last of partition 0, on DUT%d \n",
                  static_cast<int>(last0), dut);
    return SocketFailed(s, line);
  }
  ++t;
  Debug("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n", static_cast<int>(t),
        static_cast<int>(m_dwPartitionStartBlock[1]), static_cast<int>(m_FS_Start_L));
  for (std::uint32_t k = 1; k < c; ++k) {
    if (k >= 2 && m_dwPartitionMaxblocks[k - 1] != 0) {
      const std::uint32_t prev = m_dwPartitionSize[k - 1] != 0 ? index[m_dwPartitionStartBlock[k - 1]] : UNUSED;
      t = prev == UNUSED ? m_code_table.size() : std::uint64_t{prev} + m_dwPartitionMaxblocks[k - 1];
    }
    if (m_dwPartitionStartBlock[3] == std::uint64_t{m_dwPartitionStartBlock[k - 1]} + m_dwPartitionSize[k - 1]) t += 5;
    for (std::uint64_t b = m_dwPartitionStartBlock[k]; b <= Last(k) && m_dwPartitionSize[k] != 0; ++b) {
      while (t < m_code_table.size() && m_code_table[t] < m_dev_blocks && bad.Has(m_code_table[t])) ++t;
      if (t >= m_code_table.size() || m_code_table[t] >= m_dev_blocks) {
        std::snprintf(line, sizeof line, "Code table ends at entry %d before partition %d is placed on DUT%d \n",
                      static_cast<int>(t), static_cast<int>(k), dut);
        return SocketFailed(s, line);
      }
      map[b] = m_code_table[t];
      index[b] = static_cast<std::uint32_t>(t);
      ++t;
    }
  }
  return 0;
}

// Debug lines naming a disk, once at the first region of each disk.
void BBMgr_MTK_WCT::DiskDebug(const std::vector<mtk::Fmd5Disk>& disks, std::uint32_t disk,
                              std::uint32_t& shown) const {
  if (disk == shown) return;
  shown = disk;
  Debug("disk_loop = %d\n", static_cast<int>(disk));
  Debug("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(disks[disk].start),
        static_cast<int>(disks[disk].blocks));
}

bool BBMgr_MTK_WCT::Fmd5RegionsMap(int s) {
  const mtk::BadList bad = BadListOf(s);
  const int dut = static_cast<int>(SocketNumChange(s + 1));
  const std::vector<mtk::Fmd5Disk> disks = Fmd5Disks();
  char line[160];
  std::uint32_t count = 0;
  std::uint32_t d_shown = UNUSED;
  for (const mtk::Fmd5Region& r : m_regions) {
    DiskDebug(disks, r.disk, d_shown);
    Debug("Region.GroupNum = %d\n", static_cast<int>(r.GroupNum));
    Debug("PhysicalBlkNum = %d, DataBlknum = %d\n", static_cast<int>(r.PhysicalBlkNum), static_cast<int>(r.DataBlknum));
    Debug("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n", static_cast<int>(r.RvdBlkStartLogAddr),
          static_cast<int>(r.RvdBlkStartAddr));
    Debug("Region.DataBlknum = %d\n", static_cast<int>(r.DataBlknum));
    mtk::Fmd5Pools pools(r);
    const mtk::Fmd5MapResult res = mtk::Fmd5DataBlocksMap(r, bad, pools, m_dwBlockMap[s], m_dev_blocks,
                                                          m_fs_remap_rec[s], m_blk_bad_max, count);
    if (res.fault == mtk::Fmd5MapFault::kPoolExhausted) {
      std::snprintf(line, sizeof line, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", dut);
      return SocketFailed(s, line) != 2;
    }
    if (res.fault == mtk::Fmd5MapFault::kTooManyRecords) {
      std::snprintf(line, sizeof line, "Found more than %d FS remap records on DUT%d \n", static_cast<int>(m_blk_bad_max),
                    dut);
      return SocketFailed(s, line) != 2;
    }
    // The FS image's first data block lies at or above "FielSystem Start Physical Block".
    if (r.disk == 0 && r.DataBlknum != 0 && m_dwBlockMap[s][r.DataBlock(0)] < m_FS_Start_P) {
      std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                    static_cast<int>(m_FS_Start_P), dut, static_cast<int>(m_dwBlockMap[s][r.DataBlock(0)]));
      return SocketFailed(s, line) != 2;
    }
    const long long x = mtk::Fmd5MappingEntry(r, bad, pools);
    if (x < 0) {
      std::snprintf(line, sizeof line, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", dut);
      return SocketFailed(s, line) != 2;
    }
    m_dwBlockMap[s][r.MappingBlock()] = mtk::Fmd5Region::EntryBlock(r.entries[static_cast<std::size_t>(x)]);
    Debug("FS map block : m_dwBlockMap[%d][%d] = %d  \n", s, static_cast<int>(r.MappingBlock()),
          static_cast<int>(m_dwBlockMap[s][r.MappingBlock()]));
  }
  return true;
}

int BBMgr_MTK_WCT::FMD5MapBlocks() {
  Debug("BBMgr_MTK_WCT: FMD5MapBlocks\n");
  int result = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_dwBlockMap[s] == nullptr || m_dwTableIndex[s] == nullptr) continue;
    std::memset(m_dwBlockMap[s], 0xFF, std::size_t{m_dev_blocks} * 4);
    std::memset(m_dwTableIndex[s], 0xFF, std::size_t{m_dev_blocks} * 4);
    const int code = Fmd5CodeAreaMap(s);
    if (code == 2) result = 1;
    if (!m_has_fs || code != 0 || m_fs_remap_rec[s] == nullptr) continue;  // a failed socket's FS area is not mapped
    // The V306 variant clears the records when new devices come, not at each remap.
    if (!m_variant.v306) std::memset(m_fs_remap_rec[s], 0xFF, sizeof(mtk::Fmd5RemapRecord) * m_blk_bad_max);
    if (!Fmd5RegionsMap(s)) result = 1;
  }
  return result;
}

bool BBMgr_MTK_WCT::MakeMappingTablePage(unsigned char* page, int socket, int page_num, unsigned char region) {
  if (m_logical_remap_blk == nullptr || region >= m_region_num || page_num < 0) return false;
  const std::uint32_t T = m_logical_remap_blk[region].mapping_table_size;
  std::vector<mtk::RemapRecord> records;
  const mtk::Fmd5RemapRecord* rec = m_fs_remap_rec[socket];
  std::uint32_t n = m_bb_listed[socket] < m_blk_bad_max ? m_bb_listed[socket] : m_blk_bad_max;
  for (std::uint32_t i = 0; rec != nullptr && i < n; ++i)
    if (rec[i].region == region) records.push_back({rec[i].data_block, rec[i].group, rec[i].number});
  return mtk::MappingTablePageWrite(page, static_cast<std::uint32_t>(page_num), m_mainarea_sz_bytes, T, records.data(),
                                    static_cast<std::uint32_t>(records.size()));
}

bool BBMgr_MTK_WCT::MappingPageBuild(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  if (!m_has_fs || m_logical_remap_blk == nullptr) return false;
  for (std::uint32_t i = 0; i < m_region_num; ++i) {
    if (m_logical_remap_blk[i].log_blk_num != block) continue;
    if (std::uint64_t{page} * m_mainarea_sz_bytes >= m_logical_remap_blk[i].mapping_table_size) return false;
    Debug("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n", static_cast<int>(block),
          static_cast<int>(page), static_cast<int>(i));
    PagesBegin(data[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      MakeMappingTablePage(m_page_buf[s], s, static_cast<int>(page), static_cast<unsigned char>(i));
      PageEnd(s, true, 0, false, data);
    }
    return true;
  }
  return false;
}
