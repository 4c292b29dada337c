// BadBlockMgr: default operations, the scheme registry and the per-socket bad-block lists.
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/AlgorithmTypes.h"
#include "frame/ImagePageInfo.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BadBlockMgr::BBSchemeQuery BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BBQ_ENTRIES_MAX] = {};
int BadBlockMgr::iNumBBQEntries = 0;

namespace {

constexpr std::uint32_t kErrAssert = ERR_ASSERT;
constexpr std::uint32_t kErrAddressRange = ERR_ADDRESS_RANGE;
constexpr std::uint32_t kErrImageTooLarge = ERR_IMAGE_TOO_LARGE;
constexpr std::uint32_t kErrSetting = ERR_SETTING;
constexpr int kDevOpRead = AlgorithmTypes::READ;

const char* SpareAreaText(std::uint32_t mode) {
  switch (mode) {
    case BadBlockMgr::SPARE_AREA_UNUSED: return "unused";
    case BadBlockMgr::SPARE_AREA_ENABLED: return "enabled";
    case BadBlockMgr::SPARE_AREA_ECC: return "ecc";
    case BadBlockMgr::SPARE_AREA_ECC_LINUX: return "ecc linux";
    case BadBlockMgr::SPARE_AREA_UPDATE_ECC_FIELD: return "update ecc field";
    case BadBlockMgr::SPARE_AREA_ECC_IMX31: return "ecc imx31";
    default: return "unkonw option";
  }
}

// Appends printf output to a text buffer of `size` bytes, never past its end.
void AppendF(char* buf, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void AppendF(char* buf, std::size_t size, const char* fmt, ...) {
  std::size_t len = std::strlen(buf);
  if (len + 1 >= size) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf + len, size - len, fmt, ap);
  va_end(ap);
}

}  // namespace

