// The UBI partition image engine: header, program selection, block maps with padding, the
// template pages and the page sources of the UBIFS schemes.
#include "bbm/filesystem/UbiImageScheme.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/CheckCodes.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

constexpr const char* kMallocMsg = "Malloc is not successful.";

std::uint32_t Get32Le(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(unsigned char* p, std::uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

UbiImageScheme::UbiImageScheme(BBM_CTOR_PARAMS, const UbiImageVariant& variant)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_dwBlockMap{},
      m_template_page{},
      m_blank_page(nullptr),
      m_partition{},
      m_Blank_info{},
      m_num_partitions(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      IsUBIFS{},
      m_hdr_blocks(1),
      m_pad_in_block0(0),
      blankdatacheck(0),
      currentblocknum(0),
      m_variant(variant),
      m_num_used(0),
      m_stop(false) {
  ose::dbgprintf("%s: ctor\n", m_variant.class_name);
}

UbiImageScheme::~UbiImageScheme() {
  ose::dbgprintf("%s: dtor\n", m_variant.class_name);
  for (auto& map : m_dwBlockMap) {
    if (map != nullptr) m_api_p->HostBufFree(map);
    map = nullptr;
  }
  for (auto& page : m_template_page) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
  if (m_blank_page != nullptr) m_api_p->HostBufFree(m_blank_page);
  m_blank_page = nullptr;
}

std::uint32_t UbiImageScheme::crc32(std::uint32_t crc, const unsigned char* buf, int len) {
  return len <= 0 ? crc : Crc32PolyEdb88320Update(crc, buf, static_cast<std::size_t>(len));
}

void UbiImageScheme::SwapBuff(unsigned char* buf, std::uint32_t len) {
  for (std::uint32_t k = 0; k + 4 <= len; k += 4) {
    std::swap(buf[k], buf[k + 3]);
    std::swap(buf[k + 1], buf[k + 2]);
  }
}

void UbiImageScheme::BufCheck(const void* buf, const char* what) const {
  if (buf == nullptr) ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "%s (%s)", kMallocMsg, what);
}

bool UbiImageScheme::ImageRead(std::uint64_t offset, void* dst, std::uint32_t bytes, const char* what) {
  std::uint32_t got = 0;
  if (offset <= 0xFFFFFFFFu) {
    void* to = dst;
    got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &to, bytes);
  }
  if (got >= bytes) return true;
  ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
              "Image Error: %" PRIu32 " of %" PRIu32 " bytes of the %s read at image offset %" PRIu64 ".", got, bytes,
              what, offset);
  return false;
}

void UbiImageScheme::CalculateSpareData(const unsigned char* page, unsigned char* spare) { (void)page, (void)spare; }

// ---------------------------------------------------------------------------------------------
// Initialize

void UbiImageScheme::Initialize() {
  BadBlockMgr::Initialize();
  std::memset(m_Blank_info, 0, sizeof m_Blank_info);
  blankdatacheck = 0;
  currentblocknum = 0;
  m_pad_in_block0 = 0;
  if (m_variant.fixed_2112_geometry &&
      (m_pages_per_blk != 64 || m_mainarea_sz_bytes != 2048 || m_spare_sz_bytes != 64)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "This algorithm takes 64 pages of 2048 + 64 bytes per block, not %" PRIu32 " pages of %" PRIu32
                " + %" PRIu32 " bytes.",
                m_pages_per_blk, m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }
  if (!HeaderRead() || !TableCheck() || !LayoutCheck() || !SelectionSet()) return;

  const std::uint64_t map_bytes = std::uint64_t{4} * m_img_blocks;
  if (map_bytes == 0 || map_bytes > 0xFFFFFFFFu) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file, "Image Error: %" PRIu32 " image blocks cannot be mapped.",
                m_img_blocks);
    return;
  }
  for (auto& map : m_dwBlockMap) {
    if (!HostBufOnce(map, static_cast<std::uint32_t>(map_bytes), m_variant.file, __LINE__, kMallocMsg)) return;
    std::memset(map, 0xFF, static_cast<std::size_t>(map_bytes));
  }
  if (!BuffersAllocate()) return;
  TemplatesLoad();
  if (!HostBufOnce(m_blank_page, TemplateAllocBytes(), m_variant.file, __LINE__, kMallocMsg, 0xFF,
                   TemplateAllocBytes()))
    return;
}

