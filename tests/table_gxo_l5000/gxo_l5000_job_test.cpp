// BBM GXO and the L5000 table scheme end to end through nandjob and the module: a job per
// scheme programs, verifies and reads back four sockets with bad blocks; the device files then
// hold the partition data, the replacements and the table pages byte for byte.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_gxo_l5000/gxo_ref.h"
#include "table_gxo_l5000/l5000_ref.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Job(const std::string& features, const std::vector<std::vector<std::uint32_t>>& bad) {
  std::string t = "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", "
                  "\"read\", \"powerdown\"]\nengine = \"standard\"\n\n[features]\n" +
                  features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    for (std::size_t i = 0; i < bad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(bad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

std::string Key(const std::string& key, std::uint32_t value) {
  return "\"" + key + "\" = " + std::to_string(value) + "\n";
}

class TableSchemeJob : public NandjobRun {
 protected:
  // Runs the job; the image of `blocks` blocks is left in img_.
  void RunJob(std::uint32_t blocks, std::uint32_t seed, const std::string& features,
              const std::vector<std::vector<std::uint32_t>>& bad) {
    const std::uint32_t pages = blocks * kImagePagesPerBlock;
    WriteImage("image.img", pages, seed);
    img_ = GenerateImage(pages, seed);
    WriteJob("job.toml", Job(features, bad));
    out_ = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out_.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
  }
  fs::path Dev(int dut) const { return out_ / ("dut" + std::to_string(dut) + ".nand"); }
  // The read step's image of logical block l (DUT 1's).
  void ExpectRead(const std::vector<std::uint32_t>& blocks) const {
    const std::string read = Slurp(out_ / "read.bin");
    for (std::uint32_t l : blocks) {
      const std::size_t at = std::size_t{l} * kImageBlockBytes;
      ASSERT_GE(read.size(), at + kImageBlockBytes) << l;
      EXPECT_EQ(std::memcmp(read.data() + at, img_.data() + at, kImageBlockBytes), 0) << l;
    }
  }
  std::vector<std::uint8_t> img_;
  fs::path out_;
};

// MB [0, 3] with 2 data blocks, IPL [4, 7], SO [8, 15], RO [16, 19], the SBT partition
// [20, 27] and a last partition [28, 39]; the image covers blocks 0 to 35.
const std::vector<gxotest::Part> kGxoParts = {{0, 3, 2, gxotest::kMB},   {4, 7, 2, 0x4950}, {8, 15, 6, gxotest::kSO},
                                              {16, 19, 3, gxotest::kRO}, {20, 27, 0, 0x5342}, {28, 39, 8, 0}};
// DUT 1: 9 replaced by 20; DUT 2: an MB block skipped; DUT 4: 17 replaced by 20, a bad SBT
// block and a skipped block of the last partition.
const std::vector<std::vector<std::uint32_t>> kGxoBad = {{9}, {1}, {}, {17, 21, 30}};

TEST_F(TableSchemeJob, GxoProgramsTheTablePagesAndTheReplacements) {
  std::string f = Key("Bad block handling type", 300);
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const gxotest::Part p = n <= kGxoParts.size() ? kGxoParts[n - 1] : gxotest::Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string base = "GXO Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", p.start) + Key(base + "End", p.end) + Key(base + "Size", p.size) + Key(base + "ID", p.id);
  }
  ASSERT_NO_FATAL_FAILURE(RunJob(36, 300, f, kGxoBad));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::vector<std::uint32_t>& bad = kGxoBad[dut - 1];
    const auto map = gxotest::RefMap(kGxoParts, bad);
    const Bytes table = gxotest::RefPage(gxotest::RefTables(kGxoParts, bad));
    for (std::uint32_t l : {0u, 1u}) {
      EXPECT_EQ(DevicePage(Dev(dut), map.at(l), 0), table) << l;
      EXPECT_EQ(DevicePage(Dev(dut), map.at(l), 1), Bytes(kImagePageBytes, 0xFF)) << l;
    }
    for (std::uint32_t l : {4u, 5u, 8u, 9u, 13u, 16u, 17u, 18u, 28u, 29u, 35u})
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(Dev(dut), map.at(l), pg), ImagePage(img_, l, pg)) << l;
  }
  EXPECT_EQ(gxotest::RefMap(kGxoParts, kGxoBad[0]).at(9), 20u);
  EXPECT_EQ(gxotest::RefMap(kGxoParts, kGxoBad[3]).at(17), 20u);
  ExpectRead({4, 9, 17, 30});
}

// SMP partitions in blocks: [0, 4] with 3 data blocks, [5, 14] with 6, [15, 24] with 5. The
// table block is programmed from the image's last block, so the image covers the device.
const std::vector<std::vector<std::uint32_t>> kL5000Bad = {{1}, {6, 1023}, {}, {16, 1021, 1022}};

TEST_F(TableSchemeJob, L5000ProgramsTheSignatureAndTablePages) {
  const std::vector<std::vector<std::uint32_t>> parts = {{0, 4, 3}, {5, 14, 6}, {15, 24, 5}};
  std::string f = Key("Bad block handling type", 117);
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const std::vector<std::uint32_t> p = n <= parts.size() ? parts[n - 1] : std::vector<std::uint32_t>(3, 0xFFFFFFFF);
    const std::string base = "SMP Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", p[0]) + Key(base + "End", p[1]) + Key(base + "Length", p[2]);
  }
  ASSERT_NO_FATAL_FAILURE(RunJob(1024, 117, f, kL5000Bad));
  const std::uint32_t table_block[4] = {1023, 1022, 1023, 1023};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::vector<std::uint32_t>& bad = kL5000Bad[dut - 1];
    EXPECT_EQ(DevicePage(Dev(dut), table_block[dut - 1], 0), l5000test::RefSignaturePage());
    EXPECT_EQ(DevicePage(Dev(dut), table_block[dut - 1], 1), l5000test::RefTablePage(bad));
    EXPECT_EQ(DevicePage(Dev(dut), table_block[dut - 1], 2), ImagePage(img_, 1023, 2)) << "the image's page";
    // The data blocks, skipping bad blocks within their partitions.
    for (const auto& p : parts) {
      std::uint32_t phys = p[0];
      for (std::uint32_t l = p[0]; l < p[0] + p[2]; ++l, ++phys) {
        while (std::find(bad.begin(), bad.end(), phys) != bad.end()) ++phys;
        for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(Dev(dut), phys, pg), ImagePage(img_, l, pg)) << l;
      }
    }
  }
  ExpectRead({0, 2, 5, 10, 15, 19});
}

}  // namespace
}  // namespace nandjob::e2e
