// "Skip_iMX51_2Kpage" end to end: StdNand on four simulated sockets with factory bad blocks
// finds them at power-up, programs and verifies the partition data through the linear skip and
// the two table pages on each socket's two highest good blocks; the devices' pages are compared
// with the layout worked out here.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
#include "partition_qmp21/partition_job_fixture.h"
#include "skip_imx51/imx51_util.h"

namespace {

using partjob::BadBlocks;
using partjob::kBlockBytes;
using partjob::kPageBytes;
using partjob::Page;
using K2 = BBMgr_Skip_iMX51_2Kpage;

constexpr std::uint32_t kB = 64 * 2048;  // main-data bytes per block
constexpr std::uint32_t kDataBlocks = 40;

class Imx51Job : public partjob::PartitionJob {
 protected:
  // A window of image blocks `first` on, held in `img`.
  static ImagePageInfo WindowAt(std::vector<std::uint8_t>& img, std::uint32_t first) {
    ImagePageInfo w = WindowOf(img);
    w.beg_addr = first * kBlockBytes;
    w.beg_addr64 = std::uint64_t{first} * kBlockBytes;
    w.beg_sector = first;
    return w;
  }
  int Run(int op, std::vector<std::uint8_t>& img, std::uint32_t first) {
    int r = -1;
    ImagePageInfo w = WindowAt(img, first);
    host_.SetCurrentOp(op == 3 ? 3 : 10);
    EXPECT_TRUE(host_.Call([&] { r = op == 3 ? alg_->Program(w) : alg_->Verify(w); })) << Error();
    return r;
  }
  // The two-bit table page expected for a socket's bad blocks.
  static Page TablePage(const std::vector<std::uint32_t>& bad, bool main) {
    Page p(kPageBytes, 0xFF);
    for (std::uint32_t b : bad) p[b / 4] = static_cast<std::uint8_t>(p[b / 4] & ~(3u << (2 * (b % 4))));
    const char* sig = main ? "Bbt0" : "1tbB";
    std::copy(sig, sig + 4, p.begin() + 512);
    p[516] = 0x01;
    K2::ECC_Skip_iMX51_8BYTE(p.data(), p.data() + 520);
    return p;
  }
  // The (n + 1)-th block from the device end not in `bad`.
  static std::uint32_t TopGood(const std::vector<std::uint32_t>& bad, std::uint32_t n) {
    const std::set<std::uint32_t> s(bad.begin(), bad.end());
    for (std::uint32_t b = 1023;; --b)
      if (s.count(b) == 0 && n-- == 0) return b;
  }
};

TEST_F(Imx51Job, DataAndTablePagesOnFourSockets) {
  const BadBlocks bad = {{{1023}, {4, 5, 6}, {}, {2, 600, 1021, 1022}}};
  FactoryBad(bad);
  Set("SMP Partition Number", 1);
  Set("SMP Partition 1 Start", 0);
  Set("SMP Partition 1 End", 512 * kB - 1);
  Set("SMP Partition 1 Length", kDataBlocks * kB);
  ASSERT_TRUE(Start(197)) << Error();

  auto data = MakeImage(kDataBlocks, 51);
  auto top = MakeImage(2, 52);
  EXPECT_EQ(Run(3, data, 0), 0);
  EXPECT_EQ(Run(3, top, 1022), 0);
  EXPECT_EQ(Run(10, data, 0), 0);
  EXPECT_EQ(Run(10, top, 1022), 0);
  EXPECT_TRUE(host_.FailReports().empty());

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const auto& b = bad[static_cast<std::size_t>(dut - 1)];
    partjob::Placement where;
    partjob::PlaceSkipping(where, 0, kDataBlocks, 0, b);
    ExpectPlacement(dut, where, data);
    const std::uint32_t main = TopGood(b, 0), mirror = TopGood(b, 1);
    EXPECT_EQ(DevPage(dut, main, 0), TablePage(b, true));
    EXPECT_EQ(DevPage(dut, mirror, 0), TablePage(b, false));
    const Page dev_main = DevPage(dut, main, 0);
    EXPECT_TRUE(imx51test::SectorClean(dev_main.data(), 520, dev_main.data() + 520, 8, 4));
    // The rest of the table blocks is the image's.
    for (std::uint32_t p : {1u, 63u}) {
      EXPECT_EQ(DevPage(dut, main, p), ImagePage(top, 1, p));
      EXPECT_EQ(DevPage(dut, mirror, p), ImagePage(top, 0, p));
    }
  }
  // Nothing else was programmed past the data: the blocks between stay erased.
  for (std::uint32_t blk : {50u, 500u, 1003u, 1019u}) EXPECT_TRUE(Erased(3, blk)) << blk;
}

}  // namespace
