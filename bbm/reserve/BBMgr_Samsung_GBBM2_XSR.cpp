// BBMgr_Samsung_GBBM2_XSR: the three-block GBBM layout with the XSR partition page.
#include "bbm/reserve/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung GBBM2 XSR", 262, "..\\BBMgr_Samsung_GBBM2_XSR", BBMgr_Samsung_GBBM2_XSR::Construct)

namespace {

using G = GbbmMapBlocks;

// The sector code of 1,024-word pages over the 128 words of a sector; the width is not used.
void ECC_GenM(unsigned char* ecc, unsigned int* words, unsigned char width) { ::ECC_GenM(ecc, words, width); }

const unsigned char kPartiSignature[8] = {'P', 'A', 'R', 'T', 'I', 0x00, 0x00, 0x00};
constexpr std::uint32_t kPartiVersion = 0x11000;

const G::SmallRow kSmall8[] = {
    {0, 0, 1, G::SMALL_KIND, G::KIND_ULOCKPCH},
    {0, 2, 3, G::SMALL_FF, 0},
    {0, 4, G::TO_END, G::SMALL_KIND, G::KIND_UNLOCKED_MAP},
    {2, 0, 1, G::SMALL_KIND, G::KIND_LOCKPCHD},
    {2, 2, 3, G::SMALL_KIND, G::KIND_PARTITION},
    {2, 4, G::TO_END, G::SMALL_KIND, G::KIND_LOCKED_MAP},
};

const G::SmallRow kSmall16[] = {
    {0, 0, 0, G::SMALL_KIND_TWICE, G::KIND_ULOCKPCH},
    {0, 1, 1, G::SMALL_FF, 0},
    {0, 2, 3, G::SMALL_KIND_TWICE, G::KIND_UNLOCKED_MAP},
    {0, 4, G::TO_END, G::SMALL_FF_COMMON, 0},
    {2, 0, 0, G::SMALL_KIND_TWICE, G::KIND_LOCKPCHD},
    {2, 1, 1, G::SMALL_KIND_TWICE, G::KIND_PARTITION},
    {2, 2, 3, G::SMALL_KIND_TWICE, G::KIND_LOCKED_MAP},
    {2, 4, G::TO_END, G::SMALL_FF_COMMON, 0},
};

using namespace gbbm_rows;
constexpr G::LargeRow MapPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 1, 1, G::LARGE_BUILT, false, {Sec(kind), Sec(kind), Head(kind), Head(kind)},
          {Piece(kind), Piece(kind), Piece(kind), Piece(kind)}};
}

const G::LargeRow kLarge[] = {
    {0, 0, 0, G::LARGE_BUILT, false, {Sec(G::KIND_ULOCKPCH), Sec(G::KIND_ULOCKPCH), kSecFF, kSecFF},
     {Piece(G::KIND_ULOCKPCH), Piece(G::KIND_ULOCKPCH), kPieceFF, kPieceFF}},
    MapPage(0, G::KIND_UNLOCKED_MAP),
    {2, 0, 0, G::LARGE_BUILT, false,
     {Sec(G::KIND_LOCKPCHD), Sec(G::KIND_LOCKPCHD), Sec(G::KIND_PARTITION), Sec(G::KIND_PARTITION)},
     {Piece(G::KIND_LOCKPCHD), Piece(G::KIND_LOCKPCHD), Piece(G::KIND_PARTITION), Piece(G::KIND_PARTITION)}},
    MapPage(2, G::KIND_LOCKED_MAP),
};

}  // namespace

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(BBM_CTOR_PARAMS)
    : GbbmMapBlocks(BBM_CTOR_ARGS, FILE_NAME), m_data_width(data_width) {
  ose::dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
}

