// The Voicemate2 management-block family: searches, region map, management block and the
// address-table rewrite (see Voicemate2Scheme.h for the layout).
#include "bbm/table/Voicemate2Scheme.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"

namespace {

constexpr const char* kMsgNoMemory = "Malloc is not successful.";
constexpr const char* kMsgWorkSpace = "Work Space not large enough, check Database !!!";
constexpr char kSignature[] = "Voicemate2";  // 10 bytes, no terminator on the flash

// Offsets in a dynamic area of the six image blocks kept in the work space, and which of them
// are address tables with their ECC blocks (indices into kDynBlocks).
constexpr std::uint32_t kDynBlocks[6] = {0, 1, 2, 3, 68, 69};
constexpr std::uint32_t kDynTables[3][2] = {{0, 2}, {1, 3}, {4, 5}};
constexpr std::uint32_t kDynPlaces = 30;  // work-space places per dynamic area
constexpr std::uint32_t kTablePlaces = 10;  // per fixed table pair
constexpr std::uint32_t kBadListRoom = 200;  // entries 200 .. 399 of the index rule

inline std::uint32_t GetBe32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Byte offset of management-block entry i.
inline std::uint32_t EntryOffset(std::uint32_t i) {
  if (i < 100) return 10 + 4 * i;
  if (i < 200) return 128 + 4 * (i - 100);
  return 256 + 4 * (i % 200);
}

}  // namespace

Voicemate2Scheme::Voicemate2Scheme(BBM_CTOR_PARAMS, const Voicemate2Layout& layout)
    : BBMgr_Skip(BBM_CTOR_ARGS),
      m_work_space_p(nullptr),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_sz),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_layout(layout),
      m_dyn_areas(0) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_mgmt_page_p[s] = nullptr;
    for (auto& w : m_fixed_win_blk[s]) w = 0;
    for (auto& area : m_dyn_win_blk[s]) area[0] = area[1] = 0;
  }
}

Voicemate2Scheme::~Voicemate2Scheme() {
  for (auto& p : m_mgmt_page_p) {
    if (p != nullptr && m_api_p != nullptr) m_api_p->HostBufFree(p);
    p = nullptr;
  }
}

std::uint32_t Voicemate2Scheme::AreaStart(std::uint32_t g) const {
  return m_dev_blocks - m_layout.tail_blocks - AREA_BLOCKS * (m_dyn_areas - g);
}

std::uint32_t Voicemate2Scheme::WorkSpaceBlocks() const {
  return m_layout.table_count * kTablePlaces + kDynPlaces * m_dyn_areas;
}

std::uint64_t Voicemate2Scheme::DeviceBlocksMin() const {
  return std::uint64_t{m_layout.skip[3].start} + m_layout.tail_blocks + std::uint64_t{AREA_BLOCKS} * m_dyn_areas;
}

unsigned char* Voicemate2Scheme::Place(std::uint32_t place) const {
  return m_work_space_p + std::size_t{place} * BlockBytes();
}

std::uint32_t Voicemate2Scheme::WindowLogicalEnd() const {
  std::uint32_t end = FIRST_WINDOW_BLOCK;
  for (std::uint32_t i = 0; i < m_layout.windows; ++i) end += m_layout.window_len[i];
  return end;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void Voicemate2Scheme::Initialize() {
  for (auto& p : m_mgmt_page_p)
    if (!HostBufOnce(p, m_page_bytes, m_layout.file, __LINE__, kMsgNoMemory)) return;
  m_dyn_areas = DynamicAreasGet();
  if (m_dyn_areas == 0 || m_dyn_areas > DYN_AREAS_MAX) return;
  if (!GeometryCheck()) return;

  void* where = nullptr;
  const std::uint32_t bytes = m_api_p->WorkSpaceGet(&where);
  if (where == nullptr || bytes < std::uint64_t{WorkSpaceBlocks()} * BlockBytes()) {
    ErrorRaise(ERR_BBT_NO_MEMORY, __LINE__, m_layout.file, kMsgWorkSpace);
    return;
  }
  m_work_space_p = static_cast<unsigned char*>(where);
  if (!ImageBlocksRead()) return;

  m_api_p->BlockSelectSet(1, FIRST_WINDOW_BLOCK, 1);
  m_api_p->BlockSelectApply();
  BadBlockMgr::Initialize();
}

// The areas overlap on a smaller device (and their starts wrap below the dynamic areas' size),
// the management block's fixed part needs 256 bytes, and every block address must fit 32 bits.
bool Voicemate2Scheme::GeometryCheck() {
  const std::uint64_t need = DeviceBlocksMin();
  if (m_dev_blocks < need) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                "Device of %" PRIu32 " blocks: the Voicemate2 layout of %" PRIu32 " areas needs at least %" PRIu64
                " blocks.",
                m_dev_blocks, m_dyn_areas, need);
    return false;
  }
  if (m_page_bytes < MGMT_BYTES_MIN) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                "Page of %" PRIu32 " bytes: the Voicemate2 management block needs %" PRIu32 ".", m_page_bytes,
                MGMT_BYTES_MIN);
    return false;
  }
  const std::uint64_t top = std::uint64_t{m_dev_blocks} * m_main_bytes * m_pages_per_blk;
  if (top > 0xFFFFFFFFu) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                "Device of %" PRIu32 " blocks of %" PRIu32 " main bytes: block addresses do not fit 32 bits.",
                m_dev_blocks, m_main_bytes * m_pages_per_blk);
    return false;
  }
  return true;
}

