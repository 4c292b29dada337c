// GmpfBbtScheme: partitions, selection, maps, mark map, reports and the table page of the
// generic multiple-partition table family.
#include "bbm/table/GmpfBbtScheme.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

namespace {

constexpr const char* kKeyDebug = "Debug Messages in Eventlog";

constexpr const char* kMsgEndBeyondDevice = "Partition End Address exceeds device size.";
constexpr const char* kMsgStartAboveEnd = "Partition Start address exceeds end address.";
constexpr const char* kMsgLengthAboveSize = "Partition length exceeds partition size.";
constexpr const char* kMsgOverlap = "Partition overlap.";
constexpr const char* kMsgWrongBlock = "Wrong Block # Passed In";

// Socket failure address and value of a table partition without a block for the main table.
constexpr std::uint16_t kTooManyBadValue = 0x4444;

// Turns a socket index into its bit of a socket mask, so index 2 gives 4. TablePartitionMap uses
// it to fail one socket without touching the others.
constexpr unsigned kSocketMask(int d) { return 1u << d; }

}  // namespace

// The reference members are second names for storage in the engine and in m_read_back, not copies,
// so a write through either name is seen through both. Members are built in declaration order, not
// in the order of this list: m_read_back must stay declared before the references bound to it, and
// m_gmpf before m_bbt, because TableLayout() reads the variant while m_bbt is being built.
GmpfBbtScheme::GmpfBbtScheme(BBM_CTOR_PARAMS, const GmpfBbtVariant& variant)
    : QmpPartitionScheme16(BBM_CTOR_ARGS, variant.engine),
      m_part_bad_count(m_part_bad_cnt),
      m_block_map(m_log2phys_p),
      m_special_bbmark_p(m_bbmark_map_p),
      m_bbt_info_p(m_read_back.m_bbt_info_p),
      m_bbt_found_index(m_read_back.m_bbt_found_index),
      m_bbt_found_blk(m_read_back.m_bbt_found_blk),
      m_bbt_enabled(variant.flag_default),
      m_gmpf(&variant),
      m_bbt(TableLayout()) {
  m_read_back.m_dev_blocks = m_dev_blocks;
}

// The buffers go back through the host interface that supplied them, so without m_api_p nothing
// can be returned. Each pointer is cleared after its release; m_bbt_info_p is a name for the field
// in m_read_back, which is destroyed later and then already holds null.
GmpfBbtScheme::~GmpfBbtScheme() {
  if (m_api_p == nullptr) return;
  for (auto& page : m_bbt_page_p) {
    if (page != nullptr) m_api_p->HostBufFree(page);
    page = nullptr;
  }
  if (m_bbt_info_p != nullptr) m_api_p->HostBufFree(m_bbt_info_p);
  m_bbt_info_p = nullptr;
}

// Runs during construction, so it may use only the device sizes of the base and the variant. Each
// reserved range is an offset and a length that the map has to keep clear of.
Bbt2BitPage::Layout GmpfBbtScheme::TableLayout() const {
  const GmpfBbtVariant& v = *m_gmpf;
  Bbt2BitPage::Layout l;
  l.dev_blocks = m_dev_blocks;
  l.main_bytes = m_mainarea_sz_bytes;
  l.page_bytes = m_page_size_bytes;
  l.placement = v.placement;
  l.signature_offset = v.signature_offset;
  l.signature_bytes = v.signature_bytes;
  l.file = v.engine.file;
  if (v.page_ecc != nullptr) {
    // Zero steps stands for every whole 512-byte step: a 2112-byte page has 4, which reserves 12
    // bytes from ecc_offset. Initialize and PageEccWrite repeat this rule, and all three must
    // agree or the ECC would be written outside the reserved range.
    const std::uint32_t steps = v.ecc_steps != 0 ? v.ecc_steps : m_page_size_bytes / 512;
    l.reserved.push_back({v.ecc_offset, std::size_t{3} * steps});
  }
  for (std::uint32_t k = 0; k < v.num_reserved; ++k) l.reserved.push_back(v.reserved[k]);
  // The map stays in the main area.
  if (v.map_in_main_area && m_mainarea_sz_bytes < m_page_size_bytes)
    l.reserved.push_back({m_mainarea_sz_bytes, std::size_t{m_page_size_bytes} - m_mainarea_sz_bytes});
  return l;
}

