// BBMgr_Skip_PalmOne: the linear skip and the bad-block list page in page 15 of block 0.
#include "bbm/table/BBMgr_Skip_PalmOne.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "bbm/ecc/Crc32.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

// Turns each socket's bad-block list into a page of that socket's own and hands it out in place of
// one image page; block mapping itself is left to the base's LinearSkip. Initialize gets the
// per-socket buffers, BadBlocksReadNotify has MapBlocks fill the list and the count, and
// PageDataGet builds the pages from them on request. MapBlocks must therefore have run on the
// current lists before the table page is asked for. The buffers belong to this object until its
// destructor returns them.
BBM_REGISTER_SCHEME("Skip PalmOne", 39, "..\\BBMgr_Skip_PalmOne", BBMgr_Skip_PalmOne::Construct)

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";

inline void PutLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS), m_bbt_head_magic(0), m_bbt_tail_magic(0) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_hi_p[s] = nullptr;
    m_bbt_lo_p[s] = nullptr;
    m_bbt_list_p[s] = nullptr;
    m_bbt_page_p[s] = nullptr;
    m_bbt_count[s] = 0;
  }
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne() {
  ose::dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
  // Frees a buffer only when both it and m_api_p are set, and clears the pointer either way, so
  // sockets that Initialize did not reach are passed over.
  auto release = [this](auto*& p) {
    if (p != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(p);
    p = nullptr;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_count[s] = 0;
    release(m_bbt_page_p[s]);
    release(m_bbt_list_p[s]);
    release(m_bbt_hi_p[s]);
    release(m_bbt_lo_p[s]);
  }
}

void BBMgr_Skip_PalmOne::Initialize() {
  m_bbt_head_magic = HEAD_MAGIC;
  m_bbt_tail_magic = TAIL_MAGIC;
  auto get = [this](auto*& p, std::uint32_t bytes, unsigned short line) {
    // A buffer from an earlier call is kept, so a second Initialize does not allocate again.
    if (p != nullptr) return true;
    p = static_cast<std::remove_reference_t<decltype(p)>>(m_api_p->HostBufGet(bytes));
    if (p != nullptr) return true;
    ErrorRaise(ERR_SETTING, line, FILE_NAME, kMsgNoMemory);
    return false;
  };
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bbt_count[s] = 0;
    // The page buffer holds the whole page as programmed (main plus spare bytes).
    if (!get(m_bbt_page_p[s], m_page_size_bytes, __LINE__) || !get(m_bbt_list_p[s], 2 * m_dev_blocks, __LINE__) ||
        !get(m_bbt_hi_p[s], m_dev_blocks, __LINE__) || !get(m_bbt_lo_p[s], m_dev_blocks, __LINE__))
      return;
    std::memset(m_bbt_page_p[s], 0xFF, m_page_size_bytes);
    std::memset(m_bbt_list_p[s], 0xFF, 2 * std::size_t{m_dev_blocks});
  }
  // Where the CRC goes: behind the mark byte of 2,048-word pages.
  m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
  BadBlockMgr::Initialize();
}

std::uint32_t BBMgr_Skip_PalmOne::NumBlocksProgGet() {
  // The allowance for bad blocks is held back from the device size: 1,024 blocks with at most 20
  // bad give 1,004, and a shorter image lowers the count further.
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

std::uint32_t BBMgr_Skip_PalmOne::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_PalmOne::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  LinearSkip(logical, phys, 0, SKIP_CHECK_ALL_SOCKETS, FILE_NAME, __LINE__);
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  // Runs after the base and whatever the base returned; the result passed on is the base's alone.
  MapBlocks();
  return stop;
}

std::uint32_t BBMgr_Skip_PalmOne::Listed(int s) const {
  if (m_bb_table_p[s] == nullptr) return 0;
  // The listed count may exceed the table's entries, so it is clamped to what can be read from the
  // table.
  return m_bb_listed[s] < m_bb_table_entries ? m_bb_listed[s] : m_bb_table_entries;
}

