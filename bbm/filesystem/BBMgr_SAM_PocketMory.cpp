// Samsung PocketMory: partitions per bank, the per-socket block table, the VFL context record
// and the two pages the scheme writes itself.
#include "bbm/filesystem/BBMgr_SAM_PocketMory.h"

#include <cstdio>
#include <cstring>

#include "bbm/ecc/BchInstances.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Samsung PocketMory Filesystem", 111, "..\\BBMgr_SAM_PocketMory",
                    BBMgr_SAMSUNG_Pocketmory::Construct)

const char* const BBMgr_SAMSUNG_Pocketmory::m_length_keys[kPartitions] = {
    "PocketMory 1 Length", "PocketMory 2 Length", "PocketMory 3 Length", "PocketMory 4 Length",
    "PocketMory 5 Length", "PocketMory 6 Length", "PocketMory 7 Length"};
const char* const BBMgr_SAMSUNG_Pocketmory::m_start_keys[kPartitions] = {
    "PocketMory 1 Start", "PocketMory 2 Start", "PocketMory 3 Start", "PocketMory 4 Start",
    "PocketMory 5 Start", "PocketMory 6 Start", "PocketMory 7 Start"};
const char* const BBMgr_SAMSUNG_Pocketmory::m_end_keys[kPartitions] = {
    "PocketMory 1 End", "PocketMory 2 End", "PocketMory 3 End", "PocketMory 4 End",
    "PocketMory 5 End", "PocketMory 6 End", "PocketMory 7 End"};
const char* const BBMgr_SAMSUNG_Pocketmory::m_option_keys[kPartitions] = {
    "PocketMory 1 Option", "PocketMory 2 Option", "PocketMory 3 Option", "PocketMory 4 Option",
    "PocketMory 5 Option", "PocketMory 6 Option", "PocketMory 7 Option"};

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kSectorBytes = 512;

void Put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t Get16(const unsigned char* at) { return at[0] | static_cast<std::uint32_t>(at[1]) << 8; }

// Spare bytes the layout writes for a main area: the BCH copies end at 64 (2,048) and 104 (4,096).
std::uint32_t SpareBytesUsed(std::uint32_t main_bytes) {
  if (main_bytes == 2048) return 64;
  if (main_bytes == 4096) return 104;
  return 4;
}

}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_dwPad{},
      m_blk_map_p{},
      m_page_buf_p{},
      m_blank_page_p(nullptr),
      m_start{},
      m_end{},
      m_length{},
      m_option{},
      m_vfl_cxt_p{},
      m_bank_phys_start{},
      m_bank_log_start{},
      m_dwTotBankNum(1) {
  ose::dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
  ose::dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
  FreeBuffers();
}

void BBMgr_SAMSUNG_Pocketmory::FreeBuffers() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_blk_map_p[s] != nullptr) m_api_p->HostBufFree(m_blk_map_p[s]);
    m_blk_map_p[s] = nullptr;
    for (auto& cxt : m_vfl_cxt_p[s]) {
      if (cxt != nullptr) m_api_p->HostBufFree(cxt);
      cxt = nullptr;
    }
    delete[] m_page_buf_p[s];
    m_page_buf_p[s] = nullptr;
  }
  delete[] m_blank_page_p;
  m_blank_page_p = nullptr;
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
  ose::dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
  BadBlockMgr::Initialize();
  for (int i = 0; i < kPartitions; ++i) {
    SFValueGetPrivate(m_start_keys[i], &m_start[i], __LINE__, FILE_NAME);
    SFValueGetPrivate(m_end_keys[i], &m_end[i], __LINE__, FILE_NAME);
    SFValueGetPrivate(m_length_keys[i], &m_length[i], __LINE__, FILE_NAME);
    SFValueGetPrivate(m_option_keys[i], &m_option[i], __LINE__, FILE_NAME);
    if (m_end[i] > m_dev_blocks && m_end[i] != kNone) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Partition End Address exceeds device size.");
      return;
    }
  }

  m_dwTotBankNum = 1;
  if ((m_option[0] & 0x0F000000u) != 0) m_dwTotBankNum *= 2;
  if ((m_option[0] & 0xF0000000u) != 0) m_dwTotBankNum *= 2;
  ose::dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
  for (std::uint32_t b = 0; b < kMaxBanks; ++b) {
    m_bank_log_start[b] = b < m_dwTotBankNum ? b * (E(7) + 1) : 0;
    m_bank_phys_start[b] = b < m_dwTotBankNum ? b * BankBlocks() : 0;
  }

  if (!CheckPlan()) return;
  SelectionSet();
  BuffersGet();
}

