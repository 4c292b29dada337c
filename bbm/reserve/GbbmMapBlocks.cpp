// GbbmMapBlocks: keys, plan, translation, replacement walk, PCB and map pages, spare values and
// the page tables shared by the GBBM schemes.
#include "bbm/reserve/GbbmMapBlocks.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

namespace {

constexpr int kDevOpRead = AlgorithmTypes::READ;

void PutLe16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

GbbmMapBlocks::GbbmMapBlocks(BBM_CTOR_PARAMS, const char* file_name)
    : BadBlockMgr(BBM_CTOR_ARGS), m_file_name(file_name) {}

GbbmMapBlocks::~GbbmMapBlocks() { FreeAll(); }

void GbbmMapBlocks::FreeAll() {
  for (auto& kind : m_page_img)
    for (auto& p : kind) {
      delete[] p;
      p = nullptr;
    }
  for (auto& p : m_build_buf) {
    delete[] p;
    p = nullptr;
  }
  delete[] m_ff_page_p;
  m_ff_page_p = nullptr;
}

std::uint32_t& GbbmMapBlocks::MgmtBlk(unsigned e, int d) {
  if (e < 2) return m_UPCB_blk[e][d];
  return m_LPCB_blk[d];
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void GbbmMapBlocks::Initialize() {
  KeysFirstRead();
  SFValueGetPrivate(m_spec_func_unlocked_start, &m_UnlockedAreaStartBlk, __LINE__, m_file_name);
  std::uint32_t rba_size = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rba_size, __LINE__, m_file_name);
  // The RBA also holds the management blocks; a smaller one would wrap the bad-block maximum.
  if (rba_size < MgmtBlockCount()) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "%s = %u is below %u", m_spec_func_RBA_size,
                static_cast<unsigned>(rba_size), static_cast<unsigned>(MgmtBlockCount()));
    return;
  }
  m_blk_bad_max = rba_size - MgmtBlockCount();
  BadBlockMgr::Initialize();

  GeometryCheck();
  m_page_img_bytes = m_dev_word_size * (m_page_size + m_spare_sz);
  PageImagesAlloc();

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_file_name);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_file_name);
  char line[96];
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", static_cast<unsigned>(m_usRBAStartNo),
                static_cast<unsigned>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_file_name);
  std::snprintf(line, sizeof line, "m_usUBAStartNo=%u", static_cast<unsigned>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
  KeysAfterUbaRead();
  std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);
  KeysAfterUnlockedRead();

  PlanCheck();
  m_ImageBlkCount = m_img_blocks - m_usUBAStartNo;
  if (m_usRBAStartNo > m_usUBAStartNo) m_ImageBlkCount -= m_usRBABlkAmount;
  MgmtBlocksSelect();
}

void GbbmMapBlocks::GeometryCheck() {
  // The spare writers fill 16 bytes on 512-word pages and 8 on large ones; the large-page
  // tables place sectors and pieces at fixed offsets of a 2,048 + 64-byte page.
  bool fits = true;
  if (m_page_size == 512) fits = m_spare_sz_bytes >= PIECE_BYTES;
  if (m_page_size == 1024 || m_page_size == 2048) fits = m_spare_sz_bytes >= 8;
  if (UsesLargePageTable())
    fits = fits && m_mainarea_sz_bytes == LARGE_MAIN_BYTES && m_spare_sz_bytes >= LARGE_SPARE_BYTES;
  if (!fits) SpareAreaUndefined(__LINE__);
}

void GbbmMapBlocks::PageImagesAlloc() {
  for (int kind : {KIND_ULOCKPCH, KIND_LOCKPCHD, KIND_UNLOCKED_MAP, KIND_LOCKED_MAP})
    for (auto& p : m_page_img[kind])
      if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  for (auto& p : m_build_buf)
    if (p == nullptr) p = new unsigned char[m_page_img_bytes];
  if (m_ff_page_p == nullptr) m_ff_page_p = new unsigned char[m_page_img_bytes];
  for (auto& kind : m_page_img)
    for (auto* p : kind)
      if (p != nullptr) std::memset(p, 0xFF, m_page_img_bytes);
  for (auto* p : m_build_buf) std::memset(p, 0xFF, m_page_img_bytes);
  std::memset(m_ff_page_p, 0xFF, m_page_img_bytes);
}

