// IceraScheme: header copies, boot-code copies and file-system partitions of the ICERA boot
// flash, with the header and bitmap pages per socket and the bitmap read-back.
#include "bbm/table/IceraScheme.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

// Partition 0 starts at "ICERA: Filesystem Start Block"; the others have their own keys.
const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[IceraScheme::FS_PARTITIONS] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[IceraScheme::FS_PARTITIONS] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

constexpr const char* kKeyHeaderCopies = "ICERA: Header Copies";
constexpr const char* kKeyBootBlocks = "ICERA: Boot Code Blocks";
constexpr const char* kKeyBootCopies = "ICERA: Boot Code Copies";
constexpr const char* kKeyMaxBBHeader = "ICERA: Max BB in Header Area";
constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr int kSelectProgram = 1;

inline void PutLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

IceraScheme::IceraScheme(BBM_CTOR_PARAMS, const Variant& variant)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_dwRBAStartBlk(0),
      m_dwRBABlks(0),
      m_dwUBAStartBlk(0),
      m_dwUBABlks(0),
      m_dwLastTablePage(0xFFFFFFFF),
      m_BadBlockInfo_p(nullptr),
      m_dwNumHeaderCpy(4),
      m_dwMaxBBallowedWithinHeaderArea(0),
      m_dwBootCodeBlocks(1),
      m_dwBootCodeCopies(4),
      m_dwImageFSStartBlock(16),
      m_dwBootSpareBlks(0),
      m_variant(variant) {
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    m_dwFSStartBlk[p] = 0;
    m_dwFSDataBlks[p] = 0;
    m_dwFSMaxBB[p] = 0;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_HeaderPage_p[s] = nullptr;
    m_BitmapPage_p[s] = nullptr;
    m_EccPage_p[s] = nullptr;
  }
}

IceraScheme::~IceraScheme() {
  ose::dbgprintf("%s: dtor\n", m_variant.class_name);
  if (m_api_p == nullptr) return;
  auto release = [this](unsigned char*& p) {
    if (p != nullptr) m_api_p->HostBufFree(p);
    p = nullptr;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    release(m_HeaderPage_p[s]);
    release(m_BitmapPage_p[s]);
    release(m_EccPage_p[s]);
  }
  release(m_BadBlockInfo_p);
}

unsigned char* IceraScheme::BufferGet(std::uint32_t bytes, unsigned short line) {
  auto* p = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
  if (p == nullptr) ErrorRaise(ERR_SETTING, line, m_variant.file, kMsgNoMemory);
  return p;
}

void IceraScheme::BusOrderSwap(unsigned char* page) {
  if (m_dev_width_bits == 16) BBMgr_SwapEndian(page, m_page_size_bytes, nullptr, 16);
}

// ---------------------------------------------------------------------------------------------
// Initialize

void IceraScheme::Initialize() {
  ose::dbgprintf("%s::Initialize ()\n", m_variant.class_name);
  ose::dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                 static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
                 static_cast<int>(m_page_sz_bytes));
  BadBlockMgr::Initialize();
  GeometryCheck();
  KeysRead();
  if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "Too many BB allowed in header area!");
    return;
  }
  PartitionsSet();
  const std::uint64_t boot_end =
      std::uint64_t{m_dwNumHeaderCpy} + std::uint64_t{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
  if (m_dwImageFSStartBlock < boot_end) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "Filesystem start block error");
    return;
  }
  m_dwBootSpareBlks = static_cast<std::uint32_t>(m_dwImageFSStartBlock - boot_end);

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (unsigned char** at : {&m_HeaderPage_p[s], &m_BitmapPage_p[s], &m_EccPage_p[s]}) {
      if (*at != nullptr) continue;
      *at = BufferGet(m_page_size_bytes, __LINE__);
      if (*at == nullptr) return;
    }
  }

  // The boot area's spare and the blocks of no partition's data are not programmed (only
  // blocks of the device are named to the host).
  const std::uint32_t fs_start = m_dwImageFSStartBlock < m_dev_blocks ? m_dwImageFSStartBlock : m_dev_blocks;
  for (std::uint64_t b = boot_end; b < fs_start; ++b)
    m_api_p->BlockSelectSet(kSelectProgram, static_cast<std::uint32_t>(b), 0);
  const std::uint32_t prog = NumBlocksProgGet();
  for (std::uint32_t b = m_dwImageFSStartBlock; b < prog; ++b)
    if (FindFSPartition(b) < 0) m_api_p->BlockSelectSet(kSelectProgram, b, 0);

  for (auto& listed : m_bb_listed) listed = 0;

  if (m_img_blocks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "Image blks exceed device blks");
    return;
  }
  m_dwRBABlks = m_blk_bad_max;
  m_dwRBAStartBlk = m_blk_bad_max <= m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
  m_dwUBAStartBlk = 0;
  if (m_dwUBAStartBlk >= m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "UBA area exceeds device size.");
    return;
  }
  if (std::uint64_t{m_dwRBAStartBlk} + m_dwRBABlks > m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "RBA area exceeds device size.");
    return;
  }
  if (m_dwRBAStartBlk <= m_dwUBAStartBlk && std::uint64_t{m_dwUBAStartBlk} <= std::uint64_t{m_dwRBAStartBlk} + m_dwRBABlks) {
    ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "UBA start block is in RBA area.");
    return;
  }
  if (m_dwRBAStartBlk > m_dwUBAStartBlk)
    m_dwUBABlks = m_img_blocks - (m_dwRBABlks + m_dwUBAStartBlk);
  else
    m_dwUBABlks = m_img_blocks - m_dwUBAStartBlk;

  m_api_p->BlockSelectApply();

  if (m_BadBlockInfo_p == nullptr) {
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->HostBufGet(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, m_variant.file, "assert failed: m_BadBlockInfo_p");
      return;
    }
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  }

  ose::dbgprintf("%s:\n", m_variant.class_name);
  ose::dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
                 static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
  ose::dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                 static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
                 static_cast<int>(m_dwImageFSStartBlock));
  for (int p = 0; p < FS_PARTITIONS; ++p)
    if (PartitionUsed(p))
      ose::dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p,
                     static_cast<int>(m_dwFSStartBlk[p]), static_cast<int>(m_dwFSDataBlks[p]),
                     static_cast<int>(m_dwFSMaxBB[p]));
}

