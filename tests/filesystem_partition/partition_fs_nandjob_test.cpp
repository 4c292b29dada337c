// "BBM_Visteon_UBI" and "Skip Avaya" end to end through nandjob and the module: four sockets
// with bad blocks, erase, program, verify and read; the device files then hold each socket's
// layout (and for "Skip Avaya" its partition head in page 0 of block 0).
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;
using BadLists = std::vector<std::vector<std::uint32_t>>;

constexpr std::uint32_t kImageBlocks = 80;
constexpr const char* kSteps = R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";

std::string Key(const std::string& key, std::uint32_t value) {
  return "\"" + key + "\" = " + std::to_string(value) + "\n";
}

struct Part {
  std::uint32_t start, end, length;
};

// "QMP Partition n ..." for n = 1 to `count`: the given partitions, the rest unused.
std::string PartitionKeys(const std::vector<Part>& parts, std::uint32_t count) {
  std::string f;
  for (std::uint32_t n = 1; n <= count; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", p.start) + Key(base + "End", p.end) + Key(base + "Length", p.length);
  }
  return f;
}

class PartitionFsJob : public NandjobRun {
 protected:
  // Runs the job on an image of kImageBlocks blocks; every socket must pass.
  void RunJob(int scheme, const std::string& features, const BadLists& bad) {
    img_ = GenerateImage(kImageBlocks * kImagePagesPerBlock, static_cast<std::uint32_t>(scheme));
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img_.data()), static_cast<std::streamsize>(img_.size()));
    std::vector<SocketCfg> sockets;
    for (int dut = 1; dut <= 4; ++dut) sockets.push_back({dut, bad[dut - 1], ""});
    WriteJob("job.toml", JobToml(kSteps, "standard", scheme, sockets, "", features));
    out_ = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out_.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
    read_ = Slurp(out_ / "read.bin");
    ASSERT_GE(read_.size(), std::size_t{kImageBlocks} * kImageBlockBytes);
  }
  fs::path Device(int dut) const { return out_ / ("dut" + std::to_string(dut) + ".nand"); }
  // Page `page` of logical block `l` as read back.
  Bytes ReadPage(std::uint32_t l, std::uint32_t page) const {
    const std::size_t at = (std::size_t{l} * kImagePagesPerBlock + page) * kImagePageBytes;
    return Bytes(read_.begin() + static_cast<std::ptrdiff_t>(at),
                 read_.begin() + static_cast<std::ptrdiff_t>(at + kImagePageBytes));
  }

  std::vector<std::uint8_t> img_;
  fs::path out_;
  std::string read_;
};

TEST_F(PartitionFsJob, VisteonUbi) {
  // Partition 1 [0, 39] with 30 data blocks below MTD1; partition 2 [40, 79] with 35 from MTD1
  // on: DUT 3's six bad blocks there drop its last data block without failing the socket.
  const std::vector<Part> parts = {{0, 39, 30}, {40, 79, 35}};
  const BadLists bad = {{3, 4}, {12, 45}, {41, 42, 43, 50, 60, 70}, {38, 39, 79}};
  RunJob(276, PartitionKeys(parts, 256) + Key("MTD1 Start block", 40), bad);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::set<std::uint32_t> listed(bad[dut - 1].begin(), bad[dut - 1].end());
    std::set<std::uint32_t> used;
    for (const Part& p : parts) {
      std::uint32_t phys = p.start;
      for (std::uint32_t l = p.start; l < p.start + p.length; ++l, ++phys) {
        while (listed.count(phys) != 0) ++phys;
        if (phys > p.end) {
          // Pushed past the End: the block has no place on this socket.
          EXPECT_EQ(dut, 3);
          EXPECT_EQ(l, 74u);
          continue;
        }
        used.insert(phys);
        for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(Device(dut), phys, pg), ImagePage(img_, l, pg)) << l;
      }
    }
    // Every other good block stays erased.
    for (std::uint32_t blk = 0; blk < 90; ++blk)
      if (used.count(blk) == 0 && listed.count(blk) == 0) {
        ASSERT_EQ(DevicePage(Device(dut), blk, 0), Bytes(kImagePageBytes, 0xFF)) << blk;
      }
  }
  for (std::uint32_t l : {0u, 29u, 40u, 74u}) EXPECT_EQ(ReadPage(l, 7), ImagePage(img_, l, 7)) << l;
}

std::uint32_t Le32(const Bytes& p, std::size_t at) {
  return p[at] | std::uint32_t{p[at + 1]} << 8 | std::uint32_t{p[at + 2]} << 16 | std::uint32_t{p[at + 3]} << 24;
}

TEST_F(PartitionFsJob, SkipAvaya) {
  // Nine contiguous partitions over the image's 80 blocks.
  const std::vector<Part> parts = {{0, 3, 2},   {4, 7, 2},   {8, 11, 2},  {12, 15, 2}, {16, 23, 4},
                                   {24, 31, 4}, {32, 47, 8}, {48, 63, 8}, {64, 79, 8}};
  const BadLists bad = {{}, {1}, {5, 30, 70}, {2, 3, 50}};
  RunJob(267, PartitionKeys(parts, 9), bad);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const std::vector<std::uint32_t>& b = bad[dut - 1];
    const auto skip = [&](std::uint32_t l) {
      std::uint32_t phys = l;
      for (;;) {
        std::uint32_t n = 0;
        for (std::uint32_t x : b) n += x <= phys ? 1 : 0;
        if (l + n == phys) return phys;
        phys = l + n;
      }
    };
    for (const Part& p : parts)
      for (std::uint32_t l = p.start; l < p.start + p.length; ++l)
        for (std::uint32_t pg : {0u, 1u, 63u}) {
          if (l == 0 && pg == 0) continue;
          ASSERT_EQ(DevicePage(Device(dut), skip(l), pg), ImagePage(img_, l, pg)) << l;
        }
    // The padding is not programmed: logical 2 (after partition 1's data) stays erased.
    EXPECT_EQ(DevicePage(Device(dut), skip(2), 0), Bytes(kImagePageBytes, 0xFF));
    // The head: magic, count, each entry's start and area from this socket's skip.
    const Bytes head = DevicePage(Device(dut), 0, 0);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 8), (Bytes{0xAD, 0xF1, 0x05, 0xB0, 9, 0, 0, 0}));
    EXPECT_EQ(head[2049], 0x85);
    EXPECT_EQ(head[2050], 0x19);
    std::uint32_t start = skip(0) * 0x20000;
    for (std::size_t e = 0; e < 9; ++e) {
      const std::uint32_t area = (skip(parts[e].end) - start / 0x20000 + 1) * 0x20000;
      EXPECT_EQ(Le32(head, 8 + 28 * e), start) << e;
      EXPECT_EQ(Le32(head, 12 + 28 * e), parts[e].length * 0x20000) << e;
      EXPECT_EQ(Le32(head, 16 + 28 * e), area) << e;
      start += area;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&head[8 + 28 * 3 + 12])), "nvdata");
  }
  for (std::uint32_t l : {1u, 4u, 64u, 71u}) EXPECT_EQ(ReadPage(l, 9), ImagePage(img_, l, 9)) << l;
}

}  // namespace
}  // namespace nandjob::e2e
