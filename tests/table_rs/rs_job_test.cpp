// The SONY table scheme and the mixed-style partitions end to end through nandjob and the
// module: a job per scheme programs, verifies and reads back four sockets with bad blocks; the
// device files then hold the partition data and the table pages byte for byte. A second job
// starts from the mixed-style device files with "bad block detection" 2: the BB map pages read
// back give the bad blocks, and the verify passes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "table_rs/rs10_ref.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;
using BadLists = std::vector<std::vector<std::uint32_t>>;

std::string Key(const std::string& key, std::uint32_t value) {
  return "\"" + key + "\" = " + std::to_string(value) + "\n";
}

std::string Job(const std::string& steps, const std::string& features, const BadLists& bad, bool load) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"standard\"\n\n[features]\n" + features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\n";
    if (load) {
      t += "load = \"out/dut" + std::to_string(dut) + ".nand\"\n";
      continue;
    }
    t += "bad_blocks = [";
    for (std::size_t i = 0; i < bad[dut - 1].size(); ++i) t += (i ? ", " : "") + std::to_string(bad[dut - 1][i]);
    t += "]\n";
  }
  return t;
}

constexpr const char* kAllSteps = R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";

class RsTableJob : public NandjobRun {
 protected:
  Result RunJob(const std::string& name, const std::string& job, const fs::path& out) {
    WriteJob(name, job);
    return Run("run " + (dir_ / name).string() + " --out " + out.string());
  }
  void ExpectPass(const Result& r) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "),
              (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
        << r.out;
  }
};

// SONY: partitions [0, 4] with 3 data blocks, [5, 14] with 6, [15, 24] with 5. The table
// blocks are logical 1022 and 1023, so the image covers the device.
const BadLists kSonyBad = {{1}, {6, 1023}, {}, {16, 1021, 1022}};

Bytes SonyPage(const std::vector<std::uint32_t>& bad, bool main) {
  Bytes p(kImagePageBytes, 0xFF);
  for (std::uint32_t b : bad) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const Bytes parity = rs10test::SonyParity(Bytes(p.begin(), p.begin() + 512));
  std::copy(parity.begin(), parity.end(), p.begin() + 512);
  const Bytes record = main ? Bytes{0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF} : Bytes{0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF};
  std::copy(record.begin(), record.end(), p.begin() + 522);
  const Bytes rp = rs10test::SonyParity(record);
  std::copy(rp.begin(), rp.end(), p.begin() + 530);
  return p;
}

TEST_F(RsTableJob, SonyProgramsTheTablesAtTheTopGoodBlocks) {
  const std::vector<std::vector<std::uint32_t>> parts = {{0, 4, 3}, {5, 14, 6}, {15, 24, 5}};
  std::string f = Key("Bad block handling type", 308);
  for (std::uint32_t n = 1; n <= 16; ++n) {
    const std::vector<std::uint32_t> p = n <= parts.size() ? parts[n - 1] : std::vector<std::uint32_t>(3, 0xFFFFFFFF);
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    f += Key(base + "Start", p[0]) + Key(base + "End", p[1]) + Key(base + "Length", p[2]);
  }
  const std::uint32_t pages = 1024 * kImagePagesPerBlock;
  WriteImage("image.img", pages, 308);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 308);
  const fs::path out = dir_ / "out";
  ASSERT_NO_FATAL_FAILURE(ExpectPass(RunJob("job.toml", Job(kAllSteps, f, kSonyBad, false), out)));
  const std::uint32_t main_block[4] = {1023, 1022, 1023, 1023}, mirror_block[4] = {1022, 1021, 1022, 1020};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::vector<std::uint32_t>& bad = kSonyBad[dut - 1];
    EXPECT_EQ(DevicePage(dev, main_block[dut - 1], 0), SonyPage(bad, true));
    EXPECT_EQ(DevicePage(dev, mirror_block[dut - 1], 0), SonyPage(bad, false));
    EXPECT_EQ(DevicePage(dev, main_block[dut - 1], 1), Bytes(kImagePageBytes, 0xFF)) << "no data after page 0";
    for (const auto& p : parts) {
      std::uint32_t phys = p[0];
      for (std::uint32_t l = p[0]; l < p[0] + p[2]; ++l, ++phys) {
        while (std::find(bad.begin(), bad.end(), phys) != bad.end()) ++phys;
        for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
      }
    }
    // Blocks outside the data stay erased.
    for (std::uint32_t b : {4u, 13u, 24u, 100u, 1019u}) EXPECT_EQ(DevicePage(dev, b, 0), Bytes(kImagePageBytes, 0xFF)) << b;
  }
  const std::string read = Slurp(out / "read.bin");
  for (std::uint32_t l : {0u, 2u, 5u, 10u, 15u, 19u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    ASSERT_GE(read.size(), at + kImageBlockBytes) << l;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0) << l;
  }
}

