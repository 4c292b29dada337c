// BBMgr_MTK_WCT_V310: the MTK WCT layout of an IM file with its control block.
#include "bbm/filesystem/BBMgr_MTK_WCT_V310.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style V310", 232, "..\\BBMgr_MTK_WCT_V310", BBMgr_MTK_WCT_V310::Construct)

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Le16(const unsigned char* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

constexpr const char* kImFileError = "IM File Error.\n";
constexpr const char* kNotEnough = "Not enough blocks on SKT %d \n";

// Control block fields (indexes of m_cb) and their byte offsets and sizes.
enum { kPageSize, kBlockSize, kIoWidth, kFeatureSet, kFdmVer, kEccVer, kImexVer, kBootOff, kImageOff, kCtrlOff,
       kBootCnt, kImageCnt };

}  // namespace

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(BBM_CTOR_PARAMS)
    : BBMgr_Qualcomm(BBM_CTOR_ARGS),
      m_cb{},
      mBootImage(nullptr),
      mImage(nullptr),
      m_bootImageCnt(0),
      m_imageCnt(0),
      m_codeImageCnt(0),
      m_fsImageCnt(0),
      m_uImageIdx(-1),
      m_ctrlSize(0),
      m_phyBlkIdx(nullptr),
      m_normalCBRBlockCount(0),
      m_fsRegions(),
      m_mapCopy(),
      m_blockMap{},
      m_posMap{},
      m_badFlags{},
      m_bootRegion{},
      m_codeRegion{},
      m_validBytes{},
      m_boot1First{},
      m_bootEnd{},
      m_codeBefore{},
      m_codeFirst{},
      m_codeLast{},
      m_remarkText{},
      m_remarkLen(0),
      m_goodBI{GOOD_BI_DEFAULT[0], GOOD_BI_DEFAULT[1]},
      m_pageBuf{},
      m_workPage(nullptr),
      m_convPage(nullptr),
      m_remarkPage(nullptr),
      m_bbStatus{} {}

void BBMgr_MTK_WCT_V310::Free(void* p) {
  if (p != nullptr) m_api_p->HostBufFree(p);
}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    Free(m_blockMap[s]);
    Free(m_posMap[s]);
    Free(m_badFlags[s]);
    Free(m_bootRegion[s]);
    Free(m_codeRegion[s]);
    Free(m_validBytes[s]);
    Free(m_pageBuf[s]);
    for (unsigned char* c : m_mapCopy[s]) Free(c);
  }
  Free(mBootImage);
  Free(mImage);
  Free(m_phyBlkIdx);
  Free(m_workPage);
  Free(m_convPage);
  Free(m_remarkPage);
  Free(m_bbStatus[0]);
  Free(m_bbStatus[1]);
}

template <typename T>
void BBMgr_MTK_WCT_V310::Alloc(T*& p, std::size_t count, const char* what, int socket) {
  if (p != nullptr) return;
  const std::size_t bytes = count * sizeof(T);
  if (bytes == 0 || bytes > 0xFFFFFFFFull) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%zu bytes for the %s are beyond the host's memory", bytes, what);
    return;
  }
  p = static_cast<T*>(m_api_p->HostBufGet(static_cast<std::uint32_t>(bytes)));
  if (p == nullptr) {
    if (socket >= 0)
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful. (%s of DUT%d)", what, socket + 1);
    else
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful. (%s)", what);
  }
}

void BBMgr_MTK_WCT_V310::ImFileError(const char* fmt, ...) {
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  m_api_p->EvtLogWrite(line);
  ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kImFileError);
}

void BBMgr_MTK_WCT_V310::PutV(unsigned char* at, std::uint32_t x) const {
  if (m_dev_word_size == 2) {
    // The target's word with its 16-bit halves exchanged: low half first, each half high byte first.
    at[0] = static_cast<unsigned char>(x >> 8);
    at[1] = static_cast<unsigned char>(x);
    at[2] = static_cast<unsigned char>(x >> 24);
    at[3] = static_cast<unsigned char>(x >> 16);
    return;
  }
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(x >> (8 * i));
}

std::uint32_t BBMgr_MTK_WCT_V310::GetV(const unsigned char* at) const {
  if (m_dev_word_size == 2)
    return static_cast<std::uint32_t>(at[0]) << 8 | at[1] | static_cast<std::uint32_t>(at[2]) << 24 |
           static_cast<std::uint32_t>(at[3]) << 16;
  return Le32(at);
}

// ---- image access ----

std::uint64_t BBMgr_MTK_WCT_V310::MainAdvance(std::uint64_t offset, std::uint32_t n) const {
  const std::uint64_t page = offset / PageBytes();
  const std::uint64_t at = offset % PageBytes() + n;
  return (page + at / Main()) * PageBytes() + at % Main();
}

bool BBMgr_MTK_WCT_V310::GetImageData(std::uint32_t offset, unsigned char* buf, std::uint32_t size, bool mainOnly,
                                      bool swap32, bool swap16) {
  (void)swap32;  // values are assembled little-endian from the bytes as they stand
  const std::uint64_t limit = std::uint64_t{m_dev_blocks} * m_pages_per_blk * PageBytes();
  if (offset >= limit || buf == nullptr || size == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Invalid parameter for GetImageData.\n");
    return false;
  }
  auto read = [&](std::uint64_t at, unsigned char* to, std::uint32_t n) {
    if (at + n > 0xFFFFFFFFull) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Size unmatch.\n");
      return;
    }
    void* dst = to;
    if (m_api_p->ImageBufGet(static_cast<std::uint32_t>(at), &dst, n) < n)
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Size unmatch.\n");
  };
  if (!mainOnly) {
    read(offset, buf, size);
  } else {
    if (offset % PageBytes() >= Main()) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Image offset %u lies in a spare area", offset);
      return false;
    }
    std::uint64_t at = offset;
    std::uint32_t done = 0;
    while (done < size) {
      const std::uint32_t in_page = static_cast<std::uint32_t>(at % PageBytes());
      std::uint32_t piece = Main() - in_page;
      if (piece > size - done) piece = size - done;
      read(at, buf + done, piece);
      done += piece;
      at += piece + m_spare_sz_bytes;
    }
  }
  if (swap16 && m_dev_width_bits == 16)
    for (std::uint32_t i = 0; i + 1 < size; i += 2) std::swap(buf[i], buf[i + 1]);
  return true;
}

