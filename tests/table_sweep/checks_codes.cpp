// Check hooks of the table layouts with their own codes (ZIMG, GXO, L5000, ICERA, MBBS, SONY,
// the mixed-style BB map pages): each socket's table pages, heads and data blocks in the
// device files byte for byte against the reference models, and what the second job read back.
#include <array>
#include <map>
#include <set>

#include "table_gxo_l5000/gxo_ref.h"
#include "table_gxo_l5000/l5000_ref.h"
#include "table_icera/icera_ref.h"
#include "table_mbbs/mbbs_ref.h"
#include "table_rs/rs_table_ref.h"
#include "table_sweep/table_checks.h"
#include "table_zimg/zimg_layout_ref.h"

namespace tablecases::checks {
namespace {

Bytes ImageBytes(const CaseRun& r, std::uint32_t block, std::uint32_t page) {
  const std::uint8_t* p = r.Img(block, page);
  return Bytes(p, p + kPageBytes);
}

// Logical blocks of the partitions [start, start + length) on the good blocks from start.
void ExpectSkipPartitions(const CaseRun& r, int dut, const std::vector<std::array<std::uint32_t, 2>>& parts,
                          std::uint32_t skip_first = kBlocks) {
  for (const auto& [start, length] : parts) {
    std::uint32_t phys = start;
    for (std::uint32_t l = start; l < start + length; ++l, ++phys) {
      while (Listed(r.Bad(dut), phys)) ++phys;
      if (l == skip_first) continue;
      for (std::uint32_t pg : {0u, 63u})
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(phys, pg), r.Img(l, pg))) << "DUT " << dut << " logical " << l;
    }
  }
}

}  // namespace

void Zimg(const CaseRun& r) {
  const std::vector<zimgtest::Part> parts = {{0, 4, 3}, {5, 14, 6}, {15, 24, 5}};
  constexpr std::uint32_t kTotal = 3, kVersion = 0x00010203;
  if (r.stage == Stage::Again) {
    // The tables found at power-up name each socket's bad blocks.
    EXPECT_NE(r.log.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << r.log;
    ExpectLines(r.log, {"BB-Signature found in device: 4  block: 1023  index: 0",
                        "BB-Signature found in device: 3  block: 1022  index: 1",
                        "BB-Signature found in device: 2  block: 1023  index: 0",
                        "BB-Signature found in device: 1  block: 1023  index: 0", "Skt3 bad blocks= < 2> 6, 1023,",
                        "Skt1 bad blocks= < 3> 16, 1021, 1022,"});
    return;
  }
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    const std::map<std::uint32_t, std::uint32_t> map = zimgtest::RefMap(parts, bad);
    // The partition data blocks after the heads, as the image holds them.
    for (std::uint32_t l : {0u, 1u, 2u, 8u, 10u, 18u, 19u})
      for (std::uint32_t pg : {0u, 1u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(l), pg), r.Img(l, pg))) << l;
    // The three copies of both heads.
    const Bytes kfs0 = zimgtest::RefHead(kVersion, zimgtest::RefEntries(5, kTotal, bad, parts));
    const Bytes kfs1 = zimgtest::RefHead(kVersion, zimgtest::RefEntries(15, kTotal, bad, parts));
    for (std::uint32_t copy = 0; copy < 3; ++copy)
      for (std::uint32_t pg : {0u, 63u}) {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(5 + copy), pg), zimgtest::RefHeadPage(kfs0, pg))) << copy;
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(15 + copy), pg), zimgtest::RefHeadPage(kfs1, pg))) << copy;
      }
    // The tables in page 0 of the two highest good blocks; their other pages stay erased.
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(HighGood(0, bad), 0), zimgtest::RefTablePage(bad, true)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(HighGood(1, bad), 0), zimgtest::RefTablePage(bad, false)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(HighGood(0, bad), 1), ErasedPage()));
  }
  ExpectRead(r, {0, 9, 19});
}

