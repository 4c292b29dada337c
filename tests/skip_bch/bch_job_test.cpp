// The BCH skip schemes end to end: StdNand built from this device's records on four simulated
// sockets with factory bad blocks, power-up (the table schemes reading their tables back from
// new and programmed devices), program and verify of an image; the devices' pages are checked
// against the layouts worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "frame/AlgorithmTypes.h"
#include "skip_bch/bch_layout_check.h"
#include "support/job_bench.h"

namespace {

using jobbench::BadBlocks;
using jobbench::Bytes;
using jobbench::GoodBlock;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

class BchJobTest : public jobbench::JobBench {
 protected:
  // Program and verify of the whole image; the host holds it too (pre-programmed blocks
  // are fetched from it).
  bool ProgramAndVerify(Bytes& img) {
    host.SetImage(img);
    if (!Program(img) || result != 0) return false;
    return Verify(img) && result == 0;
  }
  // A new algorithm object on the same devices, as a new job would have it.
  void Restart() {
    Destroy();
    LM_Phapi::StaticInit();
    StdNand::ModuleStateReset();
    host.ClearFailReports();
    host.ClearEventLog();
    host.SetActiveDuts(0xF);
  }
};

// ---- Skip With Block0 BBT ----

TEST_F(BchJobTest, Block0TableAndTheImageFromBlockFive) {
  const BadBlocks bad = {{{7, 300}, {2, 3, 6}, {}, {1, 2, 3, 4, 9}}};
  FactoryBad(bad);
  ASSERT_TRUE(Start(307)) << Error();
  // DUT 4 has blocks 1 to 4 bad: it fails at power-up and takes no part.
  const std::vector<host::FailRecord> fails = {{AlgorithmTypes::READ, 0x8, 0, 1}};
  EXPECT_EQ(host.FailReports(), fails);
  Bytes img = MakeImage(10, 307);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error() << " result " << result;
  EXPECT_EQ(host.FailReports(), fails);

  std::mt19937 rng(7);
  const skipbch::BchCode code{13, BCH_POLY_GF13, 8, ecc_test::BitOrder::kLsbFirst};
  for (int dut = 1; dut <= 3; ++dut) {
    SCOPED_TRACE(testing::Message() << "DUT " << dut);
    const Bytes table = DevPage(dut, 0, 0);
    const Bytes image = ImagePage(img, 0, 0);
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 12, image.begin()));
    auto stream = [&](std::uint32_t k) { return table[12 + (k / 512) * 525 + k % 512]; };
    EXPECT_EQ(stream(24), bad[dut - 1].size());
    for (std::uint32_t b = 0; b < 1024; ++b) {
      const bool is_bad = std::count(bad[dut - 1].begin(), bad[dut - 1].end(), b) != 0;
      ASSERT_EQ(stream(28 + b), is_bad ? 0xA5 : 0xFF) << "block " << b;
    }
    EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, table.data(), 524, table.data() + 524, rng, 1));
    for (std::uint32_t s = 1; s < 4; ++s)
      EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, table.data() + 12 + 525 * s, 512,
                                                  table.data() + 12 + 525 * s + 512, rng, 1));
    EXPECT_EQ(DevPage(dut, 0, 1), ImagePage(img, 0, 1));
    for (std::uint32_t l = 1; l < 10; ++l) {
      const std::uint32_t phys = GoodBlock(bad[dut - 1], 5, l - 1);
      for (std::uint32_t page : {0u, 63u}) ASSERT_EQ(DevPage(dut, phys, page), ImagePage(img, l, page)) << l;
    }
    for (std::uint32_t b = 1; b <= 4; ++b) {
      if (std::count(bad[dut - 1].begin(), bad[dut - 1].end(), b) == 0) {
        EXPECT_TRUE(Erased(dut, b)) << b;
      }
    }
  }
  EXPECT_TRUE(Erased(4, 0));
}

