// BBMgr_GMPF_NFC_IMX_ECC_BBT: the family core with the i.MX NFC table page built on the image's
// template page, no mirror, and the read-back of the last four blocks.
#include "bbm/table/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstring>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER_SCHEME("Generic MPF NFC_IMX_ECC & BBT", 173, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                    BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)

namespace {

constexpr const char* kKeyDebug = "Debug Messages in Eventlog";
constexpr std::uint8_t kMainRecord[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr std::uint32_t kSectorBytes = 512;

// This file's state: outlives every object and job. buf0 is the module-wide text buffer the
// event-log lines of this scheme are formatted in.
ImxNfcFileState g_file_state;
char buf0[100];

}  // namespace

const GmpfBbtVariant BBMgr_GMPF_NFC_IMX_ECC_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    .signature_bytes = 6,
    .table_partition = GmpfBbtVariant::TABLE_PART_LAST_USED,
    .not_used_line = GmpfBbtVariant::NOT_USED_NEVER,
    .pre_prog_blocks = 1,
};

ImxNfcFileState& BBMgr_GMPF_NFC_IMX_ECC_BBT::FileState() { return g_file_state; }

char* BBMgr_GMPF_NFC_IMX_ECC_BBT::FileTextBuffer() { return buf0; }

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BBM_CTOR_PARAMS, const GmpfBbtVariant& variant,
                                                       ImxNfcFileState& file, char* text_buf)
    : GmpfBbtScheme(BBM_CTOR_ARGS, variant), m_file(file) {
  if (text_buf != nullptr) m_log_buf_p = text_buf;
  // The record and its two ECC values sit in sector 0's spare bytes, at m_page_size / 4.
  Bbt2BitPage::Layout l = TableLayout();
  l.signature_offset = RecordOffset();
  l.reserved.push_back({std::size_t{RecordOffset()} + 6, 5});
  m_bbt = Bbt2BitPage(l);
  m_debug_level = static_cast<std::uint32_t>(m_file.alg_debug);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::DebugRead() {
  std::uint32_t level = static_cast<std::uint32_t>(m_file.alg_debug);
  m_api_p->SFValueGet(kKeyDebug, &level);
  m_file.alg_debug = static_cast<int>(level);
  m_debug_level = level;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::NfcEccWrite(std::uint8_t* page, std::uint32_t n) {
  const auto sector = static_cast<std::uint32_t>(make_ecc_512byte(page));
  const auto spare = static_cast<std::uint32_t>(make_ecc_3byte(page + n));
  page[n + 6] = static_cast<std::uint8_t>(sector);
  page[n + 7] = static_cast<std::uint8_t>(sector >> 8);
  page[n + 8] = static_cast<std::uint8_t>(sector >> 16);
  page[n + 9] = static_cast<std::uint8_t>(spare);
  page[n + 10] = static_cast<std::uint8_t>(spare >> 8);
}

// ---------------------------------------------------------------------------------------------
// Initialize

// Comparisons unsigned, in this order; a partition not used (End all ones) passes.
void BBMgr_GMPF_NFC_IMX_ECC_BBT::PartitionKeysReadNotify(std::uint32_t i) {
  const std::uint32_t start = m_part_start[i];
  const std::uint32_t end = m_part_end[i];
  if (end == PART_UNUSED) return;
  const char* msg = nullptr;
  if (end >= m_dev_blocks)
    msg = "Partition End Address exceeds device size.";
  else if (end < start)
    msg = "Partition Start address exceeds end address.";
  else if (i > 0 && start <= m_part_end[i - 1])
    msg = "Partition overlap.";
  if (msg != nullptr) ErrorRaise(ERR_SETTING, __LINE__, File(), msg);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::ProgramSelect() {
  // The file keeps the count of the last job that used a partition.
  if (m_num_partitions > 0) m_file.max_partitions = m_num_partitions;
  // The page ECC covers the first 512 bytes of the page.
  if (m_page_size_bytes < kSectorBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, File(), "BB table page of %u bytes has no room for its ECC sector",
                static_cast<unsigned>(m_page_size_bytes));
    return;
  }
  PartitionsSelect();
  m_api_p->BlockSelectApply();
}

// Blocks past the device (a Length beyond the partition) are never named.
void BBMgr_GMPF_NFC_IMX_ECC_BBT::PartitionsSelect() {
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::int32_t j = 0; j < m_num_partitions; ++j) {
    const std::uint64_t start = m_part_start[j];
    if (start == PART_UNUSED) continue;
    for (std::uint64_t b = start; b < start + m_part_length[j] && b < m_dev_blocks; ++b)
      m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Mapping and reports

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  DebugRead();
  MapBlocks();
  DebugRead();
  if (m_file.alg_debug == 0) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (int s = 3; s >= 0; --s) {
    if (((active >> s) & 1) == 0) continue;
    for (std::int32_t j = 0; j < m_num_partitions; ++j) PrintPartitionTable(s, j);
  }
  if (m_mapped_lines)
    for (int s = 3; s >= 0; --s) PrintMappedBlocks(s);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Table page

void BBMgr_GMPF_NFC_IMX_ECC_BBT::TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) {
  std::uint8_t* buf = m_bbt_page_p[s];
  const std::size_t bytes = m_page_size_bytes;
  if (!m_bbt.SignatureWrite(buf, bytes, copy)) return;
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = list != nullptr ? ListedCount(static_cast<int>(s)) : 0;
  if (!m_bbt.MapWrite(buf, bytes, list, listed)) return;
  if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_size_bytes);
  NfcEccWrite(buf, RecordOffset());
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block + 1 != m_dev_blocks || page != 0) return;

  const unsigned char* image = data[0];
  if (image == nullptr || std::memcmp(image, kMainRecord, sizeof kMainRecord) != 0) {
    Log("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
    ErrorRaise(ERR_CONFIG, __LINE__, File(), "Bbt0 Signature not found in image.bin");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  const std::uint32_t n = RecordOffset();
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* buf = m_bbt_page_p[s];
    if (buf == nullptr) continue;
    std::memcpy(buf, image, m_page_size_bytes);
    std::memset(buf, 0xFF, n);
    TablePageBuild(s, Bbt2BitPage::COPY_MAIN);
  }
  for (unsigned s = 0; s < 4; ++s) data[s] = m_bbt_page_p[s];
}

// ---------------------------------------------------------------------------------------------
// Table style

int BBMgr_GMPF_NFC_IMX_ECC_BBT::PreProgBlockOf(std::uint32_t block, std::uint32_t* phys) {
  BlockNumTranslate(block, phys);
  Log("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", static_cast<int>(block));
  return static_cast<int>(block);
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(std::uint32_t, std::uint32_t* phys) {
  return PreProgBlockOf(m_dev_blocks - 1, phys);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::RecordTaken(unsigned, const std::uint8_t* rec) const {
  return std::memcmp(rec, kMainRecord, sizeof kMainRecord) == 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SocketTableAnalyze(int index, unsigned s, unsigned short* read) {
  std::uint8_t* buf = m_bbt_page_p[s];
  std::memset(buf, 0xFF, m_page_size_bytes);
  Flexmemcpy(buf, reinterpret_cast<unsigned char*>(read), m_page_size + m_spare_sz, 0);
  BBMgr_SwapEndian(buf, 0, nullptr, 0);
  if (!RecordTaken(s, buf + RecordOffset())) return;

  const std::uint32_t own = m_dev_blocks - Bbt2BitReadBack::TABLE_PAGES + static_cast<std::uint32_t>(index);
  const int shown = static_cast<int>(SocketNumChange(s + 1));
  if (m_file.alg_debug > 1)
    Log("BB-Signature found in device: %d  block: %d  index: %d", shown, static_cast<int>(own), index);
  // A table that lists its own block: the main table block is taken out of (level 1) or put
  // back into (level 2 and up) the erase and program selection.
  auto own_block = [&](unsigned, std::uint32_t b, std::uint32_t) {
    const int level = m_file.alg_debug;
    if (level == 0) return;
    const int on = level >= 2 ? 1 : 0;
    Log(on != 0 ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
        shown, static_cast<int>(b), index);
    m_api_p->BlockSelectSet(0, m_dev_blocks - 1, on);
    m_api_p->BlockSelectSet(1, m_dev_blocks - 1, on);
    m_api_p->BlockSelectApply();
  };
  if (m_bbt_info_p != nullptr) m_bbt.MapDecode(buf, m_page_size_bytes, s, m_bbt_info_p, m_dev_blocks, own, own_block);
  m_bbt_found_blk[s] = own;
  m_bbt_found_index = index;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (index == 0)
    Log("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, static_cast<unsigned>(m_page_size));
  DebugRead();
  if (index < 0 || index >= Bbt2BitReadBack::TABLE_PAGES || m_dev_blocks < 4) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    if (((active >> s) & 1) == 0 || pages[s] == nullptr || m_bbt_page_p[s] == nullptr) continue;
    SocketTableAnalyze(index, s, pages[s]);
  }
  return ReadOnAfter();
}