bool UbiImageScheme::HeaderRead() {
  unsigned char count[4] = {};
  unsigned char table[HDR_TABLE_BYTES] = {};
  if (!ImageRead(HDR_COUNT_OFFSET, count, sizeof count, "partition count") ||
      !ImageRead(HDR_TABLE_OFFSET, table, sizeof table, "partition table") ||
      !ImageRead(HDR_FLAGS_OFFSET, IsUBIFS, sizeof IsUBIFS, "partition flags"))
    return false;
  // On a 16-bit bus the entry table stands in the image with its bytes exchanged in pairs.
  if (m_dev_word_size == 2)
    for (std::uint32_t k = 0; k + 1 < HDR_TABLE_BYTES; k += 2) std::swap(table[k], table[k + 1]);

  m_num_partitions = Get32Le(count);
  ose::dbgprintf("m_num_partitions = %d\n", static_cast<int>(m_num_partitions));
  m_hdr_blocks = 1;
  m_tot_img_blks = 1;
  m_num_used = 0;
  if (m_num_partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "Image Error: Number of Partitions set to 0.");
    return false;
  }
  if (m_num_partitions > MAX_PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
                "Image Error: Number of Partitions %" PRIu32 " exceeds the 15 entries of the header.",
                m_num_partitions);
    return false;
  }
  for (std::uint32_t i = 0; i < MAX_PARTITIONS; ++i) {
    const unsigned char* e = table + 16 * i;
    m_partition[i] = {Get32Le(e), Get32Le(e + 4), Get32Le(e + 8), Get32Le(e + 12)};
  }
  // The list ends at the first entry without data; nothing after it is used.
  while (m_num_used < m_num_partitions && m_partition[m_num_used].LSize != 0) {
    const PartitionEntry& p = m_partition[m_num_used];
    ose::dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", static_cast<int>(m_num_used),
                   static_cast<int>(p.LStart), static_cast<int>(p.LSize), static_cast<int>(p.PStart),
                   static_cast<int>(p.PSize));
    ++m_num_used;
  }
  return true;
}

bool UbiImageScheme::TableCheck() {
  const char* file = m_variant.file;
  std::uint64_t expected = 0;  // the LStart that follows the data before
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    const PartitionEntry& p = m_partition[i];
    if (p.LStart != expected) {
      ErrorRaiseF(ERR_SETTING, __LINE__, file,
                  "Image Error: partition %" PRIu32 " starts at logical block %" PRIu32 ", not %" PRIu64 ".", i,
                  p.LStart, expected);
      return false;
    }
    const std::uint64_t data_end = std::uint64_t{p.LStart} + p.LSize + 1;  // past the last data block
    if (data_end > m_img_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, file,
                  "Image Error: partition %" PRIu32 " data reach block %" PRIu64 ", past the image's %" PRIu32
                  " blocks.",
                  i, data_end - 1, m_img_blocks);
      return false;
    }
    if (p.LSize > p.PSize) {
      ErrorRaiseF(ERR_SETTING, __LINE__, file,
                  "Image Error: partition %" PRIu32 " has LSize %" PRIu32 " above its PSize %" PRIu32 ".", i, p.LSize,
                  p.PSize);
      return false;
    }
    const std::uint64_t phys_end = std::uint64_t{p.PStart} + p.PSize;
    if (phys_end > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, file,
                  "Image Error: partition %" PRIu32 " blocks %" PRIu32 " to %" PRIu64 " pass the device's %" PRIu32
                  " blocks.",
                  i, p.PStart, phys_end - 1, m_dev_blocks);
      return false;
    }
    for (std::uint32_t j = 0; j < i; ++j) {
      const PartitionEntry& q = m_partition[j];
      const std::uint32_t lo = p.PStart > q.PStart ? p.PStart : q.PStart;
      if (lo < phys_end && lo < std::uint64_t{q.PStart} + q.PSize) {
        ErrorRaiseF(ERR_SETTING, __LINE__, file,
                    "Image Error: partitions %" PRIu32 " and %" PRIu32 " share physical block %" PRIu32 ".", j, i, lo);
        return false;
      }
    }
    expected = std::uint64_t{p.LStart} + p.LSize;
  }

  // Padding cut at the image's end continues in block 0, which then goes to the device's last
  // block: that block must not belong to another partition.
  if (m_variant.pad_rule != UbiImageVariant::PAD_IN_BLOCK0) return true;
  std::uint64_t start = expected + 1;
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    const PartitionEntry& p = m_partition[i];
    if (IsUBIFS[i] != 1) continue;
    const std::uint64_t end = start + (p.PSize - p.LSize);
    if (end > m_img_blocks && m_dev_blocks > 0) {
      const std::uint32_t last = m_dev_blocks - 1;
      for (std::uint32_t j = 0; j < m_num_used; ++j) {
        const PartitionEntry& q = m_partition[j];
        if (j != i && q.PStart <= last && last < std::uint64_t{q.PStart} + q.PSize) {
          ErrorRaiseF(ERR_SETTING, __LINE__, file,
                      "Image Error: padding of partition %" PRIu32 " in block 0 would land on block %" PRIu32
                      " of partition %" PRIu32 ".",
                      i, last, j);
          return false;
        }
      }
    }
    start = end;
  }
  return true;
}

