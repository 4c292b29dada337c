// Gbbm22MgmtBlocks: six management blocks, the seven page images and their page tables.
#include "bbm/reserve/Gbbm22MgmtBlocks.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

namespace {

using G = GbbmMapBlocks;
using K = Gbbm22MgmtBlocks;

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

const unsigned char kXsrSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
constexpr std::uint32_t kXsrVersion = 0x11000;

// 512 main words on an 8-bit bus: one page image per page.
const G::SmallRow kSmall8[] = {
    {0, 0, G::TO_END, G::SMALL_FF_COMMON, 0},
    {1, 0, G::TO_END, G::SMALL_FF_COMMON, 0},
    {2, 0, 1, G::SMALL_KIND, G::KIND_ULOCKPCH},
    {2, 2, 3, G::SMALL_FF, 0},
    {2, 4, G::TO_END, G::SMALL_KIND, G::KIND_UNLOCKED_MAP},
    {4, 0, 1, G::SMALL_KIND, G::KIND_LOCKPCHD},
    {4, 2, 3, G::SMALL_KIND, G::KIND_PARTITION},
    {4, 4, G::TO_END, G::SMALL_KIND, G::KIND_LOCKED_MAP},
};

// 512 main words on a 16-bit bus: a page image's first sector twice, then its spare.
const G::SmallRow kSmall16[] = {
    {0, 0, G::TO_END, G::SMALL_FF_COMMON, 0},
    {1, 0, G::TO_END, G::SMALL_FF_COMMON, 0},
    {2, 0, 0, G::SMALL_KIND_TWICE, G::KIND_ULOCKPCH},
    {2, 1, 1, G::SMALL_FF, 0},
    {2, 2, 3, G::SMALL_KIND_TWICE, G::KIND_UNLOCKED_MAP},
    {2, 4, G::TO_END, G::SMALL_FF_COMMON, 0},
    {4, 0, 0, G::SMALL_KIND_TWICE, G::KIND_LOCKPCHD},
    {4, 1, 1, G::SMALL_KIND_TWICE, G::KIND_PARTITION},
    {4, 2, 3, G::SMALL_KIND_TWICE, G::KIND_LOCKED_MAP},
    {4, 4, G::TO_END, G::SMALL_FF_COMMON, 0},
};

using namespace gbbm_rows;
// The piece of `kind` with the inverted code of sector `sector` of `ecc_kind`.
constexpr G::PieceSrc Ecc(std::uint8_t kind, std::uint8_t ecc_kind, std::uint8_t sector = 0) {
  return {G::PIECE_ECC, kind, ecc_kind, sector};
}
// Page 1 of a UPCB or LPCB: map sectors 0, 0, 1, 1 with their codes.
constexpr G::LargeRow MapPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 1, 1, G::LARGE_BUILT, false, {Sec(kind, 0), Sec(kind, 0), Sec(kind, 1), Sec(kind, 1)},
          {Ecc(kind, kind, 0), Ecc(kind, kind, 0), Ecc(kind, kind, 1), Ecc(kind, kind, 1)}};
}
constexpr G::LargeRow kLpcbPage0{4, 0, 0, G::LARGE_BUILT, false,
                                 {Sec(G::KIND_LOCKPCHD), Sec(G::KIND_LOCKPCHD), Sec(G::KIND_PARTITION),
                                  Sec(G::KIND_PARTITION)},
                                 {Ecc(G::KIND_LOCKPCHD, G::KIND_LOCKPCHD), Ecc(G::KIND_LOCKPCHD, G::KIND_LOCKPCHD),
                                  Ecc(G::KIND_PARTITION, G::KIND_PARTITION),
                                  Ecc(G::KIND_PARTITION, G::KIND_PARTITION)}};

// 1,024 main words (on a 16-bit bus).
const G::LargeRow kLarge1024[] = {
    Lead(0),
    Lead(1),
    {2, 0, 0, G::LARGE_BUILT, false, {Sec(G::KIND_ULOCKPCH), Sec(G::KIND_ULOCKPCH), kSecFF, kSecFF},
     {Ecc(G::KIND_ULOCKPCH, G::KIND_ULOCKPCH), Ecc(G::KIND_ULOCKPCH, G::KIND_ULOCKPCH), kPieceFF, kPieceFF}},
    MapPage(2, G::KIND_UNLOCKED_MAP),
    kLpcbPage0,
    MapPage(4, G::KIND_LOCKED_MAP),
};