// The pristine table blocks into their work-space places, in the order of the places.
bool Voicemate2Scheme::ImageBlocksRead() {
  const std::uint32_t blk = BlockBytes();
  auto read = [&](std::uint32_t block, std::uint32_t place) {
    const std::uint64_t offset = std::uint64_t{block} * blk;
    void* dst = Place(place);
    const std::uint32_t got =
        offset + blk <= 0x100000000ull ? m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &dst, blk) : 0;
    if (got >= blk) return true;
    ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                "Image block %" PRIu32 " (offset %" PRIu64 "): ImageBufGet gave %" PRIu32 " of %" PRIu32 " bytes.",
                block, offset, got, blk);
    return false;
  };
  auto fixed = [&](bool before_areas) {
    for (std::uint32_t t = 0; t < m_layout.table_count; ++t) {
      const Voicemate2Layout::FixedTable& ft = m_layout.tables[t];
      if ((ft.place < m_layout.dyn_place) != before_areas) continue;
      if (!read(ft.table, ft.place) || !read(ft.ecc, ft.place + 1)) return false;
    }
    return true;
  };
  if (!fixed(true)) return false;
  for (std::uint32_t g = 0; g < m_dyn_areas; ++g)
    for (std::uint32_t k = 0; k < 6; ++k)
      if (!read(AreaStart(g) + kDynBlocks[k], m_layout.dyn_place + kDynPlaces * g + k)) return false;
  return fixed(false);
}

std::uint32_t Voicemate2Scheme::NumBlocksProgGet() { return m_dev_blocks; }

std::uint32_t Voicemate2Scheme::NumBlocksReadGet() { return m_dev_blocks; }

// ---------------------------------------------------------------------------------------------
// Good-block searches

std::uint32_t Voicemate2Scheme::Search_Valid_Block(int socket, std::uint32_t block) {
  std::uint64_t b = block;
  while (b < m_dev_blocks) {
    const std::uint32_t c = ListedBadBlocksIn(socket, b, b);
    if (c == 0) return static_cast<std::uint32_t>(b);
    b += c;
  }
  ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_layout.file,
              "No good block at or after block %" PRIu32 " on DUT%d.", block, socket + 1);
  return m_dev_blocks;
}

std::uint32_t Voicemate2Scheme::Assign_Dynamic_Region(int socket, std::uint32_t block, std::uint32_t length) {
  std::uint64_t b = block;
  while (b + length <= m_dev_blocks) {
    std::uint32_t k = length;
    while (k > 0 && ListedBadBlocksIn(socket, b + k - 1, b + k - 1) == 0) --k;
    if (k == 0) return static_cast<std::uint32_t>(b);
    b += k;  // past the last bad block of the run
  }
  ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, m_layout.file,
              "No %" PRIu32 " good blocks in a row at or after block %" PRIu32 " on DUT%d.", length, block, socket + 1);
  return m_dev_blocks;
}

// The smallest p with p = value + (socket s's listed bad blocks in start..p).
std::uint64_t Voicemate2Scheme::SkipFrom(int s, std::uint64_t value, std::uint64_t start) const {
  std::uint64_t p = value;
  for (;;) {
    const std::uint64_t next = value + ListedBadBlocksIn(s, start, p);
    if (next == p) return p;
    p = next;
  }
}

// ---------------------------------------------------------------------------------------------
// Region map

