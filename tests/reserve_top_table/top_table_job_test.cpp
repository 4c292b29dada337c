// The top-of-device table schemes end to end on this device: StdNand on four simulated sockets
// with factory bad blocks; program, verify and read of the image's first blocks and of the
// table blocks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bbm/ecc/HammingLayouts.h"
#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

class TopTableJob : public jobbench::JobBench {
 protected:
  // Program and verify of `img` as the image from logical block `first`.
  void ProgramVerify(Bytes& img, std::uint32_t first) {
    ASSERT_TRUE(Program(WindowOf(img, first))) << Error();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(WindowOf(img, first))) << Error();
    EXPECT_EQ(result, 0);
  }
};

TEST_F(TopTableJob, MotorolaNandProgramVerifyRead) {
  FactoryBad({{{5}, {1023}, {}, {}}});
  ASSERT_TRUE(Start(174)) << Error();
  Bytes data = MakeImage(8, 174), tables = MakeImage(5, 175);
  ProgramVerify(data, 0);
  ProgramVerify(tables, 999);
  EXPECT_TRUE(host.FailReports().empty());

  // DUT 1's bad block 5 lives in 999, the bottom of the reserved region.
  EXPECT_TRUE(HoldsBlock(1, 999, data, 5));
  EXPECT_TRUE(HoldsBlock(1, 6, data, 6));
  EXPECT_TRUE(HoldsBlock(2, 5, data, 5));
  // Table blocks: NFI highest; DUT 2 passes over its bad top block.
  const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
  for (std::uint32_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    for (auto [dut, phys] : {std::pair<int, std::uint32_t>{1, 1023 - k}, {2, 1022 - k}}) {
      const Bytes p0 = DevPage(dut, phys, 0);
      EXPECT_EQ(std::string(p0.end() - 4, p0.end()), markers[k]);
      EXPECT_EQ(p0[2049], 0x00);
      for (std::uint32_t i = 0; i < 4; ++i) {
        unsigned char e[3];
        EccMotorolaSector(p0.data() + 512 * i, e, 1);
        EXPECT_EQ(Bytes(p0.begin() + 2088 + 3 * i, p0.begin() + 2091 + 3 * i), Bytes(e, e + 3));
      }
    }
  }
  EXPECT_EQ(DevPage(1, 1023, 0)[1], 0xF3);                // BBT: block 5 bad
  EXPECT_EQ(DevPage(2, 1022, 0)[255], 0x3F);              // BBT: block 1,023 bad
  const Bytes bbm0 = DevPage(1, 1020, 0);
  EXPECT_EQ(Bytes(bbm0.begin() + 10, bbm0.begin() + 12), (Bytes{0x00, 0x00}));
  EXPECT_EQ(bbm0[12], 0xFF);
  EXPECT_TRUE(Erased(1, 1023, 1));  // past the one BBT page
  EXPECT_FALSE(Erased(1, 1020, 1));  // the second BBM page

  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, data);
}

TEST_F(TopTableJob, MtkWspProgramVerifyRead) {
  host.SetValue("Bad Block Table Size", 20);
  host.SetValue("Bit Mask Table Size", 128);
  FactoryBad({{{}, {1023}, {5, 1002}, {}}});
  ASSERT_TRUE(Start(148)) << Error();
  Bytes data = MakeImage(8, 148), tables = MakeImage(2, 149);
  ProgramVerify(data, 0);
  ProgramVerify(tables, 1022);
  EXPECT_TRUE(host.FailReports().empty());

  EXPECT_TRUE(HoldsBlock(3, 1003, data, 5));
  EXPECT_TRUE(HoldsBlock(1, 5, data, 5));
  // Table blocks: DUT 2 on 1,022 and 1,021.
  for (auto [dut, hi, lo] : {std::tuple<int, std::uint32_t, std::uint32_t>{1, 1023, 1022}, {2, 1022, 1021},
                             {3, 1023, 1022}}) {
    SCOPED_TRACE(dut);
    for (auto [phys, in_img] : {std::pair<std::uint32_t, std::uint32_t>{hi, 1}, {lo, 0}}) {
      const Bytes p0 = DevPage(dut, phys, 0), p3 = DevPage(dut, phys, 3);
      const Bytes want_free = dut == 3 ? Bytes{0xEC, 0x03} : Bytes{0xEA, 0x03};
      EXPECT_EQ(Bytes(p0.begin() + 12, p0.begin() + 14), want_free);
      Bytes spare(64);
      EccMtkWspPage(p3.data(), spare.data());
      EXPECT_EQ(Bytes(p3.begin() + 2048 + 8, p3.begin() + 2048 + 12), Bytes(spare.begin() + 8, spare.begin() + 12));
      EXPECT_EQ(DevPage(dut, phys, 1), ImagePage(tables, in_img, 1));
    }
  }
  EXPECT_EQ(DevPage(3, 1023, 3)[0], 0xDF);
  const Bytes table = DevPage(3, 1022, 4);
  EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{0x05, 0x00, 0xFF}));
  EXPECT_TRUE(Erased(1, 1010));

  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, data);
}

}  // namespace
