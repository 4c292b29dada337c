// FlashFX Pro 3.3: the "dBBM5.00" header, the header-block search and replacement walk, the
// header-page spare bytes of the BCM5892 and Tera targets, the layout shared with its variants,
// and the scheme itself.
#include "bbm/filesystem/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ecc/CheckCodes.h"
#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Datalight FlashFX Pro 3.3", 206, "..\\BBMgr_Datalight_v33", BBMgrDatalight_v33::Construct)

// ---------------------------------------------------------------------------------------------
// Header, search and walk

namespace flashfx33 {
namespace {

constexpr unsigned char kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
constexpr std::uint32_t kSector = 512;

void Put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, std::uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}

bool Listed(const BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::int64_t block) {
  for (std::uint32_t i = 0; i < n; ++i)
    if (list[i].bad_blk_num == block) return true;
  return false;
}

}  // namespace

std::uint32_t HeaderSize(std::uint32_t reserved) { return kFixedBytes + 4 * reserved; }

std::uint32_t MainBytesLog2(std::uint32_t main_bytes) {
  std::uint32_t n = 1;
  while (n < 31 && (std::uint64_t{1} << n) < main_bytes) ++n;
  return n;
}

void HeaderWrite(unsigned char* buf, const HeaderValues& v, const BadBlockMgr::BadBlkTable* list, std::uint32_t n,
                 std::uint32_t lower, std::uint32_t upper) {
  const std::uint32_t hs = HeaderSize(v.reserved);
  std::memset(buf, 0xFF, hs);
  std::memcpy(buf, kSignature, sizeof kSignature);
  Put32(buf + 8, v.serial);
  Put32(buf + 12, 12);
  Put16(buf + 16, v.pages_per_blk);
  buf[18] = static_cast<unsigned char>(MainBytesLog2(v.main_bytes));
  buf[19] = 0;
  Put16(buf + 20, v.reserved);
  Put16(buf + 22, 0);
  Put32(buf + 24, v.dev_blocks - v.reserved);
  Put32(buf + 28, v.reserved);
  Put32(buf + 32, 1);
  Put32(buf + 36, v.named_block & 0x00FFFFFF);
  Put32(buf + 40, 0);
  Put32(buf + kCrcOffset, 0);

  // Entry k describes block D - k; a block outside the reserved area has no entry.
  auto put = [&](std::int64_t block, std::uint32_t value) {
    const std::int64_t k = std::int64_t{v.dev_blocks} - block;
    if (k >= 1 && k <= std::int64_t{v.reserved}) Put32(buf + kCrcOffset + 4 * k, value);
  };
  for (std::uint32_t i = 0; i < n; ++i) put(list[i].bad_blk_aux, list[i].bad_blk_num & kBlockMask);
  put(lower, lower | kHeaderBlockFlag);
  put(upper, upper | kHeaderBlockFlag);
  Put32(buf + kCrcOffset, Crc32PolyEdb88320(buf, hs));
}

SearchResult HeaderBlockSearch(const BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::int64_t start,
                               std::int64_t fail_below) {
  std::int64_t b = start;
  for (;;) {
    bool matched = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (list[i].bad_blk_num == b) {
        --b;
        matched = true;
      }
    }
    if (!matched) return {b, true};
    if (b < fail_below) return {b, false};
  }
}

std::int64_t UpperSearchStart(const BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                              bool highest_from_list) {
  const std::int64_t d = dev_blocks;
  if (!highest_from_list || n == 0) return d - 1;
  std::int64_t highest = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (list[i].bad_blk_num > highest) highest = list[i].bad_blk_num;
  if (highest == d - 1) return d - 2;
  if (highest == d - 2) return d - 3;
  return d - 1;
}