void Voicemate2Scheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical == 0) {
    BlockNumTranslate(0, phys, 0);
    return;
  }
  for (const Voicemate2Layout::SkipArea& area : m_layout.skip) {
    const std::uint32_t last = area.last != 0 ? area.last : AreaStart(0) - 1;
    if (logical < area.start || logical > last) continue;
    BlockNumTranslate(logical, phys, area.start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (phys[s] > last) phys[s] = last;
    return;
  }
  const std::uint32_t windows_end = WindowLogicalEnd();
  if (logical >= FIRST_WINDOW_BLOCK && logical < windows_end) {
    std::uint32_t i = 0, first = FIRST_WINDOW_BLOCK;
    while (logical >= first + m_layout.window_len[i]) first += m_layout.window_len[i++];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_fixed_win_blk[s][i] + (logical - first);
    return;
  }
  if (logical >= windows_end && logical <= m_layout.park_block) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_layout.park_block;
    return;
  }
  for (std::uint32_t g = 0; g < m_dyn_areas; ++g) {
    const std::uint32_t a = AreaStart(g);
    if (logical < a || logical >= a + AREA_BLOCKS) continue;
    const std::uint32_t off = logical - a;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      const std::uint32_t v = m_dyn_win_blk[s][g][0], u = m_dyn_win_blk[s][g][1];
      if (off < 2) {
        phys[s] = v + off;
      } else if (off < 4) {
        phys[s] = u + off - 2;
      } else if (off < 68) {
        const std::uint64_t p = SkipFrom(s, std::uint64_t{u} + 2 + (off - 4), std::uint64_t{u} + 2);
        phys[s] = p >= a + 68 ? a + 67 : static_cast<std::uint32_t>(p);
      } else {
        const std::uint64_t p = SkipFrom(s, logical, a + 68);
        phys[s] = p >= a + AREA_BLOCKS ? a + AREA_BLOCKS - 1 : static_cast<std::uint32_t>(p);
      }
    }
    return;
  }
  if (m_layout.tail_blocks != 0 && logical >= TailStart()) {
    // A socket failed for its last area takes no part in the blocks past its device.
    LinearSkip(logical, phys, TailStart(), SKIP_CHECK_ACTIVE_SOCKETS, m_layout.file, __LINE__);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (phys[s] >= m_dev_blocks) phys[s] = NO_BLOCK;
    return;
  }
  ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_layout.file);
}

// ---------------------------------------------------------------------------------------------
// Page data

bool Voicemate2Scheme::CopyPlace(std::uint32_t block, int socket, std::uint32_t* place) const {
  const std::uint32_t s = static_cast<std::uint32_t>(socket);
  for (std::uint32_t t = 0; t < m_layout.table_count; ++t) {
    const Voicemate2Layout::FixedTable& ft = m_layout.tables[t];
    if (block != ft.table && block != ft.ecc) continue;
    *place = ft.place + 2 + 2 * s + (block == ft.ecc ? 1 : 0);
    return true;
  }
  for (std::uint32_t g = 0; g < m_dyn_areas; ++g) {
    const std::uint32_t a = AreaStart(g);
    if (block < a) continue;
    for (std::uint32_t k = 0; k < 6; ++k) {
      if (block - a != kDynBlocks[k]) continue;
      *place = m_layout.dyn_place + kDynPlaces * g + 6 + 6 * s + k;
      return true;
    }
  }
  return false;
}

void Voicemate2Scheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  if (page == 0 && (block == 0 || block == FIRST_WINDOW_BLOCK)) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_mgmt_page_p[s];
    return;
  }
  std::uint32_t place = 0;
  if (m_work_space_p != nullptr && CopyPlace(block, 0, &place)) {
    if (page >= m_pages_per_blk) {
      ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, m_layout.file);
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      CopyPlace(block, s, &place);
      data[s] = Place(place) + std::size_t{page} * m_page_bytes;
    }
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

// ---------------------------------------------------------------------------------------------
// Power-up: the management blocks and the address tables

void Voicemate2Scheme::Store_Address_Into_Managment_Block(int socket, std::uint32_t index, std::uint32_t block) {
  unsigned char* p = m_mgmt_page_p[socket];
  const std::uint32_t at = EntryOffset(index);
  if (p == nullptr || at + 4 > m_page_bytes) return;
  PutBe32(p + at, block * m_main_bytes * m_pages_per_blk);
}

void Voicemate2Scheme::Store_ECC_Into_Managment_Block(int socket, int half, std::uint32_t ecc) {
  unsigned char* p = m_mgmt_page_p[socket];
  if (p == nullptr) return;
  PutBe32(p + 124 + 128 * half, ecc & 0xFFFFFF);
}

