// "MTK WCT/SE2/CS5 Style" end to end through nandjob and the module: formats 3 and 2 with an
// FMD4 file-system area and format 1 without one, bad blocks in the code area, the windows and
// the FS regions on four sockets, program, verify and read; the device files then hold each
// socket's layout, checked against a model of the layout's rules.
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
constexpr std::uint32_t FF = 0xFFFFFFFF;

struct Part {
  std::uint32_t start, size, attr = 0, max = 0;
};

// The FS area of formats 2 and 3: logical blocks from 24, 30 of them (15 in each of two regions
// from physical 40), the pattern blocks 54 and 55, the FS block table at block 56.
constexpr std::uint32_t kFsL = 24, kFsP = 40, kLogical = 30, kRegions = 2, kTable = kFsL + kLogical + kRegions;

std::vector<std::uint32_t> Values() {
  std::vector<std::uint32_t> v;
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(l);
  for (std::uint32_t l = 0; l < 15; ++l) v.push_back(244 + l);
  return v;
}

std::string Features(std::uint32_t feature, const std::vector<Part>& parts, bool fs, const std::string& extra = "") {
  std::string t = "\"Feature set\" = " + std::to_string(feature) + "\n\"ECC Version\" = 1\n\"FMD Version\" = 1024\n";
  t += "\"Max Partitions\" = " + std::to_string(parts.size()) + "\n";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string p = "\"MTK Partition " + std::to_string(k) + " ";
    t += p + "Start\" = " + std::to_string(parts[k].start) + "\n" + p + "Size\" = " + std::to_string(parts[k].size) +
         "\n" + p + "Attribute\" = " + std::to_string(parts[k].attr) + "\n" + p +
         "Max Blks\" = " + std::to_string(parts[k].max) + "\n";
  }
  if (fs) {
    t += "\"FielSystem Start Block\" = " + std::to_string(kFsL) + "\n\"FielSystem Start Physical Block\" = " +
         std::to_string(kFsP) + "\n\"FileSystem Physical number of Blocks\" = " + std::to_string(256 * kRegions) +
         "\n\"Map Table Offset\" = " + std::to_string(std::uint64_t{kTable} * kImageBlockBytes) + "\n";
  } else if (feature != 1) {
    t += "\"FielSystem Start Block\" = " + std::to_string(FF) + "\n";
  }
  return t + extra;
}

std::string Job(const std::vector<std::vector<std::uint32_t>>& bad, const std::string& features) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = 178\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    for (std::size_t i = 0; i < bad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(bad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

// One socket's layout: the n-th good block and the first good ones from a base.
struct Socket {
  std::set<std::uint32_t> bad;
  std::vector<std::uint32_t> map = std::vector<std::uint32_t>(1024, FF);
  std::uint32_t bad_in_region[kRegions] = {};
  std::uint32_t Good(std::uint32_t n) const {
    for (std::uint32_t b = 0;; ++b)
      if (!bad.count(b) && n-- == 0) return b;
  }
  void Linear(std::uint32_t from, std::uint32_t to, std::uint32_t base, std::uint32_t shift) {
    for (std::uint32_t l = from; l < to; ++l) map[l] = Good(l - base + shift);
  }
  void Window(const Part& p, std::uint32_t base) {
    for (std::uint32_t i = 0; i < p.size; ++i, ++base) {
      while (bad.count(base)) ++base;
      map[p.start + i] = base;
    }
  }
  // The FMD4 regions: pattern blocks the first good block of a region, data blocks the next
  // good blocks of the region their value picks.
  void Regions() {
    std::uint32_t cap[kRegions], next[kRegions];
    for (std::uint32_t r = 0; r < kRegions; ++r) {
      const std::uint32_t rs = kFsP + 256 * r;
      for (std::uint32_t b = rs; b < rs + 256; ++b) bad_in_region[r] += bad.count(b);
      cap[r] = (r ? cap[r - 1] : 0) + 244 - bad_in_region[r];
      std::uint32_t q = rs;
      while (bad.count(q)) ++q;
      map[kFsL + kLogical + r] = q;
      next[r] = q + 1;
    }
    const std::vector<std::uint32_t> v = Values();
    for (std::uint32_t l = 0; l < kLogical; ++l) {
      std::uint32_t g = 0;
      while (cap[g] <= v[l]) ++g;
      while (bad.count(next[g])) ++next[g];
      map[kFsL + l] = next[g]++;
    }
  }
};

std::uint32_t Le(const Bytes& p, std::size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

void ExpectNormalSpare(const Bytes& page) {
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(page.begin() + 512 * i, page.begin() + 512 * (i + 1)),
                                           &page[2048 + 44 + 4 * i]));
  EXPECT_EQ(page[2048 + 62] | page[2048 + 63] << 8, mtkref::WordSum(&page[2048], 31));
}

class WctJob : public NandjobRun {
 protected:
  // Writes the image (with the FS block table when `fs`) and runs the job.
  bool Runs(const std::vector<std::vector<std::uint32_t>>& bad, const std::string& features, bool fs);
  Bytes ImagePage(std::uint32_t block, std::uint32_t page) const {
    const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                              kImagePageBytes);
    return Bytes(at, at + kImagePageBytes);
  }
  // Every page of logical block l on the socket's device holds the image's, but `except`.
  void ExpectImageBlock(const fs::path& dev, const Socket& s, std::uint32_t l, const std::set<std::uint32_t>& except = {}) {
    for (std::uint32_t pg : {0u, 1u, 2u, 3u, 63u}) {
      if (except.count(pg)) continue;
      ASSERT_EQ(DevicePage(dev, s.map[l], pg), ImagePage(l, pg)) << "logical " << l << " page " << pg;
    }
  }
  // The read step gives the image back (from DUT 1) for the blocks listed.
  void ExpectRead(const std::vector<std::uint32_t>& blocks) {
    const std::string read = Slurp(out / "read.bin");
    for (std::uint32_t l : blocks) {
      ASSERT_GE(read.size(), std::size_t{l + 1} * kImageBlockBytes);
      ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                            kImageBlockBytes),
                0)
          << l;
    }
  }
  std::vector<std::uint8_t> img;
  fs::path out;
};

