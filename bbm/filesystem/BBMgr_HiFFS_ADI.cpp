// ADI HiFFS: boot partition with in-place skip, one-to-one data area, reserved region at the
// top with V copies of the HiFFS map and a replacement pool counted down from the top.
#include "bbm/filesystem/BBMgr_HiFFS_ADI.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/HammingLayouts.h"
#include "bbm/filesystem/BBMgr_TD_HIFFS.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("ADI With HiFFS System", 163, "..\\BBMgr_HiFFS_ADI", BBMgr_ADI_HiFFS::Construct)

namespace {

constexpr std::uint32_t kSpareBytesUsed = 16;
constexpr int kHostOptionByteOrder = 8;

}  // namespace

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_rsv_start(0),
      m_rsv_blks(0),
      m_map_logblk(0),
      m_page_bytes(0),
      m_map_entries(0),
      m_rsv_map_p{},
      m_blank_page_p(nullptr),
      m_map_page_p{},
      m_boot_map_p{},
      m_map_blk_p{},
      m_boot_blks(kBootBlocks),
      m_bootcode_blks(0),
      m_map_blks(0) {
  ose::dbgprintf("BBMgr_ADI_HiFFS::ctor\n");
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS() {
  ose::dbgprintf("BBMgr_ADI_HiFFS: dtor\n");
  FreeBuffers();
}

void BBMgr_ADI_HiFFS::FreeBuffers() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_rsv_map_p[s];
    delete[] m_map_page_p[s];
    delete[] m_boot_map_p[s];
    delete[] m_map_blk_p[s];
    m_rsv_map_p[s] = nullptr;
    m_map_page_p[s] = nullptr;
    m_boot_map_p[s] = nullptr;
    m_map_blk_p[s] = nullptr;
  }
  delete[] m_blank_page_p;
  m_blank_page_p = nullptr;
}

void BBMgr_ADI_HiFFS::Initialize() {
  ose::dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
  BadBlockMgr::Initialize();
  std::uint32_t version = 0;
  SFValueGetPrivate("HiFFS Version", &version, __LINE__, FILE_NAME);
  m_map_blks = version == 0 ? 2 : version;
  SFValueGetPrivate("BootCode SizeBlock", &m_bootcode_blks, __LINE__, FILE_NAME);
  for (auto& n : m_bb_listed) n = 0;
  if (m_bootcode_blks > m_boot_blks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "BootCode SizeBlock of %u exceeds the %u blocks of the boot partition",
                m_bootcode_blks, m_boot_blks);
    return;
  }
  if (m_mainarea_sz_bytes < hiffs::kSectorBytes || m_spare_sz_bytes < kSpareBytesUsed) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %u main and %u spare bytes cannot hold the HiFFS map sector and its spare bytes",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }

  m_page_bytes = (m_page_size + m_spare_sz) * m_dev_word_size;
  FreeBuffers();
  const std::uint64_t t64 = std::uint64_t{m_blk_bad_max} + m_map_blks;
  m_rsv_blks = t64 > m_dev_blocks ? m_dev_blocks + 1 : static_cast<std::uint32_t>(t64);
  m_map_entries = m_rsv_blks;
  m_blank_page_p = new unsigned char[m_page_bytes];
  std::memset(m_blank_page_p, 0xFF, m_page_bytes);
  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image blks exceed device blks");
    return;
  }
  if (m_rsv_blks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "RBA area exceeds device size.");
    return;
  }
  m_rsv_start = m_dev_blocks - m_rsv_blks;
  // The map copies follow the image's data blocks, and the boot partition lies below them.
  if (m_img_blocks < std::uint64_t{m_rsv_blks} + m_boot_blks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Image of %u blocks is smaller than the boot partition and the reserved region of %u blocks",
                m_img_blocks, m_rsv_blks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_rsv_map_p[s] = new std::uint32_t[m_rsv_blks];
    m_map_page_p[s] = new unsigned char[m_page_bytes];
    m_boot_map_p[s] = new std::uint32_t[m_boot_blks];
    m_map_blk_p[s] = new std::uint32_t[m_map_blks];
    std::memset(m_rsv_map_p[s], 0xFF, sizeof(std::uint32_t) * m_rsv_blks);
    std::memset(m_map_page_p[s], 0xFF, m_page_bytes);
    std::memset(m_boot_map_p[s], 0xFF, sizeof(std::uint32_t) * m_boot_blks);
    std::memset(m_map_blk_p[s], 0xFF, sizeof(std::uint32_t) * m_map_blks);
  }
  m_map_logblk = m_img_blocks - m_rsv_blks;

  for (std::uint32_t b = m_bootcode_blks; b < m_boot_blks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
  // The map copies are the logical blocks that follow the data area.
  for (std::uint32_t b = m_map_logblk; b < m_map_logblk + m_map_blks; ++b) {
    m_api_p->BlockSelectSet(1, b, 1);
    m_api_p->BlockSelectSet(0, b, 1);
    ose::dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(b));
  }
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_ADI_HiFFS::NumBlocksProgGet() { return m_map_logblk + m_map_blks; }

