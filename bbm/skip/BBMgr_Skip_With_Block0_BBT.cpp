// BBMgr_Skip_With_Block0_BBT: linear skip from block 5 with a BCH-8 bad-block table in block 0.
#include "bbm/skip/BBMgr_Skip_With_Block0_BBT.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

// Programs an image by linear skip and puts a bad-block table, built for each socket, over the
// first pages of block 0. Initialize checks the page geometry, works out how many pages the table
// takes and gets the buffers. BadBlocksReadNotify then turns the bad-block lists into byte maps
// and notes the sockets that have too few good blocks. PageDataGet merges count, map and parity
// into a copy of the image page, so it needs both steps before it. BlockNumTranslate relies on the
// noted sockets to tell an expected overrun from an error.
BBM_REGISTER_SCHEME("Skip With Block0 BBT", 307, "..\\BBMgr_Skip_With_Block0_BBT",
                    BBMgr_Skip_With_Block0_BBT::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-type selection
constexpr int kBchT = 8;
constexpr int kBchFieldGf13 = 0;
}  // namespace

BBMgr_Skip_With_Block0_BBT::BBMgr_Skip_With_Block0_BBT(BBM_CTOR_PARAMS)
    : BBMgr_Skip(BBM_CTOR_ARGS), m_BBTPages(0), m_bbt_ecc_on(0), m_no_room_mask(0) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    m_bb_map_p[i] = nullptr;
    m_bbt_page_p[i] = nullptr;
  }
}

BBMgr_Skip_With_Block0_BBT::~BBMgr_Skip_With_Block0_BBT() {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_bb_map_p[i] != nullptr) m_api_p->HostBufFree(m_bb_map_p[i]);
    if (m_bbt_page_p[i] != nullptr) m_api_p->HostBufFree(m_bbt_page_p[i]);
    m_bb_map_p[i] = nullptr;
    m_bbt_page_p[i] = nullptr;
  }
}

void BBMgr_Skip_With_Block0_BBT::Initialize() {
  BadBlockMgr::Initialize();

  // The table page is 12 bytes and whole sectors of 512 data and 13 parity bytes; a main area
  // of another size would leave map bytes outside every sector, a short page would be written
  // past its end.
  const std::uint32_t main = m_mainarea_sz_bytes;
  const std::uint32_t sectors = main / SECTOR_BYTES;
  // With a 2,048-byte main area, 12 + 4 * 525 = 2,112 bytes are needed, which exactly fills a
  // 2,048 + 64 page. The sum is 64-bit so that it can't wrap.
  if (sectors == 0 || main % SECTOR_BYTES != 0 ||
      LEAD_BYTES + std::uint64_t{sectors} * SECTOR_STRIDE > m_page_sz_bytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Skip With Block0 BBT needs 12 + 525 bytes per 512-byte sector: main area %u, page %u bytes", main,
                m_page_sz_bytes);
    return;
  }

  m_api_p->BlockSelectSet(kSelectProgram, 0, 1);
  m_api_p->BlockSelectApply();

  const std::uint32_t first_page_map = main - MAP_OFFSET;
  // Page 0 holds 28 map bytes fewer than the later pages, and the rest is rounded up to whole
  // pages. With 2,048-byte main areas, 1,024 blocks fit in page 0, while 4,096 blocks leave 4,096
  // - 2,020 = 2,076 bytes for two more pages, three in all.
  m_BBTPages = m_dev_blocks < first_page_map ? 1 : 1 + (m_dev_blocks - first_page_map + main - 1) / main;
  ose::dbgprintf("m_BBTPages = %d\n", static_cast<int>(m_BBTPages));

  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!HostBufOnce(m_bb_map_p[i], m_dev_blocks + 16, FILE_NAME, __LINE__, "Malloc is not successful.", MAP_GOOD,
                     m_dev_blocks))
      return;
    const std::uint32_t bytes = m_page_sz_bytes * m_BBTPages + 100;
    if (!HostBufOnce(m_bbt_page_p[i], bytes, FILE_NAME, __LINE__, "Malloc is not successful.", 0xFF, bytes)) return;
  }

  m_bbt_ecc_on = 1;
  ose::dbgprintf("Alg Build date %s %s\n", __DATE__, __TIME__);
}

