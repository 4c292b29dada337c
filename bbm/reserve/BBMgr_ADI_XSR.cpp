// BBMgr_ADI_XSR: a skipped boot area, then the six-block XSR layout at the blocks' own numbers.
#include "bbm/reserve/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("XSR with ADI solution", 172, "..\\BBMgr_ADI_XSR", BBMgr_ADI_XSR::Construct)

namespace {

using G = GbbmMapBlocks;
constexpr std::uint8_t kHeaderKind = BBMgr_ADI_XSR::KIND_MAP_HEADER;

using namespace gbbm_rows;
constexpr G::LargeRow MapPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 1, 1, G::LARGE_BUILT, false, {Sec(kind), Sec(kind), Sec(kHeaderKind), Sec(kHeaderKind)},
          {Piece(kind), Piece(kind), Piece(kHeaderKind), Piece(kHeaderKind)}};
}

const G::LargeRow kLarge[] = {
    Lead(0),
    Lead(1),
    {2, 0, 0, G::LARGE_BUILT, false, {Sec(G::KIND_ULOCKPCH), Sec(G::KIND_ULOCKPCH), kSecFF, kSecFF},
     {Piece(G::KIND_ULOCKPCH), Piece(G::KIND_ULOCKPCH), kPieceFF, kPieceFF}},
    MapPage(2, G::KIND_UNLOCKED_MAP),
    {4, 0, 0, G::LARGE_BUILT, false,
     {Sec(G::KIND_LOCKPCHD), Sec(G::KIND_LOCKPCHD), Sec(G::KIND_PARTITION), Sec(G::KIND_PARTITION)},
     {Piece(G::KIND_LOCKPCHD), Piece(G::KIND_LOCKPCHD), Piece(G::KIND_PARTITION), Piece(G::KIND_PARTITION)}},
    MapPage(4, G::KIND_LOCKED_MAP),
};

}  // namespace

BBMgr_ADI_XSR::BBMgr_ADI_XSR(BBM_CTOR_PARAMS) : BBMgr_GBBM2_PIA_RFS121(BBM_CTOR_ARGS, FILE_NAME) {}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR() {
  ose::dbgprintf("BBMgr_ADI_XSR: dtor\n");
  for (auto& p : m_page_img[KIND_MAP_HEADER]) p = nullptr;
  delete[] m_map_header_p;
  m_map_header_p = nullptr;
}

const GbbmMapBlocks::LargeRow* BBMgr_ADI_XSR::LargeRows(std::size_t& count) const {
  count = std::size(kLarge);
  return kLarge;
}

void BBMgr_ADI_XSR::KeysFirstRead() {
  ose::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
  m_partition_num = static_cast<std::uint8_t>(PartInfoReadGuarded(false));
  ose::dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void BBMgr_ADI_XSR::PageImagesAlloc() {
  if (m_map_header_p == nullptr) m_map_header_p = new unsigned char[m_page_img_bytes];
  for (auto& p : m_page_img[KIND_MAP_HEADER]) p = m_map_header_p;
  BBMgr_GBBM2_PIA_RFS121::PageImagesAlloc();
}

void BBMgr_ADI_XSR::Initialize() {
  std::uint32_t rba_size = 0;
  if (!ReserveAreaSet(rba_size)) return;
  SFValueGetPrivate(m_spec_func_boot_blocks, &m_dwBootLoaderBlks, __LINE__, m_file_name);
  char line[128];
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u m_dwBootLoaderBlks = %u",
                static_cast<unsigned>(m_usRBAStartNo), static_cast<unsigned>(m_usRBABlkAmount),
                static_cast<unsigned>(m_dwBootLoaderBlks));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);

  const std::uint64_t rba_end = std::uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
  const char* msg = nullptr;
  if (m_usRBABlkAmount != rba_size) {
    msg = "RBA block number does not match";
  } else if (m_img_blocks > m_dev_blocks) {
    msg = "Image blks exceed device blks";
  } else if (rba_end > m_dev_blocks) {
    msg = "RBA area exceeds device size.";
  } else if (m_UnlockedAreaStartBlk < BOOT_AREA_BLOCKS) {
    msg = "Start of second partition is below UBA start";
  } else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) {
    msg = "Start of second partition overlaps with RBA area";
  } else if (m_dwBootLoaderBlks > BOOT_AREA_BLOCKS - 1) {
    msg = "bootloader block size overlaps with XSR area";
  }
  if (msg != nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, m_file_name, msg);
    return;
  }
  // The management blocks are served at image blocks + e and translated from RBA start + e:
  // the two agree only for an image that ends where the RBA ends.
  if (m_img_blocks != rba_end) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "Image blks %u do not end with the RBA (start %u, %u blks)",
                static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_usRBAStartNo),
                static_cast<unsigned>(m_usRBABlkAmount));
    return;
  }
  m_ImageBlkCount = m_img_blocks - m_usRBABlkAmount;

  for (std::uint32_t b = m_dwBootLoaderBlks; b < BOOT_AREA_BLOCKS; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::uint32_t b = m_usRBAStartNo; b < m_usRBAStartNo + MgmtBlockCount(); ++b) m_api_p->BlockSelectSet(1, b, 1);
  for (std::uint32_t b = m_usRBAStartNo + MgmtBlockCount(); b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
}

