// BBMgr_QualcommMPF_21: partition count and data offset from the job, keys counted from 0, the
// data-range program selection and the fixed mark map of the QMP 2.1 layout.
#include "bbm/partition/BBMgr_QualcommMPF_21.h"

#include <cinttypes>
#include <new>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Qualcomm Multiple Partition v2.1", 115, "..\\BBMgr_QualcommMPF_21",
                    BBMgr_QualcommMPF_21::Construct)

namespace {
constexpr const char* kMsgNoMemory = "Malloc is not successful.";
}

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(BBM_CTOR_PARAMS, const QmpVariant& variant, MARK_POSITION_X16_E x16)
    : QmpPartitionScheme(BBM_CTOR_ARGS, variant), m_mark_x16(x16) {}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { PartitionArraysFree(); }

void BBMgr_QualcommMPF_21::Initialize() {
  BadBlockMgr::Initialize();
  Qmp21Initialize();
}

void BBMgr_QualcommMPF_21::Qmp21Initialize() {
  const char* file = Variant().file;
  SFValueGetPrivate(m_spec_func_max_partitions, &m_num_partitions, __LINE__, file);
  MaxPartitionsReadNotify();
  if (m_num_partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, file, "Image Error: Number of Partitions set to 0.");
    return;
  }
  // The columns grow with the count: more partitions than blocks can't be meant.
  if (m_num_partitions > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, file, "Invalid setting for \"%s\": %" PRIu32 " (the device has %" PRIu32 " blocks)",
                m_spec_func_max_partitions, m_num_partitions, m_dev_blocks);
    return;
  }
  SFValueGetPrivate(m_spec_func_data_offset, &m_data_offset, __LINE__, file);
  DataOffsetReadNotify();
  PartitionArraysAlloc();

  const std::uint64_t block_words = (std::uint64_t{m_page_size} + m_spare_sz) * m_pages_per_blk;
  if (block_words == 0 || m_data_offset % block_words != 0) {
    ErrorRaise(ERR_SETTING, __LINE__, file, "This algorithm only supports data beginning at a block offset.");
    return;
  }
  m_data_offset_blocks = static_cast<std::uint32_t>(m_data_offset / block_words);
  // An offset may reach past the device; the host's selection holds only the device's blocks.
  const std::uint32_t below_data = m_data_offset_blocks < m_dev_blocks ? m_data_offset_blocks : m_dev_blocks;
  for (std::uint32_t b = 0; b < below_data; ++b) m_api_p->BlockSelectSet(1, b, 0);

  PartitionKeysRead();
  DataFitCheck();
  ProgramSelectionSet();
  BlockTablesAlloc();
  MarkPositionMapBuild();
}

void BBMgr_QualcommMPF_21::PartitionArraysAlloc() {
  PartitionArraysFree();
  const std::uint32_t n = m_num_partitions;
  m_part_store = new (std::nothrow) std::uint32_t[std::size_t{n} * 8]();
  if (m_part_store == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, Variant().file, kMsgNoMemory);
    return;
  }
  m_part_start = m_part_store;
  m_part_end = m_part_store + n;
  m_part_length = m_part_store + 2 * std::size_t{n};
  m_part_size = m_part_store + 3 * std::size_t{n};
  QmpPartitionTable parts;
  parts.count = n;
  parts.start = m_part_start;
  parts.end = m_part_end;
  parts.length = m_part_length;
  parts.size = m_part_size;
  for (int d = 0; d < 4; ++d) {
    m_part_bad_cnt[d] = m_part_store + (4 + std::size_t(d)) * n;
    parts.bad_cnt[d] = m_part_bad_cnt[d];
  }
  for (std::uint32_t i = 0; i < n; ++i) m_part_start[i] = m_part_end[i] = PART_UNUSED;
  PartitionTableSet(parts, PartitionKeyTable{});
}

void BBMgr_QualcommMPF_21::PartitionArraysFree() {
  PartitionTableSet(QmpPartitionTable{}, PartitionKeyTable{});
  delete[] m_part_store;
  m_part_store = nullptr;
  m_part_start = m_part_end = m_part_length = m_part_size = nullptr;
  for (auto& counts : m_part_bad_cnt) counts = nullptr;
}

// The walk maps logical Start to End (MappedBlocksOf), so data blocks Start + offset to
// Start + offset + Length - 1 are mapped only while Length + offset fits. A partition whose
// offset pushes its last data blocks past what is mapped would have them selected and never
// mapped, so silently not programmed: refused here. Where the shortage check is signed, a
// Length beyond the Size is left to it (it fails every socket).
void BBMgr_QualcommMPF_21::DataFitCheck() {
  for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
    const std::uint32_t start = m_part_start[i];
    const std::uint32_t end = m_part_end[i];
    if (start == PART_UNUSED || end == PART_UNUSED || start > end) continue;
    const std::uint32_t size = m_part_size[i];
    const std::uint32_t length = m_part_length[i];
    if (length == 0 || (length > size && Variant().shortage_signed)) continue;
    if (std::uint64_t{length} + m_data_offset_blocks <= MappedBlocksOf(i)) continue;
    ErrorRaiseF(ERR_SETTING, __LINE__, Variant().file,
                "Partition %" PRIu32 " [%" PRIu32 ", %" PRIu32 "]: Length %" PRIu32 " and the data offset's %" PRIu32
                " blocks exceed the %" PRIu32 " blocks it maps.",
                i, start, end, length, m_data_offset_blocks, MappedBlocksOf(i));
    return;
  }
}

void BBMgr_QualcommMPF_21::MarkPositionMapBuild() {
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p != nullptr) return;  // built once for the life of the scheme
  const char* file = Variant().file;
  // Without a buffer from the host the scheme offers no map and StdNand uses its own mark.
  m_bbmark_map_p = Map::Alloc(*this, MARK_MAP_ENTRIES, Map::NO_BUFFER_NO_MAP, file, __LINE__);
  const std::uint32_t deflt = (m_page_size == 512 && m_dev_word_size == 1) ? 5 : 0;
  std::uint32_t position = deflt;
  m_api_p->SFValueGet(m_spec_func_bb_mark_position, &position);

  unsigned short code;
  std::uint32_t entry;
  std::uint32_t last_position;  // the largest position whose entry lies before the end code
  switch (m_dev_word_size) {
    case 1:
      code = Map::BBMARK_LOW_AND, entry = position, last_position = MARK_MAP_ENTRIES - 2;
      break;
    case 2:
      code = Map::BBMARK_WORD_AND;
      entry = m_mark_x16 == POSITION_HALVED ? position / 2 : position;
      last_position = m_mark_x16 == POSITION_HALVED ? 2 * (MARK_MAP_ENTRIES - 2) + 1 : MARK_MAP_ENTRIES - 2;
      break;
    default:
      ErrorRaise(ERR_SETTING, __LINE__, file, Map::MSG_BAD_WIDTH);
      return;
  }
  if (position > last_position) {
    ErrorRaiseF(ERR_SETTING, __LINE__, file, "Invalid setting for \"%s\": %" PRIu32 " (the mark map takes 0 to %" PRIu32 ")",
                m_spec_func_bb_mark_position, position, last_position);
    return;
  }
  if (m_bbmark_map_p == nullptr) return;
  m_bbmark_map_p[deflt] = code;
  m_bbmark_map_p[entry] = code;
}