void GbbmMapBlocks::PlanCheck() {
  const std::uint64_t rba_end = std::uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
  const char* msg = nullptr;
  if (m_img_blocks > m_dev_blocks) {
    msg = "Image blks exceed device blks";
  } else if (m_usUBAStartNo >= m_dev_blocks) {
    msg = "UBA area exceeds device size.";
  } else if (rba_end > m_dev_blocks) {
    msg = "RBA area exceeds device size.";
  } else if (rba_end != m_dev_blocks) {
    msg = "RBA area is not at the end of the device";
  } else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end) {
    msg = "UBA start block is in RBA area.";
  } else if (m_UnlockedAreaStartBlk < m_usUBAStartNo) {
    msg = "Start of second partition is below UBA start";
  } else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) {
    msg = "Start of second partition overlaps with RBA area";
  }
  if (msg != nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, m_file_name, msg);
    return;
  }
  // The image blocks the scheme writes are the image less the blocks before the UBA and the
  // RBA's share; a shorter image would wrap that count.
  if (m_img_blocks < std::uint64_t{m_usUBAStartNo} + m_usRBABlkAmount)
    ErrorRaiseF(ERR_SETTING, __LINE__, m_file_name, "Image blks %u shorter than UBA start %u plus RBA blks %u",
                static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_usUBAStartNo),
                static_cast<unsigned>(m_usRBABlkAmount));
}

void GbbmMapBlocks::MgmtBlocksSelect() {
  for (std::uint32_t b = NumBlocksReadGet(); b < NumBlocksProgGet(); ++b) {
    m_api_p->BlockSelectSet(1, b, 1);
    m_api_p->BlockSelectSet(0, b, 1);
  }
  m_api_p->BlockSelectApply();
}

// ---------------------------------------------------------------------------------------------
// Block counts and translation

std::uint32_t GbbmMapBlocks::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t) {
  return (m_prog_spare != 0 || block >= m_ImageBlkCount) ? m_page_size + m_spare_sz : m_page_size;
}

std::uint32_t GbbmMapBlocks::NumWordsReadPerPageGet(std::uint32_t, std::uint32_t) {
  return m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size;
}

void GbbmMapBlocks::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= NumBlocksProgGet()) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (logical >= m_ImageBlkCount) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = MgmtBlk(logical - m_ImageBlkCount, d);
    return;
  }
  std::uint64_t p = std::uint64_t{logical} + m_usUBAStartNo;
  if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    phys[d] = static_cast<std::uint32_t>(p);
    if (p >= m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, m_file_name, "effective block number exceeds device size");
      return;
    }
    const BadBlkTable* list = m_bb_table_p[d];
    for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d]; ++i)
      if (list[i].bad_blk_num == p) {
        phys[d] = list[i].bad_blk_aux;
        break;
      }
  }
}

// ---------------------------------------------------------------------------------------------
// Replacement walk

bool GbbmMapBlocks::Listed(int d, std::uint32_t block) const {
  const BadBlkTable* list = m_bb_table_p[d];
  for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d]; ++i)
    if (list[i].bad_blk_num == block) return true;
  return false;
}

bool GbbmMapBlocks::SocketFail(int d, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->DUTFailReport(kDevOpRead, static_cast<std::uint8_t>(1u << d), 0, 1) == 0;
}

