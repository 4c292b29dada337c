// BBMgr_BBM_ZIMG: QMP partitions, the two-bit table at the top of the device and the KFS0 and
// KFS1 block heads, with the SmartMedia sector slices of every page the scheme composes.
#include "bbm/table/BBMgr_BBM_ZIMG.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/Crc32.h"
#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("BBM ZIMG", 75, "..\\BBMgr_BBM_ZIMG", BBMgr_BBM_ZIMG::Construct)

namespace {

// The last "Debug Messages in Eventlog" value a table read-back took. File-level and kept
// from one job to the next (a later job without the key goes on with it); 0 at module load.
std::uint32_t alg_debug = 0;

constexpr QmpVariant kZimgVariant{
    .file = BBMgr_BBM_ZIMG::FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
};

constexpr const char* kKeySwVersion = "ZIMG: SwVersion";
constexpr const char* kKeyTotalBlocks = "ZIMG: TotalBlocks";
constexpr const char* kKeyHeadPartition = "ZIMG: BlockHeadStartPartition";
constexpr const char* kKeyDebug = "Debug Messages in Eventlog";
constexpr const char* kMsgNoMemory = "No memory while Malloc";

constexpr unsigned char kMainSignature[5] = {0x42, 0x62, 0x74, 0x30, 0x01};    // "Bbt0", version 1
constexpr unsigned char kMirrorSignature[5] = {0x31, 0x74, 0x62, 0x42, 0x01};  // "1tbB", version 1
constexpr std::uint32_t kSector = 512;
constexpr int kSelectErase = 0;
constexpr int kSelectProgram = 1;

inline void PutLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Reverses the four bytes of every 32-bit group of `bytes` bytes (a multiple of 4).
void WordsReverse(unsigned char* p, std::uint32_t bytes) {
  for (std::uint32_t k = 0; k + 4 <= bytes; k += 4) {
    std::swap(p[k], p[k + 3]);
    std::swap(p[k + 1], p[k + 2]);
  }
}

}  // namespace

std::uint32_t BBMgr_BBM_ZIMG::DebugLevel() { return alg_debug; }
void BBMgr_BBM_ZIMG::DebugLevelSet(std::uint32_t level) { alg_debug = level; }

BBMgr_BBM_ZIMG::BBMgr_BBM_ZIMG(BBM_CTOR_PARAMS)
    : QmpPartitionScheme(BBM_CTOR_ARGS, kZimgVariant),
      m_SwVersion(0),
      m_TotalBlocks(0),
      m_BlockHeadStartPartition(2),
      m_bbt_found_index(-1),
      m_bbt_info_p(nullptr),
      m_bbt_page(TablePageLayout()) {
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    m_spec_func_part_length[i] = nullptr;
    m_spec_func_part_start[i] = nullptr;
    m_spec_func_part_end[i] = nullptr;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_image_p[s] = nullptr;
    m_page_buf_p[s] = nullptr;
    m_kfs0_p[s] = nullptr;
    m_kfs1_p[s] = nullptr;
    m_read_page_p[s] = nullptr;
    m_bbt_found_blk[s] = 0;
  }
  PartitionTableSet(PartitionColumnsReset(m_dwDevicePartitionStartBlock, m_part_end, m_part_length, m_part_size,
                                          m_part_gap, m_part_bad_count),
                    {m_spec_func_part_start, m_spec_func_part_end, m_spec_func_part_length});
}

Bbt2BitPage::Layout BBMgr_BBM_ZIMG::TablePageLayout() const {
  Bbt2BitPage::Layout l;
  l.dev_blocks = m_dev_blocks;
  l.main_bytes = m_mainarea_sz_bytes;
  l.page_bytes = m_page_size_bytes;
  l.placement = BBT_PLACEMENT_LINEAR;
  l.signature_offset = std::size_t{m_mainarea_sz_bytes} + SIGNATURE_OFFSET;
  l.signature_bytes = 5;
  const std::uint32_t sectors = m_mainarea_sz_bytes / kSector;
  for (std::uint32_t k = 0; k < sectors; ++k)
    l.reserved.push_back({std::size_t{m_mainarea_sz_bytes} + std::size_t{m_spare_sz_bytes / sectors} * k, 7});
  l.file = FILE_NAME;
  return l;
}

