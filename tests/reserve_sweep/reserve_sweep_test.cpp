// Every reserved-area and replacement-block scheme in one table of cases, each with the
// smallest job it needs:
// - Bench: built through the registry with its keys, powered up with bad blocks in its areas,
//   destroyed with the pool and every host buffer given back;
// - Job: a nandjob job on four sockets with those bad blocks (power-up, erase, program, verify,
//   read, power-down): every socket passes, and each device file holds, at the blocks the scheme
//   names, the pages it hands out for that socket, replayed on the bench with the same bad
//   blocks and the same image;
// - FailsThatSocketOnly: the same job with DUT 3 past its limit: DUT 3 fails with the scheme's
//   (or the base check's) line, the others pass, exit 1.
// The layouts that do not fit this device end their job with their error, exit 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "composite/fx41_map_page.h"
#include "frame/LM_Phapi.h"
#include "reserve_mm2012/mm2012_util.h"
#include "run_fixture.h"
#include "support/bench_checks.h"
#include "support/scheme_bench.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Feature {
  std::string key;
  std::uint32_t num = 0;
  std::string text{};  // a text feature when not empty
};
using Features = std::vector<Feature>;

struct Range {
  std::uint32_t first, last;  // image blocks first..last hold data
};

class ReserveSweep;

struct SweepCase {
  std::uint32_t id;
  std::string name;  // the registry's display name
  Features features;
  std::uint32_t image_blocks;
  std::vector<Range> data;  // empty: every image block holds data
  bench::SocketBadBlocks bad;
  // The second job: DUT 3's bad blocks and the line its failure logs (none: no second job).
  std::vector<std::uint32_t> over{};
  std::string over_line{};
  // A layout this device cannot take: the job's error, raised at Initialize or at the program.
  std::uint32_t error_code = 0;
  std::string error_message{};
  bool error_at_program = false;
  bool blank_check = false;                                    // the job's blank check too
  void (*prepare)(Bytes& img) = nullptr;                       // changes to the image before the job
  void (*check)(ReserveSweep& t, const Bytes& img) = nullptr;  // the layout's own bytes, after the job
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << "scheme " << c.id << " \"" << c.name << "\""; }

std::string Name(const ::testing::TestParamInfo<SweepCase>& i) { return "Id" + std::to_string(i.param.id); }

// ---- Keys shared by several cases.

Features Gbbm2Keys() {
  return {{"UBA area: Start block", 0},    {"Unlocked area: Start block", 100},
          {"RBA area: Start block", 1000}, {"RBA area: Number of blocks", 24},
          {"OS: Start block", 0},          {"OS: Number of blocks", 4}};
}

Features Partition1(std::uint32_t format, std::uint32_t pid, std::uint32_t attribute, std::uint32_t start,
                    std::uint32_t length) {
  return {{"Partition Table Format start size", format},
          {"Partition 1 ID", pid},
          {"Partition 1 Attribute", attribute},
          {"Partition 1 Start", start},
          {"Partition 1 Length", length}};
}

Features Join(Features a, const Features& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Features Gbbm22Keys() {
  Features f = {{"UBA area: Start block", 0},
                {"Unlocked area: Start block", 100},
                {"RBA area: Start block", 1000},
                {"RBA area: Number of blocks", 24},
                {"NumOfPartEntry", 2}};
  for (std::uint32_t n : {1u, 2u}) {
    const std::string k = "Partition " + std::to_string(n) + " ";
    f.push_back({k + "ID", 0x10 + n});
    f.push_back({k + "Attribute", 0x20 + n});
    f.push_back({k + "Start", 0x30 + n});
    f.push_back({k + "Length", 0x40 + n});
  }
  f.push_back({"EPIAID", 0xA1B2C3D4});
  f.push_back({"EPIASize", 4096});
  f.push_back({"EPIAInf1", 0, "AMAX-EPIA"});
  return f;
}

Features MonahansKeys(const char* rsv_key) { return {{rsv_key, 16}, {"Spare area", 4}}; }

// The MM2012 partition records of its own tests, R = 20 and one DSP checksum.
Features Mm2012Keys() {
  Features f;
  mm2012test::SetJob(
      [&](const std::string& k, std::uint32_t v) {
        f.push_back({k, v});
      },
      mm2012test::BaseRecords(), 20, 1);
  return f;
}

std::vector<std::uint32_t> Blocks(std::uint32_t first, std::uint32_t n) {
  std::vector<std::uint32_t> v(n);
  for (std::uint32_t k = 0; k < n; ++k) v[k] = first + k;
  return v;
}

std::vector<std::uint32_t> Join2(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The image and the job file.

Bytes MakeSweepImage(const SweepCase& c) {
  Bytes img = GenerateImage(c.image_blocks * kImagePagesPerBlock, c.id);
  if (c.prepare != nullptr) c.prepare(img);
  if (c.data.empty()) return img;
  std::vector<bool> keep(c.image_blocks, false);
  for (const Range& r : c.data)
    for (std::uint32_t b = r.first; b <= r.last && b < c.image_blocks; ++b) keep[b] = true;
  for (std::uint32_t b = 0; b < c.image_blocks; ++b)
    if (!keep[b])
      std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kImageBlockBytes), kImageBlockBytes, 0xFF);
  return img;
}

