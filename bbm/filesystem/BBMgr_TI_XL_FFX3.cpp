// "TI X-Loader and FFX3.0": two skip-mapped boot partitions before a FlashFX 3.0 partition.
#include "bbm/filesystem/BBMgr_TI_XL_FFX3.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("TI X-Loader and FFX3.0", 141, "..\\BBMgr_TI_XL_FFX3", BBMgr_TI_XL_FFX3::Construct)

BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(BBM_CTOR_PARAMS)
    : FlashFxV3Layout(BBM_CTOR_ARGS, FILE_NAME),
      m_skip_map{},
      m_image1_pad(0),
      m_image2_pad(0),
      m_image1_start(0),
      m_image2_start(53),
      m_fs_start(165),
      m_image1_size(52),
      m_image2_size(56) {}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() {
  ose::dbgprintf("BBMgr_TI_XL_FFX3: dtor\n");
  for (auto& map : m_skip_map) {
    if (map != nullptr) m_api_p->HostBufFree(map);
    map = nullptr;
  }
}

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();

  m_image1_start = 0;
  m_image2_start = 53;
  m_fs_start = 165;
  m_image1_size = 52;
  m_image2_size = 56;
  std::uint32_t v = 0;
  if (m_api_p->SFValueGet(kImage1StartKey, &v) != 0) m_image1_start = v;
  if (m_api_p->SFValueGet(kImage2StartKey, &v) != 0) m_image2_start = v;
  if (m_api_p->SFValueGet(kFsStartKey, &v) != 0) m_fs_start = v;
  if (m_api_p->SFValueGet(kImage1SizeKey, &v) != 0) m_image1_size = v;
  if (m_api_p->SFValueGet(kImage2SizeKey, &v) != 0) m_image2_size = v;

  char line[96];
  std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_image1_start),
                static_cast<int>(m_image1_size));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_image2_start),
                static_cast<int>(m_image2_size));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
  m_api_p->EvtLogWrite(line);

  if (!(m_image1_start < m_image2_start && m_image2_start < m_fs_start)) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image 1 followed by 2 then File System");
    return;
  }
  // A code size beyond its partition would leave a negative padding.
  if (m_image1_size > m_image2_start - m_image1_start) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u exceeds its partition of %u blocks", kImage1SizeKey,
                m_image1_size, m_image2_start - m_image1_start);
    return;
  }
  if (m_image2_size > m_fs_start - m_image2_start) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u exceeds its partition of %u blocks", kImage2SizeKey,
                m_image2_size, m_fs_start - m_image2_start);
    return;
  }
  m_image1_pad = m_image2_start - m_image1_start - m_image1_size;
  m_image2_pad = m_fs_start - m_image2_start - m_image2_size;
  if (m_fs_start >= m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u is not below the device's %u blocks", kFsStartKey,
                m_fs_start, m_dev_blocks);
    return;
  }

  for (auto& map : m_skip_map) {
    if (map != nullptr) continue;
    map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(4 * m_dev_blocks));
    if (map == nullptr) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "No host memory for a skip map of %u blocks", m_dev_blocks);
      return;
    }
    std::memset(map, 0, 4 * std::size_t{m_dev_blocks});
  }

  for (std::uint32_t b = m_image1_start + m_image1_size; b < m_image2_start; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::uint32_t b = m_image2_start + m_image2_size; b < m_fs_start; ++b) m_api_p->BlockSelectSet(1, b, 0);

  if (!AreasSet()) return;
  if (m_rba_size < 2 || m_img_blocks < m_rba_size) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Image of %u blocks leaves no room for the reserved area of %u blocks and its two map blocks",
                m_img_blocks, m_rba_size);
    return;
  }
  m_uba_blocks = UserBlocks();
  if (m_fs_start >= m_uba_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u is not below the %u user blocks", kFsStartKey, m_fs_start,
                m_uba_blocks);
    return;
  }
  m_api_p->BlockSelectSet(1, m_uba_blocks, 1);
  m_api_p->BlockSelectSet(1, m_uba_blocks + 1, 1);
  m_api_p->BlockSelectApply();
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical < m_fs_start && logical < NumBlocksProgGet()) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_skip_map[s] != nullptr ? m_skip_map[s][logical] : logical;
    return;
  }
  FlashFxV3Layout::BlockNumTranslate(logical, phys);
}