// Plans the record or the tables could not hold, and partitions whose padding would be
// negative (the selection would walk them as huge counts).
bool BBMgr_SAMSUNG_Pocketmory::CheckPlan() {
  if (m_dev_blocks > kMaxDeviceBlocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Device of %u blocks exceeds the %u blocks of the VFL context",
                m_dev_blocks, kMaxDeviceBlocks);
    return false;
  }
  if (m_mainarea_sz_bytes < kCxtBytes) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Main area of %u bytes cannot hold the %u-byte VFL context",
                m_mainarea_sz_bytes, kCxtBytes);
    return false;
  }
  if (m_spare_sz_bytes < SpareBytesUsed(m_mainarea_sz_bytes)) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Spare area of %u bytes cannot hold the %u bytes of its layout",
                m_spare_sz_bytes, SpareBytesUsed(m_mainarea_sz_bytes));
    return false;
  }
  for (int i = 0; i < kPartitions; ++i) {
    if (m_start[i] > m_dev_blocks) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u exceeds the device's %u blocks", m_start_keys[i],
                  m_start[i], m_dev_blocks);
      return false;
    }
  }
  if (m_dwTotBankNum > 1 && E(7) >= BankBlocks()) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u is not below the %u blocks of a bank", m_end_keys[6], E(7),
                BankBlocks());
    return false;
  }
  for (int n = 2; n <= 6; ++n) {
    if (std::uint64_t{S(n)} < std::uint64_t{S(n - 1)} + L(n - 1)) {
      ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u lies below the end of partition %d at %llu",
                  m_start_keys[n - 1], S(n), n - 1, static_cast<unsigned long long>(std::uint64_t{S(n - 1)} + L(n - 1)));
      return false;
    }
  }
  if (std::int64_t{L(7)} > std::int64_t{E(7)} - S(7) + 1) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u exceeds partition 7 from %u to %u", m_length_keys[6], L(7),
                S(7), E(7));
    return false;
  }
  if (std::int64_t{S(7)} - S(6) > std::int64_t{kCxtBadTableEntries}) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u leaves a VFS reserved area of %u blocks, more than %u",
                m_start_keys[6], S(7), S(7) - S(6), kCxtBadTableEntries);
    return false;
  }
  if (S(6) - S(5) > kMaxCxtBlocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "%s = %u leaves %u VFL context blocks, more than %u",
                m_start_keys[5], S(6), S(6) - S(5), kMaxCxtBlocks);
    return false;
  }
  return true;
}

void BBMgr_SAMSUNG_Pocketmory::SelectionSet() {
  for (int n = kPartitions; n >= 1; --n) {
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      const std::uint32_t start = m_bank_log_start[b];
      if (n == 1) {
        m_dwPad[0] = S(1);
      } else if (n <= 6) {
        m_dwPad[n - 1] = S(n) - (S(n - 1) + L(n - 1));
      } else {
        m_dwPad[6] = E(7) - S(7) - L(7) + 1;
      }
      ose::dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(b), static_cast<int>(start),
                     n - 1, static_cast<int>(m_dwPad[n - 1]));
      if (n <= 6) {
        for (std::uint32_t k = 1; k <= m_dwPad[n - 1]; ++k) m_api_p->BlockSelectSet(1, start + S(n) - k, 0);
      } else {
        // The blocks after partition 7's data, up to its end or the bank's last block.
        std::uint64_t last = E(7);
        if (last > BankBlocks() - 1) last = BankBlocks() - 1;
        for (std::uint64_t x = last + 1; x-- > std::uint64_t{S(7)} + L(7);)
          m_api_p->BlockSelectSet(1, static_cast<std::uint32_t>(start + x), 0);
      }
      m_api_p->BlockSelectSet(1, start + S(5), 1);
    }
    m_api_p->BlockSelectSet(1, 0, 1);
  }
  m_api_p->BlockSelectApply();
}

