// Each flash-file-system and translation-layer scheme in the aligned pool beside the algorithm
// and engine objects: StdNand built as AlgoCreate builds it on four simulated sockets with the
// case's bad blocks, and initialised with the scheme, its keys and its image; the pool then
// holds the algorithm, the engine and the scheme (a composite with its two inner schemes)
// within its size, and the algorithm's destruction (the fixture's TearDown) gives every pool
// and host buffer back. The sizes are printed.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "frame/LM_Phapi.h"
#include "fs_sweep/fs_cases.h"
#include "nand/NANDAPI.h"
#include "support/job_bench.h"

namespace {

using fssweep::Case;

std::size_t largest_scheme = 0;
std::uint32_t largest_id = 0;

class FsSweepPool : public jobbench::JobBench, public ::testing::WithParamInterface<Case> {
 public:
  static void TearDownTestSuite() {
    std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
              << " bytes; largest file-system scheme share " << largest_scheme << " bytes (id " << largest_id
              << "), " << static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE) << " bytes in the pool\n";
  }
};

TEST_P(FsSweepPool, SchemeFitsBesideTheAlgorithmAndEngine) {
  const Case& c = GetParam();
  Scheme(c.id);
  for (const fssweep::Feature& f : c.features) {
    if (f.text.empty())
      host.SetValue(f.key, f.num);
    else
      host.SetString(f.key, f.text);
  }
  host.SetImage(c.image(c.id));
  FactoryBad(c.bad);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << Error();
  ASSERT_EQ(LM_Phapi::pKQCurPtrNum, c.pool_objects);
  const auto scheme = static_cast<std::size_t>(LM_Phapi::pKqElements[c.pool_objects] - LM_Phapi::pKqElements[2]);
  const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[c.pool_objects] - LM_Phapi::KqHeapBuff);
  EXPECT_LE(used, static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE));
  for (std::uint32_t k = 2; k < c.pool_objects; ++k)
    EXPECT_EQ((LM_Phapi::pKqElements[k + 1] - LM_Phapi::pKqElements[k]) % 4, 0) << k;
  if (scheme > largest_scheme) {
    largest_scheme = scheme;
    largest_id = c.id;
  }
  ASSERT_TRUE(PowerUp()) << Error();
  std::cout << "id " << c.id << ": scheme share " << scheme << " bytes, pool " << used << " of "
            << static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE) << " used\n";
}

INSTANTIATE_TEST_SUITE_P(Schemes, FsSweepPool, ::testing::ValuesIn(fssweep::Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return fssweep::RowName(i.param); });

}  // namespace
