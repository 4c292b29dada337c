// BBMgr_NC_L300_04: "NComputing L300 0.4", the QMP 2.1 job ("QMP Max Partitions", "QMP Data
// Offset", "QMP Partition %d ..." counted from 0, "BB Mark position") mapped its own way:
// - partition 0 stays in place: logical L (Start(0) to End(0) - 1) is block L - offset, or no
//   block on a socket where that block is bad; it has no shortage check;
// - the later partitions skip bad blocks as the QMP 2.1 walk does, with an unsigned shortage
//   check, and a socket whose block 7 is bad is failed (once per used later partition);
// - on a 16-bit bus "BB Mark position" is the map entry itself (not halved).
#pragma once

#include "bbm/partition/BBMgr_QualcommMPF_21.h"

class BBMgr_NC_L300_04 : public BBMgr_QualcommMPF_21 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_NC_L300_04";
  static constexpr QmpVariant VARIANT = [] {
    QmpVariant v = Qmp21Variant(FILE_NAME, "BBMgr_NC_L300_04: dtor\n");
    v.shortage_signed = false;
    return v;
  }();

  explicit BBMgr_NC_L300_04(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF_21(BBM_CTOR_ARGS, VARIANT, POSITION_AS_IS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_NC_L300_04, p); }

 protected:
  void MapSocket(int d) override;
  // The shortage check, then block 7.
  void PartitionChecks(int d, std::uint32_t i) override;
  // Partition 0 maps Start(0) to End(0) - 1 only.
  std::uint32_t MappedBlocksOf(std::uint32_t i) const override;

 private:
  bool ListedBad(int d, std::uint32_t block) const;
};
