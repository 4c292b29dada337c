// Pantech H9: three fixed areas filled by skipping bad blocks, and the system block in the
// first eight pages of block 0 with each drive's skipped bad blocks.
#include "bbm/filesystem/BBMgr_PantechH9_Skip.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/ReedSolomonInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Pantech Bad Block Management", 118, "..\\BBMgr_PantechH9_Skip", BBMgr_PantechH9_Skip::Construct)

namespace {

constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kSpareBytes = 64;
constexpr std::uint32_t kMinBlocks = 1024;
constexpr std::uint32_t kSectorBytes = 512;

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

BBMgr_PantechH9_Skip::BBMgr_PantechH9_Skip(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_area_limit{384, 1024, 2047},
      m_sBootDMSSSize(0),
      m_sData1Size(0),
      m_sData2Size(0),
      m_blk_map_p{},
      m_sys_image_p{},
      m_sys_pages_p{},
      m_cur_image_p(nullptr),
      m_drive_count{} {}

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip() {
  ose::dbgprintf("BBMgr_PantechH9_Skip: dtor\n");
  FreeBuffers();
}

void BBMgr_PantechH9_Skip::FreeBuffers() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (void* p : {static_cast<void*>(m_sys_image_p[s]), static_cast<void*>(m_sys_pages_p[s]),
                    static_cast<void*>(m_blk_map_p[s])})
      if (p != nullptr) m_api_p->HostBufFree(p);
    m_sys_image_p[s] = nullptr;
    m_sys_pages_p[s] = nullptr;
    m_blk_map_p[s] = nullptr;
  }
  m_cur_image_p = nullptr;
}

void BBMgr_PantechH9_Skip::Initialize() {
  m_sBootDMSSSize = 0;
  m_sData1Size = 0;
  m_sData2Size = 0;
  m_api_p->SFValueGet(kBootDMSSSizeKey, &m_sBootDMSSSize);
  m_api_p->SFValueGet(kData1SizeKey, &m_sData1Size);
  m_api_p->SFValueGet(kData2SizeKey, &m_sData2Size);
  static const char* const kTooLarge[kDrives] = {"Too many bytes in Boot and DMSS Code", "Data 1 Size too large",
                                                 "Data 2 Size too large"};
  static const std::uint32_t kLargest[kDrives] = {384, 640, 1023};
  for (int d = 0; d < kDrives; ++d) {
    if (AreaSize(d) > kLargest[d]) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kTooLarge[d]);
      return;
    }
  }
  // The system pages and the areas are fixed: pages of 2,048 + 64 bytes, at least 1,024 blocks.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Page of %u + %u bytes is not the system block's 2048 + 64",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }
  if (m_dev_blocks < kMinBlocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Device of %u blocks is below the areas' %u blocks", m_dev_blocks,
                kMinBlocks);
    return;
  }
  // A drive record holds 507 entries; a socket may list up to m_blk_bad_max blocks.
  if (m_blk_bad_max > kDriveEntries) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Maximum of %u bad blocks exceeds the %u entries of a drive record",
                m_blk_bad_max, kDriveEntries);
    return;
  }
  // Area data at or beyond the programmable blocks would never be programmed.
  for (int d = 0; d < kDrives; ++d) {
    if (AreaSize(d) != 0 && std::uint64_t{AreaStart(d)} + AreaSize(d) > NumBlocksProgGet()) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kTooLarge[d]);
      return;
    }
  }
  m_area_limit[0] = 384;
  m_area_limit[1] = 1024;
  m_area_limit[2] = 2047;
  for (auto& map : m_blk_map_p) {
    if (map == nullptr) {
      map = static_cast<std::uint32_t*>(m_api_p->HostBufGet(4 * m_dev_blocks));
      if (map == nullptr) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: block map of %u blocks", m_dev_blocks);
        return;
      }
    }
    std::memset(map, 0xFF, 4 * std::size_t{m_dev_blocks});
  }
  // The unused tail of each area, up to the device's last block.
  for (int d = 0; d < kDrives; ++d) {
    const std::uint32_t last = m_area_limit[d] - 1 < m_dev_blocks - 1 ? m_area_limit[d] - 1 : m_dev_blocks - 1;
    for (std::uint32_t b = AreaStart(d) + AreaSize(d); b <= last; ++b) m_api_p->BlockSelectSet(1, b, 0);
  }
  m_api_p->BlockSelectSet(1, 0, 1);
  m_api_p->BlockSelectApply();
  BadBlockMgr::Initialize();
  ose::dbgprintf("Initialize Function Out\n");
}

