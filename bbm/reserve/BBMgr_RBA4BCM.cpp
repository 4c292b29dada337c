// BBMgrRBA4BCM: the RBA family layout with a reserve sized from the device and the BCM 4-bit
// BCH sector code.
#include "bbm/reserve/BBMgr_RBA4BCM.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Gives a device a reserve proportional to its size and stores a bad-block table, with a copy, in
// two blocks below it. Initialize derives the layout and sets which blocks are programmed.
// MapBlocks then fills each socket's block map, first with the replacements and then with the
// places of the two tables, while BMPBufferGenerate builds the socket's table page. PageDataGet
// puts that page in place of the image's page 0 in both table blocks.
BBM_REGISTER_SCHEME("BCM Rererved Style", 193, "..\\BBMgr_RBA4BCM", BBMgrRBA4BCM::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-and-verify selection
constexpr unsigned short kCheckLines[4] = {283, 286, 289, 293};

// The layout's sector code: 521 bytes (the sector and nine bytes 0xFF) and 4 zero bits.
void SectorEcc(const unsigned char* message, unsigned char* ecc) {
  // 521 bytes are 4168 bits, so 4172 message bits include the 4 zero bits, and the remaining 4224
  // - 4172 = 52 code bits fit into 7 bytes.
  BBMgrRBA4BCM::CalculateECC(message, ecc, 4224, 4172, 4, 521, 7);
}
}  // namespace

BBMgrRBA4BCM::BBMgrRBA4BCM(BBM_CTOR_PARAMS) : RbaReserveScheme(BBM_CTOR_ARGS, FILE_NAME) {
  ose::dbgprintf("BBMgrRBA4BCM: ctor\n");
}

BBMgrRBA4BCM::~BBMgrRBA4BCM() { ose::dbgprintf("BBMgrRBA4BCM: dtor\n"); }

void BBMgrRBA4BCM::CalculateECC(const unsigned char* data, unsigned char* ecc, int n_bits, int k_bits, int level,
                                int data_bytes, int ecc_bytes) {
  rba_bcm_bch::CalculateECC(data, ecc, n_bits, k_bits, level, data_bytes, ecc_bytes);
}

void BBMgrRBA4BCM::Initialize() {
  // Only full groups of 1024 count, so 1500 blocks give a reserve of 32. With 4096 blocks it is
  // 128, starting at 3968; the table block is then 3936 with 2048 main bytes, or 3952 with larger
  // pages, and the copy block 3967.
  m_RBASize = RESERVE_PER_1024 * (m_dev_blocks / 1024);
  m_usRBAStart = m_dev_blocks - m_RBASize;
  m_UserBlocks = m_usRBAStart;
  m_UBAStart = 0;
  const std::uint32_t below = m_mainarea_sz_bytes <= 2048 ? 32 : 16;
  m_TableBlk = m_usRBAStart - below;
  m_TableCopyBlk = m_usRBAStart - 1;

  char line[96];
  std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks", static_cast<int>(m_dev_blocks));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_api_p->EvtLogWrite(line);

  PlanCheck(kCheckLines, false);
  // The table blocks lie below the reserve: a device too small for them would wrap.
  if (m_usRBAStart < below) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Device of %u blocks has no room for the bad block tables",
                m_dev_blocks);
    return;
  }
  SectorLayoutCheck(__LINE__);
  AreasInitialize(0x00);

  m_api_p->BlockSelectSet(kSelectProgram, m_TableBlk, 1);
  m_api_p->BlockSelectSet(kSelectProgram, m_TableCopyBlk, 1);
  ose::dbgprintf("%d & %d devices set enabled for BBT program", static_cast<int>(m_TableBlk),
                 static_cast<int>(m_TableCopyBlk));
  m_api_p->BlockSelectApply();
  // Reserve blocks are not programmed under their own numbers; they are written as the targets of
  // replaced blocks.
  for (std::uint32_t b = m_usRBAStart; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();
}