BadBlockMgr::BadBlockMgr(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
                         std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_size,
                         FlashProgAPI* api_p, std::uint8_t data_width, std::uint32_t die_avail_start,
                         std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
                         std::uint32_t dev_size_max, std::uint32_t bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_data_start(die_data_start),
      m_dev_size_max(dev_size_max),
      m_die_avail_end(die_avail_end),
      m_die_data_end(die_data_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz(page_size),
      m_spare_sz(spare_size),
      m_page_sz(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_size * data_width / 8),
      m_page_sz_bytes((data_width / 8) * (page_size + spare_size)),
      m_page_size_bytes((data_width / 8) * (page_size + spare_size)),
      m_dev_word_size(data_width / 8),
      m_dev_width_bits(data_width),
      m_prog_spare(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_is_initialized(0),
      m_past_device_left_out(0),
      m_api_p(api_p),
      m_bb_table_p{},
      m_bb_table_out_p(nullptr),
      m_bb_listed{},
      m_bb_found{},
      m_bb_mark_offset(bb_mark_offset),
      m_post_info_calls(0),
      m_bb_table_entries(0) {}

BadBlockMgr::~BadBlockMgr() {
  ListsFree();
  ose::dbgprintf("BadBlockMgr: dtor\n");
}

void BadBlockMgr::ListsFree() {
  for (auto& list : m_bb_table_p) {
    delete[] list;
    list = nullptr;
  }
  delete[] m_bb_table_out_p;
  m_bb_table_out_p = nullptr;
  m_bb_table_entries = 0;
}

// ---------------------------------------------------------------------------------------------
// Raising

void BadBlockMgr::ErrorRaise(std::uint32_t code, unsigned short line, const char* file, const char* msg) const {
  if (m_api_p != nullptr) m_api_p->ExceptionRaise(code, line, file, msg);
  ExcErrorMsg(code, line, file, msg);
}

void BadBlockMgr::ErrorRaiseF(std::uint32_t code, unsigned short line, const char* file, const char* fmt, ...) const {
  char msg[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  ErrorRaise(code, line, file, msg);
}

// ---------------------------------------------------------------------------------------------
// Placement in the aligned buffer pool

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
  // A full pool raises 31 through the host. Without a host the pool answers null and the
  // object can't be built.
  void* p = LM_Phapi::AlignedBufGet(static_cast<unsigned int>(size));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::operator delete(void* p) noexcept { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::DeleteObj() {
  void* self = this;
  this->~BadBlockMgr();
  LM_Phapi::AlignedBufFree(self);
}

// ---------------------------------------------------------------------------------------------
// Default operations

std::uint32_t BadBlockMgr::NumWordsProgPerPageGet(std::uint32_t, std::uint32_t) {
  return m_prog_spare != 0 ? m_page_size + m_spare_sz : m_page_size;
}

std::uint32_t BadBlockMgr::NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) {
  return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  DefaultPageDataGet(block, page, mode, data, info);
}

void BadBlockMgr::DefaultPageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  const std::uint64_t stride = m_page_size_bytes;
  const std::uint64_t offset = (std::uint64_t{block} * m_pages_per_blk + page) * stride;
  const std::uint64_t image_end = std::uint64_t{m_img_blocks} * m_pages_per_blk * stride;
  if (offset >= image_end || (block >= NumBlocksProgGet() && block >= NumBlocksReadGet()) ||
      page >= m_pages_per_blk) {
    ErrorRaise(kErrAddressRange, __LINE__, FILE_NAME);
    return;
  }
  // The window holds image bytes beg_addr.. at beg_data_p..end_data_p (inclusive). The target
  // takes the distance in 32 bits; a page before the window's start then wraps to a distance
  // far beyond any window and is rejected with the rest.
  const std::uint64_t delta = static_cast<std::uint32_t>(static_cast<std::uint32_t>(offset) - info.beg_addr);
  if (info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p || stride == 0) {
    ErrorRaise(kErrAddressRange, __LINE__, FILE_NAME);
    return;
  }
  const std::uint64_t window_last = static_cast<std::uint64_t>(info.end_data_p - info.beg_data_p);
  if (delta + stride - 1 > window_last) {
    ErrorRaise(kErrAddressRange, __LINE__, FILE_NAME);
    return;
  }
  unsigned char* p = info.beg_data_p + delta;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BadBlockMgr::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                  ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* pages[4] = {nullptr, nullptr, nullptr, nullptr};
  BadBlockMgr::PageDataGet(block, page, mode, pages, info);
  data = pages[0];
}

bool BadBlockMgr::ReportBackBadBlock(unsigned char*) { return false; }
void BadBlockMgr::NewImageDataNotify() {}
std::uint32_t BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
int BadBlockMgr::GetBlocksToMarkBad(int*, std::uint32_t**, unsigned char*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, std::uint32_t**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
unsigned short* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
int BadBlockMgr::GetPreProgBlock(std::uint32_t, std::uint32_t*) { return -1; }
bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
bool BadBlockMgr::BB_InitialHandleBBMark() { return true; }
bool BadBlockMgr::BB_MarkQueryPage(int, int, int&, unsigned short*, unsigned short*) { return false; }
int BadBlockMgr::BB_MarkAnalyzePageResult(int, int, unsigned short*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
bool BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return false; }
bool BadBlockMgr::BB_TableAnalyzeResult(int, unsigned short**) { return false; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(unsigned char*) { return false; }
int BadBlockMgr::GetPIValue(std::uint32_t*, std::uint32_t) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
bool BadBlockMgr::NeedBBMStyleErase() { return false; }
int BadBlockMgr::ErrorBitsAllowedPerPage(int) { return -1; }
int BadBlockMgr::ErrorBitsAllowedPerSector(int sector) { return ErrorBitsAllowedPerPage(sector); }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }

// ---------------------------------------------------------------------------------------------
// Linear skip and the copy operations

std::uint32_t BadBlockMgr::ListedBadBlocksIn(int socket, std::uint64_t lower, std::uint64_t upper) const {
  const BadBlkTable* list = m_bb_table_p[socket];
  if (list == nullptr) return 0;
  std::uint32_t n = m_bb_listed[socket];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  std::uint32_t c = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint64_t b = list[k].bad_blk_num;
    if (lower <= b && b <= upper) ++c;
  }
  return c;
}

void BadBlockMgr::LinearSkip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start,
                             SKIP_RANGE_CHECK_E check, const char* file, unsigned short line) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = logical;
  const unsigned active = check == SKIP_CHECK_ACTIVE_SOCKETS ? ActiveDUTMaskGet() : 0xF;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    // Wide arithmetic: the walk can't wrap near the top of the 32-bit range.
    std::uint64_t p = phys[i];
    std::uint64_t lower = start;
    for (;;) {
      const std::uint32_t c = ListedBadBlocksIn(i, lower, p);
      lower = p + 1;
      p += c;
      if (c == 0) break;
    }
    phys[i] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(p);
    if (p >= m_dev_blocks && m_past_device_left_out != 0) {
      phys[i] = 0xFFFFFFFFu;
      continue;
    }
    if (p >= m_dev_blocks && check != SKIP_CHECK_NONE && (active & (1u << i)) != 0) {
      ErrorRaise(kErrAddressRange, line, file);
      return;
    }
  }
}