bool WctJob::Runs(const std::vector<std::vector<std::uint32_t>>& bad, const std::string& features, bool fs) {
  img = GenerateImage((kTable + 1) * kImagePagesPerBlock, 178);
  if (fs) {
    // The pattern pages take the page before the table, spare included: no bad-block mark.
    img[(std::size_t{kTable} * kImagePagesPerBlock - 1) * kImagePageBytes + kImageMainBytes] = 0xFF;
    std::vector<std::uint32_t> words = {kLogical};
    for (std::uint32_t v : Values()) words.push_back(v);
    for (std::size_t w = 0; w < words.size(); ++w)
      for (int i = 0; i < 4; ++i)
        img[std::size_t{kTable} * kImageBlockBytes + 4 * w + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  }
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(bad, features));
  out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  return r.status == 0;
}

fs::path Dev(const fs::path& out, int dut) { return out / ("dut" + std::to_string(dut) + ".nand"); }

// The FMD4 FS area: data blocks, pattern pages from the image page before the FS block table.
void ExpectFsArea(const fs::path& dev, const Socket& s, const Bytes& pattern_source) {
  for (std::uint32_t rg = 0; rg < kRegions; ++rg) {
    const Bytes pat = DevicePage(dev, s.map[kFsL + kLogical + rg], 0);
    Bytes want = pattern_source;
    for (std::size_t at : {std::size_t{64}, std::size_t{320}})
      for (int i = 0; i < 4; ++i) want[at + i] = static_cast<std::uint8_t>((s.bad_in_region[rg] + 12) >> (8 * i));
    EXPECT_EQ(Bytes(pat.begin(), pat.begin() + 2048), Bytes(want.begin(), want.begin() + 2048)) << rg;
    EXPECT_EQ(Le(pat, 2048 + 4), s.bad_in_region[rg] + 12) << rg;
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(mtkref::CorrectsSingleBits(mtkref::Gen1(), Bytes(pat.begin() + 512 * i, pat.begin() + 512 * (i + 1)),
                                             &pat[2048 + 8 + 16 * i]));
  }
}