BBMgr_BBM_ZIMG::~BBMgr_BBM_ZIMG() {
  ose::dbgprintf("BBMgr_BBM_ZIMG: dtor\n");
  if (m_api_p == nullptr) return;
  auto release = [this](unsigned char*& p) {
    if (p != nullptr) m_api_p->HostBufFree(p);
    p = nullptr;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    release(m_bbt_image_p[s]);
    release(m_page_buf_p[s]);
    release(m_kfs0_p[s]);
    release(m_kfs1_p[s]);
    release(m_read_page_p[s]);
  }
  release(m_bbt_info_p);
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_BBM_ZIMG::Initialize() {
  ose::dbgprintf("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
  GeometryCheck();
  BadBlockMgr::Initialize();
  PartitionKeysRead();
  PartitionLayoutCheck();
  ProgramSelectionSet();
  for (auto& table : m_log2phys_p) {
    if (table != nullptr) continue;
    table = reinterpret_cast<std::uint32_t*>(BufGet(m_dev_blocks * 4, 0xFF, __LINE__));  // all ones: not mapped
    if (table == nullptr) return;
  }
  m_api_p->BlockSelectSet(kSelectProgram, m_dev_blocks - 1, 1);
  m_api_p->BlockSelectSet(kSelectProgram, m_dev_blocks - 2, 1);
  HeadKeysRead();
  HeadSelectionSet();
  BuffersAlloc();
}

// The table image holds two bits for each of at most 8,192 blocks in one 2,048-byte main area,
// a head fills the 64 main areas of a block, the table blocks are chosen among the last four
// blocks, and the slices and the signature need 64 spare bytes.
void BBMgr_BBM_ZIMG::GeometryCheck() {
  if (m_mainarea_sz_bytes == 2048 && m_spare_sz_bytes >= 64 && m_pages_per_blk == 64 && m_dev_blocks >= 4 &&
      m_dev_blocks <= 8192)
    return;
  ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
              "Device geometry not supported: main area %" PRIu32 " bytes, spare %" PRIu32 " bytes, %" PRIu32
              " pages per block, %" PRIu32 " blocks (needs 2048, at least 64, 64 and 4 to 8192).",
              m_mainarea_sz_bytes, m_spare_sz_bytes, m_pages_per_blk, m_dev_blocks);
}

void BBMgr_BBM_ZIMG::HeadKeysRead() {
  m_SwVersion = 0;
  m_TotalBlocks = 0;
  m_BlockHeadStartPartition = 2;
  if (m_api_p->SFValueGet(kKeySwVersion, &m_SwVersion) != 0)
    ose::dbgprintf("ZIMG: SwVersion = 0x%X\n", static_cast<unsigned>(m_SwVersion));
  if (m_api_p->SFValueGet(kKeyTotalBlocks, &m_TotalBlocks) != 0)
    ose::dbgprintf("ZIMG: TotalBlocks = 0x%X\n", static_cast<unsigned>(m_TotalBlocks));
  const bool head_set = m_api_p->SFValueGet(kKeyHeadPartition, &m_BlockHeadStartPartition) != 0;

  // A head holds 32,766 entries between its version and its check word; the KFS1 head lies in
  // the partition after the KFS0 head's, so the KFS0 head's partition is one of 1 to 15.
  if (m_TotalBlocks > HEAD_ENTRIES_MAX) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %" PRIu32 " exceeds the %" PRIu32 " entries of a block head.",
                kKeyTotalBlocks, m_TotalBlocks, HEAD_ENTRIES_MAX);
    return;
  }
  if (m_BlockHeadStartPartition < 1 || m_BlockHeadStartPartition > PARTITIONS - 1) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %" PRIu32 " is outside 1 to 15.", kKeyHeadPartition,
                m_BlockHeadStartPartition);
    return;
  }
  if (head_set) {
    ose::dbgprintf("ZIMG: BlockHeadStartPartition = 0x%X\n", static_cast<unsigned>(m_BlockHeadStartPartition));
    ose::dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n",
                   static_cast<unsigned>(m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition - 1]));
    ose::dbgprintf("BLOCKHEADTOTAL = 0x%X\n", static_cast<unsigned>(BLOCKHEADTOTAL));
  }
  if (m_TotalBlocks == 0) return;
  // Entry j reads the block map at Start + 3 + j of both head partitions.
  for (std::uint32_t i = m_BlockHeadStartPartition - 1; i <= m_BlockHeadStartPartition; ++i) {
    if (!IsPartitionUsed(i)) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "%s = %" PRIu32 ": partition %" PRIu32 " holds a block head but is unused.", kKeyTotalBlocks,
                  m_TotalBlocks, i + 1);
      return;
    }
    const std::uint64_t end = std::uint64_t{m_dwDevicePartitionStartBlock[i]} + BLOCKHEADTOTAL + m_TotalBlocks;
    if (end > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "%s = %" PRIu32 ": the head entries of partition %" PRIu32 " (Start %" PRIu32
                  ") end past the device's %" PRIu32 " blocks.",
                  kKeyTotalBlocks, m_TotalBlocks, i + 1, m_dwDevicePartitionStartBlock[i], m_dev_blocks);
      return;
    }
  }
}