int GbbmMapBlocks::CalculateReplacementBlks() {
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const std::uint32_t n = m_bb_listed[d];
    if (n > m_blk_bad_max) {
      char line[96];
      std::snprintf(line, sizeof line, "Reserved block array too small, need:%u blocks on DUT%d \n",
                    static_cast<unsigned>(n), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    // Cursors are signed 64-bit so that no walk can wrap; the lists never cover the device.
    std::int64_t down = std::int64_t{m_dev_blocks} - 1;
    for (unsigned k = 0; k < MgmtBlocksDown(); ++k) {
      while (down > 0 && Listed(d, static_cast<std::uint32_t>(down))) --down;
      MgmtBlk(MgmtBlocksUp() + k, d) = static_cast<std::uint32_t>(down);
      --down;
    }
    std::int64_t up = m_usRBAStartNo;
    for (unsigned k = 0; k < MgmtBlocksUp(); ++k) {
      while (up < m_dev_blocks && Listed(d, static_cast<std::uint32_t>(up))) ++up;
      MgmtBlk(k, d) = static_cast<std::uint32_t>(up);
      ++up;
    }
    BadBlkTable* list = m_bb_table_p[d];
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t bad = list[i].bad_blk_num;
      if (bad < m_UnlockedAreaStartBlk) {
        while (down > 0 && Listed(d, static_cast<std::uint32_t>(down))) --down;
        list[i].bad_blk_aux = static_cast<std::uint32_t>(down);
        --down;
      } else if (bad < m_usRBAStartNo) {
        while (up < m_dev_blocks && Listed(d, static_cast<std::uint32_t>(up))) ++up;
        list[i].bad_blk_aux = static_cast<std::uint32_t>(up);
        ++up;
      } else {
        list[i].bad_blk_aux = bad;
      }
    }
    if (up - 1 >= down + 1) {
      ErrorRaise(ERR_CONFIG, __LINE__, m_file_name, "RBA table overflow");
      return result;
    }
    AssignmentDone(d);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Page images

void GbbmMapBlocks::PcbPageWrite(unsigned char* img, const char* signature, std::uint32_t block) const {
  std::memcpy(img, signature, 8);
  PutLe16(img + 8, 1);
  PutLe16(img + 10, block);
  std::memset(img + 12, 0, 8);
}

void GbbmMapBlocks::MapSectorWrite(unsigned char* sector, int d, std::uint32_t lower, std::uint32_t upper,
                                   std::uint32_t skip) const {
  static const unsigned char kHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
  std::memcpy(sector, kHeader, sizeof kHeader);
  const BadBlkTable* list = m_bb_table_p[d];
  std::uint32_t entries = 0;
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; list != nullptr && i < m_bb_listed[d] && entries < MAP_ENTRIES_PER_SECTOR; ++i) {
    const std::uint32_t bad = list[i].bad_blk_num;
    if (bad < lower || bad >= upper) continue;
    if (seen++ < skip) continue;
    PutLe16(sector + 4 + 4 * entries, bad);
    PutLe16(sector + 6 + 4 * entries, list[i].bad_blk_aux - m_usRBAStartNo);
    ++entries;
  }
}

int GbbmMapBlocks::PCBBufferGenerate() {
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* unlocked = m_page_img[KIND_UNLOCKED_MAP][d];
    unsigned char* locked = m_page_img[KIND_LOCKED_MAP][d];
    std::memset(unlocked, 0xFF, m_page_img_bytes);
    std::memset(locked, 0xFF, m_page_img_bytes);
    if (m_bb_listed[d] > MAP_ENTRIES_PER_SECTOR) {
      char line[96];
      std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                    static_cast<unsigned>(m_bb_listed[d]), d + 1);
      if (SocketFail(d, line)) result = 1;
      continue;
    }
    unsigned char* ulock = m_page_img[KIND_ULOCKPCH][d];
    unsigned char* lock = m_page_img[KIND_LOCKPCHD][d];
    std::memset(ulock, 0xFF, m_page_img_bytes);
    std::memset(lock, 0xFF, m_page_img_bytes);
    PcbPageWrite(ulock, "ULOCKPCH", m_UPCB_blk[1][d]);
    PcbPageWrite(lock, "LOCKPCHD", m_LPCB_blk[d]);
    MapSectorWrite(unlocked, d, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    MapSectorWrite(locked, d, 0, m_UnlockedAreaStartBlk);
    SpareValuesWrite(ulock, KIND_ULOCKPCH);
    SpareValuesWrite(lock, KIND_LOCKPCHD);
    SpareValuesWrite(unlocked, KIND_UNLOCKED_MAP);
    SpareValuesWrite(locked, KIND_LOCKED_MAP);
  }
  return result;
}