void Gxo(const CaseRun& r) {
  // MB, IPL, SO, RO, the SBT partition and a last one, as the case's keys give them.
  const std::vector<gxotest::Part> parts = {{0, 3, 2, gxotest::kMB},   {4, 7, 2, 0x4950},   {8, 15, 6, gxotest::kSO},
                                            {16, 19, 3, gxotest::kRO}, {20, 27, 0, 0x5342}, {28, 39, 8, 0}};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    const auto map = gxotest::RefMap(parts, bad);
    const Bytes table = gxotest::RefPage(gxotest::RefTables(parts, bad));
    for (std::uint32_t l : {0u, 1u}) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(l), 0), table)) << l;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(l), 1), ErasedPage())) << l;
    }
    for (std::uint32_t l : {4u, 5u, 8u, 9u, 13u, 16u, 17u, 18u, 28u, 29u, 35u})
      for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(map.at(l), pg), r.Img(l, pg))) << l;
  }
  // DUT 1's block 9 and DUT 4's block 17 replaced by block 20.
  EXPECT_EQ(gxotest::RefMap(parts, r.Bad(1)).at(9), 20u);
  EXPECT_EQ(gxotest::RefMap(parts, r.Bad(4)).at(17), 20u);
  ExpectRead(r, {4, 9, 17, 30});
}

void L5000(const CaseRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    const std::uint32_t table_block = HighGood(0, bad);
    EXPECT_EQ(table_block, dut == 2 ? 1022u : 1023u);
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(table_block, 0), l5000test::RefSignaturePage()));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(table_block, 1), l5000test::RefTablePage(bad)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(table_block, 2), r.Img(1023, 2))) << "the image's page";
    // The data blocks, skipping bad blocks within their partitions.
    ExpectSkipPartitions(r, dut, {{0, 3}, {5, 6}, {15, 5}});
  }
  ExpectRead(r, {0, 2, 5, 10, 15, 19});
}

void Icera(const CaseRun& r) {
  if (r.stage == Stage::Again) {
    EXPECT_NE(r.log.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << r.log;
    ExpectLines(r.log, {"Skt4 bad blocks= < 1> 5,", "Skt3 bad blocks= < 2> 17, 600,", "Skt1 bad blocks= < 3> 9, 10, 30,"});
    return;
  }
  const bool four_bit = r.c.id == 240;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    std::array<std::uint32_t, 4> starts;
    for (std::uint32_t c = 0; c < 4; ++c) starts[c] = iceratest::RefSkip(4 + c, 4, bad);
    for (std::uint32_t h = 0; h < 4; ++h) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(h, 0),
                            iceratest::RefHeaderPage(ImageBytes(r, h, 0), h, 1024, starts, four_bit)))
          << h;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(h, 1), iceratest::RefBitmapPage(bad, four_bit))) << h;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(h, 63), r.Img(h, 63))) << h;
    }
    // The boot copies and the partition; logical 8..15 are the boot area's spare, not programmed.
    for (std::uint32_t l = 4; l < r.c.image_blocks; ++l) {
      if (l >= 8 && l < 16) continue;
      const std::uint32_t phys = iceratest::RefSkip(l, l < 16 ? 4 : 16, bad);
      for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(phys, pg), r.Img(l, pg))) << l;
    }
  }
  // The read step gives the image back (from DUT 1) past the header and bitmap pages.
  ExpectRead(r, {2, 6, 20}, 2);
}

void Mbbs(const CaseRun& r) {
  if (r.stage == Stage::Again) {
    // The tables gave the bad blocks and are written back with version 00.
    EXPECT_NE(r.log.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << r.log;
    ExpectLines(r.log, {"Skt3 bad blocks= < 2> 7, 1023,", "Skt1 bad blocks= < 5> 2, 8, 9, 1021, 1022,"});
    for (int dut = 1; dut <= 4; ++dut)
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(HighGood(0, r.Bad(dut)), 0), mbbstest::TablePage(r.Bad(dut), true, 0x00)))
          << "DUT " << dut;
    return;
  }
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    // Main and mirror on the two highest good blocks.
    const std::uint32_t main = HighGood(0, bad), mirror = HighGood(1, bad);
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(main, 0), mbbstest::TablePage(bad, true, 0xFF)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(mirror, 0), mbbstest::TablePage(bad, false, 0xFF)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(main, 1), ErasedPage())) << "no data after page 0";
    // In place: data blocks 0..2 where good.
    for (std::uint32_t l = 0; l < 3; ++l) {
      if (Listed(bad, l)) continue;
      for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, pg), r.Img(l, pg))) << l;
    }
    // Skip: logical 6..11 on the good blocks from 6.
    ExpectSkipPartitions(r, dut, {{6, 6}});
    for (std::uint32_t b : {3u, 5u, 100u, 1019u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 0), ErasedPage())) << b;
  }
  // Main and mirror on DUT 2 and DUT 4 below their bad top blocks.
  EXPECT_EQ(HighGood(0, r.Bad(2)), 1022u);
  EXPECT_EQ(HighGood(1, r.Bad(4)), 1020u);
}