void BBMgr_Skip_With_Block0_BBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical == 0) {
    BlockNumTranslate(0, phys, 0);
    return;
  }
  // Bad blocks among 1 to 4 don't shift the data, because the skip starts at block 5. Logical 1 is
  // passed as 5 and lands on block 5, or on block 6 if 5 is bad.
  BlockNumTranslate(logical + RESERVED_BLOCKS, phys, FIRST_DATA_BLOCK);
  if (logical == 1)
    ose::dbgprintf("Logic 1 => 0x%X, 0x%X, 0x%X, 0x%X\n", static_cast<unsigned>(phys[0]),
                   static_cast<unsigned>(phys[1]), static_cast<unsigned>(phys[2]), static_cast<unsigned>(phys[3]));
}

void BBMgr_Skip_With_Block0_BBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4],
                                                   std::uint32_t start) {
  LinearSkip(logical, phys, start, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (phys[i] < m_dev_blocks) continue;
    // A socket already noted as short of room gets 0xFFFFFFFF and the loop goes on, so the other
    // sockets can still be programmed. An overrun on a socket not in the mask is an error for the
    // whole call.
    if ((m_no_room_mask & (1u << i)) != 0) {
      phys[i] = 0xFFFFFFFF;
      continue;
    }
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
}

bool BBMgr_Skip_With_Block0_BBT::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();

  unsigned reserved_bad = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    bool all = true;
    // The scan ends at the first good block, so a socket is flagged only if all four blocks are
    // listed as bad.
    for (std::uint32_t b = 1; b <= RESERVED_BLOCKS && all; ++b) all = ListedBadBlocksIn(i, b, b) != 0;
    if (all) reserved_bad |= 1u << i;
  }
  if (reserved_bad != 0 &&
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(reserved_bad), 0, 1) == 0)
    stop = true;

  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* map = m_bb_map_p[i];
    if (map == nullptr) continue;
    // Start from all good on every call, or bad marks of the previous devices would stay in the
    // map.
    std::memset(map, MAP_GOOD, m_dev_blocks);
    const BadBlkTable* list = m_bb_table_p[i];
    // The listed count can be larger than the table, so only entries that exist are read.
    const std::uint32_t listed = m_bb_listed[i] < m_bb_table_entries ? m_bb_listed[i] : m_bb_table_entries;
    for (std::uint32_t k = 0; list != nullptr && k < listed; ++k)
      if (list[k].bad_blk_num < m_dev_blocks) map[list[k].bad_blk_num] = MAP_BAD;
  }

  // Logical blocks from 1 go to the L-th good block from block 5 while the programmable count
  // leaves room for m_blk_bad_max bad blocks anywhere: a socket whose bad blocks from block 5
  // on leave too few good blocks there fails now rather than in the middle of a program.
  m_no_room_mask = 0;
  const std::uint32_t blocks = NumBlocksProgGet();
  // Logical 0 lives in block 0 and needs no room here. Physical numbers rise with logical ones, so
  // testing the last logical block covers those before it. With 1,024 blocks and 1,004 to program,
  // 1,003 good blocks are needed among the 1,019 from block 5 on, so 16 bad ones there still fit
  // and 17 don't.
  if (blocks > 1) {
    const std::uint32_t last = blocks - 1;
    std::uint32_t phys[4];
    LinearSkip(last + RESERVED_BLOCKS, phys, FIRST_DATA_BLOCK, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
    const unsigned active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if (phys[i] < m_dev_blocks) continue;
      // Set even for inactive or already failed sockets, since BlockNumTranslate would otherwise
      // raise an address error for them and stop the rest.
      m_no_room_mask = static_cast<std::uint8_t>(m_no_room_mask | (1u << i));
      // A socket already failed (and taken out) is not reported twice.
      if ((active & (1u << i)) == 0 || (reserved_bad & (1u << i)) != 0) continue;
      const std::uint32_t bad_from_5 = ListedBadBlocksIn(i, FIRST_DATA_BLOCK, m_dev_blocks - 1);
      char msg[100];
      std::snprintf(msg, sizeof msg, "Not enough good blocks from block 5 on Skt%u, need:%u blocks, have:%u",
                    static_cast<unsigned>(SocketNumChange(i + 1)), static_cast<unsigned>(last),
                    static_cast<unsigned>(m_dev_blocks - FIRST_DATA_BLOCK - bad_from_5));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
    }
  }
  return stop;
}