TEST_F(WctJob, Format3Fmd4) {
  // Partition 0 blocks 0-1, 1 blocks 2-7, 2 blocks 8-11 (table pages), 3 blocks 14-17.
  // DUT 1: a code block and an FS block; DUT 2: region 0's first block and a region-1 block;
  // DUT 3: a code block and region 1's first block; DUT 4: one per area.
  const std::vector<Part> parts = {{0, 2}, {2, 6}, {8, 4, 1}, {14, 4, 2}};
  const std::vector<std::vector<std::uint32_t>> bad = {{3, 45}, {40, 300}, {9, 296}, {1, 15, 60, 297}};
  ASSERT_TRUE(Runs(bad, Features(3, parts, true), true));
  std::vector<std::uint32_t> read;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Socket s{std::set<std::uint32_t>(bad[dut - 1].begin(), bad[dut - 1].end())};
    s.Linear(0, kFsL, 0, 0);
    s.Regions();
    const fs::path dev = Dev(out, dut);
    for (const Part& p : parts)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(dev, s, l, l == 0 ? std::set<std::uint32_t>{0} : l == 2 ? std::set<std::uint32_t>{63} :
                                    l == 8 ? std::set<std::uint32_t>{0} : std::set<std::uint32_t>{});
    for (std::uint32_t l = kFsL; l < kFsL + kLogical; ++l) ExpectImageBlock(dev, s, l);
    const Bytes list = DevicePage(dev, s.map[2], 63);
    EXPECT_EQ(Le(list, 8), s.map[2]);
    EXPECT_EQ(Le(list, 24), s.map[8]);
    EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "ENFB");
    EXPECT_EQ(Le(list, 40), s.map[14]);
    EXPECT_EQ(std::string(list.begin() + 44, list.begin() + 48), "RESB");
    EXPECT_EQ(Le(list, 160), 3u);
    ExpectNormalSpare(list);
    const Bytes table = DevicePage(dev, s.map[8], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Le(table, 4 * j), s.map[9 + j]) << j;
    ExpectNormalSpare(table);
    const Bytes boot = DevicePage(dev, 0, 0);
    for (int g = 0; g < 8; ++g) EXPECT_EQ(boot[64 * g + 50] | boot[64 * g + 51] << 8, static_cast<int>(s.map[1]));
    ExpectNormalSpare(boot);
    ExpectFsArea(dev, s, ImagePage(kTable - 1, 63));
  }
  for (std::uint32_t l = 3; l < 8; ++l) read.push_back(l);  // not 0 and 2: built pages
  for (std::uint32_t l = kFsL; l < kFsL + kLogical; ++l) read.push_back(l);
  ExpectRead(read);
}

TEST_F(WctJob, Format2Fmd4Windows) {
  // Partition 1 (blocks 2-7) holds the super block; partition 2 (8-11) a window of 8 blocks;
  // partition 3 (12-15) right after it, with table pages.
  const std::vector<Part> parts = {{0, 2}, {2, 6}, {8, 4, 1, 8}, {12, 4, 1}};
  const std::vector<std::vector<std::uint32_t>> bad = {{3, 45}, {9, 40}, {13, 296}, {7, 10, 14, 297}};
  ASSERT_TRUE(Runs(bad, Features(2, parts, true), true));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Socket s{std::set<std::uint32_t>(bad[dut - 1].begin(), bad[dut - 1].end())};
    s.Linear(0, 8, 0, 0);
    s.Window(parts[2], s.map[7] + 1);
    s.Window(parts[3], s.map[8] + 8);
    s.Regions();
    const fs::path dev = Dev(out, dut);
    for (const Part& p : parts)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(dev, s, l, l == 0 ? std::set<std::uint32_t>{0} : l == 2 ? std::set<std::uint32_t>{0, 1, 2} :
                                    l == 12 ? std::set<std::uint32_t>{0} : std::set<std::uint32_t>{});
    for (std::uint32_t l = kFsL; l < kFsL + kLogical; ++l) ExpectImageBlock(dev, s, l);
    Bytes header = ImagePage(2, 0);
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, header.begin());
    EXPECT_EQ(DevicePage(dev, s.map[2], 0), header);
    const Bytes space = DevicePage(dev, s.map[2], 1);
    EXPECT_EQ(Le(space, 4), 2u);
    EXPECT_EQ(Le(space, 8), s.map[8]);
    EXPECT_EQ(Le(space, 12), s.map[11]);
    EXPECT_EQ(Le(space, 16), s.map[8] + 7);
    EXPECT_EQ(Le(space, 20), s.map[12]);
    EXPECT_EQ(Le(space, 24), s.map[15]);
    ExpectNormalSpare(space);
    const Bytes list = DevicePage(dev, s.map[2], 2);
    EXPECT_EQ(Le(list, 8), s.map[8]);
    EXPECT_EQ(Le(list, 24), s.map[12]);
    EXPECT_EQ(Le(list, 160), 2u);
    ExpectNormalSpare(list);
    const Bytes table = DevicePage(dev, s.map[12], 0);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Le(table, 4 * j), s.map[13 + j]) << j;
    ExpectNormalSpare(table);
    ExpectFsArea(dev, s, ImagePage(kTable - 1, 63));
  }
  ExpectRead({1, 3, 8, 9, 13, kFsL, kFsL + 20});
}

