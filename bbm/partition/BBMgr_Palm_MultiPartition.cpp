// BBMgr_PalmMP: Palm's boot code, tokens and OS image partitions with reserve blocks.
#include "bbm/partition/BBMgr_Palm_MultiPartition.h"

#include <cinttypes>
#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Palm MultiPartition", 93, "..\\BBMgr_Palm_MultiPartition", BBMgr_PalmMP::Construct)

BBMgr_PalmMP::BBMgr_PalmMP(BBM_CTOR_PARAMS) : BadBlockMgr(BBM_CTOR_ARGS) { ose::dbgprintf("BBMgr_PalmMP: contruct\n"); }

BBMgr_PalmMP::~BBMgr_PalmMP() { ose::dbgprintf("BBMgr_PalmMP: dtor\n"); }

void BBMgr_PalmMP::Initialize() {
  BadBlockMgr::Initialize();
  struct Key {
    const char* key;
    std::uint32_t* value;
    const char* missing;
  };
  const Key keys[] = {
      {m_spec_func_boot_max_bb, &m_dwBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
      {m_spec_func_tokens_max_bb, &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
      {m_spec_func_tokens_start, &m_dwTokensPhyStartBlock, "Missed PMP: Tokens Parition Physical Block starts'"},
      {m_spec_func_os_start, &m_dwOSImagePhyStartBlock, "Missed PMP: OS Image Parition Physical Block starts'"},
  };
  for (const Key& k : keys) {
    if (m_api_p->SFValueGet(k.key, k.value) == 0) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, k.missing);
      return;
    }
  }
  if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    return;
  }
  // Signed: an OS image start at or below the tokens start leaves the tokens partition no
  // blocks at all, however the difference wraps.
  if (std::int64_t{m_dwTokensMaxBB} >= std::int64_t{m_dwOSImagePhyStartBlock} - m_dwTokensPhyStartBlock) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME,
               "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    return;
  }
  // The tokens partition and its reserve must lie on the device.
  if (m_dwOSImagePhyStartBlock > m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME,
                "PMP: OS Image Parition Physical Block starts %" PRIu32 " lies beyond the device's %" PRIu32 " blocks",
                m_dwOSImagePhyStartBlock, m_dev_blocks);
    return;
  }
  for (std::uint32_t b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
    m_api_p->BlockSelectSet(1, b, 0);
  for (std::uint32_t b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
    m_api_p->BlockSelectSet(1, b, 0);
  m_api_p->BlockSelectApply();
  ose::dbgprintf("BBMgr_PalmMP::Initialize ()\n");
  ose::dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                 static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                 static_cast<int>(m_dwOSImagePhyStartBlock));
}

std::uint32_t BBMgr_PalmMP::NumBlocksProgGet() {
  const std::uint32_t usable = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

bool BBMgr_PalmMP::IsReserveBlock(std::uint32_t logical) const {
  const std::uint64_t l = logical;
  return (std::uint64_t{m_dwTokensPhyStartBlock} - m_dwBootCodeMaxBB <= l && l < m_dwTokensPhyStartBlock) ||
         (std::uint64_t{m_dwOSImagePhyStartBlock} - m_dwTokensMaxBB <= l && l < m_dwOSImagePhyStartBlock);
}

void BBMgr_PalmMP::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  if (IsReserveBlock(logical)) {
    // Every socket gets the highest block that none of them lists as bad.
    std::int64_t b = std::int64_t{m_dev_blocks} - 1;
    for (; b >= 0; --b) {
      bool bad = false;
      for (int s = 0; s < MAX_SOCKET_NUM && !bad; ++s) bad = ListedBadBlocksIn(s, b, b) != 0;
      if (!bad) break;
    }
    if (b < std::int64_t{NumBlocksProgGet()}) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Too many BadBlocks ERROR: Please use another chip to load!");
      return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = static_cast<std::uint32_t>(b);
    return;
  }
  // A socket whose bad blocks push a block past the device was failed at power-up: it takes
  // no part in the block.
  LinearSkip(logical, phys, PartitionStart(logical), SKIP_CHECK_ACTIVE_SOCKETS, FILE_NAME, __LINE__);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] >= m_dev_blocks) phys[s] = NO_BLOCK;
}

std::uint32_t BBMgr_PalmMP::PartitionStart(std::uint32_t logical) const {
  if (logical < m_dwTokensPhyStartBlock) return 0;
  return logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock : m_dwOSImagePhyStartBlock;
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const int skt = static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(s) + 1));
    const std::uint32_t boot = m_dwTokensPhyStartBlock == 0 ? 0 : ListedBadBlocksIn(s, 0, m_dwTokensPhyStartBlock - 1u);
    const std::uint32_t tokens =
        m_dwOSImagePhyStartBlock == 0 ? 0
                                      : ListedBadBlocksIn(s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock - 1u);
    char msg[96] = "";
    if (boot > m_dwBootCodeMaxBB)
      std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                    static_cast<int>(boot), skt);
    else if (tokens > m_dwTokensMaxBB)
      std::snprintf(msg, sizeof msg, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                    static_cast<int>(tokens), skt);
    else if (!LastBlockFits(s))
      std::snprintf(msg, sizeof msg, "Bad blocks push the OS image partition past the device on DUT%d \n", skt);
    if (msg[0] == '\0') continue;
    m_api_p->EvtLogWrite(msg);
    if (m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0) stop = true;
  }
  return stop;
}

// The reserve blocks take up what the boot code and tokens partitions' bad blocks push out;
// the OS image partition has only the device's end, which the programmable count may reach.
bool BBMgr_PalmMP::LastBlockFits(int s) {
  const std::uint32_t n = NumBlocksProgGet();
  if (n == 0) return true;
  const std::uint32_t last = n - 1;
  if (IsReserveBlock(last)) return true;
  std::uint32_t phys[4];
  LinearSkip(last, phys, PartitionStart(last), SKIP_CHECK_NONE, FILE_NAME, __LINE__);
  return phys[s] < m_dev_blocks;
}