void BBMgr_MTK_WCT_V310::EnableBlocks(std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t b = first; b < end; ++b) m_api_p->BlockSelectSet(1, b, 1);
}

void BBMgr_MTK_WCT_V310::DisableBlocks(std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t b = first; b < end; ++b) m_api_p->BlockSelectSet(1, b, 0);
}

// ---- Initialize ----

void BBMgr_MTK_WCT_V310::ImageTableRead(std::uint32_t offset, std::uint32_t count, tImage* table) {
  const std::uint32_t bytes = count * 16;
  unsigned char* raw = nullptr;
  Alloc(raw, bytes == 0 ? 1 : bytes, "image table");
  GetImageData(offset, raw, bytes, true, true, true);
  for (std::uint32_t i = 0; i < count; ++i)
    table[i] = {Le32(raw + 16 * i), Le32(raw + 16 * i + 4), Le32(raw + 16 * i + 8), Le32(raw + 16 * i + 12)};
  Free(raw);
}

void BBMgr_MTK_WCT_V310::Initialize() {
  BadBlockMgr::Initialize();
  // The sector layout needs a page of whole sectors: 512 data and 16 spare bytes each.
  if (m_mainarea_sz_bytes == 0 || m_mainarea_sz_bytes % SECTOR_DATA != 0 ||
      m_spare_sz_bytes * (SECTOR_DATA / SECTOR_SPARE) != m_mainarea_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Page of %u main and %u spare bytes has no sector layout of 512 + 16",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }
  for (auto& st : m_bbStatus) {
    Alloc(st, m_dev_blocks, "bad-mark status");
    std::memset(st, 0, m_dev_blocks);
  }
  DisableBlocks(0, NumBlocksProgGet());

  unsigned char cb[CONTROL_BLOCK_BYTES];
  GetImageData(0, cb, CONTROL_BLOCK_BYTES, true, true, true);
  m_cb[kPageSize] = Le16(cb);
  m_cb[kBlockSize] = Le16(cb + 2);
  m_cb[kIoWidth] = cb[8];
  m_cb[kFeatureSet] = cb[9] | static_cast<std::uint32_t>(cb[10]) << 8 | static_cast<std::uint32_t>(cb[11]) << 16;
  m_cb[kFdmVer] = Le16(cb + 12);
  m_cb[kEccVer] = Le16(cb + 14);
  m_cb[kImexVer] = Le32(cb + 16);
  m_cb[kBootOff] = Le32(cb + 32);
  m_cb[kImageOff] = Le32(cb + 36);
  m_cb[kCtrlOff] = Le32(cb + 40);
  m_cb[kBootCnt] = Le16(cb + 44);
  m_cb[kImageCnt] = Le16(cb + 46);
  if (m_cb[kFeatureSet] != 0 || m_cb[kFdmVer] != 0x500 || m_cb[kEccVer] != 3 || m_cb[kImexVer] != 1) {
    ose::dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                   m_cb[kFeatureSet], m_cb[kFdmVer], m_cb[kEccVer], m_cb[kImexVer]);
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "IM File is not supported");
    return;
  }
  if (m_cb[kBlockSize] != m_pages_per_blk * m_mainarea_sz_bytes / 1024 || m_cb[kPageSize] != m_mainarea_sz_bytes ||
      m_cb[kIoWidth] != m_dev_width_bits) {
    ose::dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", m_cb[kBlockSize],
                   m_cb[kPageSize], m_cb[kIoWidth]);
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "IM File is unmatch with device");
    return;
  }

  m_bootImageCnt = m_cb[kBootCnt];
  m_imageCnt = m_cb[kImageCnt];
  Alloc(mBootImage, m_bootImageCnt == 0 ? 1 : m_bootImageCnt, "boot image table");
  Alloc(mImage, m_imageCnt == 0 ? 1 : m_imageCnt, "image table");
  ImageTableRead(m_cb[kBootOff], m_bootImageCnt, mBootImage);
  ImageTableRead(m_cb[kImageOff], m_imageCnt, mImage);
  m_codeImageCnt = m_imageCnt;
  for (std::uint32_t i = 0; i < m_imageCnt; ++i) {
    if ((mImage[i].flags & FLAG_FS) != 0) {
      m_codeImageCnt = i;
      break;
    }
  }
  m_fsImageCnt = m_imageCnt - m_codeImageCnt;
  // The boot layout page holds 20 bytes per boot image after the first from byte 28, the list
  // page 16 bytes per code image from byte 36.
  if (28 + 20ull * (m_bootImageCnt - 1) > Main()) {
    ImFileError("IM File: %u boot images do not fit the boot layout page\n", m_bootImageCnt);
    return;
  }
  if (m_codeImageCnt > 0 && 44 + 16ull * (m_codeImageCnt - 1) > Main()) {
    ImFileError("IM File: %u code images do not fit the list page\n", m_codeImageCnt);
    return;
  }

  unsigned char word[4];
  GetImageData(m_cb[kCtrlOff], word, 4, true, true, true);
  m_ctrlSize = Le32(word);
  if (m_ctrlSize > m_dev_blocks) {
    ImFileError("IM File: m_ctrlInfo size %u exceeds the %u device blocks\n", m_ctrlSize, m_dev_blocks);
    return;
  }
  Alloc(m_phyBlkIdx, m_ctrlSize == 0 ? 1 : m_ctrlSize, "m_ctrlInfo");
  if (m_ctrlSize > 0) {
    unsigned char* raw = nullptr;
    Alloc(raw, 4 * m_ctrlSize, "m_ctrlInfo");
    const std::uint64_t values = MainAdvance(m_cb[kCtrlOff], 4);
    GetImageData(static_cast<std::uint32_t>(values > 0xFFFFFFFFull ? 0xFFFFFFFFull : values), raw, 4 * m_ctrlSize, true,
                 true, true);
    for (std::uint32_t i = 0; i < m_ctrlSize; ++i) m_phyBlkIdx[i] = Le32(raw + 4 * i);
    Free(raw);
    for (std::uint32_t i = 0; i < m_ctrlSize; ++i) {
      if (m_phyBlkIdx[i] >= m_dev_blocks) {
        ImFileError("IM File: phyBlkIdx[%u] = %u is not below the %u device blocks\n", i, m_phyBlkIdx[i], m_dev_blocks);
        return;
      }
    }
  }

  if (m_codeImageCnt > 0) InitCodeData();
  RangesCheck();
  if (m_fsImageCnt > 0) InitFSData();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    Alloc(m_blockMap[s], m_dev_blocks, "block map", s);
    Alloc(m_posMap[s], m_dev_blocks, "position map", s);
    Alloc(m_badFlags[s], m_dev_blocks, "bad-block flags", s);
    Alloc(m_validBytes[s], m_dev_blocks, "map-area byte counts", s);
    Alloc(m_bootRegion[s], m_bootImageCnt == 0 ? 1 : m_bootImageCnt, "boot image records", s);
    Alloc(m_codeRegion[s], m_codeImageCnt == 0 ? 1 : m_codeImageCnt, "code image records", s);
    Alloc(m_pageBuf[s], PageBytes(), "page buffer", s);
    std::memset(m_bootRegion[s], 0, sizeof(tRegion) * (m_bootImageCnt == 0 ? 1 : m_bootImageCnt));
    std::memset(m_codeRegion[s], 0, sizeof(tRegion) * (m_codeImageCnt == 0 ? 1 : m_codeImageCnt));
    SocketReset(s);
  }
  Alloc(m_workPage, PageBytes(), "work page");
  Alloc(m_convPage, PageBytes(), "converted page");
  Alloc(m_remarkPage, PageBytes(), "re-marked page");
  std::memset(m_workPage, 0xFF, PageBytes());

  for (std::uint32_t i = 0; i < m_bootImageCnt; ++i) EnableBlocks(mBootImage[i].start, mBootImage[i].start + mBootImage[i].count);
  for (std::uint32_t i = 0; i < m_codeImageCnt; ++i) EnableBlocks(mImage[i].start, mImage[i].start + mImage[i].count);
  if (m_api_p->BlockSelectGet(1, 0) != 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "DummyBlk shouldn't be programmed!");
    return;
  }
  m_api_p->BlockSelectSet(1, 0, 1);
  m_api_p->BlockSelectApply();

  // The re-mark: its text and the indicator value of a re-marked block.
  char* text = nullptr;
  if (m_api_p->SFStringGet("MTK: Rmark pattern", &text) != 0 && text != nullptr) {
    const std::size_t len = std::strlen(text);
    if (len > REMARK_TEXT_MAX) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "\"MTK: Rmark pattern\" of %zu characters passes the indicator at byte %u", len, BI_OFFSET[1]);
      return;
    }
    std::memcpy(m_remarkText, text, len);
    m_remarkLen = static_cast<std::uint32_t>(len);
  } else {
    m_remarkLen = static_cast<std::uint32_t>(std::strlen(REMARK_PATTERN));
    std::memcpy(m_remarkText, REMARK_PATTERN, m_remarkLen);
  }
  m_remarkText[m_remarkLen] = '\0';
  std::uint32_t bi = GOOD_BI_DEFAULT[1];
  if (m_api_p->SFValueGet("MTK: Rmark pattern BI", &bi) != 0) {
    if (bi > 0xFFFF) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "\"MTK: Rmark pattern BI\" = 0x%X is not a 16-bit value", bi);
      return;
    }
  }
  m_goodBI[0] = GOOD_BI_DEFAULT[0];
  m_goodBI[1] = static_cast<std::uint16_t>(bi);
  // The re-marked block: 0xFF, page 0 the text and the indicator.
  std::memset(m_remarkPage, 0xFF, PageBytes());
}