// The page code cuts the page into fragments of 528 bytes, each with 16 spare bytes holding its
// code at 8; the header needs 60 main bytes and the bitmap a bit per device block.
void IceraScheme::GeometryCheck() {
  const std::uint32_t fragments = FragmentsGet();
  if (fragments != 0 && m_page_size_bytes == fragments * FRAGMENT_BYTES && m_spare_sz_bytes == fragments * FRAGMENT_SPARE &&
      std::uint64_t{m_dev_blocks} <= std::uint64_t{m_mainarea_sz_bytes} * 8)
    return;
  ErrorRaiseF(ERR_SETTING, __LINE__, m_variant.file,
              "Device geometry not supported: main area %" PRIu32 " bytes, spare %" PRIu32 " bytes, %" PRIu32
              " blocks (needs 512 main and 16 spare bytes per 528-byte fragment and a main-area bit per block).",
              m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_blocks);
}

void IceraScheme::KeysRead() {
  m_dwNumHeaderCpy = 4;
  m_dwBootCodeBlocks = 1;
  m_dwBootCodeCopies = 4;
  m_dwImageFSStartBlock = 16;
  m_dwMaxBBallowedWithinHeaderArea = 0;
  m_api_p->SFValueGet(kKeyHeaderCopies, &m_dwNumHeaderCpy);
  m_api_p->SFValueGet(kKeyBootBlocks, &m_dwBootCodeBlocks);
  m_api_p->SFValueGet(kKeyBootCopies, &m_dwBootCodeCopies);
  m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
  m_api_p->SFValueGet(kKeyMaxBBHeader, &m_dwMaxBBallowedWithinHeaderArea);
}

bool IceraScheme::PartitionUsed(int p) {
  return m_dwFSStartBlk[p] < NumBlocksProgGet() && m_dwFSDataBlks[p] != 0;
}

void IceraScheme::PartitionsSet() {
  const std::uint32_t prog = NumBlocksProgGet();
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    std::uint32_t value = 0;
    if (p == 0) {
      m_dwFSStartBlk[0] = m_dwImageFSStartBlock;
    } else {
      m_dwFSStartBlk[p] = prog;
      if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[p], &value) != 0 && value > m_dwFSStartBlk[p - 1] &&
          value < prog)
        m_dwFSStartBlk[p] = value;
    }
    const std::uint32_t room = m_dwFSStartBlk[p] < prog ? prog - m_dwFSStartBlk[p] : 0;
    m_dwFSDataBlks[p] = room;
    value = 0;
    if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[p], &value) != 0 && value != 0 && value < room)
      m_dwFSDataBlks[p] = value;
  }
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    m_dwFSMaxBB[p] = static_cast<std::int32_t>(m_blk_bad_max);
    if (!PartitionUsed(p)) continue;
    for (int k = 0; k < FS_PARTITIONS; ++k) {
      if (m_dwFSStartBlk[k] >= prog || m_dwFSStartBlk[k] <= m_dwFSStartBlk[p]) continue;
      const std::int64_t gap =
          std::int64_t{m_dwFSStartBlk[k]} - (std::int64_t{m_dwFSStartBlk[p]} + std::int64_t{m_dwFSDataBlks[p]});
      m_dwFSMaxBB[p] = static_cast<std::int32_t>(gap);
      if (gap < 0) {
        ose::dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", p,
                       static_cast<int>(m_dwFSStartBlk[p]), static_cast<int>(m_dwFSDataBlks[p]),
                       static_cast<int>(gap));
        ose::dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", k, static_cast<int>(m_dwFSStartBlk[k]));
        ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "FS partition settings overlapped!");
        return;
      }
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Mapping

