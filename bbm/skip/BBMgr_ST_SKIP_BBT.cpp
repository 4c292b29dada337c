// BBMgr_ST_SKIP_BBT: linear skip with the ST two-bit bad-block table at the top of the device.
#include "bbm/skip/BBMgr_ST_SKIP_BBT.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("ST Skip Bad Blocks", 285, "..\\BBMgr_ST_SKIP_BBT", BBMgr_ST_SKIP_BBT::Construct)

namespace {
constexpr int kSelectProgram = 1;  // the host's program-type selection

// The signature pages' 32-byte fields as the target stores them: the parity of the 1,024
// bytes before each, but for a value the target keeps in the four high bits of the last byte.
constexpr unsigned char kMainSigField0[32] = {0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D,
                                              0x64, 0xF0, 0x28, 0xFA, 0xB5, 0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51,
                                              0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59};
constexpr unsigned char kMirrorSigField0[32] = {0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A,
                                                0x5A, 0xA8, 0x9D, 0x02, 0x53, 0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5,
                                                0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05};
constexpr unsigned char kSigField1[32] = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2,
                                          0x8E, 0x2A, 0x3E, 0xE1, 0xBA, 0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65,
                                          0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30};
constexpr unsigned char kMainPattern[4] = {'B', 'b', 't', '0'};
constexpr unsigned char kMirrorPattern[4] = {'1', 't', 'b', 'B'};
constexpr unsigned char kMainSigHead[6] = {'B', 'b', 't', '0', 0x01, 0xFF};  // what a valid main table starts with
constexpr char kSigText[] = "STMicroelectronics U-Boot (stm24_0120)";    // 38 characters and its 0
}  // namespace

BBMgr_ST_SKIP_BBT::BBMgr_ST_SKIP_BBT(BBM_CTOR_PARAMS)
    : BBMgr_Skip(BBM_CTOR_ARGS),
      m_table_info(nullptr),
      m_bBBT_mirror_sig(nullptr),
      m_bBBT_main_sig(nullptr),
      m_mirror_logical_blk(m_dev_blocks - m_blk_bad_max),
      m_main_logical_blk(m_dev_blocks - m_blk_bad_max + 1),
      m_evt_text(),
      m_no_room_mask(0) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    m_read_page_p[i] = nullptr;
    m_table_page_p[i] = nullptr;
    m_FoundTableInDevice[i] = 0;
    // Until a power-up places them: the top two blocks.
    m_location_main[i] = m_dev_blocks - 1;
    m_location_mirror[i] = m_dev_blocks - 2;
  }
  ose::dbgprintf("BBMgr_ST_SKIP_BBT: ctor\n");
}

BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT() {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT: dtor\n");
  delete[] m_bBBT_mirror_sig;
  delete[] m_bBBT_main_sig;
  m_bBBT_mirror_sig = m_bBBT_main_sig = nullptr;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    delete[] m_table_page_p[i];
    m_table_page_p[i] = nullptr;
    if (m_read_page_p[i] != nullptr) m_api_p->HostBufFree(m_read_page_p[i]);
    m_read_page_p[i] = nullptr;
  }
  if (m_table_info != nullptr) m_api_p->HostBufFree(m_table_info);
  m_table_info = nullptr;
}

void BBMgr_ST_SKIP_BBT::SignaturePageBuild(unsigned char* page, bool main) {
  std::memset(page, 0xFF, m_page_sz_bytes);
  std::memcpy(page, main ? kMainPattern : kMirrorPattern, 4);
  page[4] = 0x01;  // version
  std::memset(page + 8, 0x10, 8);
  std::memset(page + 16, 0x20, 4);
  std::memcpy(page + 20, kSigText, sizeof kSigText);
  std::memcpy(page + UNIT_DATA_BYTES, main ? kMainSigField0 : kMirrorSigField0, UNIT_PARITY_BYTES);
  std::memcpy(page + UNIT_BYTES + UNIT_DATA_BYTES, kSigField1, UNIT_PARITY_BYTES);
  if (m_dev_width_bits == 16) BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
}