std::uint32_t BBMgr_PantechH9_Skip::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_PantechH9_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_PantechH9_Skip::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks || m_blk_map_p[0] == nullptr) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %u beyond the block map of %u blocks", logical,
                m_blk_map_p[0] == nullptr ? 0 : m_dev_blocks);
    return;
  }
  // An unused logical block (an area tail) has no physical block on any socket.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_blk_map_p[s][logical];
}

void BBMgr_PantechH9_Skip::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                       unsigned char* data[4], ImagePageInfo& info) {
  if (std::uint64_t{block} * m_pages_per_blk + page >= std::uint64_t{m_pages_per_blk} * m_img_blocks ||
      block > NumBlocksProgGet() || page > m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  ose::dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
                 static_cast<int>(page));
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0 || page >= kSysPages) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    data[s] = m_sys_pages_p[s] == nullptr ? nullptr : m_sys_pages_p[s] + page * kSysPageBytes;
    if (data[s] != nullptr) HexDump(s, data[s]);
  }
}

void BBMgr_PantechH9_Skip::HexDump(int socket, const unsigned char* page) const {
  ose::dbgprintf("\n\n\n SKT num = %d\n\n", socket);
  for (std::uint32_t at = 0; at < kSysPageBytes; at += 16) {
    char line[16 * 3 + 16];
    int n = std::snprintf(line, sizeof line, "\n%08X :", static_cast<unsigned>(at));
    for (std::uint32_t k = 0; k < 16 && at + k < kSysPageBytes; ++k)
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X ", page[at + k]);
    ose::dbgprintf("%s", line);
  }
  ose::dbgprintf("\n");
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
  // The host asked to stop: the maps and system pages are not built.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  BMPBufferGenerate();
  return false;
}

void BBMgr_PantechH9_Skip::BMPBufferGenerate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    init_system_block(s);
    if (m_sys_image_p[s] == nullptr || m_sys_pages_p[s] == nullptr) return;
    fill_h9_system_parameters(s);
    MapBlocks(s);
    gen_nand_system_block_image(s);
  }
}

int BBMgr_PantechH9_Skip::getLogicalPartion(std::uint32_t block) const {
  if (block >= m_area_limit[1]) return 2;
  if (block >= m_area_limit[0]) return 1;
  return 0;
}

void BBMgr_PantechH9_Skip::add_bad_block(int drive, std::uint32_t block) {
  ose::dbgprintf("add_bad_block drive = %d, bad_block = %d\n", drive, static_cast<int>(block));
  // The record's room: never reached while a socket lists at most 507 blocks.
  if (m_cur_image_p == nullptr || m_drive_count[drive] >= kDriveEntries) return;
  unsigned char* record = m_cur_image_p + kDriveRecord0 + kDriveRecordBytes * static_cast<std::uint32_t>(drive);
  Put32(record + 12 + 4 * m_drive_count[drive], block * 16);
  ++m_drive_count[drive];
}

