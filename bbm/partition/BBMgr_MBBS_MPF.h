// BBMgr_MBBS_MPF: "Multi bad block scheme multi partition style". Up to 16 partitions from the
// "ALG_MBBS: Partition %d Start/Length/Size" keys (k = 0 to 15, all three set for a used
// partition), split into three zones by "ALG_MBBS: BBS 0 partition" (s0, the last partition of
// zone 1) and "ALG_MBBS: BBS 1 partition" (s1, the last of zone 2), each with its own rule:
//   zone 1 (0 to s0):       every block stays in place; a bad block is left out on its socket;
//   zone 2 (s0 + 1 to s1):  blocks go in pairs from Start; a pair stays in place when both are
//                           good and is left out as a whole otherwise;
//   zone 3 (s1 + 1 to 15):  the QMP walk, skipping bad blocks.
// A block left out on a socket gets no page data there (PageDataGet hands that socket a null
// buffer), so it is neither programmed, verified nor blank-checked on it.
//
// On the QMP partition engine: its program selection, tables, mark map from the keys and walk
// for zone 3; the keys, the zones and the page data are the scheme's own.
#pragma once

#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_MBBS_MPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MBBS_MPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_MBBS_MPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_MBBS_MPF() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MBBS_MPF, p); }

  void Initialize() override;
  // The base page source; a socket whose table has no block for `block` gets a null buffer.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BBMDisturbBlankCheck() override { return true; }

  // The three zones of socket `socket`, partitions first to last (zone 3: first to 15).
  void MapBlocks_Branch1(int socket, std::uint32_t first, std::uint32_t last);
  void MapBlocks_Branch2(int socket, std::uint32_t first, std::uint32_t last);
  void MapBlocks_Branch3(int socket, std::uint32_t first, std::uint32_t last);

  std::uint32_t m_bbs_split[2] = {0, 0};  // the last partition of zone 1 and of zone 2
  unsigned char* m_bad_flag_p[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket: 1 = listed bad

 protected:
  void MapSocket(int d) override;

 private:
  void PartitionKeysReadMbbs();
  // Zones 1 and 2 write their partitions' table entries directly (zone 2 up to End + 1).
  void ZoneBoundsCheck();
  void ShortageReport(int d, std::uint32_t k);
  // The partitions of [first, last] that take part (used, and at most 15).
  static std::uint32_t ZoneLast(std::uint64_t last) { return last > 15 ? 15 : static_cast<std::uint32_t>(last); }
};