void BBMgr_ST_SKIP_BBT::Initialize() {
  BadBlockMgr::Initialize();
  ose::dbgprintf("BBMgr_ST_SKIP_BBT: Initialize\n");

  // The pages are whole 1,024 + 32-byte units; the signature page fills two of them, the table
  // needs a byte per four blocks, the table blocks lie in the top four blocks above the image.
  const std::uint32_t units = m_mainarea_sz_bytes / UNIT_DATA_BYTES;
  if (units == 0 || m_mainarea_sz_bytes % UNIT_DATA_BYTES != 0 ||
      std::uint64_t{units} * UNIT_BYTES > m_page_sz_bytes || m_page_sz_bytes < SIG_PAGE_BYTES ||
      (m_dev_blocks + 3) / 4 > m_mainarea_sz_bytes || m_dev_blocks < TOP_BLOCKS ||
      std::uint64_t{m_blk_bad_max} + 2 > m_dev_blocks || m_pages_per_blk == 0) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "ST Skip Bad Blocks can't lay its tables out: main area %u, page %u bytes, %u blocks, %u bad max",
                m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_blocks, m_blk_bad_max);
    return;
  }

  if (m_bBBT_main_sig == nullptr) {
    ose::dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_main_sig\n");
    m_bBBT_main_sig = new (std::nothrow) unsigned char[m_page_sz_bytes];
    if (m_bBBT_main_sig == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
      return;
    }
    SignaturePageBuild(m_bBBT_main_sig, true);
  }
  if (m_bBBT_mirror_sig == nullptr) {
    ose::dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_mirror_sig\n");
    m_bBBT_mirror_sig = new (std::nothrow) unsigned char[m_page_sz_bytes];
    if (m_bBBT_mirror_sig == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
      return;
    }
    SignaturePageBuild(m_bBBT_mirror_sig, false);
  }
  if (!HostBufOnce(m_table_info, m_dev_blocks, FILE_NAME, __LINE__, "Malloc is not successful.")) return;
  std::memset(m_table_info, 0, m_dev_blocks);

  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_table_page_p[i] == nullptr) {
      m_table_page_p[i] = new (std::nothrow) unsigned char[m_page_sz_bytes];
      if (m_table_page_p[i] == nullptr) {
        ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
        return;
      }
      std::memset(m_table_page_p[i], 0xFF, m_page_sz_bytes);
    }
    if (!HostBufOnce(m_read_page_p[i], m_page_sz_bytes, FILE_NAME, __LINE__, "Malloc is not successful.")) return;
    m_FoundTableInDevice[i] = 0;
  }

  m_mirror_logical_blk = m_dev_blocks - m_blk_bad_max;
  m_main_logical_blk = m_mirror_logical_blk + 1;
  m_api_p->BlockSelectSet(kSelectProgram, m_mirror_logical_blk, 1);
  m_api_p->BlockSelectSet(kSelectProgram, m_main_logical_blk, 1);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_ST_SKIP_BBT::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max + 2;  // unsigned, as the target has it
  return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_ST_SKIP_BBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t) {
  if (logical == m_main_logical_blk || logical == m_mirror_logical_blk) {
    const std::uint32_t* at = logical == m_main_logical_blk ? m_location_main : m_location_mirror;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = at[i];
    return;
  }
  LinearSkip(logical, phys, 0, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
  const unsigned active = ActiveDUTMaskGet();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (phys[i] < m_location_mirror[i] && phys[i] < m_dev_blocks) continue;
    if ((m_no_room_mask & (1u << i)) != 0 || (active & (1u << i)) == 0) {
      phys[i] = 0xFFFFFFFF;
      continue;
    }
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "logical block %u reaches block %u, the tables start at %u",
                logical, phys[i], m_location_mirror[i]);
    return;
  }
}

void BBMgr_ST_SKIP_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                    unsigned char* data[4], ImagePageInfo& info) {
  BBMgr_Skip::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != m_mirror_logical_blk && block != m_main_logical_blk) return;
  if (page == 0) {
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_table_page_p[i];
  } else if (page == m_pages_per_blk - 1) {
    mode = DATA_MODE_PER_DUT;
    unsigned char* sig = block == m_main_logical_blk ? m_bBBT_main_sig : m_bBBT_mirror_sig;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = sig;
  } else {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;  // not programmed
  }
}

