// BBMgr_Mixed_MM2012: typed partition records, boot headers, per-socket block maps and the
// partition-table page of the MM2012 layout.
#include "bbm/reserve/BBMgr_Mixed_MM2012.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bbm/reserve/MonahansRelocation.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("BBM Mixed MM2012", 287, "..\\BBMgr_Mixed_MM2012", BBMgr_Mixed_MM2012::Construct)

namespace {

constexpr const char* kMsgNoMemory = "No Enough memory allocated\n";
constexpr const char* kKeyVersion = "bootHeaderVersion";
constexpr const char* kKeyBootAddr = "StartBootAddr";

// The first type of each kind, and its name in messages.
constexpr std::uint32_t kKindBase[BBMgr_Mixed_MM2012::KINDS] = {0, 0x20, 0x30, 0x40, 0x70, 0xA0, 0xB0};
constexpr const char* kKindName[BBMgr_Mixed_MM2012::KINDS] = {
    "", "boot loader", "RAW Persistence Partition", "RSC partition", "RSC companion record",
    "ARM DSP first partition", "ARM DSP second partition"};
constexpr std::uint32_t kKindCapacity[BBMgr_Mixed_MM2012::KINDS] = {
    0, BBMgr_Mixed_MM2012::MAX_BOOT_LOADERS, 1, BBMgr_Mixed_MM2012::MAX_RSC, BBMgr_Mixed_MM2012::MAX_RSC,
    BBMgr_Mixed_MM2012::MAX_DSP, BBMgr_Mixed_MM2012::MAX_DSP};

// Header words 8 to 19 of versions 0, 1 and 2; the other words are common.
constexpr std::uint32_t kHeaderVersionWords[3][12] = {
    {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621,
     0x00000759, 0x10912A0A, 0x00090005},
    {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621,
     0x000007DF, 0x10912A0A, 0x00090005},
    {0x01080840, 0x00000200, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621,
     0x00000759, 0x0A492189, 0x00070004},
};

void PutLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

}  // namespace

