// BBMgr_Skip_MX51: linear skip with the DPS boot structure and the bad-block list page of an
// i.MX51 target, protected by the controller's BCH code.
#include "bbm/skip/BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "bbm/SpecialBBmarkMap.h"
#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Skip_MX51", 177, "..\\BBMgr_Skip_MX51", BBMgr_Skip_MX51::Construct)

namespace {

constexpr unsigned char kBadtSignature[4] = {'B', 'A', 'D', 'T'};
constexpr unsigned char kField40[4] = {0x02, 0x00, 0x00, 0xCB};

}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BBM_CTOR_PARAMS)
    : DpsBootSkip(BBM_CTOR_ARGS, DpsLayout{DPS_PAGES, COPY_BYTES, 26}, FILE_NAME) {
  ose::dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_main_bytes), static_cast<int>(m_spare_bytes));
  std::uint32_t option = 0;
  if (m_api_p->SFValueGet(m_spec_func_BB_marker_offset, &option) != 0 && (option == 0 || option == 2 || option == 3)) {
    if (m_page_size != 4096) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bb_mark_offset = option == 0 ? 0 : option == 2 ? 96 : 183;
  }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
  ose::dbgprintf("BBMgr_Skip_MX51: dtor\n");
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    if (m_page_buf_p[k] != nullptr) m_api_p->HostBufFree(m_page_buf_p[k]);
    m_page_buf_p[k] = nullptr;
  }
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* parity) {
  BchCodeGet(13, BCH_POLY_GF13, 8).Encode(data, ECC_MSG_BYTES, parity, BCH_LAYOUT_IMX51);
  parity[14] = 0;
  parity[15] = 0;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_MX51::Initialize() {
  BadBlockMgr::Initialize();
  if (m_main_bytes != MAIN_BYTES || m_spare_bytes != SPARE_BYTES) {
    ose::dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  // The reserved blocks and the free band must lie on the device.
  if (!DeviceRoomCheck("Skip_MX51")) return;
  const std::uint32_t d = m_dev_blocks, m = m_blk_bad_max;

  if (!TablesAlloc()) return;

  for (std::uint32_t b = d - m - 3; b <= d - 5; ++b) m_api_p->BlockSelectSet(1, b, 0);
  for (std::uint32_t b = d - 3; b < d; ++b) m_api_p->BlockSelectSet(1, b, 1);
  m_api_p->BlockSelectApply();

  if (!DpsRead()) return;
  // The list block: the block of the last entry before an entry with block 0.
  m_bbt_blk = NO_BBT_BLOCK;
  for (std::uint32_t j = 1; j < DPS_ENTRIES; ++j)
    if (m_dps_entry[j].block == 0 && m_dps_entry[j - 1].block != 0) m_bbt_blk = m_dps_entry[j - 1].block;

  MarkMapBuild();

  for (auto& buf : m_page_buf_p) {
    if (buf != nullptr) continue;
    buf = static_cast<unsigned char*>(m_api_p->HostBufGet(m_page_bytes));
    if (buf == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "No Enough memory allocated\n");
      return;
    }
  }
}

void BBMgr_Skip_MX51::DpsSignatureWrong() {
  m_api_p->EvtLogWrite("Wrong DPS Signature in data file");
  ose::dbgprintf("Wrong DPS Signature.\n");
}

void BBMgr_Skip_MX51::MarkMapBuild() {
  using Map = SpecialBBmarkMap;
  if (m_bbmark_map_p != nullptr) return;  // built once for the life of the scheme
  unsigned short* map = Map::Alloc(*this, MAP_ENTRIES, Map::NO_BUFFER_RAISE, FILE_NAME, __LINE__);
  if (map == nullptr) return;
  m_bbmark_map_p = map;
  std::uint32_t valid = 0, offset = 0;
  if (!m_api_p->SFValueGet(Map::m_spec_func_BB_mark_valid, &valid)) valid = 0;
  if (!m_api_p->SFValueGet(Map::m_spec_func_BB_marker_offset, &offset)) offset = 0;
  unsigned short code;
  bool small_page;
  switch (m_dev_word_size) {
    case 1:
      code = Map::BBMARK_LOW_AND;
      small_page = m_page_size == 512;
      break;
    case 2:
      code = Map::BBMARK_WORD_AND;
      small_page = m_page_size == 256;
      break;
    default:
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "device data width specified neither 16 nor 8!?");
      return;
  }
  // The map's end code sits at entry 199: a named offset must lie below it.
  if (valid != 0) Map::OffsetCheck(*this, offset, MAP_ENTRIES, Map::m_spec_func_BB_marker_offset, FILE_NAME, __LINE__);
  map[0] = code;
  if (small_page) map[5] = code;
  if (valid != 0) map[offset] = code;
}