void BadBlockMgr::BlockNumTranslate_Skip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) {
  LinearSkip(logical, phys, start, SKIP_CHECK_ACTIVE_SOCKETS, FILE_NAME, __LINE__);
}

void BadBlockMgr::BBMgr_SwapEndian(unsigned char* src, std::uint32_t bytes, unsigned char* dst, unsigned char bits) {
  if (dst == nullptr) dst = src;
  if (src == nullptr) {
    ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "wrong parameters 1\n");
    return;
  }
  if (bits == 0) bits = static_cast<unsigned char>(m_dev_word_size * 8);
  if (bytes == 0) bytes = m_page_size_bytes;
  switch (bits) {
    case 8:
      if (dst != src) std::memmove(dst, src, bytes);
      break;
    case 16:
      if (bytes % 2 != 0) {
        ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "wrong parameters A\n");
        return;
      }
      for (std::uint32_t k = 0; k < bytes; k += 2) {
        const unsigned char a = src[k], b = src[k + 1];
        dst[k] = b;
        dst[k + 1] = a;
      }
      break;
    case 32:
      if (bytes % 4 != 0) {
        ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "wrong parameters A\n");
        return;
      }
      for (std::uint32_t k = 0; k < bytes; k += 4) {
        const unsigned char a = src[k], b = src[k + 1], c = src[k + 2], d = src[k + 3];
        dst[k] = d;
        dst[k + 1] = c;
        dst[k + 2] = b;
        dst[k + 3] = a;
      }
      break;
    default:
      ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "wrong parameters 2\n");
      return;
  }
}

void BadBlockMgr::BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, std::uint32_t words, unsigned char bits) {
  FlexCopy(dst, src, words, bits, FILE_NAME, "BBTable_Flexmemcpy Error\n");
}