void BBMgr_SAMSUNG_Pocketmory::BuffersGet() {
  const std::uint32_t page_bytes = m_page_sz_bytes;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_blk_map_p[s] == nullptr) {
      m_blk_map_p[s] = static_cast<std::uint32_t*>(m_api_p->HostBufGet(4 * m_dev_blocks));
      if (m_blk_map_p[s] == nullptr) {
        ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: block table of %u blocks",
                    m_dev_blocks);
        return;
      }
    }
    std::memset(m_blk_map_p[s], 0xFF, 4 * std::size_t{m_dev_blocks});
    if (m_page_buf_p[s] == nullptr) m_page_buf_p[s] = new unsigned char[page_bytes];
    std::memset(m_page_buf_p[s], 0xFF, page_bytes);
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      if (m_vfl_cxt_p[s][b] == nullptr) {
        m_vfl_cxt_p[s][b] = static_cast<unsigned char*>(m_api_p->HostBufGet(kCxtBytes));
        if (m_vfl_cxt_p[s][b] == nullptr) {
          ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful: VFL context of bank %u", b);
          return;
        }
      }
      std::memset(m_vfl_cxt_p[s][b], 0xFF, kCxtBytes);
    }
  }
  delete[] m_blank_page_p;
  m_blank_page_p = new unsigned char[page_bytes];
  std::memset(m_blank_page_p, 0xFF, page_bytes);
}

std::uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_img_blocks; }

std::uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return m_img_blocks; }

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (logical >= m_dev_blocks || m_blk_map_p[0] == nullptr) {
    ErrorRaiseF(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME, "Logical block %u beyond the block table of %u blocks",
                logical, m_blk_map_p[0] == nullptr ? 0 : m_dev_blocks);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_blk_map_p[s][logical];
}

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(std::uint64_t block, int socket) const {
  return ListedBadBlocksIn(socket, block, block) == 0;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return stop;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      const std::uint32_t sys = m_bank_phys_start[b];
      if (CheckInitialBad(sys, s)) continue;
      char line[96];
      std::snprintf(line, sizeof line, "System block is bad, %d bad block in socket %d \n", static_cast<int>(sys),
                    static_cast<int>(SocketNumChange(s + 1)));
      m_api_p->EvtLogWrite(line);
      if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
    }
  }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
  const std::uint32_t a = Planes();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      unsigned char* r = m_vfl_cxt_p[s][b];
      if (r == nullptr) continue;
      const std::uint64_t p = m_bank_phys_start[b];
      Put32(r + kCxtBankIndex, b);
      for (std::uint32_t i = 0; i < kCxtBlockListEntries; ++i)
        Put16(r + kCxtBlockList + 2 * i, i < 10 ? S(7) / a + i : 0xFFFF);
      Put16(r + kCxtWord134, 0);
      Put32(r + kCxtWord136, 0xFFFFFFFFu);
      Put32(r + kCxtCurrentBlock, 3);
      Put16(r + kCxtWord146, 0);
      Put16(r + kCxtWord148, 0);
      std::memset(r + kCxtBadTable, 0, 2 * kCxtBadTableEntries);
      std::memset(r + kCxtBitmap, 0xFF, kCxtBitmapBytes);
      std::uint32_t count = 0, l = 0;

      // The reserved area's flags; the bad blocks of partitions 4 and 7 then overwrite the
      // table's start with their block numbers.
      for (std::uint32_t x = S(6); x < S(7); ++x) {
        const bool bad = !CheckInitialBad(p + x, s);
        Put16(r + kCxtBadTable + 2 * (x - S(6)), bad ? 0xFFFF : 0);
        if (bad) ++count;
      }
      auto listed_block = [&](std::uint32_t x) {
        if (CheckInitialBad(p + x, s)) return;
        ++count;
        if (l < kCxtBadTableEntries) Put16(r + kCxtBadTable + 2 * l, x);
        ++l;
        r[kCxtBitmap + x / 64] = static_cast<unsigned char>(r[kCxtBitmap + x / 64] & ~(1u << (7 - (x / 8) % 8)));
      };
      for (std::uint32_t x = S(4); x < S(5); ++x) listed_block(x);
      for (std::uint32_t x = S(5); x < S(6); x += a) {
        const bool bad = !CheckInitialBad(p + x, s);
        r[kCxtFlags + (x - S(5)) / 2] = bad ? 1 : 0;
        if (bad) ++count;
      }
      for (std::uint32_t x = S(7); x < m_dev_blocks; ++x) listed_block(x);
      Put16(r + kCxtCount, count);
      Put16(r + kCxtCountPlanes, a == 2 ? (count + 1) / 2 : count);
    }
  }
}

