// Check hook of the SG bad-block table schemes (227, 244, 272, 303, 309): the data where the
// scheme maps it and each socket's two table copies in its two highest good blocks (header,
// bitmap, the version-2 parity); for the schemes reading their tables back, DUT 1's factory
// mark of block 350 is taken off and the second job keeps the same layout.
#include "table_sweep/table_checks.h"

namespace tablecases::checks {
namespace {

// The socket's two copies: header (signature, copy, bitmap length, count) and bitmap.
void ExpectTables(const CaseRun& r, int dut, int version) {
  const std::vector<std::uint32_t>& bad = r.Bad(dut);
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    const std::uint32_t blk = HighGood(copy, bad);
    const std::uint32_t len = version == 2 ? 256 : 512;
    const Bytes head = {0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(copy), 0, 0, 0,
                        static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8), 0, 0,
                        static_cast<std::uint8_t>(bad.size()), 0, 0, 0};
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(blk, 0), head.data(), head.size())) << "DUT " << dut << " copy " << copy;
    const std::uint8_t* m = r.Dev(dut).Page(blk, 1);
    ASSERT_NE(m, nullptr);
    for (std::uint32_t b = 0; b < kBlocks; ++b)
      ASSERT_EQ(((m[b / 4] >> (2 * (b % 4))) & 3) == 0, Listed(bad, b)) << "DUT " << dut << " block " << b;
    // Version 2: the first codeword's parity follows the 1,024 data bytes; the bitmap page's
    // former spare area holds parity, not FF.
    if (version == 2) {
      EXPECT_FALSE(std::all_of(m + 1024, m + 1056, [](std::uint8_t v) { return v == 0xFF; }));
    }
  }
}

}  // namespace

void Sg(const CaseRun& r) {
  const int version = r.c.id == 227 || r.c.id == 244 ? 1 : 2;
  const std::uint32_t table_pages = r.c.id == 309 ? 0 : r.c.id == 272 ? 4 : 2;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    if (r.c.id == 227) {
      for (std::uint32_t l : {0u, 2u, 3u, 349u, 350u, 700u, 1003u}) ExpectBlockAt(r, dut, l, GoodFrom(0, l, bad));
    } else {
      for (const auto& [start, length] : {std::array<std::uint32_t, 2>{0, 290}, std::array<std::uint32_t, 2>{300, 700}})
        for (std::uint32_t k : {0u, 1u, 50u, length - 1}) ExpectBlockAt(r, dut, start + k, GoodFrom(start, k, bad));
    }
    const std::uint32_t top = HighGood(0, bad);
    if (table_pages > 0) {
      ExpectTables(r, dut, version);
    } else {
      // No table: the blocks behind the last partition's data stay erased.
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(top, 0), ErasedPage()));
    }
    if (table_pages == 4) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(top, 2), r.Dev(dut).Page(top, 0)));
    } else if (table_pages == 2) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(top, 2), r.Img(kBlocks - 1, 2)));
    }
  }
  if (!r.c.reads_table) return;
  if (r.stage == Stage::Programmed) {
    ForgetMark(r, 350);
  } else {
    EXPECT_NE(r.Events().find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << r.Events();
  }
}

}  // namespace tablecases::checks
