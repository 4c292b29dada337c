// Every bad-block-table scheme end to end through nandjob and the module, one case of the
// table each: a job programs, verifies and reads four sockets with different bad blocks; every
// socket passes, each socket's device file holds the case's data blocks on good blocks, and the
// read step gives them back. The table-reading schemes then run a second job on those device
// files with "bad block detection" 2, which takes the bad blocks from the tables, programs
// again and verifies. Each case's check hook then compares the device files of both jobs with
// its layout's reference models. The layouts this device cannot hold end with 553 before
// anything is written. The device files are mapped once per job and compared page by page.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bbm/table/Imx28BootPages.h"
#include "run_fixture.h"
#include "table_sweep/table_cases.h"
#include "table_sweep/table_checks.h"

namespace nandjob::e2e {
namespace {

using tablecases::Case;
using tablecases::CaseRun;
using tablecases::MappedFile;
using tablecases::SameBytes;
using tablecases::Stage;

constexpr const char* kAllSteps = R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";
constexpr const char* kNoReadSteps = R"(["powerup", "idcheck", "erase", "program", "verify", "powerdown"])";
constexpr const char* kAgainSteps = R"(["powerup", "erase", "program", "verify", "powerdown"])";
constexpr std::uint32_t kDeviceBlocks = 1024;

std::string Features(const Case& c, std::uint32_t detection, bool again) {
  std::string f = "\"Bad block handling type\" = " + std::to_string(c.id) + "\n";
  for (const auto& [key, value] : c.keys) f += "\"" + key + "\" = " + std::to_string(value) + "\n";
  if (again)
    for (const auto& [key, value] : c.again_keys) f += "\"" + key + "\" = " + std::to_string(value) + "\n";
  // Spare byte 0 of table and header pages carries codes, not bad-block marks.
  f += "\"Check BB Marker In DataFile\" = 0\n";
  if (detection != 0) f += "\"bad block detection\" = " + std::to_string(detection) + "\n";
  return f;
}

// The job; the sockets start from `load`N.nand when it is set, else (and DUT `fresh_dut`
// always) fresh with the case's bad blocks.
std::string Job(const Case& c, const std::string& steps, std::uint32_t detection, const std::string& load,
                int fresh_dut = 0, bool again = false) {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"" + c.engine + "\"\n\n[features]\n" +
                  Features(c, detection, again);
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\n";
    if (!load.empty() && dut != fresh_dut) {
      t += "load = \"" + load + std::to_string(dut) + ".nand\"\n";
      continue;
    }
    if (c.mark != 0) {
      t += "load = \"fresh" + std::to_string(dut) + ".nand\"\n";
      continue;
    }
    const std::vector<std::uint32_t>& bad = c.bad[dut - 1];
    t += "bad_blocks = [";
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

std::uint8_t* PageP(std::vector<std::uint8_t>& img, std::uint32_t block, std::uint32_t page) {
  return img.data() + (std::size_t{block} * kImagePagesPerBlock + page) * kImagePageBytes;
}

// The image a case's layout needs: 173 finds its record in page 0 of the last block, 281 the
// FCB page in block 0 and the DBBT template in block 4, 284 its kernel signature in page 0 of
// block 1; a scheme reading marks at a second spare column finds it erased in every page.
std::vector<std::uint8_t> CaseImage(const Case& c) {
  std::vector<std::uint8_t> img = GenerateImage(c.image_blocks * kImagePagesPerBlock, c.id);
  if (c.id == 173) {
    const std::uint8_t record[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::memcpy(PageP(img, c.image_blocks - 1, 0), record, sizeof record);
  }
  if (c.id == 281) {
    std::uint8_t* f = PageP(img, 0, 0);
    imx28::CheckSum(f, f + 12, 16, 508);
    for (std::size_t i = 0; i < 512; ++i) f[524 + i] = imx28::FcbParity(f[12 + i]);
    std::uint8_t* t = PageP(img, 4, 0);
    std::memcpy(t + 14, imx28::DBBT_SIGNATURE, 4);
    std::memset(t + imx28::ChunkDataOffset(3), 0, 512);
    t[2048] = 0xFF;
  }
  if (c.id == 284) {
    std::uint8_t* k = PageP(img, 1, 0);
    k[1] = 0xED;
    k[2] = 0xAC;
    k[3] = 0xA1;
  }
  if (c.mark != 0)
    for (std::size_t p = 0; p < img.size() / kImagePageBytes; ++p)
      img[p * kImagePageBytes + kImageMainBytes + c.mark] = 0xFF;
  return img;
}

class TableSweepBase : public NandjobRun {
 protected:
  void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& b) const {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Fresh devices whose bad blocks carry the factory mark at spare byte 0 and at the case's
  // second column, in pages 0 and 1.
  void WriteFreshDevices(const Case& c) const {
    std::vector<char> block(kImageBlockBytes);
    for (int dut = 1; dut <= 4; ++dut) {
      const std::vector<std::uint32_t>& bad = c.bad[dut - 1];
      std::ofstream f(dir_ / ("fresh" + std::to_string(dut) + ".nand"), std::ios::binary);
      for (std::uint32_t b = 0; b < kDeviceBlocks; ++b) {
        std::fill(block.begin(), block.end(), static_cast<char>(0xFF));
        if (std::find(bad.begin(), bad.end(), b) != bad.end())
          for (std::uint32_t p = 0; p < 2; ++p)
            block[p * kImagePageBytes + kImageMainBytes] = block[p * kImagePageBytes + kImageMainBytes + c.mark] = 0;
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
  }
  static std::vector<std::string> AllPass() { return {"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}; }
};

class TableSweepJob : public TableSweepBase, public ::testing::WithParamInterface<Case> {};

TEST_P(TableSweepJob, ProgramVerifyReadOnFourSockets) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> img = CaseImage(c);
  WriteBytes(dir_ / "image.img", img);
  if (c.mark != 0) WriteFreshDevices(c);
  WriteJob("program.toml", Job(c, c.read ? kAllSteps : kNoReadSteps, 0, ""));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "program.toml").string() + " --out " + out.string());

  if (!c.refusal.empty()) {
    // Refused at initialisation: the message, exit 2, no device file.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const auto errors = LinesWith(r.out, "error ");
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_EQ(errors[0].rfind("error 553 (" + c.file + " line ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("): " + c.refusal), std::string::npos) << errors[0];
    for (int dut = 1; dut <= 4; ++dut) EXPECT_FALSE(fs::exists(out / ("dut" + std::to_string(dut) + ".nand"))) << dut;
    EXPECT_FALSE(fs::exists(out / "read.bin"));
    return;
  }

  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(LinesWith(r.out, "DUT "), AllPass()) << r.out;
  EXPECT_NE(r.out.find("Bad blocking scheme = " + c.name + "\n"), std::string::npos) << r.out;

  std::vector<std::unique_ptr<MappedFile>> devs;
  for (int dut = 1; dut <= 4; ++dut) {
    devs.push_back(std::make_unique<MappedFile>(out / ("dut" + std::to_string(dut) + ".nand")));
    ASSERT_EQ(devs.back()->size(), std::size_t{kDeviceBlocks} * kImageBlockBytes) << "DUT " << dut;
  }

  // Pages of the scheme's own (tables, heads, lists): written, and no page of the image. A
  // page is compared with the image's pages whose first bytes hash alike only; the search
  // ends at the first such page where the scheme writes one.
  std::unordered_multimap<std::size_t, std::size_t> image_pages;  // hash, offset
  const auto hash = [](const std::uint8_t* p) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(p), 64));
  };
  for (std::size_t at = 0; at < img.size(); at += kImagePageBytes) image_pages.emplace(hash(img.data() + at), at);
  const std::vector<std::uint8_t> erased(kImagePageBytes, 0xFF);
  // The DaVinci layout and the BCH4 member of the SG family write no table.
  const bool writes_table = c.id != 284 && c.id != 309;
  for (int dut = 1; dut <= 4; ++dut) {
    const MappedFile& dev = *devs[dut - 1];
    const std::vector<std::uint32_t>& bad = c.bad[dut - 1];
    std::size_t own = 0;
    for (std::size_t at = 0; at + kImagePageBytes <= dev.size() && !(writes_table && own > 0); at += kImagePageBytes) {
      if (std::count(bad.begin(), bad.end(), at / kImageBlockBytes) != 0) continue;
      const std::uint8_t* page = dev.data() + at;
      if (std::memcmp(page, erased.data(), kImagePageBytes) == 0) continue;
      const auto [from, to] = image_pages.equal_range(hash(page));
      if (std::none_of(from, to, [&](const auto& e) { return std::memcmp(page, img.data() + e.second, kImagePageBytes) == 0; }))
        ++own;
    }
    if (writes_table) {
      EXPECT_GT(own, 0u) << "DUT " << dut << ": no page of the scheme's own";
    } else {
      EXPECT_EQ(own, 0u) << "DUT " << dut;
    }
  }

  // Each probed data block lies, whole, on a good block of every socket's device file.
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = c.bad[dut - 1];
    const MappedFile& dev = *devs[dut - 1];
    std::unordered_multimap<std::size_t, std::uint32_t> where;  // page 0 of every block
    for (std::uint32_t b = 0; b < kDeviceBlocks; ++b) where.emplace(hash(dev.Page(b, 0)), b);
    for (std::uint32_t l : c.probes) {
      const std::uint8_t* block = img.data() + std::size_t{l} * kImageBlockBytes;
      const auto [from, to] = where.equal_range(hash(block));
      bool whole = false;
      for (auto it = from; it != to; ++it) {
        if (std::memcmp(dev.Page(it->second, 0), block, kImagePageBytes) != 0) continue;
        EXPECT_EQ(std::count(bad.begin(), bad.end(), it->second), 0) << "block " << l << " on bad block " << it->second;
        whole = whole || std::memcmp(dev.Page(it->second, 0), block, kImageBlockBytes) == 0;
      }
      EXPECT_TRUE(whole) << "image block " << l << " not in the device file";
    }
    // A bad block keeps its factory mark.
    for (std::uint32_t b : bad) EXPECT_EQ(dev.Page(b, 0)[kImageMainBytes], 0x00) << "bad block " << b;
  }
  // The read step: DUT 1's logical blocks as the image holds them.
  if (c.read) {
    const MappedFile read(out / "read.bin");
    for (std::uint32_t l : c.probes) {
      const std::size_t at = std::size_t{l} * kImageBlockBytes;
      ASSERT_GE(read.size(), at + kImageBlockBytes) << l;
      EXPECT_TRUE(SameBytes(read.data() + at, img.data() + at, kImageBlockBytes)) << "read block " << l;
    }
  }

  // The case's own check of this job's device files (which may prepare them for the second).
  const auto hook = [&](Stage stage, const fs::path& from, const std::string& log,
                        const std::vector<std::unique_ptr<MappedFile>>& files) {
    if (c.check == nullptr) return;
    CaseRun run{c, stage, img, dir_, from, log, {files[0].get(), files[1].get(), files[2].get(), files[3].get()},
                [this](const std::string& name, const std::string& text, const std::string& to) {
                  WriteJob(name, text);
                  const Result j = Run("run " + (dir_ / name).string() + " --out " + (dir_ / to).string());
                  return tablecases::JobOutcome{j.status, j.out + j.err};
                }};
    c.check(run);
  };
  hook(Stage::Programmed, out, r.out, devs);
  devs.clear();

  if (!c.reads_table) return;
  // The devices as programmed, the bad blocks taken from their tables.
  WriteJob("again.toml", Job(c, kAgainSteps, 2, "out/dut", 0, true));
  const Result v = Run("run " + (dir_ / "again.toml").string() + " --out " + (dir_ / "out2").string());
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(LinesWith(v.out, "DUT "), AllPass()) << v.out;
  EXPECT_NE(v.out.find("BBMARK_TABLE"), std::string::npos) << v.out;
  EXPECT_EQ(v.out.find("Use BBMARK_DEFAULT BB mark style As error met"), std::string::npos) << v.out;
  std::vector<std::unique_ptr<MappedFile>> again;
  for (int dut = 1; dut <= 4; ++dut)
    again.push_back(std::make_unique<MappedFile>(dir_ / "out2" / ("dut" + std::to_string(dut) + ".nand")));
  hook(Stage::Again, dir_ / "out2", v.out, again);
}

// A gang of three devices programmed before and one fresh device, read with "bad block
// detection" 2: the fresh device has no table, so it fails with 0x4242, and the other three
// pass on their tables. A gang of fresh devices only falls back to the factory marks.
class TableSweepMixedGang : public TableSweepJob {};

TEST_P(TableSweepMixedGang, OneFreshDeviceInAProgrammedGang) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> img = CaseImage(c);
  WriteBytes(dir_ / "image.img", img);
  if (c.mark != 0) WriteFreshDevices(c);
  WriteJob("program.toml", Job(c, kAllSteps, 0, ""));
  const Result r = Run("run " + (dir_ / "program.toml").string() + " --out " + (dir_ / "out").string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  WriteJob("mixed.toml", Job(c, kAgainSteps, 2, "out/dut", 4));
  const Result m = Run("run " + (dir_ / "mixed.toml").string() + " --out " + (dir_ / "out2").string());
  EXPECT_EQ(m.status, 1) << m.out;
  const auto duts = LinesWith(m.out, "DUT ");
  ASSERT_EQ(duts.size(), 4u) << m.out;
  EXPECT_EQ(std::vector<std::string>(duts.begin(), duts.begin() + 3),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS"}));
  EXPECT_EQ(duts[3].rfind("DUT 4: FAIL read at 0x4242 ", 0), 0u) << duts[3];
  EXPECT_NE(m.out.find("Fresh and Reprogram devices are mixed "), std::string::npos) << m.out;
}

// A gang of fresh devices only, read with "bad block detection" 2, falls back to the factory
// marks (a test of its own, so that ctest runs it beside the mixed gang).
class TableSweepFreshGang : public TableSweepBase {};

TEST_F(TableSweepFreshGang, FallsBackToTheFactoryMarks) {
  const Case& c = *std::find_if(tablecases::Cases().begin(), tablecases::Cases().end(),
                                [](const Case& k) { return k.id == 272; });
  WriteBytes(dir_ / "image.img", CaseImage(c));
  WriteFreshDevices(c);
  WriteJob("fresh.toml", Job(c, kAgainSteps, 2, ""));
  const Result f = Run("run " + (dir_ / "fresh.toml").string() + " --out " + (dir_ / "out").string());
  EXPECT_EQ(f.status, 0) << f.out;
  EXPECT_EQ(LinesWith(f.out, "DUT "), AllPass()) << f.out;
  EXPECT_NE(f.out.find("Use BBMARK_DEFAULT BB mark style As error met\n"), std::string::npos) << f.out;
}

INSTANTIATE_TEST_SUITE_P(Schemes, TableSweepJob, ::testing::ValuesIn(tablecases::Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return tablecases::CaseName(i.param); });

// One scheme of each table family: ZIMG, the 2-bit table page, SG.
std::vector<Case> MixedGangCases() {
  std::vector<Case> out;
  for (const Case& c : tablecases::Cases())
    if (c.id == 75 || c.id == 234 || c.id == 272) out.push_back(c);
  return out;
}
INSTANTIATE_TEST_SUITE_P(Families, TableSweepMixedGang, ::testing::ValuesIn(MixedGangCases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return "Id" + std::to_string(i.param.id); });

}  // namespace
}  // namespace nandjob::e2e