BBMgr_Mixed_MM2012::BBMgr_Mixed_MM2012(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_num_boot(0),
      m_num_rsc(0),
      m_num_companion(0),
      m_num_dsp1(0),
      m_num_dsp2(0),
      m_raw_start_cfg(0),
      m_boot_header_version(0),
      m_start_boot_addr(0),
      m_rsv_blk_cnt(0) {
  const Record none{};
  for (auto& r : m_boot) r = none;
  for (std::uint32_t j = 0; j < MAX_RSC; ++j) {
    m_rsc[j] = none;
    m_companion[j] = none;
    m_dwRSCStartBlk[j] = 0;
    m_dwRSCEndBlk[j] = 0;
  }
  for (std::uint32_t i = 0; i < MAX_DSP; ++i) {
    m_dsp1[i] = none;
    m_dsp2[i] = none;
    m_dsp_checksum[i] = 0;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwBlockMap[s] = nullptr;
    m_table_page_p[s] = nullptr;
    m_table_valid[s] = false;
    m_startRaw[s] = 0;
    m_endRaw[s] = 0;
    m_dsp_end[s] = 0;
    m_last_blk[s] = 0;
  }
  for (auto& page : m_boot_page_p) page = nullptr;
}

BBMgr_Mixed_MM2012::~BBMgr_Mixed_MM2012() {
  const auto give_back = [this](auto*& buf) {
    if (buf != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(buf);
    buf = nullptr;
  };
  for (auto& map : m_dwBlockMap) give_back(map);
  for (auto& page : m_table_page_p) give_back(page);
  for (auto& page : m_boot_page_p) give_back(page);
}

BBMgr_Mixed_MM2012::KIND_E BBMgr_Mixed_MM2012::KindOf(std::uint32_t type, std::uint32_t* index) {
  KIND_E kind = KIND_NONE;
  if (type >= 0x20 && type <= 0x2F) kind = KIND_BOOT;
  else if (type == 0x30) kind = KIND_RAW;
  else if (type >= 0x40 && type <= 0x6F) kind = KIND_RSC;
  else if (type >= 0x70 && type <= 0x9F) kind = KIND_COMPANION;
  else if (type >= 0xA0 && type <= 0xAF) kind = KIND_DSP1;
  else if (type >= 0xB0 && type <= 0xBF) kind = KIND_DSP2;
  *index = kind == KIND_NONE ? 0 : type - kKindBase[kind];
  return kind;
}

template <typename T>
bool BBMgr_Mixed_MM2012::BufferGet(T*& buf, std::uint32_t bytes, int fill) {
  if (buf == nullptr) {
    buf = static_cast<T*>(m_api_p->HostBufGet(bytes));
    if (buf == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
      return false;
    }
  }
  if (fill >= 0) std::memset(buf, fill, bytes);
  return true;
}

std::uint32_t BBMgr_Mixed_MM2012::ListedCount(int s) const {
  if (m_bb_table_p[s] == nullptr) return 0;
  return m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_Mixed_MM2012::Initialize() {
  BadBlockMgr::Initialize();
  RecordsCount();
  for (auto& page : m_table_page_p)
    if (!BufferGet(page, m_page_sz_bytes, 0xFF)) return;
  RecordsRead();

  MonahansRelocation::SpareSizeCheck(*this, __LINE__, FILE_NAME);
  // The table page's fields reach byte 2,047.
  if (m_mainarea_sz_bytes < TABLE_PAGE_MIN)
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Only Large page devices supportted by this BBM now");
  m_rsv_blk_cnt = MonahansRelocation::ReserveCountRead(*this, MonahansRelocation::KEY_RSV_COUNT, __LINE__, FILE_NAME);
  MonahansRelocation::TableSpaceCheck(*this, m_rsv_blk_cnt, m_mainarea_sz_bytes - 1, __LINE__, FILE_NAME);
  ose::dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_rsv_blk_cnt));

  m_api_p->SFValueGet(kKeyVersion, &m_boot_header_version);
  m_api_p->SFValueGet(kKeyBootAddr, &m_start_boot_addr);
  char key[40];
  for (std::uint32_t i = 0; i < m_num_dsp1; ++i) {
    std::snprintf(key, sizeof key, "ARMDSP Checksum %d ", static_cast<int>(i));
    SFValueGetPrivate(key, &m_dsp_checksum[i], __LINE__, FILE_NAME);
  }

  for (std::uint32_t b = m_dev_blocks - m_rsv_blk_cnt; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();

  for (auto& map : m_dwBlockMap) {
    if (!BufferGet(map, m_dev_blocks * 4, -1)) return;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }
  for (auto& page : m_boot_page_p)
    if (!BufferGet(page, m_page_size_bytes, 0xFF)) return;
}

// The records of a kind carry the types base, base + 1, ... without gaps or repeats; each DSP
// instance has both partitions and each RSC partition its companion; at most three boot
// loaders and two DSP instances; one RAW record; nothing typed after the empty record (whose
// records the layout never reads). Anything else would leave entries of a kind's arrays unset
// or index past them: refused, naming the record.
void BBMgr_Mixed_MM2012::RecordsCount() {
  std::uint32_t seen_at[KINDS][MAX_RSC] = {};
  std::uint32_t count[KINDS] = {};
  std::uint32_t empty_at = 0;
  char key[48];
  for (std::uint32_t n = 1; n <= RECORDS; ++n) {
    std::uint32_t attribute = 0;
    std::snprintf(key, sizeof key, "MM2012 Partition %d Attribute", static_cast<int>(n));
    SFValueGetPrivate(key, &attribute, __LINE__, FILE_NAME);
    if (attribute == EMPTY_RECORD) {
      if (empty_at == 0) empty_at = n;
      continue;
    }
    const std::uint32_t type = attribute >> 24;
    std::uint32_t index = 0;
    const KIND_E kind = KindOf(type, &index);
    if (kind == KIND_NONE) continue;
    if (empty_at != 0) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "MM2012 Partition %u: type 0x%02X after the empty record %u.", n, type, empty_at);
      return;
    }
    if (index >= kKindCapacity[kind]) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MM2012 Partition %u: type 0x%02X is %s %u (at most %u).", n, type,
                  kKindName[kind], index + 1, kKindCapacity[kind]);
      return;
    }
    if (seen_at[kind][index] != 0) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MM2012 Partition %u: type 0x%02X repeats partition %u.", n, type,
                  seen_at[kind][index]);
      return;
    }
    seen_at[kind][index] = n;
    ++count[kind];
  }
  for (int kind = KIND_BOOT; kind < KINDS; ++kind) {
    for (std::uint32_t index = count[kind]; index < kKindCapacity[kind]; ++index) {
      if (seen_at[kind][index] == 0) continue;
      std::uint32_t missing = 0;
      while (seen_at[kind][missing] != 0) ++missing;
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "MM2012 Partition %u: type 0x%02X leaves a gap in its kind (no type 0x%02X).", seen_at[kind][index],
                  kKindBase[kind] + index, kKindBase[kind] + missing);
      return;
    }
  }
  // Pairs of kinds whose entries belong together, index by index.
  const KIND_E pairs[2][2] = {{KIND_DSP1, KIND_DSP2}, {KIND_RSC, KIND_COMPANION}};
  for (const auto& pair : pairs) {
    for (std::uint32_t index = 0; index < kKindCapacity[pair[0]]; ++index) {
      for (int side = 0; side < 2; ++side) {
        const KIND_E have = pair[side], lack = pair[1 - side];
        if (seen_at[have][index] == 0 || seen_at[lack][index] != 0) continue;
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "MM2012 Partition %u: type 0x%02X has no %s of type 0x%02X.",
                    seen_at[have][index], kKindBase[have] + index, kKindName[lack], kKindBase[lack] + index);
        return;
      }
    }
  }
  if (count[KIND_RAW] == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "No RAW Persistence Partition record (type 0x30).");
    return;
  }
  m_num_boot = count[KIND_BOOT];
  m_num_rsc = count[KIND_RSC];
  m_num_companion = count[KIND_COMPANION];
  m_num_dsp1 = count[KIND_DSP1];
  m_num_dsp2 = count[KIND_DSP2];
}

