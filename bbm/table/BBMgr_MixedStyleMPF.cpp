// BBMgr_MixedStyleMPF: partitions of four styles, the BB map pages with their Reed-Solomon
// sector code, and their read-back at power-up.
#include "bbm/table/BBMgr_MixedStyleMPF.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Mixed style Multiple Partition", 156, "..\\BBMgr_MixedStyleMPF", BBMgr_MixedStyleMPF::Construct)

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kMsgEndBeyondDevice = "Partition End Address exceeds device size.";
constexpr unsigned char kClearMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};

// The BBMgr_MixedStyleMPF::BBMDisturbBlankCheck answer: computed at the first call and kept
// for the life of the module (across jobs); -1 = not computed yet.
int g_disturb_answer = -1;

}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_BBTablepages(0),
      m_BBTablepagesPerBlock(1),
      m_BadBlockInfo_p(nullptr),
      m_rs_n(520),
      m_rs_k(512),
      m_rs_t(4),
      m_gf(10, RS_POLY_GF10),
      m_bb_mark_location(0),
      m_bbmarkmask(0xFF00),
      m_bbmap_block(-1),
      m_swap_page_p(nullptr),
      m_no_padding(0) {
  // g(x) = (x + a)(x + a^2)...(x + a^2t), one factor after the other; m_rs_gen[k] = coefficient of x^k.
  const int roots = 2 * m_rs_t;
  for (std::uint32_t& g : m_rs_gen) g = 0;
  m_rs_gen[0] = 1;
  for (int i = 1; i <= roots; ++i) {
    const std::uint32_t root = m_gf.AlphaFromIndex(static_cast<std::uint32_t>(i));
    for (int k = i; k > 0; --k) m_rs_gen[k] = m_rs_gen[k - 1] ^ m_gf.Multiply(m_rs_gen[k], root);
    m_rs_gen[0] = m_gf.Multiply(m_rs_gen[0], root);
  }
  ose::dbgprintf("BBMgr_MixedStyleMPF: construct\n");
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    m_datafile_start[n] = m_part_start[n] = m_part_end[n] = NOT_SET;
    m_part_length[n] = 0;
    m_part_style[n] = 1;
    m_part_max_bb[n] = 0;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbmap_page_p[s] = nullptr;
    m_bbt_found_page[s] = -1;
  }
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
  ose::dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
  if (m_api_p != nullptr) {
    for (auto& p : m_bbmap_page_p)
      if (p != nullptr) m_api_p->HostBufFree(p);
    if (m_BadBlockInfo_p != nullptr) m_api_p->HostBufFree(m_BadBlockInfo_p);
    if (m_swap_page_p != nullptr) m_api_p->HostBufFree(m_swap_page_p);
  }
  for (auto& p : m_bbmap_page_p) p = nullptr;
  m_BadBlockInfo_p = nullptr;
  m_swap_page_p = nullptr;
}

void BBMgr_MixedStyleMPF::DisturbAnswerReset() { g_disturb_answer = -1; }

bool BBMgr_MixedStyleMPF::IsPartitionUsed(std::uint32_t n) const {
  return n < PARTITIONS && m_part_start[n] != NOT_SET && m_part_length[n] != 0 && m_part_length[n] != NOT_SET;
}

std::uint32_t BBMgr_MixedStyleMPF::FindPartition(std::uint32_t b) const {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (!IsPartitionUsed(n) || b < m_part_start[n] || b > m_part_end[n]) continue;
    if (m_part_style[n] == 2) {
      if (b > m_part_end[n] - m_part_length[n]) return n;
    } else if (b >= m_datafile_start[n] && std::uint64_t{b} < std::uint64_t{m_datafile_start[n]} + m_part_length[n]) {
      return n;
    }
  }
  return NO_PARTITION;
}

