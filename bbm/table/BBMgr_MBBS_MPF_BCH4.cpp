// BBMgr_MBBS_MPF_BCH4: in-place and skip partitions, and the versioned BCH-4 table page per
// socket with its read-back.
#include "bbm/table/BBMgr_MBBS_MPF_BCH4.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/partition/QmpPartitionScheme.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Multi bad block scheme multi partition style", 249, "..\\BBMgr_MBBS_MPF_BCH4",
                    BBMgr_MBBS_MPF_BCH4::Construct)

const unsigned char BBMgr_MBBS_MPF_BCH4::m_sTableMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
const unsigned char BBMgr_MBBS_MPF_BCH4::m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kNotEnoughFmt = "Not enough blocks in partition %d on SKT %d \n";
constexpr std::uint64_t kGenerator = 0x1381A10BDA2D8FULL;  // bit i = coefficient of x^i
constexpr int kDegree = 52;

const BinaryBch& Bch4Code() {
  static const BinaryBch code = [] {
    std::uint8_t g[kDegree + 1];
    for (int i = 0; i <= kDegree; ++i) g[i] = static_cast<std::uint8_t>((kGenerator >> i) & 1);
    return BinaryBch(g, kDegree, true, 13);
  }();
  return code;
}

}  // namespace

void BCH_4bits_m13(const unsigned char* data, unsigned char* parity, int data_len, int parity_len) {
  constexpr int max_len = (8191 - kDegree) / 8;
  if (data == nullptr || parity == nullptr || data_len < 0 || data_len > max_len ||
      parity_len != static_cast<int>(BBMgr_MBBS_MPF_BCH4::PARITY_BYTES)) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "BCH_4bits_m13: data length %d or parity length %d out of range", data_len,
                  parity_len);
    ExcErrorMsg(ERR_OUT_OF_RANGE, __LINE__, BBMgr_MBBS_MPF_BCH4::FILE_NAME, msg);
    return;
  }
  const BinaryBch& code = Bch4Code();
  code.Encode(data, static_cast<std::size_t>(data_len), parity, BCH_LAYOUT_MSB_FIRST);  // 7 bytes
  parity[7] = 0;
}

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(BBM_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_bbs_partition(0),
      m_good_blk_required_p(nullptr),
      m_bbt_location(dev_blocks - 1),
      m_bbt_reserved_blocks(4),
      m_uboot_group(3),
      m_bbt_init_version(0),
      m_bbt_version_reset(0),
      m_BBTExist(0) {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    m_part_start[n] = m_part_end[n] = m_part_length[n] = m_part_size[n] = NO_BLOCK;
    m_gap_blocks[n] = 0;
    for (auto& socket : m_part_bad_cnt) socket[n] = 0;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_block_map[s] = nullptr;
    m_bad_blk_flags_p[s] = nullptr;
    m_bbt_page_p[s] = nullptr;
    m_phys_page_p[s] = nullptr;
  }
}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() {
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
  if (m_api_p != nullptr) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (m_block_map[s] != nullptr) m_api_p->HostBufFree(m_block_map[s]);
      if (m_bad_blk_flags_p[s] != nullptr) m_api_p->HostBufFree(m_bad_blk_flags_p[s]);
      if (m_bbt_page_p[s] != nullptr) m_api_p->HostBufFree(m_bbt_page_p[s]);
      if (m_phys_page_p[s] != nullptr) m_api_p->HostBufFree(m_phys_page_p[s]);
    }
    if (m_good_blk_required_p != nullptr) m_api_p->HostBufFree(m_good_blk_required_p);
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_block_map[s] = nullptr;
    m_bad_blk_flags_p[s] = m_bbt_page_p[s] = m_phys_page_p[s] = nullptr;
  }
  m_good_blk_required_p = nullptr;
}