void BBMgr_Skip_With_Block0_BBT::CalcBCH8m3ECC(int t, int bits, int field, const unsigned char* data,
                                               unsigned char* ecc) {
  BchTableEncode(t, bits, field, data, ecc);
}

void BBMgr_Skip_With_Block0_BBT::GenECC4WholePage(unsigned char* page) {
  unsigned char parity[PARITY_BYTES];
  // The first codeword also covers the 12 leading bytes, so its message is 524 bytes and its
  // parity starts at byte 524. Later sectors are encoded over their 512 bytes alone.
  CalcBCH8m3ECC(kBchT, (LEAD_BYTES + SECTOR_BYTES) * 8, kBchFieldGf13, page, parity);
  std::memcpy(page + LEAD_BYTES + SECTOR_BYTES, parity, PARITY_BYTES);
  const std::uint32_t sectors = m_mainarea_sz_bytes / SECTOR_BYTES;
  for (std::uint32_t s = 1; s < sectors; ++s) {
    unsigned char* sector = page + LEAD_BYTES + s * SECTOR_STRIDE;
    CalcBCH8m3ECC(kBchT, SECTOR_BYTES * 8, kBchFieldGf13, sector, parity);
    std::memcpy(sector + SECTOR_BYTES, parity, PARITY_BYTES);
  }
}

void BBMgr_Skip_With_Block0_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  BBMgr_Skip::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != 0 || page >= m_BBTPages) return;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_bb_map_p[i] == nullptr || m_bbt_page_p[i] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
  }

  std::unique_ptr<unsigned char[]> stream(new (std::nothrow) unsigned char[m_page_sz_bytes]);
  if (!stream) {
    ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "no enough memory for buff");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  // Keep the image pointer now: the socket loop overwrites data[0] on its first pass, and later
  // sockets still need the image page.
  const unsigned char* image = data[0];
  const std::uint32_t main = m_mainarea_sz_bytes;
  const std::uint32_t sectors = main / SECTOR_BYTES;
  const std::uint32_t first_page_map = main - MAP_OFFSET;

  // The map bytes of this page: where they start in the stream, the first block, how many.
  std::uint32_t at = 0, first = 0, count = 0;
  if (page == 0) {
    at = MAP_OFFSET;
    count = m_dev_blocks < first_page_map ? m_dev_blocks : first_page_map;
  } else {
    // With 4,096 blocks and 2,048-byte main areas, page 1 takes 2,048 map bytes from block 2,020
    // on, and page 2 takes the last 28 from block 4,068 on.
    first = first_page_map + (page - 1) * main;
    if (first < m_dev_blocks) count = m_dev_blocks - first < main ? m_dev_blocks - first : main;
  }

  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* out = m_bbt_page_p[i] + page * m_page_sz_bytes;
    // Copying the whole page first keeps the image's leading bytes and whatever follows the last
    // map byte.
    std::memcpy(out, image, m_page_sz_bytes);
    // The map runs across sector borders, but parity lies between the sectors in the page. The
    // sector data is therefore gathered into one unbroken stream, patched there and spread out
    // again.
    for (std::uint32_t s = 0; s < sectors; ++s)
      std::memcpy(stream.get() + s * SECTOR_BYTES, out + LEAD_BYTES + s * SECTOR_STRIDE, SECTOR_BYTES);
    if (page == 0) {
      const std::uint32_t n = m_bb_listed[i];
      // The count is stored low byte first: 300 bad blocks give 2C 01 00 00.
      stream[COUNT_OFFSET + 0] = static_cast<unsigned char>(n);
      stream[COUNT_OFFSET + 1] = static_cast<unsigned char>(n >> 8);
      stream[COUNT_OFFSET + 2] = static_cast<unsigned char>(n >> 16);
      stream[COUNT_OFFSET + 3] = static_cast<unsigned char>(n >> 24);
    }
    std::memcpy(stream.get() + at, m_bb_map_p[i] + first, count);
    for (std::uint32_t s = 0; s < sectors; ++s)
      std::memcpy(out + LEAD_BYTES + s * SECTOR_STRIDE, stream.get() + s * SECTOR_BYTES, SECTOR_BYTES);
    // Parity comes last because it has to cover the count and map bytes just written.
    if (m_bbt_ecc_on != 0) GenECC4WholePage(out);
    data[i] = out;
  }
}