unsigned char* BBMgr_MixedStyleMPF::HostBuf(std::uint32_t bytes, unsigned short line) {
  auto* p = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
  if (p == nullptr) ErrorRaise(ERR_SETTING, line, FILE_NAME, kMsgNoMemory);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_MixedStyleMPF::Initialize() {
  ose::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  m_bbmap_block = -1;
  for (auto& p : m_bbmap_page_p) {
    if (p == nullptr) p = HostBuf(m_page_size_bytes, __LINE__);
    if (p == nullptr) return;
  }
  // One swap buffer for the life of the scheme.
  if (m_swap_page_p == nullptr) m_swap_page_p = HostBuf(m_page_size_bytes, __LINE__);
  if (m_swap_page_p == nullptr) return;

  PartitionsRead();
  PartitionsReport();
  SelectionSet();

  if (m_BadBlockInfo_p == nullptr) {
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->HostBufGet(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: m_BadBlockInfo_p");
      return;
    }
  }
  m_bbmarkmask = 0xFF00;
  m_bb_mark_location = (m_page_size_bytes / SECTOR_BYTES) * SECTOR_BYTES - 15;
  if (m_dev_word_size == 2)
    m_api_p->EvtLogWrite(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
        "16bit mode.\n");

  const std::uint64_t entries_per_page = 4 * std::uint64_t{m_mainarea_sz_bytes};
  m_BBTablepagesPerBlock =
      entries_per_page != 0 ? static_cast<std::uint32_t>((m_dev_blocks + entries_per_page - 1) / entries_per_page) : 1;
  m_BBTablepages = 0;
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (!IsPartitionUsed(n) || (m_part_style[n] != 2 && m_part_style[n] != 3)) continue;
    m_BBTablepages = m_BBTablepagesPerBlock * m_part_length[n];
    break;
  }
  ose::dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
                 static_cast<int>(m_BBTablepages));
  char msg[96];
  std::snprintf(msg, sizeof msg, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                static_cast<int>((static_cast<std::int64_t>(m_bb_mark_location) - m_page_size) /
                                 static_cast<std::int64_t>(m_dev_word_size)),
                static_cast<unsigned>(m_bbmarkmask));
  m_api_p->EvtLogWrite(msg);
}

void BBMgr_MixedStyleMPF::PartitionsRead() {
  char key[48];
  const auto read = [&](const char* fmt, std::uint32_t n, std::uint32_t& value) {
    std::snprintf(key, sizeof key, fmt, static_cast<int>(n + 1));
    return m_api_p->SFValueGet(key, &value) != 0;
  };
  m_no_padding = 0;
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    std::uint32_t start = NOT_SET, end = NOT_SET, length = 0, attr = 0, style_key = 0, max_key = 0;
    read("QMP Partition %d Start", n, start);
    read("QMP Partition %d End", n, end);
    read("QMP Partition %d Length", n, length);
    const bool has_attr = read("QMP Partition %d Attribute", n, attr);
    const bool has_style = read("QMP Partition %d Style", n, style_key);
    const bool has_max = read("QMP Partition %d maxBB", n, max_key);
    m_part_start[n] = start;
    m_datafile_start[n] = start;
    m_part_end[n] = end;
    m_part_length[n] = length;

    const bool low_set = has_attr && (attr & 0xFF) != 0xFF;
    std::uint32_t style = low_set ? (attr & 0x7F) : 1;
    if (low_set && (attr & 0x80) != 0) m_no_padding |= 1u << n;
    // A Style key keeps its value only when it is all ones.
    if (has_style && style_key == NOT_SET) style = NOT_SET;
    m_part_style[n] = style;

    std::uint32_t limit;
    if (has_attr && (attr >> 16) != 0xFFFF) {
      limit = attr >> 16;
    } else if (style == 0) {
      limit = end - start;
    } else if (style == 3) {
      limit = end == start ? 0 : end - start - 1;
    } else {
      limit = end - start - length + 1;
    }
    if (has_max && max_key == NOT_SET) limit = NOT_SET;
    m_part_max_bb[n] = limit;
  }
  // The image holds only the data of a NO PADDING partition: the later partitions' data move down.
  for (std::uint32_t j = 0; j < PARTITIONS; ++j) {
    if (!IsPartitionUsed(j) || !NoPadding(j)) continue;
    const std::uint32_t unused = m_part_end[j] - m_part_start[j] - m_part_length[j] + 1;
    for (std::uint32_t k = 0; k < PARTITIONS; ++k)
      if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[j]) m_datafile_start[k] -= unused;
  }
}