bool ReplacementsAssign(BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                        std::uint32_t max_bad, std::uint32_t upper, std::uint32_t lower) {
  const std::int64_t top_start = std::int64_t{dev_blocks} - max_bad;
  std::int64_t c = dev_blocks;
  bool enough = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t b = list[i].bad_blk_num;
    if (b > top_start) {
      list[i].bad_blk_aux = b;
      continue;
    }
    // The highest block below the previous candidate that is neither a header block nor listed.
    --c;
    while (c >= 0 && (c == upper || c == lower || Listed(list, n, c))) --c;
    if (c < 0) {
      enough = false;
      list[i].bad_blk_aux = b;
      continue;
    }
    list[i].bad_blk_aux = static_cast<std::uint32_t>(c);
  }
  return enough;
}

void SpareBytesWrite(unsigned char* spare, std::uint32_t spare_bytes, std::uint32_t at, const unsigned char* bytes,
                     std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (std::uint64_t{at} + i < spare_bytes) spare[at + i] = bytes[i];
}

void SectorEccsWrite(const unsigned char* main, std::uint32_t main_bytes, unsigned char* spare,
                     std::uint32_t spare_bytes, std::uint32_t ecc_from) {
  for (std::uint32_t j = 0; j < main_bytes / kSector; ++j) {
    unsigned char ecc[3];
    EccBcm5892SectorBytes(NANDCalcSwEcc(main + kSector * j, kSector), ecc);
    SpareBytesWrite(spare, spare_bytes, static_cast<std::uint32_t>(std::uint64_t{ecc_from} + 3 * j), ecc, 3);
  }
}

void TagEccWrite(unsigned char* spare, std::uint32_t spare_bytes, std::uint32_t tag_len, std::uint32_t at) {
  unsigned char block[kSector];
  std::memset(block, 0xFF, sizeof block);
  std::uint32_t len = tag_len < spare_bytes ? tag_len : spare_bytes;
  if (len > kSector) len = kSector;
  std::memcpy(block, spare, len);
  unsigned char ecc[2];
  EccBcm5892TagBytes(NANDCalcSwEcc(block, kSector), ecc);
  SpareBytesWrite(spare, spare_bytes, at, ecc, 2);
}

}  // namespace flashfx33

// ---------------------------------------------------------------------------------------------
// The layout

namespace {
constexpr const char* kKeyMaxBad = "BB: max allowed";
constexpr const char* kKeySerial = "Serial Number";
}  // namespace

FlashFx33Layout::FlashFx33Layout(BBM_CTOR_PARAMS, const Variant& variant)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_hdr_size(0),
      m_hdr_buf{},
      m_page_buf{},
      m_ReservedAreaBlocks(0),
      m_serial(0),
      m_HeaderPhyBlock{},
      m_HeaderPhyBlockNext{},
      m_variant(variant),
      m_hdr_buf_bytes(0) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_HeaderPhyBlockNext[s] = dev_blocks - 1;
    m_HeaderPhyBlock[s] = dev_blocks - 2;
  }
}

FlashFx33Layout::~FlashFx33Layout() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    delete[] m_hdr_buf[s];
    m_hdr_buf[s] = nullptr;
    delete[] m_page_buf[s];
    m_page_buf[s] = nullptr;
  }
}