void BBMgr_BBM_ZIMG::HeadSelectionSet() {
  for (std::uint32_t i = m_BlockHeadStartPartition - 1; i <= m_BlockHeadStartPartition; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t start = m_dwDevicePartitionStartBlock[i];
    for (std::uint64_t b = start; b < start + BLOCKHEADTOTAL && b < m_dev_blocks; ++b)
      m_api_p->BlockSelectSet(kSelectProgram, static_cast<std::uint32_t>(b), 1);
  }
  m_api_p->BlockSelectApply();
}

unsigned char* BBMgr_BBM_ZIMG::BufGet(std::uint32_t bytes, unsigned char fill, unsigned short line) {
  auto* p = static_cast<unsigned char*>(m_api_p->HostBufGet(bytes));
  if (p == nullptr) {
    ErrorRaise(ERR_SETTING, line, FILE_NAME, kMsgNoMemory);
    return nullptr;
  }
  std::memset(p, fill, bytes);
  return p;
}

void BBMgr_BBM_ZIMG::BuffersAlloc() {
  struct Want {
    unsigned char** at;
    std::uint32_t bytes;
    unsigned char fill;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const Want wants[] = {
        {&m_bbt_image_p[s], BBT_IMAGE_BYTES, 0xFF}, {&m_page_buf_p[s], m_page_sz_bytes + 100, 0xFF},
        {&m_kfs0_p[s], HEAD_BYTES, 0x00},           {&m_kfs1_p[s], HEAD_BYTES, 0x00},
        {&m_read_page_p[s], m_page_size_bytes, 0x00},
    };
    for (const Want& w : wants) {
      if (*w.at != nullptr) continue;
      *w.at = BufGet(w.bytes, w.fill, __LINE__);
      if (*w.at == nullptr) return;
    }
  }
  if (m_bbt_info_p == nullptr) m_bbt_info_p = BufGet(m_dev_blocks, 0x00, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Mapping, table image and heads

bool BBMgr_BBM_ZIMG::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  if (mapBBT() == 0) ose::dbgprintf("BBMgr_BBM_ZIMG::mapBBT() failed!\n");
  if (GenerateBlockHead() == 0) ose::dbgprintf("BBMgr_BBM_ZIMG::GenerateBlockHead() failed!\n");
  return stop;
}

void BBMgr_BBM_ZIMG::MapSocket(int d) {
  QmpPartitionScheme::MapSocket(d);
  std::uint32_t* map = m_log2phys_p[d];
  if (map == nullptr) return;
  map[m_dev_blocks - 1] = GETBBTBLOCK(d, m_dev_blocks - 1);
  map[m_dev_blocks - 2] = GETBBTBLOCK(d, m_dev_blocks - 2);
  TableCollisionCheck(d);
}

// A partition whose blocks the skip pushes up to the top of the device would put image data
// or a head copy on a physical table block: page 0 of that block would be programmed twice.
// Such a socket fails now, once, rather than in the middle of the program.
void BBMgr_BBM_ZIMG::TableCollisionCheck(int d) {
  const std::uint32_t* map = m_log2phys_p[d];
  const std::uint32_t main = map[m_dev_blocks - 1], mirror = map[m_dev_blocks - 2];
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const std::uint64_t start = m_dwDevicePartitionStartBlock[i];
    std::uint64_t blocks = m_part_length[i];
    const bool head = i + 1 == m_BlockHeadStartPartition || i == m_BlockHeadStartPartition;
    if (head && blocks < BLOCKHEADTOTAL) blocks = BLOCKHEADTOTAL;
    for (std::uint64_t l = start; l < start + blocks && l < m_dev_blocks - 2; ++l) {
      const std::uint32_t p = map[l];
      if (p == NO_BLOCK || (p != main && p != mirror)) continue;
      char msg[100];
      std::snprintf(msg, sizeof msg, "Partition %d data reach the BB table block %d on SKT %d \n", static_cast<int>(i),
                    static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
      return;
    }
  }
}

std::uint32_t BBMgr_BBM_ZIMG::GETBBTBLOCK(int s, std::uint32_t logical) {
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = ListedCount(s);
  const std::int64_t lowest = std::int64_t{m_dev_blocks} - 4;
  std::uint32_t copy[2];
  std::int64_t c = std::int64_t{m_dev_blocks} - 1;
  for (std::uint32_t& found : copy) {
    // The list is ascending: walked from its top, it yields the highest good block up to c.
    for (std::uint32_t k = listed; k-- > 0;)
      if (list[k].bad_blk_num == c) --c;
    if (c < lowest) {
      char msg[100];
      std::snprintf(msg, sizeof msg, "Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", s,
                    static_cast<int>(c));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::PROGRAM, static_cast<std::uint8_t>(1u << s), m_dev_blocks - 1,
                             static_cast<std::uint16_t>((m_dev_blocks - 5) & 0xFFFF));
    }
    found = c < 0 ? NO_BLOCK : static_cast<std::uint32_t>(c);
    --c;
  }
  if (logical == m_dev_blocks - 1) return copy[0];
  if (logical == m_dev_blocks - 2) return copy[1];
  ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Paremeter Out of range only could be 2 choices");
  return NO_BLOCK;
}

