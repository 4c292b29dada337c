// The schemes of this folder end to end: StdNand on four simulated sockets with bad blocks,
// power-up (the page check of "Skip MTK8636" on the devices' own bytes), program and verify of
// image windows, a read job of "BBM_ReadBack" and the scheme-style erase of the MTK writer;
// the devices' pages are compared with the layouts worked out here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bbm/ecc/HammingEcc.h"
#include "bbm/skip/BBMgr_Skip_MX31.h"
#include "support/dps_image.h"
#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::MakeImage;

std::uint32_t Le32(const Bytes& p, std::size_t off) {
  return p[off] | std::uint32_t{p[off + 1]} << 8 | std::uint32_t{p[off + 2]} << 16 | std::uint32_t{p[off + 3]} << 24;
}
void PutLe32(Bytes& p, std::size_t off, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[off + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

class SkipEccJob : public jobbench::JobBench {
 protected:
  SkipEccJob() { check_host_buffers = false; }
};

TEST_F(SkipEccJob, Mtk8636FindsBadBlocksByItsPageCheckAndSkipsThem) {
  Bytes page(kPageBytes, 0xFF);
  page[1025] = 0x00;
  dev[1]->PageWrite(5, 1, page.data());  // DUT 2: block 5, page 1, byte 1,025
  page[1025] = 0xFF;
  page[1024] = 0x0F;
  dev[0]->PageWrite(9, 0, page.data());  // DUT 1: not 0x00, not a mark
  page[1024] = 0x00;
  dev[3]->PageWrite(12, 0, page.data());    // DUT 4: block 12, page 0, byte 1,024
  host.SetValue("bad block detection", 1);  // detection by the scheme's own style
  ASSERT_TRUE(Start(290)) << Error();
  EXPECT_TRUE(LogHas("Skt4 bad blocks= < 0>"));
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 1> 5,"));
  EXPECT_TRUE(LogHas("Skt1 bad blocks= < 1> 12,"));

  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  Bytes img = MakeImage(16, 290);
  ASSERT_TRUE(Program(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  for (std::uint32_t l : {4u, 5u, 9u, 12u, 15u}) {
    SCOPED_TRACE(l);
    EXPECT_EQ(DevPage(1, l, 3), ImagePage(img, l, 3));
    EXPECT_EQ(DevPage(2, l < 5 ? l : l + 1, 3), ImagePage(img, l, 3));
    EXPECT_EQ(DevPage(4, l < 12 ? l : l + 1, 3), ImagePage(img, l, 3));
  }
  EXPECT_EQ(dev[1]->Byte(5, 1, 1025), 0x00);  // the bad block is left alone
}

// An image file holding `bytes` at logical block `block`, sparse before it.
std::string SparseImage(const Bytes& bytes, std::uint32_t block) {
  static int serial = 0;
  const std::string path =
      testing::TempDir() + "skip_ecc_job_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".bin";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.seekp(static_cast<std::streamoff>(std::uint64_t{block} * kBlockBytes));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST_F(SkipEccJob, Mx31ReservedBlocksCarryEachSocketsDpsStructure) {
  Bytes img = MakeImage(4, 134);  // logical blocks 1,020 to 1,023
  dpsimage::StructureInit(img.data(), 16);
  PutLe32(img, BBMgr_Skip_MX31::DpsEntryOffset(2) + 4, 0);
  PutLe32(img, BBMgr_Skip_MX31::DpsEntryOffset(2) + 8, 1023);
  const std::string path = SparseImage(img, 1020);
  host.SetImageFile(path);
  FactoryBad({{{1023}, {}, {1021}, {}}});
  ASSERT_TRUE(Start(134)) << Error();
  ASSERT_TRUE(Program(WindowOf(img, 1020))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 1020))) << Error();
  EXPECT_EQ(result, 0);
  // Physical blocks of logical 1,020 to 1,023 per socket.
  const std::uint32_t where[4][4] = {
      {1019, 1020, 1021, 1022}, {1020, 1021, 1022, 1023}, {1019, 1020, 1022, 1023}, {1020, 1021, 1022, 1023}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    for (std::uint32_t n = 0; n < 4; ++n) {
      const Bytes p0 = DevPage(k + 1, where[k][n], 0);
      EXPECT_EQ(Le32(p0, 0), 0x400DB1B1u);
      EXPECT_EQ(Le32(p0, 52), 1000u);
      EXPECT_EQ(Le32(p0, 68), k == 0 || k == 2 ? 1u : 0u);
      EXPECT_EQ(Le32(p0, BBMgr_Skip_MX31::DpsEntryOffset(2) + 8), where[k][3]);
      for (std::uint32_t s = 0; s < 4; ++s) {
        const int ecc = make_ecc_512byte(p0.data() + 528 * s);
        EXPECT_EQ(p0[528 * s + 518] | p0[528 * s + 519] << 8 | p0[528 * s + 520] << 16, ecc);
      }
      EXPECT_EQ(DevPage(k + 1, where[k][n], 8), ImagePage(img, n, 8));
      EXPECT_EQ(DevPage(k + 1, where[k][n], 5), ImagePage(img, 0, 5));  // the structure's pages
    }
  }
  Destroy();
  std::remove(path.c_str());
}

TEST_F(SkipEccJob, DpsTopBlocksCarryEachSocketsDpsPage) {
  Bytes img = MakeImage(4, 84);  // logical blocks 1,000 to 1,003
  for (std::uint32_t n = 0; n < 4; ++n) {
    Bytes page(img.begin() + n * kBlockBytes, img.begin() + n * kBlockBytes + kPageBytes);
    PutLe32(page, 0x34, 10);
    for (std::uint32_t i = 0; i < 15; ++i) PutLe32(page, i <= 8 ? 0x68 + 0x30 * i : 0x78 + 0x30 * i, 100 * i);
    PutLe32(page, 0x348, 1023);  // entry 15
    std::copy(page.begin(), page.end(), img.begin() + n * kBlockBytes);
  }
  // The scheme's mark map asks for spare bytes 0 and 53 both: DUT 2's blocks 50 and 1,023 carry
  // both, DUT 3's block 60 only byte 0 and is good for this layout.
  Bytes marked(kPageBytes, 0xFF);
  marked[2048] = 0x00;
  marked[2048 + 53] = 0x00;
  for (std::uint32_t blk : {50u, 1023u})
    for (std::uint32_t pg : {0u, 1u}) dev[1]->PageWrite(blk, pg, marked.data());
  dev[2]->FactoryBadSet(60, 0x00, 3);
  ASSERT_TRUE(Start(84)) << Error();
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 2> 50, 1023,"));
  EXPECT_TRUE(LogHas("Skt2 bad blocks= < 0>"));
  ASSERT_TRUE(Program(WindowOf(img, 1000))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 1000))) << Error();
  EXPECT_EQ(result, 0);
  // DUT 2: the top blocks sit on 1,019 to 1,022; its count and block words follow its list.
  for (std::uint32_t n = 0; n < 4; ++n) {
    const Bytes p = DevPage(2, 1019 + n, 0);
    EXPECT_EQ(Le32(p, 0x44), 2u);
    EXPECT_EQ(Le32(p, 0x34), 10u);
    EXPECT_EQ(Le32(p, 0x68 + 0x30), 101u);  // 100 lies past bad block 50
    EXPECT_EQ(Le32(p, 0x348), 1022u);       // entry 15 below the bad top block
    EXPECT_EQ(DevPage(2, 1019 + n, 1), ImagePage(img, n, 1));
    EXPECT_EQ(Le32(DevPage(1, 1020 + n, 0), 0x44), 0u);
  }
}

