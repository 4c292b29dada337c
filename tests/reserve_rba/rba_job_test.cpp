// The RBA family end to end on this device: "BCM Rererved Style", "RBALGE14" and "HYUNDAI"
// program, verify and read back on four sockets with bad blocks; the fixed-number layouts refuse
// this device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/ecc/HammingEcc.h"
#include "frame/AlgorithmTypes.h"
#include "rba_util.h"
#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

class RbaJob : public jobbench::JobBench {
 protected:
  // Program then verify of a window of the image from logical block `first`.
  bool ProgramVerify(Bytes& img, std::uint32_t first) {
    host.SetCurrentOp(3);
    if (!Program(WindowOf(img, first)) || result != 0) return false;
    host.SetCurrentOp(10);
    return Verify(WindowOf(img, first)) && result == 0;
  }
};

void BcmEcc(const unsigned char* message, unsigned char* ecc) {
  rba_bcm_bch::CalculateECC(message, ecc, 4224, 4172, 4, 521, 7);
}

TEST_F(RbaJob, BcmReservedStyleProgramVerifyRead) {
  FactoryBad({{{100, 1023}, {}, {5, 1000}, {}}});
  ASSERT_TRUE(Start(193)) << Error();
  // The user blocks from 0, and the window over the table blocks up to the reserve.
  Bytes low = MakeImage(128, 193);
  Bytes high = MakeImage(34, 194);
  ASSERT_TRUE(ProgramVerify(low, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(high, 960)) << Error();
  EXPECT_TRUE(host.FailReports().empty());

  EXPECT_TRUE(HoldsBlock(1, 1022, low, 100));
  EXPECT_TRUE(HoldsBlock(2, 100, low, 100));
  EXPECT_TRUE(HoldsBlock(1, 101, low, 101));
  // The reserve is not programmed but for the replacement.
  EXPECT_TRUE(Erased(1, 1021));
  EXPECT_TRUE(Erased(2, 992));

  // Page 0 of both table blocks: each socket's table; the other pages are the image's.
  for (std::uint32_t blk : {960u, 991u}) {
    const Bytes page = DevPage(1, blk, 0);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), rba::TableMain(2, 1021, {{100, 1022}, {0, 0}}, 2048));
    rba::ExpectSectorEcc(page.data(), 2048, 64, BcmEcc);
    EXPECT_EQ(DevPage(2, blk, 0), DevPage(4, blk, 0));
  }
  const Bytes t2 = DevPage(2, 960, 0);
  EXPECT_EQ(Bytes(t2.begin(), t2.begin() + 2048), rba::TableMain(0, 1023, {}, 2048));
  EXPECT_EQ(DevPage(1, 960, 1), ImagePage(high, 0, 1));
  EXPECT_EQ(DevPage(1, 991, 5), ImagePage(high, 31, 5));
  // DUT3: block 5 in the reserve's top block, the reserve's own bad block passed over.
  const Bytes t3 = DevPage(3, 960, 0);
  EXPECT_EQ(Bytes(t3.begin(), t3.begin() + 2048), rba::TableMain(1, 1022, {{5, 1023}, {0, 0}}, 2048));
  EXPECT_TRUE(HoldsBlock(3, 1023, low, 5));
  EXPECT_TRUE(HoldsBlock(3, 962, high, 2));

  host.SetReadDut(1);
  Bytes out(low.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, low);
}

// "RBALGE14": the table in block 0, the image from block 2 on, logical 959 in block 960.
TEST_F(RbaJob, RbaLge14ProgramVerifyRead) {
  FactoryBad({{{10}, {500, 1023}, {}, {1}}});
  // The sectors of block 0 carry data at page byte 2048, where the image check looks for marks.
  host.SetValue("Check BB Marker In DataFile", 0);
  ASSERT_TRUE(Start(277)) << Error();
  Bytes low = MakeImage(20, 277);
  Bytes high = MakeImage(5, 278);
  ASSERT_TRUE(ProgramVerify(low, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(high, 955)) << Error();
  EXPECT_TRUE(host.FailReports().empty());

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    EXPECT_TRUE(HoldsBlock(dut, 2, low, 1));
    EXPECT_TRUE(HoldsBlock(dut, 960, high, 4));
    EXPECT_TRUE(HoldsBlock(dut, 958, high, 2));
    if (dut != 4) {
      EXPECT_TRUE(Erased(dut, 1));
    }
    // Every other page of block 0: zero sectors with their parity.
    const Bytes blank = DevPage(dut, 0, 5);
    rba::ExpectLge14Sectors(blank.data(), rba::Lge14Stream(0, 0, {}, 0));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Bytes(blank.begin() + 528 * i, blank.begin() + 528 * i + 512), Bytes(512, 0x00));
      EXPECT_EQ(Bytes(blank.begin() + 528 * i + 518, blank.begin() + 528 * i + 528),
                (Bytes{0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA}));
    }
  }
  EXPECT_TRUE(HoldsBlock(1, 1023, low, 9));
  EXPECT_TRUE(HoldsBlock(1, 11, low, 10));
  EXPECT_TRUE(Erased(1, 1022));
  EXPECT_TRUE(Erased(3, 1023));

  const Bytes t1 = DevPage(1, 0, 0), t2 = DevPage(2, 0, 0), t3 = DevPage(3, 0, 0), t4 = DevPage(4, 0, 0);
  rba::ExpectLge14Sectors(t1.data(), rba::Lge14Stream(1, 1022, {{10, 1023}}));
  rba::ExpectLge14Sectors(t2.data(), rba::Lge14Stream(2, 1021, {{500, 1022}, {0, 0}}));
  rba::ExpectLge14Sectors(t3.data(), rba::Lge14Stream(0, 1023, {}));
  rba::ExpectLge14Sectors(t4.data(), rba::Lge14Stream(1, 1022, {{1, 1023}}));
  // DUT2: logical 499 is block 500, whose replacement passed over the bad top block.
  Bytes mid = MakeImage(3, 279);
  ASSERT_TRUE(ProgramVerify(mid, 498)) << Error();
  EXPECT_TRUE(HoldsBlock(2, 1022, mid, 1));
  EXPECT_TRUE(HoldsBlock(2, 501, mid, 2));
  EXPECT_TRUE(HoldsBlock(1, 500, mid, 1));

  host.SetReadDut(2);
  Bytes out(low.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  // Logical 0 reads the table block; the user blocks read back as programmed.
  EXPECT_EQ(ImagePage(out, 0, 0), t2);
  EXPECT_EQ(Bytes(out.begin() + kBlockBytes, out.end()), Bytes(low.begin() + kBlockBytes, low.end()));
}

