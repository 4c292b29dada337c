// BBMgr_GBBM2_UPCB: the three-block GBBM layout over image-borne management blocks.
#include "bbm/reserve/BBMgr_GBBM2_UPCB.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung GBBM2_UPCB", 28, "..\\BBMgr_GBBM2_UPCB", BBMgr_GBBM2_UPCB::Construct)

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

constexpr G::SectorSrc kSecImage{G::SEC_IMAGE, 0, 0};
constexpr G::PieceSrc kPieceImage{G::PIECE_IMAGE, 0, 0, 0};
constexpr G::SectorSrc Sec(std::uint8_t kind) { return {G::SEC_KIND, kind, 0}; }
constexpr G::SectorSrc Head(std::uint8_t kind) { return {G::SEC_HEADER, kind, 0}; }
constexpr G::PieceSrc Piece(std::uint8_t kind) { return {G::PIECE_KIND, kind, 0, 0}; }

constexpr G::LargeRow PcbPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 0, 0, G::LARGE_BUILT, true, {Sec(kind), Sec(kind), kSecImage, kSecImage},
          {Piece(kind), Piece(kind), kPieceImage, kPieceImage}};
}
constexpr G::LargeRow MapPage(std::uint8_t e, std::uint8_t kind) {
  return {e, 1, 1, G::LARGE_BUILT, false, {Sec(kind), Sec(kind), Head(kind), Head(kind)},
          {Piece(kind), Piece(kind), Piece(kind), Piece(kind)}};
}
constexpr G::LargeRow FfPages(std::uint8_t e) {
  return {e, 2, G::TO_END, G::LARGE_FF_COMMON, false, {}, {}};
}

const G::LargeRow kLargePages[] = {
    PcbPage(0, G::KIND_ULOCKPCH), MapPage(0, G::KIND_UNLOCKED_MAP), FfPages(0),
    PcbPage(1, G::KIND_ULOCKPCH), MapPage(1, G::KIND_UNLOCKED_MAP), FfPages(1),
    PcbPage(2, G::KIND_LOCKPCHD), MapPage(2, G::KIND_LOCKED_MAP),   FfPages(2),
};

}  // namespace

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(BBM_CTOR_PARAMS) : GbbmMapBlocks(BBM_CTOR_ARGS, FILE_NAME) {}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() {
  ose::dbgprintf("BBMgr_GBBM2_UPCB: dtor\n");
  delete[] m_fetch_buf;
  m_fetch_buf = nullptr;
}

void BBMgr_GBBM2_UPCB::KeysAfterUbaRead() {
  // Required by the job's setting, not used by the layout.
  std::uint32_t unused = 0;
  SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, m_file_name);
  SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, m_file_name);
}

void BBMgr_GBBM2_UPCB::KeysAfterUnlockedRead() {
  std::uint32_t location = 0;
  SFValueGetPrivate(m_LPCB_location_str, &location, __LINE__, m_file_name);
  char line[96];
  switch (location) {
    case 0: std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2"); break;
    case 1: std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image"); break;
    case 2: std::snprintf(line, sizeof line, "m_LPCB_Location=2, Last block of device image (DLL handle)"); break;
    default:
      std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %u is larger than 2", static_cast<unsigned>(location));
      break;
  }
  m_api_p->EvtLogWrite(line);
  m_LPCB_Location = location == 1 ? 1 : 0;
}

void BBMgr_GBBM2_UPCB::PageImagesAlloc() {
  GbbmMapBlocks::PageImagesAlloc();
  if (m_fetch_buf == nullptr) m_fetch_buf = new unsigned char[m_page_img_bytes];
  std::memset(m_fetch_buf, 0xFF, m_page_img_bytes);
}

std::uint64_t BBMgr_GBBM2_UPCB::ImageOffset(std::uint32_t block, std::uint32_t page) const {
  const std::uint64_t offset = (std::uint64_t{block} * m_pages_per_blk + page) * m_page_sz_bytes;
  if (offset >= std::uint64_t{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes || page >= m_pages_per_blk)
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
  return offset;
}

unsigned char* BBMgr_GBBM2_UPCB::WindowPlace(std::uint64_t offset, const ImagePageInfo& info) const {
  if (info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p) return nullptr;
  // The distance in 32 bits, as the host's window start is: a page before the window wraps to
  // a distance beyond any window.
  const std::uint64_t delta = static_cast<std::uint32_t>(static_cast<std::uint32_t>(offset) - info.beg_addr);
  const std::uint64_t window_last = static_cast<std::uint64_t>(info.end_data_p - info.beg_data_p);
  if (delta + m_page_sz_bytes - 1 > window_last) return nullptr;
  return info.beg_data_p + delta;
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  const std::uint64_t offset = ImageOffset(block, page);
  unsigned char* p = WindowPlace(offset, info);
  if (p == nullptr) {
    // Outside the host's window: fetched into the scheme's own buffer.
    void* dst = m_fetch_buf;
    if (m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, m_page_sz_bytes) < m_page_sz_bytes) {
      ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_file_name, "Image page at offset %llu not delivered",
                  static_cast<unsigned long long>(offset));
      return;
    }
    p = m_fetch_buf;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                       ImagePageInfo& info) {
  if (m_LPCB_Location == 1 && block == m_ImageBlkCount + 2) {
    // The read stores the LPCB block in the image's last block, which must lie in the window.
    unsigned char* p = WindowPlace(ImageOffset(m_dev_blocks - 1, page), info);
    if (p == nullptr) {
      ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_file_name, "Image block %u page %u is not in the window",
                  static_cast<unsigned>(m_dev_blocks - 1), static_cast<unsigned>(page));
      return;
    }
    data = p;
    return;
  }
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

const unsigned char* BBMgr_GBBM2_UPCB::ImagePageFetch(std::uint32_t e, std::uint32_t page, ImagePageInfo& info) {
  if (e == 2 && m_LPCB_Location == 1) {
    DATA_MODE_E mode = DATA_MODE_COMMON;
    unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
    PageDataGetExtra(m_dev_blocks - 1, page, mode, pages, info);
    return pages[0];
  }
  return GbbmMapBlocks::ImagePageFetch(e, page, info);
}

void BBMgr_GBBM2_UPCB::MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  if (e >= MgmtBlockCount()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  switch (m_page_size) {
    case 512: SmallPageServe(kSmallPages, std::size(kSmallPages), e, page, mode, data, info); return;
    case 1024:
    case 2048: break;
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
  LargePageServe(kLargePages, std::size(kLargePages), e, page, mode, data, info);
  if (e == 1 && page == 0) {
    // UPCB 2 names UPCB 1 in both PCB sectors, in the page images' byte order.
    const bool swapped = m_dev_word_size == 2 && m_api_p->HostOptionGet(8) == 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const std::uint32_t upcb1 = m_UPCB_blk[0][d];
      const unsigned char lo = static_cast<unsigned char>(upcb1), hi = static_cast<unsigned char>(upcb1 >> 8);
      for (std::uint32_t at : {10u, 10u + SECTOR_BYTES}) {
        m_build_buf[d][at] = swapped ? hi : lo;
        m_build_buf[d][at + 1] = swapped ? lo : hi;
      }
    }
  }
}