void BBMgr_SAMSUNG_Pocketmory::MapVfsPartition(int socket, std::uint32_t first, std::uint32_t length) {
  const std::uint32_t bank_blocks = BankBlocks();
  std::uint32_t* map = m_blk_map_p[socket];
  for (std::uint64_t m = first; m <= std::uint64_t{first} + length && m < bank_blocks; m += 2) {
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      const unsigned char* r = m_vfl_cxt_p[socket][b];
      for (std::uint64_t x = m; x < m + 2 && x < bank_blocks; ++x) {
        std::uint64_t p = m_bank_phys_start[b] + x;
        if (!CheckInitialBad(p, socket)) {
          // The record lists the bank's bad blocks by their bank-relative numbers; the position
          // in its table is the offset into the reserved area.
          for (std::uint32_t i = 0; i < kCxtBadTableEntries; ++i) {
            if (Get16(r + kCxtBadTable + 2 * i) == x) {
              p = m_bank_phys_start[b] + std::uint64_t{S(6)} + i;
              break;
            }
          }
        }
        map[m_bank_log_start[b] + x] = static_cast<std::uint32_t>(p);
      }
    }
  }
}

void BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
  MakeVFLCxtLs();
  const std::uint32_t bank_blocks = BankBlocks();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::uint32_t* map = m_blk_map_p[s];
    if (map == nullptr) continue;
    const std::uint32_t dut = SocketNumChange(s + 1);
    const auto mask = static_cast<std::uint8_t>(1u << s);
    char line[96];

    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b)
      for (std::uint32_t k = 0; k < bank_blocks; ++k) map[m_bank_log_start[b] + k] = m_bank_phys_start[b] + k;

    // The host's answers to these two reports are not used: the mapping goes on.
    if (ListedBadBlocksIn(s, S(2), E(2)) > std::int64_t{E(2)} - S(2) - L(2) + 1) {
      std::snprintf(line, sizeof line, "Not enough blocks in TOC on DUT%d \n", static_cast<int>(dut));
      m_api_p->EvtLogWrite(line);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1);
    }
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      const std::uint32_t n = ListedBadBlocksIn(s, S(4), E(4)) + ListedBadBlocksIn(s, S(7), E(7));
      if (n > std::int64_t{E(6)} - S(6)) {
        std::snprintf(line, sizeof line, "Not enough blocks in VFS reserved area on DUT%d \n", static_cast<int>(dut));
        m_api_p->EvtLogWrite(line);
        m_api_p->DUTFailReport(AlgorithmTypes::READ, mask, 0, 1);
      }
    }

    // The TOC: the first good block from S_2 (E_2 when there is none).
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      const std::uint64_t p = m_bank_phys_start[b];
      std::uint64_t t = S(2);
      while (t < E(2) && t < bank_blocks && !CheckInitialBad(p + t, s)) ++t;
      if (t >= E(2) || t >= bank_blocks) t = E(2);
      if (t < bank_blocks && S(2) < bank_blocks) map[m_bank_log_start[b] + S(2)] = static_cast<std::uint32_t>(p + t);
    }

    // Partition 3 (bank 0): pairs of good blocks packed from its start.
    std::uint64_t w = S(3);
    for (std::uint64_t m = S(3); m <= std::uint64_t{S(3)} + L(3) && m + 1 < bank_blocks; m += 2) {
      if (CheckInitialBad(m, s) && CheckInitialBad(m + 1, s)) {
        map[w] = static_cast<std::uint32_t>(m);
        map[w + 1] = static_cast<std::uint32_t>(m + 1);
        w += 2;
      }
    }

    MapVfsPartition(s, S(4), L(4));

    // The VFL context block: the first usable candidate.
    for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
      unsigned char* r = m_vfl_cxt_p[s][b];
      for (std::uint32_t k = 0; k < kCxtCandidates; ++k) {
        if (r[kCxtFlags + k] != 0) continue;
        Put32(r + kCxtCurrentBlock, (k + 3) % 4);
        if (S(5) + k < bank_blocks) map[m_bank_log_start[b] + S(5)] = m_bank_phys_start[b] + S(5) + k;
        break;
      }
    }

    MapVfsPartition(s, S(7), L(7));
  }
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  bool own = false;
  for (std::uint32_t b = 0; b < m_dwTotBankNum; ++b) {
    const bool system = block == m_bank_log_start[b] && page == kSystemPage;
    const bool context = std::uint64_t{block} == std::uint64_t{m_bank_log_start[b]} + S(5) && page == 0;
    if (!system && !context) continue;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      unsigned char* buf = m_page_buf_p[s];
      const unsigned char* r = m_vfl_cxt_p[s][b];
      std::memset(buf, 0xFF, m_page_sz_bytes);
      if (system) {
        std::memcpy(buf, r + kCxtFlags, kCxtCandidates);
      } else {
        std::memset(buf, 0x00, m_mainarea_sz_bytes);
        std::memcpy(buf, r, kCxtBytes);
      }
      MakeSpareData(buf, buf + m_mainarea_sz_bytes, system ? 0 : 1);
      data[s] = buf;
    }
    mode = DATA_MODE_PER_DUT;
    own = true;
  }
  if (!own && data[0] != nullptr && std::memcmp(data[0], m_blank_page_p, m_page_sz_bytes) == 0) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  }
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const unsigned char* main, unsigned char* spare, int mode) {
  unsigned char l[kSectorBytes];
  std::memset(l, 0xFF, sizeof l);
  spare[0] = 0xFF;
  spare[1] = 0x00;
  spare[2] = 0xFF;
  spare[3] = 0xFF;
  l[4] = mode == 0 ? 0xFF : 0x00;
  std::uint32_t sectors = 0, first = 0;
  if (m_mainarea_sz_bytes == 2048) {
    sectors = 4;
    first = 12;
  } else if (m_mainarea_sz_bytes == 4096) {
    sectors = 8;
    first = 20;
  } else {
    return;
  }
  for (std::uint32_t i = 0; i < sectors; ++i) {
    enc_reg(kSectorBytes, main + kSectorBytes * i, &l[first + 8 * i]);
    l[first + 8 * i + 7] = 0;
  }
  // The spare carries L[0..] up to the last sector code, then the code of L and a copy of it.
  const std::uint32_t used = first + 8 * sectors;
  std::memcpy(spare + 4, l, used);
  unsigned char* tail = spare + 4 + used;
  enc_reg(kSectorBytes, l, tail);
  tail[7] = 0;
  std::memcpy(tail + 8, tail, 8);
}

void BBMgr_SAMSUNG_Pocketmory::enc_reg(int length, const unsigned char* data, unsigned char* out) {
  pocketmory_bch::enc_reg(length, data, out);
}

void BBMgr_SAMSUNG_Pocketmory::enc_mult(unsigned char feedback, unsigned char* out) {
  pocketmory_bch::enc_mult(feedback, out);
}
