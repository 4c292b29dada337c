// Each bad-block-table scheme in the aligned pool beside the algorithm and engine objects:
// StdNand built as AlgoCreate builds it and initialised with the scheme and its job keys; the
// pool then holds the three objects within its size. The layouts this device cannot hold are
// placed too before their initialisation refuses. The largest share is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "support/job_bench.h"
#include "table_sweep/table_cases.h"

namespace {

using tablecases::Case;

// The largest scheme object seen so far and its id (test-local, printed once at the end).
std::size_t largest_scheme = 0;
std::uint32_t largest_id = 0;

class TablePool : public jobbench::JobBench, public ::testing::WithParamInterface<Case> {
 public:
  static void TearDownTestSuite() {
    std::cout << "aligned pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
              << " bytes; largest table scheme " << largest_scheme << " bytes (id " << largest_id << "), "
              << static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE) << " bytes in the pool\n";
  }
};

TEST_P(TablePool, SchemeFitsBesideTheAlgorithmAndEngine) {
  const Case& c = GetParam();
  Scheme(c.id);
  for (const auto& [key, value] : c.keys) host.SetValue(key, value);
  // The i.MX28 DBBT is built from the image's boot pages at initialisation; the bench has no
  // image, so this build leaves the DBBT out.
  if (c.id == 281) host.SetValue("iMX DBBT Create?", 0);
  ASSERT_TRUE(Create());
  const bool ok = Init();
  if (c.refusal.empty()) {
    ASSERT_TRUE(ok) << Error();
  } else {
    ASSERT_FALSE(ok);
    EXPECT_EQ(ErrorCode(), 553u);
    EXPECT_EQ(ErrorMessage(), c.refusal);
  }
  ASSERT_GE(LM_Phapi::pKQCurPtrNum, 3u);
  const auto scheme = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::pKqElements[2]);
  const auto used = static_cast<std::size_t>(LM_Phapi::pKqElements[LM_Phapi::pKQCurPtrNum] - LM_Phapi::KqHeapBuff);
  EXPECT_LE(used, static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE));
  EXPECT_EQ(scheme % 4, 0u);
  if (scheme > largest_scheme) {
    largest_scheme = scheme;
    largest_id = c.id;
  }
  std::cout << "id " << c.id << ": scheme " << scheme << " bytes, pool " << used << " of "
            << static_cast<std::size_t>(LM_Phapi::KQ_HEAP_SIZE) << " used\n";
}

INSTANTIATE_TEST_SUITE_P(Schemes, TablePool, ::testing::ValuesIn(tablecases::Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return tablecases::CaseName(i.param); });

}  // namespace