void FlashFx33Layout::Initialize() {
  const char* file = m_variant.file;
  std::uint32_t mx = static_cast<std::uint32_t>(std::uint64_t{m_dev_blocks} * m_variant.mx_per_1024 / 1024);
  std::uint32_t v = 0;
  if (m_api_p->SFValueGet(kKeyMaxBad, &v) && v < m_dev_blocks) {
    // The reserve is Mx + 2 blocks; a larger one than the device would put the header's first
    // reserved block below block 0.
    if (std::uint64_t{v} + 2 > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, file, "<<%s>> %u: a reserved area of %u blocks exceeds the %u device blocks",
                  kKeyMaxBad, v, v + 2, m_dev_blocks);
      return;
    }
    mx = v;
  }
  m_blk_bad_max = mx;
  m_ReservedAreaBlocks = mx + 2;
  ose::dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);

  m_serial = 0;
  if (m_api_p->SFValueGet(kKeySerial, &v)) m_serial = v;
  KeysAfterSerialRead();
  ose::dbgprintf("Serial Number = 0x%X\n", m_serial);

  BadBlockMgr::Initialize();

  // Logical block H must exist, and every image block has a block of its own number.
  if (m_img_blocks < m_variant.h_from_end || m_img_blocks > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, file, "Image of %u blocks does not fit the %u device blocks", m_img_blocks,
                m_dev_blocks);
    return;
  }

  m_hdr_size = flashfx33::HeaderSize(m_ReservedAreaBlocks);
  const std::uint32_t hdr_bytes = m_hdr_size + m_page_sz_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_hdr_buf[s] != nullptr && m_hdr_buf_bytes != hdr_bytes) {
      delete[] m_hdr_buf[s];
      m_hdr_buf[s] = nullptr;
    }
    if (m_hdr_buf[s] == nullptr) m_hdr_buf[s] = new (std::nothrow) unsigned char[hdr_bytes];
    if (m_page_buf[s] == nullptr) m_page_buf[s] = new (std::nothrow) unsigned char[m_page_sz_bytes];
    if (m_hdr_buf[s] == nullptr || m_page_buf[s] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, file, "NO enough memory gotten\n");
      return;
    }
    std::memset(m_hdr_buf[s], 0xFF, hdr_bytes);
    std::memset(m_page_buf[s], 0xFF, m_page_sz_bytes);
  }
  m_hdr_buf_bytes = hdr_bytes;

  const std::uint32_t h = HeaderLogical();
  char line[256];
  if (m_img_blocks < m_dev_blocks) {
    std::snprintf(line, sizeof line,
                  "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                  "Please note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT "
                  "work properly!\n",
                  static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks), static_cast<int>(h));
    m_api_p->EvtLogWrite(line);
  }
  std::snprintf(line, sizeof line,
                "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block "
                "reserved area!\n",
                static_cast<int>(m_dev_blocks - mx), static_cast<int>(m_dev_blocks - 1));
  m_api_p->EvtLogWrite(line);

  for (std::uint32_t b = m_dev_blocks - mx; b < m_dev_blocks; ++b)
    if (b < m_img_blocks && b != h) m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectSet(1, h, 1);
  m_api_p->BlockSelectApply();
  m_api_p->EvtLogWrite("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

std::uint32_t FlashFx33Layout::ProgrammedHeaderBlock(int socket) const {
  return m_variant.program_upper ? m_HeaderPhyBlockNext[socket] : m_HeaderPhyBlock[socket];
}

std::uint32_t FlashFx33Layout::NamedHeaderBlock(int socket) const {
  return m_variant.program_upper ? m_HeaderPhyBlock[socket] : m_HeaderPhyBlockNext[socket];
}

bool FlashFx33Layout::HeaderPageIs(std::uint32_t block, std::uint32_t page) const {
  return block == HeaderLogical() && m_mainarea_sz_bytes != 0 && page <= m_hdr_size / m_mainarea_sz_bytes;
}

void FlashFx33Layout::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical == HeaderLogical()) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = ProgrammedHeaderBlock(s);
    ose::dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                   static_cast<int>(phys[0]), static_cast<int>(phys[1]), static_cast<int>(phys[2]),
                   static_cast<int>(phys[3]));
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = logical;
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num == logical) {
        phys[s] = list[k].bad_blk_aux;
        break;
      }
    }
  }
}

std::uint32_t FlashFx33Layout::NumBlocksProgGet() { return m_img_blocks; }
std::uint32_t FlashFx33Layout::NumBlocksReadGet() { return NumBlocksProgGet(); }

void FlashFx33Layout::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                  unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (!HeaderPageIs(block, page)) return;
  const unsigned char* image = data[0];
  const std::uint32_t main = m_mainarea_sz_bytes;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_hdr_buf[s] == nullptr || m_page_buf[s] == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "NO enough memory gotten\n");
      return;
    }
    // The header buffer holds HS + a page of bytes, so the slice of page HS / main fits.
    std::memcpy(m_page_buf[s], image, m_page_sz_bytes);
    std::memcpy(m_page_buf[s], m_hdr_buf[s] + std::size_t{page} * main, main);
    data[s] = m_page_buf[s];
  }
}