// The limit is the size of m_msg_buf even when m_log_buf_p points elsewhere, so a replacement
// buffer needs at least 100 bytes. Longer lines are cut to 99 characters, and each call overwrites
// the previous line.
void GmpfBbtScheme::Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(m_log_buf_p, sizeof m_msg_buf, fmt, args);
  va_end(args);
  m_api_p->EvtLogWrite(m_log_buf_p);
}

// ---------------------------------------------------------------------------------------------
// Initialize

void GmpfBbtScheme::SettingsRead() {
  // The flag keeps the constructor's value when the job does not set it.
  m_api_p->SFValueGet(m_gmpf->flag_key, &m_bbt_enabled);
  m_debug_level = 1;
  m_api_p->SFValueGet(kKeyDebug, &m_debug_level);
}

// The order matters: the flag must be read before the table decision, the partitions before
// ProgramSelect, and the block tables must exist before they are filled with the identity. Each
// early return leaves the later steps undone, so no selection or map is set up after a failed
// check.
void GmpfBbtScheme::Initialize() {
  const GmpfBbtVariant& v = *m_gmpf;
  SettingsRead();
  if (v.build_fmt != nullptr)
    Log(v.build_fmt, __DATE__, __TIME__, static_cast<int>(m_bbt_enabled), static_cast<int>(m_debug_level));
  BadBlockMgr::Initialize();

  // A device whose map would run into the signature record, the page ECC or the spare area, or
  // whose ECC steps lie beyond the page, cannot carry this member's table.
  const bool tables = v.writes_tables &&
                      !(v.table_partition == GmpfBbtVariant::TABLE_PART_UNLESS_BBT_ENABLED && m_bbt_enabled != 0);
  if (tables) {
    // Kept in 64 bits so that 512 * steps cannot wrap and slip under the page size.
    const std::uint64_t steps = v.ecc_steps != 0 ? v.ecc_steps : m_page_size_bytes / 512;
    if (v.page_ecc != nullptr && 512 * steps > m_page_size_bytes) {
      ErrorRaiseF(ERR_SETTING, __LINE__, File(), "BB table page of %u bytes has no room for its ECC steps",
                  static_cast<unsigned>(m_page_size_bytes));
      return;
    }
    if (!m_bbt.LayoutCheck()) return;
  }

  // Buffers from an earlier call are kept, so a repeated Initialize does not leak them. When one
  // request fails, those already obtained stay in the array for the destructor to release.
  for (auto& page : m_bbt_page_p) {
    if (page != nullptr) continue;
    page = static_cast<std::uint8_t*>(m_api_p->HostBufGet(m_page_size_bytes));
    if (page == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, File(), MSG_NO_MEMORY);
      return;
    }
  }
  if (!ReadBackInfoAndPartitionsSet()) return;
  ProgramSelect();

  BlockTablesAlloc();
  for (std::uint32_t* map : m_block_map)
    if (map != nullptr)
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  FamilyMarkMapBuild();
}

// Checked as each partition is read, in this order; comparisons unsigned. A partition not used
// followed by a used one fails the overlap test, so the used partitions are 1 to
// m_num_partitions without gaps.
void GmpfBbtScheme::PartitionKeysReadNotify(std::uint32_t i) {
  const std::uint32_t start = m_part_start[i];
  const std::uint32_t end = m_part_end[i];
  // Only End decides whether the checks are skipped. A partition with a Start but no End therefore
  // passes here, which is why later steps test block numbers against the device again.
  if (end == PART_UNUSED) return;
  const char* msg = nullptr;
  // Only the first failing test is reported, and each test relies on those before it: End - Start
  // + 1 is formed only once End is known not to be below Start. With Start 0 and End 99 the size
  // is 100, so a Length of 101 fails. End is inclusive, so after an End of 99 the next Start must
  // be at least 100.
  if (end >= m_dev_blocks)
    msg = kMsgEndBeyondDevice;
  else if (end < start)
    msg = kMsgStartAboveEnd;
  else if (end - start + 1 < m_part_length[i])
    msg = kMsgLengthAboveSize;
  else if (i > 0 && start <= m_part_end[i - 1])
    msg = kMsgOverlap;
  if (msg != nullptr) ErrorRaise(ERR_SETTING, __LINE__, File(), msg);
}

