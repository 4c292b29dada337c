// The composite schemes in the aligned pool: StdNand built as AlgoCreate builds it and
// initialised with each composite; the pool then holds the algorithm, its engine, the composite
// and its two inner schemes, each rounded to 4 bytes, and the algorithm's destruction (the
// fixture's TearDown) gives every buffer back. The sizes are printed.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "bbm/filesystem/BBMgr_Datalight_v41.h"
#include "bbm/filesystem/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"
#include "bbm/partition/BBMgr_QualcommMPF_21.h"
#include "bbm/reserve/BBMgr_Monahans.h"
#include "bbm/reserve/BBMgr_Monahans_FX41_MIX.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "support/job_bench.h"

namespace {

class CompositePool : public jobbench::JobBench {
 protected:
  // Builds `id` and checks the five objects in the pool, `sizes` the composite's and its inner
  // schemes' in the order they were placed.
  void Fits(std::uint32_t id, const std::size_t (&sizes)[3], const char* names) {
    ASSERT_TRUE(Create());
    Scheme(id);
    ASSERT_TRUE(Init()) << Error();
    ASSERT_EQ(LM_Phapi::pKQCurPtrNum, 5u);
    for (int k = 0; k < 3; ++k) {
      const auto placed = static_cast<std::size_t>(LM_Phapi::pKqElements[3 + k] - LM_Phapi::pKqElements[2 + k]);
      EXPECT_EQ(placed, (sizes[k] + 3) & ~std::size_t{3}) << k;
    }
    const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[5] - LM_Phapi::KqHeapBuff);
    EXPECT_LE(used, LM_Phapi::KQ_HEAP_SIZE);
    std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
              << " + " << names << " " << sizes[0] << " + " << sizes[1] << " + " << sizes[2] << " bytes; " << used
              << " of " << LM_Phapi::KQ_HEAP_SIZE << " used, " << LM_Phapi::KQ_HEAP_SIZE - used << " free\n";
  }
};

TEST_F(CompositePool, QualcommFx4AndItsInnerSchemesFit) {
  host.SetValue("QMP Max Partitions", 2);
  host.SetValue("QMP Data Offset", 0);
  const std::uint32_t parts[2][3] = {{0, 599, 590}, {600, 1023, 424}};
  for (int i = 0; i < 2; ++i) {
    const std::string base = "QMP Partition " + std::to_string(i) + " ";
    host.SetValue(base + "Start", parts[i][0]);
    host.SetValue(base + "End", parts[i][1]);
    host.SetValue(base + "Length", parts[i][2]);
  }
  Fits(279, {sizeof(BBMgr_QualcommMPF_21_FX4), sizeof(BBMgr_QualcommMPF_21), sizeof(BBMgrDatalight_v41)},
       "BBMgr_QualcommMPF_21_FX4 + BBMgr_QualcommMPF_21 + BBMgrDatalight_v41");
}

TEST_F(CompositePool, MonahansFx41MixAndItsInnerSchemesFit) {
  host.SetValue("MONFX41_MIX: Monahans blocks", 6);
  host.SetValue("MON: Number of Reserved blocks", 16);
  Fits(236, {sizeof(BBMgr_Monahans_FX41_MIX), sizeof(BBMgr_Monahans), sizeof(BBMgrDatalight_v41)},
       "BBMgr_Monahans_FX41_MIX + BBMgr_Monahans + BBMgrDatalight_v41");
}

}  // namespace
