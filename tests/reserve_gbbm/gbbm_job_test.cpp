// The GBBM schemes end to end on this device: StdNand on four simulated sockets with bad blocks
// in every area, program, verify and read of image windows, the devices' pages compared with
// the layout.
#include <gtest/gtest.h>

#include "reserve_gbbm/gbbm_util.h"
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

TEST_F(GbbmJob, Gbbm2XsrStopsAtTheFirstManagementPageOfThisDevice) {
  host.SetValue("UBA area: Start block", 0);
  host.SetValue("Unlocked area: Start block", 100);
  host.SetValue("RBA area: Start block", 1000);
  host.SetValue("RBA area: Number of blocks", 24);
  host.SetValue("Partition Table Format start size", 1);
  host.SetValue("Partition 1 ID", 1);
  host.SetValue("Partition 1 Attribute", 2);
  host.SetValue("Partition 1 Start", 0);
  host.SetValue("Partition 1 Length", 1048576);
  FactoryBad({{{5}, {200}, {1001}, {1023}}});
  ASSERT_TRUE(Start(262)) << Error();
  EXPECT_TRUE(LogHas("Partition info number is 1 \n"));
  Bytes locked = MakeImage(8, 4), tail = MakeImage(3, 5);
  ASSERT_TRUE(Program(WindowOf(locked, 0))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(locked, 0))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(HoldsBlock(1, 1022, locked, 5));
  EXPECT_TRUE(HoldsBlock(4, 5, locked, 5));
  EXPECT_FALSE(Program(WindowOf(tail, 998)));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "Under development.");
  EXPECT_TRUE(HoldsBlock(1, 998, tail, 0));
  EXPECT_TRUE(Erased(1, 1000));
}

TEST_F(GbbmJob, Pia77ProgramsVerifiesAndReadsWithBadBlocksInEveryArea) {
  host.SetValue("UBA area: Start block", 0);
  host.SetValue("Unlocked area: Start block", 100);
  host.SetValue("RBA area: Start block", 1000);
  host.SetValue("RBA area: Number of blocks", 24);
  host.SetValue("Partition Table Format start size", 0);
  host.SetValue("Partition 1 ID", 7);
  host.SetValue("Partition 1 Attribute", 1);
  host.SetValue("Partition 1 Start", 0);
  host.SetValue("Partition 1 Length", 100);
  FactoryBad({{{5}, {200}, {1001, 1023}, {6, 201}}});
  ASSERT_TRUE(Start(77)) << Error();
  Bytes locked = MakeImage(8, 6), unlocked = MakeImage(4, 7), mgmt = MakeImage(6, 8);
  for (auto [img, first] : {std::pair<Bytes*, std::uint32_t>{&locked, 0}, {&unlocked, 198}, {&mgmt, 1000}}) {
    SCOPED_TRACE(first);
    ASSERT_TRUE(Program(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(HoldsBlock(1, 1021, locked, 5));
  EXPECT_TRUE(HoldsBlock(4, 1004, unlocked, 3));
  // DUT 3: UPCB 1 1,003, UPCB 2 1,004, LPCB 1 1,022 (its last block is bad).
  const Bytes u1 = DevPage(3, 1003, 0), lp = DevPage(3, 1022, 0);
  EXPECT_EQ(At(u1, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEC, 0x03}));
  EXPECT_EQ(At(lp, 0, 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0xFE, 0x03}));
  EXPECT_EQ(At(lp, 1024, 20), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 1, 0, 0, 0,
                                     7, 0, 0, 0}));
  EXPECT_EQ(At(lp, 2048, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(DevPage(3, 1004, 0), Bytes(kPageBytes, 0xFF));
  EXPECT_EQ(At(DevPage(1, 1023, 1), 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x15, 0x00, 0xFF}));
  Bytes out(4 * kBlockBytes, 0xAA);
  ASSERT_TRUE(Read(WindowOf(out, 198))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, unlocked);
}

