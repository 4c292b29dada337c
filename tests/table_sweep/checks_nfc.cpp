// Check hooks of the sector-layout and i.MX table schemes (160, 184, 220, 234, 252, 173, 270,
// 281): each socket's table pages against the reference models, the data where the scheme maps
// it, and after DUT 1's factory mark of block 350 is taken off, the second job's read-back of
// the tables and the same layout again.
#include "table/imx28_dbbt_ref.h"
#include "table/imx_nfc_test_util.h"
#include "table_nfc/nfc_table_ref.h"
#include "table_sweep/table_checks.h"

namespace tablecases::checks {
namespace {

Bytes ImageBytes(const CaseRun& r, std::uint32_t block, std::uint32_t page) {
  const std::uint8_t* p = r.Img(block, page);
  return Bytes(p, p + kPageBytes);
}

// The read step's block `l` (DUT 1) begins with `page`.
void ExpectReadPage(const CaseRun& r, std::uint32_t l, const Bytes& page) {
  const MappedFile read(r.out / "read.bin");
  ASSERT_EQ(read.size(), r.image.size());
  EXPECT_TRUE(SameBytes(read.Page(l, 0), page)) << "read block " << l;
}

// The program job's devices then the second job's: the layout alike, the mark of DUT 1's block
// 350 taken off in between, the tables' read-back in the second job's log.
void ReadBackStages(const CaseRun& r, void (*layout)(const CaseRun&)) {
  layout(r);
  if (r.stage == Stage::Programmed) ForgetMark(r, 350);
}

void MeccLayout(const CaseRun& r, Bytes (*ref)(bool, const std::vector<std::uint32_t>&, bool)) {
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    for (std::uint32_t k : {0u, 3u, 349u, 350u, 399u}) ExpectBlockAt(r, dut, k, GoodFrom(0, k, r.Bad(dut)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1023, 0), ref(true, r.Bad(dut), false)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1022, 0), ref(false, r.Bad(dut), false)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1023, 1), r.Img(1023, 1)));
  }
  if (r.stage == Stage::Again) {
    EXPECT_NE(r.Events().find("BB-Signature found in device: 4  block: 1023  index: 3"), std::string::npos)
        << r.Events();
  }
}

}  // namespace

void Uboot(const CaseRun& r) {
  const std::vector<std::array<std::uint32_t, 2>> parts = {{0, 400}, {500, 400}};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    for (const auto& [start, length] : parts)
      for (std::uint32_t k : {0u, 1u, 200u, length - 1}) ExpectBlockAt(r, dut, start + k, GoodFrom(start, k, r.Bad(dut)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1023, 0), nfctest::UbootTablePage(true, r.Bad(dut))));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1022, 0), nfctest::UbootTablePage(false, r.Bad(dut))));
    for (std::uint32_t pg : {1u, 2u, 63u}) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1023, pg), ErasedPage())) << pg;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(1022, pg), ErasedPage())) << pg;
    }
  }
  // The read (DUT 1) gives the data back and the table blocks as the device holds them.
  ExpectRead(r, {0, 3, 399, 500, 899});
  ExpectReadPage(r, 1023, nfctest::UbootTablePage(true, r.Bad(1)));
}

void Lin(const CaseRun& r) {
  const Bytes zeros(kPageBytes, 0x00);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    for (std::uint32_t l : {0u, 1u, 500u, 999u}) ExpectBlockAt(r, dut, l, GoodFrom(0, l, r.Bad(dut)));
    for (std::uint32_t l : {1020u, 1021u}) {
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 0), nfctest::LinTablePage(r.Bad(dut)))) << l;
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(l, 1), r.Img(l, 1))) << l;
    }
    // The first two pages of each bad block zeroed.
    for (std::uint32_t b : r.Bad(dut))
      for (std::uint32_t pg : {0u, 1u}) EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, pg), zeros)) << b;
  }
  ExpectRead(r, {0, 3, 500, 999});
  ExpectReadPage(r, 1020, nfctest::LinTablePage(r.Bad(1)));
}