int GmpfBbtScheme::TablePartitionGet() const {
  switch (m_gmpf->table_partition) {
    case GmpfBbtVariant::TABLE_PART_NONE:
      return NO_TABLE_PARTITION;
    case GmpfBbtVariant::TABLE_PART_UNLESS_BBT_ENABLED:
      if (m_bbt_enabled != 0) return NO_TABLE_PARTITION;
      break;
    case GmpfBbtVariant::TABLE_PART_LAST_USED:
      break;
  }
  // m_num_partitions is the highest used index plus one, so 3 partitions give index 2. Without any
  // partition the answer is NO_TABLE_PARTITION, which matches no index in the callers' loops.
  return m_num_partitions > 0 ? m_num_partitions - 1 : NO_TABLE_PARTITION;
}

// Blocks past the device (a used partition whose End is left all ones) are never named.
void GmpfBbtScheme::ProgramSelect() {
  // The block arithmetic below is done in 64 bits, since Start + Length could wrap in 32 bits and
  // end the loop too early.
  const std::uint64_t dev = m_dev_blocks;
  // Everything is taken out first, so blocks outside the partitions and the spare blocks within
  // them stay unselected. Only the program selection, number 1, is changed here.
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  const int table = TablePartitionGet();
  for (std::int32_t j = 0; j < m_num_partitions; ++j) {
    const std::uint32_t start = m_part_start[j];
    const std::uint64_t length = m_part_length[j];
    if (start == PART_UNUSED) continue;
    if (j == table) {
      // The table partition from its End downwards.
      const std::uint64_t end = m_part_end[j];
      // The spare blocks of this partition lie at its low end, so that its last blocks are
      // selected. With End 1023 and Length 1000, blocks 1023 down to 24 go in; a data partition
      // with Start 0 and the same Length takes 0 to 999. The test k <= end keeps end - k from
      // going below zero.
      for (std::uint64_t k = 0; k < length && k <= end; ++k)
        if (end - k < dev) m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(end - k), 1);
    } else {
      for (std::uint64_t b = start; b < std::uint64_t{start} + length && b < dev; ++b)
        m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(b), 1);
    }
  }
  m_api_p->BlockSelectApply();
}

// 64 entries whatever the page size; no host memory: no map; on 8-bit 512-byte pages only
// byte 5 carries the mark.
void GmpfBbtScheme::FamilyMarkMapBuild() {
  using Map = SpecialBBmarkMap;
  Map::BuildSpec spec{MARK_MAP_ENTRIES, Map::READ_OFFSET_FIRST, MSG_BAD_WIDTH, File()};
  spec.no_buffer = Map::NO_BUFFER_NO_MAP;
  spec.x8_small_page_only_5 = true;
  Map::Build(*this, m_special_bbmark_p, spec);
}

// ---------------------------------------------------------------------------------------------
// Mapping

bool GmpfBbtScheme::ReadBackInfoAndPartitionsSet() {
  // Taken once and kept on later calls, with its contents: one byte per device block, in which
  // each socket has its own bit. BB_InitialHandleBBMark is what clears it again for a new
  // read-back.
  if (m_bbt_info_p == nullptr) {
    m_bbt_info_p = static_cast<std::uint8_t*>(m_api_p->HostBufGet(m_dev_blocks));
    if (m_bbt_info_p == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, File(), MSG_NO_MEMORY);
      return false;
    }
    std::memset(m_bbt_info_p, 0, m_dev_blocks);
  }
  m_read_back.m_dev_blocks = m_dev_blocks;

  PartitionKeysRead();
  // The last used index decides, not the number of used entries. A gap would still be counted, so
  // the loops over m_num_partitions test Start for PART_UNUSED themselves.
  m_num_partitions = 0;
  for (std::uint32_t i = 0; i < PARTITIONS; ++i)
    if (m_part_start[i] != PART_UNUSED) m_num_partitions = static_cast<std::int32_t>(i + 1);
  return true;
}

bool GmpfBbtScheme::Listed(int d, std::uint32_t b) const {
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k)
    if (list[k].bad_blk_num == b) return true;
  return false;
}

