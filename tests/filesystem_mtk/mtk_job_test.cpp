// The MTK file translation layouts end to end through nandjob and the module: code partitions and a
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

// The 64 keys of the MTK layout.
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

// The 80 keys of the FDM 4.5 layout: partition 0 blocks 0-3, 1 blocks 4-19 (its first block the
// super block), 2 blocks 20-25 in a window of 10 with table pages, 3 blocks 26-29, the FS
// partition as above; "Feature set" 0 (windows), "Version" 1.
std::string Fdm45Features() {
  const std::uint32_t parts[5][5] = {
      {0, 4, 1, 0, 0}, {4, 16, 1, 0, 0}, {20, 6, 1, 1, 10}, {26, 4, 1, 2, 0}, {kFsStart, 512, 0, 0, kLogical}};
  std::string t = "\"Version\" = 1\n\"Feature set\" = 0\n";
  for (int n = 1; n <= 16; ++n) {
    const std::uint32_t unused[5] = {0xFFFFFFFF, 0, 1, 0, 0};
    const std::uint32_t* p = n <= 5 ? parts[n - 1] : unused;
    const char* names[5] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
    for (int f = 0; f < 5; ++f)
      t += "\"MTK Partition " + std::to_string(n) + " " + names[f] + "\" = " + std::to_string(p[f]) + "\n";
  }
  return t;
}