void BBMgr_ADI_XSR::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= NumBlocksProgGet()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (logical < BOOT_AREA_BLOCKS) {
    // Skips the socket's bad blocks other than block 0, window by window.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      std::uint64_t p = logical, lower = 0;
      for (;;) {
        std::uint32_t add = 0;
        for (std::uint32_t i = 0; m_bb_table_p[d] != nullptr && i < m_bb_listed[d]; ++i) {
          const std::uint32_t b = m_bb_table_p[d][i].bad_blk_num;
          if (b != 0 && b >= lower && b <= p) ++add;
        }
        if (add == 0) break;
        lower = p + 1;
        p += add;
      }
      phys[d] = static_cast<std::uint32_t>(p);
    }
    return;
  }
  if (logical >= m_usRBAStartNo && logical < m_dev_blocks) {
    const std::uint32_t e = logical - m_usRBAStartNo;
    if (e >= MgmtBlockCount()) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = MgmtBlk(e, d);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    phys[d] = logical;
    if (logical >= m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, "effective block number exceeds device size");
      return;
    }
    for (std::uint32_t i = 0; m_bb_table_p[d] != nullptr && i < m_bb_listed[d]; ++i)
      if (m_bb_table_p[d][i].bad_blk_num == logical) {
        phys[d] = m_bb_table_p[d][i].bad_blk_aux;
        break;
      }
  }
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
  ose::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    std::uint32_t in_boot = 0;
    for (std::uint32_t i = 0; m_bb_table_p[d] != nullptr && i < m_bb_listed[d]; ++i)
      if (m_bb_table_p[d][i].bad_blk_num < BOOT_AREA_BLOCKS) ++in_boot;
    if (in_boot > BOOT_AREA_BLOCKS - m_dwBootLoaderBlks) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
                    2, static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d + 1))));
      if (SocketFail(d, line)) stop = true;
    }
  }
  if (stop) return true;
  return PCBBufferGenerate() != 0;
}

void BBMgr_ADI_XSR::FurtherPagesBuild(int) {
  std::memset(m_map_header_p, 0xFF, m_page_img_bytes);
  static const unsigned char kHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
  std::memcpy(m_map_header_p, kHeader, sizeof kHeader);
  SpareValuesWrite(m_map_header_p, KIND_MAP_HEADER);
}

void BBMgr_ADI_XSR::GetECC(const unsigned char* data, unsigned char* ecc) const {
  EccHiFfsAdiSector(data, ecc, m_dev_word_size);
}

void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char) {
  unsigned char e[3];
  GetECC(page, e);
  const unsigned char fields[15] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2],
                                    0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(spare, fields, sizeof fields);
}
