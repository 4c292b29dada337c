// BBMgr_SkipWithBBT7ByteECC: linear skip with boot pages and a bad-block list under 7-byte ECC.
#include "bbm/skip/BBMgr_Skip_BBT_with_7ByteECC.h"

#include <algorithm>
#include <cstring>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "ose/ose.h"

// Builds boot pages and bad-block list pages for each socket and, on devices programmed before,
// reads those lists back. On the way out, PageDataGet patches logical blocks 0 and 1 with physical
// block positions and fills page 0 of blocks 2 and 3 with the sorted bad blocks, renewing the
// 7-byte ECC after each patch. On the way in, BB_TableQueryPage names a page,
// BB_TableAnalyzeResult takes its content, and BB_GetBadBlockInfo hands over the result. Index 0
// has to be analysed before indexes 1 to 4 are queried, because it finds the list block of each
// socket.
BBM_REGISTER_SCHEME("Skip BBT With 7ByteECC", 305, "..\\BBMgr_Skip_BBT_with_7ByteECC",
                    BBMgr_SkipWithBBT7ByteECC::Construct)

namespace {
// Bytes 514 to 518 form one run: three address bytes, the list block and its copy. CreateBootPage
// compares them as a single 5-byte field.
constexpr std::uint32_t kBootAddrOffset = 514;
constexpr std::uint32_t kBootListOffset = 517;
constexpr std::uint32_t kBootCopyOffset = 518;
constexpr std::uint32_t kBootMarkOffset = 512;  // C9 in block 0, page 0: byte 517 names the list
constexpr unsigned char kBootMark = 0xC9;
constexpr std::uint32_t kListMarkOffset = 512;  // BB FF marks a list page
constexpr std::uint32_t kListOtherOffset = 514;
constexpr std::uint32_t kEccOffset = 520;
}  // namespace

BBMgr_SkipWithBBT7ByteECC::BBMgr_SkipWithBBT7ByteECC(BBM_CTOR_PARAMS)
    : BBMgr_Skip(BBM_CTOR_ARGS), m_table_found(), m_table_found_mask(0), m_table_info(nullptr), m_boot_ecc() {
  ose::dbgprintf("BBMgr_SkipWithBBT7ByteECC: Ctor\n");
  // Null buffers let the destructor and the page builders tell what Initialize has made.
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    m_page_p[i] = nullptr;
    m_read_page_p[i] = nullptr;
    m_list_blk[i] = DEFAULT_LIST_BLOCK;
    m_boot_ecc_kept[i] = 0;
  }
}

BBMgr_SkipWithBBT7ByteECC::~BBMgr_SkipWithBBT7ByteECC() {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_page_p[i] != nullptr) m_api_p->HostBufFree(m_page_p[i]);
    if (m_read_page_p[i] != nullptr) m_api_p->HostBufFree(m_read_page_p[i]);
    m_page_p[i] = nullptr;
    m_read_page_p[i] = nullptr;
  }
  if (m_table_info != nullptr) m_api_p->HostBufFree(m_table_info);
  m_table_info = nullptr;
  ose::dbgprintf("BBMgr_SkipWithBBT7ByteECC: dtor\n");
}

void BBMgr_SkipWithBBT7ByteECC::Initialize() {
  BadBlockMgr::Initialize();
  if (m_dev_word_size != 1) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Current only support 8 bit device.");
    return;
  }
  // The word size is known to be 1 here, so these word counts are also byte counts: a page is
  // 2,112 bytes.
  if (m_page_size != 2048 || m_spare_sz != 64) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Current only support 2048+64 8bit.");
    return;
  }
  // The list page holds two areas of 256 entries; more would run into the second area's ECC.
  if (m_blk_bad_max > LIST_ENTRIES_MAX) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "A bad block maximum of %u exceeds the %u entries of the list page",
                m_blk_bad_max, LIST_ENTRIES_MAX);
    return;
  }

  if (!HostBufOnce(m_table_info, m_dev_blocks, FILE_NAME, __LINE__, "Malloc is not successful.")) return;
  std::memset(m_table_info, 0, m_dev_blocks);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!HostBufOnce(m_page_p[i], m_page_sz_bytes, FILE_NAME, __LINE__, "Malloc is not successful.\n", 0xFF,
                     m_page_sz_bytes))
      return;
    // Twice the page size, because a page read back takes two host bytes per device byte (see
    // ReadByte).
    if (!HostBufOnce(m_read_page_p[i], 2 * m_page_sz_bytes, FILE_NAME, __LINE__, "Malloc is not successful.\n", 0xFF,
                     2 * std::size_t{m_page_sz_bytes}))
      return;
    m_boot_ecc_kept[i] = 0;
  }
}