bool GbbmMapBlocks::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

// ---------------------------------------------------------------------------------------------
// Spare values and byte order

void GbbmMapBlocks::UnderDevelopment(unsigned short line) const {
  ErrorRaise(ERR_CONFIG, line, m_file_name, "Under development.");
}

void GbbmMapBlocks::SpareAreaUndefined(unsigned short line) const {
  ose::dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
  ErrorRaise(ERR_CONFIG, line, m_file_name, "Not defined spare area.");
}

void GbbmMapBlocks::SpareValuesWrite(unsigned char* img, unsigned char kind) {
  unsigned char* spare = img + m_mainarea_sz_bytes;
  switch (m_page_size) {
    case 512:
      if (m_dev_width_bits == 8)
        SetSpareAreaValues(img, spare, kind);
      else
        SpareValues512x16(img, spare, kind);
      break;
    case 1024:
    case 2048: SetSpareAreaValuesLargeDW(img, spare, kind); break;
    case 256: UnderDevelopment(__LINE__); return;
    default: SpareAreaUndefined(__LINE__); return;
  }
  ByteOrderApply(img);
}

void GbbmMapBlocks::ByteOrderApply(unsigned char* img) {
  if (m_dev_word_size == 2 && m_api_p->HostOptionGet(8) == 0) SwapEndianBuff(img, m_page_img_bytes);
}

void GbbmMapBlocks::SpareValues512x16(unsigned char*, unsigned char* spare, unsigned char) {
  std::memset(spare, 0xFF, m_spare_sz_bytes);
}

void GbbmMapBlocks::SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char kind) {
  // From offset o: FE FF FF, the page's EccGen3, 00 00, five FF; the three bytes before o hold
  // the page number (24-bit little-endian) of the pages the target looks up by number.
  std::uint32_t page_no = 0;
  switch (kind) {
    case KIND_PARTITION: return;
    case KIND_ULOCKPCH: page_no = m_usRBAStartNo * m_pages_per_blk; break;
    case KIND_LOCKPCHD: page_no = (m_dev_blocks - 1) * m_pages_per_blk; break;
    case KIND_UNLOCKED_MAP: page_no = m_usRBAStartNo * m_pages_per_blk + 2; break;
    default: break;
  }
  std::uint32_t o = 0;
  if (kind == KIND_ULOCKPCH || kind == KIND_LOCKPCHD || kind == KIND_UNLOCKED_MAP) {
    spare[0] = static_cast<unsigned char>(page_no);
    spare[1] = static_cast<unsigned char>(page_no >> 8);
    spare[2] = static_cast<unsigned char>(page_no >> 16);
    o = 3;
  }
  EccGen3(page, false);
  const unsigned char fields[13] = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00,
                                    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(spare + o, fields, sizeof fields);
}

void GbbmMapBlocks::SetSpareAreaValuesLargeDW(unsigned char*, unsigned char* spare, unsigned char kind) {
  if (kind > SpecialKindMax()) {
    ose::dbgprintf("special_block = %d\n", static_cast<int>(kind));
    ErrorRaise(ERR_CONFIG, __LINE__, m_file_name, "Not a special block.");
    return;
  }
  static const unsigned char kFields[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
  std::memcpy(spare, kFields, sizeof kFields);
}

std::uint32_t GbbmMapBlocks::SwapEndian(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void GbbmMapBlocks::SwapEndianBuff(unsigned char* buffer, std::uint32_t length) {
  for (std::uint32_t i = 0; i + 1 < length; i += 2) {
    const unsigned char t = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = t;
  }
}

// ---------------------------------------------------------------------------------------------
// Page data

void GbbmMapBlocks::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return;
  }
  if (block < m_ImageBlkCount) {
    DefaultPageDataGet(block, page, mode, data, info);
    return;
  }
  MgmtPageGet(block - m_ImageBlkCount, page, mode, data, info);
}