void BBMgr_PantechH9_Skip::MapBlocks(int socket) {
  ose::dbgprintf("MapBlocks Function In Socket Count = %d\n", socket);
  std::uint32_t* map = m_blk_map_p[socket];
  std::memset(map, 0xFF, 4 * std::size_t{m_dev_blocks});
  const BadBlkTable* list = m_bb_table_p[socket];
  std::uint32_t count = list == nullptr ? 0 : m_bb_listed[socket];
  if (count > m_bb_table_entries) count = m_bb_table_entries;
  std::uint32_t a = 0, i = 0;

  // Areas 0 and 1: the area's blocks in order, listed ones skipped, data past the area refused.
  for (int d = 0; d < 2; ++d) {
    std::uint32_t j = AreaStart(d);
    // Listed blocks below the area (in an earlier area's unused tail) are passed over, so that
    // the list position meets this area's bad blocks.
    while (a < count && list[a].bad_blk_num < j) ++a;
    i = AreaStart(d);
    for (std::uint32_t k = 0; k < AreaSize(d); ++k) {
      while (a < count && list[a].bad_blk_num == j) {
        add_bad_block(getLogicalPartion(j), j);
        ++a;
        ++j;
      }
      map[i++] = j++;
    }
    if (j > m_area_limit[d]) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Device Block in block map exceeds device FS start.");
      return;
    }
  }

  // Area 2: every block up to the programmable count, runs of listed blocks skipped.
  std::uint32_t j = m_area_limit[1];
  for (i = m_area_limit[1]; i < NumBlocksProgGet(); ++i) {
    for (bool listed = true; listed;) {
      listed = false;
      for (std::uint32_t k = a; k < count; ++k) {
        if (list[k].bad_blk_num == j) {
          listed = true;
          break;
        }
      }
      if (listed) {
        add_bad_block(getLogicalPartion(j), j);
        ++j;
      }
    }
    map[i] = j++;
  }

  for (int d = 0; d < kDrives; ++d)
    Put32(m_cur_image_p + kDriveRecord0 + kDriveRecordBytes * static_cast<std::uint32_t>(d) + 8, m_drive_count[d]);
}

void BBMgr_PantechH9_Skip::init_system_block(int socket) {
  if (m_sys_image_p[socket] == nullptr) {
    m_sys_image_p[socket] = static_cast<unsigned char*>(m_api_p->HostBufGet(kImageBytes));
    if (m_sys_image_p[socket] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: system image");
      return;
    }
  }
  if (m_sys_pages_p[socket] == nullptr) {
    m_sys_pages_p[socket] = static_cast<unsigned char*>(m_api_p->HostBufGet(kSysPagesBytes));
    if (m_sys_pages_p[socket] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: system pages");
      return;
    }
  }
  std::memset(m_sys_image_p[socket], 0xFF, kImageBytes);
  std::memset(m_sys_pages_p[socket], 0xFF, kSysPagesBytes);
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int socket) {
  unsigned char* img = m_sys_image_p[socket];
  m_cur_image_p = img;
  const std::size_t ver = std::strlen(m_OKNFS_SYS_VER) + 1;
  std::memcpy(img, m_OKNFS_SYS_VER, ver);
  std::memcpy(img + kVersionCopy, m_OKNFS_SYS_VER, ver);
  // Drive geometry words of the target's file system.
  static const std::uint32_t kFields[][2] = {{512, 3},          {516, 13},    {520, 11},    {528, 0x00010001},
                                             {532, 16},         {536, 6128},  {692, 0x00010001}, {696, 6144},
                                             {700, 10240},      {856, 0x00010001}, {860, 16384}, {864, 16384}};
  for (const auto& f : kFields) Put32(img + f[0], f[1]);
  for (int d = 0; d < kDrives; ++d) {
    unsigned char* record = img + kDriveRecord0 + kDriveRecordBytes * static_cast<std::uint32_t>(d);
    std::memcpy(record, m_nand_nfs_id, 8);
    Put32(record + 8, 0);
    std::memcpy(record + kDriveRecordBytes - 8, m_nand_nfs_id, 8);
    m_drive_count[d] = 0;
  }
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int socket) {
  const unsigned char* img = m_sys_image_p[socket];
  unsigned char* pages = m_sys_pages_p[socket];
  for (std::uint32_t p = 0; p < kSysPages; ++p) {
    for (std::uint32_t u = 0; u < kUnitsPerPage; ++u) {
      unsigned char in[pantech_h9_rs::kMessageBytes];
      std::memcpy(in, img + kMainBytes * p + kSectorBytes * u, kSectorBytes);
      std::memset(in + kSectorBytes, 0xFF, pantech_h9_rs::kMessageBytes - kSectorBytes);
      // Pages 0 and 1 carry bytes 2,000..2,003 of their chunk in unit 0's extra bytes.
      if (p < 2 && u == 0) std::memcpy(in + kSectorBytes, img + kMainBytes * p + 2000, 4);
      if (p < 2 && u == 3) std::memset(in + (2000 - 3 * kSectorBytes), 0xFF, 4);
      pantech_h9_rs::shm_gen_ecc520(in, pages + kSysPageBytes * p + kUnitBytes * u);
    }
  }
}