std::uint32_t BBMgr_MBBS_MPF_BCH4::PageBufBytes() const {
  std::uint32_t bytes = PAGE_BYTES;
  if (m_page_size_bytes > bytes) bytes = m_page_size_bytes;
  if (m_page_sz_bytes > bytes) bytes = m_page_sz_bytes;
  return bytes;
}

bool BBMgr_MBBS_MPF_BCH4::SocketActive(int s) const {
  return m_api_p != nullptr && m_api_p->SocketStateGet(static_cast<std::uint16_t>(4 - s)) == 1;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_MBBS_MPF_BCH4::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != MAIN_BYTES) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "This BBM only support large page device.");
    return;
  }
  if (m_dev_blocks > 4 * m_mainarea_sz_bytes) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BBTable format is wrong.");
    return;
  }
  PartitionKeysReadMbbs();

  std::uint32_t v = 0;
  if (m_api_p->SFValueGet("ALG_MBBS: BBS 0 partition", &v)) m_bbs_partition = v;
  // Checked before any selection is set: the in-place layout needs partition 0, and the BBS
  // index names one of the 16 partitions.
  if (!IsPartitionUsed(0)) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME,
               "ALG_MBBS: Partition 0 Start, Length and Size must be set (partition 0 is not defined).");
    return;
  }
  if (m_bbs_partition >= PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "ALG_MBBS: BBS 0 partition %" PRIu32 " is above 15.",
                m_bbs_partition);
    return;
  }
  m_api_p->BlockSelectApply();
  ose::dbgprintf("BBS %d End block 0x%X\n", 0, static_cast<unsigned>(m_bbs_partition));

  v = m_uboot_group;
  if (m_api_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &v)) m_uboot_group = v;
  if (m_uboot_group == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "MBBS BCH4: Blocks Group for U-Boot 0 is invalid (must be 1 or more).");
    return;
  }
  if (m_part_length[m_bbs_partition] % m_uboot_group != 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "U-Boot Size must be multiple of Blocks Group.");
    return;
  }
  ose::dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_uboot_group));
  v = 0;
  if (m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &v)) {
    m_bbt_init_version = v;
    if (v != 0) m_bbt_version_reset = 1;
  }
  ose::dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_bbt_init_version));
  ose::dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", static_cast<int>(m_bbt_version_reset));

  SelectionSet();

  v = m_bbt_location;
  if (m_api_p->SFValueGet("BB-Table location", &v)) m_bbt_location = v;
  v = m_bbt_reserved_blocks;
  if (m_api_p->SFValueGet("BB-Table reserved block number", &v)) m_bbt_reserved_blocks = v;
  ose::dbgprintf("BB-Table location %d\n", static_cast<int>(m_bbt_location));
  ose::dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_bbt_reserved_blocks));
  if (m_bbt_location >= m_dev_blocks || m_bbt_reserved_blocks < 2 || m_bbt_location < m_bbt_reserved_blocks - 1) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BB-Table location or reserved block number error.");
    return;
  }

  for (std::uint32_t block : {m_dev_blocks - 1, m_dev_blocks - 2}) {
    if (m_api_p->BlockSelectGet(1, block)) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                    static_cast<int>(block));
      m_api_p->EvtLogWrite(msg);
    }
    m_api_p->BlockSelectSet(1, block, 1);
  }
  m_api_p->BlockSelectApply();

  BuffersAlloc();
  GoodBlocksRead();
}

