// A registry filled to its 256 entries: later registrations are refused, and the listing goes
// to the debug channel in pieces. This executable keeps each debug-channel write apart by
// providing the channel's write function itself.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/scheme_bench.h"

namespace {
std::vector<std::string>& Writes() {
  static std::vector<std::string> w;
  return w;
}
}  // namespace

namespace ose {
void dbgprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[4096];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Writes().push_back(buf);
}
}  // namespace ose

namespace {

constexpr std::uintptr_t kFillerId = 60000;
constexpr std::uintptr_t kLateId = 60001;

bool FillerQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
  return BadBlockMgr::SchemeQueryAnswer(q, answer, "Filler scheme for the registry limit", kFillerId,
                                        "..\\BBMgr_Filler", nullptr);
}
bool LateQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer) {
  return BadBlockMgr::SchemeQueryAnswer(q, answer, "Late", kLateId, "..\\BBMgr_Late", nullptr);
}

TEST(RegistryLimit, The257thRegistrationIsRefusedAndTheListingComesInPieces) {
  ASSERT_LT(BadBlockMgr::NumBBSchemesGet(), 256);
  int last = 0;
  while (BadBlockMgr::NumBBSchemesGet() < 256) last = BadBlockMgr::AddBBScheme(FillerQuery);
  EXPECT_EQ(last, 256);
  Writes().clear();
  EXPECT_EQ(BadBlockMgr::AddBBScheme(LateQuery), -1);
  EXPECT_EQ(BadBlockMgr::NumBBSchemesGet(), 256);
  EXPECT_EQ(Writes(), std::vector<std::string>{"BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"});

  // The refused scheme is unknown to selection.
  {
    bench::SchemeBench b;
    EXPECT_FALSE(b.Build(kLateId));
    EXPECT_EQ(b.ErrorMessage(), "Unsupported Bad block handling type ID=0xEA61");
  }

  Writes().clear();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
  ASSERT_GE(Writes().size(), 2u);
  std::string all;
  std::size_t entries = 0;
  for (std::size_t k = 0; k < Writes().size(); ++k) {
    const std::string& piece = Writes()[k];
    all += piece;
    ASSERT_FALSE(piece.empty());
    ASSERT_EQ(piece.back(), '\n');
    std::size_t lines = 0;
    for (char ch : piece) lines += ch == '\n';
    entries += lines;
    if (k + 1 < Writes().size()) {
      // Cut after the entry that brought the text to 1,024 characters: without its last
      // line the piece is still shorter.
      EXPECT_GE(piece.size(), 1024u) << k;
      const std::size_t before_last = piece.rfind('\n', piece.size() - 2) + 1;
      EXPECT_LT(before_last, 1024u) << k;
    }
  }
  EXPECT_EQ(entries, 256u + 1);  // the heading line and one line per entry
  EXPECT_EQ(all.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
  EXPECT_NE(all.find("    Filler scheme for the registry limit\tID=0xEA60  FileName=..\\BBMgr_Filler     \n"),
            std::string::npos);
}

}  // namespace

namespace {

// Needs a registry with room left, so it runs on its own (as CTest runs each test).
TEST(RegistryLimit, AnEmptyEntryStopsTheListingWithAnAssertion) {
  if (BadBlockMgr::NumBBSchemesGet() >= 256) GTEST_SKIP() << "registry filled by an earlier test";
  bench::SchemeBench b;
  ASSERT_GT(BadBlockMgr::AddBBScheme(nullptr), 0);
  EXPECT_FALSE(b.Run([] { BadBlockMgr::GetAllBBSchemes(); }));
  EXPECT_EQ(b.ErrorCode(), 32u);
  EXPECT_EQ(b.ErrorMessage(), "assert failed: fpQuery!=NULL");
  // Selection passes over it.
  b.Set("Bad block handling type", 1);
  BadBlockMgr* s = nullptr;
  EXPECT_TRUE(b.Run([&] { s = BadBlockMgr::Construct(&b.Params(), nullptr); }));
  ASSERT_NE(s, nullptr);
  s->DeleteObj();
}

}  // namespace
