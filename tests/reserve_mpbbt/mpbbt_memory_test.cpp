// "MP BBT with 12BitECC" without free-store memory for its small tables: the nothrow array
// allocation of this executable can be told to refuse one request.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "bbm/reserve/BBMgr_MP_BBT_with_12BitECC.h"
#include "support/scheme_bench.h"

namespace {

// The request, counted from 1 after arming, that is refused; 0 = none.
int g_refuse_at = 0;

}  // namespace

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  if (g_refuse_at > 0 && --g_refuse_at == 0) return nullptr;
  try {
    return ::operator new[](bytes);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using bench::SchemeBench;

TEST(MpBbtMemory, SmallTablesWithoutMemory) {
  struct Case {
    int request;
    std::uint32_t line;
    const char* message;
  };
  const Case cases[] = {
      {1, 277, "Not Enough Available Memory."},
      {2, 335, "Not Enough Available Memory. for m_dwPad"},
      {3, 345, "Not Enough Available Memory. for m_part_p"},
  };
  for (const Case& c : cases) {
    bench::SchemeGeometry g;
    g.spare_size = 128;
    SchemeBench b(g);
    b.Set("MP BBT Totoal Partition:", 4);
    for (int n : {2, 3}) {
      const std::string p = "MP BBT Partition " + std::to_string(n);
      b.Set(p + " Start", n == 2 ? 0 : 3);
      b.Set(p + " End", n == 2 ? 3 : 100);
      b.Set(p + " Length", n == 2 ? 3 : 90);
      b.Set(p + " Attribute", 0);
    }
    g_refuse_at = c.request;
    EXPECT_FALSE(b.Build(302)) << c.line;
    g_refuse_at = 0;
    ASSERT_TRUE(b.Error()) << c.line;
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.Error()->line, c.line);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_MP_BBT_with_12BitECC");
  }
}

}  // namespace