// 2,048 main words (on an 8-bit bus).
const G::LargeRow kLarge2048[] = {
    Lead(0),
    Lead(1),
    {2, 0, 0, G::LARGE_BUILT, false,
     {Sec(G::KIND_ULOCKPCH), Sec(G::KIND_ULOCKPCH), Sec(K::KIND_EPIA), Sec(K::KIND_EPIA)},
     {Ecc(G::KIND_ULOCKPCH, G::KIND_ULOCKPCH), Ecc(G::KIND_ULOCKPCH, G::KIND_ULOCKPCH),
      Ecc(G::KIND_ULOCKPCH, K::KIND_EPIA), Ecc(G::KIND_ULOCKPCH, K::KIND_EPIA)}},
    {3, 0, 0, G::LARGE_BUILT, false,
     {Sec(K::KIND_ULOCKPCH_2), Sec(K::KIND_ULOCKPCH_2), Sec(K::KIND_EPIA), Sec(K::KIND_EPIA)},
     {Ecc(G::KIND_ULOCKPCH, K::KIND_ULOCKPCH_2), Ecc(G::KIND_ULOCKPCH, K::KIND_ULOCKPCH_2),
      Ecc(G::KIND_ULOCKPCH, K::KIND_EPIA), Ecc(G::KIND_ULOCKPCH, K::KIND_EPIA)}},
    MapPage(2, G::KIND_UNLOCKED_MAP),
    MapPage(3, G::KIND_UNLOCKED_MAP),
    kLpcbPage0,
    MapPage(4, G::KIND_LOCKED_MAP),
};

}  // namespace

Gbbm22MgmtBlocks::Gbbm22MgmtBlocks(BBM_CTOR_PARAMS, const char* file_name)
    : GbbmMapBlocks(BBM_CTOR_ARGS, file_name), m_data_width(data_width) {}

Gbbm22MgmtBlocks::~Gbbm22MgmtBlocks() {
  // The page images lie in the host's work space: not ours to free.
  if (m_page_img_in_work_space)
    for (auto& kind : m_page_img)
      for (auto& p : kind) p = nullptr;
}

std::uint32_t& Gbbm22MgmtBlocks::MgmtBlk(unsigned e, int d) {
  switch (e) {
    case 0:
    case 1: return m_rba_lead_blk[e][d];
    case 2: return m_first_UPCB_blk[d];
    case 3: return m_second_UPCB_blk[d];
    case 4: return m_first_LPCB_blk[d];
    default: return m_second_LPCB_blk[d];
  }
}

void Gbbm22MgmtBlocks::AssignmentDone(int d) {
  ose::dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", d, static_cast<int>(m_first_UPCB_blk[d]),
                 d, static_cast<int>(m_first_LPCB_blk[d]));
}

// ---------------------------------------------------------------------------------------------
// Keys and page images

void Gbbm22MgmtBlocks::KeysAfterUnlockedRead() {
  SFValueGetPrivate(m_spec_func_EPIA_id, &m_EPIA_id, __LINE__, m_file_name);
  SFValueGetPrivate(m_spec_func_EPIA_size, &m_EPIA_size, __LINE__, m_file_name);
  std::memset(m_EPIA_info, 0xFF, sizeof m_EPIA_info);
  EpiaTextRead(m_spec_func_EPIA_inf1, m_EPIA_info);
  EpiaTextRead(m_spec_func_EPIA_inf2, m_EPIA_info + EPIA_TEXT_BYTES);
}

void Gbbm22MgmtBlocks::EpiaTextRead(const char* key, unsigned char* field) {
  char* text = nullptr;
  if (m_api_p->SFStringGet(key, &text) == 0 || text == nullptr) return;
  // The text with its terminating zero; a longer one fills the field without it.
  const std::size_t length = strnlen(text, EPIA_TEXT_BYTES);
  std::memcpy(field, text, length < EPIA_TEXT_BYTES ? length + 1 : EPIA_TEXT_BYTES);
}