TEST_F(WctJob, Format1WithoutFs) {
  // Partition 0 blocks 1-2, 1 blocks 3-6, 2 blocks 7-9 (the super block), 3 blocks 10-13 five
  // good blocks further, 4 blocks 14-17 in a window of 6 with table pages from page 1, 5 blocks
  // 20-21 the U-Image; the ex-header record at main byte 2,000 of blocks 4 and 5.
  const std::vector<Part> parts = {{1, 2}, {3, 4}, {7, 3}, {10, 4}, {14, 4, 1 | 0x20, 6}, {20, 2, 0x10}};
  const std::vector<std::vector<std::uint32_t>> bad = {{2}, {5, 12}, {16}, {8, 19, 25}};
  ASSERT_TRUE(Runs(bad, Features(1, parts, false, "\"Ex-Header Block\" = " + std::to_string(4 | 5 << 16) +
                                                      "\n\"Ex-Header Addr\" = 2000\n"),
                   false));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    Socket s{std::set<std::uint32_t>(bad[dut - 1].begin(), bad[dut - 1].end())};
    s.Linear(1, 10, 1, 0);
    s.Linear(10, 14, 1, 5);
    s.Window(parts[4], s.map[13] + 1);
    s.Window(parts[5], s.map[14] + 6);
    const fs::path dev = Dev(out, dut);
    for (const Part& p : parts)
      for (std::uint32_t l = p.start; l < p.start + p.size; ++l)
        ExpectImageBlock(dev, s, l, l == 1 ? std::set<std::uint32_t>{0} : (l == 4 || l == 5) ? std::set<std::uint32_t>{0, 1} :
                                    l == 7 ? std::set<std::uint32_t>{0, 1, 2} : l == 14 ? std::set<std::uint32_t>{1}
                                                                                   : std::set<std::uint32_t>{});
    // The record in both ex-header blocks; its check word in the boot page.
    Bytes rec;
    const Bytes t0 = ImagePage(4, 0), t1 = ImagePage(4, 1);
    rec.insert(rec.end(), t0.begin() + 2000, t0.begin() + 2048);
    rec.insert(rec.end(), t1.begin(), t1.begin() + 80);
    for (std::uint32_t j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) rec[32 + 8 * j + i] = static_cast<std::uint8_t>(s.map[3 + j] >> (8 * i));
    for (int i = 0; i < 4; ++i) rec[108 + i] = static_cast<std::uint8_t>(s.map[6] >> (8 * i));
    for (std::uint32_t l : {4u, 5u}) {
      const Bytes p0 = DevicePage(dev, s.map[l], 0), p1 = DevicePage(dev, s.map[l], 1);
      EXPECT_EQ(Bytes(p0.begin() + 2000, p0.begin() + 2048), Bytes(rec.begin(), rec.begin() + 48)) << l;
      EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 80), Bytes(rec.begin() + 48, rec.end())) << l;
      ExpectNormalSpare(p0);
      ExpectNormalSpare(p1);
    }
    std::uint32_t check = 0;
    for (int w = 0; w < 32; ++w) check ^= Le(rec, 4 * w);
    const Bytes boot = DevicePage(dev, s.map[1], 0);
    const Bytes image = ImagePage(1, 0);
    for (int g = 0; g < 8; ++g) {
      EXPECT_EQ(Le(boot, 64 * g + 24), Le(image, 64 * g + 24) ^ check);
      EXPECT_EQ(boot[64 * g + 50] | boot[64 * g + 51] << 8, static_cast<int>(s.map[2]));
    }
    ExpectNormalSpare(boot);
    const Bytes list = DevicePage(dev, s.map[7], 2);
    EXPECT_EQ(Le(list, 24), s.map[10]);
    EXPECT_EQ(Le(list, 40), s.map[14]);
    EXPECT_EQ(Le(list, 160), 3u);
    const Bytes space = DevicePage(dev, s.map[7], 1);
    EXPECT_EQ(Le(space, 128), s.map[20]);
    EXPECT_EQ(Le(space, 132), s.map[21]);
    const Bytes table = DevicePage(dev, s.map[14], 1);
    for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Le(table, 4 * j), s.map[15 + j]) << j;
    ExpectNormalSpare(table);
  }
  ExpectRead({2, 3, 6, 10, 13, 15, 20, 21});
}

}  // namespace
}  // namespace nandjob::e2e
