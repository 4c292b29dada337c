// BBMgr_GBBM2_PIA_RFS121: the six-block plan with the three-block page set and the XSR partition page.
#include "bbm/reserve/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung GBBM2.2 For PIA File", 77, "..\\BBMgr_GBBM2_PIA_RFS121",
                    BBMgr_GBBM2_PIA_RFS121::Construct)

namespace {

using G = GbbmMapBlocks;

const unsigned char kXsrSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};

using namespace gbbm_rows;
constexpr G::LargeRow MapPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 1, 1, G::LARGE_BUILT, false, {Sec(kind), Sec(kind), Head(kind), Head(kind)},
          {Piece(kind), Piece(kind), Piece(kind), Piece(kind)}};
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

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BBM_CTOR_PARAMS) : Gbbm22MgmtBlocks(BBM_CTOR_ARGS, FILE_NAME) {
  ose::dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BBM_CTOR_PARAMS, const char* file_name)
    : Gbbm22MgmtBlocks(BBM_CTOR_ARGS, file_name), m_own_lines(false) {}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() {
  if (m_own_lines) ose::dbgprintf("BBMgr_GBBM2_PIA_RFS121: dtor\n");
}

const GbbmMapBlocks::LargeRow* BBMgr_GBBM2_PIA_RFS121::LargeRows(std::size_t& count) const {
  count = std::size(kLarge);
  return kLarge;
}

void BBMgr_GBBM2_PIA_RFS121::KeysFirstRead() {
  PartInfoReadGuarded(false);
  PartitionNumFromStarts();
}

void BBMgr_GBBM2_PIA_RFS121::PageImagesAlloc() {
  // Five page images a socket, from the free store.
  for (int kind = KIND_ULOCKPCH; kind <= KIND_LOCKED_MAP; ++kind)
    for (auto& p : m_page_img[kind])
      if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  GbbmMapBlocks::PageImagesAlloc();
  if (m_part_records == nullptr) m_part_records = new PartRecord[PART_ENTRIES_MAX]();
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(const unsigned char* data, unsigned char* ecc) const { EccPiaSector(data, ecc); }

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char kind) {
  unsigned char e[4];
  GetECC(page, e);
  spare[0] = spare[1] = 0xFF;
  if (kind > SpecialKindMax()) {
    ose::dbgprintf("special_block = %d\n", static_cast<int>(kind));
    ErrorRaise(ERR_CONFIG, __LINE__, m_file_name, "Not a special block.");
    return;
  }
  const unsigned char fields[14] = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], e[3], 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(spare + 2, fields, sizeof fields);
}

int BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate() {
  PartRecordsBuild();
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (int kind : {int{KIND_UNLOCKED_MAP}, int{KIND_LOCKED_MAP}, int{KIND_PARTITION}})
      std::memset(m_page_img[kind][d], 0xFF, m_page_img_bytes);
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
      std::memset(img, 0xFF, m_page_img_bytes);
      switch (kind) {
        case KIND_ULOCKPCH: PcbPageWrite(img, "ULOCKPCH", m_second_UPCB_blk[d]); break;
        case KIND_PARTITION: PartitionPageWrite(img, kXsrSignature, PartitionVersion(), 0xFF); break;
        case KIND_LOCKPCHD: PcbPageWrite(img, "LOCKPCHD", LockpchdBlock(d)); break;
        case KIND_UNLOCKED_MAP: MapSectorWrite(img, d, m_UnlockedAreaStartBlk, m_usRBAStartNo); break;
        case KIND_LOCKED_MAP: MapSectorWrite(img, d, LockedMapLower(), m_UnlockedAreaStartBlk); break;
        default: break;
      }
      SpareValuesWrite(img, static_cast<unsigned char>(kind));
    }
    FurtherPagesBuild(d);
  }
  return result;
}

void BBMgr_GBBM2_PIA_RFS121::MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode,
                                         unsigned char* data[4], ImagePageInfo& info) {
  if (m_page_size != 1024 && m_page_size != 2048) {
    Gbbm22MgmtBlocks::MgmtPageGet(e, page, mode, data, info);
    return;
  }
  if (e >= MgmtBlockCount()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (m_ImageBlkCount + e == 511) ose::dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(e));
  std::size_t count = 0;
  const LargeRow* rows = LargeRows(count);
  LargePageServe(rows, count, e, page, mode, data, info);
}