void BBMgr_Skip_PalmOne::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    unsigned char* hi = m_bbt_hi_p[s];
    unsigned char* lo = m_bbt_lo_p[s];
    std::uint32_t* list = m_bbt_list_p[s];
    if (hi == nullptr || lo == nullptr || list == nullptr) continue;
    const std::uint32_t listed = Listed(s);
    // The list buffer takes 2 x m_dev_blocks bytes, which is m_dev_blocks / 2 entries of 4 bytes:
    // 512 on a device of 1,024 blocks. The check has to precede the writes below.
    if (listed > ListRoom() || listed > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                  "Bad-block list of %" PRIu32 " entries on DUT%d does not fit the list of %" PRIu32 " entries",
                  listed, s + 1, ListRoom());
      return;
    }
    // Entries the walk does not meet (a list out of order) read as FFFF.
    std::memset(hi, 0xFF, listed);
    std::memset(lo, 0xFF, listed);
    const BadBlkTable* bad = m_bb_table_p[s];
    const std::uint32_t dut = static_cast<std::uint32_t>(s) + 1;
    std::uint32_t early = 0, m = 0;
    std::uint64_t k = 0;
    for (std::uint32_t j = 0; j < m_dev_blocks; ++j, ++k) {
      // Each bad block met moves k one further ahead of j, so neighbours such as 5 and 6 are taken
      // in one go. The list must ascend without duplicates: for 5, 5, 9 the second 5 never equals
      // k again, the walk stays on it, and the last two entries keep FFFF.
      while (m < listed && bad[m].bad_blk_num == k) {
        // The third bad block among blocks 0 to 3 fails the socket: with 0, 1 and 3 bad, early
        // reaches 3 at block 3. The list is still completed.
        if (k < 4 && ++early >= 3) {
          char msg[64];
          std::snprintf(msg, sizeof msg, "Too many early bad blocks on Skt%d", static_cast<int>(SocketNumChange(dut)));
          m_api_p->EvtLogWrite(msg);
          m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
        }
        lo[m] = static_cast<unsigned char>(k);
        hi[m] = static_cast<unsigned char>(k >> 8);
        ++k, ++m;
      }
    }
    for (std::uint32_t e = 0; e < listed; ++e) list[e] = lo[e] | std::uint32_t{hi[e]} << 8;
    m_bbt_count[s] = listed;
  }
}

void BBMgr_Skip_PalmOne::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                     unsigned char* data[4], ImagePageInfo& info) {
  if (block != TABLE_BLOCK || page != TABLE_PAGE) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) TablePageBuild(s);
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page_p[s];
}

void BBMgr_Skip_PalmOne::TablePageBuild(int s) {
  unsigned char* p = m_bbt_page_p[s];
  if (p == nullptr || m_bbt_list_p[s] == nullptr) return;
  const std::uint32_t n = m_bbt_count[s];
  // With 2,048 main bytes up to 509 entries fit, as 12 + 4 x 509 = 2,048.
  const std::uint32_t main = m_mainarea_sz_bytes;
  // Markers, count and entries must leave the page's main area.
  if (12 + 4 * std::uint64_t{n} > main) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "Bad-block list of %" PRIu32 " entries on DUT%d does not fit the %" PRIu32 "-byte main area", n, s + 1,
                main);
    return;
  }
  // Clears what an earlier, longer list left in the buffer.
  std::memset(p, 0xFF, m_page_size_bytes);
  PutLe32(p, m_bbt_head_magic);
  PutLe32(p + 4, n);
  for (std::uint32_t k = 0; k < n; ++k) PutLe32(p + 8 + 4 * k, m_bbt_list_p[s][k]);
  PutLe32(p + 8 + 4 * n, m_bbt_tail_magic);
  // Taken after the last main-area field is written, because it covers the whole main area, FF
  // filler included.
  const std::uint32_t crc = calc_crc(p, main);
  // With the mark at spare 0 the CRC moves up one byte so the mark stays FF; with the mark at 5,
  // spare 0..3 do not touch it.
  PutLe32(p + main + (m_bb_mark_offset == 0 ? 1 : 0), crc);
}

const std::array<std::uint32_t, 256>& BBMgr_Skip_PalmOne::crc32_init() { return kCrc32MsbTable; }

std::uint32_t BBMgr_Skip_PalmOne::calc_crc(const unsigned char* data, std::uint32_t length) {
  const std::array<std::uint32_t, 256>& table = crc32_init();
  // The register starts from the first four bytes, read most significant byte first.
  std::uint32_t reg = ~(std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 | std::uint32_t{data[2]} << 8 |
                        std::uint32_t{data[3]});
  // Each step shifts the next byte in at the bottom and folds the byte leaving at the top back
  // through the table. With length 4 the loop does not run and the two complements cancel: CE FA
  // AD BA returns 0xCEFAADBA.
  for (std::uint32_t k = 4; k < length; ++k) reg = ((reg << 8) | data[k]) ^ table[reg >> 24];
  return ~reg;
}