void Mecc(const CaseRun& r) {
  ReadBackStages(r, [](const CaseRun& x) { MeccLayout(x, nfctest::RefMeccPage); });
}

void Imx35(const CaseRun& r) {
  ReadBackStages(r, [](const CaseRun& x) { MeccLayout(x, nfctest::Imx35Page); });
}

// Four table blocks at the top of the last partition: pages 1 to 63 of the pair erased, the
// other two with the image; the second job's read-back lines on the debug channel.
void Imx25(const CaseRun& r) {
  ReadBackStages(r, [](const CaseRun& x) {
    for (int dut = 1; dut <= 4; ++dut) {
      SCOPED_TRACE("DUT " + std::to_string(dut));
      for (std::uint32_t k : {0u, 3u, 349u, 350u, 399u}) ExpectBlockAt(x, dut, k, GoodFrom(0, k, x.Bad(dut)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1023, 0), nfctest::Imx25Page(true, x.Bad(dut))));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1022, 0), nfctest::Imx25Page(false, x.Bad(dut))));
      for (std::uint32_t pg : {1u, 63u}) {
        EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1023, pg), ErasedPage())) << pg;
        EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1022, pg), ErasedPage())) << pg;
      }
      for (std::uint32_t l : {1020u, 1021u}) ExpectBlockAt(x, dut, l, l);
    }
    if (x.stage == Stage::Again) {
      EXPECT_NE(x.Debug().find("BB-Signature found in device: 4  block: 1023  index: 3\n"), std::string::npos)
          << x.Debug();
    }
  });
}

// The main table on the image's template page in the last block; no mirror, the rest of the
// table partition holds the image's blocks.
void Imx173(const CaseRun& r) {
  ReadBackStages(r, [](const CaseRun& x) {
    for (int dut = 1; dut <= 4; ++dut) {
      SCOPED_TRACE("DUT " + std::to_string(dut));
      for (std::uint32_t l : {0u, 2u, 3u, 349u, 350u, 389u}) ExpectBlockAt(x, dut, l, GoodFrom(0, l, x.Bad(dut)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1023, 0), imxtest::RefImxPage(ImageBytes(x, 1023, 0), x.Bad(dut), true, false)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1023, 1), x.Img(1023, 1)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(1023, 63), x.Img(1023, 63)));
      ExpectBlockAt(x, dut, 1022, 1022);
      ExpectBlockAt(x, dut, 1020, 1020);
    }
    if (x.stage == Stage::Again) {
      const std::string events = x.Events();
      EXPECT_NE(events.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << events;
      EXPECT_NE(events.find("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800"), std::string::npos) << events;
    }
  });
}

// Main and mirror on the two highest good blocks (below DUT 2's and DUT 4's bad top blocks),
// their other pages erased.
void Imx270(const CaseRun& r) {
  ReadBackStages(r, [](const CaseRun& x) {
    for (int dut = 1; dut <= 4; ++dut) {
      SCOPED_TRACE("DUT " + std::to_string(dut));
      const std::vector<std::uint32_t>& bad = x.Bad(dut);
      for (std::uint32_t l : {0u, 3u, 350u, 389u}) ExpectBlockAt(x, dut, l, GoodFrom(0, l, bad));
      for (std::uint32_t k : {0u, 200u, 599u}) ExpectBlockAt(x, dut, 400 + k, GoodFrom(400, k, bad));
      const std::uint32_t main = HighGood(0, bad), mirror = HighGood(1, bad);
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(main, 0), imxtest::RefImxPage(ErasedPage(), bad, true, false)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(mirror, 0), imxtest::RefImxPage(ErasedPage(), bad, false, false)));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(main, 1), ErasedPage()));
      EXPECT_TRUE(SameBytes(x.Dev(dut).Page(mirror, 63), ErasedPage()));
    }
    if (x.stage == Stage::Again) {
      EXPECT_NE(x.Events().find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << x.Events();
    }
  });
}