// ---------------------------------------------------------------------------------------------
// Page data

void BBMgr_Skip_MX51::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  // The reserved blocks, the DPS copies among them, stay as the base gives them.
  DpsBootSkip::PageDataGet(block, page, mode, data, info);
  if (page != 0 || block != m_bbt_blk || block >= m_dev_blocks - 4 || m_page_buf_p[0] == nullptr) return;
  const unsigned char* image_page = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    if (!ListPageBuild(k, image_page)) return;
    data[k] = m_page_buf_p[k];
  }
}

bool BBMgr_Skip_MX51::ListPageBuild(int k, const unsigned char* image_page) {
  unsigned char* buf = m_page_buf_p[k];
  std::memcpy(buf, image_page, m_page_bytes);
  const std::uint32_t listed = m_bb_table_p[k] == nullptr                ? 0
                               : m_bb_listed[k] < m_bb_table_entries ? m_bb_listed[k]
                                                                      : m_bb_table_entries;
  if (listed == 0) return true;  // the image's page as it is
  for (int i = 0; i < 4; ++i) {
    if (buf[i] == kBadtSignature[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "BBT Signature is not correct in SKT%d",
                  static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(k) + 1)));
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << k), 0, 1) == 0) return false;
  }
  PutLe32(buf + 4, listed);
  // One word per listed block, as far as the sector's protected bytes reach.
  for (std::uint32_t n = 0; n < listed && 8 + 4 * n + 4 <= ECC_MSG_BYTES; ++n)
    PutLe32(buf + 8 + 4 * n, m_bb_table_p[k][n].bad_blk_num);
  unsigned char parity[16];
  ECC_Skip_MX51_14BYTE(buf, parity);
  std::memcpy(buf + ECC_MSG_BYTES, parity, ECC_BYTES);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Copies

void BBMgr_Skip_MX51::CopiesPatch() {
  const std::uint32_t free_first = m_dev_blocks - m_blk_bad_max - 4;
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
    unsigned char* copy = SocketCopy(k);
    std::memcpy(copy + 40, kField40, sizeof kField40);
    PutLe32(copy + 52, m_blk_map_p[k][free_first]);
    PutLe32(copy + 56, 1);
    PutLe32(copy + 60, 1);
    PutLe32(copy + 68, m_bb_listed[k]);
    for (std::uint32_t j = 0; j < DPS_ENTRIES; ++j) {
      if (m_dps_entry[j].kind == DPS_KIND_UNUSED) continue;
      PutLe32(copy + DpsEntryOffset(j) + 8, m_blk_map_p[k][m_dps_entry[j].block]);
    }
    // The first two sectors of page 0 hold the structure.
    for (std::uint32_t s = 0; s < 2; ++s) {
      unsigned char parity[16];
      ECC_Skip_MX51_14BYTE(copy + s * SECTOR_BYTES, parity);
      std::memcpy(copy + s * SECTOR_BYTES + ECC_MSG_BYTES, parity, ECC_BYTES);
    }
  }
}