int BBMgr_BBM_ZIMG::mapBBT() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* image = m_bbt_image_p[s];
    if (image == nullptr) continue;
    std::memset(image, 0xFF, BBT_IMAGE_BYTES);
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t listed = ListedCount(s);
    for (std::uint32_t k = 0; k < listed; ++k) {
      const std::uint32_t b = list[k].bad_blk_num;
      if (b >= m_dev_blocks) continue;  // the image covers the device only
      image[b / 4] &= Bbt2BitPage::FieldClearMask(b);
    }
    WordsReverse(image, BBT_IMAGE_BYTES);
  }
  return 1;
}

int BBMgr_BBM_ZIMG::GenerateBlockHead() {
  ose::dbgprintf("m_TotalBlocks = %d\n", static_cast<int>(m_TotalBlocks));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    HeadBuild(s, m_BlockHeadStartPartition - 1, m_kfs0_p[s], "KFS0 tmp_CRC = 0x%X\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    HeadBuild(s, m_BlockHeadStartPartition, m_kfs1_p[s], "KFS1 tmp_CRC = 0x%X\n");
  return 1;
}

void BBMgr_BBM_ZIMG::HeadBuild(int s, std::uint32_t partition, unsigned char* head, const char* crc_line) {
  if (head == nullptr || partition >= PARTITIONS) return;
  std::memset(head, 0, HEAD_BYTES);
  PutLe32(head, m_SwVersion);
  const std::uint32_t* map = m_log2phys_p[s];
  const std::uint32_t start = m_dwDevicePartitionStartBlock[partition];
  // Initialize has checked that the entries stay within the device.
  for (std::uint32_t j = 0; j < m_TotalBlocks && map != nullptr; ++j) {
    const std::uint64_t logical = std::uint64_t{start} + BLOCKHEADTOTAL + j;
    if (logical >= m_dev_blocks) break;
    PutLe32(head + 4 * (1 + j), map[logical] - map[start]);
  }
  auto* tmp = static_cast<unsigned char*>(m_api_p->HostBufGet(HEAD_BYTES));
  if (tmp == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Error while malloc for tmp_buff: no memory\n");
    return;
  }
  std::memcpy(tmp, head, HEAD_BYTES);
  const std::uint32_t crc = crc32word(tmp, HEAD_BYTES - 4);
  ose::dbgprintf(crc_line, static_cast<unsigned>(crc));
  m_api_p->HostBufFree(tmp);
  PutLe32(head + HEAD_BYTES - 4, crc);
}

// ---------------------------------------------------------------------------------------------
// Page data

bool BBMgr_BBM_ZIMG::InHead(std::uint32_t block, std::uint32_t i) const {
  if (!IsPartitionUsed(i)) return false;
  const std::uint64_t start = m_dwDevicePartitionStartBlock[i];
  return block >= start && block < start + BLOCKHEADTOTAL;
}

void BBMgr_BBM_ZIMG::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  QmpPartitionScheme::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const std::uint32_t main = m_mainarea_sz_bytes;

  if ((block == m_dev_blocks - 1 || block == m_dev_blocks - 2) && page == 0) {
    mode = DATA_MODE_PER_DUT;
    const unsigned active = ActiveDUTMaskGet();
    ose::dbgprintf("%d ActiveDUTMaskGet = 0x%X\n", static_cast<int>(block), active);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* buf = m_page_buf_p[s];
      if ((active & (1u << s)) == 0 || buf == nullptr || m_bbt_image_p[s] == nullptr) {
        data[s] = nullptr;  // not programmed
        continue;
      }
      // The image is held word-reversed: the slices are computed over that order, and the
      // bitmap goes out in plain order.
      std::memset(buf, 0xFF, m_page_sz_bytes);
      std::memcpy(buf, m_bbt_image_p[s], BBT_IMAGE_BYTES);
      SetSpareECC(buf);
      SetSpareBBTSignature(buf, block);
      WordsReverse(buf, main);
      data[s] = buf;
    }
    return;
  }

  for (std::uint32_t i : {m_BlockHeadStartPartition - 1, m_BlockHeadStartPartition}) {
    if (i >= PARTITIONS || !InHead(block, i)) continue;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* buf = m_page_buf_p[s];
      const unsigned char* head = i == m_BlockHeadStartPartition - 1 ? m_kfs0_p[s] : m_kfs1_p[s];
      if (buf == nullptr || head == nullptr || std::uint64_t{page + 1} * main > HEAD_BYTES) {
        data[s] = nullptr;
        continue;
      }
      std::memset(buf, 0xFF, m_page_sz_bytes);
      std::memcpy(buf, head + std::size_t{page} * main, main);
      SetSpareECC(buf);
      data[s] = buf;
    }
    return;
  }
}