TEST_F(GbbmJob, Adi172ProgramsVerifiesAndReadsWithBadBlocksInEveryArea) {
  host.SetValue("BootCode SizeBlock", 3);
  host.SetValue("Unlocked area: Start block", 100);
  host.SetValue("RBA area: Start block", 1000);
  host.SetValue("RBA area: Number of blocks", 24);
  host.SetValue("Partition Table Format start size", 0);
  host.SetValue("Partition 1 ID", 1);
  host.SetValue("Partition 1 Attribute", 0);
  host.SetValue("Partition 1 Start", 8);
  host.SetValue("Partition 1 Length", 992);
  // Boot area (1), locked area (9), unlocked area (200), RBA (1,001), the device's end (1,023).
  FactoryBad({{{1}, {9}, {200, 1023}, {1001}}});
  ASSERT_TRUE(Start(172)) << Error();
  Bytes boot = MakeImage(3, 9), locked = MakeImage(4, 10), unlocked = MakeImage(4, 11), mgmt = MakeImage(6, 12);
  for (auto [img, first] :
       {std::pair<Bytes*, std::uint32_t>{&boot, 0}, {&locked, 8}, {&unlocked, 198}, {&mgmt, 1000}}) {
    SCOPED_TRACE(first);
    ASSERT_TRUE(Program(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(WindowOf(*img, first))) << Error();
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(HoldsBlock(1, 0, boot, 0));
  EXPECT_TRUE(HoldsBlock(1, 2, boot, 1));
  EXPECT_TRUE(HoldsBlock(1, 3, boot, 2));
  EXPECT_TRUE(HoldsBlock(2, 2, boot, 2));
  EXPECT_TRUE(HoldsBlock(2, 1021, locked, 1));
  EXPECT_TRUE(HoldsBlock(3, 1004, unlocked, 2));
  EXPECT_TRUE(HoldsBlock(4, 9, locked, 1));
  // DUT 3: LPCB 1 1,022 names LPCB 2 (1,021); DUT 4: UPCB 1 1,003 names UPCB 2 (1,004).
  const Bytes lp = DevPage(3, 1022, 0), u1 = DevPage(4, 1003, 0);
  EXPECT_EQ(At(lp, 0, 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0xFD, 0x03}));
  EXPECT_EQ(At(lp, 1024, 20), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x00, 0x01, 0x00, 1, 0, 0, 0,
                                     1, 0, 0, 0}));
  EXPECT_EQ(At(u1, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEC, 0x03}));
  const Bytes lmap = DevPage(2, 1023, 1);
  EXPECT_EQ(At(lmap, 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 9, 0, 21, 0, 0xFF}));
  EXPECT_EQ(At(lmap, 1024, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(Erased(1, 4));  // the boot area's unused blocks are not programmed
  Bytes out(3 * kBlockBytes, 0xAA);
  ASSERT_TRUE(Read(WindowOf(out, 0))) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, boot);
}

