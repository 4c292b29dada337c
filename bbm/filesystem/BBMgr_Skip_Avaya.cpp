// BBMgr_Skip_Avaya: the linear skip with contiguous QMP partitions and a BCH-protected
// partition head in page 0 of block 0.
#include "bbm/filesystem/BBMgr_Skip_Avaya.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/BchInstances.h"
#include "bbm/partition/QmpPartitionScheme.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip Avaya", 267, "..\\BBMgr_Skip_Avaya", BBMgr_Skip_Avaya::Construct)

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kNames[BBMgr_Skip_Avaya::HEAD_ENTRIES] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                                "k1",    "root0", "root1", "AvayaFS"};
constexpr std::uint32_t kEntryBytes = 28;

// A number in the target's own (big-endian) order; the head's 4-byte swap makes it little-endian.
void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

BBMgr_Skip_Avaya::BBMgr_Skip_Avaya(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS), m_blocksize(0), m_head_p(nullptr) {
  for (std::uint32_t k = 0; k < PARTITIONS; ++k) {
    m_part_start[k] = QmpPartitionScheme::PART_UNUSED;
    m_part_end[k] = QmpPartitionScheme::PART_UNUSED;
    m_part_length[k] = 0;
    m_part_size[k] = 0;
    m_part_pad[k] = 0;
  }
  for (auto& buf : m_page_buf_p) buf = nullptr;
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya() {
  for (auto& buf : m_page_buf_p) {
    if (buf != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(buf);
    buf = nullptr;
  }
  if (m_head_p != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(m_head_p);
  m_head_p = nullptr;
  ose::dbgprintf("BBMgr_Skip: dtor\n");
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_Avaya::Initialize() {
  BadBlockMgr::Initialize();
  GeometryCheck();

  QmpPartitionTable parts;
  parts.count = PARTITIONS;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  parts.gap = m_part_pad;
  qmp::KeyReadRule rule;
  rule.required = false;
  rule.end_check = qmp::KeyReadRule::END_NOT_CHECKED;
  qmp::PartitionKeysRead(*this, parts, QMP_KEYS_FORMATTED, FILE_NAME, {}, rule);
  // Pads that would wrap (partition 1 unset, holes, partitions out of order or overlapping)
  // are refused before any block leaves the selection.
  if (!qmp::PartitionLayoutCheck(*this, parts, FILE_NAME)) return;
  qmp::PaddingDeselect(*this, parts, true, true);

  m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
  ose::dbgprintf("m_blocksize = 0x%X\n", static_cast<unsigned>(m_blocksize));
  // Block 0 carries the head whatever the partitions say.
  m_api_p->BlockSelectSet(1, 0, 1);
  m_api_p->BlockSelectApply();

  ContiguityCheck();

  if (!HostBufOnce(m_head_p, HEAD_BUF_BYTES, FILE_NAME, __LINE__, kMsgNoMemory, 0, 4 * HEAD_BYTES)) return;
  for (auto& buf : m_page_buf_p)
    if (!HostBufOnce(buf, m_page_sz_bytes + PAGE_BUF_EXTRA, FILE_NAME, __LINE__, kMsgNoMemory, 0xFF, m_page_sz_bytes))
      return;
}

void BBMgr_Skip_Avaya::GeometryCheck() {
  if (m_mainarea_sz_bytes >= MAIN_BYTES_MIN && m_spare_sz_bytes >= SPARE_BYTES_MIN) return;
  ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
              "Page size not supported: main area %" PRIu32 " bytes, spare %" PRIu32
              " bytes (the partition head page needs at least %" PRIu32 " + %" PRIu32 ").",
              m_mainarea_sz_bytes, m_spare_sz_bytes, MAIN_BYTES_MIN, SPARE_BYTES_MIN);
}

void BBMgr_Skip_Avaya::ContiguityCheck() {
  for (std::uint32_t k = 0; k + 1 < PARTITIONS && m_part_start[k] != QmpPartitionScheme::PART_UNUSED; ++k) {
    const std::uint32_t next = m_part_start[k + 1];
    if (next == QmpPartitionScheme::PART_UNUSED || next - 1 == m_part_end[k]) continue;
    m_api_p->EvtLogWrite("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
    char line[96];
    std::snprintf(line, sizeof line, "Partition %d start %d not contiguous with Parition %d end %d\n",
                  static_cast<int>(k + 1), static_cast<int>(next), static_cast<int>(k),
                  static_cast<int>(m_part_end[k]));
    m_api_p->EvtLogWrite(line);
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Power-up: the heads

bool BBMgr_Skip_Avaya::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) GenerateHead();
  return stop;
}

void BBMgr_Skip_Avaya::GenerateHead() {
  if (m_head_p == nullptr || m_blocksize == 0) return;
  // Each entry's end block, and the first partition's start, through every socket's skip.
  std::uint32_t first[4];
  std::uint32_t last[HEAD_ENTRIES][4];
  BlockNumTranslate(m_part_start[0], first);
  for (std::uint32_t e = 0; e < HEAD_ENTRIES; ++e) BlockNumTranslate(m_part_end[e], last[e]);

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* head = m_head_p + s * HEAD_BYTES;
    std::memset(head, 0, HEAD_BYTES);
    PutBe32(head, MAGIC);
    PutBe32(head + 4, HEAD_ENTRIES);
    // Entry 0 starts at its translated first block; each later one right after the area of
    // the one before.
    std::uint32_t start_block = first[s];
    std::uint32_t start = start_block * m_blocksize;
    for (std::uint32_t e = 0; e < HEAD_ENTRIES; ++e) {
      unsigned char* entry = head + 8 + kEntryBytes * e;
      if (e > 0) start_block = start / m_blocksize;
      const std::uint32_t area = (last[e][s] - start_block + 1) * m_blocksize;
      PutBe32(entry, start);
      PutBe32(entry + 4, m_part_length[e] * m_blocksize);
      PutBe32(entry + 8, area);
      start += area;
    }
    SwapEndianBuff_4BYTE(head, HEAD_BYTES);
    for (std::uint32_t e = 0; e < HEAD_ENTRIES; ++e)
      std::memcpy(head + 8 + kEntryBytes * e + 12, kNames[e], std::strlen(kNames[e]));  // zero-filled above
  }
}

void BBMgr_Skip_Avaya::SwapEndianBuff_4BYTE(unsigned char* buffer, std::uint32_t length) {
  for (std::uint32_t i = 0; i + 4 <= length; i += 4) {
    std::swap(buffer[i], buffer[i + 3]);
    std::swap(buffer[i + 1], buffer[i + 2]);
  }
}

void BBMgr_Skip_Avaya::bch_ecc(const unsigned char* data, int length, unsigned char* parity, int m, int t) {
  skip_avaya_bch::bch_ecc(data, length, parity, m, t);
}

// ---------------------------------------------------------------------------------------------
// Page data

void BBMgr_Skip_Avaya::HeadPageBuild(int s) {
  unsigned char* page = m_page_buf_p[s];
  std::memset(page, 0xFF, m_page_sz_bytes);
  std::memcpy(page, m_head_p + s * HEAD_BYTES, HEAD_BYTES);
  unsigned char* spare = page + m_mainarea_sz_bytes;
  spare[1] = 0x85;
  spare[2] = 0x19;
  for (std::uint32_t j = 0; j < 4; ++j)
    bch_ecc(page + j * (m_mainarea_sz_bytes / 4), SECTOR_BYTES, spare + j * (m_spare_sz_bytes / 4) + PARITY_AT, 13, 8);
}

void BBMgr_Skip_Avaya::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0 || page != 0 || m_head_p == nullptr) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_page_buf_p[s] == nullptr) {
      data[s] = nullptr;
      continue;
    }
    HeadPageBuild(s);
    data[s] = m_page_buf_p[s];
  }
}