BBMgr_Samsung_GBBM2_XSR::~BBMgr_Samsung_GBBM2_XSR() { ose::dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

void BBMgr_Samsung_GBBM2_XSR::KeysFirstRead() {
  ose::dbgprintf("OK1\n");
  PartInfoReadGuarded(true);
  ose::dbgprintf("OK1\n");
  PartitionNumFromStarts();
}

void BBMgr_Samsung_GBBM2_XSR::PageImagesAlloc() {
  for (auto& p : m_page_img[KIND_PARTITION])
    if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  GbbmMapBlocks::PageImagesAlloc();
  if (m_part_records == nullptr) m_part_records = new PartRecord[PART_ENTRIES_MAX]();
}

int BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate() {
  PartRecordsBuild();
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* part = m_page_img[KIND_PARTITION][d];
    std::memset(m_page_img[KIND_UNLOCKED_MAP][d], 0xFF, m_page_img_bytes);
    std::memset(m_page_img[KIND_LOCKED_MAP][d], 0xFF, m_page_img_bytes);
    std::memset(part, 0x00, m_mainarea_sz_bytes);
    std::memset(part + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    if (m_bb_listed[d] > MAP_ENTRIES_PER_SECTOR) {
      char line[96];
      std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                    static_cast<unsigned>(m_bb_listed[d]), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    SpareGeometryCheck();
    for (int kind = KIND_ULOCKPCH; kind <= KIND_LOCKED_MAP; ++kind) {
      unsigned char* img = m_page_img[kind][d];
      if (kind != KIND_PARTITION) std::memset(img, 0xFF, m_page_img_bytes);
      switch (kind) {
        case KIND_ULOCKPCH: PcbPageWrite(img, "ULOCKPCH", m_UPCB_blk[1][d]); break;
        case KIND_PARTITION: PartitionPageWrite(img, kPartiSignature, kPartiVersion, 0x00); break;
        case KIND_LOCKPCHD: PcbPageWrite(img, "LOCKPCHD", m_LPCB_blk[d]); break;
        case KIND_UNLOCKED_MAP: MapSectorWrite(img, d, m_UnlockedAreaStartBlk, m_usRBAStartNo); break;
        case KIND_LOCKED_MAP:
          MapSectorWrite(img, d, 0, m_UnlockedAreaStartBlk);
          img[2] = 0x00;  // FE FC 00 00
          break;
        default: break;
      }
      SpareValuesWrite(img, static_cast<unsigned char>(kind));
    }
  }
  return result;
}

void BBMgr_Samsung_GBBM2_XSR::SectorCodesWrite(unsigned char* page) const {
  unsigned int words[SECTOR_BYTES / 4];
  for (std::uint32_t s = 0; s < 4; ++s) {
    EccGenMWordsFromSector(page + SECTOR_BYTES * s, words);
    unsigned char e[3];
    ECC_GenM(e, words, 0);
    unsigned char* at = page + LARGE_MAIN_BYTES + PIECE_BYTES * s + 8;
    at[0] = e[1];
    at[1] = e[0];
    at[2] = 0xFF;
    at[3] = e[2];
  }
}

void BBMgr_Samsung_GBBM2_XSR::MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  if (e >= MgmtBlockCount()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (m_ImageBlkCount + e == 511) ose::dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(e));
  switch (m_page_size) {
    case 512:
      if (m_dev_width_bits == 8)
        SmallPageServe(kSmall8, std::size(kSmall8), e, page, mode, data, info);
      else
        SmallPageServe(kSmall16, std::size(kSmall16), e, page, mode, data, info);
      return;
    case 1024: break;
    case 2048:
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
  const LargeRow* row = LargePageServe(kLarge, std::size(kLarge), e, page, mode, data, info);
  // Only built pages are touched: the shared 0xFF page keeps its bytes (an all-0xFF sector's
  // code is FF FF FF, so it holds its codes already).
  if (row == nullptr || row->form != LARGE_BUILT) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_build_buf[d];
    if (e == 0 && page == 0) {
      // UPCB 1's second half: 01 F8 00 00 at bytes 4-7 of sectors 2 and 3, FE at byte 4 of
      // their pieces.
      static const unsigned char kMark[4] = {0x01, 0xF8, 0x00, 0x00};
      for (std::uint32_t s : {2u, 3u}) {
        std::memcpy(buf + SECTOR_BYTES * s + 4, kMark, sizeof kMark);
        buf[LARGE_MAIN_BYTES + PIECE_BYTES * s + 4] = 0xFE;
      }
    }
    SectorCodesWrite(buf);
  }
}