void BBMgr_Mixed_MM2012::RecordsRead() {
  char key[48];
  for (std::uint32_t n = 1; n <= RECORDS; ++n) {
    std::uint32_t attribute = 0;
    std::snprintf(key, sizeof key, "MM2012 Partition %d Attribute", static_cast<int>(n));
    SFValueGetPrivate(key, &attribute, __LINE__, FILE_NAME);
    if (attribute == EMPTY_RECORD) break;
    std::uint32_t index = 0;
    const KIND_E kind = KindOf(attribute >> 24, &index);
    Record scratch{};
    Record* r = &scratch;
    switch (kind) {
      case KIND_NONE: continue;
      case KIND_BOOT: r = &m_boot[index]; break;
      case KIND_RAW: r = &scratch; break;
      case KIND_RSC: r = &m_rsc[index]; break;
      case KIND_COMPANION: r = &m_companion[index]; break;
      case KIND_DSP1: r = &m_dsp1[index]; break;
      case KIND_DSP2: r = &m_dsp2[index]; break;
      case KINDS: continue;
    }
    if (!RecordRead(n, kind, attribute, *r)) return;
    if (kind == KIND_RAW) {
      m_raw_start_cfg = r->start_blk;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_startRaw[s] = r->start_blk;
        m_endRaw[s] = r->start_blk + 2;
      }
    } else if (kind == KIND_RSC) {
      m_dwRSCStartBlk[index] = r->start_blk;
      m_dwRSCEndBlk[index] = r->end_blk;
    }
  }
}