void BBMgr_SkipWithBBT7ByteECC::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  BlockNumTranslate_Skip(logical, phys, 0);
  // Only a socket out of the job gets here past the device.
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (phys[i] >= m_dev_blocks) phys[i] = 0xFFFFFFFF;
}

int BBMgr_SkipWithBBT7ByteECC::ecc_caculator(const unsigned char* data, std::uint32_t length, unsigned char* out) {
  return BchMsbFirst7Encode(data, length, out);
}

// A page read back has one 16-bit entry per device byte, with the device byte in the second host
// byte. Device byte 517 is therefore host byte 1035.
unsigned BBMgr_SkipWithBBT7ByteECC::ReadByte(const unsigned short* page, std::uint32_t k) {
  const auto* b = reinterpret_cast<const unsigned char*>(page);
  const unsigned entry = static_cast<unsigned>(b[2 * k]) << 8 | b[2 * k + 1];
  return entry & 0xFFu;
}

void BBMgr_SkipWithBBT7ByteECC::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                            unsigned char* data[4], ImagePageInfo& info) {
  // The base call supplies the image page that the builders copy and patch. They return true only
  // if they set the pointers per socket; otherwise the image page stays common to all.
  BBMgr_Skip::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  bool per_socket = false;
  if (block <= 1)
    per_socket = CreateBootPage(block, page, data);
  else if (block <= 3)
    per_socket = CreateBBTablePage(block, page, data);
  if (per_socket) mode = DATA_MODE_PER_DUT;
}

bool BBMgr_SkipWithBBT7ByteECC::CreateBootPage(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_page_p[i] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return false;
    }
  }
  std::uint32_t boot[4], list[4], copy[4];
  BlockNumTranslate(1, boot);
  BlockNumTranslate(2, list);
  BlockNumTranslate(3, copy);
  // Kept aside because the loop overwrites data[0] on its first pass, while later sockets still
  // copy from the image.
  unsigned char* image = data[0];
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* out = m_page_p[i];
    std::memcpy(out, image, m_page_sz_bytes);
    if (page < BOOT_ADDR_PAGES) {
      // Page address of logical block 1 at 64 pages per block, low byte first: physical block 5
      // gives 320, stored as 40 01 00 (hex).
      const std::uint32_t addr = boot[i] * 64;
      out[kBootAddrOffset + 0] = static_cast<unsigned char>(addr);
      out[kBootAddrOffset + 1] = static_cast<unsigned char>(addr >> 8);
      out[kBootAddrOffset + 2] = static_cast<unsigned char>(addr >> 16);
    }
    out[kBootListOffset] = static_cast<unsigned char>(list[i]);
    out[kBootCopyOffset] = static_cast<unsigned char>(copy[i]);
    // If the image already names this socket's blocks, its page goes out untouched, with the ECC
    // it came with.
    if (std::memcmp(out + kBootAddrOffset, image + kBootAddrOffset, 5) == 0) {
      data[i] = image;
      continue;
    }
    unsigned char ecc[ECC_BYTES];
    // One bit per page, so page 3 is 0x8. Pages from BOOT_PAGES_KEPT on get 0, which matches
    // nothing and stores nothing: their ECC is computed afresh.
    const std::uint64_t bit = page < BOOT_PAGES_KEPT ? std::uint64_t{1} << page : 0;
    if (block == 1 && (m_boot_ecc_kept[i] & bit) != 0) {
      std::memcpy(ecc, m_boot_ecc[i][page], ECC_BYTES);
    } else {
      // Block 0, or a block-1 page whose block-0 page was not built: its own bytes.
      ecc_caculator(out, ECC_MSG_BYTES, ecc);
      if (block == 0 && bit != 0) {
        std::memcpy(m_boot_ecc[i][page], ecc, ECC_BYTES);
        m_boot_ecc_kept[i] |= bit;
      }
    }
    std::memcpy(out + kEccOffset, ecc, ECC_BYTES);
    data[i] = out;
  }
  return true;
}