std::uint32_t BBMgr_ADI_HiFFS::NumBlocksReadGet() { return m_map_logblk + m_map_blks; }

std::uint32_t BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t) {
  if (block < m_map_logblk && m_prog_spare == 0) return m_page_size;
  return m_page_size + m_spare_sz;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical < m_boot_blks && m_boot_map_p[0] != nullptr) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_boot_map_p[s][logical];
    return;
  }
  if (logical >= m_map_logblk && logical - m_map_logblk < m_map_blks && m_map_blk_p[0] != nullptr) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      phys[s] = m_map_blk_p[s][logical - m_map_logblk];
      ose::dbgprintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(logical),
                     static_cast<int>(phys[s]));
    }
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = logical;
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num == logical) {
        phys[s] = list[k].bad_blk_aux;
        ose::dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", s, static_cast<int>(logical),
                       static_cast<int>(phys[s]));
        break;
      }
    }
  }
}

void BBMgr_ADI_HiFFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  if (block < m_map_logblk) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  const std::uint32_t copy = block - m_map_logblk;
  if (copy >= m_map_blks) {
    ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    return;
  }
  if (page >= m_pages_per_blk) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Page %u beyond the %u pages of a block", page,
                m_pages_per_blk);
    return;
  }
  if (std::uint64_t{hiffs::kSectorEntries} * page >= m_map_entries) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page_p;
    return;
  }
  const std::uint32_t pages_per_copy = (m_map_entries + hiffs::kSectorEntries - 1) / hiffs::kSectorEntries;
  const std::uint32_t sequence = page + copy * pages_per_copy;
  ose::dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block), static_cast<int>(sequence));
  const bool swap = m_dev_word_size == 2 && m_api_p->HostOptionGet(kHostOptionByteOrder) == 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* p = m_map_page_p[s];
    std::memset(p, 0xFF, m_page_bytes);
    std::uint32_t entries[hiffs::kSectorEntries];
    for (std::uint32_t k = 0; k < hiffs::kSectorEntries; ++k) {
      const std::uint64_t e = std::uint64_t{hiffs::kSectorEntries} * page + k;
      entries[k] = e < m_map_entries ? m_rsv_map_p[s][e] : hiffs::kEntryNone;
    }
    hiffs::MapSectorWrite(p, sequence, page, entries);
    SetSpareAreaValues(p);
    if (swap) SwapEndianBuff(p, m_page_bytes, 2);
    data[s] = p;
  }
  mode = DATA_MODE_PER_DUT;
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const std::uint32_t padding = m_boot_blks - m_bootcode_blks;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t bad = ListedBadBlocksIn(s, 1, m_boot_blks - 1);
    if (bad <= padding) continue;
    char line[128];
    std::snprintf(line, sizeof line,
                  "There are too many bad blocks in boot partition on the device need:%d blocks of padding on DUT%d \n",
                  static_cast<int>(padding), static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  if (stop) return true;
  BootLoaderBlockMapGenerate();
  return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate() {
  ose::dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    std::memset(m_boot_map_p[s], 0xFF, sizeof(std::uint32_t) * m_boot_blks);
  for (std::uint32_t i = 0; i < m_boot_blks; ++i) {
    std::uint32_t phys[4];
    BlockNumTranslate_Skip(i, phys, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_boot_map_p[s][i] = phys[s];
  }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate() {
  ose::dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
  const std::uint32_t n_dev = m_dev_blocks, r = m_rsv_start, t = m_map_entries;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_rsv_map_p[s];
    for (std::uint32_t k = 0; k < t; ++k) map[k] = hiffs::kEntryFree;
    auto entry = [&](std::uint64_t block) -> std::uint32_t* {
      return block >= r && block - r < t ? &map[block - r] : nullptr;
    };
    BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t count = list == nullptr ? 0 : m_bb_listed[s];
    if (count > m_bb_table_entries) count = m_bb_table_entries;
    auto listed = [&](std::uint64_t block) {
      for (std::uint32_t j = 0; j < count; ++j)
        if (list[j].bad_blk_num == block) return true;
      return false;
    };

    // Map copies: the first V good blocks from R upwards.
    std::uint64_t b = r;
    for (std::uint32_t k = 0; k < m_map_blks; ++k) {
      while (b < n_dev && listed(b)) {
        if (auto* e = entry(b)) *e = hiffs::kEntryBad;
        ++b;
      }
      m_map_blk_p[s][k] = static_cast<std::uint32_t>(b);
      if (auto* e = entry(b)) *e = hiffs::kEntryMapBlock;
      ++b;
    }

    // Replacements from the top, passing over bad pool blocks.
    std::uint32_t below_boot = 0, bad_pool = 0;
    for (std::uint32_t l = 0; l < count && list[l].bad_blk_num <= n_dev - m_blk_bad_max; ++l) {
      const std::uint32_t block = list[l].bad_blk_num;
      if (block < m_boot_blks) {
        ++below_boot;
        continue;
      }
      std::int64_t c = std::int64_t{n_dev} - 1 - (std::int64_t{l} - below_boot) - bad_pool;
      for (std::uint32_t j = count; j-- > 0;) {
        if (list[j].bad_blk_num == c) {
          if (auto* e = entry(static_cast<std::uint64_t>(c))) *e = hiffs::kEntryBad;
          ++bad_pool;
          --c;
        }
      }
      list[l].bad_blk_aux = static_cast<std::uint32_t>(c);
      if (block < n_dev - m_blk_bad_max)
        if (c >= 0)
          if (auto* e = entry(static_cast<std::uint64_t>(c))) *e = block;
    }
  }
  return false;
}

void BBMgr_ADI_HiFFS::SwapEndianBuff(unsigned char* buf, std::uint32_t bytes, int width) {
  if (width == 2) {
    for (std::uint32_t k = 0; k + 1 < bytes; k += 2) {
      const unsigned char a = buf[k];
      buf[k] = buf[k + 1];
      buf[k + 1] = a;
    }
  } else if (width == 4) {
    for (std::uint32_t k = 0; k + 3 < bytes; k += 4) {
      unsigned char a = buf[k];
      buf[k] = buf[k + 3];
      buf[k + 3] = a;
      a = buf[k + 1];
      buf[k + 1] = buf[k + 2];
      buf[k + 2] = a;
    }
  }
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(unsigned char* page) {
  unsigned char* spare = page + m_mainarea_sz_bytes;
  std::memset(spare, 0xFF, m_spare_sz_bytes);
  MakeECC(page, spare + 8);
  unsigned char check[3];
  ECC_SpareGen(spare + 2, check);
  spare[11] = check[0];
  spare[12] = check[1];
  spare[13] = 0xFF;
  spare[14] = check[2];
}

void BBMgr_ADI_HiFFS::MakeECC(const unsigned char* sector, unsigned char* ecc) {
  EccHiFfsAdiSector(sector, ecc, m_dev_word_size);
}

void BBMgr_ADI_HiFFS::ECC_SpareGen(const unsigned char* spare, unsigned char* out) { EccHiFfsAdiSpare(spare, out); }