// A partition is defined only when Start, Length and Size are all set.
void BBMgr_MBBS_MPF_BCH4::PartitionKeysReadMbbs() {
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    char key[64];
    std::uint32_t start = 0, length = 0, size = 0;
    m_part_start[n] = m_part_end[n] = m_part_length[n] = m_part_size[n] = NO_BLOCK;
    std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Start", static_cast<unsigned>(n));
    if (m_api_p->SFValueGet(key, &start)) {
      std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Length", static_cast<unsigned>(n));
      if (m_api_p->SFValueGet(key, &length)) {
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Size", static_cast<unsigned>(n));
        if (m_api_p->SFValueGet(key, &size)) {
          if (length > size) {
            ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition size too small for data.");
            return;
          }
          // Unsigned, as the layout is given: an undefined partition before this one (all
          // ones) always fails the test.
          if (n >= 2 && m_part_start[n - 1] + m_part_size[n - 1] > start) {
            ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition overlap.");
            return;
          }
          m_part_start[n] = start;
          m_part_length[n] = length;
          m_part_size[n] = size;
          m_part_end[n] = start + size - 1;
        }
      }
    }
    ose::dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(n),
                   static_cast<unsigned>(m_part_start[n]), static_cast<unsigned>(m_part_length[n]),
                   static_cast<unsigned>(m_part_size[n]));
  }
}

// Every block outside the data of the defined partitions leaves the program selection, from
// partition 15 down, each range from its top block down.
void BBMgr_MBBS_MPF_BCH4::SelectionSet() {
  const auto deselect = [this](std::uint64_t lo, std::uint64_t hi) {  // [lo, hi)
    if (hi > m_dev_blocks) hi = m_dev_blocks;
    std::uint32_t count = 0;
    for (std::uint64_t b = hi; b > lo; --b, ++count) m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b - 1), 0);
    return count;
  };
  const auto data_end = [this](std::uint32_t n) { return std::uint64_t{m_part_start[n]} + m_part_length[n]; };
  bool last = true;
  for (std::uint32_t n = PARTITIONS; n-- > 0;) {
    m_gap_blocks[n] = 0;
    if (IsPartitionUsed(n)) {
      if (last) deselect(data_end(n), m_dev_blocks);
      last = false;
      // Partitions 1 and up follow a defined partition (the overlap test ensures it from 2 on).
      const std::uint64_t lo = n == 0 ? 0 : (IsPartitionUsed(n - 1) ? data_end(n - 1) : m_part_start[n]);
      m_gap_blocks[n] = deselect(lo, m_part_start[n]);
    }
    m_api_p->BlockSelectApply();
  }
}

void BBMgr_MBBS_MPF_BCH4::BuffersAlloc() {
  const auto get = [this](auto*& slot, std::uint32_t bytes) {
    if (slot != nullptr) return true;
    slot = static_cast<std::remove_reference_t<decltype(slot)>>(m_api_p->HostBufGet(bytes));
    if (slot == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMsgNoMemory);
      return false;
    }
    return true;
  };
  const std::uint32_t page = PageBufBytes();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!get(m_block_map[s], 4 * m_dev_blocks) || !get(m_bad_blk_flags_p[s], m_dev_blocks) ||
        !get(m_bbt_page_p[s], page) || !get(m_phys_page_p[s], page))
      return;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_block_map[s][b] = NO_BLOCK;
    std::memset(m_bad_blk_flags_p[s], 0, m_dev_blocks);
    std::memset(m_bbt_page_p[s], 0xFF, page);
    std::memset(m_phys_page_p[s], 0xFF, page);
  }
  if (!get(m_good_blk_required_p, m_dev_blocks)) return;
  std::memset(m_good_blk_required_p, 0, m_dev_blocks);
}

void BBMgr_MBBS_MPF_BCH4::GoodBlocksRead() {
  m_api_p->EvtLogWrite("Good block information start");
  for (std::uint32_t n = 0; n < m_dev_blocks; ++n) {
    char key[48];
    std::snprintf(key, sizeof key, "Good Block %u number", static_cast<unsigned>(n));
    std::uint32_t v = 0;
    if (!m_api_p->SFValueGet(key, &v)) break;
    if (v >= m_dev_blocks) continue;
    m_good_blk_required_p[v] = 1;
    char msg[64];
    if (n < 20) {
      std::snprintf(msg, sizeof msg, "%d. block %d must be good", static_cast<int>(n), static_cast<int>(v));
      m_api_p->EvtLogWrite(msg);
    } else if (n == 20) {
      m_api_p->EvtLogWrite("Only 20 items listed");
    }
  }
  m_api_p->EvtLogWrite("Good block information end");
}