void BadBlockMgr::FlexCopy(unsigned char* dst, const unsigned char* src, std::uint32_t words, unsigned char bits,
                           const char* file, const char* msg) {
  if (bits == 0) bits = static_cast<unsigned char>(m_dev_word_size * 8);
  if (words == 0) words = m_page_size + m_spare_sz;
  switch (bits) {
    case 16:
      std::memmove(dst, src, std::size_t{words} * 2);
      break;
    case 8:
      // Each 16-bit entry read through the engine is big-endian; its low byte is the bus byte.
      for (std::uint32_t k = 0; k < words; ++k) dst[k] = src[2 * std::size_t{k} + 1];
      break;
    default:
      ErrorRaise(kErrSetting, __LINE__, file, msg);
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Bad-block lists, checks and reports

void BadBlockMgr::Initialize() {
  std::uint32_t start = 0, size = 0;
  if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &start) == 0) start = 0;
  if (m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &size) == 0) size = 0;
  m_needed_good_blk_start = start;
  m_needed_good_blk_size = size;
  // Summed wide, so that an area wrapping past the top of the 32-bit range is refused too.
  if (std::uint64_t{start} + size > m_dev_blocks) {
    ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "NeededGoodBlock area exceeds device size.");
    return;
  }
  m_prog_spare = 1;

  std::uint32_t spare_mode = 0;
  if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare_mode) != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Spare Area settings = %s", SpareAreaText(spare_mode));
    m_api_p->EvtLogWrite(line);
    ose::dbgprintf(
        "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
  }
  ose::dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

  // One entry more than the maximum, so that an excess is seen. A socket never has more bad
  // blocks than the device has blocks, which bounds a maximum taken from a job parameter.
  ListsFree();
  const std::uint32_t max = m_blk_bad_max < m_dev_blocks ? m_blk_bad_max : m_dev_blocks;
  m_bb_table_entries = max + 1;
  for (auto& list : m_bb_table_p) list = new BadBlkTable[m_bb_table_entries]();
  m_bb_table_out_p = new std::uint32_t[m_bb_table_entries]();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_bb_listed[i] = m_bb_found[i] = 0;

  m_post_info_calls = 0;
  m_is_initialized = 1;
  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
  LM_Phapi::m_BBMgr_p = this;
}

void BadBlockMgr::NewDevicesNotify() {
  if (m_is_initialized == 0) {
    ErrorRaise(kErrAssert, __LINE__, FILE_NAME, "not intialized");
    return;
  }
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    std::memset(m_bb_table_p[i], 0, sizeof(BadBlkTable) * m_bb_table_entries);
    m_bb_listed[i] = 0;
    m_bb_found[i] = 0;
  }
}

bool BadBlockMgr::ReportBadBlock(unsigned short socketMask, std::uint32_t block) {
  if (m_is_initialized == 0) {
    ErrorRaise(kErrAssert, __LINE__, FILE_NAME, "not intialized");
    return false;
  }
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if ((socketMask & (1u << i)) == 0) continue;
    if (m_bb_listed[i] <= m_blk_bad_max && m_bb_listed[i] < m_bb_table_entries) {
      m_bb_table_p[i][m_bb_listed[i]].bad_blk_num = block;
      m_bb_table_p[i][m_bb_listed[i]].bad_blk_aux = 0;
      ++m_bb_listed[i];
    }
    ++m_bb_found[i];
  }
  return false;
}

bool BadBlockMgr::BadBlocksReadNotify() { return BadBlocksListCheck(true); }

bool BadBlockMgr::BadBlocksListCheck(bool block0_fails) {
  bool stop = false;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const unsigned s = SocketNumChange(i + 1);
    char msg[96] = "";
    if (m_bb_listed[i] > m_blk_bad_max) {
      std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%u, need:%u blocks", s, m_bb_listed[i] + 1);
      m_bb_listed[i] = m_blk_bad_max;
    } else if (m_bb_table_p[i] != nullptr) {
      const std::uint64_t good_start = m_needed_good_blk_start;
      const std::uint64_t good_end = good_start + m_needed_good_blk_size;
      for (std::uint32_t k = 0; k < m_bb_listed[i] && k < m_bb_table_entries; ++k) {
        const std::uint32_t b = m_bb_table_p[i][k].bad_blk_num;
        if (b == 0 && block0_fails) {
          std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%u", s);
          break;
        }
        if (b != 0 && good_start <= b && b < good_end) {
          std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%u", s);
          break;
        }
      }
    }
    if (msg[0] == '\0') continue;
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(kDevOpRead, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
  }
  return stop;
}