std::string FeatureLines(const Features& f) {
  std::string t;
  for (const Feature& k : f)
    t += "\"" + k.key + "\" = " + (k.text.empty() ? std::to_string(k.num) : "\"" + k.text + "\"") + "\n";
  return t;
}

void SetFeatures(bench::SchemeBench& b, const Features& f) {
  for (const Feature& k : f) {
    if (k.text.empty())
      b.Set(k.key, k.num);
    else
      b.SetString(k.key, k.text);
  }
}

class ReserveSweep : public NandjobRun, public ::testing::WithParamInterface<SweepCase> {
 public:
  using NandjobRun::Run;
  using NandjobRun::WriteJob;
  const fs::path& Dir() const { return dir_; }
  const std::string& LastJobOutput() const { return last_out_; }

 protected:
  Result RunJob(const SweepCase& c, const bench::SocketBadBlocks& bad, const Bytes& img) {
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::vector<SocketCfg> sockets;
    for (int dut = 1; dut <= 4; ++dut) sockets.push_back({dut, bad[static_cast<std::size_t>(dut - 1)], ""});
    WriteJob("job.toml",
             JobToml(c.blank_check
                         ? R"(["powerup", "idcheck", "erase", "blankcheck", "program", "verify", "read", "powerdown"])"
                         : R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])",
                     "standard", static_cast<int>(c.id), sockets, "",
                     "\"Skip Free Pages\" = 1\n" + FeatureLines(c.features)));
    Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + (dir_ / "out").string());
    last_out_ = r.out;
    return r;
  }
  std::string last_out_;

  // This device as StdNand hands it to the scheme, with the bad-block limit the job sets.
  static bench::SchemeGeometry Geometry(const SweepCase& c) {
    bench::SchemeGeometry g;
    for (const Feature& f : c.features)
      if (f.key == "BB: max allowed" && f.num < g.dev_blocks) g.blk_bad_max = f.num;
    return g;
  }
};

// ---- Bench: build, power-up, destroy.

TEST_P(ReserveSweep, Bench) {
  const SweepCase& c = GetParam();
  const Bytes img = MakeSweepImage(c);
  bench::SchemeBench b(Geometry(c));
  SetFeatures(b, c.features);
  b.Host().SetImage(img);
  const std::uint32_t pool = LM_Phapi::pKQCurPtrNum;
  const std::size_t bufs = b.Host().OutstandingBufs();
  const bool built = b.Build(c.id);
  bench::ExpectSchemeLine(b, c.name);
  if (c.error_code != 0 && !c.error_at_program) {
    EXPECT_FALSE(built);
    EXPECT_EQ(b.ErrorCode(), c.error_code);
    EXPECT_EQ(b.ErrorMessage(), c.error_message);
  } else {
    ASSERT_TRUE(built) << b.ErrorCode() << " " << b.ErrorMessage();
    bench::ExpectPowersUpClean(b, c.bad);
    if (HasFatalFailure()) return;
  }
  b.Destroy();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool) << "the pool buffers are given back";
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs) << "every host buffer is given back";
}

// ---- Job: four sockets pass, the device files replayed on the bench.

