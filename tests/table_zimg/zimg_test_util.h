// Helpers of the ZIMG scheme tests: the job's partitions and the scheme built on the bench.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bbm/table/BBMgr_BBM_ZIMG.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"
#include "table_zimg/zimg_layout_ref.h"

namespace zimgtest {

constexpr long kId = 75;

inline std::vector<qmptest::Part> QmpParts(const std::vector<Part>& parts) {
  std::vector<qmptest::Part> out;
  for (const Part& p : parts) out.push_back({p.start, p.end, p.length});
  return out;
}

// The scheme on the bench with the partitions set; the debug level starts at 0.
struct Zimg {
  explicit Zimg(const std::vector<Part>& parts = kParts, const bench::SchemeGeometry& g = {}) : b(g) {
    BBMgr_BBM_ZIMG::DebugLevelSet(0);
    qmptest::SetPartitions(b, QmpParts(parts));
  }
  bool Build() { return b.Build(kId); }
  BBMgr_BBM_ZIMG& z() { return *static_cast<BBMgr_BBM_ZIMG*>(b.Scheme()); }
  // Page `page` of logical block `block` as DUT `dut` (1-4) gets it; empty when it gets none.
  Bytes Page(std::uint32_t block, std::uint32_t page, int dut) {
    bench::Window w = b.MakeWindow(block, 1);
    const auto pd = b.Page(block, page, w.info);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? dut - 1 : 0];
    if (p == nullptr) return {};
    return Bytes(p, p + kPage);
  }
  bench::SchemeBench b;
};

}  // namespace zimgtest