// Mixed style. Image blocks that belong to no partition can't be translated, and the read step
// translates every image block: the layout read back has no reserve in its image, the one with
// a style 2 reserve is programmed and verified, then read back through its BB map pages.
struct MixedPart {
  std::uint32_t start, end, length, attr;
};

std::string MixedFeatures(const std::vector<MixedPart>& parts, int detection) {
  std::string f = Key("Bad block handling type", 156);
  for (std::size_t n = 1; n <= parts.size(); ++n) {
    const std::string base = "QMP Partition " + std::to_string(n) + " ";
    const MixedPart& p = parts[n - 1];
    f += Key(base + "Start", p.start) + Key(base + "End", p.end) + Key(base + "Length", p.length) +
         Key(base + "Attribute", p.attr);
  }
  // Spare byte 0 of sector 1 of a BB map page is its 01 code byte, not a bad-block mark.
  f += Key("Check BB Marker In DataFile", 0);
  if (detection != 0) f += Key("bad block detection", static_cast<std::uint32_t>(detection));
  return f;
}

Bytes MapPage(const Bytes& image_page, const std::vector<std::uint32_t>& bad, bool last) {
  Bytes p = image_page;
  for (std::uint32_t i = 0; i < 4; ++i) std::fill(p.begin() + 528 * i, p.begin() + 528 * i + 512, 0xFF);
  for (std::uint32_t b : bad)
    if (b < 2048) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  std::copy_n(last ? "Bbt0" : "1tbB", 4, p.begin() + 514);
  p[1040] = 0x01;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const Bytes par = rs10test::PlainParity(Bytes(p.begin() + 528 * i, p.begin() + 528 * i + 512));
    std::copy(par.begin(), par.end(), p.begin() + 528 * i + 518);
  }
  return p;
}

// Partition 1 style 1 [0, 5] with 6 blocks, partition 2 style 2 [6, 9] with 4, partition 3
// style 3 [10, 13] with 4 (up to 2 bad blocks): the image covers blocks 0 to 13. The bad blocks
// lie in partition 3 or outside the image. The last BB map block, 13, is programmed first, in
// place of block 0.
TEST_F(RsTableJob, MixedStyleProgramsVerifiesAndReads) {
  const std::vector<MixedPart> parts = {{0, 5, 6, 0xFFFF0001}, {6, 9, 4, 0xFFFF0002}, {10, 13, 4, 0x00020003}};
  const BadLists bad_lists = {{500}, {11}, {10, 13}, {12, 900}};
  const std::uint32_t pages = 14 * kImagePagesPerBlock;
  WriteImage("image.img", pages, 156);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 156);
  const fs::path out = dir_ / "out";
  ASSERT_NO_FATAL_FAILURE(ExpectPass(RunJob("job.toml", Job(kAllSteps, MixedFeatures(parts, 0), bad_lists, false), out)));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::vector<std::uint32_t>& bad = bad_lists[dut - 1];
    for (std::uint32_t l = 0; l < 14; ++l) {
      const bool listed = std::find(bad.begin(), bad.end(), l) != bad.end();
      if (l < 6) {
        for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, l, pg), ImagePage(img, l, pg)) << l;
      } else if (listed) {
        const Bytes page = DevicePage(dev, l, 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), Bytes(2048, 0xFF)) << "style 3: nothing on a bad block " << l;
      } else {
        EXPECT_EQ(DevicePage(dev, l, 0), MapPage(ImagePage(img, l, 0), bad, false)) << l;
        EXPECT_EQ(DevicePage(dev, l, 63), ImagePage(img, l, 63)) << l;
      }
    }
  }
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{14} * kImageBlockBytes);
  // The runner keeps the program job's verify step code for its read step, so the read sees
  // blocks 0 and 13 traded as a program job does; the other blocks read back in place.
  for (std::uint32_t l : {1u, 3u, 5u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes), 0) << l;
  }
  // Pages above 0 of the BB map blocks read back as the image's.
  for (std::uint32_t l : {6u, 9u, 12u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes + kImagePageBytes;
    EXPECT_EQ(std::memcmp(read.data() + at, img.data() + at, kImageBlockBytes - kImagePageBytes), 0) << l;
  }
}