TEST_P(ReserveSweep, Job) {
  const SweepCase& c = GetParam();
  const Bytes img = MakeSweepImage(c);
  const Result r = RunJob(c, c.bad, img);
  EXPECT_NE(r.out.find("Bad blocking scheme = " + c.name + "\n"), std::string::npos) << r.out;
  if (c.error_code != 0) {
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string head = "error " + std::to_string(c.error_code) + " (";
    const std::string tail = "): " + c.error_message;
    const std::size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_TRUE(line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) << line;
    // After a job error no device file and no read-back data.
    for (const char* n : {"dut1.nand", "dut2.nand", "dut3.nand", "dut4.nand", "read.bin"})
      EXPECT_FALSE(fs::exists(dir_ / "out" / n)) << n;
    return;
  }
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  // The replay: the same scheme, keys, image and bad blocks on the bench, every page of every
  // block in the program's range as the scheme hands it out, against each socket's device file.
  bench::SchemeBench b(Geometry(c));
  SetFeatures(b, c.features);
  b.Host().SetImage(img);
  ASSERT_TRUE(b.Build(c.id)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp(c.bad)) << b.ErrorMessage();
  Bytes window = img;
  ImagePageInfo info;
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.num_sectors = c.image_blocks;
  std::ifstream dev[4];
  for (int s = 0; s < 4; ++s) dev[s].open(dir_ / "out" / ("dut" + std::to_string(s + 1) + ".nand"), std::ios::binary);
  const std::uint32_t end = std::min(b.Answers().prog_blocks, c.image_blocks);
  std::size_t compared = 0, differing = 0;
  Bytes got(kImagePageBytes);
  for (std::uint32_t l = 0; l < end; ++l) {
    if (!b.Host().BlockSelected(1, l)) continue;
    const auto phys = b.Translate(l);
    ASSERT_TRUE(phys.has_value()) << "block " << l << ": " << b.ErrorMessage();
    for (std::uint32_t page = 0; page < kImagePagesPerBlock; ++page) {
      const auto data = b.Page(l, page, info);
      ASSERT_TRUE(data.has_value()) << "block " << l << " page " << page << ": " << b.ErrorMessage();
      for (int s = 0; s < 4; ++s) {
        const unsigned char* p = data->mode == BadBlockMgr::DATA_MODE_COMMON ? data->data[0] : data->data[s];
        const std::uint32_t at = (*phys)[static_cast<std::size_t>(s)];
        if (p == nullptr || at >= kDeviceBlocks) continue;
        dev[s].seekg(static_cast<std::streamoff>((std::uint64_t{at} * kImagePagesPerBlock + page) * kImagePageBytes));
        dev[s].read(reinterpret_cast<char*>(got.data()), kImagePageBytes);
        ASSERT_TRUE(dev[s].good()) << "DUT " << s + 1;
        ++compared;
        const auto diff = std::mismatch(got.begin(), got.end(), p);
        if (diff.first != got.end()) {
          if (++differing <= 5) {
            ADD_FAILURE() << "DUT " << s + 1 << ": logical block " << l << " page " << page << " at block " << at
                          << " differs from the page the scheme hands out from byte " << (diff.first - got.begin())
                          << " on: device 0x" << std::hex << int{*diff.first} << ", scheme 0x" << int{*diff.second}
                          << std::dec;
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(compared, 0u);
  b.Destroy();
  for (std::ifstream& f : dev) f.close();
  if (c.check != nullptr) c.check(*this, img);
}

// ---- Over the limit: DUT 3 past its limit fails, the others pass.

class ReserveSweepOverLimit : public ReserveSweep {};

TEST_P(ReserveSweepOverLimit, FailsThatSocketOnly) {
  const SweepCase& c = GetParam();
  bench::SocketBadBlocks bad = c.bad;
  bad[2] = c.over;
  const Result r = RunJob(c, bad, MakeSweepImage(c));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto duts = LinesWith(r.out, "DUT ");
  ASSERT_EQ(duts.size(), 4u) << r.out;
  EXPECT_EQ(duts[0], "DUT 1: PASS");
  EXPECT_EQ(duts[1], "DUT 2: PASS");
  EXPECT_EQ(duts[2].rfind("DUT 3: FAIL", 0), 0u) << duts[2];
  EXPECT_EQ(duts[3], "DUT 4: PASS");
  EXPECT_NE(r.out.find(c.over_line), std::string::npos) << c.over_line << "\n" << r.out;
}

// ---- The layouts' own bytes, for the cases that name them.

const Bytes kErased(kImagePageBytes, 0xFF);

void PutLe32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

const bench::SocketBadBlocks kMm2012Bad = {{{1, 22}, {105, 1010}, {1, 3, 30}, {2, 110, 1020}}};

// "BBM Mixed MM2012": each socket's boot-header pages, shifted loader images, partition-table
// pages and skipped partition data. A RAW move is left to the scheme bench: the moved partition
// lands on blocks that the layout also programs 1:1 (the image's own blocks after the RAW
// partition), which a verify of a job that selects them would find differing.
void CheckMm2012(ReserveSweep& t, const Bytes& img) {
  const fs::path out = t.Dir() / "out";
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const auto& bad = kMm2012Bad[static_cast<std::size_t>(dut - 1)];
    const std::set<std::uint32_t> listed(bad.begin(), bad.end());
    // The skip from a window's start.
    const auto skip = [&](std::uint32_t l, std::uint32_t start) {
      std::uint32_t phys = l;
      for (;;) {
        std::uint32_t n = 0;
        for (std::uint32_t b : listed) n += b >= start && b <= phys ? 1 : 0;
        if (l + n == phys) return phys;
        phys = l + n;
      }
    };
    std::uint32_t raw = 10;
    for (std::uint32_t b : listed)
      if (b >= raw && b <= raw + 2) raw = b + 1;

    // The socket's partition-table page.
    Bytes table(kImagePageBytes, 0xFF);
    const std::uint32_t dsp[10] = {skip(100, 100), 128, 2 * 131072, 0xC0DE0000, skip(110, 100), 0, 192,
                                   3 * 131072,     1,   1};
    for (int k = 0; k < 4; ++k) PutLe32(table, 4 * static_cast<std::size_t>(k), dsp[k]);
    for (int k = 0; k < 6; ++k) PutLe32(table, 100 + 4 * static_cast<std::size_t>(k), dsp[4 + k]);
    const std::uint32_t words[4] = {raw, raw + 2, 180, 1023};
    for (int k = 0; k < 4; ++k) PutLe32(table, 400 + 4 * static_cast<std::size_t>(k), words[k]);
    table[416] = 1;
    table[417] = table[418] = table[419] = 0;
    const std::uint32_t rsc[8] = {0xABCDEF, 600, 7, 1234, skip(20, 20), 3, 320, 5 * 131072};
    for (int k = 0; k < 8; ++k) PutLe32(table, 420 + 4 * static_cast<std::size_t>(k), rsc[k]);
    table[2044] = 0x34, table[2045] = 0x12, table[2046] = 0x55, table[2047] = 0xAA;
    EXPECT_EQ(DevicePage(dev, 0, 63), table);
    EXPECT_EQ(DevicePage(dev, raw, 0), table);
    for (std::uint32_t pg : {0u, 1u, 62u}) EXPECT_EQ(DevicePage(dev, 0, pg), kErased) << pg;
    for (std::uint32_t pg : {1u, 63u}) EXPECT_EQ(DevicePage(dev, raw, pg), kErased) << pg;

    // The loader blocks: the header, then the block's image one page later.
    for (std::uint32_t blk = 1; blk <= 3; ++blk) {
      if (listed.count(blk) != 0) continue;
      Bytes header(kImagePageBytes, 0xFF);
      const std::vector<std::uint32_t> w = mm2012test::HeaderWords(0, 0, 2, blk);
      for (std::size_t k = 0; k < w.size(); ++k) PutLe32(header, 4 * k, w[k]);
      EXPECT_EQ(DevicePage(dev, blk, 0), header) << blk;
      for (std::uint32_t pg : {1u, 2u, 63u}) EXPECT_EQ(DevicePage(dev, blk, pg), ImagePage(img, blk, pg - 1)) << blk;
    }
    // 1:1 blocks and the partitions in their windows.
    for (std::uint32_t l : {4u, 9u, 50u, 99u})
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, l, pg), ImagePage(img, l, pg)) << l;
    for (std::uint32_t l = 20; l <= 24; ++l)
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, skip(l, 20), pg), ImagePage(img, l, pg)) << l;
    for (std::uint32_t l : {100u, 101u, 110u, 111u, 112u})
      for (std::uint32_t pg : {0u, 63u}) ASSERT_EQ(DevicePage(dev, skip(l, 100), pg), ImagePage(img, l, pg)) << l;
    // The reserve is not programmed.
    EXPECT_EQ(DevicePage(dev, 1004, 0), kErased);
  }
  // The read step gives the image back (from DUT 1) for the 1:1 and partition blocks.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{200} * kImageBlockBytes);
  for (std::uint32_t l : {4u, 20u, 24u, 60u, 100u, 112u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(Bytes(read.begin() + static_cast<std::ptrdiff_t>(at),
                    read.begin() + static_cast<std::ptrdiff_t>(at + kImagePageBytes)),
              ImagePage(img, l, 0))
        << l;
  }
}

// "Lexmark RBA style": the image leaves the table's entry sector erased.
void PrepareLexmark(Bytes& img) { std::fill_n(img.begin() + 63 * kImagePageBytes + 1024, 512, 0xFF); }

// Block 0 of each device holds its table page and the replaced blocks hold their image blocks.
// A second job starts from those device files with "bad block detection" set: the table read
// back gives the same bad blocks, and the verify passes.
void CheckLexmark(ReserveSweep& t, const Bytes& img) {
  const fs::path out = t.Dir() / "out";
  const auto dev = [&](int dut) { return out / ("dut" + std::to_string(dut) + ".nand"); };
  // DUT 1: block 2 in 1,023.
  EXPECT_EQ(DevicePage(dev(1), 1023, 7), ImagePage(img, 2, 7));
  const Bytes t1 = DevicePage(dev(1), 0, 63);
  EXPECT_EQ(Bytes(t1.begin() + 1024, t1.begin() + 1032), (Bytes{0xFF, 0x03, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes p0 = DevicePage(dev(1), 0, 0);
  EXPECT_EQ(Bytes(p0.begin() + 68, p0.begin() + 72), (Bytes{0xEC, 0xDA, 0x00, 0x00}));
  // DUT 4: blocks 1 and 3 in 1,023 and 1,022.
  EXPECT_EQ(DevicePage(dev(4), 1023, 0), ImagePage(img, 1, 0));
  EXPECT_EQ(DevicePage(dev(4), 1022, 63), ImagePage(img, 3, 63));
  EXPECT_EQ(DevicePage(dev(3), 4, 9), ImagePage(img, 4, 9));
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{8} * kImageBlockBytes);
  const std::size_t at = std::size_t{2} * kImageBlockBytes;
  EXPECT_EQ(read.compare(at, kImageBlockBytes, reinterpret_cast<const char*>(img.data()) + at, kImageBlockBytes), 0);

  std::string job =
      "image = \"image.img\"\nsteps = [\"powerup\", \"verify\", \"powerdown\"]\nengine = \"standard\"\n\n"
      "[features]\n\"Bad block handling type\" = 222\n\"Skip Free Pages\" = 1\n" +
      FeatureLines(t.GetParam().features) + "\"bad block detection\" = 1\n";
  for (int d = 1; d <= 4; ++d)
    job += "\n[[socket]]\ndut = " + std::to_string(d) + "\nload = \"out/dut" + std::to_string(d) + ".nand\"\n";
  t.WriteJob("verify.toml", job);
  const Result v = t.Run("run " + (t.Dir() / "verify.toml").string() + " --out " + (t.Dir() / "out2").string());
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(LinesWith(v.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(v.out.find("BBM Use BBMARK_TABLE BB mark style\n"), std::string::npos) << v.out;
  for (const char* line : {"Skt4 bad blocks= < 1> 2,", "Skt3 bad blocks= < 2> 5, 1020,", "Skt1 bad blocks= < 2> 1, 3,"})
    EXPECT_NE(v.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << v.out;
}

// "Monahans_FX41_MIX": M = 6, Rm = 16; the FlashFX area of 1,002 blocks (R = 23, U' = 979) has
// its map blocks at the host's 985 and 986; the Monahans reserve is 1,008 to 1,023.
// DUT 1: a FlashFX user block (its 694); DUT 2: a Monahans-area block, a FlashFX user block and a
// reserve block; DUT 3: the FlashFX area's second and last blocks; DUT 4: a Monahans-area block
// and a reserve block. The Monahans scheme replaces every bad block from 1,023 down.
struct Fx41MixSocket {
  std::map<std::uint32_t, std::uint32_t> replaced;  // host block -> physical block
  std::uint32_t lower_map_block;                    // physical
  std::map<std::uint32_t, std::uint32_t> entries;   // the map page's entries
  Bytes table;                                      // the first bytes of the relocation table
};

const bench::SocketBadBlocks kFx41MixBad = {{{700}, {3, 500, 1010}, {7, 1007}, {2, 1020}}};

void CheckFx41Mix(ReserveSweep& t, const Bytes& img) {
  using compositejob::kBadReserved;
  using compositejob::kMapBlock;
  using compositejob::Replaces;
  // The relocation tables: "N" "R", the count, (bad, replacement) pairs.
  const Fx41MixSocket sockets[4] = {
      {{{700, 1005}},
       1006,
       {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(694)}},
       {0x4E, 0x52, 0x01, 0x00, 0xBC, 0x02, 0xFF, 0x03}},
      {{{3, 1023}, {500, 1005}},
       1006,
       {{0, kMapBlock}, {1, kMapBlock}, {2, Replaces(494)}},
       {0x4E, 0x52, 0x03, 0x00, 0x03, 0x00, 0xFF, 0x03, 0xF4, 0x01, 0xFE, 0x03, 0xF2, 0x03, 0xFF, 0xFF}},
      {{{7, 1004}},
       1005,
       {{0, kBadReserved}, {1, kMapBlock}, {2, kMapBlock}, {3, Replaces(1)}},
       {0x4E, 0x52, 0x02, 0x00, 0x07, 0x00, 0xFF, 0x03, 0xEF, 0x03, 0xFE, 0x03}},
      {{{2, 1023}},
       1006,
       {{0, kMapBlock}, {1, kMapBlock}},
       {0x4E, 0x52, 0x02, 0x00, 0x02, 0x00, 0xFF, 0x03, 0xFC, 0x03, 0xFF, 0xFF}},
  };
  const fs::path out = t.Dir() / "out";
  const std::string& log = t.LastJobOutput();
  for (const char* line : {"Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #16 blocks "
                           "for BB(at the end of the chip)\n",
                           "Bad blocking scheme = Monahans BBM\n", "Bad blocking scheme = Datalight FlashFX Pro 4.1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;

  const std::vector<std::uint32_t> blocks = {1, 2, 3, 5, 6, 7, 9, 495, 500, 504, 695, 700, 704, 980, 984};
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Fx41MixSocket& s = sockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    // The host blocks at their replacements, or at themselves.
    for (std::uint32_t l : blocks) {
      const auto it = s.replaced.find(l);
      const std::uint32_t phys = it != s.replaced.end() ? it->second : l;
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    // Copy 0 of the map page in the lower map block and copy 1 in the upper one, page 0; their
    // other pages the image's pages of the host's map blocks 985 and 986.
    for (int copy = 0; copy < 2; ++copy) {
      const std::uint32_t phys = s.lower_map_block + static_cast<std::uint32_t>(copy);
      EXPECT_EQ(DevicePage(dev, phys, 0), compositejob::TaggedMapPage(1002, copy, s.entries)) << copy;
      for (std::uint32_t pg : {1u, 2u, 63u})
        EXPECT_EQ(DevicePage(dev, phys, pg), ImagePage(img, 985 + static_cast<std::uint32_t>(copy), pg)) << pg;
    }
    // Block 0: the image, its last page opened by the socket's table (68 bytes for R = 16).
    for (std::uint32_t pg : {0u, 1u, 62u}) EXPECT_EQ(DevicePage(dev, 0, pg), ImagePage(img, 0, pg)) << pg;
    const Bytes table = DevicePage(dev, 0, 63);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(s.table.size())), s.table);
    for (std::size_t k = s.table.size(); k < 68; ++k) ASSERT_EQ(table[k], 0xFF) << k;
    const Bytes image_page = ImagePage(img, 0, 63);
    EXPECT_EQ(Bytes(table.begin() + 68, table.end()), Bytes(image_page.begin() + 68, image_page.end()));
  }

  // The read step through DUT 1's placement; page 0 of a map block as stored.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{987} * kImageBlockBytes);
  for (std::uint32_t l : {1u, 6u, 700u, 984u}) {
    const std::size_t at = std::size_t{l} * kImageBlockBytes;
    EXPECT_EQ(read.compare(at, kImageBlockBytes, reinterpret_cast<const char*>(img.data()) + at, kImageBlockBytes), 0)
        << l;
  }
  const Bytes map0 = compositejob::TaggedMapPage(1002, 0, sockets[0].entries);
  EXPECT_EQ(read.compare(std::size_t{985} * kImageBlockBytes, kImagePageBytes,
                         reinterpret_cast<const char*>(map0.data()), kImagePageBytes),
            0);
}

// ---- The cases: one per scheme, in id order.

const std::vector<std::uint32_t> kOver = Blocks(100, 26);  // 26 bad blocks in the image's area
const std::string kBaseCheck = "To many bad blocks on Skt2, need:";
// Every block of a 16-block reserve bad, and two blocks to replace.
const std::vector<std::uint32_t> kMonahansOver = Join2({2, 3}, Blocks(1008, 16));
const std::string kMonahansLine = "Found too many bad blocks: 18, on DUT2, max allowed is 16 \n";

// clang-format off
const SweepCase kCases[] = {
    {11, "File System style", {{"BB: max allowed", 24}}, 8, {}, {{{3, 1000}, {}, {}, {4}}}, kOver, kBaseCheck},
    {16, "Samsung Windows CE style", {}, 8, {}, {{{3}, {}, {}, {}}}, {}, {}, 553,
     "BBFI table needs a 16-bit bus (bus width 8)"},
    {28, "Samsung GBBM2_UPCB", Join(Gbbm2Keys(), {{"LPCB location in image file", 0}}), 1003,
     {{0, 7}, {198, 201}, {1000, 1002}}, {{{5}, {200}, {1001, 1023}, {6, 201}}}, kOver, kBaseCheck},
    {33, "Samsung GBBM2", Gbbm2Keys(), 1003, {{0, 7}, {1000, 1002}}, {{{}, {7}, {}, {}}}, {}, {}, 552,
     "Under development.", true},
    {77, "Samsung GBBM2.2 For PIA File", Join(Gbbm2Keys(), Partition1(0, 7, 1, 0, 100)), 1006,
     {{0, 7}, {198, 201}, {1000, 1005}}, {{{5}, {200}, {1001, 1023}, {6, 201}}}, kOver, kBaseCheck},
    {95, "GBBM v2.2 for SMD Image Format", Gbbm22Keys(), 1006, {{0, 7}, {198, 201}, {1000, 1005}},
     {{{5}, {200}, {1001, 1023}, {6, 201}}}, kOver, kBaseCheck},
    {108, "Monahans BBM", MonahansKeys("MON: Number of Reserved blocks"), 8, {}, {{{3, 1023}, {}, {5}, {}}},
     kMonahansOver, kMonahansLine},
    {112, "AMAX GBBM v2.2", Gbbm22Keys(), 1006, {{0, 7}, {198, 201}, {1000, 1005}},
     {{{5}, {200}, {1001, 1023}, {6, 201}}}, kOver, kBaseCheck},
    {127, "PAN No Map style", {}, 12, {}, {{{5, 7, 511}, {}, {9}, {}}}, kOver, kBaseCheck},
    {148, "WSP NAND Training", {{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 128}}, 1024,
     {{0, 7}, {1022, 1023}}, {{{}, {1023}, {5, 1002}, {}}}, kOver, kBaseCheck},
    {169, "PAN No Map Config style", {}, 12, {}, {{{5, 7, 511}, {}, {9}, {}}}, kOver, kBaseCheck},
    {172, "XSR with ADI solution",
     Join({{"BootCode SizeBlock", 3}, {"Unlocked area: Start block", 100}, {"RBA area: Start block", 1000},
           {"RBA area: Number of blocks", 24}},
          Partition1(0, 1, 0, 8, 992)),
     1024, {{0, 11}, {198, 201}, {1000, 1005}}, {{{1}, {9}, {200, 1023}, {1001}}}, kOver, kBaseCheck},
    {174, "Motorola NAND", {}, 1024, {{0, 7}, {999, 1003}}, {{{5}, {1023}, {}, {}}}, kOver, kBaseCheck},
    {193, "BCM Rererved Style", {}, 994, {{0, 7}, {98, 103}, {960, 993}}, {{{100, 1023}, {}, {5, 1000}, {}}}, kOver,
     kBaseCheck},
    {201, "Monahans with AtmelECC", MonahansKeys("MON: Number of Reserved blocks"), 8, {}, {{{3, 1023}, {}, {5}, {}}},
     kMonahansOver, kMonahansLine},
    {218, "HYUNDAI", {}, 1024, {{0, 9}, {1000, 1023}}, {{{7, 1021}, {}, {8}, {}}}, kOver, kBaseCheck},
    {222, "Lexmark RBA style",
     {{"Check BB Marker In DataFile", 0},
      {"Lex: Manufactory ID", 236},
      {"Lex: Device ID", 218},
      {"Lex: Number of Reserved blocks", 16}},
     8, {}, {{{2}, {5, 1020}, {}, {1, 3}}}, kOver, kBaseCheck, 0, "", false, false, PrepareLexmark, CheckLexmark},
    {225, "Boot Rom", MonahansKeys("RBA area: Number of blocks"), 8, {}, {{{3, 1023}, {}, {5}, {}}}, kMonahansOver,
     kMonahansLine},
    {230, "Monahans with InternalECC", MonahansKeys("MON: Number of Reserved blocks"), 8, {},
     {{{3, 1023}, {}, {5}, {}}}, kMonahansOver, kMonahansLine},
    {233, "Monahans with InternalECC V2", MonahansKeys("MON: Number of Reserved blocks"), 8, {},
     {{{3, 1023}, {}, {5}, {}}}, kMonahansOver, kMonahansLine},
    {236, "Monahans_FX41_MIX", {{"MONFX41_MIX: Monahans blocks", 6}, {"MON: Number of Reserved blocks", 16}}, 987,
     {{0, 9}, {495, 504}, {695, 704}, {980, 986}}, kFx41MixBad, kMonahansOver, kMonahansLine, 0, "", false, false,
     nullptr, CheckFx41Mix},
    {248, "Monahans with BCH ECC", MonahansKeys("MON: Number of Reserved blocks"), 8, {}, {{{3, 1023}, {}, {5}, {}}},
     kMonahansOver, kMonahansLine},
    {262, "Samsung GBBM2 XSR",
     Join({{"UBA area: Start block", 0}, {"Unlocked area: Start block", 100}, {"RBA area: Start block", 1000},
           {"RBA area: Number of blocks", 24}},
          Partition1(1, 1, 2, 0, 1048576)),
     1003, {{0, 7}, {1000, 1002}}, {{{5}, {200}, {1001}, {1023}}}, {}, {}, 552, "Under development.", true},
    {275, "RBALGE25", {}, 8, {}, {{{3}, {}, {}, {}}}, {}, {}, 553, "RBA area exceeds device size."},
    {277, "RBALGE14", {{"Check BB Marker In DataFile", 0}}, 960, {{0, 19}, {955, 959}},
     {{{10}, {500, 1023}, {}, {1}}}, kOver, kBaseCheck},
    {280, "RBALGE22", {}, 8, {}, {{{3}, {}, {}, {}}}, {}, {}, 553, "RBA area exceeds device size."},
    {286, "BBM_Reserve_BBT", MonahansKeys("MON: Number of Reserved blocks"), 8, {}, {{{3, 1023}, {}, {5}, {}}},
     kMonahansOver, kMonahansLine},
    {287, "BBM Mixed MM2012", Mm2012Keys(), 200, {{0, 9}, {20, 24}, {50, 101}, {110, 112}},
     kMm2012Bad, kOver, kBaseCheck, 0, "", false, true, nullptr, CheckMm2012},
    {302, "MP BBT with 12BitECC", {}, 8, {}, {{{3}, {}, {}, {}}}, {}, {}, 553, "Current only support 2048+128 8bit."},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Schemes, ReserveSweep, ::testing::ValuesIn(kCases), Name);

// The second job for the layouts that run here.
std::vector<SweepCase> Runnable() {
  std::vector<SweepCase> out;
  for (const SweepCase& c : kCases)
    if (!c.over.empty()) out.push_back(c);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Schemes, ReserveSweepOverLimit, ::testing::ValuesIn(Runnable()), Name);

// Each case's scheme is registered under its id with its name and its source file text.
TEST(ReserveSweepTable, EachSchemeIsRegisteredWithItsNameAndFile) {
  const std::map<std::uint32_t, std::string> files = {
      {11, "..\\BBMgr_FS"},
      {16, "..\\BBMgr_SamMS"},
      {28, "..\\BBMgr_GBBM2_UPCB"},
      {33, "..\\BBMgr_GBBM2"},
      {77, "..\\BBMgr_GBBM2_PIA_RFS121"},
      {95, "..\\BBMgr_GBBM22_SMDImageFormat"},
      {108, "..\\BBMgr_Monahans"},
      {112, "..\\BBMgr_GBBM22_AMAX"},
      {127, "..\\BBMgr_PAN_No_Map"},
      {148, "..\\BBMgr_MTK_WSP"},
      {169, "..\\BBMgr_PAN_No_Map_Config"},
      {172, "..\\BBMgr_ADI_XSR"},
      {174, "..\\BBMgr_Motorola_NAND"},
      {193, "..\\BBMgr_RBA4BCM"},
      {201, "..\\BBMgr_Monahans_AtmelECC"},
      {218, "..\\BBMgr_HyundaiTelecom"},
      {222, "..\\BBMgr_Lexmark_RBA"},
      {225, "..\\BBMgr_BootRom"},
      {230, "..\\BBMgr_Monahans_InternalECC"},
      {233, "..\\BBMgr_Monahans_InternalECC_V2"},
      {236, "..\\BBMgr_Monahans_FX41_MIX"},
      {248, "..\\BBMgr_Monahans_with_BCH_ECC"},
      {262, "..\\BBMgr_Samsung_GBBM2_XSR"},
      {275, "..\\BBMgr_RBA_LGE25"},
      {277, "..\\BBMgr_RBA_LGE14"},
      {280, "..\\BBMgr_RBA_LGE22"},
      {286, "..\\BBMgr_Reserve_BBT"},
      {287, "..\\BBMgr_Mixed_MM2012"},
      {302, "..\\BBMgr_MP_BBT_with_12BitECC"},
  };
  std::map<std::uint32_t, std::pair<std::string, std::string>> registered;
  for (int i = 0; i < BadBlockMgr::NumBBSchemesGet(); ++i) {
    BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeQueryGet(i);
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    if (q == nullptr || !q(BadBlockMgr::BB_QUERY_NAME, &name) || !q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) ||
        !q(BadBlockMgr::BB_QUERY_FILE_NAME, &file))
      continue;
    registered[static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id))] = {
        name ? static_cast<const char*>(name) : "", file ? static_cast<const char*>(file) : ""};
  }
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.id);
    const auto it = registered.find(c.id);
    ASSERT_NE(it, registered.end()) << "not registered";
    EXPECT_EQ(it->second.first, c.name);
    ASSERT_TRUE(files.count(c.id));
    EXPECT_EQ(it->second.second, files.at(c.id));
  }
}

