// Check hooks of the list-page layouts on skipped blocks (39, 53, 72, 237): each socket's list
// (and status) pages against the reference models and the image on the good blocks.
#include "table_btss_spwt/btss_ref.h"
#include "table_fixed_page/fixed_page_ref.h"
#include "table_sweep/table_checks.h"

namespace tablecases::checks {

void Techsonic(const CaseRun& r) {
  const fixedtest::Mode& m = r.c.id == 53 ? fixedtest::kMode4 : fixedtest::kMode5;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    // The list page fills the first good block; the image follows on the good blocks.
    const Bytes table = fixedtest::TechsonicPage(m, bad);
    for (std::uint32_t pg : {0u, 31u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, pg), table)) << pg;
    for (std::uint32_t l : {0u, 1u, 6u, 299u, 998u, 1003u})
      for (std::uint32_t pg : {0u, 63u})
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(GoodFrom(0, l + 1, bad), pg), r.Img(l, pg))) << l;
  }
}

void PalmOne(const CaseRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    // The list page is page 15 of block 0; the block's other pages are the image's.
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, 15), fixedtest::PalmOnePage(bad)));
    for (std::uint32_t pg : {0u, 14u, 16u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, pg), r.Img(0, pg))) << pg;
    for (std::uint32_t l : {1u, 6u, 7u, 11u})
      for (std::uint32_t pg : {0u, 15u, 63u})
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(GoodFrom(0, l, bad), pg), r.Img(l, pg))) << l;
  }
}

void Btss(const CaseRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    // Block 0 is good on every socket: the list in pages 0 to 2, the status in page 3.
    const Bytes list = btsstest::RefListPage(bad);
    for (std::uint32_t pg : {0u, 1u, 2u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, pg), list)) << pg;
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, 3), btsstest::RefStatusPage(static_cast<std::uint32_t>(bad.size()))));
    for (std::uint32_t pg : {4u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(0, pg), r.Img(0, pg))) << pg;
    // The data blocks, skipping bad blocks within their partitions.
    for (const auto& [start, length] : {std::array<std::uint32_t, 2>{0, 6}, std::array<std::uint32_t, 2>{10, 7}}) {
      std::uint32_t phys = start;
      for (std::uint32_t l = start; l < start + length; ++l, ++phys) {
        while (Listed(bad, phys)) ++phys;
        if (l == 0) continue;
        for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(phys, pg), r.Img(l, pg))) << l;
      }
    }
  }
}

}  // namespace tablecases::checks
