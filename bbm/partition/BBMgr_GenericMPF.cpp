// BBMgr_GenericMPF: QMP partitions in any order, the program selection rebuilt from the data
// blocks, and a fixed nine-entry special mark map.
#include "bbm/partition/BBMgr_GenericMPF.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("Generic Multiple Partition", 116, "..\\BBMgr_GenericMPF", BBMgr_GenericMPF::Construct)

namespace {

// Spare word 0 and 5 carry the mark; the end code in entry 6 (entries 7 and 8 are never read).
constexpr std::uint16_t kMarks[] = {0, 5};
constexpr QmpFixedMarkMap kMarkMap{9, kMarks, 2, 6, kMarks, 2, 6};

constexpr const char* kMsgStart = "Partition Start Address is invalid value.";
constexpr const char* kMsgLength = "Partition Length is invalid value.";

}  // namespace

const QmpVariant BBMgr_GenericMPF::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,  // not used: the selection is rebuilt as a whole
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_FIXED,
    .fixed_map = &kMarkMap,
    .special_mark = QmpVariant::SPECIAL_MARK_YES,  // narrowed by HasSpecialBBmark below
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = "BBMgr_GenericMPF: dtor\n",
};

void BBMgr_GenericMPF::Initialize() {
  BadBlockMgr::Initialize();
  BuildStampLog();
  PartitionKeysRead();
  PartitionSelectionSet();
  BlockTablesAlloc();
  MarkMapBuild();
}

bool BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= 512 && QmpPartitionScheme::HasSpecialBBmark(); }

void BBMgr_GenericMPF::BuildStampLog() {
  char line[96];
  std::snprintf(line, sizeof line, "Generic Multiple Partition was built on %s %s", __DATE__, __TIME__);
  m_api_p->EvtLogWrite(line);
}

bool BBMgr_GenericMPF::PartitionStartLengthCheck(const BadBlockMgr& mgr, std::uint32_t start, std::uint32_t length,
                                                 const char* file) {
  const std::uint64_t dev = mgr.m_dev_blocks;
  if (static_cast<std::int32_t>(start) < 0 || start > dev) {
    qmp::Raise(mgr, ERR_SETTING, __LINE__, file, kMsgStart);
    return false;
  }
  // In 64 bits: a Length that wraps Start + Length past 2^32 is beyond the device too.
  const std::uint64_t data_end = std::uint64_t{start} + length;
  if (static_cast<std::int32_t>(start + length) < 0 || data_end > dev) {
    qmp::Raise(mgr, ERR_SETTING, __LINE__, file, kMsgLength);
    return false;
  }
  return true;
}

// The walk places each partition within its own range, so a partition may sit anywhere on the
// device. Two layouts it cannot place are refused besides the Start and Length checks: data
// longer than the partition's range (image blocks selected but never mapped) and partitions
// sharing blocks (two logical blocks landing on one physical block). A used partition whose
// End is 0xFFFFFFFF is left to the walk's assertion at power-up.
void BBMgr_GenericMPF::PartitionSelectionSet() { PartitionSelectionBuild(*this, Partitions(), FILE_NAME); }

void BBMgr_GenericMPF::PartitionSelectionBuild(BadBlockMgr& mgr, const QmpPartitionTable& parts, const char* file,
                                               std::uint32_t also_selected) {
  char msg[160];
  FlashProgAPI* api = mgr.m_api_p;
  for (std::uint32_t b = 0; b < mgr.m_dev_blocks; ++b) api->BlockSelectSet(1, b, 0);
  if (also_selected < mgr.m_dev_blocks) api->BlockSelectSet(1, also_selected, 1);
  for (std::uint32_t i = 0; i < parts.count; ++i) {
    const std::uint32_t start = parts.start[i];
    const std::uint32_t end = parts.end[i];
    const std::uint32_t length = parts.length[i];
    if (start == PART_UNUSED) continue;
    if (!PartitionStartLengthCheck(mgr, start, length, file)) return;
    const std::uint64_t data_end = std::uint64_t{start} + length;
    const unsigned n = i + 1;
    if (end != PART_UNUSED) {
      if (length > 0 && start > end) {
        std::snprintf(msg, sizeof msg,
                      "Partition Start address exceeds end address: partition %u Start %" PRIu32 ", End %" PRIu32 ".",
                      n, start, end);
        qmp::Raise(mgr, ERR_SETTING, __LINE__, file, msg);
        return;
      }
      if (start <= end && length > parts.size[i]) {
        std::snprintf(msg, sizeof msg,
                      "Partition length exceeds partition size: partition %u Length %" PRIu32 ", Size %" PRIu32 ".", n,
                      length, parts.size[i]);
        qmp::Raise(mgr, ERR_SETTING, __LINE__, file, msg);
        return;
      }
      for (std::uint32_t j = 0; j < i; ++j) {
        if (parts.start[j] == PART_UNUSED || parts.end[j] == PART_UNUSED) continue;
        if (parts.start[j] > parts.end[j] || start > end) continue;  // an empty range shares nothing
        if (start <= parts.end[j] && parts.start[j] <= end) {
          std::snprintf(msg, sizeof msg,
                        "Partition overlap: partition %u (blocks %" PRIu32 " to %" PRIu32 ") and partition %u (blocks %" PRIu32
                        " to %" PRIu32 ").",
                        j + 1, parts.start[j], parts.end[j], n, start, end);
          qmp::Raise(mgr, ERR_SETTING, __LINE__, file, msg);
          return;
        }
      }
    }
    for (std::uint32_t b = start; b < data_end; ++b) api->BlockSelectSet(1, b, 1);
  }
  api->BlockSelectApply();
}