bool BBMgr_ST_SKIP_BBT::BadBlocksReadNotify() {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  bool stop = false;
  unsigned top_bad = 0;
  const std::uint32_t top = m_dev_blocks - TOP_BLOCKS;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (ListedBadBlocksIn(i, top, m_dev_blocks - 1) < 3) continue;
    top_bad |= 1u << i;
    char msg[100];
    std::snprintf(msg, sizeof msg, "Can't find the block for bad block table in the last 4 blocks on SKT %d. \n",
                  static_cast<int>(SocketNumChange(i + 1)));
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
  }
  if (stop) return true;

  ose::dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify::MapBlocks\n");
  MapBlocks();

  // Ordinary blocks are skipped from block 0 without regard to the tables: on a socket whose
  // bad blocks lie below the top, the last ordinary blocks would land on the mirror or the
  // main table. Such a socket fails now rather than in the middle of a program.
  m_no_room_mask = 0;
  const std::uint32_t prog = NumBlocksProgGet();
  const std::uint32_t ordinary = prog < m_mirror_logical_blk ? prog : m_mirror_logical_blk;
  if (ordinary > 0) {
    std::uint32_t phys[4];
    LinearSkip(ordinary - 1, phys, 0, SKIP_CHECK_NONE, FILE_NAME, __LINE__);
    const unsigned active = ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if (phys[i] < m_location_mirror[i]) continue;
      m_no_room_mask = static_cast<std::uint8_t>(m_no_room_mask | (1u << i));
      if ((active & (1u << i)) == 0 || (top_bad & (1u << i)) != 0) continue;  // failed already
      char msg[100];
      std::snprintf(msg, sizeof msg, "No room for the image below the bad block tables on SKT %d. \n",
                    static_cast<int>(SocketNumChange(i + 1)));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << i), 0, 1) == 0) stop = true;
    }
  }
  return stop;
}

void BBMgr_ST_SKIP_BBT::MapBlocks() {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT::MapBlocks\n");
  std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[m_mainarea_sz_bytes]);
  if (!table) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
    return;
  }
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_table_page_p[i] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return;
    }
    const BadBlkTable* list = m_bb_table_p[i];
    std::uint32_t listed = m_bb_listed[i] < m_bb_table_entries ? m_bb_listed[i] : m_bb_table_entries;
    if (list == nullptr) listed = 0;

    std::memset(m_table_page_p[i], 0xFF, m_page_sz_bytes);
    std::memset(table.get(), 0xFF, m_mainarea_sz_bytes);
    for (std::uint32_t k = 0; k < listed; ++k) {
      const std::uint32_t b = list[k].bad_blk_num;
      ose::dbgprintf("MapBlocks::Make BBT::Find bad block #%d on socket %d***\n", static_cast<int>(b),
                     static_cast<int>(SocketNumChange(i + 1)));
      if (b < m_dev_blocks) table[b / 4] = static_cast<unsigned char>(table[b / 4] & ~(3u << (2 * (b % 4))));
    }
    MakeSpare(i, table.get());

    // Main in the highest good block, mirror in the next good block below it (the list is
    // ascending, so it is walked from its top).
    std::uint32_t main = m_dev_blocks - 1, mirror = m_dev_blocks - 2;
    bool main_placed = false;
    for (std::uint32_t k = listed; k-- > 0;) {
      const std::uint32_t e = list[k].bad_blk_num;
      if (!main_placed) {
        if (e == main) {
          --main;
          --mirror;
          continue;
        }
        main_placed = true;
        ose::dbgprintf("Find mainBBT == true,m_location_main:%d\n", static_cast<int>(main));
      }
      if (e == mirror) {
        --mirror;
        continue;
      }
      ose::dbgprintf("Find mirrorBBT == true,m_location_mirror:%d\n", static_cast<int>(mirror));
      break;
    }
    m_location_main[i] = main;
    m_location_mirror[i] = mirror;
  }
}

void BBMgr_ST_SKIP_BBT::MakeSpare(int socket, const unsigned char* table) {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT::MakeSpare\n");
  CalculateECC(table, m_table_page_p[socket]);
  if (m_dev_width_bits == 16) BBMgr_SwapEndian(m_table_page_p[socket], m_page_sz_bytes, nullptr, 16);
}

void BBMgr_ST_SKIP_BBT::CalculateECC(const unsigned char* table, unsigned char* page) {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT::CalculateECC\n");
  const std::uint32_t units = m_mainarea_sz_bytes / UNIT_DATA_BYTES;
  for (std::uint32_t u = 0; u < units; ++u) {
    unsigned char* at = page + u * UNIT_BYTES;
    std::memcpy(at, table + u * UNIT_DATA_BYTES, UNIT_DATA_BYTES);
    bch_encoder(at, at + UNIT_DATA_BYTES);
  }
}