void BBMgr_BBM_ZIMG::SetSpareECC(unsigned char* page) {
  auto* work = static_cast<unsigned char*>(m_api_p->HostBufGet(kSector));
  if (work == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
    return;
  }
  const std::uint32_t sectors = m_mainarea_sz_bytes / kSector;
  const std::uint32_t slice_bytes = m_spare_sz_bytes / sectors;
  for (std::uint32_t k = 0; k < sectors; ++k) {
    unsigned char* slice = page + m_mainarea_sz_bytes + slice_bytes * k;
    std::memcpy(work, page + kSector * k, kSector);
    WordsReverse(work, kSector);
    stm_ecc_gen(work, slice, kSector);
    slice[3] = 0x41;  // "AFM"
    slice[4] = 0x46;
    slice[5] = 0x4D;
    slice[6] = stm_afm_lp1617(work);
  }
  m_api_p->HostBufFree(work);
}

void BBMgr_BBM_ZIMG::SetSpareBBTSignature(unsigned char* page, std::uint32_t block) {
  if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME,
               "Paremeter Out of range int SetSpareBBTSignature :only could be 2 choices");
    return;
  }
  m_bbt_page.SignatureWrite(page, m_page_sz_bytes, Bbt2BitPage::CopyOf(m_dev_blocks, block));
}