// The DBBT built per socket in the boot area with its bad blocks left out; then a job on devices
// without factory marks whose DBBT, in the power-up search's layout, lists block 14.
void Imx28(const CaseRun& r) {
  const std::string events = r.Events();
  EXPECT_NE(events.find("FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."), std::string::npos)
      << events;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = r.Bad(dut);
    const Bytes hdr = imx28test::DbbtHeader(ImageBytes(r, 4, 0), static_cast<std::uint32_t>(bad.size()));
    const Bytes tbl = imx28test::DbbtTable(bad);
    for (std::uint32_t b = 0; b < 8; ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      if (Listed(bad, b)) {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 2), ErasedPage()));
        continue;
      }
      if (b >= 4) {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 0), hdr));
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 4), tbl));
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 1), r.Img(b, 1)));
      } else {
        EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 0), r.Img(b, 0)));
      }
      EXPECT_TRUE(SameBytes(r.Dev(dut).Page(b, 63), r.Img(b, 63)));
    }
    // Partition 3 skips DUT 1's block 13.
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(dut == 1 ? 14 : 13, 0), r.Img(13, 0)));
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(12, 5), r.Img(12, 5)));
  }

  // The image and erased devices carry a DBBT in the search's layout (block 4, pages 0 and 1)
  // listing block 14, and no factory marks: the device's bad-block record is its DBBT.
  const auto [hdr, tbl] = imx28test::SearchDbbt({14});
  Bytes image = r.image;
  std::copy(hdr.begin(), hdr.end(), image.begin() + 4 * kBlockBytes);
  std::copy(tbl.begin(), tbl.end(), image.begin() + 4 * kBlockBytes + kPageBytes);
  const fs::path in = r.dir / "search";
  fs::create_directories(in);
  WriteFile(in / "image.img", image);
  Bytes device(std::size_t{kBlocks} * kBlockBytes, 0xFF);
  std::copy(hdr.begin(), hdr.end(), device.begin() + 4 * kBlockBytes);
  std::copy(tbl.begin(), tbl.end(), device.begin() + 4 * kBlockBytes + kPageBytes);
  WriteFile(in / "dev.nand", device);
  device = Bytes();
  std::string job = "image = \"search/image.img\"\nsteps = [\"powerup\", \"erase\", \"program\", \"verify\", "
                    "\"powerdown\"]\nengine = \"" + r.c.engine + "\"\n\n[features]\n\"Bad block handling type\" = 281\n";
  for (const auto& [key, value] : r.c.keys)
    job += "\"" + key + "\" = " + std::to_string(key == "iMX DBBT Create?" ? 0 : value) + "\n";
  job += "\"bad block detection\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) job += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nload = \"search/dev.nand\"\n";
  const JobOutcome o = r.run("search.toml", job, "search_out");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("DUT 1: PASS\nDUT 2: PASS\nDUT 3: PASS\nDUT 4: PASS\n"), std::string::npos) << o.out;
  const std::string found = ReadText(r.dir / "search_out" / "events.log");
  EXPECT_NE(found.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << found;
  EXPECT_NE(found.find("DBBT-Table found in Dut: 1  indx: 1  BB Count: 1"), std::string::npos) << found;
  // Partition 3 skips the block the tables name.
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const MappedFile dev(r.dir / "search_out" / ("dut" + std::to_string(dut) + ".nand"));
    EXPECT_TRUE(SameBytes(dev.Page(12, 0), ImagePageAt(image, 12, 0)));
    EXPECT_TRUE(SameBytes(dev.Page(13, 0), r.Img(13, 0)));
    EXPECT_TRUE(SameBytes(dev.Page(15, 0), r.Img(14, 0)));
  }
}

}  // namespace tablecases::checks
