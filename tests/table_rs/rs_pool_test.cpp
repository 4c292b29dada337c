// The SONY and mixed-style scheme objects, the mixed style's field inline, in the aligned pool
// beside the algorithm and engine objects: StdNand built as AlgoCreate builds it, initialised
// with each scheme; the sizes are printed.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "bbm/table/BBMgr_MixedStyleMPF.h"
#include "bbm/table/BBMgr_SONY_MPF_BBT2.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "support/job_bench.h"

namespace {

class RsPoolTest : public jobbench::JobBench {
 protected:
  void Fits(std::uint32_t id, std::size_t scheme_size, const char* name) {
    Scheme(id);
    for (std::uint32_t n = 1; n <= 16; ++n) {
      const std::string base = "QMP Partition " + std::to_string(n) + " ";
      host.SetValue(base + "Start", n == 1 ? 0 : 0xFFFFFFFF);
      host.SetValue(base + "End", n == 1 ? 9 : 0xFFFFFFFF);
      host.SetValue(base + "Length", n == 1 ? 8 : 0xFFFFFFFF);
    }
    ASSERT_TRUE(Create());
    ASSERT_TRUE(Init()) << Error();
    ASSERT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
    const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::KqHeapBuff);
    const auto scheme = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::pKqElements[2]);
    EXPECT_EQ(scheme, (scheme_size + 3) & ~std::size_t{3});
    EXPECT_LE(used, LM_Phapi::KQ_HEAP_SIZE);
    std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
              << " + " << name << " " << scheme_size << " bytes; " << used << " of " << LM_Phapi::KQ_HEAP_SIZE
              << " used\n";
  }
};

TEST_F(RsPoolTest, SonyFits) { Fits(308, sizeof(BBMgr_SONY_MPF_BBT2), "BBMgr_SONY_MPF_BBT2"); }

TEST_F(RsPoolTest, MixedStyleWithItsFieldFits) {
  Fits(156, sizeof(BBMgr_MixedStyleMPF), "BBMgr_MixedStyleMPF");
  std::cout << "BinaryGaloisField member: " << sizeof(BinaryGaloisField) << " bytes\n";
}

}  // namespace
