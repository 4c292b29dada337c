// BBMgrHYUNDAI: the RBA family layout with the compact 16-bit table in the last two blocks and
// the inverted SmartMedia Hamming code in the table page's spare image.
#include "bbm/reserve/BBMgr_HyundaiTelecom.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("HYUNDAI", 218, "..\\BBMgr_HyundaiTelecom", BBMgrHYUNDAI::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-and-verify selection
constexpr unsigned short kCheckLines[4] = {256, 259, 262, 266};
constexpr std::uint32_t kSignature = 0x817E;
constexpr std::uint32_t kHeaderBytes = 4;  // signature, count
constexpr std::uint32_t kEntryBytes = 4;   // bad block, replacement
constexpr std::uint32_t kEccBytes = 512;   // the page bytes the ECC covers

void Put16Le(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}
}  // namespace

BBMgrHYUNDAI::BBMgrHYUNDAI(BBM_CTOR_PARAMS) : RbaReserveScheme(BBM_CTOR_ARGS, FILE_NAME) {
  ose::dbgprintf("BBMgrHYUNDAI: ctor\n");
}

BBMgrHYUNDAI::~BBMgrHYUNDAI() { ose::dbgprintf("BBMgrHYUNDAI: dtor\n"); }

void BBMgrHYUNDAI::Calculate_ECC(unsigned char* data, unsigned char* ecc) { EccGen_S(data, ecc); }

std::uint16_t BBMgrHYUNDAI::SwapEndian(std::uint16_t value) {
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t BBMgrHYUNDAI::SwapEndian1(std::uint32_t value) { return RbaReserveScheme::SwapEndian(value); }

std::uint32_t BBMgrHYUNDAI::PhysTableBlockGet() const {
  switch (m_dev_blocks) {
    case 2048:
      return 2046;
    case 4096:
      return 4094;
    default:
      return 1022;
  }
}

void BBMgrHYUNDAI::Initialize() {
  m_RBASize = RESERVE_PER_1024 * (m_dev_blocks / 1024);
  m_usRBAStart = m_dev_blocks >= m_RBASize + 2 ? m_dev_blocks - m_RBASize - 2 : 0;
  m_UBAStart = 0;
  m_UserBlocks = m_usRBAStart;
  m_TableBlk = m_dev_blocks >= 2 ? m_dev_blocks - 2 : 0;
  m_TableCopyBlk = m_TableBlk + 1;
  ose::dbgprintf("%d , %d \n", static_cast<int>(m_TableBlk), static_cast<int>(m_TableCopyBlk));

  char line[96];
  std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                static_cast<int>(m_RBASize));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_api_p->EvtLogWrite(line);

  // The physical tables are the last two blocks of these sizes only; the table page's spare
  // image and the ECC's 512 bytes must fit the page.
  if (m_dev_blocks != 1024 && m_dev_blocks != 2048 && m_dev_blocks != 4096) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Device of %u blocks not supported (1024, 2048 or 4096 blocks)",
                m_dev_blocks);
    return;
  }
  if (m_spare_sz_bytes < SPARE_IMAGE_BYTES || m_mainarea_sz_bytes < kEccBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Page of %u main and %u spare bytes too small for the table page (512 and 64 bytes)",
                m_mainarea_sz_bytes, m_spare_sz_bytes);
    return;
  }
  PlanCheck(kCheckLines, false);
  AreasInitialize(0xFF);

  m_api_p->BlockSelectSet(kSelectProgram, m_TableBlk, 1);
  ose::dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_TableBlk));
  m_api_p->BlockSelectSet(kSelectProgram, m_TableCopyBlk, 1);
  ose::dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_TableCopyBlk));
  m_api_p->BlockSelectApply();
  for (std::uint32_t b = m_usRBAStart; b < m_TableBlk; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgrHYUNDAI::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgrHYUNDAI::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (dwBlockMap[s] == nullptr) continue;
    const int dut = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    m_stBadBlkInfo[s].dwSignature = kSignature;
    // Replacements from dev - 3 down to m_usRBAStart for the listed blocks up to m_usRBAStart;
    // every one handed out and every listed block passed over counts.
    ReplacementWalk(s, {m_dev_blocks - 3, m_usRBAStart, true, m_usRBAStart + 1, 0, true});
    ose::dbgprintf("dwBadBlkCnt : %4X \n", static_cast<unsigned>(m_stBadBlkInfo[s].dwBadBlkCnt));
    MapFill(s, "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n");
    ose::dbgprintf("fill a dwBlockMap End\n");

    // The table and its copy stay in their blocks even when bad; the socket is failed.
    const std::uint32_t phys = PhysTableBlockGet();
    for (std::uint32_t k = 0; k < 2; ++k) {
      ose::dbgprintf("dwDeviceBlk : %d\n", static_cast<int>(phys + k));
      if (Listed(s, phys + k)) {
        char line[64];
        std::snprintf(line, sizeof line, "BBT block %d is bad on DUT%d \n", static_cast<int>(phys + k), dut);
        if (SocketFail(s, line)) stop = true;
      }
      dwBlockMap[s][m_TableBlk + k] = phys + k;
    }
    // An image block the reserve could not replace would be programmed though bad.
    if (UnreplacedCheck(s, m_usRBAStart)) stop = true;
  }
  MapListingLog();
  return stop;
}