bool UbiImageScheme::SelectionSet() {
  FlashProgAPI* api = m_api_p;
  for (std::uint32_t b = 0; b < m_variant.hdr_deselect_blocks; ++b) api->BlockSelectSet(1, b, 0);
  api->BlockSelectApply();

  for (std::uint32_t i = 0; i < m_num_used; ++i) m_tot_img_blks += m_partition[i].LSize;
  m_tot_real_img_blks = m_tot_img_blks;
  ose::dbgprintf("m_tot_real_img_blks = %d\n", static_cast<int>(m_tot_real_img_blks));

  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    const PartitionEntry& p = m_partition[i];
    if (IsUBIFS[i] != 1) continue;
    for (std::uint32_t b = p.LStart + 1; b <= p.LStart + p.LSize; ++b) api->BlockSelectSet(1, b, 1);
    api->BlockSelectApply();
    const std::uint32_t dwSt = m_tot_img_blks;
    std::uint64_t dwEnd = std::uint64_t{dwSt} + (p.PSize - p.LSize);
    if (m_variant.pad_rule == UbiImageVariant::PAD_IN_BLOCK0 && dwEnd > m_img_blocks) {
      m_pad_in_block0 = 1;
      api->BlockSelectSet(1, 0, 1);
      api->BlockSelectApply();
      dwEnd = m_img_blocks;
    }
    ose::dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", static_cast<int>(i),
                   static_cast<int>(dwSt), static_cast<int>(p.PSize), static_cast<int>(p.LSize),
                   static_cast<int>(dwEnd));
    if (!(dwSt < m_img_blocks)) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, m_variant.file, "assert failed: dwSt < m_img_blocks");
      return false;
    }
    if (m_variant.pad_rule == UbiImageVariant::PAD_IN_BLOCK0) {
      if (!(dwEnd <= m_img_blocks)) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, m_variant.file, "assert failed: dwEnd <= m_img_blocks");
        return false;
      }
    } else if (!(dwEnd < m_img_blocks)) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, m_variant.file, "assert failed: dwEnd < m_img_blocks");
      return false;
    }
    m_Blank_info[i] = {dwSt, static_cast<std::uint32_t>(dwEnd)};
    for (std::uint32_t b = dwSt; b < dwEnd; ++b) api->BlockSelectSet(1, b, 1);
    api->BlockSelectApply();
    m_tot_img_blks += p.PSize - p.LSize;
  }
  ose::dbgprintf("m_tot_img_blks = %d\n", static_cast<int>(m_tot_img_blks));
  if (m_variant.reselect_zero_block) {
    api->BlockSelectSet(1, 0, 1);
    api->BlockSelectApply();
  }
  if (m_variant.deselect_tail) {
    for (std::uint32_t b = m_tot_img_blks; b < m_img_blocks; ++b) api->BlockSelectSet(1, b, 0);
    api->BlockSelectApply();
  }
  return true;
}

void UbiImageScheme::TemplatesLoad() {
  const bool made = m_variant.templates == UbiImageVariant::TEMPLATE_EC_LITTLE ||
                    m_variant.templates == UbiImageVariant::TEMPLATE_EC_BIG;
  const std::uint32_t step =
      m_variant.templates == UbiImageVariant::TEMPLATE_IMAGE_2112_STEP ? FIXED_PAGE_BYTES : PageBytes();
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    if (IsUBIFS[i] != 1) {
      if (made) ose::dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(i));
      continue;
    }
    if (made) {
      if (!TemplateMake(i)) return;
      continue;
    }
    if (!HostBufOnce(m_template_page[i], PageBytes(), m_variant.file, __LINE__, kMallocMsg)) return;
    if (!ImageRead(std::uint64_t{i + 1} * step, m_template_page[i], PageBytes(), "template page")) return;
  }
}