void BBMgr_MixedStyleMPF::PartitionsReport() {
  for (std::uint32_t j = 0; j < PARTITIONS; ++j) {
    if (!IsPartitionUsed(j)) continue;
    if (m_part_end[j] >= m_dev_blocks && m_part_end[j] != NOT_SET) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgEndBeyondDevice);
      return;
    }
    // The writer and the reader of BB map pages agree on the first sector of page 0 only.
    if ((m_part_style[j] == 2 || m_part_style[j] == 3) && m_dev_blocks > SECTOR_BLOCKS) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "BB map partition %u on a device of %" PRIu32 " blocks: BB map pages describe at most %" PRIu32
                  " blocks.",
                  static_cast<unsigned>(j), m_dev_blocks, SECTOR_BLOCKS);
      return;
    }
    char line[256];
    int at = std::snprintf(line, sizeof line, "Partition#%d: ", static_cast<int>(j));
    at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at),
                        "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                        static_cast<unsigned>(m_part_start[j]), static_cast<unsigned>(m_part_end[j]),
                        static_cast<unsigned>(m_part_length[j]), static_cast<int>(m_datafile_start[j]));
    if (NoPadding(j)) at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "NO PADDING ");
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "style = 0x%X, maxBB = #%d [IN BLOCK]\n",
                  static_cast<unsigned>(m_part_style[j]), static_cast<int>(m_part_max_bb[j]));
    m_api_p->EvtLogWrite(line);
  }
  m_api_p->EvtLogWrite(
      "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
}

void BBMgr_MixedStyleMPF::SelectionSet() {
  const std::uint32_t blocks = NumBlocksProgGet();
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const std::uint32_t n = FindPartition(b);
    if (n == NO_PARTITION) {
      m_api_p->BlockSelectSet(1, b, 0);
      m_api_p->BlockSelectApply();
    } else if (m_part_style[n] == 2 || m_part_style[n] == 3) {
      m_bbmap_block = static_cast<std::int32_t>(b);
      ose::dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
      m_api_p->BlockSelectSet(1, b, 1);
      m_api_p->BlockSelectApply();
    }
  }
}

std::uint32_t BBMgr_MixedStyleMPF::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
std::uint32_t BBMgr_MixedStyleMPF::NumBlocksReadGet() { return NumBlocksProgGet(); }

// ---------------------------------------------------------------------------------------------
// Translation

bool BBMgr_MixedStyleMPF::SwapStep() const {
  if (m_bbmap_block < 0) return false;
  const CurrentOpRecord* op = m_api_p->CurrentOpGet();
  return op != nullptr && (op->step_code == STEP_PROGRAM || op->step_code == STEP_PROGRAM_VERIFY);
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(std::uint32_t l, std::uint32_t phys[4]) {
  const auto swap_block = static_cast<std::uint32_t>(m_bbmap_block);
  if (SwapStep()) {
    if (l == 0)
      l = swap_block;
    else if (l == swap_block)
      l = 0;
  }
  const std::uint32_t n = FindPartition(l);
  if (n == NO_PARTITION) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  const std::uint32_t e = l - m_datafile_start[n] + m_part_start[n];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = e;
  switch (m_part_style[n]) {
    case 0:
    case 3: return;
    case 1: BlockNumTranslate_Skip(e, phys, m_part_start[n]); return;
    case 2: Skip_Rev(e, phys, m_part_end[n]); return;
    default: ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME); return;
  }
}