std::uint32_t IceraScheme::NumBlocksProgGet() {
  if (m_blk_bad_max >= m_dev_blocks) return 0;
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

int IceraScheme::FindFSPartition(std::uint32_t block) {
  for (int p = 0; p < FS_PARTITIONS; ++p) {
    if (!PartitionUsed(p)) continue;
    if (block >= m_dwFSStartBlk[p] && std::uint64_t{block} < std::uint64_t{m_dwFSStartBlk[p]} + m_dwFSDataBlks[p])
      return p;
  }
  return -1;
}

void IceraScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
  if (logical < m_dwNumHeaderCpy) return;
  if (logical < m_dwImageFSStartBlock) {
    BlockNumTranslate_Skip(logical, phys, m_dwNumHeaderCpy);
    return;
  }
  const int p = FindFSPartition(logical);
  BlockNumTranslate_Skip(logical, phys, p < 0 ? m_dwImageFSStartBlock : m_dwFSStartBlk[p]);
}

bool IceraScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char msg[160];
  auto fail = [&](int s) {
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  };
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    const std::uint32_t header = m_dwNumHeaderCpy > 0 ? ListedBadBlocksIn(s, 0, m_dwNumHeaderCpy - 1) : 0;
    const std::uint32_t boot = m_dwImageFSStartBlock > m_dwNumHeaderCpy
                                   ? ListedBadBlocksIn(s, m_dwNumHeaderCpy, m_dwImageFSStartBlock - 1)
                                   : 0;
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
      std::snprintf(msg, sizeof msg,
                    "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                    static_cast<int>(header), shown, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
      fail(s);
      continue;
    }
    if (boot > m_dwBootSpareBlks) {
      std::snprintf(msg, sizeof msg,
                    "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                    static_cast<int>(boot), shown, static_cast<int>(m_dwBootSpareBlks));
      fail(s);
      continue;
    }
    for (int p = 0; p < FS_PARTITIONS && !stop; ++p) {
      if (!PartitionUsed(p)) continue;
      const std::int64_t end = std::int64_t{m_dwFSStartBlk[p]} + m_dwFSDataBlks[p] + m_dwFSMaxBB[p];
      const std::uint32_t count =
          end > m_dwFSStartBlk[p] ? ListedBadBlocksIn(s, m_dwFSStartBlk[p], static_cast<std::uint64_t>(end - 1)) : 0;
      if (static_cast<std::int64_t>(count) <= m_dwFSMaxBB[p]) continue;
      std::snprintf(msg, sizeof msg,
                    "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                    static_cast<int>(count), p, shown, static_cast<int>(m_dwFSMaxBB[p]));
      fail(s);
    }
  }
  return stop;
}

// ---------------------------------------------------------------------------------------------
// Page data

bool IceraScheme::ListHolds(int s, std::uint32_t block) const {
  return ListedBadBlocksIn(s, block, block) != 0;
}

void IceraScheme::BootCopyStartsGet(std::uint32_t starts[BOOT_COPY_FIELDS][MAX_SOCKET_NUM]) {
  for (std::uint32_t c = 0; c < BOOT_COPY_FIELDS; ++c) {
    const std::uint64_t logical = std::uint64_t{m_dwNumHeaderCpy} + std::uint64_t{c} * m_dwBootCodeBlocks;
    if (logical >= m_dev_blocks) {
      ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_variant.file,
                  "Boot code copy %" PRIu32 " starts at logical block %" PRIu64 ", past the device's %" PRIu32
                  " blocks.",
                  c, logical, m_dev_blocks);
      return;
    }
    BlockNumTranslate_Skip(static_cast<std::uint32_t>(logical), starts[c], m_dwNumHeaderCpy);
  }
}