void BBMgr_MTK_WCT_V310::InitCodeData() {
  const std::uint32_t n = m_codeImageCnt;
  for (std::uint32_t i = 0; i < n; ++i) {
    if ((mImage[i].flags & FLAG_B_IMAGE) != 0 && i + 1 != n) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "B-Image is not the last code image");
      return;
    }
    if ((mImage[i].flags & FLAG_U_IMAGE) != 0) {
      if ((mImage[n - 1].flags & FLAG_B_IMAGE) == 0) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "U-Image is not the last code image");
        return;
      }
      m_uImageIdx = static_cast<int>(i);
    }
  }
  if (mImage[0].start >= m_dev_blocks) {
    ImFileError("IM File: mImage[0] starts at block %u, beyond the %u device blocks\n", mImage[0].start, m_dev_blocks);
    return;
  }
  unsigned char word[4];
  GetImageData(static_cast<std::uint32_t>(std::uint64_t{mImage[0].start} * BlockBytes() + 20), word, 4, true, true, true);
  m_normalCBRBlockCount = Le32(word);
  // The code-block-remap area: twice the normal blocks, its original size the bad-block limit.
  mImage[0].maxBad = mImage[0].count;
  mImage[0].count = 2 * m_normalCBRBlockCount;
  if (m_normalCBRBlockCount > m_dev_blocks) {
    ImFileError("IM File: normal CBR block count %u exceeds the %u device blocks\n", m_normalCBRBlockCount,
                m_dev_blocks);
    return;
  }
}

