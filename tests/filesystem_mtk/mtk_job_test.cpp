// "MTK File Trans format" end to end through nandjob and the module: code partitions and a
// two-region FS area, bad blocks on four sockets, program, verify and read; the device files
// then hold each socket's layout, checked against a model of the region rules.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "filesystem_mtk/mtk_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using mtkref::Bytes;

// Partition 1 blocks 0-3, 2 blocks 4-9 (mapped), 3 blocks 10-19; the FS partition at 40 with
// two regions and 30 logical blocks, then the pattern blocks 70 and 71 and the table at 72.
constexpr std::uint32_t kFsStart = 40, kLogical = 30, kRegions = 2, kTable = kFsStart + kLogical + kRegions;

std::vector<std::uint32_t> Values() {
  std::vector<std::uint32_t> v;
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(l);
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(244 + l);
  return v;
}

std::string Features() {
  const std::uint32_t parts[4][4] = {{0, 4, 1, 0}, {4, 6, 1, 1}, {10, 10, 1, 0}, {kFsStart, 512, 0, kLogical}};
  std::string t;
  for (int n = 1; n <= 16; ++n) {
    const std::uint32_t unused[4] = {0xFFFFFFFF, 0, 1, 0};
    const std::uint32_t* p = n <= 4 ? parts[n - 1] : unused;
    const char* names[4] = {"Start", "Size", "CodeFlag", "MFlag"};
    for (int f = 0; f < 4; ++f)
      t += "\"MTK Partition " + std::to_string(n) + " " + names[f] + "\" = " + std::to_string(p[f]) + "\n";
  }
  return t;
}

// The layout of one socket from the region rules: linear code blocks, pattern blocks the first
// good block of a region, data blocks the next good blocks of the region their value picks.
struct Model {
  std::vector<std::uint32_t> map;  // by logical block; 0xFFFFFFFF unmapped
  std::uint32_t bad_in_region[kRegions] = {};
  explicit Model(const std::set<std::uint32_t>& bad) : map(1024, 0xFFFFFFFF) {
    std::uint32_t p = 0;
    for (std::uint32_t l = 0; l < kFsStart; ++l, ++p) {
      while (bad.count(p)) ++p;
      map[l] = p;
    }
    std::uint32_t cap[kRegions];
    std::uint32_t next[kRegions];
    for (std::uint32_t r = 0; r < kRegions; ++r) {
      const std::uint32_t rs = kFsStart + 256 * r;
      for (std::uint32_t b = rs; b < rs + 256; ++b) bad_in_region[r] += bad.count(b);
      cap[r] = (r ? cap[r - 1] : 0) + 244 - bad_in_region[r];
      std::uint32_t q = rs;
      while (bad.count(q)) ++q;
      map[kFsStart + kLogical + r] = q;
      next[r] = q + 1;
    }
    const std::vector<std::uint32_t> v = Values();
    for (std::uint32_t l = 0; l < kLogical; ++l) {
      std::uint32_t g = 0;
      while (cap[g] <= v[l]) ++g;
      while (bad.count(next[g])) ++next[g];
      map[kFsStart + l] = next[g]++;
    }
  }
};

struct Socket {
  std::vector<std::uint32_t> bad;
};

std::string Job(const Socket* sockets) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = 99\n" + Features();
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

Bytes DevicePage(const fs::path& file, std::uint32_t block, std::uint32_t page) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
  Bytes b(kImagePageBytes);
  f.read(reinterpret_cast<char*>(b.data()), kImagePageBytes);
  EXPECT_TRUE(f.good()) << file;
  return b;
}

Bytes ImagePage(const std::vector<std::uint8_t>& img, std::uint32_t block, std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                            kImagePageBytes);
  return Bytes(at, at + kImagePageBytes);
}

std::uint32_t Le(const Bytes& p, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[at + i];
  return v;
}