// "HYUNDAI": the whole device is the image but for the reserve; the last two blocks carry the
// table on page 0 and the image on the others.
TEST_F(RbaJob, HyundaiProgramVerifyRead) {
  FactoryBad({{{7, 1021}, {}, {8}, {}}});
  ASSERT_TRUE(Start(218)) << Error();
  Bytes low = MakeImage(10, 218);
  Bytes high = MakeImage(24, 219);  // logical 1,000 to 1,023
  ASSERT_TRUE(ProgramVerify(low, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(high, 1000)) << Error();
  EXPECT_TRUE(host.FailReports().empty());

  EXPECT_TRUE(HoldsBlock(1, 1020, low, 7));
  EXPECT_TRUE(HoldsBlock(3, 1021, low, 8));
  EXPECT_TRUE(HoldsBlock(2, 7, low, 7));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    EXPECT_TRUE(HoldsBlock(dut, 1001, high, 1));
    // The reserve holds nothing but the replacements.
    for (std::uint32_t blk = 1002; blk < 1020; ++blk) ASSERT_TRUE(Erased(dut, blk)) << blk;
    for (std::uint32_t blk : {1022u, 1023u}) {
      EXPECT_EQ(DevPage(dut, blk, 1), ImagePage(high, blk - 1000, 1));
      EXPECT_EQ(DevPage(dut, blk, 63), ImagePage(high, blk - 1000, 63));
      EXPECT_EQ(DevPage(dut, blk, 0), DevPage(dut, 1022, 0));
    }
  }
  const Bytes t1 = DevPage(1, 1022, 0);
  EXPECT_EQ(Bytes(t1.begin(), t1.begin() + 16),
            (Bytes{0x81, 0x7E, 0x02, 0x00, 0x07, 0x00, 0xFC, 0x03, 0xFD, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(t1.begin() + 16, t1.begin() + 2048), Bytes(2032, 0xFF));
  unsigned char ecc[3];
  EccGen_S(t1.data(), ecc);
  EXPECT_EQ(Bytes(t1.begin() + 2048, t1.end()), ([&] {
              Bytes spare(64, 0xFF);
              std::copy(ecc, ecc + 3, spare.begin() + 6);
              return spare;
            })());
  const Bytes t3 = DevPage(3, 1023, 0);
  EXPECT_EQ(Bytes(t3.begin(), t3.begin() + 12),
            (Bytes{0x81, 0x7E, 0x01, 0x00, 0x08, 0x00, 0xFD, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes t2 = DevPage(2, 1022, 0);
  EXPECT_EQ(Bytes(t2.begin(), t2.begin() + 8), (Bytes{0x81, 0x7E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

  host.SetReadDut(1);
  Bytes out(low.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, low);
}

// The fixed table and reserved blocks of RBALGE25 and RBALGE22 lie beyond this device.
TEST_F(RbaJob, FixedNumberLayoutsRefuseThisDevice) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{275, 312}, {280, 267}};
  for (const auto& [id, line] : cases) {
    SCOPED_TRACE(id);
    Destroy();
    Scheme(id);
    ASSERT_TRUE(Create()) << Error();
    EXPECT_FALSE(Init());
    EXPECT_EQ(ErrorCode(), 553u);
    EXPECT_EQ(ErrorMessage(), "RBA area exceeds device size.");
    EXPECT_EQ(host.JobError()->line, line);
  }
}

}  // namespace
