// BBMgr_GBBM2: the three-block GBBM layout; the image from the UBA start, replacements from the RBA.
#include "bbm/reserve/BBMgr_GBBM2.h"

#include <iterator>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung GBBM2", 33, "..\\BBMgr_GBBM2", BBMgr_GBBM2::Construct)

namespace {

using G = GbbmMapBlocks;

const G::SmallRow kSmallPages[] = {
    {0, 0, 1, G::SMALL_KIND, G::KIND_ULOCKPCH},
    {0, 2, 3, G::SMALL_FF, 0},
    {0, 4, G::TO_END, G::SMALL_KIND, G::KIND_UNLOCKED_MAP},
    {2, 0, 1, G::SMALL_KIND, G::KIND_LOCKPCHD},
    {2, 2, 3, G::SMALL_IMAGE, 0},
    {2, 4, G::TO_END, G::SMALL_KIND, G::KIND_LOCKED_MAP},
};

constexpr G::SectorSrc kSecFF{G::SEC_FF, 0, 0};
constexpr G::SectorSrc kSecImage{G::SEC_IMAGE, 0, 0};
constexpr G::PieceSrc kPieceFF{G::PIECE_FF, 0, 0, 0};
constexpr G::PieceSrc kPieceImage{G::PIECE_IMAGE, 0, 0, 0};
constexpr G::SectorSrc Sec(std::uint8_t kind) { return {G::SEC_KIND, kind, 0}; }
constexpr G::SectorSrc Head(std::uint8_t kind) { return {G::SEC_HEADER, kind, 0}; }
constexpr G::PieceSrc Piece(std::uint8_t kind) { return {G::PIECE_KIND, kind, 0, 0}; }

const G::LargeRow kLargePages[] = {
    {0, 0, 0, G::LARGE_BUILT, false,
     {Sec(G::KIND_ULOCKPCH), Sec(G::KIND_ULOCKPCH), kSecFF, kSecFF},
     {Piece(G::KIND_ULOCKPCH), Piece(G::KIND_ULOCKPCH), kPieceFF, kPieceFF}},
    {0, 1, 1, G::LARGE_BUILT, false,
     {Sec(G::KIND_UNLOCKED_MAP), Sec(G::KIND_UNLOCKED_MAP), Head(G::KIND_UNLOCKED_MAP), Head(G::KIND_UNLOCKED_MAP)},
     {Piece(G::KIND_UNLOCKED_MAP), Piece(G::KIND_UNLOCKED_MAP), Piece(G::KIND_UNLOCKED_MAP),
      Piece(G::KIND_UNLOCKED_MAP)}},
    {2, 0, 0, G::LARGE_BUILT, true,
     {Sec(G::KIND_LOCKPCHD), Sec(G::KIND_LOCKPCHD), kSecImage, kSecImage},
     {Piece(G::KIND_LOCKPCHD), Piece(G::KIND_LOCKPCHD), kPieceImage, kPieceImage}},
    {2, 1, 1, G::LARGE_BUILT, false,
     {Sec(G::KIND_LOCKED_MAP), Sec(G::KIND_LOCKED_MAP), Head(G::KIND_LOCKED_MAP), Head(G::KIND_LOCKED_MAP)},
     {Piece(G::KIND_LOCKED_MAP), Piece(G::KIND_LOCKED_MAP), Piece(G::KIND_LOCKED_MAP), Piece(G::KIND_LOCKED_MAP)}},
};

}  // namespace

BBMgr_GBBM2::BBMgr_GBBM2(BBM_CTOR_PARAMS) : GbbmMapBlocks(BBM_CTOR_ARGS, FILE_NAME), m_data_width(data_width) {}

BBMgr_GBBM2::~BBMgr_GBBM2() { ose::dbgprintf("BBMgr_GBBM2: dtor\n"); }

void BBMgr_GBBM2::KeysAfterUbaRead() {
  // Required by the job's setting, not used by the layout.
  std::uint32_t unused = 0;
  SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, m_file_name);
  SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, m_file_name);
}

void BBMgr_GBBM2::MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  if (e >= MgmtBlockCount()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  switch (m_page_size) {
    case 512: SmallPageServe(kSmallPages, std::size(kSmallPages), e, page, mode, data, info); return;
    case 1024: LargePageServe(kLargePages, std::size(kLargePages), e, page, mode, data, info); return;
    case 2048:
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
}