bool BBMgrHYUNDAI::BMPBufferGenerate() {
  ose::dbgprintf("BBMgrHYUNDAI::BMPBufferGenerate()\n");
  ose::dbgprintf("BBMgrHYUNDAI::Make BadBlock Table Data\n");
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_table_page_p[s];
    if (page == nullptr) continue;
    std::memset(page, 0xFF, m_page_sz_bytes);
    // The signature's bytes in reading order (81 7E), the count little-endian.
    page[0] = static_cast<unsigned char>(kSignature >> 8);
    page[1] = static_cast<unsigned char>(kSignature);
    Put16Le(page + 2, m_stBadBlkInfo[s].dwBadBlkCnt);

    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = ListedGet(s);
    const std::uint32_t fit = (m_mainarea_sz_bytes - kHeaderBytes) / kEntryBytes;
    std::uint32_t entry = 0;
    for (std::uint32_t k = 0; k < n && entry < fit; ++k) {
      if (list[k].bad_blk_num >= m_TableBlk) continue;
      unsigned char* at = page + kHeaderBytes + kEntryBytes * entry++;
      Put16Le(at, list[k].bad_blk_num);
      Put16Le(at + 2, list[k].bad_blk_aux == NO_REPLACEMENT ? 0 : list[k].bad_blk_aux);
    }
    if (n > fit && TableTooSmallFail(s, n)) stop = true;

    unsigned char spare[SPARE_IMAGE_BYTES];
    std::memset(spare, 0xFF, sizeof spare);
    SetSpareAreaValues(page, spare);
    std::memcpy(page + m_mainarea_sz_bytes, spare, sizeof spare);

    ose::dbgprintf("=========== Bad Block Information Page View ===================\n");
    for (std::uint32_t row = 0; row < 10; ++row) {
      char text[128];
      int at = std::snprintf(text, sizeof text, "0x%8Xh : ", static_cast<unsigned>(16 * row));
      for (std::uint32_t k = 0; k < 16; ++k) {
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%3X ", page[16 * row + k]);
      }
      ose::dbgprintf("%s\n", text);
    }
    ose::dbgprintf("=========== Bad Block Information Spare View ===================\n");
    for (std::uint32_t row = 0; row < 4; ++row) {
      char text[96];
      int at = 0;
      for (std::uint32_t k = 0; k < 16; ++k) {
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%3X", spare[16 * row + k]);
      }
      ose::dbgprintf("%s\n", text);
    }
    ose::dbgprintf("================================================================\n");
  }
  return stop;
}

void BBMgrHYUNDAI::SetSpareAreaValues(unsigned char* main, unsigned char* spare) {
  Calculate_ECC(main, spare + ECC_AT);
}

void BBMgrHYUNDAI::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                               ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (page != 0 || (block != m_TableBlk && block != m_TableCopyBlk)) return;
  ose::dbgprintf("Map Block = %d\n", static_cast<int>(block));
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_page_p[s];
}