TEST_F(BchJobTest, Block0SocketWithoutRoomFromBlockFiveFailsAtPowerUp) {
  std::vector<std::uint32_t> many;
  for (std::uint32_t b = 100; b < 117; ++b) many.push_back(b);  // 17: too many from block 5 on
  const BadBlocks bad = {{{}, many, {}, {}}};
  FactoryBad(bad);
  ASSERT_TRUE(Start(307)) << Error();
  EXPECT_TRUE(LogHas("Not enough good blocks from block 5 on Skt3, need:1003 blocks, have:1002"));
  const std::vector<host::FailRecord> fails = {{AlgorithmTypes::READ, 0x2, 0, 1}};
  EXPECT_EQ(host.FailReports(), fails);
  Bytes img = MakeImage(8, 308);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  EXPECT_EQ(host.FailReports(), fails);
  EXPECT_EQ(DevPage(1, 7, 0), ImagePage(img, 3, 0));
  EXPECT_TRUE(Erased(2, 0));
}

// ---- Skip SNS ----

TEST_F(BchJobTest, SnsAreaProgrammedWithItsEcc) {
  for (int n = 1; n <= 8; ++n) {
    host.SetValue("SNS Partition " + std::to_string(n) + " Start", n == 1 ? 0x20000 : 0xFFFFFFFF);
    host.SetValue("SNS Partition " + std::to_string(n) + " Size", n == 1 ? 0x800 : 0);
  }
  const BadBlocks bad = {{{1}, {}, {}, {}}};
  FactoryBad(bad);
  ASSERT_TRUE(Start(269)) << Error();
  Bytes img = MakeImage(4, 269);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  for (int dut : {1, 2}) {
    const std::uint32_t block = dut == 1 ? 2 : 1;  // logical 1
    for (std::uint32_t page : {0u, 1u, 2u}) {
      const Bytes got = DevPage(dut, block, page);
      Bytes want = ImagePage(img, 1, page);
      if (page < 2) {
        for (std::uint32_t u = 0; u < 2; ++u) {
          std::uint8_t* area = want.data() + u * 1056 + 1024;
          std::memset(area, 0xFF, 32);
          BchSnsEncode(want.data() + u * 1056, area, area + 9);
        }
      }
      EXPECT_EQ(got, want) << "DUT " << dut << " page " << page;
    }
  }
}

// ---- ST Skip Bad Blocks ----
// With at most 1,000 bad blocks the image needs only 26 blocks: 24 ordinary ones, then the
// logical blocks of the mirror (24) and the main table (25).

class StJobTest : public BchJobTest {
 protected:
  void SetUp() override {
    BchJobTest::SetUp();
    params.blk_bad_max = 1000;
    host.SetValue("bad block detection", 2);
  }
  // The table page the scheme writes for these bad blocks.
  static Bytes TablePage(const std::vector<std::uint32_t>& bad) {
    Bytes t(2048, 0xFF);
    for (std::uint32_t b : bad) t[b / 4] = static_cast<std::uint8_t>(t[b / 4] & ~(3u << (2 * (b % 4))));
    Bytes page(kPageBytes, 0xFF);
    for (std::uint32_t u = 0; u < 2; ++u) {
      std::copy(t.begin() + 1024 * u, t.begin() + 1024 * (u + 1), page.begin() + 1056 * u);
      BchStEncode(t.data() + 1024 * u, page.data() + 1056 * u + 1024);
    }
    return page;
  }
  void ExpectTables(int dut, const std::vector<std::uint32_t>& bad, std::uint32_t main, std::uint32_t mirror) {
    SCOPED_TRACE(testing::Message() << "DUT " << dut);
    EXPECT_EQ(DevPage(dut, main, 0), TablePage(bad));
    EXPECT_EQ(DevPage(dut, mirror, 0), TablePage(bad));
    const Bytes main_sig = DevPage(dut, main, 63);
    const Bytes mirror_sig = DevPage(dut, mirror, 63);
    EXPECT_EQ(std::string(main_sig.begin(), main_sig.begin() + 4), "Bbt0");
    EXPECT_EQ(std::string(mirror_sig.begin(), mirror_sig.begin() + 4), "1tbB");
    EXPECT_EQ(std::string(main_sig.begin() + 20, main_sig.begin() + 58), "STMicroelectronics U-Boot (stm24_0120)");
    EXPECT_EQ(main_sig[2111], 0x30);
    for (std::uint32_t page = 1; page < 63; ++page) {
      ASSERT_TRUE(dev[dut - 1]->PageErased(main, page)) << page;
      ASSERT_TRUE(dev[dut - 1]->PageErased(mirror, page)) << page;
    }
  }
};