// Counts listed blocks from Start to End, both included. The stored count is replaced rather than
// added to, so counting again is harmless; TablePartitionMap and PrintPartitionTable read it
// later.
std::uint32_t GmpfBbtScheme::PartitionBadCount(int d, std::uint32_t j) {
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  std::uint32_t bad = 0;
  for (std::uint32_t k = 0; k < listed; ++k)
    if (list[k].bad_blk_num >= m_part_start[j] && list[k].bad_blk_num <= m_part_end[j]) ++bad;
  m_part_bad_count[d][j] = bad;
  return bad;
}

bool GmpfBbtScheme::PartitionAsserts(std::uint32_t j) {
  if (m_part_end[j] >= m_dev_blocks) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, File(), "assert failed: endPart<m_dev_blocks");
    return false;
  }
  // Start is unsigned, so the cast makes any value from 0x80000000 upwards count as negative,
  // including the all-ones value of an unset key.
  if (static_cast<std::int32_t>(m_part_start[j]) < 0) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, File(), "assert failed: logBlock>=0");
    return false;
  }
  return true;
}

void GmpfBbtScheme::MapSocket(int d) {
  std::uint32_t* map = m_block_map[d];
  if (map == nullptr) return;
  // Starting from the identity discards the result of an earlier mapping and gives blocks outside
  // the used partitions an entry that points to themselves. The counts are cleared for the same
  // reason, since unused partitions are not visited below.
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  for (auto& count : m_part_bad_count[d]) count = 0;
  for (std::int32_t j = 0; j < m_num_partitions; ++j)
    if (m_part_start[j] != PART_UNUSED) MapPartition(d, static_cast<std::uint32_t>(j));
}

void GmpfBbtScheme::MapPartition(int d, std::uint32_t j) {
  if (static_cast<int>(j) != TablePartitionGet()) {
    // A data partition: counted, checked, asserted and walked by the engine.
    PartitionWalk(d, j);
    return;
  }
  // The count must come first, because TablePartitionMap reports the stored number when it finds
  // no usable block.
  PartitionBadCount(d, j);
  ShortageCheck(d, j);
  TablePartitionMap(d, j);
}

void GmpfBbtScheme::TablePartitionMap(int d, std::uint32_t j) {
  const std::uint32_t start = m_part_start[j];
  const std::uint32_t end = m_part_end[j];
  const std::uint32_t count = m_part_bad_count[d][j];
  const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1));
  auto too_many = [&] {
    Log("Too many bad (%d) blocks in partition %d on DUT%d", static_cast<int>(count), static_cast<int>(j), shown);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(kSocketMask(d)), count, kTooManyBadValue);
  };
  // The table partition needs at least two blocks: an End equal to Start is answered with the
  // failure line and a failed socket before the bad-block list is looked at.
  if (end <= start) {
    too_many();
    return;
  }
  // Reached with an End that was left unset and so passed the checks at reading. Without this stop
  // the search would start beyond the device and could store such a number in the map.
  if (end >= m_dev_blocks) {
    ExcErrorMsg(ERR_ASSERT, __LINE__, File(), "assert failed: endPart<m_dev_blocks");
    return;
  }
  // The highest unlisted block of the partition; the search stops at its Start.
  std::uint32_t c = end;
  // With a partition of 1000 to 1023 and blocks 1023 and 1022 listed, c stops at 1021 and the last
  // logical block is mapped there. Comparing with Start before the decrement keeps c inside the
  // partition and prevents a wrap below block 0.
  while (Listed(d, c)) {
    if (c == start) {
      too_many();
      return;
    }
    --c;
  }
  m_block_map[d][m_dev_blocks - 1] = c;
  if (c != m_dev_blocks - 1) Log("Mapped socket: %d  BB/PP-table blocks to: %d ", shown, static_cast<int>(c));
}

bool GmpfBbtScheme::BadBlocksReadNotify() {
  // A stop from the base check ends the work before any mapping or report. Otherwise MapBlocks has
  // to run before the reports, because they print the counts and maps it fills.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  const unsigned active = ActiveDUTMaskGet();
  // Both reports run from the highest socket down. The partition table is limited to active
  // sockets, while the mapped blocks are asked for on all four and give no line where nothing is
  // listed.
  for (int s = 3; s >= 0; --s) {
    if (((active >> s) & 1) == 0) continue;
    for (std::int32_t j = 0; j < m_num_partitions; ++j) PrintPartitionTable(s, j);
  }
  for (int s = 3; s >= 0; --s) PrintMappedBlocks(s);
  return false;
}

