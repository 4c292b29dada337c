// PanBootAreaScheme: the shared walk of the PAN no-map boot-area schemes.
#include "bbm/reserve/PanBootAreaScheme.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"

namespace {
constexpr int kSelectProgram = 1;  // the host's program-and-verify selection
}  // namespace

PanBootAreaScheme::PanBootAreaScheme(BBM_CTOR_PARAMS, const BootRow* table, std::size_t rows, const char* file)
    : BadBlockMgr(BBM_CTOR_ARGS), m_boot_blks(0), m_rsv_blks(0), m_blk_map_p{}, m_file(file) {
  for (std::size_t r = 0; r < rows; ++r) {
    if (table[r][0] == page_size && table[r][1] == pages_per_blk) {
      m_boot_blks = table[r][2];
      m_rsv_blks = table[r][3];
      break;
    }
  }
  if (m_boot_blks == 0) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file, "Device with these parameters is not found in table");
    return;
  }
  // Identity maps until the first power-up builds them.
  for (auto& map : m_blk_map_p) {
    map = new std::uint32_t[m_boot_blks];
    for (std::uint32_t j = 0; j < m_boot_blks; ++j) map[j] = j;
  }
}

PanBootAreaScheme::~PanBootAreaScheme() {
  for (auto& map : m_blk_map_p) {
    delete[] map;
    map = nullptr;
  }
}

void PanBootAreaScheme::Initialize() {
  BadBlockMgr::Initialize();
  // A boot area larger than the device would translate into blocks the device lacks.
  if (m_boot_blks > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file, "Boot area of %u blocks exceeds the device's %u blocks", m_boot_blks,
                m_dev_blocks);
    return;
  }
  ReadSettings();
  for (std::uint32_t b = UsableBlocks(); b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();
}

void PanBootAreaScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_boot_blks || m_blk_map_p[0] == nullptr) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_file, "Logical block %u is outside the boot area of %u blocks", logical,
                m_boot_blks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_blk_map_p[s][logical];
}

std::uint32_t PanBootAreaScheme::NumBlocksProgGet() {
  const std::uint32_t usable = UsableBlocks();
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t PanBootAreaScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool PanBootAreaScheme::SocketFail(int s, const char* fmt, std::uint32_t count) {
  char line[96];
  std::snprintf(line, sizeof line, fmt, static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(count));
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
}

bool PanBootAreaScheme::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (ExcessCheck(s)) stop = true;
    MapBuild(s);
  }
  return stop;
}

void PanBootAreaScheme::MapBuild(int s) {
  std::uint32_t* map = m_blk_map_p[s];
  if (map == nullptr) return;
  const BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t count = list == nullptr ? 0 : m_bb_listed[s];
  if (count > m_bb_table_entries) count = m_bb_table_entries;
  const std::uint32_t usable = UsableBlocks();

  for (std::uint32_t j = 0; j < m_boot_blks; ++j) {
    map[j] = j;
    if (j >= usable) continue;
    std::uint32_t k = 0;
    while (k < count && list[k].bad_blk_num != j) ++k;
    if (k == count) continue;
    // The (k+1)-th good block counted down from the top of the boot area: the list is in
    // ascending order, so walking it from its end meets the bad blocks above the candidate
    // from the highest down. Signed, so that a walk down to block 0 is still below the reserve.
    std::int64_t c = std::int64_t{m_boot_blks} - 1 - k;
    for (std::uint32_t e = count; e-- > 0;) {
      const std::uint32_t b = list[e].bad_blk_num;
      if (b < m_boot_blks && std::int64_t{b} >= c) --c;
    }
    if (c < std::int64_t{usable}) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file, "Too many bad blocks in Device");
      return;
    }
    map[j] = static_cast<std::uint32_t>(c);
  }
}