// The layout of one socket from the region rules: linear code blocks, pattern blocks the first
// good block of a region, data blocks the next good blocks of the region their value picks.
struct Model {
  std::vector<std::uint32_t> map;  // by logical block; 0xFFFFFFFF unmapped
  std::uint32_t bad_in_region[kRegions] = {};
  // With `windows` the FDM 4.5 code area: blocks 0-19 linear, partition 2 (20-25) from the block
  // after logical 19's, partition 3 (26-29) from partition 2's first block + 10.
  Model(const std::set<std::uint32_t>& bad, bool windows) : map(1024, 0xFFFFFFFF) {
    std::uint32_t p = 0;
    for (std::uint32_t l = 0; l < (windows ? 20u : kFsStart); ++l, ++p) {
      while (bad.count(p)) ++p;
      map[l] = p;
    }
    if (windows) {
      auto place = [&](std::uint32_t from, std::uint32_t count, std::uint32_t base) {
        for (std::uint32_t i = 0; i < count; ++i, ++base) {
          while (bad.count(base)) ++base;
          map[from + i] = base;
        }
      };
      place(20, 6, map[19] + 1);
      place(26, 4, map[20] + 10);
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

std::string Job(const Socket* sockets, int scheme, const std::string& features) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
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

class MtkJob : public NandjobRun {
 protected:
  // Writes the image (FS block table included) and runs the job; false when it did not pass.
  bool Runs(const Socket* sockets, int scheme, const std::string& features);
  std::vector<std::uint8_t> img;
  fs::path out;
};

bool MtkJob::Runs(const Socket* sockets, int scheme, const std::string& features) {
  img = GenerateImage((kTable + 1) * kImagePagesPerBlock, 99);
  const std::vector<std::uint32_t> values = Values();
  for (std::size_t l = 0; l < values.size(); ++l)
    for (int i = 0; i < 4; ++i)
      img[std::size_t{kTable} * kImageBlockBytes + 4 * l + i] = static_cast<std::uint8_t>(values[l] >> (8 * i));
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(sockets, scheme, features));
  out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  return r.status == 0;
}

TEST_F(MtkJob, CodeAndTwoRegions) {
  // DUT 1: a code block and an FS data block; DUT 2: region 0's first block and a region-1
  // block; DUT 3: region 1's first block and a code block; DUT 4: three, one per area.
  const Socket sockets[4] = {{{2, 45}}, {{40, 300}}, {{15, 296}}, {{8, 60, 297}}};
  ASSERT_TRUE(Runs(sockets, 99, Features()));

  std::vector<std::uint32_t> data;
  for (std::uint32_t l = 0; l < 20; ++l) data.push_back(l);
  for (std::uint32_t l = kFsStart; l < kFsStart + kLogical; ++l) data.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Model m(std::set<std::uint32_t>(sockets[dut - 1].bad.begin(), sockets[dut - 1].bad.end()), false);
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

TEST_F(MtkJob, Fdm45WindowsSuperBlockAndRegions) {
  // DUT 1: a linear code block, one in partition 2's window, an FS block; DUT 2: partition 2's
  // first block and a region-1 block; DUT 3: one in partition 3 and region 1's first block;
  // DUT 4: logical 19's block, one in the window, region 0's and region 1's first blocks.
  const Socket sockets[4] = {{{2, 22, 45}}, {{20, 300}}, {{31, 296}}, {{19, 24, 40, 297}}};
  ASSERT_TRUE(Runs(sockets, 157, Fdm45Features()));
  std::vector<std::uint32_t> data;
  for (std::uint32_t l = 0; l < 30; ++l) data.push_back(l);
  for (std::uint32_t l = kFsStart; l < kFsStart + kLogical; ++l) data.push_back(l);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Model m(std::set<std::uint32_t>(sockets[dut - 1].bad.begin(), sockets[dut - 1].bad.end()), true);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l : data) {
      for (std::uint32_t pg : {0u, 1u, 2u, 63u}) {
        if ((l == 0 && pg == 0) || (l == 4 && pg <= 2) || (l == 20 && pg == 0)) continue;
        ASSERT_EQ(DevicePage(dev, m.map[l], pg), ImagePage(img, l, pg)) << l << " page " << pg;
      }
    }
    const Bytes boot = DevicePage(dev, 0, 0);
    for (int copy = 0; copy < 8; ++copy)
      for (std::uint32_t k = 1; k <= 6; ++k)
        EXPECT_EQ(Le(boot, 50 + 64 * copy + 2 * (k - 1), 2), k < 4 ? m.map[k] : 0u) << copy << " " << k;
    ExpectNormalSpare(boot);
    // The super block: the header over the image page (its spare kept), the space and list pages.
    Bytes header = ImagePage(img, 4, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, header.begin());
    EXPECT_EQ(DevicePage(dev, m.map[4], 0), header);
    const Bytes space = DevicePage(dev, m.map[4], 1);
    EXPECT_EQ(Le(space, 4, 4), 2u);
    EXPECT_EQ(Le(space, 8, 4), m.map[20]);
    EXPECT_EQ(Le(space, 12, 4), m.map[25]);
    EXPECT_EQ(Le(space, 16, 4), m.map[20] + 9);
    EXPECT_EQ(Le(space, 20, 4), m.map[26]);
    EXPECT_EQ(Le(space, 24, 4), m.map[29]);
    EXPECT_EQ(Le(space, 28, 4), m.map[29]);
    std::uint32_t sum = 0;
    for (int w = 0; w < 67; ++w) sum += Le(space, 4 * w, 4);
    EXPECT_EQ(Le(space, 268, 4), sum);
    ExpectNormalSpare(space);
    const Bytes list = DevicePage(dev, m.map[4], 2);
    EXPECT_EQ(Le(list, 8, 4), m.map[20]);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "ENFB");
    EXPECT_EQ(Le(list, 24, 4), m.map[26]);
    EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "RESB");
    EXPECT_EQ(Le(list, 160, 4), 2u);
    ExpectNormalSpare(list);
    const Bytes table = DevicePage(dev, m.map[20], 0);
    for (std::uint32_t j = 0; j < 5; ++j) EXPECT_EQ(Le(table, 4 * j, 4), m.map[21 + j]) << j;
    ExpectNormalSpare(table);
    for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
      const Bytes pat = DevicePage(dev, m.map[kFsStart + kLogical + rg], 0);
      EXPECT_EQ(Le(pat, 64, 4), m.bad_in_region[rg] + 12) << rg;
      EXPECT_EQ(Le(pat, 2048 + 4, 4), m.bad_in_region[rg] + 12) << rg;
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(pat.begin() + 512 * i, pat.begin() + 512 * (i + 1)),
                                               &pat[2048 + 8 + 16 * i]));
    }
  }
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{kFsStart + kLogical} * kImageBlockBytes);
  for (std::uint32_t l : data) {
    if (l == 0 || l == 4 || l == 20) continue;
    ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
  }
}

}  // namespace
}  // namespace nandjob::e2e