void BBMgr_ST_SKIP_BBT::bch_encoder(const unsigned char* unit, unsigned char* parity) { BchStEncode(unit, parity); }

void BBMgr_ST_SKIP_BBT::Flexmemcpy(unsigned char* dst, const unsigned short* src) {
  const std::uint32_t words = m_page_size + m_spare_sz;
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);  // big-endian 16-bit entries
  if (m_dev_width_bits == 8) {
    for (std::uint32_t k = 0; k < words; ++k) dst[k] = bytes[2 * k + 1];
  } else if (m_dev_width_bits == 16) {
    std::memcpy(dst, bytes, std::size_t{words} * 2);
  } else {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Flexmemcpy Error\n");
  }
}

int BBMgr_ST_SKIP_BBT::GetPreProgBlock(std::uint32_t, std::uint32_t* block) {
  BlockNumTranslate(m_main_logical_blk, block);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    ose::dbgprintf("AFTER chipblocks[%d]=%d \t", i, static_cast<int>(block[i]));
  ose::dbgprintf("\n");
  std::snprintf(m_evt_text, sizeof m_evt_text, "PreProgram (BB-table) Block # %d ", static_cast<int>(m_dev_blocks - 1));
  m_api_p->EvtLogWrite(m_evt_text);
  return static_cast<int>(m_main_logical_blk);
}

int BBMgr_ST_SKIP_BBT::BB_QueryStyle() { return BBMARK_TABLE; }

bool BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark() {
  for (auto& f : m_FoundTableInDevice) f = 0;
  if (m_table_info != nullptr) std::memset(m_table_info, 0, m_dev_blocks);
  return true;
}

bool BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int index, int& block, int& page) {
  block = static_cast<int>(m_dev_blocks) - index / 2 - 1;
  page = index % 2 == 0 ? 0 : static_cast<int>(m_pages_per_blk) - 1;
  return true;
}

bool BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (m_table_info == nullptr) {
    ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
    return false;
  }
  if (index == 0) BB_InitialHandleBBMark();
  const unsigned active = ActiveDUTMaskGet();
  for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
    const auto bit = static_cast<unsigned char>(1u << n);
    if ((active & bit) == 0 || m_FoundTableInDevice[n] != 0 || pages[n] == nullptr) continue;
    unsigned char* page = m_read_page_p[n];
    Flexmemcpy(page, pages[n]);
    if (index % 2 == 0) {
      for (std::uint32_t j = 0; j < m_dev_blocks / 4; ++j) {
        const unsigned char b = page[TableByteOffset(j)];
        if (b == 0xFF) continue;
        for (std::uint32_t k = 0; k < 4; ++k)
          if (((b >> (2 * k)) & 3u) == 0) m_table_info[4 * j + k] |= bit;
      }
    } else if (std::memcmp(page, kMainSigHead, sizeof kMainSigHead) == 0) {
      m_FoundTableInDevice[n] = 1;
    } else {
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) m_table_info[b] &= static_cast<unsigned char>(~bit);
    }
  }
  return true;
}

bool BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(unsigned char* info) {
  ose::dbgprintf("BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo\n");
  const unsigned active = ActiveDUTMaskGet();
  unsigned fresh = 0, again = 0;
  for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
    const int shown = 4 - n;
    if ((active & (1u << n)) == 0) {
      ose::dbgprintf("Socket %d is not active !\n", shown);
    } else if (m_FoundTableInDevice[n] == 0) {
      ose::dbgprintf("m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the signature, it's NEW.\n", n, shown);
      fresh |= 1u << n;
    } else {
      ose::dbgprintf("m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's Re-PROGRAM.\n", n, shown);
      again |= 1u << n;
    }
  }
  if (fresh == 0 && m_table_info != nullptr) std::memcpy(info, m_table_info, m_dev_blocks);
  if (fresh != 0 && again != 0) {
    ose::dbgprintf("The devices are mixed.\n");
    char msg[100];
    std::snprintf(msg, sizeof msg, "BYTE %d will to disable re-program ones\n", static_cast<int>(again));
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::PROGRAM, static_cast<std::uint8_t>(again), 0, 1) == 0)
      ose::dbgprintf("Exception\n ");
  }
  return fresh == 0;
}
