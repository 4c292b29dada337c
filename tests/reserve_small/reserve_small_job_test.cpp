// The small replacement schemes end to end on this device: StdNand on four simulated sockets
// with factory bad blocks; program, verify and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/AlgorithmTypes.h"
#include "support/job_bench.h"

namespace {

using jobbench::BadBlocks;
using jobbench::Bytes;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

class ReserveSmallJob : public jobbench::JobBench {
 protected:
  bool ProgramVerify(Bytes& img) {
    host.SetImage(img);
    const auto [prog, verify] = ProgramAndVerify(img);
    return prog == 0 && verify == 0;
  }

  // Scheme `id` (127 or 169) on this device: bad blocks of the usable area go to the top of the
  // boot area, the reserve's own bad block is passed over.
  void PanBootArea(std::uint32_t id) {
    FactoryBad({{{5, 7, 511}, {}, {9}, {}}});
    ASSERT_TRUE(Start(id)) << Error();
    Bytes img = MakeImage(12, id);
    ASSERT_TRUE(ProgramVerify(img)) << Error();
    EXPECT_TRUE(host.FailReports().empty());
    EXPECT_TRUE(HoldsBlock(1, 510, img, 5));
    EXPECT_TRUE(HoldsBlock(1, 509, img, 7));
    EXPECT_TRUE(HoldsBlock(1, 6, img, 6));
    EXPECT_TRUE(HoldsBlock(3, 511, img, 9));
    EXPECT_TRUE(HoldsBlock(2, 5, img, 5));
    EXPECT_TRUE(Erased(1, 508));
    Bytes out(img.size(), 0xAA);
    ASSERT_TRUE(Read(WindowOf(out))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, img);
  }
};

TEST_F(ReserveSmallJob, PanNoMapProgramVerifyRead) { PanBootArea(127); }
TEST_F(ReserveSmallJob, PanNoMapConfigProgramVerifyRead) { PanBootArea(169); }

TEST_F(ReserveSmallJob, FileSystemStyleProgramVerifyRead) {
  host.SetValue("BB: max allowed", 24);
  FactoryBad({{{3, 1000}, {}, {}, {4}}});
  ASSERT_TRUE(Start(11)) << Error();
  Bytes img = MakeImage(8, 11);
  ASSERT_TRUE(ProgramVerify(img)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_TRUE(HoldsBlock(1, 1001, img, 3));
  EXPECT_TRUE(HoldsBlock(4, 1000, img, 4));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 3));
  // Page 0 of block 0: the image's first 8 bytes, then the socket's pairs.
  const Bytes page0 = DevPage(1, 0, 0);
  EXPECT_EQ(Bytes(page0.begin(), page0.begin() + 8), Bytes(img.begin(), img.begin() + 8));
  EXPECT_EQ(Bytes(page0.begin() + 8, page0.begin() + 16), (Bytes{0x03, 0x00, 0xE9, 0x03, 0xE8, 0x03, 0xEA, 0x03}));
  for (std::uint32_t k = 16; k < kPageBytes; ++k) ASSERT_EQ(page0[k], 0xFF) << k;
  EXPECT_EQ(DevPage(4, 0, 0)[8], 0x04);
  for (std::uint32_t p = 1; p < 64; ++p) ASSERT_EQ(DevPage(1, 0, p), ImagePage(img, 0, p)) << p;

  // A read stores block 0's first page as the device holds it.
  host.SetReadDut(1);
  Bytes out(img.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(ImagePage(out, 0, 0), page0);
  EXPECT_EQ(Bytes(out.begin() + kPageBytes, out.end()), Bytes(img.begin() + kPageBytes, img.end()));
}

// The BBFI table needs a 16-bit bus: on this device the job ends at the set-up.
TEST_F(ReserveSmallJob, WindowsCeRefusesThisDevice) {
  Scheme(16);
  ASSERT_TRUE(Create()) << Error();
  EXPECT_FALSE(Init());
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_EQ(ErrorMessage(), "BBFI table needs a 16-bit bus (bus width 8)");
}

}  // namespace