void BBMgr_MTK_WCT_V310::RangesCheck() {
  for (std::uint32_t i = 0; i < m_bootImageCnt; ++i) {
    if (std::uint64_t{mBootImage[i].start} + mBootImage[i].count > m_dev_blocks) {
      ImFileError("IM File: boot image %u (blocks %u + %u) passes the %u device blocks\n", i, mBootImage[i].start,
                  mBootImage[i].count, m_dev_blocks);
      return;
    }
  }
  for (std::uint32_t i = 0; i < m_imageCnt; ++i) {
    if (std::uint64_t{mImage[i].start} + mImage[i].count > m_dev_blocks) {
      ImFileError("IM File: mImage[%u] (blocks %u + %u) passes the %u device blocks\n", i, mImage[i].start,
                  mImage[i].count, m_dev_blocks);
      return;
    }
  }
}

std::uint32_t BBMgr_MTK_WCT_V310::MapBlocks(const mtk::Fmd5Region& r) const { return r.map_blocks; }

std::uint32_t BBMgr_MTK_WCT_V310::MapPages(const mtk::Fmd5Region& r) const {
  return CeilDiv(r.mapping_table_size, Main());
}

void BBMgr_MTK_WCT_V310::InitFSData() {
  if (m_fsImageCnt == 0 || m_codeImageCnt >= m_imageCnt) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "There is no need to make FS.\n");
    return;
  }
  std::vector<mtk::Fmd5Disk> disks;
  for (std::uint32_t i = m_codeImageCnt; i < m_imageCnt; ++i) disks.push_back({mImage[i].start, mImage[i].count});
  const mtk::Fmd5Geometry g{Main(), m_spare_sz_bytes, m_pages_per_blk, m_dev_width_bits == 16};
  // The records and entry tables as stored, spare bytes not skipped.
  const mtk::Fmd5ImageRead read = [this](std::uint64_t offset, unsigned char* to, std::uint32_t length, const char*) {
    GetImageData(static_cast<std::uint32_t>(offset > 0xFFFFFFFFull ? 0xFFFFFFFFull : offset), to, length, false, true,
                 false);
  };
  // A region is its leading blocks, a map area of ceil(mapping_table_size / block main bytes)
  // blocks and its data blocks; the map area and the data blocks are programmed.
  const std::string fault =
      mtk::Fmd5RegionsRead(g, disks, m_dev_blocks, read, m_fsRegions, {mtk::Fmd5MapArea::kTableBlocks});
  if (!fault.empty()) {
    ImFileError("%s\n", fault.c_str());
    return;
  }
  for (const mtk::Fmd5Region& r : m_fsRegions) EnableBlocks(r.MappingBlock(), r.first + r.Blocks());
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_mapCopy[s].assign(m_fsRegions.size(), nullptr);
    for (std::size_t n = 0; n < m_fsRegions.size(); ++n) {
      const std::size_t bytes = std::size_t{MapPages(m_fsRegions[n])} * PageBytes();
      Alloc(m_mapCopy[s][n], bytes, "map-area copy", s);
      std::memset(m_mapCopy[s][n], 0, bytes);
    }
  }
}

// ---- translation ----

std::uint32_t BBMgr_MTK_WCT_V310::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT_V310::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %u beyond the %u device blocks", logical,
                m_dev_blocks);
    return;
  }
  bool unused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = m_blockMap[s] != nullptr ? m_blockMap[s][logical] : UNUSED;
    if (phys[s] == UNUSED) {
      phys[s] = m_dev_blocks - 1;
      unused = true;
    }
  }
  if (unused) ose::dbgprintf("unused %d blk has called\n", static_cast<int>(logical));
}

// ---- after the bad-block scan ----

void BBMgr_MTK_WCT_V310::SocketReset(int s) {
  if (m_blockMap[s] == nullptr) return;
  std::memset(m_blockMap[s], 0xFF, std::size_t{m_dev_blocks} * 4);
  std::memset(m_posMap[s], 0xFF, std::size_t{m_dev_blocks} * 4);
  std::memset(m_badFlags[s], 0, m_dev_blocks);
  // The map-area copies hold this scan's replacements only.
  std::memset(m_validBytes[s], 0, std::size_t{m_dev_blocks} * 4);
  std::memset(m_pageBuf[s], 0xFF, PageBytes());
  m_boot1First[s] = m_bootEnd[s] = m_codeBefore[s] = m_codeFirst[s] = m_codeLast[s] = 0;
}

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) SocketReset(s);
}