void Sony(const CaseRun& r) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    const std::uint32_t main = HighGood(0, bad), mirror = HighGood(1, bad);
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(main, 0), rs10test::SonyPage(bad, true)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(mirror, 0), rs10test::SonyPage(bad, false)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(main, 1), ErasedPage())) << "no data after page 0";
    ExpectSkipPartitions(r, dut, {{0, 3}, {5, 6}, {15, 5}});
    // Blocks outside the data stay erased.
    for (std::uint32_t b : {4u, 13u, 24u, 100u, 1019u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 0), ErasedPage())) << b;
  }
  EXPECT_EQ(HighGood(1, r.Bad(4)), 1020u);
  ExpectRead(r, {0, 2, 5, 10, 15, 19});
}

// Partition 1 style 1 [0, 5], partition 2 style 2 [6, 9], partition 3 style 3 [10, 13] with up
// to 2 bad blocks: style 1 in place, the BB map page on page 0 of every good block of 2 and 3,
// nothing on a bad block of style 3.
void Mixed(const CaseRun& r) {
  if (r.stage == Stage::Again) return;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    for (std::uint32_t l = 0; l < 14; ++l) {
      if (l < 6) {
        for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, pg), r.Img(l, pg))) << l;
      } else if (Listed(bad, l)) {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 0), ErasedPage().data(), kMainBytes)) << "style 3: bad block " << l;
      } else {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 0), rs10test::MapPage(ImageBytes(r, l, 0), bad, false))) << l;
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 63), r.Img(l, 63))) << l;
      }
    }
  }
  // The runner keeps the program job's verify step code for its read step, so the read sees
  // blocks 0 and 13 traded as a program job does; the other blocks read back in place, and
  // pages above 0 of the BB map blocks as the image's.
  ExpectRead(r, {1, 3, 5});
  ExpectRead(r, {6, 9, 12}, 1);
}

// Partition 1 style 1 [0, 5], partition 2 style 2 [6, 11] with 4 (image blocks 8 to 11),
// partition 3 style 3 [12, 15]; the second job takes the bad blocks from the style 2 copies.
void MixedReverse(const CaseRun& r) {
  if (r.stage == Stage::Again) {
    EXPECT_NE(r.log.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << r.log;
    ExpectLines(r.log, {"Skt3 bad blocks= < 1> 10,", "Skt2 bad blocks= < 1> 13,", "Skt1 bad blocks= < 3> 9, 11, 14,"});
    return;
  }
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    for (std::uint32_t l = 0; l < 6; ++l)
      for (std::uint32_t pg : {0u, 63u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, pg), r.Img(l, pg))) << l;
    // Style 2: from the partition end down over the bad blocks.
    std::uint32_t phys = 11;
    for (std::uint32_t l = 11; l >= 8; --l, --phys) {
      while (Listed(bad, phys)) --phys;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(phys, 0), rs10test::MapPage(ImageBytes(r, l, 0), bad, false))) << l;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(phys, 1), r.Img(l, 1))) << l;
    }
    // Style 3: block for block, nothing on a bad block.
    for (std::uint32_t l = 12; l < 16; ++l) {
      if (Listed(bad, l)) {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 0), ErasedPage().data(), kMainBytes)) << l;
        continue;
      }
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 0), rs10test::MapPage(ImageBytes(r, l, 0), bad, false))) << l;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 63), r.Img(l, 63))) << l;
    }
  }
}

}  // namespace tablecases::checks