TEST(ReserveSweepTable, CoversEveryReservedAreaScheme) {
  std::vector<std::uint32_t> ids;
  for (const SweepCase& c : kCases) {
    ids.push_back(c.id);
    // Every layout that runs here takes the second job.
    EXPECT_EQ(c.over.empty(), c.error_code != 0) << c.id;
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{11,  16,  28,  33,  77,  95,  108, 112, 127, 148, 169, 172, 174, 193, 201,
                                             218, 222, 225, 230, 233, 236, 248, 262, 275, 277, 280, 286, 287, 302}));
}

// The reserved-area example job does what its comment says.
TEST_F(NandjobRun, ReservedAreaExampleRunsAsItsCommentSays) {
  const fs::path out = dir_ / "out";
  const Result r = Run(std::string("run ") + EXAMPLES_DIR + "/reserved_area.toml --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Bad blocking scheme = Monahans BBM\n"), std::string::npos) << r.out;
  const auto table = [&](int dut) {
    Bytes t(12);
    std::ifstream f(out / ("dut" + std::to_string(dut) + ".nand"), std::ios::binary);
    f.seekg(63 * kImagePageBytes);
    f.read(reinterpret_cast<char*>(t.data()), static_cast<std::streamsize>(t.size()));
    return t;
  };
  EXPECT_EQ(table(1), (Bytes{0x4E, 0x52, 0x02, 0x00, 0x03, 0x00, 0xFE, 0x03, 0xFF, 0x03, 0xFF, 0xFF}));
  EXPECT_EQ(table(2), (Bytes{0x4E, 0x52, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(table(3), (Bytes{0x4E, 0x52, 0x01, 0x00, 0x05, 0x00, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(table(4), (Bytes{0x4E, 0x52, 0x02, 0x00, 0x0C, 0x00, 0xFF, 0x03, 0xF2, 0x03, 0xFF, 0xFF}));
  // DUT 1's block 3 in 1,022: the image's block 3 (the sample image's 15 full blocks).
  const std::string img = Slurp(fs::path(EXAMPLES_DIR) / "sample.img");
  const std::string dev = Slurp(out / "dut1.nand");
  ASSERT_GE(img.size(), std::size_t{4} * kImageBlockBytes);
  ASSERT_EQ(dev.size(), kDeviceFileBytes);
  EXPECT_EQ(dev.compare(std::size_t{1022} * kImageBlockBytes, kImageBlockBytes, img, std::size_t{3} * kImageBlockBytes,
                        kImageBlockBytes),
            0);
}

}  // namespace
}  // namespace nandjob::e2e