const unsigned char* GbbmMapBlocks::ImagePageFetch(std::uint32_t e, std::uint32_t page, ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  DefaultPageDataGet(m_ImageBlkCount + e, page, mode, pages, info);
  return pages[0];
}

void GbbmMapBlocks::SmallPageServe(const SmallRow* rows, std::size_t count, std::uint32_t e, std::uint32_t page,
                                   DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info) {
  const SmallRow* row = nullptr;
  for (std::size_t i = 0; i < count && row == nullptr; ++i)
    if (rows[i].e == e && page >= rows[i].first_page && page <= rows[i].last_page) row = &rows[i];
  mode = DATA_MODE_PER_DUT;
  if (row == nullptr || row->src == SMALL_FF) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
    return;
  }
  switch (row->src) {
    case SMALL_KIND:
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_page_img[row->kind][d];
      break;
    case SMALL_FF_COMMON:
      mode = DATA_MODE_COMMON;
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
      break;
    case SMALL_IMAGE: DefaultPageDataGet(m_ImageBlkCount + e, page, mode, data, info); break;
    default: break;
  }
}

const GbbmMapBlocks::LargeRow* GbbmMapBlocks::LargePageServe(const LargeRow* rows, std::size_t count,
                                                             std::uint32_t e, std::uint32_t page,
                                                             DATA_MODE_E& mode, unsigned char* data[4],
                                                             ImagePageInfo& info) {
  const LargeRow* row = nullptr;
  for (std::size_t i = 0; i < count && row == nullptr; ++i)
    if (rows[i].e == e && page >= rows[i].first_page && page <= rows[i].last_page) row = &rows[i];
  if (row == nullptr || row->form != LARGE_BUILT) {
    mode = (row != nullptr && row->form == LARGE_FF_COMMON) ? DATA_MODE_COMMON : DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page_p;
    return row;
  }
  const unsigned char* image = row->from_image ? ImagePageFetch(e, page, info) : nullptr;
  if (row->from_image && image == nullptr) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_file_name);
    return row;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_build_buf[d];
    if (image != nullptr)
      std::memcpy(buf, image, m_page_img_bytes);
    else
      std::memset(buf, 0xFF, m_page_img_bytes);
    for (int s = 0; s < 4; ++s) {
      unsigned char* dst = buf + SECTOR_BYTES * s;
      const SectorSrc& src = row->sectors[s];
      switch (src.src) {
        case SEC_FF: std::memset(dst, 0xFF, SECTOR_BYTES); break;
        case SEC_IMAGE: break;
        case SEC_KIND: std::memcpy(dst, m_page_img[src.kind][d] + SECTOR_BYTES * src.sector, SECTOR_BYTES); break;
        case SEC_HEADER:
          std::memcpy(dst, m_page_img[src.kind][d], 4);
          std::memset(dst + 4, 0xFF, SECTOR_BYTES - 4);
          break;
      }
    }
    for (int s = 0; s < 4; ++s) {
      unsigned char* dst = buf + LARGE_MAIN_BYTES + PIECE_BYTES * s;
      const PieceSrc& src = row->pieces[s];
      switch (src.src) {
        case PIECE_FF: std::memset(dst, 0xFF, PIECE_BYTES); break;
        case PIECE_IMAGE: break;
        case PIECE_KIND:
        case PIECE_ECC:
          std::memcpy(dst, m_page_img[src.kind][d] + m_mainarea_sz_bytes, PIECE_BYTES);
          if (src.src == PIECE_ECC) {
            EccGen3(m_page_img[src.ecc_kind][d] + SECTOR_BYTES * src.ecc_sector, true);
            std::memcpy(dst + 8, ecc_gen, 3);
          }
          break;
      }
    }
    data[d] = buf;
  }
  // Set last: fetching the image page set the common mode.
  mode = DATA_MODE_PER_DUT;
  return row;
}