void GmpfBbtScheme::PrintPartitionTable(int socket, int partition) {
  if (partition < 0 || partition >= static_cast<int>(PARTITIONS)) return;
  // Written before the test for an unused partition, so the column titles appear once per socket
  // even when partition 0 is not used.
  if (partition == 0) Log("Skt P StartB EndB Size BB");
  if (m_part_start[partition] == PART_UNUSED) return;
  Log("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(static_cast<std::uint32_t>(socket) + 1)),
      static_cast<unsigned>(partition), static_cast<int>(m_part_start[partition]),
      static_cast<int>(m_part_end[partition]), static_cast<int>(m_part_length[partition]),
      static_cast<int>(m_part_bad_count[socket][partition]));
}

void GmpfBbtScheme::PrintMappedBlocks(int socket) {
  if (socket < 0 || socket >= MAX_SOCKET_NUM) return;
  const BadBlkTable* list = m_bb_table_p[socket];
  const std::uint32_t* map = m_block_map[socket];
  const std::uint32_t listed = ListedCount(socket);
  const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(socket) + 1));
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    // The map is indexed by logical block, so the line tells where the logical block with the same
    // number as the bad one went. Without a map, or for a listed number beyond the device, the
    // block counts as unmoved and the map is not read.
    const std::uint32_t to = map != nullptr && b < m_dev_blocks ? map[b] : b;
    const bool moved = to != b;
    const GmpfBbtVariant::NOT_USED_E rule = m_gmpf->not_used_line;
    if (moved || rule == GmpfBbtVariant::NOT_USED_NEVER)
      Log("SKT:%d, Blocks mapped %d --> %d", shown, static_cast<int>(b), static_cast<int>(to));
    else if (rule == GmpfBbtVariant::NOT_USED_ALWAYS || m_debug_level > 1)
      Log("SKT:%d, Blocks mapped %d --> Not used", shown, static_cast<int>(b));
  }
}

// ---------------------------------------------------------------------------------------------
// Translation and page data

void GmpfBbtScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  // On a bad block number phys is left untouched, so callers must not rely on its contents after
  // the raise.
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_CONFIG, __LINE__, File(), kMsgWrongBlock);
    return;
  }
  // A socket without a map answers NO_BLOCK instead of the logical number.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_block_map[s] != nullptr ? m_block_map[s][logical] : NO_BLOCK;
}

void GmpfBbtScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  // Only page 0 of the last two logical blocks goes on, on a device of 1024 blocks those are 1022
  // and 1023. The sum is on the left because m_dev_blocks - 2 could wrap on a tiny unsigned value.
  if (block + 2 < m_dev_blocks || page != 0) return;
  Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
      static_cast<int>(m_page_size_bytes), static_cast<unsigned>(m_bbt_enabled));
  if (m_bbt_enabled != 0 || !m_gmpf->writes_tables) return;

  // Each socket has its own bad-block list, so the table pages differ and every active socket gets
  // its own buffer. Sockets skipped below keep the data pointer set by the base.
  mode = DATA_MODE_PER_DUT;
  // Buffers are refilled on each call, because they still hold the last table built or the last
  // page read back by BB_TableAnalyzeResult. Bytes that the later steps do not write stay at FF.
  for (std::uint8_t* buf : m_bbt_page_p)
    if (buf != nullptr) std::memset(buf, 0xFF, m_page_size_bytes);
  const unsigned active = ActiveDUTMaskGet();
  const Bbt2BitPage::COPY_E copy = Bbt2BitPage::CopyOf(m_dev_blocks, block);
  for (unsigned s = 0; s < 4; ++s) {
    if (((active >> s) & 1) == 0 || m_bbt_page_p[s] == nullptr) continue;
    TablePageBuild(s, copy);
    data[s] = m_bbt_page_p[s];
  }
  if (m_debug_level != 0 && data[0] != nullptr && m_page_size_bytes > 513)
    Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page), data[0][512],
        data[0][513]);
}