// ---------------------------------------------------------------------------------------------
// Power-up

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  std::uint8_t fail_mask = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* flags = m_bad_blk_flags_p[s];
    if (flags == nullptr) continue;
    std::memset(flags, 0, m_dev_blocks);
    const std::uint32_t listed = qmp::ListedCount(*this, s);
    for (std::uint32_t k = 0; k < listed; ++k) {
      const std::uint32_t b = m_bb_table_p[s][k].bad_blk_num;
      if (b >= m_dev_blocks) continue;
      flags[b] = 1;
      if (m_good_blk_required_p != nullptr && m_good_blk_required_p[b]) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Dut %d found bad block at %d", s, static_cast<int>(b));
        m_api_p->EvtLogWrite(msg);
        fail_mask = static_cast<std::uint8_t>(fail_mask | (1u << s));
        break;
      }
    }
  }
  if (fail_mask != 0 && m_api_p->DUTFailReport(AlgorithmTypes::READ, fail_mask, 0, 0xFF) == 0) return true;
  MapBlocks();
  CreateBBT();
  return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_block_map[s] == nullptr || m_bad_blk_flags_p[s] == nullptr) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_block_map[s][b] = NO_BLOCK;
    MapBlocks_Branch1(s, 0, m_bbs_partition);
    MapBlocks_Branch2(s, m_bbs_partition + 1);
    MapBlocks_BBT(s, m_bbt_reserved_blocks);
    TableCollisionCheck(s);
  }
}