void BadBlockMgr::PostBadBlockInfo() {
  ++m_post_info_calls;
  std::uint32_t most = 0;
  for (std::uint32_t n : m_bb_listed) most = n > most ? n : most;
  if (most > m_bb_table_entries) most = m_bb_table_entries;
  const std::size_t buf_len = std::size_t{most} * 8 + 60;
  char* msg = new char[buf_len];
  const unsigned active = ActiveDUTMaskGet();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    std::snprintf(msg, buf_len, "Skt%d bad blocks= ", 5 - (i + 1));
    if ((active & (1u << i)) != 0) {
      AppendF(msg, buf_len, "<%2u>", m_bb_found[i]);
      if (m_bb_found[i] > m_bb_listed[i]) AppendF(msg, buf_len, " found(only %2u listed)", m_bb_listed[i]);
    } else {
      AppendF(msg, buf_len, "<disabled> ");
    }
    std::uint32_t n = m_bb_table_p[i] == nullptr ? 0 : m_bb_listed[i];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (!(std::strlen(msg) + 6 < buf_len)) {
        delete[] msg;
        ExcErrorMsg(kErrAssert, __LINE__, FILE_NAME, "assert failed: strlen(msg)+6 < buf_len");
        return;
      }
      AppendF(msg, buf_len, " %u,", m_bb_table_p[i][k].bad_blk_num);
    }
    if (buf_len > static_cast<std::size_t>(EVTLOG_LINE_MAX)) {
      MgrLogMsg(msg, static_cast<int>(buf_len));
    } else {
      m_api_p->EvtLogWrite(msg);
    }
  }
  delete[] msg;
}

void BadBlockMgr::MgrLogMsg(const char* text, int bufLen) {
  std::size_t len = std::strlen(text);
  if (bufLen <= 0 || len <= static_cast<std::size_t>(EVTLOG_LINE_MAX)) {
    m_api_p->EvtLogWrite(text);
    return;
  }
  if (len > static_cast<std::size_t>(bufLen)) len = static_cast<std::size_t>(bufLen);
  char line[EVTLOG_LINE_MAX + 1];
  std::size_t pos = 0;
  while (pos < len) {
    const std::size_t rest = len - pos;
    std::size_t take = rest;
    if (rest > static_cast<std::size_t>(EVTLOG_LINE_MAX)) {
      // End the line with the last comma among the remainder's 2nd to 85th characters; with no
      // comma there, cut it at 85 characters.
      take = EVTLOG_LINE_MAX;
      for (std::size_t k = EVTLOG_LINE_MAX - 1; k >= 1; --k) {
        if (text[pos + k] == ',') {
          take = k + 1;
          break;
        }
      }
    }
    std::memcpy(line, text + pos, take);
    line[take] = '\0';
    m_api_p->EvtLogWrite(line);
    pos += take;
  }
}

std::uint32_t BadBlockMgr::GetBadBlockTable(std::uint32_t socket, std::uint32_t** table) {
  if (table == nullptr) {
    ExcErrorMsg(kErrAssert, __LINE__, FILE_NAME, "assert failed: pBBTable != NULL");
    return 0;
  }
  if (socket >= static_cast<std::uint32_t>(MAX_SOCKET_NUM)) {
    ExcErrorMsg(kErrAssert, __LINE__, FILE_NAME, "assert failed: nDUT < MAX_SOCKET_NUM");
    return 0;
  }
  if (m_bb_table_out_p == nullptr || m_bb_table_p[socket] == nullptr) {
    *table = m_bb_table_out_p;
    return 0;
  }
  std::memset(m_bb_table_out_p, 0, sizeof(std::uint32_t) * m_bb_table_entries);
  std::uint32_t n = m_bb_listed[socket];
  if (n > m_bb_table_entries) n = m_bb_table_entries;
  for (std::uint32_t k = 0; k < n; ++k) m_bb_table_out_p[k] = m_bb_table_p[socket][k].bad_blk_num;
  *table = m_bb_table_out_p;
  return m_bb_listed[socket];
}

void BadBlockMgr::SFValueGetPrivate(const char* key, std::uint32_t* value, unsigned short line, const char* file) {
  if (m_api_p->SFValueGet(key, value) == 0) ErrorRaiseF(kErrSetting, line, file, "Missing parameter: %s", key);
}