bool BBMgr_MTK_WCT_V310::SocketFail(int s, bool line) {
  if (line) {
    char text[64];
    std::snprintf(text, sizeof text, kNotEnough, static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogWrite(text);
  }
  return m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) != 0;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_blockMap[s] == nullptr) continue;
    SocketReset(s);
    std::uint32_t n = m_bb_table_p[s] == nullptr ? 0 : m_bb_listed[s];
    if (n > m_bb_table_entries) n = m_bb_table_entries;
    for (std::uint32_t i = 0; i < n; ++i)
      if (m_bb_table_p[s][i].bad_blk_num < m_dev_blocks) m_badFlags[s][m_bb_table_p[s][i].bad_blk_num] = 1;
    if (!MakeLastGoodBlockTable(s) || !MakeBootRemapTable(s) || !MakeCodeRemapTable(s) || !MakeFSRemapTable(s))
      return true;
  }
  return false;
}

bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int s) {
  for (std::uint32_t b = m_dev_blocks; b-- > 0;) {
    if (m_badFlags[s][b] == 0) {
      m_badFlags[s][b] = 1;
      m_blockMap[s][0] = b;
      return true;
    }
  }
  return SocketFail(s, false);
}

bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int s, const tImage& img) {
  if (img.maxBad == 0) return false;
  std::uint32_t bad = 0;
  for (std::uint64_t b = img.start; b < std::uint64_t{img.start} + img.count && b < m_dev_blocks; ++b)
    if (m_badFlags[s][b] != 0) ++bad;
  if (bad <= img.maxBad) return false;
  char text[64];
  std::snprintf(text, sizeof text, kNotEnough, static_cast<int>(SocketNumChange(s + 1)));
  m_api_p->EvtLogWrite(text);
  return true;
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int s) {
  const std::uint32_t ppb = m_pages_per_blk;
  std::uint64_t j = 0;
  for (std::uint32_t i = 0; i < m_bootImageCnt; ++i) {
    const tImage& img = mBootImage[i];
    if (BadBlockOverNum(s, img)) return SocketFail(s, false);
    for (std::uint32_t k = img.start; k < img.start + img.count; ++k) {
      if (i == 0) {
        while (j < m_dev_blocks && m_badFlags[s][j] != 0) ++j;
        if (j >= m_dev_blocks) return SocketFail(s, true);
        m_blockMap[s][k] = static_cast<std::uint32_t>(j);
      } else {
        // The positions run out before a good block is found: the socket has too few.
        while (j < m_ctrlSize && m_badFlags[s][m_phyBlkIdx[j]] != 0) ++j;
        if (j >= m_ctrlSize) return SocketFail(s, true);
        m_blockMap[s][k] = m_phyBlkIdx[j];
      }
      m_posMap[s][k] = static_cast<std::uint32_t>(j);
      ++j;
    }
    if (i == 0 && img.count != 0) {
      const std::uint32_t last = m_blockMap[s][img.start + img.count - 1];
      for (std::uint32_t x = 0; x < m_ctrlSize; ++x) {
        if (m_phyBlkIdx[x] == last) {
          j = x + 1;
          break;
        }
      }
    }
    tRegion& rec = m_bootRegion[s][i];
    rec.first = i == 0 ? img.start * ppb : m_posMap[s][img.start] * ppb;
    rec.last = static_cast<std::uint32_t>(j * ppb - 1);
    rec.limit = img.maxBad != 0 ? rec.first + img.maxBad * ppb : static_cast<std::uint32_t>(j * ppb);
    j = rec.limit / ppb;
  }
  if (m_bootImageCnt > 1) m_boot1First[s] = m_bootRegion[s][1].first;
  if (m_bootImageCnt > 0) m_bootEnd[s] = m_bootRegion[s][m_bootImageCnt - 1].limit;
  return true;
}

void BBMgr_MTK_WCT_V310::FirstLastSwap(int s, const tImage& img, std::uint32_t k) {
  // Flag 0x40: the first logical block ends on the block mapped last; each other one takes its
  // predecessor's.
  if ((img.flags & FLAG_FIRST_LAST) == 0 || k == img.start) return;
  std::swap(m_blockMap[s][k], m_blockMap[s][img.start]);
  std::swap(m_posMap[s][k], m_posMap[s][img.start]);
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int s) {
  const std::uint32_t ppb = m_pages_per_blk;
  std::uint64_t u = m_bootEnd[s] / ppb;
  m_codeBefore[s] = static_cast<std::uint32_t>(u - 1);
  m_codeFirst[s] = static_cast<std::uint32_t>(u);
  m_codeLast[s] = static_cast<std::uint32_t>(u + mImage[0].maxBad - 1);
  if (mImage[0].maxBad == 0 || mImage[0].count == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Invalid mImage[0] blocks");
    return false;
  }
  auto flagged = [&](std::uint64_t x) { return m_badFlags[s][m_phyBlkIdx[x]] != 0; };
  for (std::uint32_t i = 0; i < m_codeImageCnt; ++i) {
    const tImage& img = mImage[i];
    if (BadBlockOverNum(s, img)) return SocketFail(s, false);
    if (i == 0) {
      // The code-block-remap area: a bad block takes the next good one of the pool behind the
      // area's 2 x normal blocks.
      std::uint64_t a = u + 2ull * m_normalCBRBlockCount;
      for (std::uint32_t k = img.start; k < img.start + img.count; ++k) {
        if (u >= m_ctrlSize) return SocketFail(s, true);
        if (flagged(u)) {
          while (a < m_ctrlSize && flagged(a)) ++a;
          if (a >= m_ctrlSize) return SocketFail(s, true);
          m_blockMap[s][k] = m_phyBlkIdx[a];
          ++a;
        } else {
          m_blockMap[s][k] = m_phyBlkIdx[u];
        }
        m_posMap[s][k] = static_cast<std::uint32_t>(u);
        ++u;
        FirstLastSwap(s, img, k);
      }
      u = a;
    } else {
      for (std::uint32_t k = img.start; k < img.start + img.count; ++k) {
        while (u < m_ctrlSize && flagged(u)) ++u;
        if (u >= m_ctrlSize) return SocketFail(s, true);
        m_blockMap[s][k] = m_phyBlkIdx[u];
        m_posMap[s][k] = static_cast<std::uint32_t>(u);
        ++u;
        FirstLastSwap(s, img, k);
      }
    }
    tRegion& rec = m_codeRegion[s][i];
    rec.first = i == 0 ? m_codeFirst[s] * ppb : m_codeRegion[s][i - 1].limit + 1;
    rec.last = static_cast<std::uint32_t>(u * ppb - 1);
    const std::uint32_t v = img.maxBad != 0 ? rec.first + img.maxBad * ppb : static_cast<std::uint32_t>(u * ppb);
    rec.limit = v - 1;
    u = v / ppb;
  }
  return true;
}