// In place: block b of a group is mapped to itself when good. The last group may reach past
// End; blocks past the device are never mapped and count as bad.
void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(int s, std::uint32_t first, std::uint32_t last) {
  std::uint32_t* map = m_block_map[s];
  const unsigned char* flags = m_bad_blk_flags_p[s];
  for (std::uint32_t a = first; a <= last && a < PARTITIONS; ++a) {
    const std::uint64_t end = m_part_end[a];
    for (std::uint64_t g = m_part_start[a]; g <= end; g += m_uboot_group) {
      bool good = false;
      for (std::uint64_t b = g; b < g + m_uboot_group; ++b) {
        if (b >= m_dev_blocks) continue;
        if (flags[b] == 0) {
          map[b] = static_cast<std::uint32_t>(b);
          good = true;
        } else {
          map[b] = NO_BLOCK;
        }
      }
      if (!good) {
        char msg[96];
        std::snprintf(msg, sizeof msg, kNotEnoughFmt, static_cast<int>(a),
                      static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
        m_api_p->EvtLogWrite(msg);
        m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
        return;
      }
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch2(int s, std::uint32_t first) {
  QmpPartitionTable parts;
  parts.count = PARTITIONS;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  parts.gap = m_gap_blocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) parts.bad_cnt[d] = m_part_bad_cnt[d];
  for (std::uint32_t a = first; a < PARTITIONS; ++a) {
    if (!IsPartitionUsed(a)) continue;
    qmp::PartitionWalk(*this, parts, s, a, m_block_map[s], 0, FILE_NAME,
                       [&] { qmp::ShortageCheck(*this, parts, s, a, kNotEnoughFmt, false); });
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int s, std::uint32_t count) {
  std::uint32_t* map = m_block_map[s];
  const unsigned char* flags = m_bad_blk_flags_p[s];
  map[m_dev_blocks - 1] = NO_BLOCK;
  map[m_dev_blocks - 2] = NO_BLOCK;
  std::uint32_t found = 0;
  for (std::uint32_t i = 0; i < count && i <= m_bbt_location && found < 2; ++i) {
    const std::uint32_t b = m_bbt_location - i;
    if (flags[b] != 0) continue;
    map[m_dev_blocks - 1 - found] = b;
    ++found;
  }
  if (found == 0) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "Not enough blocks to store BBTable on SKT %d \n",
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    m_api_p->EvtLogWrite(msg);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
  }
}

// Data of a partition placed on one of the socket's table blocks would be overwritten by the
// table page (or overwrite it): that socket fails now rather than during the program.
void BBMgr_MBBS_MPF_BCH4::TableCollisionCheck(int s) {
  const std::uint32_t* map = m_block_map[s];
  const std::uint32_t main = map[m_dev_blocks - 1], mirror = map[m_dev_blocks - 2];
  for (std::uint32_t n = 0; n < PARTITIONS; ++n) {
    if (!IsPartitionUsed(n)) continue;
    const std::uint64_t end = std::uint64_t{m_part_start[n]} + m_part_length[n];
    for (std::uint64_t l = m_part_start[n]; l < end && l < m_dev_blocks; ++l) {
      if (l + 2 >= m_dev_blocks) continue;  // the table blocks themselves
      const std::uint32_t phys = map[l];
      if (phys == NO_BLOCK || (phys != main && phys != mirror)) continue;
      char msg[100];
      std::snprintf(msg, sizeof msg, "Partition %d data reach the BB table block %d on SKT %d \n",
                    static_cast<int>(n), static_cast<int>(phys),
                    static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
      return;
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_bbt_page_p[s];
    const unsigned char* flags = m_bad_blk_flags_p[s];
    if (page == nullptr || flags == nullptr) continue;
    unsigned char& version = page[MAIN_BYTES + VERSION_SPARE];
    version = static_cast<unsigned char>(version + 1);
    ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", s, version);
    if ((m_BBTExist & (1u << s)) == 0) {
      std::memset(page, 0xFF, PAGE_BYTES);
      ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", s);
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b)
        if (flags[b] != 0) page[b / 4] &= m_saBBMark[b % 4];
    }
    if (m_bbt_version_reset == 1) version = static_cast<unsigned char>(m_bbt_init_version & 0xFF);
  }
}

// ---------------------------------------------------------------------------------------------
// Translation and pages

void BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %" PRIu32 " is beyond the device (%" PRIu32
                " blocks).", logical, m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_block_map[s] != nullptr ? m_block_map[s][logical] : NO_BLOCK;
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const bool main = block == m_dev_blocks - 1;
  if (main || block == m_dev_blocks - 2) {
    if (page != 0) {
      mode = DATA_MODE_COMMON;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* logic = m_bbt_page_p[s];
      unsigned char* phys = m_phys_page_p[s];
      if (logic == nullptr || phys == nullptr || m_block_map[s] == nullptr || m_block_map[s][block] == NO_BLOCK) {
        data[s] = nullptr;
        continue;
      }
      std::memcpy(logic + MAIN_BYTES + SIGNATURE_SPARE, m_sTableMagic[main ? 0 : 1], 4);
      for (std::uint32_t k = 0; k < MAIN_BYTES / SECTOR_BYTES; ++k)
        BCH_4bits_m13(logic + SECTOR_BYTES * k, logic + MAIN_BYTES + PARITY_BYTES * k, SECTOR_BYTES, PARITY_BYTES);
      ConvertLogicPageToPhysicalPage(phys, logic);
      BBMgr_SwapEndian(phys, 0, nullptr, 0);
      data[s] = phys;
    }
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_block_map[s] != nullptr && m_block_map[s][block] != NO_BLOCK) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
  }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(unsigned char* phys, const unsigned char* logic) {
  if (phys == nullptr || logic == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "ConvertLogicPageToPhysicalPage() Parameter error");
    return;
  }
  constexpr std::uint32_t sectors = MAIN_BYTES / SECTOR_BYTES;
  for (std::uint32_t k = 0; k < sectors; ++k) {
    std::memcpy(phys + (SECTOR_BYTES + PARITY_BYTES) * k, logic + SECTOR_BYTES * k, SECTOR_BYTES);
    std::memcpy(phys + (SECTOR_BYTES + PARITY_BYTES) * k + SECTOR_BYTES, logic + MAIN_BYTES + PARITY_BYTES * k,
                PARITY_BYTES);
  }
  constexpr std::uint32_t used = PARITY_BYTES * sectors;
  std::memcpy(phys + (SECTOR_BYTES + PARITY_BYTES) * sectors, logic + MAIN_BYTES + used, SPARE_BYTES - used);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(unsigned char* logic, const unsigned char* phys) {
  if (phys == nullptr || logic == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "ConvertPhysicalPageToLogicPage() Parameter error");
    return;
  }
  constexpr std::uint32_t sectors = MAIN_BYTES / SECTOR_BYTES;
  for (std::uint32_t k = 0; k < sectors; ++k) {
    std::memcpy(logic + SECTOR_BYTES * k, phys + (SECTOR_BYTES + PARITY_BYTES) * k, SECTOR_BYTES);
    std::memcpy(logic + MAIN_BYTES + PARITY_BYTES * k, phys + (SECTOR_BYTES + PARITY_BYTES) * k + SECTOR_BYTES,
                PARITY_BYTES);
  }
  constexpr std::uint32_t used = PARITY_BYTES * sectors;
  std::memcpy(logic + MAIN_BYTES + used, phys + (SECTOR_BYTES + PARITY_BYTES) * sectors, SPARE_BYTES - used);
}

// ---------------------------------------------------------------------------------------------
// Read-back. The BCH parity and the version of a page read back are not checked: a page with
// either signature is taken as the socket's table as it was read.

bool BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
  m_BBTExist = 0xF0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!SocketActive(s)) m_BBTExist = static_cast<std::uint8_t>(m_BBTExist | (1u << s));
  const std::uint32_t bytes = PageBufBytes();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bbt_page_p[s] != nullptr) std::memset(m_bbt_page_p[s], 0xFF, bytes);
    if (m_phys_page_p[s] != nullptr) std::memset(m_phys_page_p[s], 0xFF, bytes);
  }
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
  return true;
}