bool BBMgr_SkipWithBBT7ByteECC::CreateBBTablePage(std::uint32_t block, std::uint32_t page, unsigned char* data[4]) {
  if (page != 0) return false;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (m_page_p[i] == nullptr) {
      ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
      return false;
    }
  }
  std::uint32_t other[4];
  // Each of the two list pages names the physical block of the other.
  BlockNumTranslate(block == 2 ? 3 : 2, other);
  unsigned char* image = data[0];
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    unsigned char* out = m_page_p[i];
    std::memcpy(out, image, m_page_sz_bytes);
    out[kListOtherOffset + 0] = static_cast<unsigned char>(other[i]);
    out[kListOtherOffset + 1] = static_cast<unsigned char>(other[i] >> 8);

    // The listed blocks but block 0, ascending; at most LIST_ENTRIES_MAX (checked at Initialize).
    std::uint32_t blocks[LIST_ENTRIES_MAX];
    std::uint32_t n = 0;
    const BadBlkTable* bb = m_bb_table_p[i];
    const std::uint32_t listed = bb == nullptr ? 0 : std::min(m_bb_listed[i], m_bb_table_entries);
    for (std::uint32_t k = 0; k < listed && n < LIST_ENTRIES_MAX; ++k) {
      const std::uint32_t b = bb[k].bad_blk_num;
      if (b >= 1 && b < m_dev_blocks) blocks[n++] = b;
    }
    // Sorted here, so the order in which the blocks were listed does not matter.
    std::sort(blocks, blocks + n);
    for (std::uint32_t k = 0; k < n; ++k) {
      // Entries 0 to 255 fill bytes 0 to 511, ending just below the mark at 512; entry 256 opens
      // the second area. Block 300 is stored as 2C 01. Bytes after the last entry stay as the
      // image has them.
      const std::uint32_t at = k < LIST_AREA_ENTRIES ? 2 * k : LIST_SECOND_AREA + 2 * (k - LIST_AREA_ENTRIES);
      out[at] = static_cast<unsigned char>(blocks[k]);
      out[at + 1] = static_cast<unsigned char>(blocks[k] >> 8);
    }

    // An ECC is renewed only where its area has changed. With 256 entries or fewer the second area
    // and its ECC remain the image's, and with no change at all the image page itself goes out.
    const bool first = n > 0 || std::memcmp(out + kListOtherOffset, image + kListOtherOffset, 2) != 0;
    const bool second = n > LIST_AREA_ENTRIES;
    if (first) ecc_caculator(out, ECC_MSG_BYTES, out + kEccOffset);
    if (second) ecc_caculator(out + LIST_SECOND_AREA, 2 * LIST_AREA_ENTRIES, out + LIST_SECOND_ECC);
    data[i] = (first || second) ? out : image;
  }
  return true;
}

bool BBMgr_SkipWithBBT7ByteECC::BadBlocksReadNotify() {
  // New devices: the boot-page ECCs kept from block 0 were those of the devices before.
  for (auto& kept : m_boot_ecc_kept) kept = 0;
  return BadBlockMgr::BadBlocksReadNotify();
}

// Index 0 asks for the boot page, indexes 1 to 4 for the list page of sockets 0 to 3; false means
// there is no such page.
bool BBMgr_SkipWithBBT7ByteECC::BB_TableQueryPage(int index, int& block, int& page) {
  if (index == 0) {
    block = 0;
    page = 0;
    return true;
  }
  if (index < 1 || index > 4) return false;
  block = m_list_blk[index - 1];
  page = 0;
  return true;
}