// The steps depend on their order: the record and map are written in plain byte order, then
// swapped, and the ECC comes last so that it covers the bytes as they stand in the finished page.
// When the record or the map is refused, the swap and ECC are not done.
void GmpfBbtScheme::TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) {
  std::uint8_t* buf = m_bbt_page_p[s];
  const std::size_t bytes = m_page_size_bytes;
  if (!m_bbt.SignatureWrite(buf, bytes, copy)) return;
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = list != nullptr ? ListedCount(static_cast<int>(s)) : 0;
  // Above level 1 the entries are written one by one so that each line can show the map byte just
  // after its own block was added. Block 1021 lies in table byte 255, field 1; PageByte turns the
  // table byte into its place in the page.
  if (m_debug_level > 1) {
    for (std::uint32_t k = 0; k < listed; ++k) {
      if (!m_bbt.MapWrite(buf, bytes, &list[k], 1)) return;
      const std::uint32_t b = list[k].bad_blk_num;
      Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
          static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(copy), static_cast<int>(b), b / 4,
          buf[m_bbt.LayoutGet().placement.PageByte(b / 4)], b % 4);
    }
  } else if (!m_bbt.MapWrite(buf, bytes, list, listed)) {
    return;
  }
  if (m_dev_word_size == 2 && m_gmpf->swap != GmpfBbtVariant::SWAP_NONE &&
      (m_gmpf->swap == GmpfBbtVariant::SWAP_X16 || m_api_p->HostOptionGet(8) == 0))
    SwapEndianBuff(buf, m_page_size_bytes);
  PageEccWrite(s);
}

void GmpfBbtScheme::PageEccWrite(unsigned s) {
  const GmpfBbtVariant& v = *m_gmpf;
  if (v.page_ecc == nullptr) return;
  std::uint8_t* buf = m_bbt_page_p[s];
  const std::uint32_t steps = v.ecc_steps != 0 ? v.ecc_steps : m_page_size_bytes / 512;
  // page_ecc receives the start of the page and an offset, not a pointer to the step. Step 2
  // covers bytes 1024 to 1535 and puts its 3 bytes at ecc_offset + 6. The target lies in the same
  // buffer, in the range TableLayout reserved.
  for (std::uint32_t k = 0; k < steps; ++k) v.page_ecc(buf, buf + v.ecc_offset + 3 * k, static_cast<int>(512 * k));
  if (m_debug_level != 0) {
    const std::uint8_t* e = buf + v.ecc_offset;
    Log("ecc-tbl0Check %X %X %X %X   %X %X %X", buf[0], buf[1], buf[2], buf[3], e[0], e[1], e[2]);
  }
}

void GmpfBbtScheme::SwapEndianBuff(unsigned char* buf, std::uint32_t bytes) {
  // An odd count loses its last byte, so 7 becomes 6, and 1 becomes 0 and skips the call.
  bytes &= ~1u;
  if (bytes != 0) BBMgr_SwapEndian(buf, bytes, nullptr, 16);
}

void GmpfBbtScheme::Flexmemcpy(unsigned char* dst, unsigned char* src, std::uint32_t words, unsigned char width) {
  FlexCopy(dst, src, words, width, File(), "Flexmemcpy Error\n");
}

// ---------------------------------------------------------------------------------------------
// Table style

int GmpfBbtScheme::GetPreProgBlock(std::uint32_t, std::uint32_t* phys) {
  return static_cast<int>(Bbt2BitReadBack::PreProgBlock(*this, phys));
}

bool GmpfBbtScheme::BB_InitialHandleBBMark() {
  // The found blocks stay: they are cleared at construction only.
  m_bbt_found_index = -1;
  // The buffer exists only after ReadBackInfoAndPartitionsSet has obtained it, so an earlier call
  // resets just the index.
  if (m_bbt_info_p != nullptr) std::memset(m_bbt_info_p, 0, m_dev_blocks);
  return true;
}

bool GmpfBbtScheme::BB_TableQueryPage(int index, int& block, int& page) {
  return Bbt2BitReadBack::TableQueryPage(m_dev_blocks, index, block, page);
}