bool BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page) {
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
  if (index < 0 || static_cast<std::uint32_t>(index) >= m_bbt_reserved_blocks ||
      static_cast<std::uint32_t>(index) > m_bbt_location)
    return false;
  block = static_cast<int>(m_bbt_location - static_cast<std::uint32_t>(index));
  page = 0;
  return true;
}

bool BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((m_BBTExist & (1u << s)) != 0 || pages == nullptr || pages[s] == nullptr) continue;
    unsigned char* logic = m_bbt_page_p[s];
    unsigned char* phys = m_phys_page_p[s];
    if (logic == nullptr || phys == nullptr) continue;
    BBTable_Flexmemcpy(phys, reinterpret_cast<unsigned char*>(pages[s]), 0, 0);
    ConvertPhysicalPageToLogicPage(logic, phys);
    BBMgr_SwapEndian(logic, 0, nullptr, 0);
    const unsigned char* sig = logic + MAIN_BYTES + SIGNATURE_SPARE;
    if (std::memcmp(sig, m_sTableMagic[0], 4) == 0 || std::memcmp(sig, m_sTableMagic[1], 4) == 0) {
      m_BBTExist = static_cast<std::uint8_t>(m_BBTExist | (1u << s));
      ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", s);
    }
  }
  return (m_BBTExist & 0x0F) != 0x0F;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(unsigned char* info) {
  ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", m_BBTExist);
  if (info == nullptr || (m_BBTExist & 0x0F) != 0x0F) return false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const unsigned char* page = m_bbt_page_p[s];
    if (page == nullptr || !SocketActive(s)) continue;
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b)
      if (((page[b / 4] >> (2 * (b % 4))) & 3) == 0) info[b] = static_cast<unsigned char>(info[b] | (1u << s));
  }
  return true;
}