bool BBMgr_Mixed_MM2012::RecordRead(std::uint32_t n, KIND_E kind, std::uint32_t attribute, Record& r) {
  char key[48];
  const auto read = [&](const char* what, std::uint32_t* value) {
    std::snprintf(key, sizeof key, "MM2012 Partition %d %s", static_cast<int>(n), what);
    SFValueGetPrivate(key, value, __LINE__, FILE_NAME);
  };
  read("StartBlk", &r.start_blk);
  if (kind != KIND_RAW) {
    read("StartPage", &r.start_page);
    read("SizeByte", &r.size_byte);
  }
  const std::uint64_t pages = CeilDiv(r.size_byte, m_mainarea_sz_bytes);
  const std::uint64_t end = std::uint64_t{r.start_blk} + CeilDiv(pages, m_pages_per_blk);
  r.pages = static_cast<std::uint32_t>(pages);
  r.end_blk = static_cast<std::uint32_t>(end);
  r.attribute = attribute & 0x00FFFFFF;

  const std::uint64_t dev = m_dev_blocks;
  const std::uint32_t start = r.start_blk;
  const char* over = nullptr;
  switch (kind) {
    case KIND_BOOT:
    case KIND_DSP1:
    case KIND_DSP2: over = "Partition start block over the device size\n"; break;
    case KIND_RSC: over = "Partition RSC start block over the device size\n"; break;
    case KIND_RAW: over = "Partition RAW start block over the device size\n"; break;
    default: break;
  }
  if (over != nullptr && start > dev) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, over);
    return false;
  }
  // The block maps hold the device's blocks only: a partition placed on the device must end
  // within it, and the RSC and DSP windows lie within it.
  const auto refuse = [&](const char* what, std::uint64_t last) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "MM2012 Partition %u: %s from block %u reaches block %" PRIu64 ", past the device (%u blocks).", n,
                what, start, last, m_dev_blocks);
    return false;
  };
  if (kind == KIND_RAW && std::uint64_t{start} + RAW_BLOCKS > dev)
    return refuse("the RAW Persistence Partition", std::uint64_t{start} + RAW_BLOCKS - 1);
  if (start >= dev) return true;  // not on the device: not flashed
  if ((kind == KIND_RSC || kind == KIND_DSP2) && end > dev) return refuse("the partition", end - 1);
  if (kind == KIND_RSC && std::uint64_t{start} + RSC_WINDOW > dev)
    return refuse("the RSC window", std::uint64_t{start} + RSC_WINDOW - 1);
  if (kind == KIND_DSP1 && std::uint64_t{start} + DSP_WINDOW > dev)
    return refuse("the ARM DSP window", std::uint64_t{start} + DSP_WINDOW - 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Translation

std::uint32_t BBMgr_Mixed_MM2012::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_rsv_blk_cnt;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Mixed_MM2012::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Mixed_MM2012::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : logical;
}

std::uint32_t BBMgr_Mixed_MM2012::MapOrSelf(int s, std::uint32_t block) const {
  return block < m_dev_blocks ? m_dwBlockMap[s][block] : block;
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_Mixed_MM2012::SocketFail(int s, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
}

bool BBMgr_Mixed_MM2012::BadBlocksReadNotify() {
  bool result = BadBlockMgr::BadBlocksReadNotify();
  if (result) return result;
  // Without the buffers of Initialize there is nothing to build.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_dwBlockMap[s] == nullptr || m_table_page_p[s] == nullptr) return result;
  for (const auto* page : m_boot_page_p)
    if (page == nullptr) return result;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t listed = ListedCount(s);
    m_table_valid[s] = false;
    if (listed > m_rsv_blk_cnt) {
      char line[96];
      std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(listed), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)),
                    static_cast<int>(m_rsv_blk_cnt));
      if (SocketFail(s, line)) result = true;
      continue;
    }
    const BadBlkTable* list = m_bb_table_p[s];
    if (listed >= 3 && list[0].bad_blk_num == 1 && list[1].bad_blk_num == 2 && list[2].bad_blk_num == 3 &&
        SocketFail(s, "All three bootloader block are bad. Bad device \n"))
      result = true;
    std::memset(m_table_page_p[s], 0xFF, m_page_sz_bytes);
    m_table_valid[s] = true;
  }
  if (!result) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) BlockMapBuild(s);
    m_api_p->BlockSelectApply();
  }
  BootPagesBuild();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_table_valid[s]) TablePageBuild(s);
  return result;
}

std::uint32_t BBMgr_Mixed_MM2012::RawLimit() const {
  if (m_num_rsc > 0) return m_dwRSCStartBlk[0];
  if (m_num_dsp1 > 0) return m_dsp1[0].start_blk;
  return m_dev_blocks - m_rsv_blk_cnt;
}

void BBMgr_Mixed_MM2012::WindowMap(int s, std::uint32_t start, std::uint32_t blocks) {
  std::uint32_t phys[4];
  for (std::uint32_t j = start; j < start + blocks; ++j) {
    BlockNumTranslate_Skip(j, phys, start);
    m_dwBlockMap[s][j] = phys[s];
  }
}