bool BBMgr_TI_XL_FFX3::HasSpecialBBmark() { return BadBlockMgr::HasSpecialBBmark(); }
unsigned short* BBMgr_TI_XL_FFX3::GetSpecialBBmark() { return BadBlockMgr::GetSpecialBBmark(); }

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  unsigned failed_mask = 0;
  char line[128];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    std::uint32_t count1 = 0, count2 = 0, region0 = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t b = list[k].bad_blk_num;
      if (b < m_image1_start) ++region0;
      if (b <= m_image2_start)
        ++count1;
      else if (b <= m_fs_start)
        ++count2;
    }
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << s);
    const int dut = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    bool failed = true;
    if (count1 > m_image1_pad) {
      std::snprintf(line, sizeof line,
                    "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(count1), dut);
    } else if (count2 > m_image2_pad) {
      std::snprintf(line, sizeof line,
                    "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(count2), dut);
    } else if (region0 > 0) {
      // Blocks below image 1 are skip-mapped from block 0: a bad one there pushes them into image 1.
      std::snprintf(line, sizeof line, "Bad blocks below Image 1 would overlap Image 1 on DUT%d \n", dut);
    } else {
      failed = false;
    }
    if (!failed) continue;
    failed_mask |= 1u << s;
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0) stop = true;
  }
  if (stop) return true;
  // A socket already failed above is not reported again for the same blocks.
  const unsigned overrun = MapBlocks() & ~failed_mask;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((overrun & (1u << s)) == 0) continue;
    std::snprintf(line, sizeof line, "Boot image runs past its partition on DUT%d \n",
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1)));
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  return BMPBufferGenerate() || stop;
}

unsigned BBMgr_TI_XL_FFX3::MapBlocks() {
  unsigned overrun = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_skip_map[s];
    if (map == nullptr) continue;
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    auto bad = [&](std::uint32_t b) {
      for (std::uint32_t k = 0; k < n; ++k)
        if (list[k].bad_blk_num == b) return true;
      return false;
    };
    // Logical first..first + count - 1 onto the good blocks from `from` on, below `end`.
    auto run = [&](std::uint32_t first, std::uint32_t count, std::uint32_t from, std::uint32_t end) {
      std::uint32_t p = from;
      for (std::uint32_t l = first; l < first + count; ++l) {
        while (p < m_dev_blocks && bad(p)) ++p;
        if (p >= end) overrun |= 1u << s;
        map[l] = p < m_dev_blocks ? p : 0;
        ++p;
      }
    };
    for (std::uint32_t l = 0; l < m_fs_start; ++l) map[l] = 0;
    run(0, m_image1_start, 0, m_image1_start);
    run(m_image1_start, m_image1_size, m_image1_start, m_image2_start);
    run(m_image2_start, m_image2_size, m_image2_start, m_fs_start);
  }
  return overrun;
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
  const std::uint32_t main_bytes = m_mainarea_sz_bytes < m_bmp_len ? m_mainarea_sz_bytes : m_bmp_len;
  const std::uint32_t entries = flashfx::MapEntries(main_bytes);
  std::vector<std::uint32_t> map(entries > 0 ? entries : 1);
  const std::uint32_t p = m_dev_blocks - m_fs_start;
  const std::uint32_t q = static_cast<std::uint32_t>(std::uint64_t{3} * p / 128);
  const flashfx::MapPageHeader header{p - q, (m_page_size * m_pages_per_blk) & 0xFFFF, static_cast<std::uint16_t>(q)};
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    const flashfx::TopRunResult walk =
        flashfx::TopRunMapBuild(list, n, m_dev_blocks, m_rba_start, m_fs_start, true, map.data(), entries);
    m_bmp_blk[s] = walk.map_block;
    if (flashfx::SocketLimitsReport(m_api_p, s, m_bb_listed[s], m_blk_bad_max, m_rba_size, m_mainarea_sz_bytes,
                                    walk.reserve_short, walk.map_short))
      stop = true;
    flashfx::MapPagesWrite(m_bmp_buf[s], m_bmp_len, m_mainarea_sz_bytes, m_dev_word_size, header, map.data());
  }
  return stop;
}