void Voicemate2Scheme::FixedEntriesWrite(int s) {
  for (std::uint32_t i = 0; i < m_layout.entry_count; ++i) {
    const Voicemate2Layout::Entry& e = m_layout.entries[i];
    if (e.kind == Voicemate2Layout::FIXED) Store_Address_Into_Managment_Block(s, i, e.value);
    if (e.kind == Voicemate2Layout::TAIL_START) Store_Address_Into_Managment_Block(s, i, TailStart());
    if (e.kind == Voicemate2Layout::DEVICE_END) Store_Address_Into_Managment_Block(s, i, m_dev_blocks);
  }
}

void Voicemate2Scheme::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_mgmt_page_p[s] == nullptr) continue;
    std::memset(m_mgmt_page_p[s], 0xFF, m_page_bytes);
    std::memcpy(m_mgmt_page_p[s], kSignature, sizeof kSignature - 1);
    FixedEntriesWrite(s);
  }
  if (m_work_space_p == nullptr) return;
  // Fresh copies of the pristine table blocks for every socket.
  const std::uint32_t blk = BlockBytes();
  for (std::uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (std::uint32_t t = 0; t < m_layout.table_count; ++t) {
      const std::uint32_t p = m_layout.tables[t].place;
      std::memcpy(Place(p + 2 + 2 * s), Place(p), 2 * std::size_t{blk});
    }
    for (std::uint32_t g = 0; g < m_dyn_areas; ++g) {
      const std::uint32_t q = m_layout.dyn_place + kDynPlaces * g;
      std::memcpy(Place(q + 6 + 6 * s), Place(q), 6 * std::size_t{blk});
    }
  }
}

bool Voicemate2Scheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (TailCheck()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) MgmtBlockFill(s);
  if (m_work_space_p != nullptr) AddressTablesRewrite();
  return false;
}

// The last skip area maps every block up to the device's last one, so one bad block in it puts
// that block past the device: such a socket fails here, not in the middle of a program. True
// when the host asks to end the operation.
bool Voicemate2Scheme::TailCheck() {
  if (m_layout.tail_blocks == 0) return false;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::uint32_t bad = ListedBadBlocksIn(s, TailStart(), m_dev_blocks - 1);
    if (bad == 0) continue;
    char msg[96];
    std::snprintf(msg, sizeof msg, "Too many bad blocks in the last area (from block %" PRIu32 ") on Skt%" PRIu32,
                  TailStart(), SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  return stop;
}

void Voicemate2Scheme::MgmtBlockFill(int s) {
  std::uint32_t from = FIRST_WINDOW_BLOCK;
  for (std::uint32_t i = 0; i < m_layout.windows; ++i) {
    m_fixed_win_blk[s][i] = Assign_Dynamic_Region(s, from, m_layout.window_len[i]);
    from = m_fixed_win_blk[s][i] + m_layout.window_len[i];
  }
  for (std::uint32_t i = 0; i < m_layout.entry_count; ++i) {
    const Voicemate2Layout::Entry& e = m_layout.entries[i];
    if (e.kind == Voicemate2Layout::GOOD_FROM) Store_Address_Into_Managment_Block(s, i, Search_Valid_Block(s, e.value));
    if (e.kind == Voicemate2Layout::WIN_START) Store_Address_Into_Managment_Block(s, i, m_fixed_win_blk[s][e.value]);
    if (e.kind == Voicemate2Layout::WIN_END)
      Store_Address_Into_Managment_Block(s, i, m_fixed_win_blk[s][e.value] + m_layout.window_len[e.value]);
  }
  unsigned char* p = m_mgmt_page_p[s];
  // Each half's code is taken while its record's bytes hold FF.
  if (p != nullptr) {
    std::memset(p + 124, 0xFF, 4);
    Store_ECC_Into_Managment_Block(s, 0, m_layout.ecc(p, 128));
  }
  for (std::uint32_t g = 0; g < m_dyn_areas; ++g) {
    const std::uint32_t a = AreaStart(g);
    const std::uint32_t v = Assign_Dynamic_Region(s, a, 2);
    const std::uint32_t u = Assign_Dynamic_Region(s, v + 2, 2);
    m_dyn_win_blk[s][g][0] = v;
    m_dyn_win_blk[s][g][1] = u;
    const std::uint32_t good = Search_Valid_Block(s, a + 68);
    const std::uint32_t values[6] = {v, u, a + 68, good, Search_Valid_Block(s, good + 1), a + AREA_BLOCKS};
    for (std::uint32_t t = 0; t < 6; ++t) Store_Address_Into_Managment_Block(s, 100 + 6 * g + t, values[t]);
  }
  if (p != nullptr) {
    std::memset(p + 252, 0xFF, 4);
    Store_ECC_Into_Managment_Block(s, 1, m_layout.ecc(p + 128, 128));
  }
  // The bad-block list from byte 256 to the end of the page (and at most the 200 entries the
  // index rule places apart).
  std::uint32_t listed = m_bb_table_p[s] == nullptr ? 0 : m_bb_listed[s];
  if (listed > m_bb_table_entries) listed = m_bb_table_entries;
  std::uint32_t room = (m_page_bytes - MGMT_BYTES_MIN) / 4;
  if (room > kBadListRoom) room = kBadListRoom;
  if (listed > room) {
    ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                "%" PRIu32 " bad blocks on DUT%d: the Voicemate2 management block holds %" PRIu32 ".", listed, s + 1,
                room);
    return;
  }
  for (std::uint32_t m = 0; m < listed; ++m) Store_Address_Into_Managment_Block(s, 200 + m, m_bb_table_p[s][m].bad_blk_num);
}

