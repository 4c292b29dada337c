// BBMgr_BH200_Broadcom: QMP partitions skipped in the processor's XOR-remapped address view.
#include "bbm/partition/BBMgr_BH200_Broadcom.h"

#include <algorithm>
#include <cinttypes>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("BroadCom XOR Remapping", 86, "..\\BBMgr_BH200_Broadcom", BBMgr_BH200_Broadcom::Construct)

const QmpVariant BBMgr_BH200_Broadcom::VARIANT{
    .file = FILE_NAME,
    .keys = QMP_KEYS_LITERAL,
    .deselect = QmpVariant::DESELECT_QMP,
    .page_rule = QmpVariant::PAGES_ANY,
    .mark_map = QmpVariant::MAP_NONE,
    .special_mark = QmpVariant::SPECIAL_MARK_NO,
    .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
    .dtor_line = nullptr,  // written by this class's destructor, before the view lists go back
};

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom() {
  ose::dbgprintf("BBMgr_BH200_Broadcom: dtor\n");
  for (auto& view : m_bb_view_p) {
    if (view != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(view);
    view = nullptr;
  }
}

std::uint32_t BBMgr_BH200_Broadcom::ViewToDevice(std::uint32_t view_block) const {
  const std::uint32_t b = BlockBytes();
  return ((view_block * b + m_dwStartOffset) ^ XOR_MASK) / b;
}

std::uint32_t BBMgr_BH200_Broadcom::DeviceToView(std::uint32_t device_block) const {
  const std::uint32_t b = BlockBytes();
  return (((device_block * b) ^ XOR_MASK) - m_dwStartOffset) / b;
}

void BBMgr_BH200_Broadcom::StartOffsetSet() {
  const std::uint64_t main_bytes = std::uint64_t{BlockBytes()} * m_dev_blocks;
  m_dwStartOffset = main_bytes <= 0x8000000 ? 0x18000000u : main_bytes <= 0x10000000 ? 0x10000000u : 0u;
}

void BBMgr_BH200_Broadcom::WindowCheck() {
  const std::uint64_t b = std::uint64_t{m_page_size} * m_dev_word_size * m_pages_per_blk;
  if (b == 0 || b > WINDOW_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Block size of %" PRIu64 " bytes does not fit the address window.",
                b);
    return;
  }
  const std::uint64_t limit = WINDOW_BYTES / b;
  for (std::uint32_t i = 0; i < PARTITIONS; ++i) {
    if (!IsPartitionUsed(i) || m_part_start[i] < limit) continue;
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Partition %u Start %" PRIu32 " lies beyond the address window (%" PRIu64 " blocks).", i + 1,
                m_part_start[i], limit);
    return;
  }
}

void BBMgr_BH200_Broadcom::Initialize() {
  BadBlockMgr::Initialize();
  PartitionKeysRead();
  PartitionLayoutCheck();
  WindowCheck();
  StartOffsetSet();
  ose::dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                 static_cast<unsigned>(m_dwStartOffset));
  ProgramSelectionSet();
  BlockTablesAlloc();
  for (auto& view : m_bb_view_p) {
    if (view != nullptr) continue;
    view = static_cast<BadBlkTable*>(m_api_p->HostBufGet(m_bb_table_entries * sizeof(BadBlkTable)));
    if (view == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, SpecialBBmarkMap::MSG_NO_MEMORY);
      return;
    }
  }
}

namespace {

// Points the sockets' bad-block lists at the view lists for the walk, and back again however
// the walk ends (its assertions raise).
class ViewListsInPlace {
 public:
  ViewListsInPlace(BadBlockMgr& scheme, BadBlockMgr::BadBlkTable* const view[4]) : scheme_(scheme) {
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
      saved_[d] = scheme.m_bb_table_p[d];
      scheme.m_bb_table_p[d] = view[d];
    }
  }
  ~ViewListsInPlace() {
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) scheme_.m_bb_table_p[d] = saved_[d];
  }
  ViewListsInPlace(const ViewListsInPlace&) = delete;
  ViewListsInPlace& operator=(const ViewListsInPlace&) = delete;

 private:
  BadBlockMgr& scheme_;
  BadBlockMgr::BadBlkTable* saved_[BadBlockMgr::MAX_SOCKET_NUM];
};

}  // namespace

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  StartOffsetSet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BadBlkTable* view = m_bb_view_p[d];
    const BadBlkTable* list = m_bb_table_p[d];
    if (view == nullptr || list == nullptr) continue;
    const std::uint32_t listed = std::min(m_bb_listed[d], m_bb_table_entries);
    for (std::uint32_t k = 0; k < listed; ++k) view[k] = BadBlkTable{DeviceToView(list[k].bad_blk_num), 0};
    // Device order is not view order; the walk needs the view list ascending.
    std::sort(view, view + listed,
              [](const BadBlkTable& a, const BadBlkTable& b) { return a.bad_blk_num < b.bad_blk_num; });
  }
  {
    ViewListsInPlace in_place(*this, m_bb_view_p);
    MapBlocks();
  }
  // The walk reached view blocks; the device holds them at their remapped blocks.
  for (std::uint32_t* table : m_log2phys_p) {
    if (table == nullptr) continue;
    for (std::uint32_t l = 0; l < m_dev_blocks; ++l)
      if (table[l] != NO_BLOCK) table[l] = ViewToDevice(table[l]);
  }
  return false;
}