bool BBMgr_SkipWithBBT7ByteECC::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (index == 0) {
    const unsigned active = ActiveDUTMaskGet();
    for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
      // Back to the default first, so a socket without the boot mark does not keep the list block
      // of an earlier device.
      m_list_blk[n] = DEFAULT_LIST_BLOCK;
      if (pages[n] == nullptr || ReadByte(pages[n], kBootMarkOffset) != kBootMark) continue;
      const unsigned blk = ReadByte(pages[n], kBootListOffset);
      if (blk < m_dev_blocks) {
        m_list_blk[n] = static_cast<std::uint16_t>(blk);
      } else if ((active & (1u << n)) != 0) {
        // The scan would read a block the device does not have.
        ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME,
                    "list block %u named on DUT%d lies past the device (%u blocks)", blk, n + 1, m_dev_blocks);
        return false;
      }
    }
    return true;
  }
  if (index < 1 || index > 4) return true;
  if (m_read_page_p[index - 1] == nullptr) {
    ErrorRaise(ERR_ASSERT, __LINE__, FILE_NAME, "not intialized");
    return false;
  }
  // Only the page of socket index - 1 counts, since the block read was the one named by that
  // socket. Decoding waits for index 4, when all four sockets have had their turn.
  if (pages[index - 1] != nullptr)
    std::memcpy(m_read_page_p[index - 1], pages[index - 1], 2 * std::size_t{m_page_sz_bytes});
  if (index == 4) BBT_PageAnalyzeResult();
  return true;
}

void BBMgr_SkipWithBBT7ByteECC::BBT_PageAnalyzeResult() {
  for (auto& f : m_table_found) f = 0;
  m_table_found_mask = 0;
  // Only the devices of this power-up name bad blocks.
  if (m_table_info != nullptr) std::memset(m_table_info, 0, m_dev_blocks);
  const unsigned active = ActiveDUTMaskGet();
  for (int n = 0; n < MAX_SOCKET_NUM; ++n) {
    const auto bit = static_cast<unsigned char>(1u << n);
    const unsigned short* page = m_read_page_p[n];
    if ((active & bit) == 0 || page == nullptr || m_table_info == nullptr) continue;
    if (ReadByte(page, kListMarkOffset) != 0xBB || ReadByte(page, kListMarkOffset + 1) != 0xFF) continue;
    m_table_found[n] = 1;
    m_table_found_mask = static_cast<unsigned char>(m_table_found_mask | bit);
    for (std::uint32_t j = 0;; ++j) {
      const std::uint32_t at = j < LIST_AREA_ENTRIES ? 2 * j : LIST_SECOND_AREA + 2 * (j - LIST_AREA_ENTRIES);
      if (at + 1 >= m_page_sz_bytes) break;  // the list ends with its page
      // Low byte first, as CreateBBTablePage writes it: 2C 01 gives block 300, and on socket 2
      // sets bit 0x04 in m_table_info[300]. An erased entry or a number past the device ends the
      // list.
      const unsigned v = ReadByte(page, at) | ReadByte(page, at + 1) << 8;
      if (v == 0xFFFF || v >= m_dev_blocks) break;
      m_table_info[v] |= bit;
    }
  }
}

bool BBMgr_SkipWithBBT7ByteECC::BB_GetBadBlockInfo(unsigned char* info) {
  // No list on any active socket: info is left unwritten.
  if (m_table_found_mask == 0) return false;
  // The lists count only if every active socket has one. With active mask 0x7 and found mask 0x5,
  // socket 1 lacks a list, so the mix is refused with an error.
  if (m_table_found_mask == (ActiveDUTMaskGet() & 0xFu)) {
    if (m_table_info != nullptr) std::memcpy(info, m_table_info, m_dev_blocks);
    return true;
  }
  m_api_p->EvtLogWrite("Can not put new device and programmed device together!\n");
  ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Can not put new device and programmed device together!\n");
  return false;
}