void IceraScheme::HeaderBuild(int s, std::uint32_t block, const unsigned char* image,
                              const std::uint32_t starts[BOOT_COPY_FIELDS][MAX_SOCKET_NUM]) {
  unsigned char* page = m_HeaderPage_p[s];
  std::memcpy(page, image, m_page_size_bytes);
  BusOrderSwap(page);  // the fields and the checksum in flash byte order
  PutLe32(page + 16, m_dev_blocks);
  PutLe32(page + 20, block & 0xFF);
  for (std::uint32_t c = 0; c < BOOT_COPY_FIELDS; ++c) PutLe32(page + 24 + 4 * c, starts[c][s]);
  PutLe32(page, CalculateChecksumI4(page + 4, HEADER_SUM_BYTES));
  BusOrderSwap(page);
}

void IceraScheme::BitmapBuild(int s) {
  unsigned char* page = m_BitmapPage_p[s];
  std::memset(page, 0x00, m_mainarea_sz_bytes);
  std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries;
  for (std::uint32_t k = 0; list != nullptr && k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b >= m_dev_blocks) continue;  // Initialize has checked that the main area holds every block
    page[b >> 3] = static_cast<unsigned char>(page[b >> 3] | (1u << (b & 7)));
  }
  BusOrderSwap(page);
}

void IceraScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block >= m_dwNumHeaderCpy) return;
  if (page == 0 || page == 1) {
    const unsigned char* image = data[0];
    std::uint32_t starts[BOOT_COPY_FIELDS][MAX_SOCKET_NUM];
    if (page == 0) BootCopyStartsGet(starts);
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (page == 0)
        HeaderBuild(s, block, image, starts);
      else
        BitmapBuild(s);
      unsigned char* out = m_EccPage_p[s];
      std::memset(out, 0xFF, m_page_size_bytes);
      std::memcpy(out, page == 0 ? m_HeaderPage_p[s] : m_BitmapPage_p[s], m_page_size_bytes);
      PageCodeAdd(out);
      data[s] = out;
    }
  }
  if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!ListHolds(s, block)) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;  // a bad header block is left unprogrammed on its socket
  }
}

std::uint32_t IceraScheme::CalculateChecksumI4(const unsigned char* data, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k + 4 <= length; k += 4) {
    // The word's fourth byte takes no part.
    const std::uint32_t w = data[k] | (std::uint32_t{data[k + 1]} << 8) | (std::uint32_t{data[k + 2]} << 16);
    sum += ((w & 0xFFFF) << 8) | ((w >> 16) & 0xFF);
  }
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) | (sum >> 16);
  return ~sum;
}

// ---------------------------------------------------------------------------------------------
// Bitmap read-back at power-up

bool IceraScheme::BB_InitialHandleBBMark() {
  m_dwLastTablePage = 0xFFFFFFFF;
  if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return true;
}

bool IceraScheme::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_dwNumHeaderCpy) return false;
  block = index;
  page = 1;
  return true;
}

void IceraScheme::BitmapDecode(int s, const unsigned char* page) {
  for (std::uint32_t j = 0; j < m_mainarea_sz_bytes && std::uint64_t{j} * 8 < m_dev_blocks; ++j) {
    if (page[j] == 0) continue;
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint32_t b = 8 * j + k;
      if (b >= m_dev_blocks) break;  // no bit for a block past the device
      if ((page[j] >> k) & 1u) m_BadBlockInfo_p[b] = static_cast<unsigned char>(m_BadBlockInfo_p[b] | (1u << s));
    }
  }
}

bool IceraScheme::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_dwNumHeaderCpy) return false;
  if (m_BadBlockInfo_p == nullptr || pages == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0) continue;
    unsigned char* buf = m_EccPage_p[s];
    if (buf == nullptr || pages[s] == nullptr) return false;
    std::memset(buf, 0xFF, m_page_size_bytes);
    BBTable_Flexmemcpy(buf, reinterpret_cast<unsigned char*>(pages[s]), 0, 0);
    if (!PageCodeCheck(index, s, buf)) {
      m_api_p->EvtLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
      return false;
    }
    BBTable_Flexmemcpy(buf, reinterpret_cast<unsigned char*>(pages[s]), 0, 0);
    BusOrderSwap(buf);
    BitmapDecode(s, buf);
  }
  m_dwLastTablePage = static_cast<std::uint32_t>(index);
  return true;
}

bool IceraScheme::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (blockMasks == nullptr || m_BadBlockInfo_p == nullptr) return false;
  std::memcpy(blockMasks, m_BadBlockInfo_p, m_dev_blocks);
  // Without header copies nothing was read: the bitmap is not taken.
  return m_dwNumHeaderCpy != 0 && m_dwLastTablePage == m_dwNumHeaderCpy - 1;
}