TEST_F(SkipEccJob, HccEffsBadBlockPageInBlockZero) {
  Bytes img = MakeImage(3, 166);
  FactoryBad({{{}, {}, {1, 2}, {}}});
  ASSERT_TRUE(Start(166)) << Error();
  ASSERT_TRUE(Program(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  const Bytes p = DevPage(3, 0, 63);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
  EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 14), (Bytes{0x02, 0x00, 0x01, 0x00, 0x02, 0x00}));
  EXPECT_EQ(Bytes(p.begin() + 2056, p.begin() + 2060), (Bytes{0x53, 0x74, 0x98, 0x78}));
  const Bytes clean = DevPage(1, 0, 63);
  EXPECT_EQ(Bytes(clean.begin() + 8, clean.begin() + 10), (Bytes{0x00, 0x00}));
  EXPECT_EQ(DevPage(3, 0, 62), ImagePage(img, 0, 62));
  EXPECT_EQ(DevPage(3, 3, 63), ImagePage(img, 1, 63));
}

TEST_F(SkipEccJob, SkipBbtMapAndSeggerCheckValuesInBlockZero) {
  Bytes img = MakeImage(2, 247);
  FactoryBad({{{}, {1}, {}, {}}});
  ASSERT_TRUE(Start(247)) << Error();
  ASSERT_TRUE(Program(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  const Bytes map = DevPage(2, 0, 0);
  EXPECT_EQ(Bytes(map.begin(), map.begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x03}));
  EXPECT_EQ(map[2 * 1002], 0x03);  // logical 1,002 on block 1,003; the last entry stays erased
  EXPECT_EQ(map[2 * 1002 + 1], 0xEB);
  EXPECT_EQ(map[2 * 1003], 0xFF);
  EXPECT_TRUE(dev[1]->PageErased(0, 5));
  EXPECT_EQ(DevPage(2, 2, 7), ImagePage(img, 1, 7));
  Destroy();

  // The Segger layout over the same image, on fresh devices.
  TearDown();
  SetUp();
  ASSERT_TRUE(Start(310)) << Error();
  ASSERT_TRUE(Program(WindowOf(img, 0))) << Error();
  ASSERT_TRUE(Verify(WindowOf(img, 0))) << Error();
  EXPECT_EQ(result, 0);
  const Bytes p = DevPage(4, 0, 9);
  const Bytes src = ImagePage(img, 0, 9);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 2048), Bytes(src.begin(), src.begin() + 2048));
  EXPECT_NE(Bytes(p.begin() + 2048, p.end()), Bytes(src.begin() + 2048, src.end()));
  EXPECT_EQ(p[2048 + 13], src[2048 + 12]);  // sector 0's group keeps the image's byte 12 at 13
  EXPECT_EQ(DevPage(4, 1, 9), ImagePage(img, 1, 9));
}