int BBMgr_BBM_ZIMG::GetPreProgBlock(std::uint32_t index, std::uint32_t* block) {
  if (index > 1) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "GetPreProgBlock =>Paremeter Out of range");
    return 0;
  }
  const std::uint32_t logical = m_dev_blocks - 1 - index;
  BlockNumTranslate(logical, block);
  char msg[80];
  std::snprintf(msg, sizeof msg, "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", static_cast<int>(logical));
  m_api_p->EvtLogWrite(msg);
  return static_cast<int>(logical);
}

// ---------------------------------------------------------------------------------------------
// Sector code and check word

void BBMgr_BBM_ZIMG::stm_ecc_gen(const unsigned char* data, unsigned char* ecc, std::uint32_t ecc_size) {
  ecc[0] = ecc[1] = ecc[2] = 0;
  if (ecc_size != 128 && ecc_size != 256 && ecc_size != 512) return;
  // The data are 32-bit words stored least significant byte first: the byte at offset o is
  // the sector's byte o ^ 3.
  unsigned char view[kSector];
  for (std::uint32_t o = 0; o < ecc_size; ++o) view[o] = data[o ^ 3];
  EccGenSized(view, ecc_size, ecc);
}

unsigned char BBMgr_BBM_ZIMG::stm_afm_lp1617(const unsigned char* data) {
  unsigned char ecc[3];
  stm_ecc_gen(data, ecc, kSector);
  return static_cast<unsigned char>(ecc[2] & 0x03);  // LP17 in bit 1, LP16 in bit 0
}

std::uint32_t BBMgr_BBM_ZIMG::crc32word(const unsigned char* data, std::uint32_t length) {
  // The head's table (crctab4ZIMG) is the shared most-significant-bit-first CRC-32 table.
  return Crc32Word(data, length);
}