bool FlashFx33Layout::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (SocketLayoutChoose(s)) return true;
  return BMPBufferGenerate() != 0;
}

bool FlashFx33Layout::SocketLayoutChoose(int s) {
  BadBlkTable* list = m_bb_table_p[s];
  std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  const std::int64_t d = m_dev_blocks;
  const std::int64_t top_start = d - m_blk_bad_max;  // D - Mx
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << s);
  bool failed = false;
  char line[96];
  auto fail = [&](const char* text) {
    m_api_p->EvtLogWrite(text);
    failed = true;
    return m_api_p->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0;
  };
  auto clamp = [](std::int64_t b) { return static_cast<std::uint32_t>(b < 0 ? 0 : b); };

  const std::int64_t start = flashfx33::UpperSearchStart(list, n, m_dev_blocks, m_variant.upper_from_highest_bad);
  const flashfx33::SearchResult upper = flashfx33::HeaderBlockSearch(list, n, start, top_start + 1);
  m_HeaderPhyBlockNext[s] = clamp(upper.block);
  if (!upper.found) {
    std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlockNext at dut%d", s);
    if (fail(line)) return true;
  }
  const flashfx33::SearchResult lower = flashfx33::HeaderBlockSearch(list, n, upper.block - 1, top_start);
  m_HeaderPhyBlock[s] = clamp(lower.block);
  if (!lower.found) {
    std::snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlock at dut%d", s);
    if (fail(line)) return true;
  }

  const bool enough = flashfx33::ReplacementsAssign(list, n, m_dev_blocks, m_blk_bad_max, m_HeaderPhyBlockNext[s],
                                                    m_HeaderPhyBlock[s]);
  if (failed) return false;
  // A replacement must lie in the reserved area and on a block the host does not program from
  // the image: the reserve's lowest two blocks stay in the selection, and below the reserve the
  // header has no entry for it.
  const std::int64_t reserve_start = d - m_ReservedAreaBlocks;
  const std::uint32_t h = HeaderLogical();
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b > top_start) continue;
    const std::uint32_t c = list[k].bad_blk_aux;
    const bool selected_image_block = c < top_start && c < m_img_blocks && c != h;
    if (enough && c != b && c >= reserve_start && !selected_image_block) continue;
    std::snprintf(line, sizeof line, "No reserved block left to replace block %u at dut%d", b, s);
    return fail(line);
  }
  return false;
}

int FlashFx33Layout::BMPBufferGenerate() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* buf = m_hdr_buf[s];
    if (buf == nullptr || m_hdr_size == 0) {
      ErrorRaise(ERR_SETTING, __LINE__, m_variant.file, "NO enough memory gotten\n");
      return 15;
    }
    const BadBlkTable* list = m_bb_table_p[s];
    std::uint32_t n = list == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    const flashfx33::HeaderValues v{m_serial,     m_pages_per_blk,      m_mainarea_sz_bytes,
                                    m_dev_blocks, m_ReservedAreaBlocks, NamedHeaderBlock(s)};
    flashfx33::HeaderWrite(buf, v, list, n, m_HeaderPhyBlock[s], m_HeaderPhyBlockNext[s]);
    BBMgr_SwapEndian(buf, m_hdr_size, nullptr, 0);
  }
  return 0;
}

void FlashFx33Layout::NewImageDataNotify() {}

// ---------------------------------------------------------------------------------------------
// The scheme

BBMgrDatalight_v33::BBMgrDatalight_v33(BBM_CTOR_PARAMS)
    : FlashFx33Layout(BBM_CTOR_ARGS, Variant{FILE_NAME, 24, 2, false, false}) {}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { ose::dbgprintf("BBMgrDatalight_v33: dtor\n"); }