// Answers true when a failed socket calls for a stop. A failure in one socket does not end the
// loop, so the others still get their maps.
bool BBMgrRBA4BCM::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (dwBlockMap[s] == nullptr) continue;
    const int dut = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    m_stBadBlkInfo[s].dwSignature = SIGNATURE;
    ose::dbgprintf("BadBlockNum[%d] = %d\n", s, static_cast<int>(ListedGet(s)));
    // Replacements are handed out from the device's last block down to the start of the reserve.
    // The limit m_TableBlk + 1 is exclusive, which makes the table block the last one served, and
    // UnreplacedCheck below must use the same limit.
    ReplacementWalk(s, {m_dev_blocks - 1, m_usRBAStart, true, m_TableBlk + 1, 0, true});
    MapFill(s, "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n");
    if (UnreplacedCheck(s, m_TableBlk + 1)) stop = true;

    // The table in the first good block from the table block up, below the copy block.
    std::uint32_t first = m_TableBlk;
    while (first < m_TableCopyBlk && Listed(s, first)) ++first;
    char line[96];
    if (first == m_TableCopyBlk) {
      std::snprintf(line, sizeof line, "No good block for the BBT copy above block %d on DUT%d \n",
                    static_cast<int>(m_TableBlk), dut);
      if (SocketFail(s, line)) stop = true;
      continue;
    }
    // Set after MapFill so that the table's place found here, and not a reserve block, is what the
    // map ends up with.
    dwBlockMap[s][m_TableBlk] = first;

    // The copy in the first good block from the copy block down; reaching the table's block
    // fails the socket once and the search goes on, so both copies may share a block.
    std::int64_t copy = m_TableCopyBlk;
    bool reported = false;
    while (copy >= 0 && Listed(s, static_cast<std::uint32_t>(copy))) {
      --copy;
      if (copy <= std::int64_t{first} && !reported) {
        reported = true;
        std::snprintf(line, sizeof line, "No good block for the BBT copy above block %d on DUT%d \n",
                      static_cast<int>(first), dut);
        if (SocketFail(s, line)) stop = true;
      }
    }
    if (copy >= 0) dwBlockMap[s][m_TableCopyBlk] = static_cast<std::uint32_t>(copy);
  }
  ose::dbgprintf("fill a dwBlockMap End\n");
  MapListingLog();
  return stop;
}

// The order matters: the main area is complete before the codes are computed from it, and the
// spare area is set to 0xFF before the codes are written into it.
bool BBMgrRBA4BCM::BMPBufferGenerate() {
  ose::dbgprintf("BBMgrRBA4BCM::BMPBufferGenerate()\n");
  ose::dbgprintf("BBMgrRBA4BCM::Make BadBlock Table Data\n");
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_table_page_p[s];
    if (page == nullptr) continue;
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    if (TableStreamWrite(s, m_TableBlk, true, page, m_mainarea_sz_bytes)) stop = true;
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    SetSpareAreaValues(page, page + m_mainarea_sz_bytes);

    ose::dbgprintf("=========== Bad Block Information Page View ===================\n");
    // Logs at most the first 160 bytes, and only rows that lie wholly within the page. A row takes
    // about 62 characters, well within the buffer.
    for (std::uint32_t row = 0; row < 10 && 16 * row + 16 <= m_page_sz_bytes; ++row) {
      char text[128];
      int at = std::snprintf(text, sizeof text, "0x%8Xh : ", static_cast<unsigned>(16 * row));
      for (std::uint32_t k = 0; k < 16; ++k) {
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%3X", page[16 * row + k]);
      }
      ose::dbgprintf("%s\n", text);
    }
    ose::dbgprintf("================================================================\n");
  }
  return stop;
}

void BBMgrRBA4BCM::SetSpareAreaValues(unsigned char* main, unsigned char* spare) {
  SectorEccFill(main, spare, false, &SectorEcc);
}

void BBMgrRBA4BCM::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                               ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  // The base class has already supplied the image page, which stands for every other page,
  // including the later pages of the two table blocks.
  if (page != 0 || (block != m_TableBlk && block != m_TableCopyBlk)) return;
  ose::dbgprintf("Map Block = %d\n", static_cast<int>(block));
  mode = DATA_MODE_PER_DUT;
  // A socket without a table page gets a null pointer here.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_page_p[s];
}
