// BBMgrRBALGE14: the RBA family layout with the table in block 0, as 528-byte sectors under the
// Reed-Solomon GF(2^10) sector code.
#include "bbm/reserve/BBMgr_RBA_LGE14.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/ReedSolomonInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Uses a fixed layout with the bad-block table in block 0 and replacements taken from the top of
// the device. Initialize sets the layout and prepares one filler page shared by all sockets. When
// the bad blocks have been read and their list is accepted, the tables are built: MapBlocks fills
// each socket's block map and BMPBufferGenerate its table page, both spreading data over 528-byte
// sectors with their codes inside the main flow of the page. PageDataGet answers for the whole of
// block 0 from these pages and leaves the other blocks to the image.
BBM_REGISTER_SCHEME("RBALGE14", 277, "..\\BBMgr_RBA_LGE14", BBMgrRBALGE14::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-and-verify selection
constexpr unsigned short kCheckLines[4] = {343, 346, 349, 352};
constexpr unsigned short kBankPageLine = 372;
constexpr unsigned short kWidthLine = 419;
constexpr std::uint32_t kUserBlocks = 959;
// Image blocks sit one higher than their logical number: logical 1 is physical 2 and logical 959
// is physical 960.
constexpr std::uint32_t kUbaStart = 1;
constexpr std::uint32_t kTableBlock = 0;
// Logical 959 is block 960: the walk hands out replacements down to 961 only, and the image
// blocks start at physical 2 (a listed block 0 or 1 holds no image data).
constexpr std::uint32_t kLowestReplacement = BBMgrRBALGE14::RBA_START + 1;
constexpr std::uint32_t kLowestImageBlock = 2;
}  // namespace

BBMgrRBALGE14::BBMgrRBALGE14(BBM_CTOR_PARAMS) : RbaReserveScheme(BBM_CTOR_ARGS, FILE_NAME), m_PBankpage(nullptr) {
  ose::dbgprintf("BBMgrRBALGE14: ctor\n");
}

BBMgrRBALGE14::~BBMgrRBALGE14() {
  ose::dbgprintf("BBMgrRBALGE14: dtor\n");
  if (m_PBankpage != nullptr) m_api_p->HostBufFree(m_PBankpage);
  m_PBankpage = nullptr;
}

// The codec functions from here to sym2word pass their arguments on unchanged to rba_lge14_rs. The
// page building below calls Calculate_ECC alone.
void BBMgrRBALGE14::Calculate_ECC(unsigned char* data, unsigned char* spare) { rba_lge14_rs::Calculate_ECC(data, spare); }
void BBMgrRBALGE14::gf_gen() { rba_lge14_rs::gf_gen(); }
unsigned short BBMgrRBALGE14::gf_mult(unsigned short a, unsigned short b) { return rba_lge14_rs::gf_mult(a, b); }
unsigned short BBMgrRBALGE14::gf_add(unsigned short a, unsigned short b) { return rba_lge14_rs::gf_add(a, b); }
void BBMgrRBALGE14::rs_enc(unsigned short* symbols) { rba_lge14_rs::rs_enc(symbols); }
void BBMgrRBALGE14::sym2word_parity(unsigned short* symbols, unsigned short* words, short count) {
  rba_lge14_rs::sym2word_parity(symbols, words, count);
}
void BBMgrRBALGE14::bit2sym(unsigned short* bits, unsigned short* symbol) { rba_lge14_rs::bit2sym(bits, symbol); }
void BBMgrRBALGE14::sym2bit(unsigned short symbol, unsigned short* bits) { rba_lge14_rs::sym2bit(symbol, bits); }
void BBMgrRBALGE14::word2sym(unsigned short* words, unsigned short* symbols) {
  rba_lge14_rs::word2sym(words, symbols);
}
void BBMgrRBALGE14::sym2word(unsigned short* symbols, unsigned short* words) {
  rba_lge14_rs::sym2word(symbols, words);
}

void BBMgrRBALGE14::Initialize() {
  m_usRBAStart = RBA_START;
  // A device of 1024 blocks has 1024 - 960 = 64 blocks here; one that ends at or before the start
  // gets 0 instead of a wrapped difference.
  m_RBASize = m_dev_blocks > m_usRBAStart ? m_dev_blocks - m_usRBAStart : 0;
  m_UBAStart = kUbaStart;
  m_UserBlocks = kUserBlocks;
  m_TableBlk = kTableBlock;
  // There is no second copy: both table numbers name block 0.
  m_TableCopyBlk = kTableBlock;

  char line[96];
  std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
                static_cast<int>(m_RBASize));
  m_api_p->EvtLogWrite(line);
  std::snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_api_p->EvtLogWrite(line);

  PlanCheck(kCheckLines, true);
  // Every sector the pages are laid out in must lie within the page.
  if (m_mainarea_sz_bytes == 0 || std::uint64_t{SectorsGet()} * RS_SECTOR_BYTES > m_page_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Page of %u bytes cannot hold %u sectors of 528 bytes",
                m_page_sz_bytes, SectorsGet());
    return;
  }
  AreasInitialize(0x00);

  // Built once and kept until the destructor. It holds zero data with matching codes and serves
  // every page of block 0 after the first.
  if (m_PBankpage == nullptr) {
    m_PBankpage = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_sz_bytes));
    if (m_PBankpage == nullptr) {
      ErrorRaise(ERR_SETTING, kBankPageLine, FILE_NAME, "No enough space for malloc m_PBankpage.");
      return;
    }
    std::memset(m_PBankpage, 0x00, m_page_sz_bytes);
    SetSpareAreaValues(m_PBankpage, nullptr);
  }

  m_api_p->BlockSelectSet(kSelectProgram, kTableBlock, 1);
  ose::dbgprintf("%d devices set enabled for BBT program", static_cast<int>(kTableBlock));
  m_api_p->BlockSelectApply();
  for (std::uint32_t b = m_usRBAStart; b < m_dev_blocks; ++b) m_api_p->BlockSelectSet(kSelectProgram, b, 0);
  m_api_p->BlockSelectApply();

  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    ErrorRaise(ERR_SETTING, kWidthLine, FILE_NAME, "device data width specified niether 16 nor 8!?");
    return;
  }
}