void Gbbm22MgmtBlocks::PageImagesAlloc() {
  const std::uint64_t need = std::uint64_t{PAGE_KINDS} * MAX_SOCKET_NUM * m_page_img_bytes;
  void* work = nullptr;
  const std::uint32_t offered = m_api_p->WorkSpaceGet(&work);
  if (work == nullptr || offered < need) {
    ErrorRaiseF(ERR_BBT_NO_MEMORY, __LINE__, m_file_name, "Work space of %u bytes too small (%llu needed)",
                static_cast<unsigned>(work == nullptr ? 0 : offered), static_cast<unsigned long long>(need));
    return;
  }
  unsigned char* at = static_cast<unsigned char*>(work);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    for (int kind = 0; kind < PAGE_KINDS; ++kind, at += m_page_img_bytes) m_page_img[kind][d] = at;
  m_page_img_in_work_space = true;
  // The build buffers and the 0xFF page; every page image filled with 0xFF.
  GbbmMapBlocks::PageImagesAlloc();
  PartRecordsBuild();
}

void Gbbm22MgmtBlocks::MapPageWrite(unsigned char* img, int d, std::uint32_t lower, std::uint32_t upper) const {
  const std::uint32_t sectors = UsesLargePageTable() ? MAP_SECTORS : 1;
  for (std::uint32_t k = 0; k < sectors; ++k)
    MapSectorWrite(img + SECTOR_BYTES * k, d, lower, upper, MAP_ENTRIES_PER_SECTOR * k);
}

void Gbbm22MgmtBlocks::EpiaPageWrite(unsigned char* img) const {
  PutLe32(img, m_EPIA_id);
  PutLe32(img + 4, m_EPIA_size);
  std::memcpy(img + 8, m_EPIA_info, SECTOR_BYTES - 8);
}

int Gbbm22MgmtBlocks::PCBBufferGenerate() {
  PartRecordsBuild();
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (int kind : {int{KIND_UNLOCKED_MAP}, int{KIND_LOCKED_MAP}, int{KIND_PARTITION}, int{KIND_EPIA}})
      std::memset(m_page_img[kind][d], 0xFF, m_page_img_bytes);
    if (m_bb_listed[d] > MapLimit()) {
      char line[96];
      std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                    static_cast<unsigned>(m_bb_listed[d]), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    SpareGeometryCheck();
    for (int kind = 0; kind < PAGE_KINDS; ++kind) {
      unsigned char* img = m_page_img[kind][d];
      std::memset(img, 0xFF, m_page_img_bytes);
      switch (kind) {
        case KIND_ULOCKPCH: PcbPageWrite(img, "ULOCKPCH", m_second_UPCB_blk[d]); break;
        case KIND_PARTITION: PartitionPageWrite(img, kXsrSignature, kXsrVersion, 0xFF); break;
        case KIND_LOCKPCHD: PcbPageWrite(img, "LOCKPCHD", m_second_LPCB_blk[d]); break;
        case KIND_UNLOCKED_MAP: MapPageWrite(img, d, m_UnlockedAreaStartBlk, m_usRBAStartNo); break;
        case KIND_LOCKED_MAP: MapPageWrite(img, d, 0, m_UnlockedAreaStartBlk); break;
        case KIND_ULOCKPCH_2: PcbPageWrite(img, "ULOCKPCH", m_first_UPCB_blk[d]); break;
        case KIND_EPIA: EpiaPageWrite(img); break;
        default: break;
      }
      SpareValuesWrite(img, static_cast<unsigned char>(kind));
    }
  }
  return result;
}

void Gbbm22MgmtBlocks::SpareValues512x16(unsigned char*, unsigned char* spare, unsigned char) {
  SpareMarks512x16(spare);
}

// ---------------------------------------------------------------------------------------------
// Management pages

void Gbbm22MgmtBlocks::MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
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
    case 1024: LargePageServe(kLarge1024, std::size(kLarge1024), e, page, mode, data, info); return;
    case 2048: LargePageServe(kLarge2048, std::size(kLarge2048), e, page, mode, data, info); return;
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
}