void BBMgr_Mixed_MM2012::BlockMapBuild(int s) {
  std::uint32_t* map = m_dwBlockMap[s];
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = ListedCount(s);
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  for (std::uint32_t k = 0; k < listed; ++k)
    if (list[k].bad_blk_num <= 3) map[list[k].bad_blk_num] = NO_BLOCK;
  m_api_p->BlockSelectSet(1, 0, 1);

  if (m_num_dsp1 > 0) m_dsp_end[s] = m_dsp1[m_num_dsp1 - 1].start_blk + DSP_WINDOW;
  m_last_blk[s] = m_dev_blocks - 1;

  // The RAW partition moves past each bad block inside it.
  std::uint32_t start = m_raw_start_cfg;
  std::uint32_t end = start + 2;
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b < start || b > end) continue;
    start = b + 1;
    end = b + 3;
  }
  m_startRaw[s] = start;
  m_endRaw[s] = end;
  const std::uint32_t limit = RawLimit();
  if (end >= limit) {
    ose::dbgprintf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", static_cast<int>(end), static_cast<int>(limit));
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Too many bad blocks in RAW Persitence Partition\n");
    return;
  }
  for (std::uint32_t k = 0; k < RAW_BLOCKS; ++k) map[m_raw_start_cfg + k] = start + k;
  m_api_p->BlockSelectSet(1, start, 1);

  for (std::uint32_t j = 0; j < m_num_rsc; ++j) {
    const std::uint32_t rsc = m_dwRSCStartBlk[j];
    if (rsc >= m_dev_blocks) {
      ose::dbgprintf("Not Flash RSC data!!!!\n");
      continue;
    }
    WindowMap(s, rsc, RSC_WINDOW);
    const std::uint32_t mapped = MapOrSelf(s, m_dwRSCEndBlk[j]);
    if (mapped >= rsc + RSC_WINDOW) {
      ose::dbgprintf("m_dwRSCEndBlk[%d] = %d, m_dwBlockMap[socket] = %d\n", static_cast<int>(j),
                     static_cast<int>(m_dwRSCEndBlk[j]), static_cast<int>(mapped));
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Too many bad blocks in RSC Partition\n");
      return;
    }
  }
  for (std::uint32_t i = 0; i < m_num_dsp1; ++i) {
    const std::uint32_t dsp = m_dsp1[i].start_blk;
    if (dsp >= m_dev_blocks) continue;
    WindowMap(s, dsp, DSP_WINDOW);
    if (MapOrSelf(s, m_dsp2[i].end_blk) >= dsp + DSP_WINDOW) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Too many bad blocks in ARM DSP instance %d Partition\n",
                  static_cast<int>(i));
      return;
    }
  }
}

bool BBMgr_Mixed_MM2012::BootHeaderWords(std::uint32_t version, std::uint32_t k,
                                         std::uint32_t words[HEADER_WORDS]) const {
  if (version > 2 || k >= MAX_BOOT_LOADERS) return false;
  for (std::uint32_t w = 0; w < HEADER_WORDS; ++w) words[w] = 0;
  words[0] = 0xA1ACED00;
  words[1] = m_start_boot_addr;
  words[2] = m_boot[k].pages;
  words[3] = m_boot[k].start_blk;
  words[4] = 1;
  words[5] = 0x40900000;
  words[6] = 0x12345678;
  words[7] = 0xA1ACEDEF;
  for (std::uint32_t w = 0; w < 12; ++w) words[8 + w] = kHeaderVersionWords[version][w];
  return true;
}

void BBMgr_Mixed_MM2012::BootPagesBuild() {
  std::uint32_t words[HEADER_WORDS];
  if (m_boot_header_version > 2) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Not valid bootloader header version \n");
    return;
  }
  for (std::uint32_t k = 0; k < m_num_boot; ++k) {
    unsigned char* page = m_boot_page_p[k];
    std::memset(page, 0xFF, m_page_size_bytes);
    BootHeaderWords(m_boot_header_version, k, words);
    for (std::uint32_t w = 0; w < HEADER_WORDS; ++w) PutLe32(page + 4 * w, words[w]);
  }
}