bool GmpfBbtScheme::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  const GmpfReadBack* rb = m_gmpf->read_back;
  if (rb == nullptr) return false;
  // Indexes 0 to 3 cover the last four blocks in ascending order: 1020 to 1023 on a device of 1024
  // blocks.
  const int block = static_cast<int>(m_dev_blocks) - 4 + index;
  const bool dbg = rb->debug_channel;
  if (!dbg && m_debug_level != 0 && index == 0)
    Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", rb->prefix, index, static_cast<unsigned>(block),
        static_cast<unsigned>(m_page_size));
  if (!dbg && m_debug_level > 2 && index >= 0 && index < 10)
    Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", rb->prefix, index, static_cast<unsigned>(block),
        static_cast<unsigned>(m_page_size));
  if (index < 0 || index > 3 || pages == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* buf = m_bbt_page_p[s];
    if (((active >> s) & 1) == 0 || pages[s] == nullptr || buf == nullptr) continue;
    // The buffer is the one PageDataGet builds tables in, so its contents are lost here. Unpacking
    // and swapping must precede the signature test and the decoding, which both look at bytes in
    // page order.
    Flexmemcpy(buf, reinterpret_cast<unsigned char*>(pages[s]), 0, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    if (dbg && m_page_size_bytes > 513)
      ose::dbgprintf("%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n", rb->prefix,
                     static_cast<int>(s), static_cast<unsigned>(block), index, static_cast<unsigned>(m_page_size),
                     active, s, buf[512], buf[513]);
    else if (m_debug_level > 1 && m_page_size_bytes > 513)
      Log("%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", rb->prefix, static_cast<int>(s),
          static_cast<unsigned>(block), index, static_cast<unsigned>(m_page_size), active, s, buf[512], buf[513]);
    // A page without the signature changes nothing for its socket, so a table found at another
    // index stays recorded.
    if (!m_bbt.SignatureFound(buf, m_page_size_bytes)) continue;
    if (dbg)
      ose::dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", static_cast<int>(SocketNumChange(s + 1)),
                     block, index);
    else if (m_debug_level != 0)
      Log("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(SocketNumChange(s + 1)), block,
          index);
    // MapDecode hands over the field of the block being read instead of marking that block bad,
    // and the variant's rule then decides about its selection. The selection calls name no socket,
    // so a find on one socket changes the selection for the whole job.
    const auto own = [&](unsigned socket, std::uint32_t b, std::uint32_t table_byte) {
      const int shown = static_cast<int>(SocketNumChange(socket + 1));
      int on = 1;
      std::uint32_t target = m_dev_blocks - 1;
      switch (rb->own_block) {
        case GmpfReadBack::OWN_SELECT_SELF:
          target = static_cast<std::uint32_t>(block);
          m_api_p->BlockSelectSet(0, target, 1);
          m_api_p->BlockSelectSet(1, target, 1);
          m_api_p->BlockSelectApply();
          ose::dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", shown,
                         static_cast<int>(b), index);
          return;
        case GmpfReadBack::OWN_SELECT_LAST_WHEN_DEBUG:
          // Leaves before the common selection calls at the end, so at level 0 the earlier
          // selection stands.
          if (m_debug_level == 0) return;
          Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", shown,
              static_cast<int>(b), index);
          break;
        case GmpfReadBack::OWN_DESELECT_AT_1_SELECT_ABOVE:
          on = m_debug_level > 1 ? 1 : 0;
          // The printed offset advances by 16 for each 512 table bytes: table byte 600 gives 16 *
          // 1, shown in hex as 10.
          Log("BBmark found: s:%d b:%d i:%d ofst:%x, %s Erase & Program for BBTABLE block.", shown,
              static_cast<int>(b), index, 16 * (table_byte / 512), on != 0 ? "Enabling" : "Disabling");
          break;
      }
      m_api_p->BlockSelectSet(0, target, on);
      m_api_p->BlockSelectSet(1, target, on);
      m_api_p->BlockSelectApply();
    };
    if (m_bbt_info_p != nullptr)
      m_bbt.MapDecode(buf, m_page_size_bytes, s, m_bbt_info_p, m_dev_blocks, static_cast<std::uint32_t>(block), own);
    // Recorded even when there is no information buffer to decode into. A later index with a table
    // replaces an earlier one; the found block is kept per socket, but the found index is shared
    // by all sockets.
    m_bbt_found_blk[s] = static_cast<std::uint32_t>(block);
    m_bbt_found_index = index;
  }
  // True means that the index was handled, not that a table was found; m_bbt_found_index tells
  // that.
  return true;
}

bool GmpfBbtScheme::BB_GetBadBlockInfo(unsigned char* info) { return m_read_back.GetBadBlockInfo(m_api_p, info); }