bool UbiImageScheme::TemplateMake(std::uint32_t i) {
  const bool little = m_variant.templates == UbiImageVariant::TEMPLATE_EC_LITTLE;
  const std::uint64_t block_bytes =
      little ? std::uint64_t{PageBytes()} * m_pages_per_blk : std::uint64_t{FIXED_BLOCK_BYTES};
  unsigned char seq[4] = {};
  if (!ImageRead((std::uint64_t{m_partition[i].LStart} + 1) * block_bytes + EC_SEQ_OFFSET, seq, sizeof seq,
                 "image sequence number"))
    return false;
  if (m_template_page[i] != nullptr) return true;  // made once, kept for the scheme's life
  if (!HostBufOnce(m_template_page[i], TemplateAllocBytes(), m_variant.file, __LINE__, kMallocMsg)) return false;
  unsigned char* page = m_template_page[i];
  std::memset(page, 0xFF, PageBytes());

  // The UBI erase-counter header: magic "UBI#", version 1, erase counter 0, VID header at
  // 2,048, data at 4,096, the image sequence number, zero pad, CRC of bytes 0-59.
  std::memset(page, 0, EC_HDR_BYTES);
  Put32(page + 0, 0x55424923, little);
  page[little ? 7 : 4] = 1;  // version, then three pad bytes
  Put32(page + 16, 2048, little);
  Put32(page + 20, 4096, little);
  std::memcpy(page + EC_SEQ_OFFSET, seq, sizeof seq);  // as read, in either order
  std::uint32_t crc;
  if (little) {
    unsigned char natural[EC_HDR_CRC_BYTES];
    std::memcpy(natural, page, sizeof natural);
    SwapBuff(natural, sizeof natural);
    crc = crc32(0xFFFFFFFF, natural, static_cast<int>(sizeof natural));
  } else {
    crc = crc32(0xFFFFFFFF, page, static_cast<int>(EC_HDR_CRC_BYTES));
  }
  Put32(page + EC_HDR_CRC_BYTES, crc, little);
  CalculateSpareData(page, page + MainBytes());
  if (m_dev_word_size == 2) BBMgr_SwapEndian(page, PageBytes(), nullptr, 16);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Mapping

bool UbiImageScheme::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) {
    m_stop = false;
    MapBlocks();
    stop = m_stop;
  }
  if (m_variant.blank_block_rule) {
    blankdatacheck = 0;
    currentblocknum = 0;
  }
  return stop;
}

void UbiImageScheme::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    MapSocketBegin(s);
    MapSocket(s);
    MapSocketEnd(s);
  }
}

void UbiImageScheme::MapSocket(int s) {
  std::uint32_t* map = m_dwBlockMap[s];
  if (map == nullptr) return;
  std::memset(map, 0xFF, std::size_t{4} * m_img_blocks);
  const BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;

  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    const PartitionEntry& p = m_partition[i];
    const std::uint64_t phys_end = std::uint64_t{p.PStart} + p.PSize;
    const std::uint32_t bad = p.PSize == 0 ? 0 : ListedBadBlocksIn(s, p.PStart, phys_end - 1);
    if (bad > p.PSize - p.LSize) {
      char line[100];
      std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(i),
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) m_stop = true;
    }
    if (!(std::uint64_t{p.LStart} + p.LSize + 1 < m_dev_blocks)) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, m_variant.file, "assert failed: endPart<m_dev_blocks");
      return;
    }
    // The data blocks take the partition's good blocks in order; on a socket short of blocks
    // (failed above) the data that find no block inside the partition get none.
    std::uint64_t phys = p.PStart;
    std::uint32_t k = 0;
    for (std::uint32_t l = p.LStart + 1; l <= p.LStart + p.LSize; ++l) {
      while (k < n && list[k].bad_blk_num < phys) ++k;
      while (k < n && list[k].bad_blk_num == phys) ++phys, ++k;
      map[l] = phys < phys_end ? static_cast<std::uint32_t>(phys) : NO_BLOCK;
      ++phys;
    }
    next = p.LStart + p.LSize + 1;
  }

  // Padding: logical block pad + j takes the (LSize + j)-th good block of the partition.
  std::uint64_t pad = next;
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    const PartitionEntry& p = m_partition[i];
    if (IsUBIFS[i] != 1) continue;
    const std::uint64_t phys_end = std::uint64_t{p.PStart} + p.PSize;
    for (std::uint32_t j = 0; j < p.PSize - p.LSize; ++j) {
      const std::uint64_t l = pad + j;
      if (l >= m_img_blocks) break;  // cut at the image's end
      std::uint64_t c = std::uint64_t{p.PStart} + p.LSize + j, lo = p.PStart;
      for (;;) {
        const std::uint32_t add = ListedBadBlocksIn(s, lo, c);
        if (add == 0) break;
        lo = c + 1;
        c += add;
      }
      map[l] = c >= phys_end ? NO_BLOCK : static_cast<std::uint32_t>(c);
    }
    pad += p.PSize - p.LSize;
  }
  if (m_variant.pad_rule == UbiImageVariant::PAD_IN_BLOCK0 && m_pad_in_block0)
    map[0] = (m_bb_listed[s] == 0 && m_dev_blocks > 0) ? m_dev_blocks - 1 : NO_BLOCK;
}

void UbiImageScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_img_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_variant.file,
                "Block %" PRIu32 " is outside the image's %" PRIu32 " blocks", logical, m_img_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] == nullptr ? NO_BLOCK : m_dwBlockMap[s][logical];
}

std::uint32_t UbiImageScheme::NumBlocksProgGet() { return m_img_blocks; }

// ---------------------------------------------------------------------------------------------
// Page data

void UbiImageScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  if (OwnPageGet(block, page, mode, data)) return;
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block >= m_img_blocks) return;  // raised by the base already
  if (m_variant.blank_block_rule)
    PageDataBlankRule(block, page, mode, data);
  else
    PageDataPadInBlock0(block, page, mode, data);
}

void UbiImageScheme::PerSocketPage(std::uint32_t block, unsigned char* page, DATA_MODE_E& mode,
                                   unsigned char* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const bool none = m_dwBlockMap[s] == nullptr || m_dwBlockMap[s][block] == NO_BLOCK;
    data[s] = none ? nullptr : page;
    if (none && page != nullptr)
      ose::dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n", s, static_cast<int>(block),
                     0);
  }
}

void UbiImageScheme::PageDataPadInBlock0(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                         unsigned char* data[4]) {
  const std::uint32_t at = block == 0 ? m_img_blocks - 1 : block;
  if (block != 0 && (block < m_tot_real_img_blks || block > m_tot_img_blks)) return;
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    if (!(m_Blank_info[i].start <= at && at < m_Blank_info[i].end)) continue;
    if (page == 0) {
      PerSocketPage(block, m_template_page[i], mode, data);
    } else {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
  }
}

void UbiImageScheme::PageDataBlankRule(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                       unsigned char* data[4]) {
  unsigned char* image = data[0];
  const bool blank = image != nullptr && m_blank_page != nullptr && std::memcmp(image, m_blank_page, PageBytes()) == 0;
  if (block < m_tot_real_img_blks) {
    for (std::uint32_t i = 0; i < m_num_used; ++i) {
      const PartitionEntry& p = m_partition[i];
      if (IsUBIFS[i] != 1 || block < p.LStart + 1 || block >= p.LStart + 1 + p.LSize) continue;
      if (currentblocknum != block) {
        currentblocknum = 0;
        blankdatacheck = 0;
      }
      unsigned char* chosen = image;
      if (blank && page == 0) {
        // A blank data block is an empty UBI block: the header only.
        chosen = m_template_page[i];
        blankdatacheck = 1;
        currentblocknum = block;
      }
      if (blankdatacheck == 1 && currentblocknum == block && page != 0) chosen = nullptr;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = chosen;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] != nullptr && m_dwBlockMap[s][block] != NO_BLOCK) continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = nullptr;
        ose::dbgprintf("Skip to program : block_num == %d && page_num == %d on Skt = %d\n", static_cast<int>(block),
                       static_cast<int>(page), s);
      }
      return;
    }
    return;
  }
  if (block > m_tot_img_blks) return;
  for (std::uint32_t i = 0; i < m_num_used; ++i) {
    if (!(m_Blank_info[i].start <= block && block < m_Blank_info[i].end)) continue;
    if (blank && page == 0) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_template_page[i];
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] != nullptr && m_dwBlockMap[s][block] != NO_BLOCK) continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = nullptr;
      }
    } else {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
    return;
  }
}
