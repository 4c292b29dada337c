// The GBBM schemes end to end on this device: StdNand on four simulated sockets with bad blocks
// in every area, program, verify and read of image windows, the devices' pages compared with
// the layout.
#include <gtest/gtest.h>

#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

class GbbmJob : public jobbench::JobBench {
 protected:
  void Keys() {
    host.SetValue("UBA area: Start block", 0);
    host.SetValue("Unlocked area: Start block", 100);
    host.SetValue("RBA area: Start block", 1000);
    host.SetValue("RBA area: Number of blocks", 24);
    host.SetValue("OS: Start block", 0);
    host.SetValue("OS: Number of blocks", 4);
  }
  static Bytes At(const Bytes& p, std::size_t off, std::size_t n) { return {p.begin() + off, p.begin() + off + n}; }
};

TEST_F(GbbmJob, Upcb28ProgramsVerifiesAndReadsWithBadBlocksInEveryArea) {
  Keys();
  host.SetValue("LPCB location in image file", 0);
  // Locked area (5, 6), unlocked area (200, 201), RBA (1,001) and the device's last block.
  FactoryBad({{{5}, {200}, {1001, 1023}, {6, 201}}});
  ASSERT_TRUE(Start(28)) << Error();
  Bytes locked = MakeImage(8, 1), unlocked = MakeImage(4, 2), mgmt = MakeImage(3, 3);
  for (auto [img, first] : {std::pair<Bytes*, std::uint32_t>{&locked, 0}, {&unlocked, 198}, {&mgmt, 1000}}) {
    SCOPED_TRACE(first);
    ASSERT_TRUE(Program(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
  }
  // Replacements: locked blocks from the top down, unlocked ones upwards past UPCB 2.
  EXPECT_TRUE(HoldsBlock(1, 1022, locked, 5));
  EXPECT_TRUE(HoldsBlock(1, 6, locked, 6));
  EXPECT_TRUE(HoldsBlock(4, 1022, locked, 6));
  EXPECT_TRUE(HoldsBlock(2, 1002, unlocked, 2));
  EXPECT_TRUE(HoldsBlock(4, 1002, unlocked, 3));
  EXPECT_TRUE(HoldsBlock(3, 200, unlocked, 2));
  // Management blocks of DUT 3: UPCB 1 = 1,000, UPCB 2 = 1,002, LPCB = 1,022.
  const Bytes u1 = DevPage(3, 1000, 0), u2 = DevPage(3, 1002, 0), lp = DevPage(3, 1022, 0);
  EXPECT_EQ(At(u1, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEA, 0x03}));
  EXPECT_EQ(At(u2, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xE8, 0x03}));
  EXPECT_EQ(At(u2, 522, 2), (Bytes{0xE8, 0x03}));
  EXPECT_EQ(At(lp, 0, 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0xFE, 0x03}));
  EXPECT_EQ(At(u1, 1024, 1024), At(ImagePage(mgmt, 0, 0), 1024, 1024));
  EXPECT_EQ(At(u2, 1024, 1024), At(ImagePage(mgmt, 1, 0), 1024, 1024));
  EXPECT_EQ(At(lp, 1024, 1024), At(ImagePage(mgmt, 2, 0), 1024, 1024));
  EXPECT_EQ(At(lp, 2048 + 32, 32), At(ImagePage(mgmt, 2, 0), 2048 + 32, 32));
  EXPECT_EQ(DevPage(3, 1022, 7), Bytes(kPageBytes, 0xFF));
  // Maps: DUT 1's locked map, DUT 2's unlocked map.
  const Bytes lmap = DevPage(1, 1023, 1), umap = DevPage(2, 1000, 1);
  EXPECT_EQ(At(lmap, 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x16, 0x00, 0xFF}));
  EXPECT_EQ(At(lmap, 512, 9), At(lmap, 0, 9));
  EXPECT_EQ(At(lmap, 1024, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(At(umap, 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x02, 0x00, 0xFF}));
  EXPECT_EQ(At(umap, 2048, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));

  // A read returns the three management blocks of the read socket (DUT 1) into the image.
  Bytes out(3 * kBlockBytes, 0xAA);
  ASSERT_TRUE(Read(WindowOf(out, 1000))) << Error();
  EXPECT_EQ(result, 0);
  const std::uint32_t phys[3] = {1000, 1001, 1023};
  for (std::uint32_t e = 0; e < 3; ++e)
    for (std::uint32_t p : {0u, 1u, 9u}) {
      SCOPED_TRACE(testing::Message() << e << "/" << p);
      EXPECT_EQ(ImagePage(out, e, p), DevPage(1, phys[e], p));
    }
}

TEST_F(GbbmJob, Gbbm2StopsAtTheFirstManagementPageOfThisDevice) {
  Keys();
  FactoryBad({{{}, {7}, {}, {}}});
  ASSERT_TRUE(Start(33)) << Error();
  Bytes img = MakeImage(3, 33);
  EXPECT_FALSE(Program(WindowOf(img, 998)));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "Under development.");
  // The image blocks before the management blocks are done.
  EXPECT_TRUE(HoldsBlock(1, 998, img, 0));
  EXPECT_TRUE(HoldsBlock(2, 999, img, 1));
  EXPECT_TRUE(Erased(1, 1000));
}

}  // namespace