void BBMgr_MTK_WCT_V310::MapWrite16(unsigned char* copy, std::uint32_t mapByte, std::uint32_t value) const {
  const std::size_t at = std::size_t{mapByte / Main()} * PageBytes() + (mapByte % Main() & ~1u);
  if (m_dev_width_bits == 8) {
    copy[at] = static_cast<unsigned char>(value);
    copy[at + 1] = static_cast<unsigned char>(value >> 8);
  } else if (m_dev_width_bits == 16) {
    // The bus word as the target stores it: high byte first.
    copy[at] = static_cast<unsigned char>(value >> 8);
    copy[at + 1] = static_cast<unsigned char>(value);
  } else {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Unsupported data width.\n");
  }
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int s) {
  if (m_fsRegions.empty()) return true;
  // The socket's flagged blocks (bad, or taken by the re-marked block) in ascending order.
  std::vector<BadBlkTable> flagged;
  for (std::uint32_t b = 0; b < m_dev_blocks; ++b)
    if (m_badFlags[s][b] != 0) flagged.push_back({b, 0});
  const mtk::BadList bad{flagged.data(), static_cast<std::uint32_t>(flagged.size())};
  for (std::size_t n = 0; n < m_fsRegions.size(); ++n) {
    const mtk::Fmd5Region& r = m_fsRegions[n];
    unsigned char* copy = m_mapCopy[s][n];
    const std::uint32_t M = r.MappingBlock();
    const std::uint32_t pages = MapPages(r);
    GetImageData(static_cast<std::uint32_t>(std::uint64_t{M} * BlockBytes()), copy, pages * PageBytes(), false, false,
                 false);
    mtk::Fmd5Pools pools(r);
    std::vector<mtk::Fmd5RemapRecord> records(r.PhysicalBlkNum + 1);
    std::uint32_t count = 0;
    const mtk::Fmd5MapResult res = mtk::Fmd5DataBlocksMap(r, bad, pools, m_blockMap[s], m_dev_blocks, records.data(),
                                                          static_cast<std::uint32_t>(records.size()), count);
    // Each replacement writes its number at map byte 2 j and its number + 1 at the group's value
    // near the table's end; the last record of a block or group stands.
    for (std::uint32_t i = 0; i < count; ++i) {
      const mtk::Fmd5RemapRecord& rec = records[i];
      MapWrite16(copy, 2u * rec.data_block, rec.number);
      MapWrite16(copy, r.mapping_table_size - mtk::kFmd5GroupFieldBytes + 2u * rec.group, rec.next);
    }
    if (count > 0) {
      const std::uint64_t block_main = std::uint64_t{m_pages_per_blk} * Main();
      for (std::uint32_t mb = 0; mb < MapBlocks(r); ++mb) {
        const std::uint64_t done = block_main * mb;
        m_validBytes[s][M + mb] =
            static_cast<std::uint32_t>(r.mapping_table_size - done >= block_main ? block_main : r.mapping_table_size - done);
      }
    }
    if (res.fault != mtk::Fmd5MapFault::kNone) return SocketFail(s, true);
    // The map-area blocks in order take the good group-0 entries from the table's top down.
    std::uint32_t below = r.PhysicalBlkNum;
    for (std::uint32_t mb = 0; mb < MapBlocks(r); ++mb) {
      const long long entry = mtk::Fmd5MappingEntry(r, bad, pools, below);
      if (entry < 0) return SocketFail(s, true);
      below = static_cast<std::uint32_t>(entry);
      m_blockMap[s][M + mb] = mtk::Fmd5Region::EntryBlock(r.entries[below]);
    }
  }
  return true;
}

// ---- page data ----

void BBMgr_MTK_WCT_V310::ConvertFormat(unsigned char* dst, const unsigned char* src) const {
  const std::uint32_t sectors = PageBytes() / SECTOR_BYTES;
  for (std::uint32_t k = 0; k < sectors; ++k) {
    std::memcpy(dst + SECTOR_BYTES * k, src + SECTOR_DATA * k, SECTOR_DATA);
    std::memcpy(dst + SECTOR_BYTES * k + SECTOR_DATA, src + Main() + SECTOR_SPARE * k, SECTOR_SPARE);
  }
}

bool BBMgr_MTK_WCT_V310::LastCodeIsB() const {
  return m_codeImageCnt > 0 && (mImage[m_codeImageCnt - 1].flags & FLAG_B_IMAGE) != 0;
}

int BBMgr_MTK_WCT_V310::MakeBRLYTPage(unsigned char* page, int s) {
  // With a single boot image byte 12 keeps the image's value.
  if (m_bootImageCnt > 1) PutV(page + 12, m_boot1First[s]);
  PutV(page + 16, m_bootEnd[s]);
  for (std::uint32_t i = 1; i < m_bootImageCnt; ++i) {
    PutV(page + 28 + 20 * (i - 1), m_bootRegion[s][i].first);
    PutV(page + 32 + 20 * (i - 1), m_bootRegion[s][i].limit);
  }
  return 0;
}