void BadBlockMgr::UserDataSizeCheck(std::uint32_t maxBytes) {
  const char* text = m_api_p->JobInfoTextGet(18);
  char* end = nullptr;
  const unsigned long long user = text != nullptr ? std::strtoull(text, &end, 10) : 0;
  if (text == nullptr || end == text) {
    ErrorRaise(kErrSetting, __LINE__, FILE_NAME, "Image size of the job is not known");
    return;
  }
  const unsigned long long max = maxBytes;
  const char* fmt = "%s (%llu bytes provided, %llu bytes max)";
  if (m_dev_size_max == 0) {
    if (user > max)
      ErrorRaiseF(kErrImageTooLarge, __LINE__, FILE_NAME, fmt, "User data image size exceeds maximum available size",
                  user, max);
    return;
  }
  if (m_dev_size_max < user) {
    ErrorRaiseF(kErrImageTooLarge, __LINE__, FILE_NAME, fmt,
                "Whole user data image size exceeds whole maximum available size on the devic", user,
                static_cast<unsigned long long>(m_dev_size_max));
    return;
  }
  const std::uint32_t die_data = m_die_data_end - m_die_data_start;
  const std::uint32_t die_avail = m_die_avail_end - m_die_avail_start;
  if (die_data > die_avail) {
    ErrorRaiseF(kErrImageTooLarge, __LINE__, FILE_NAME, fmt,
                "User data image size for the Die exceeds maximum available size on the Die",
                static_cast<unsigned long long>(die_data), static_cast<unsigned long long>(die_avail));
    return;
  }
  if (die_avail > maxBytes) {
    ErrorRaiseF(kErrImageTooLarge, __LINE__, FILE_NAME, fmt,
                "User data image size exceeds maximum available size on the Die for the requirement of the "
                "BadBlockScheme",
                static_cast<unsigned long long>(die_avail), max);
  }
}

// ---------------------------------------------------------------------------------------------
// Registry

int BadBlockMgr::AddBBScheme(BBSchemeQuery query) {
  if (iNumBBQEntries >= BBQ_ENTRIES_MAX) {
    ose::dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
    return -1;
  }
  BBQ_Ptrs[iNumBBQEntries] = query;
  return ++iNumBBQEntries;
}

BadBlockMgr::BBSchemeQuery BadBlockMgr::BBSchemeQueryGet(int index) {
  return index >= 0 && index < iNumBBQEntries ? BBQ_Ptrs[index] : nullptr;
}

bool BadBlockMgr::SchemeQueryAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name, std::uintptr_t id,
                                    const char* file, BBSchemeCtr ctor) {
  switch (query) {
    case BB_QUERY_NAME: *answer = const_cast<char*>(name); return true;
    case BB_QUERY_UNIQUE_ID: *answer = reinterpret_cast<void*>(id); return true;
    case BB_QUERY_FILE_NAME: *answer = const_cast<char*>(file); return true;
    case BB_QUERY_CONSTRUCTOR: *answer = reinterpret_cast<void*>(ctor); return true;
  }
  return false;
}