// The GBBM 2.2 schemes on this device: six management blocks per socket after the image's
// 1,000 blocks, with bad blocks in the locked and unlocked areas, the RBA and at the device's end.
class Gbbm22Job : public GbbmJob {
 protected:
  void Keys22() {
    host.SetValue("UBA area: Start block", 0);
    host.SetValue("Unlocked area: Start block", 100);
    host.SetValue("RBA area: Start block", 1000);
    host.SetValue("RBA area: Number of blocks", 24);
    host.SetValue("NumOfPartEntry", 2);
    for (std::uint32_t n : {1u, 2u}) {
      const std::string k = "Partition " + std::to_string(n) + " ";
      host.SetValue(k + "ID", 0x10 + n);
      host.SetValue(k + "Attribute", 0x20 + n);
      host.SetValue(k + "Start", 0x30 + n);
      host.SetValue(k + "Length", 0x40 + n);
    }
    host.SetValue("EPIAID", 0xA1B2C3D4);
    host.SetValue("EPIASize", 4096);
    host.SetString("EPIAInf1", "AMAX-EPIA");
  }
  // The piece's code bytes 8-10 against the complement of the sector's 3-byte code.
  static bool CodesHold(const Bytes& page) {
    for (int s = 0; s < 4; ++s) {
      Bytes want = gbbm::Ecc3Reference(page.data() + 512 * s);
      for (auto& b : want) b = static_cast<std::uint8_t>(~b);
      if (At(page, 2048 + 16 * s + 8, 3) != want) return false;
    }
    return true;
  }
  void RunJob(std::uint32_t id) {
    Keys22();
    FactoryBad({{{5}, {200}, {1001, 1023}, {6, 201}}});
    ASSERT_TRUE(Start(id)) << Error();
    Bytes locked = MakeImage(8, 1), unlocked = MakeImage(4, 2), mgmt = MakeImage(6, 3);
    ose::sim::debug_clear();
    for (auto [img, first] : {std::pair<Bytes*, std::uint32_t>{&locked, 0}, {&unlocked, 198}, {&mgmt, 1000}}) {
      SCOPED_TRACE(first);
      ASSERT_TRUE(Program(WindowOf(*img, first))) << Error();
      EXPECT_EQ(result, 0);
      ASSERT_TRUE(Verify(WindowOf(*img, first))) << Error();
      EXPECT_EQ(result, 0);
    }
    // Only AMAX rebuilds its pages (here: at the program and the verify of logical block 0).
    EXPECT_EQ(DebugHas(" m_first_UPCB_blk[2] = 1003 m_first_LPCB_blk[2] = 1022\n"), id == 112);
    // Replacements: locked blocks below LPCB 2, unlocked ones above UPCB 2.
    EXPECT_TRUE(HoldsBlock(1, 1021, locked, 5));
    EXPECT_TRUE(HoldsBlock(4, 1021, locked, 6));
    EXPECT_TRUE(HoldsBlock(2, 1004, unlocked, 2));
    EXPECT_TRUE(HoldsBlock(4, 1004, unlocked, 3));
    EXPECT_TRUE(HoldsBlock(3, 5, locked, 5));
    EXPECT_TRUE(HoldsBlock(3, 200, unlocked, 2));
    // DUT 3: lead blocks 1,000 and 1,002, UPCB 1 1,003, UPCB 2 1,004, LPCB 1 1,022, LPCB 2 1,021.
    const Bytes u1 = DevPage(3, 1003, 0), u2 = DevPage(3, 1004, 0), lp = DevPage(3, 1022, 0);
    EXPECT_EQ(At(u1, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEC, 0x03}));
    EXPECT_EQ(At(u1, 512, 12), At(u1, 0, 12));
    EXPECT_EQ(At(u1, 1024, 18), (Bytes{0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x10, 0x00, 0x00, 'A', 'M', 'A', 'X', '-', 'E',
                                       'P', 'I', 'A', 0x00}));
    EXPECT_EQ(At(u2, 0, 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEB, 0x03}));
    EXPECT_EQ(At(lp, 0, 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0xFD, 0x03}));
    EXPECT_EQ(At(lp, 1024, 48), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0,
                                       0x11, 0, 0, 0, 0x21, 0, 0, 0, 0x31, 0, 0, 0, 0x41, 0, 0, 0,
                                       0x12, 0, 0, 0, 0x22, 0, 0, 0, 0x32, 0, 0, 0, 0x42, 0, 0, 0}));
    EXPECT_EQ(At(lp, 1536, 48), At(lp, 1024, 48));
    for (const Bytes* p : {&u1, &u2, &lp}) EXPECT_TRUE(CodesHold(*p));
    for (std::uint32_t blk : {1000u, 1002u, 1021u})
      for (std::uint32_t page : {0u, 1u, 63u}) EXPECT_EQ(DevPage(3, blk, page), Bytes(kPageBytes, 0xFF)) << blk;
    EXPECT_EQ(DevPage(3, 1003, 2), Bytes(kPageBytes, 0xFF));
    // Maps: DUT 1's locked map in its LPCB 1 (1,023), DUT 2's unlocked map in UPCB 1 and 2.
    const Bytes lmap = DevPage(1, 1023, 1);
    EXPECT_EQ(At(lmap, 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x15, 0x00, 0xFF}));
    EXPECT_EQ(At(lmap, 512, 9), At(lmap, 0, 9));
    EXPECT_EQ(At(lmap, 1024, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(CodesHold(lmap));
    for (std::uint32_t blk : {1002u, 1003u}) {
      const Bytes umap = DevPage(2, blk, 1);
      EXPECT_EQ(At(umap, 0, 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x04, 0x00, 0xFF}));
      EXPECT_EQ(At(umap, 2048, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
    }
    // A read returns the image blocks of the read socket (DUT 1), the replaced one included.
    Bytes out(8 * kBlockBytes, 0xAA);
    ASSERT_TRUE(Read(WindowOf(out, 0))) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, locked);
  }
};

TEST_F(Gbbm22Job, SmdProgramsVerifiesAndReadsWithBadBlocksInEveryArea) { RunJob(95); }

TEST_F(Gbbm22Job, AmaxProgramsVerifiesAndReadsWithBadBlocksInEveryArea) { RunJob(112); }

}  // namespace