int BBMgr_MTK_WCT_V310::MakeCBRPage(unsigned char* page, int s) {
  PutV(page + 64, m_codeFirst[s]);
  return 0;
}

int BBMgr_MTK_WCT_V310::MakeListPage(unsigned char* page, int s) {
  PutV(page + 20, m_codeBefore[s]);
  PutV(page + 24, m_codeFirst[s]);
  PutV(page + 28, m_codeLast[s]);
  const std::uint32_t k = LastCodeIsB() ? m_codeImageCnt - 1 : m_codeImageCnt;
  for (std::uint32_t i = 1; i < k; ++i) {
    if ((mImage[i].flags & FLAG_U_IMAGE) != 0) continue;
    PutV(page + 36 + 16 * i, m_codeRegion[s][i].first);
    PutV(page + 40 + 16 * i, m_codeRegion[s][i].limit);
  }
  return 0;
}

int BBMgr_MTK_WCT_V310::MakeSpacePage(unsigned char* page, int s) {
  const std::uint32_t ppb = m_pages_per_blk;
  auto w = [&](std::uint32_t i) { return page + 4 * i; };
  for (std::uint32_t i = 32; i < 36; ++i) PutV(w(i), 0xFFFFFFFF);
  if (m_uImageIdx >= 0) {
    const tRegion& r = m_codeRegion[s][m_uImageIdx];
    PutV(w(32), r.first / ppb);
    PutV(w(33), r.last / ppb);
  }
  if (LastCodeIsB()) {
    const tRegion& r = m_codeRegion[s][m_codeImageCnt - 1];
    PutV(w(34), r.first / ppb);
    PutV(w(35), r.last / ppb);
  }
  for (std::uint32_t e = 0; e < 20; ++e) {
    const std::uint32_t i = e + 1;
    if (i >= m_codeImageCnt || (mImage[i].flags & (FLAG_B_IMAGE | FLAG_U_IMAGE)) != 0) continue;
    const std::uint32_t at = e < 10 ? 2 + 3 * e : 6 + 3 * e;
    const tRegion& r = m_codeRegion[s][i];
    PutV(w(at), r.first / ppb);
    PutV(w(at + 1), r.last / ppb);
    PutV(w(at + 2), mImage[i].maxBad != 0 ? r.first / ppb + mImage[i].maxBad - 1 : r.last / ppb);
  }
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 67; ++i) sum += GetV(w(i));
  PutV(w(67), sum);
  return 0;
}

int BBMgr_MTK_WCT_V310::MakeMappingTablePage(unsigned char* page, int s, int image, int pageNum) {
  const tImage& img = mImage[image];
  const std::uint32_t n = Main() / 4;
  std::uint32_t q = static_cast<std::uint32_t>(pageNum);
  if ((img.flags & FLAG_TABLE_FROM_PAGE1) != 0) {
    if (q == 0) return 1;
    --q;
  }
  if (std::uint64_t{n} * q >= img.count) return 1;
  const std::uint32_t from = n * q;
  const std::uint32_t to = from + n < img.count ? from + n : img.count;
  for (std::uint32_t e = from; e < to; ++e) {
    const std::uint64_t b = std::uint64_t{img.start} + 1 + e;
    PutV(page + 4 * (e - from), b < m_dev_blocks ? m_posMap[s][b] : UNUSED);
  }
  return 0;
}