void Voicemate2Scheme::AddressTablesRewrite() {
  for (std::uint32_t g = 0; g < m_dyn_areas; ++g) {
    const std::uint32_t q = m_layout.dyn_place + kDynPlaces * g;
    for (const auto& tk : kDynTables)
      TableRewrite(AreaStart(g) + kDynBlocks[tk[0]], q + tk[0], q + 6 + tk[0], q + 6 + tk[1], 6, nullptr);
  }
  for (std::uint32_t t = 0; t < m_layout.table_count; ++t) {
    const Voicemate2Layout::FixedTable& ft = m_layout.tables[t];
    std::uint32_t target[4];
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) target[s] = m_fixed_win_blk[s][ft.window] + 2;
    TableRewrite(ft.table, ft.place, ft.place + 2, ft.place + 3, 2, target);
  }
}

// Every address of the pristine table at place `from` into each socket's copy (places
// to_table + stride x s, its ECC block's copy to_ecc + stride x s): moved to the block's
// translation, or into the socket's `target` block when given.
void Voicemate2Scheme::TableRewrite(std::uint32_t table_block, std::uint32_t from, std::uint32_t to_table,
                                    std::uint32_t to_ecc, std::uint32_t stride, const std::uint32_t* target) {
  const std::uint32_t blk = BlockBytes();
  const std::uint32_t bb = m_main_bytes * m_pages_per_blk;
  const unsigned char* src = Place(from);
  for (std::uint32_t pos = 0; pos + 4 <= blk; pos += 4) {
    const std::uint32_t v = GetBe32(src + pos);
    if (v == 0xFFFFFFFFu) continue;
    const std::uint32_t b = v / bb;
    if (b >= m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, m_layout.file,
                  "Address table in image block %" PRIu32 ": word %08" PRIX32 " at byte %" PRIu32
                  " names block %" PRIu32 ", past the device's %" PRIu32 " blocks.",
                  table_block, v, pos, b, m_dev_blocks);
      return;
    }
    std::uint32_t phys[4];
    if (target != nullptr) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = target[s];
    } else {
      BlockNumTranslate(b, phys);
    }
    for (std::uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (phys[s] == b || phys[s] == NO_BLOCK) continue;
      const std::uint32_t moved = v + (phys[s] - b) * bb;
      unsigned char word[4];
      PutBe32(word, moved);
      std::memcpy(Place(to_table + stride * s) + pos, word, 4);
      PutBe32(Place(to_ecc + stride * s) + pos, m_layout.ecc(word, 4));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Steps of the bit-serial code

unsigned char Voicemate2Scheme::do_ecc_while(unsigned char* acc, unsigned char bit) {
  unsigned char parity = 0;
  for (unsigned char a = *acc; a != 0; a &= static_cast<unsigned char>(a - 1)) parity ^= 1;
  *acc = 0;
  return static_cast<unsigned char>(bit ^ parity);
}

void Voicemate2Scheme::do_parity_ecc(bool flag, unsigned char data, unsigned char* acc_set, unsigned char* acc_clear) {
  unsigned char* acc = flag ? acc_set : acc_clear;
  *acc = static_cast<unsigned char>(*acc ^ data);
}

unsigned char Voicemate2Scheme::SwapByte(unsigned char b) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r | ((b >> i) & 1) << (7 - i));
  return r;
}