TEST_F(SkipEccJob, Mtk6516RemarkBlockProgrammedAndErasedThroughTheScheme) {
  Bytes img = MakeImage(1, 238);  // logical block 1,004, the re-mark block
  FactoryBad({{{7, 300}, {}, {}, {}}});
  ASSERT_TRUE(Start(238)) << Error();
  ASSERT_TRUE(Program(WindowOf(img, 1004))) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(WindowOf(img, 1004))) << Error();
  EXPECT_EQ(result, 0);
  const std::string text = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const Bytes p0 = DevPage(k, 1023, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p0.data())), text);
    EXPECT_EQ(p0[2096], 0x00);
    EXPECT_EQ(DevPage(k, 1023, 60), p0);
    EXPECT_TRUE(dev[k - 1]->PageErased(1023, 2));
  }
  const Bytes list = DevPage(1, 1023, 63);
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 8), (Bytes{0, 0, 0, 7, 0, 0, 1, 0x2C}));
  EXPECT_EQ(DevPage(2, 1023, 63), Bytes(kPageBytes, 0));

  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(dev[k - 1]->PageErased(1023, 0)) << k;
  EXPECT_TRUE(dev[0]->IsFactoryBad(7));
  EXPECT_EQ(dev[0]->Byte(7, 0, 2048), 0x00);  // a bad block keeps its mark
}

TEST_F(SkipEccJob, ReadBackReadsTheMovedRangeAndLeavesBadBlocksOut) {
  for (std::uint32_t b = 100; b < 104; ++b) {
    Bytes page(kPageBytes, 0xFF);  // an erased spare area: no bad-block mark
    std::fill(page.begin(), page.begin() + 2048, static_cast<std::uint8_t>(b));
    for (std::uint32_t pg = 0; pg < 64; ++pg) dev[0]->PageWrite(b, pg, page.data());
  }
  FactoryBad({{{102}, {}, {}, {}}});
  host.SetValue("BBM RB: Move Read Blocks", 1);
  host.SetValue("BBM RB: Read Chip Blocks From", 100);
  host.SetValue("BBM RB: Total Read Blocks", 4);
  host.SetActiveDuts(0x1);
  ASSERT_TRUE(Start(140)) << Error();
  Bytes out(4 * kBlockBytes, 0xAA);
  ASSERT_TRUE(Read(WindowOf(out, 0))) << Error();
  EXPECT_EQ(result, 0);
  for (std::uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const Bytes got = ImagePage(out, n, 17);
    Bytes want(kPageBytes, 0xAA);  // device block 102 is bad: its image block is not written
    if (n != 2) {
      std::fill(want.begin(), want.begin() + 2048, static_cast<std::uint8_t>(100 + n));
      std::fill(want.begin() + 2048, want.end(), 0xFF);
    }
    EXPECT_EQ(got, want);
  }
}

}  // namespace