// Partition 1 style 1 [0, 5] with 6 blocks, partition 2 style 2 [6, 11] with 4 (image blocks 8
// to 11), partition 3 style 3 [12, 15] with 4; program and verify, then a job on the device
// files with "bad block detection" 2 takes the bad blocks from the style 2 copies.
TEST_F(RsTableJob, MixedStyleReverseSkipAndBBMapReadBack) {
  const std::vector<MixedPart> parts = {{0, 5, 6, 0xFFFF0001}, {6, 11, 4, 0xFFFF0002}, {12, 15, 4, 0xFFFF0003}};
  const BadLists bad_lists = {{}, {10}, {13}, {9, 11, 14}};
  const std::uint32_t pages = 16 * kImagePagesPerBlock;
  WriteImage("image.img", pages, 157);
  const std::vector<std::uint8_t> img = GenerateImage(pages, 157);
  const fs::path out = dir_ / "out";
  ASSERT_NO_FATAL_FAILURE(ExpectPass(RunJob(
      "program.toml", Job(R"(["powerup", "idcheck", "erase", "program", "verify", "powerdown"])",
                          MixedFeatures(parts, 0), bad_lists, false),
      out)));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const std::vector<std::uint32_t>& bad = bad_lists[dut - 1];
    const std::set<std::uint32_t> b(bad.begin(), bad.end());
    for (std::uint32_t l = 0; l < 6; ++l)
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, l, pg), ImagePage(img, l, pg)) << l;
    // Style 2: from the partition end down over the bad blocks.
    std::uint32_t phys = 11;
    for (std::uint32_t l = 11; l >= 8; --l, --phys) {
      while (b.count(phys) != 0) --phys;
      EXPECT_EQ(DevicePage(dev, phys, 0), MapPage(ImagePage(img, l, 0), bad, false)) << l;
      EXPECT_EQ(DevicePage(dev, phys, 1), ImagePage(img, l, 1)) << l;
    }
    // Style 3: block for block, nothing on a bad block.
    for (std::uint32_t l = 12; l < 16; ++l) {
      if (b.count(l) != 0) {
        const Bytes page = DevicePage(dev, l, 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), Bytes(2048, 0xFF)) << l;
        continue;
      }
      EXPECT_EQ(DevicePage(dev, l, 0), MapPage(ImagePage(img, l, 0), bad, false)) << l;
      EXPECT_EQ(DevicePage(dev, l, 63), ImagePage(img, l, 63)) << l;
    }
  }

  // The same devices in a job that reads the BB map pages back (page 0 of blocks 8 to 11).
  const Result v = RunJob("verify.toml",
                          Job(R"(["powerup", "verify", "powerdown"])", MixedFeatures(parts, 2), bad_lists, true),
                          dir_ / "out2");
  ASSERT_NO_FATAL_FAILURE(ExpectPass(v));
  EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
  EXPECT_EQ(v.out.find("Use BBMARK_DEFAULT BB mark style As error met\n"), std::string::npos) << v.out;
  for (const char* line : {"Skt3 bad blocks= < 1> 10,", "Skt2 bad blocks= < 1> 13,", "Skt1 bad blocks= < 3> 9, 11, 14,"})
    EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
}

}  // namespace
}  // namespace nandjob::e2e