TEST_F(StJobTest, NewDevicesGetTheTablesThenAreReadBackAsProgrammed) {
  const BadBlocks bad = {{{5, 1023}, {1022}, {}, {10, 1021, 1023}}};
  FactoryBad(bad);
  ASSERT_TRUE(Start(285)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  Bytes img = MakeImage(26, 285);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error() << " result " << result;
  EXPECT_TRUE(host.FailReports().empty());
  ExpectTables(1, bad[0], 1022, 1021);
  ExpectTables(2, bad[1], 1023, 1021);
  ExpectTables(3, bad[2], 1023, 1022);
  ExpectTables(4, bad[3], 1022, 1020);
  for (int dut = 1; dut <= 4; ++dut)
    for (std::uint32_t l = 0; l < 24; ++l)
      ASSERT_EQ(DevPage(dut, GoodBlock(bad[dut - 1], 0, l), 1), ImagePage(img, l, 1)) << "DUT " << dut << " " << l;

  // The same devices again: their bad blocks come from the tables. DUT 3's table gets a block
  // 7 the device does not mark: the image then skips it there.
  Bytes t = TablePage({7});
  Bytes merged = DevPage(3, 1023, 0);
  merged[1] = static_cast<std::uint8_t>(merged[1] & t[1]);
  dev[2]->PageWrite(1023, 0, merged.data());
  Restart();
  ASSERT_TRUE(Start(285)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_TRUE(LogHas("Skt2 bad blocks= < 1> 7,")) << ::testing::PrintToString(host.EventLog());
  EXPECT_TRUE(LogHas("Skt4 bad blocks= < 2> 5, 1023,"));
  ASSERT_TRUE(Run([&] { return alg->Erase(); }) && result == 0) << Error();
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  EXPECT_EQ(DevPage(3, 8, 1), ImagePage(img, 7, 1));
}

TEST_F(StJobTest, MixedNewAndProgrammedDevicesFailTheProgrammedOnes) {
  ASSERT_TRUE(Start(285)) << Error();
  Bytes img = MakeImage(26, 286);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  Restart();
  dev[1]->EraseAll();  // DUT 2 new
  dev[3]->EraseAll();  // DUT 4 new
  ASSERT_TRUE(Start(285)) << Error();
  EXPECT_TRUE(LogHas("BYTE 5 will to disable re-program ones\n"));
  const std::vector<host::FailRecord> fails = {{AlgorithmTypes::PROGRAM, 0x5, 0, 1}};
  EXPECT_EQ(host.FailReports(), fails);
  EXPECT_EQ(host.ActiveDuts(), 0xAu);
}

// ---- Skip BBT With 7ByteECC ----

class Bbt7JobTest : public BchJobTest {
 protected:
  void SetUp() override {
    BchJobTest::SetUp();
    host.SetValue("bad block detection", 2);
  }
  // An image whose boot page names its list and whose list pages are erased but for the list
  // mark.
  static Bytes Image7(unsigned seed) {
    Bytes img = MakeImage(8, seed);
    img[512] = 0xC9;
    for (std::uint32_t l : {2u, 3u}) {
      std::memset(img.data() + l * kBlockBytes, 0xFF, kPageBytes);
      img[l * kBlockBytes + 512] = 0xBB;
      img[l * kBlockBytes + 513] = 0xFF;
    }
    return img;
  }
};

TEST_F(Bbt7JobTest, BootAndListPagesThenTheListReadBack) {
  const BadBlocks bad = {{{2, 300}, {}, {1, 9}, {}}};
  FactoryBad(bad);
  ASSERT_TRUE(Start(305)) << Error();
  Bytes img = Image7(305);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error() << " result " << result;
  EXPECT_TRUE(host.FailReports().empty());

  std::mt19937 rng(5);
  const skipbch::BchCode code{13, BCH_POLY_GF13, 4, ecc_test::BitOrder::kMsbFirst};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(testing::Message() << "DUT " << dut);
    const auto& b = bad[dut - 1];
    const std::uint32_t l1 = GoodBlock(b, 0, 1), l2 = GoodBlock(b, 0, 2), l3 = GoodBlock(b, 0, 3);
    for (std::uint32_t page : {0u, 7u, 8u}) {
      const Bytes boot = DevPage(dut, GoodBlock(b, 0, 0), page);
      if (page < 8) {
        EXPECT_EQ(boot[514] | boot[515] << 8 | boot[516] << 16, static_cast<int>(l1 * 64));
      }
      EXPECT_EQ(boot[517], l2);
      EXPECT_EQ(boot[518], l3);
      EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, boot.data(), 520, boot.data() + 520, rng, 1));
      // Block 1: its own image with the same blocks and block 0's ECC.
      Bytes copy = ImagePage(img, 1, page);
      std::copy(boot.begin() + (page < 8 ? 514 : 517), boot.begin() + 519, copy.begin() + (page < 8 ? 514 : 517));
      std::copy(boot.begin() + 520, boot.begin() + 527, copy.begin() + 520);
      EXPECT_EQ(DevPage(dut, l1, page), copy) << "page " << page;
    }
    const Bytes list = DevPage(dut, l2, 0);
    std::vector<std::uint32_t> listed;
    for (std::size_t k = 0; list[2 * k] != 0xFF || list[2 * k + 1] != 0xFF; ++k)
      listed.push_back(list[2 * k] | list[2 * k + 1] << 8);
    EXPECT_EQ(listed, b);
    EXPECT_EQ(list[514] | list[515] << 8, static_cast<int>(l3));
    EXPECT_EQ(DevPage(dut, l3, 0)[514], l2);
    EXPECT_EQ(DevPage(dut, GoodBlock(b, 0, 5), 0), ImagePage(img, 5, 0));
  }

  // Again: the lists give the bad blocks; DUT 2's list gets block 6 added.
  Bytes list = DevPage(2, 2, 0);
  list[0] = 6;
  list[1] = 0;
  dev[1]->PageWrite(2, 0, list.data());
  Restart();
  ASSERT_TRUE(Start(305)) << Error();
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 1> 6,")) << ::testing::PrintToString(host.EventLog());
  EXPECT_TRUE(LogHas("Skt2 bad blocks= < 2> 1, 9,"));
  ASSERT_TRUE(Run([&] { return alg->Erase(); }) && result == 0) << Error();
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  EXPECT_EQ(DevPage(2, 7, 0), ImagePage(img, 6, 0));
}

TEST_F(Bbt7JobTest, NewAndProgrammedDevicesTogetherEndThePowerUp) {
  ASSERT_TRUE(Start(305)) << Error();
  Bytes img = Image7(306);
  ASSERT_TRUE(ProgramAndVerify(img)) << Error();
  Restart();
  dev[0]->EraseAll();
  EXPECT_FALSE(Start(305));
  ASSERT_TRUE(host.JobError());
  EXPECT_EQ(host.JobError()->code, 553u);
  EXPECT_EQ(host.JobError()->message, "Can not put new device and programmed device together!\n");
  EXPECT_TRUE(LogHas("Can not put new device and programmed device together!\n"));
}

}  // namespace
