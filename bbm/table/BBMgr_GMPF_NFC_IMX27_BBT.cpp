// BBMgr_GMPF_NFC_IMX27_BBT: the i.MX NFC table page as a main and a mirror copy in the reserved
// area of the four highest blocks.
#include "bbm/table/BBMgr_GMPF_NFC_IMX27_BBT.h"

#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

// Keeps a main and a mirror bad block table in the four highest blocks, apart from the data
// partitions. ProgramSelect checks that the partitions leave that area free, MapSocket points the
// two top logical blocks at the first good blocks found there from the top, and PageDataGet builds
// page 0 of both for each socket. On read-back, RecordTaken and ReadOnAfter share m_bbt_found_blk,
// where 0 stands for a socket without a table.
BBM_REGISTER_SCHEME("Generic MPF IMX27 BBT", 270, "..\\BBMgr_GMPF_NFC_IMX27_BBT", BBMgr_GMPF_NFC_IMX27_BBT::Construct)

namespace {

constexpr std::uint8_t kMainRecord[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr std::uint8_t kMirrorRecord[6] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};
constexpr std::uint32_t kReservedBlocks = 4;
constexpr std::uint32_t kTableCopies = 2;

// This file's state: outlives every object and job.
ImxNfcFileState g_file_state;

}  // namespace

const GmpfBbtVariant BBMgr_GMPF_NFC_IMX27_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s",
    .signature_bytes = 6,
    .table_partition = GmpfBbtVariant::TABLE_PART_NONE,
    .not_used_line = GmpfBbtVariant::NOT_USED_NEVER,
    .pre_prog_blocks = 2,
};

ImxNfcFileState& BBMgr_GMPF_NFC_IMX27_BBT::FileState() { return g_file_state; }

BBMgr_GMPF_NFC_IMX27_BBT::BBMgr_GMPF_NFC_IMX27_BBT(BBM_CTOR_PARAMS)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(BBM_CTOR_ARGS, VARIANT, FileState(), nullptr) {
  m_mapped_lines = false;
}

void BBMgr_GMPF_NFC_IMX27_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  // Without this, a table found on the previous devices would make RecordTaken refuse a mirror
  // record on the new ones.
  for (std::uint32_t& b : m_bbt_found_blk) b = 0;
}

int BBMgr_GMPF_NFC_IMX27_BBT::GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) {
  if (index >= kTableCopies) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, File(), "Pre-program block index %u out of range",
                static_cast<unsigned>(index));
    return -1;
  }
  // With 1,024 blocks, index 0 asks for logical block 1023 and index 1 for 1022.
  return PreProgBlockOf(m_dev_blocks - 1 - index, phys);
}

// The data partitions must leave the reserved area free; with no partition in use there is no
// last partition, which fails as well.
void BBMgr_GMPF_NFC_IMX27_BBT::ProgramSelect() {
  if (m_num_partitions > 0) m_file.max_partitions = m_num_partitions;
  // The tests run left to right: the first two keep the index from becoming -1 and the unsigned
  // difference from wrapping. With 1,024 blocks the last partition may end at 1019 at the latest.
  if (m_num_partitions <= 0 || m_dev_blocks <= kReservedBlocks ||
      m_part_end[m_num_partitions - 1] > m_dev_blocks - kReservedBlocks - 1) {
    ErrorRaise(ERR_SETTING, __LINE__, File(), "There are no enough blocks for BBTs.");
    return;
  }
  if (m_page_size_bytes < 512) {
    ErrorRaiseF(ERR_SETTING, __LINE__, File(), "BB table page of %u bytes has no room for its ECC sector",
                static_cast<unsigned>(m_page_size_bytes));
    return;
  }
  PartitionsSelect();
  m_api_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
  m_api_p->BlockSelectSet(1, m_dev_blocks - 2, 1);
  m_api_p->BlockSelectApply();
}

void BBMgr_GMPF_NFC_IMX27_BBT::MapSocket(int d) {
  // The base maps first, and the two table entries are overwritten afterwards. With 1,024 blocks,
  // 1022 listed and 1023 and 1021 good, logical 1023 stays and 1022 goes to 1021.
  GmpfBbtScheme::MapSocket(d);
  std::uint32_t* map = m_block_map[d];
  if (map == nullptr || m_dev_blocks < kReservedBlocks) return;
  std::uint32_t found = 0;
  for (std::uint32_t k = 0; k < kReservedBlocks && found < kTableCopies; ++k) {
    const std::uint32_t c = m_dev_blocks - 1 - k;
    if (Listed(d, c)) continue;
    map[m_dev_blocks - 1 - found] = c;
    ++found;
  }
  const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1));
  // With fewer than two good blocks the loop has looked at all four, so 4 - found is the number of
  // listed ones: one good block reports 3.
  if (found < kTableCopies) {
    Log("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", static_cast<int>(kReservedBlocks - found), shown);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), kReservedBlocks - found,
                           RESERVED_FAIL_VALUE);
    return;
  }
  Log("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", shown, static_cast<int>(m_dev_blocks - 1),
      static_cast<int>(map[m_dev_blocks - 1]), static_cast<int>(m_dev_blocks - 2),
      static_cast<int>(map[m_dev_blocks - 2]));
}

void BBMgr_GMPF_NFC_IMX27_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block + kTableCopies < m_dev_blocks) return;
  // Common mode without data: the page is programmed on no socket.
  data[0] = nullptr;
  if (page != 0) return;
  mode = DATA_MODE_PER_DUT;
  const Bbt2BitPage::COPY_E copy = Bbt2BitPage::CopyOf(m_dev_blocks, block);
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* buf = m_bbt_page_p[s];
    if (buf == nullptr) continue;
    std::memset(buf, 0xFF, m_page_size_bytes);
    TablePageBuild(s, copy);
  }
  for (unsigned s = 0; s < 4; ++s) data[s] = m_bbt_page_p[s];
}

bool BBMgr_GMPF_NFC_IMX27_BBT::RecordTaken(unsigned s, const std::uint8_t* rec) const {
  // A main record is taken even after a mirror was, while a mirror record is refused once the
  // socket has a table.
  if (std::memcmp(rec, kMainRecord, sizeof kMainRecord) == 0) return true;
  return m_bbt_found_blk[s] == 0 && std::memcmp(rec, kMirrorRecord, sizeof kMirrorRecord) == 0;
}

bool BBMgr_GMPF_NFC_IMX27_BBT::ReadOnAfter() const {
  // Inactive sockets are masked out; otherwise an empty socket would keep the answer true for
  // good.
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s)
    if (((active >> s) & 1) != 0 && m_bbt_found_blk[s] == 0) return true;
  return false;
}