void BBMgr_Mixed_MM2012::TablePageBuild(int s) {
  unsigned char* page = m_table_page_p[s];
  for (std::uint32_t i = 0; i < m_num_dsp1; ++i) {
    unsigned char* first = page + 200 * i;
    PutLe32(first, MapOrSelf(s, m_dsp1[i].start_blk));
    PutLe32(first + 4, m_dsp1[i].pages);
    PutLe32(first + 8, m_dsp1[i].size_byte);
    PutLe32(first + 12, m_dsp_checksum[i]);
    unsigned char* second = first + 100;
    const std::uint32_t fields[6] = {MapOrSelf(s, m_dsp2[i].start_blk), 0, m_dsp2[i].pages, m_dsp2[i].size_byte, 1, 1};
    for (std::uint32_t f = 0; f < 6; ++f) PutLe32(second + 4 * f, fields[f]);
  }
  PutLe32(page + 400, m_startRaw[s]);
  PutLe32(page + 404, m_endRaw[s]);
  if (m_num_dsp1 > 0) PutLe32(page + 408, m_dsp_end[s]);
  PutLe32(page + 412, m_last_blk[s]);
  page[416] = static_cast<unsigned char>(m_num_rsc);
  page[417] = page[418] = page[419] = 0;
  for (std::uint32_t j = 0; j < m_num_rsc; ++j) {
    const Record& r = m_rsc[j];
    const Record& c = m_companion[j];
    const std::uint32_t fields[8] = {r.attribute, c.start_blk,  c.start_page, c.size_byte,
                                     MapOrSelf(s, r.start_blk), r.start_page, r.pages,     r.size_byte};
    for (std::uint32_t f = 0; f < 8; ++f) PutLe32(page + 420 + 32 * j + 4 * f, fields[f]);
  }
  if (m_num_dsp1 > 0) {
    const unsigned char marker[4] = {0x34, 0x12, 0x55, 0xAA};
    std::memcpy(page + 2044, marker, sizeof marker);
  }
}

// ---------------------------------------------------------------------------------------------
// Page data

void BBMgr_Mixed_MM2012::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  DATA_MODE_E image_mode = DATA_MODE_COMMON;
  unsigned char* image[4] = {nullptr, nullptr, nullptr, nullptr};
  DefaultPageDataGet(block, page, image_mode, image, info);
  mode = image_mode;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = image[s];
  const auto none = [&] {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  };
  const auto tables = [&] {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_valid[s] ? m_table_page_p[s] : nullptr;
  };

  // Block 0: the table in its last page, nothing else.
  if (block == 0) {
    if (page == m_pages_per_blk - 1) tables();
    else none();
  }
  // The boot-loader blocks: the header page, then the image one page later.
  if (block >= 1 && block <= MAX_BOOT_LOADERS) {
    mode = DATA_MODE_PER_DUT;
    const std::uint32_t k = block - 1;
    unsigned char* shifted[4] = {nullptr, nullptr, nullptr, nullptr};
    if (page >= 1) {
      DATA_MODE_E m = DATA_MODE_COMMON;
      DefaultPageDataGet(block, page - 1, m, shifted, info);
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (m_dwBlockMap[s] != nullptr && m_dwBlockMap[s][block] == NO_BLOCK) {
        data[s] = nullptr;
      } else if (page == 0) {
        data[s] = k < m_num_boot ? m_boot_page_p[k] : nullptr;
      } else {
        data[s] = shifted[s];
      }
    }
  }
  // The RAW partition's first block: the table in page 0, nothing else.
  if (block == m_raw_start_cfg) {
    if (page == 0) tables();
    else none();
  }
  // The RSC and DSP windows carry the image.
  const auto in_window = [&](std::uint32_t start, std::uint32_t blocks) {
    return block >= start && std::uint64_t{block} <= std::uint64_t{start} + blocks;
  };
  bool window = m_num_rsc > 0 && in_window(m_dwRSCStartBlk[0], RSC_WINDOW);
  for (std::uint32_t i = 0; i < m_num_dsp1 && !window; ++i) window = in_window(m_dsp1[i].start_blk, DSP_WINDOW);
  if (window) {
    mode = image_mode;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = image[s];
  }
}