int BadBlockMgr::GetAllBBSchemes() {
  constexpr std::size_t kBufLen = 2048;
  constexpr std::size_t kFlushAt = 1024;
  char* buf = new char[kBufLen];
  std::snprintf(buf, kBufLen, "Registered Bad Blocking schemes are:\n");
  for (int i = 0; i < iNumBBQEntries; ++i) {
    BBSchemeQuery query = BBQ_Ptrs[i];
    if (query == nullptr) {
      delete[] buf;
      ExcErrorMsg(kErrAssert, __LINE__, FILE_NAME, "assert failed: fpQuery!=NULL");
      return iNumBBQEntries;
    }
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    void* ctor = nullptr;
    // All four are asked, in this order, whatever the earlier ones answered.
    bool ok = query(BB_QUERY_NAME, &name);
    ok = query(BB_QUERY_UNIQUE_ID, &id) && ok;
    ok = query(BB_QUERY_FILE_NAME, &file) && ok;
    ok = query(BB_QUERY_CONSTRUCTOR, &ctor) && ok;
    if (ok) {
      AppendF(buf, kBufLen, "    %-30s\tID=0x%2X  FileName=%-20s\n", name != nullptr ? static_cast<char*>(name) : "",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
              file != nullptr ? static_cast<char*>(file) : "");
    } else {
      AppendF(buf, kBufLen, "Error querying BadBlocking Scheme\n");
    }
    if (std::strlen(buf) >= kFlushAt) {
      ose::dbgprintf("%s", buf);
      buf[0] = '\0';
    }
  }
  if (buf[0] != '\0') ose::dbgprintf("%s", buf);
  delete[] buf;
  return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* key) {
  char key_text[SCHEME_KEY_MAX];
  std::snprintf(key_text, sizeof key_text, "%s", key != nullptr ? key : m_spec_func_BB_type);
  FlashProgAPI* api = params->api_p;
  auto raise = [&](const char* msg) {
    if (api != nullptr) api->ExceptionRaise(kErrSetting, __LINE__, FILE_NAME, msg);
    ExcErrorMsg(kErrSetting, __LINE__, FILE_NAME, msg);
  };
  char msg[SCHEME_KEY_MAX + 64];

  std::uint32_t value = 0;
  if (api == nullptr || api->SFValueGet(key_text, &value) == 0) {
    std::snprintf(msg, sizeof msg, "Missing parameter: %s", key_text);
    raise(msg);
    return nullptr;
  }
  BBSchemeQuery found = nullptr;
  for (int i = 0; i < iNumBBQEntries && found == nullptr; ++i) {
    void* id = nullptr;
    if (BBQ_Ptrs[i] != nullptr && BBQ_Ptrs[i](BB_QUERY_UNIQUE_ID, &id) &&
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id)) == value)
      found = BBQ_Ptrs[i];
  }
  if (found == nullptr) {
    char text[SCHEME_KEY_MAX + 16];
    std::snprintf(text, sizeof text, "Unsupported %s", key_text);
    std::snprintf(msg, sizeof msg, "%s ID=0x%2X", text, value);
    raise(msg);
    return nullptr;
  }
  void* name = nullptr;
  if (!found(BB_QUERY_NAME, &name) || name == nullptr) {
    raise("Error querying BadBlocking Scheme");
    return nullptr;
  }
  std::snprintf(msg, sizeof msg, "Bad blocking scheme = %s", static_cast<const char*>(name));
  api->EvtLogWrite(msg);
  void* ctor = nullptr;
  if (!found(BB_QUERY_CONSTRUCTOR, &ctor) || ctor == nullptr) {
    raise("Error constructing BadBlocking Scheme");
    return nullptr;
  }
  return reinterpret_cast<BBSchemeCtr>(ctor)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBSchemeQuery* out) {
  *out = nullptr;
  for (int i = 0; i < iNumBBQEntries; ++i) {
    void* answer = nullptr;
    if (BBQ_Ptrs[i] != nullptr && BBQ_Ptrs[i](BB_QUERY_UNIQUE_ID, &answer) &&
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(answer)) == static_cast<std::uint32_t>(id)) {
      *out = BBQ_Ptrs[i];
      return true;
    }
  }
  return false;
}

bool BadBlockMgr::BBSchemeGetName(BBSchemeQuery query, const char** name) {
  *name = nullptr;
  if (query == nullptr) return false;
  void* answer = nullptr;
  const bool ok = query(BB_QUERY_NAME, &answer);
  *name = static_cast<const char*>(answer);
  return ok && *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
  if (query == nullptr) return false;
  void* ctor = nullptr;
  if (!query(BB_QUERY_CONSTRUCTOR, &ctor) || ctor == nullptr) return false;
  *out = reinterpret_cast<BBSchemeCtr>(ctor)(params);
  return true;
}