void BBMgr_BBM_ZIMG::Flexmemcpy(unsigned char* dst, const unsigned char* src, std::uint32_t count,
                                std::uint32_t width) {
  if (width == 0) width = m_dev_width_bits;
  if (count == 0) count = m_page_size + m_spare_sz;
  switch (width) {
    case 16:
      std::memmove(dst, src, std::size_t{count} * 2);
      return;
    case 8:
      // Each 16-bit entry read through the engine is big-endian; its low byte is the bus byte.
      for (std::uint32_t k = 0; k < count; ++k) dst[k] = src[2 * std::size_t{k} + 1];
      return;
    default:
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Flexmemcpy Error\n");
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Table read-back at power-up

void BBMgr_BBM_ZIMG::NewDevicesNotify() {
  QmpPartitionScheme::NewDevicesNotify();
  for (auto& blk : m_bbt_found_blk) blk = 0;
}

bool BBMgr_BBM_ZIMG::BB_InitialHandleBBMark() {
  m_bbt_found_index = -1;
  if (m_bbt_info_p != nullptr) std::memset(m_bbt_info_p, 0, m_dev_blocks);
  return true;
}

bool BBMgr_BBM_ZIMG::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index > 1) return false;
  block = static_cast<int>(m_dev_blocks - 1 - static_cast<std::uint32_t>(index));
  page = 0;
  return true;
}

bool BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  std::uint32_t level = alg_debug;
  if (m_api_p->SFValueGet(kKeyDebug, &level) != 0) alg_debug = level;
  if (index < 0 || index > 1 || m_bbt_info_p == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  const std::uint32_t block = m_dev_blocks - 1 - static_cast<std::uint32_t>(index);
  bool missing = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0) continue;
    unsigned char* page = m_read_page_p[s];
    if (page != nullptr && pages != nullptr && pages[s] != nullptr) {
      Flexmemcpy(page, reinterpret_cast<const unsigned char*>(pages[s]), 0, 0);
      BBMgr_SwapEndian(page, 0, nullptr, 0);
      const unsigned char* sig = page + m_mainarea_sz_bytes + SIGNATURE_OFFSET;
      const bool main = std::memcmp(sig, kMainSignature, sizeof kMainSignature) == 0;
      const bool mirror = std::memcmp(sig, kMirrorSignature, sizeof kMirrorSignature) == 0;
      if (main || (mirror && m_bbt_found_blk[s] == 0)) {
        TableFieldsDecode(s, index);
        m_bbt_found_blk[s] = block;
        m_bbt_found_index = index;
      }
    }
    if (m_bbt_found_blk[s] == 0) missing = true;
  }
  return missing;
}

void BBMgr_BBM_ZIMG::TableFieldsDecode(int s, int index) {
  const unsigned char* page = m_read_page_p[s];
  const std::uint32_t own = m_dev_blocks - 1 - static_cast<std::uint32_t>(index);
  const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
  char msg[120];
  if (alg_debug > 1) {
    std::snprintf(msg, sizeof msg, "BB-Signature found in device: %d  block: %d  index: %d", shown,
                  static_cast<int>(own), index);
    m_api_p->EvtLogWrite(msg);
  }
  // The table's own block is not entered; the debug level decides whether it may be erased
  // and programmed.
  const auto own_block = [&](unsigned, std::uint32_t b, std::uint32_t) {
    if (alg_debug == 0) return;
    const int on = alg_debug == 1 ? 0 : 1;
    std::snprintf(msg, sizeof msg, "BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", shown,
                  static_cast<int>(own), index, on != 0 ? "Enabling" : "Disabling");
    m_api_p->EvtLogWrite(msg);
    m_api_p->BlockSelectSet(kSelectErase, b, on);
    m_api_p->BlockSelectSet(kSelectProgram, b, on);
    m_api_p->BlockSelectApply();
  };
  m_bbt_page.MapDecode(page, m_page_size_bytes, static_cast<unsigned>(s), m_bbt_info_p, m_dev_blocks, own,
                       own_block);
}

bool BBMgr_BBM_ZIMG::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (blockMasks == nullptr || m_bbt_found_index == -1 || m_bbt_info_p == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((active & (1u << s)) == 0 || m_bbt_found_blk[s] != 0) continue;
    char msg[64];
    std::snprintf(msg, sizeof msg, "Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_bbt_found_index));
    m_api_p->EvtLogWrite(msg);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0x4242, 1);
  }
  std::memcpy(blockMasks, m_bbt_info_p, m_dev_blocks);
  return true;
}