void BBMgr_MixedStyleMPF::Skip_Rev(std::uint32_t block, std::uint32_t phys[4], std::uint32_t end) {
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::int64_t c = block, h = end;
    for (;;) {
      // A block below 0 holds no bad block: the walk ends there.
      const std::uint32_t j = c < 0 ? 0 : ListedBadBlocksIn(s, static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(h));
      h = c - 1;
      c -= j;
      if (j == 0) break;
    }
    phys[s] = static_cast<std::uint32_t>(c);
    if ((c < 0 || c >= m_dev_blocks) && ((active >> s) & 1u) != 0) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t count[PARTITIONS] = {};
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t listed = list != nullptr ? m_bb_listed[s] : 0;
    if (listed > m_bb_table_entries) listed = m_bb_table_entries;
    for (std::uint32_t k = 0; k < listed; ++k) {
      const std::uint32_t b = list[k].bad_blk_num;
      for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
        if (!IsPartitionUsed(n) || b < m_part_start[n] || b > m_part_end[n]) continue;
        ++count[n];
        break;
      }
    }
    for (std::uint32_t j = 0; j < PARTITIONS; ++j) {
      if (!IsPartitionUsed(j) || count[j] <= m_part_max_bb[j]) continue;
      char msg[128];
      std::snprintf(msg, sizeof msg,
                    "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                    static_cast<int>(count[j]), static_cast<int>(j), s, static_cast<int>(m_part_max_bb[j]));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::BADBLOCK_READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
        return true;
    }
  }
  return false;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
  if (g_disturb_answer < 0) {
    g_disturb_answer = 0;
    for (std::uint32_t n = 0; n < PARTITIONS; ++n)
      if (IsPartitionUsed(n) && (m_part_style[n] == 0 || m_part_style[n] == 3)) g_disturb_answer = 1;
  }
  return g_disturb_answer != 0;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n)
    if (IsPartitionUsed(n) && (m_part_style[n] == 2 || m_part_style[n] == 3)) return 2;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Page data and the BB map page

bool BBMgr_MixedStyleMPF::Listed(int s, std::uint32_t block) const { return ListedBadBlocksIn(s, block, block) != 0; }

void BBMgr_MixedStyleMPF::PageDataGet(std::uint32_t l, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                      ImagePageInfo& info) {
  const auto swap_block = static_cast<std::uint32_t>(m_bbmap_block);
  if (SwapStep() && (l == 0 || l == swap_block)) {
    if (page >= m_pages_per_blk) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
      return;
    }
    mode = DATA_MODE_COMMON;
    const std::uint32_t from = l == 0 ? swap_block : 0;
    void* dst = m_swap_page_p;
    const std::uint64_t offset = (std::uint64_t{page} + std::uint64_t{from} * m_pages_per_blk) * m_page_size_bytes;
    const std::uint32_t got =
        offset <= 0xFFFFFFFFu ? m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, m_page_size_bytes) : 0;
    if (got < m_page_size_bytes) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Image page %" PRIu32 " of block %" PRIu32 " for block %" PRIu32 ": %" PRIu32 " of %" PRIu32
                  " bytes read.",
                  page, from, l, got, m_page_size_bytes);
      return;
    }
    l = from;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_swap_page_p;
  } else {
    BadBlockMgr::PageDataGet(l, page, mode, data, info);
  }
  const std::uint32_t n = FindPartition(l);
  if (n == NO_PARTITION) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  const std::uint32_t e = l - m_datafile_start[n] + m_part_start[n];
  const std::uint32_t style = m_part_style[n];
  if (style == 0 || style == 3) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (!Listed(s, e)) continue;
      data[s] = nullptr;
      mode = DATA_MODE_PER_DUT;
    }
  }
  if ((style == 2 || style == 3) && m_dev_blocks >= std::uint64_t{page} * 4 * m_mainarea_sz_bytes) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (data[s] == nullptr || m_bbmap_page_p[s] == nullptr) continue;
      MapPageBuild(s, data[s], e, page);
      data[s] = m_bbmap_page_p[s];
    }
  }
}

void BBMgr_MixedStyleMPF::MapPageBuild(int s, const unsigned char* image_page, std::uint32_t device_block,
                                       std::uint32_t page) {
  unsigned char* buf = m_bbmap_page_p[s];
  const std::uint32_t bytes = m_page_size_bytes;
  std::memcpy(buf, image_page, bytes);
  BBMgr_SwapEndian(buf, 0, nullptr, 0);
  if (bytes >= SECTOR_BYTES)
    std::memcpy(buf + SIGNATURE_OFFSET, device_block == m_dev_blocks - 1 ? "Bbt0" : "1tbB", 4);
  const BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t listed = list != nullptr ? m_bb_listed[s] : 0;
  if (listed > m_bb_table_entries) listed = m_bb_table_entries;
  const std::uint64_t first = 4 * std::uint64_t{m_mainarea_sz_bytes} * page;
  for (std::uint32_t i = 0; i < bytes / SECTOR_BYTES; ++i) {
    unsigned char* sector = buf + SECTOR_BYTES * i;
    std::memset(sector, 0xFF, SECTOR_DATA);
    if (i == 1) sector[SECTOR_DATA] = 0x01;
    const std::uint64_t lo = first + std::uint64_t{SECTOR_BLOCKS} * i;
    if (m_dev_blocks >= lo) {
      for (std::uint32_t k = 0; k < listed; ++k) {
        const std::uint64_t j = list[k].bad_blk_num;
        if (j < lo || j >= lo + SECTOR_BLOCKS) continue;
        sector[(j - lo) / 4] &= kClearMask[(j - lo) % 4];
      }
    }
    SectorParity(sector, sector + PARITY_OFFSET);
  }
  BBMgr_SwapEndian(buf, 0, nullptr, 0);
}