// Every sector code of a built normal page passes the decoder; the word sum is right.
void ExpectNormalSpare(const Bytes& page) {
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 44 + 4 * i]));
  EXPECT_EQ(Le(page, 2048 + 62, 2), mtkref::WordSum(&page[2048], 31));
}

class MtkJob : public NandjobRun {};

TEST_F(MtkJob, CodeAndTwoRegions) {
  // DUT 1: a code block and an FS data block; DUT 2: region 0's first block and a region-1
  // block; DUT 3: region 1's first block and a code block; DUT 4: three, one per area.
  const Socket sockets[4] = {{{2, 45}}, {{40, 300}}, {{15, 296}}, {{8, 60, 297}}};
  std::vector<std::uint8_t> img = GenerateImage((kTable + 1) * kImagePagesPerBlock, 99);
  const std::vector<std::uint32_t> values = Values();
  for (std::size_t l = 0; l < values.size(); ++l)
    for (int i = 0; i < 4; ++i)
      img[std::size_t{kTable} * kImageBlockBytes + 4 * l + i] = static_cast<std::uint8_t>(values[l] >> (8 * i));
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(sockets));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  std::vector<std::uint32_t> data;
  for (std::uint32_t l = 0; l < 20; ++l) data.push_back(l);
  for (std::uint32_t l = kFsStart; l < kFsStart + kLogical; ++l) data.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Model m(std::set<std::uint32_t>(sockets[dut - 1].bad.begin(), sockets[dut - 1].bad.end()));
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l : data) {
      for (std::uint32_t pg : {0u, 1u, 63u}) {
        if ((l == 0 && pg == 0) || (l == 4 && (pg == 0 || pg == 63))) continue;
        ASSERT_EQ(DevicePage(dev, m.map[l], pg), ImagePage(img, l, pg)) << l << " page " << pg;
      }
    }
    // Block 0 page 0: logical blocks 1..3 in eight copies, zero for 4..6.
    const Bytes boot = DevicePage(dev, 0, 0);
    for (int copy = 0; copy < 8; ++copy)
      for (std::uint32_t k = 1; k <= 6; ++k)
        EXPECT_EQ(Le(boot, 50 + 64 * copy + 2 * (k - 1), 2), k < 4 ? m.map[k] : 0u) << copy << " " << k;
    ExpectNormalSpare(boot);
    // Partition 2's table page and list page.
    const Bytes table = DevicePage(dev, m.map[4], 0);
    for (std::uint32_t j = 0; j < 6; ++j) EXPECT_EQ(Le(table, 4 * j, 4), m.map[5 + j]) << j;
    ExpectNormalSpare(table);
    const Bytes list = DevicePage(dev, m.map[4], 63);
    EXPECT_EQ(Le(list, 8, 4), m.map[4]);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "ENFB");
    EXPECT_EQ(Le(list, 24, 4), m.map[10]);
    EXPECT_EQ(Le(list, 160, 2), 2u);
    ExpectNormalSpare(list);
    // Pattern pages: the region's bad blocks + 12.
    for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
      const Bytes pat = DevicePage(dev, m.map[kFsStart + kLogical + rg], 0);
      EXPECT_EQ(Le(pat, 64, 4), m.bad_in_region[rg] + 12) << rg;
      EXPECT_EQ(Le(pat, 320, 4), m.bad_in_region[rg] + 12) << rg;
      EXPECT_EQ(Le(pat, 2048 + 4, 4), m.bad_in_region[rg] + 12) << rg;
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(pat.begin() + 512 * i, pat.begin() + 512 * (i + 1)),
                                               &pat[2048 + 8 + 16 * i]));
    }
  }
  // The read step gives the image back (from DUT 1) where no page is built per socket.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kFsStart + kLogical} * kImageBlockBytes);
  for (std::uint32_t l : data) {
    if (l == 0 || l == 4) continue;
    ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
  }
}

}  // namespace
}  // namespace nandjob::e2e