// The table's block bypasses the map and is physical block 0 in every socket. It has no
// replacement, which is why MapBlocks fails a socket whose block 0 is bad.
void BBMgrRBALGE14::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical == kTableBlock) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kTableBlock;
    return;
  }
  RbaReserveScheme::BlockNumTranslate(logical, phys);
}

// The table block comes on top of the 959 user blocks, giving logical numbers 0 to 959.
std::uint32_t BBMgrRBALGE14::NumBlocksProgGet() { return m_UserBlocks + 1; }

// A true answer stops the job's normal course: either the list was not accepted, in which case no
// table is built, or building the tables asked for it.
bool BBMgrRBALGE14::BadBlocksReadNotify() {
  if (BadBlocksListCheck(false)) return true;
  return TablesBuild();
}

bool BBMgrRBALGE14::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (dwBlockMap[s] == nullptr) continue;
    const int dut = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    m_stBadBlkInfo[s].dwSignature = RS_SIGNATURE;
    char line[96];
    if (Listed(s, 0)) {
      std::snprintf(line, sizeof line, "0 block is bad block on DUT%d \n", dut);
      if (SocketFail(s, line)) stop = true;
    }
    const BadBlkTable* list = m_bb_table_p[s];
    const std::uint32_t n = ListedGet(s);
    // Counts the bad blocks below 960, the ones that may need a replacement, and hands the number
    // to the walk.
    std::uint32_t below_rba = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (list[k].bad_blk_num < m_usRBAStart) ++below_rba;
    }
    ose::dbgprintf("BadBlockNum[%d] = %d\n", s, static_cast<int>(n));
    ose::dbgprintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));
    // On a device of 1024 blocks the replacements run from 1023 down to 961. Block 960 is left out
    // because it holds image data itself.
    ReplacementWalk(s, {m_dev_blocks - 1, kLowestReplacement, false, m_usRBAStart, below_rba, false});
    MapFill(s, "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n");
    // Must follow MapFill, so that block 0 keeps its own number whatever the fill put there.
    dwBlockMap[s][kTableBlock] = kTableBlock;

    // Logical 959 is block 960 itself: a bad one there, or an image block the reserve above it
    // could not replace, would put data into a bad block.
    if (Listed(s, m_usRBAStart)) {
      std::snprintf(line, sizeof line, "Bad block %d has no replacement block on DUT%d \n",
                    static_cast<int>(m_usRBAStart), dut);
      if (SocketFail(s, line)) stop = true;
    } else if (UnreplacedCheck(s, m_usRBAStart, kLowestImageBlock)) {
      stop = true;
    }
  }
  ose::dbgprintf("fill a dwBlockMap End\n");
  return stop;
}

bool BBMgrRBALGE14::BMPBufferGenerate() {
  ose::dbgprintf("BBMgrRBALGE14::BMPBufferGenerate()\n");
  ose::dbgprintf("BBMgrRBALGE14::Make BadBlock Table Data\n");
  const std::uint32_t sectors = SectorsGet();
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* page = m_table_page_p[s];
    if (page == nullptr) continue;
    std::memset(page, 0x00, m_page_sz_bytes);
    // The stream is written contiguously, then sector i's 512 bytes move from 512i to 528i.
    // From the last sector down, a move never overwrites a source still to be moved.
    if (TableStreamWrite(s, m_usRBAStart, false, page, sectors * SECTOR_BYTES)) stop = true;
    // Sector 3 moves from byte 1536 to 1584, which overlaps its source and so needs memmove.
    // Sector 0 is already in place, and the loop ends after sector 1.
    for (std::uint32_t i = sectors; i-- > 1;) {
      std::memmove(page + RS_SECTOR_BYTES * i, page + SECTOR_BYTES * i, SECTOR_BYTES);
    }
    // Must come after the moves: the gaps between sectors still hold old stream bytes, which this
    // call resets to 0xFF before it writes the codes.
    SetSpareAreaValues(page, nullptr);
  }
  return stop;
}

// The spare pointer is unused, and callers here pass null, because each sector carries its spare
// bytes directly behind its 512 data bytes. Spare bytes that the code does not fill stay 0xFF.
void BBMgrRBALGE14::SetSpareAreaValues(unsigned char* main, unsigned char* /*spare*/) {
  const std::uint32_t sectors = SectorsGet();
  for (std::uint32_t i = 0; i < sectors; ++i) {
    unsigned char* sector = main + RS_SECTOR_BYTES * i;
    std::memset(sector + SECTOR_BYTES, 0xFF, SECTOR_SPARE_BYTES);
    Calculate_ECC(sector, sector + SECTOR_BYTES);
  }
}

void BBMgrRBALGE14::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  // Whatever the image holds for block 0 is replaced, in all of its pages.
  if (block != kTableBlock) return;
  if (page == 0) {
    ose::dbgprintf("Map Block = %d\n", static_cast<int>(block));
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table_page_p[s];
    return;
  }
  // The filler page is the same for all sockets, so the mode is set back to common in case the
  // base class changed it.
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_PBankpage;
}