void BBMgr_MTK_WCT_V310::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (m_workPage == nullptr) return;
  if (block == 0) {
    // The re-marked block: 0xFF, page 0 the text and the re-mark indicator; no ECC.
    std::memset(m_remarkPage, 0xFF, PageBytes());
    if (page == 0) {
      std::memcpy(m_remarkPage, m_remarkText, m_remarkLen);
      const std::uint16_t bi = m_goodBI[1];
      if (m_dev_width_bits == 16) {
        m_remarkPage[BI_OFFSET[1]] = static_cast<unsigned char>(bi >> 8);
        m_remarkPage[BI_OFFSET[1] + 1] = static_cast<unsigned char>(bi);
        for (std::uint32_t i = 0; i < ((m_remarkLen + 1) & ~1u); i += 2) std::swap(m_remarkPage[i], m_remarkPage[i + 1]);
      } else {
        m_remarkPage[BI_OFFSET[1]] = static_cast<unsigned char>(bi);
        m_remarkPage[BI_OFFSET[1] + 1] = static_cast<unsigned char>(bi >> 8);
      }
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_remarkPage;
    return;
  }
  const unsigned char* image = data[0];
  ConvertFormat(m_convPage, image);
  bool any = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    bool made = false;
    bool copied = false;
    auto copy = [&] {
      if (!copied) std::memcpy(m_workPage, image, PageBytes());
      copied = true;
    };
    if (m_bootImageCnt > 0 && block == mBootImage[0].start && mBootImage[0].count != 0 && page == 1) {
      copy();
      MakeBRLYTPage(m_workPage, s);
      made = true;
    } else if (m_codeImageCnt > 0 && block == mImage[0].start && mImage[0].count != 0) {
      // The code-block-remap area's first block (an FS image's pages are never patched so).
      if (page == 0 || page == 2 || page == 3) {
        copy();
        if (page == 0) MakeCBRPage(m_workPage, s);
        if (page == 2) MakeListPage(m_workPage, s);
        if (page == 3) MakeSpacePage(m_workPage, s);
        made = true;
      }
    }
    for (std::uint32_t i = 1; i < m_codeImageCnt; ++i) {
      if ((mImage[i].flags & (FLAG_MAP_TABLE | FLAG_FIRST_LAST)) == 0 || mImage[i].start != block) continue;
      if ((mImage[i].flags & FLAG_TABLE_FROM_PAGE1) != 0 && page == 0) continue;
      copy();
      if (MakeMappingTablePage(m_workPage, s, static_cast<int>(i), static_cast<int>(page)) == 0) made = true;
    }
    if (m_validBytes[s] != nullptr && page < CeilDiv(m_validBytes[s][block], Main())) {
      const mtk::Fmd5Region* region = nullptr;
      std::size_t n = 0;
      for (; n < m_fsRegions.size(); ++n) {
        const mtk::Fmd5Region& r = m_fsRegions[n];
        const tImage& img = mImage[m_codeImageCnt + r.disk];
        if (img.start < block && block < img.start + img.count && r.MappingBlock() <= block &&
            block < r.MappingBlock() + MapBlocks(r)) {
          region = &r;
          break;
        }
      }
      if (region == nullptr || n >= m_mapCopy[s].size() || m_mapCopy[s][n] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Algo logic error!.\n");
        return;
      }
      if (page == 0) ose::dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(region->disk), static_cast<int>(n));
      const std::size_t at = (std::size_t{block - region->MappingBlock()} * m_pages_per_blk + page) * PageBytes();
      std::memcpy(m_workPage, m_mapCopy[s][n] + at, PageBytes());
      copied = true;
      made = true;
    }
    if (!made) {
      data[s] = m_convPage;
      continue;
    }
    any = true;
    unsigned char* out = m_pageBuf[s];
    ConvertFormat(out, m_workPage);
    if (m_dev_width_bits == 16)
      for (std::uint32_t i = 0; i + 1 < PageBytes(); i += 2) std::swap(out[i], out[i + 1]);
    for (std::uint32_t k = 0; k < PageBytes() / SECTOR_BYTES; ++k)
      mtk_v310_bch::make_ecc_512_4bit_v31(out + SECTOR_BYTES * k);
    if (m_dev_width_bits == 16)
      for (std::uint32_t i = 0; i + 1 < PageBytes(); i += 2) std::swap(out[i], out[i + 1]);
    data[s] = out;
  }
  mode = any ? DATA_MODE_PER_DUT : DATA_MODE_COMMON;
}

// ---- recognition of re-marked devices ----

int BBMgr_MTK_WCT_V310::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MTK_WCT_V310::BB_MarkGetNumPages(int) { return 2; }

bool BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, unsigned short* compareData,
                                          unsigned short* compareMask) {
  page = index / 2;
  const std::uint16_t v = m_goodBI[index % 2];
  const std::uint32_t at = BI_OFFSET[index % 2];
  if (m_dev_width_bits == 8) {
    compareData[at] = v & 0xFF;
    compareData[at + 1] = v >> 8;
    compareMask[at] = 0xFF00;
    compareMask[at + 1] = 0xFF00;
  } else if (m_dev_width_bits == 16) {
    compareData[at / 2] = v;
    compareMask[at / 2] = 0;
  } else {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Unsupported data width");
    return false;
  }
  return true;
}

int BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch) {
  if (block < 0 || static_cast<std::uint32_t>(block) >= m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Parament Error");
    return 0;
  }
  int v = 0;
  const std::uint32_t at = BI_OFFSET[index % 2];
  if (m_dev_width_bits == 8) {
    v = mismatch[at] & mismatch[at + 1];
  } else if (m_dev_width_bits == 16) {
    v = mismatch[at / 2];
  } else {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Unsupported data width");
    return 0;
  }
  if (m_bbStatus[index % 2] != nullptr) m_bbStatus[index % 2][block] = static_cast<std::uint8_t>(v & 0xFF);
  return v;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(unsigned char* blockMasks) {
  if (m_bbStatus[0] == nullptr || m_bbStatus[1] == nullptr) return false;
  bool result = true;
  unsigned fresh = 0;     // state 3: no re-marked block
  unsigned remarked = 0;  // state 4
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_api_p->SocketStateGet(static_cast<std::uint16_t>(4 - s)) != 1) {
      ose::dbgprintf("Socket %d is not active !\n", 4 - s);
      continue;
    }
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << s);
    bool found = false;
    for (std::uint32_t b = m_dev_blocks; b-- > 0;) {
      if ((m_bbStatus[0][b] & bit) == 0) {
        fresh |= bit;
        result = false;
        found = true;
        break;
      }
      if ((m_bbStatus[1][b] & bit) == 0) {
        m_bbStatus[0][b] = static_cast<std::uint8_t>(m_bbStatus[0][b] & ~bit);
        remarked |= bit;
        found = true;
        break;
      }
    }
    if (!found) {
      char line[112];
      std::snprintf(line, sizeof line, "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
                    4 - s);
      m_api_p->EvtLogWrite(line);
      result = false;
    }
  }
  if (result) std::memcpy(blockMasks, m_bbStatus[0], m_dev_blocks);
  if (fresh != 0 && remarked != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "BYTE %d will to disable re-program ones\n", static_cast<int>(remarked));
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DUTFailReport(AlgorithmTypes::PROGRAM, static_cast<std::uint8_t>(remarked), 0, 1) == 0)
      ose::dbgprintf("Exception\n ");
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const unsigned bit = 1u << s;
    if (((fresh | remarked) & bit) == 0 && m_api_p->SocketStateGet(static_cast<std::uint16_t>(4 - s)) == 1)
      ose::dbgprintf("we are exception here,Exception of disable re-program socket %d\n", 4 - s);
  }
  return result;
}
