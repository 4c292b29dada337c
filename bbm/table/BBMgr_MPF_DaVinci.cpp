// BBMgr_MPF_DaVinci: the family's partitions without a table; in-place boot partitions and the
// kernel area.
#include "bbm/table/BBMgr_MPF_DaVinci.h"

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("MPF - Davinci", 284, "..\\BBMgr_MPF_DaVinci", BBMgr_MPF_DaVinci::Construct)

namespace {

// The boot signature in bytes 1 to 3 of page 0 of logical block 1.
constexpr unsigned char kKernelSignature[3] = {0xED, 0xAC, 0xA1};

}  // namespace

const GmpfBbtVariant BBMgr_MPF_DaVinci::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
    .flag_key = "Kernel Block #",
    .flag_default = 50,
    .writes_tables = false,
    .table_partition = GmpfBbtVariant::TABLE_PART_NONE,
    .not_used_line = GmpfBbtVariant::NOT_USED_DEBUG,
};

void BBMgr_MPF_DaVinci::MapPartition(int d, std::uint32_t j) {
  if (j >= 2) {
    GmpfBbtScheme::MapPartition(d, j);
    return;
  }
  const std::uint32_t bad = PartitionBadCount(d, j);
  const int shown = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1));
  if (bad >= m_part_size[j]) {
    Log("Not enough good blocks in partition %d on DUT%d \n", static_cast<int>(j), shown);
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
  }
  if (!PartitionAsserts(j)) return;
  // Every logical block keeps its own number (the map is the identity here); the bad blocks met
  // are only reported.
  if (m_debug_level <= 1) return;
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b < m_part_start[j] || b > m_part_end[j]) continue;
    Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", shown, static_cast<int>(j),
        static_cast<int>(k + 1), static_cast<int>(b), static_cast<int>(m_block_map[d][b]),
        static_cast<int>(m_part_end[j]));
  }
}

void BBMgr_MPF_DaVinci::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block >= m_kernel_block) return;

  // The blank check asks with a window that holds no image (its address all ones): there is no
  // signature to check in it.
  const bool image_data = info.beg_addr64 != ~std::uint64_t{0};
  if (block == 1 && page == 0 && data[0] != nullptr && image_data) {
    const unsigned char* p = data[0];
    const bool all_set = p[1] != 0 && p[2] != 0 && p[3] != 0;
    if (all_set && (p[1] != kKernelSignature[0] || p[2] != kKernelSignature[1] || p[3] != kKernelSignature[2])) {
      Log("Image does not have proper Signature- %2X %2X %2X %2X!", p[1], p[2], p[3], p[4]);
      ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "Signature missing in image.");
      return;
    }
  }
  // A kernel block bad on a socket is left out there (kernel blocks are in place, so the
  // logical number is the socket's block).
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!Listed(s, block)) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
    if (page == 0 && m_debug_level != 0)
      Log("Device bad block igored DUT %x block#: %x", static_cast<unsigned>(SocketNumChange(s + 1)),
          static_cast<unsigned>(block));
  }
}