void BBMgr_MixedStyleMPF::SectorParity(const unsigned char* data, unsigned char* parity) {
  RsGf10PlainEncode(data, SECTOR_DATA, parity);
}

// ---------------------------------------------------------------------------------------------
// Read-back

bool BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
  for (auto& f : m_bbt_found_page) f = -1;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() { return static_cast<int>(m_BBTablepages); }

bool BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_BBTablepages || m_BBTablepagesPerBlock == 0) return false;
  const auto i = static_cast<std::uint32_t>(index);
  const std::uint32_t copy = i / m_BBTablepagesPerBlock;
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (!IsPartitionUsed(n)) continue;
    if (m_part_style[n] == 3) {
      block = static_cast<int>(m_part_start[n] + copy);
    } else if (m_part_style[n] == 2) {
      block = static_cast<int>(m_part_end[n] - m_BBTablepages / m_BBTablepagesPerBlock + copy + 1);
    } else {
      continue;
    }
    page = static_cast<int>(i % m_BBTablepagesPerBlock);
    ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return true;
  }
  return false;
}

bool BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_BBTablepages) return false;
  const std::uint32_t p = static_cast<std::uint32_t>(index) % m_BBTablepagesPerBlock;
  const unsigned active = ActiveDUTMaskGet();
  const std::uint32_t bytes = m_page_size_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* buf = m_bbmap_page_p[s];
    if (((active >> s) & 1u) == 0 || pages == nullptr || pages[s] == nullptr || buf == nullptr) continue;
    std::memset(buf, 0xFF, bytes);
    BBTable_Flexmemcpy(buf, reinterpret_cast<unsigned char*>(pages[s]), 0, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    for (std::uint32_t j = 0; j < bytes / SECTOR_BYTES; ++j) {
      const std::uint64_t first = 4 * std::uint64_t{m_mainarea_sz_bytes} * p + std::uint64_t{SECTOR_BLOCKS} * j;
      if (m_dev_blocks < first) break;
      const unsigned char* sector = buf + SECTOR_BYTES * j;
      if (std::memcmp(sector + SIGNATURE_OFFSET, "Bbt0", 4) != 0 && std::memcmp(sector + SIGNATURE_OFFSET, "1tbB", 4) != 0) {
        ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        break;
      }
      unsigned char parity[PARITY_BYTES];
      SectorParity(sector, parity);
      if (std::memcmp(sector + PARITY_OFFSET, parity, PARITY_BYTES) != 0) {
        ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
        break;
      }
      for (std::uint32_t k = 0; k < SECTOR_DATA; ++k) {
        if (sector[k] == 0xFF) continue;
        for (std::uint32_t f = 0; f < 4; ++f) {
          const std::uint64_t block = first + 4 * k + f;
          if (((sector[k] >> (2 * f)) & 3u) == 3u || block >= m_dev_blocks) continue;
          if (m_BadBlockInfo_p != nullptr) m_BadBlockInfo_p[block] |= static_cast<unsigned char>(1u << s);
        }
      }
      if (static_cast<std::int32_t>(p) > m_bbt_found_page[s]) m_bbt_found_page[s] = static_cast<std::int32_t>(p);
    }
  }
  return true;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(unsigned char* info) {
  if (info == nullptr || m_BadBlockInfo_p == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (((active >> s) & 1u) != 0 && m_bbt_found_page[s] < static_cast<std::int32_t>(m_BBTablepagesPerBlock) - 1)
      return false;
  std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
  return true;
}
