// "MTK WCT/SE2/CS5 Style V310" end to end through nandjob and the module: an IM file on fresh
// devices with bad blocks (program, verify, read), the devices then powered up again so that
// the scheme recognises their re-marked blocks and hands StdNand their bad blocks, and a job
// that mixes fresh and re-marked devices.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "filesystem_mtk/v310_check.h"
#include "filesystem_mtk/v310_image.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using v310::Bytes;

// Bad blocks per DUT: a boot block, a code-block-remap block and an FS data block of group 0
// (replaced from its pool) on DUT 1; the top block and a code block on DUT 2; an FS data block
// of region 1 on DUT 3; none on DUT 4.
const std::vector<std::vector<std::uint32_t>> kBad = {{2, 8, 302}, {14, 1023}, {403}, {}};

constexpr const char* kFeatures =
    "\"bad block detection\" = 2\n\"Fill bad block with zero\" = 1\n";

class V310Job : public NandjobRun {
 protected:
  void SetUp() override {
    NandjobRun::SetUp();
    img = v310::Build(layout);
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  }
  // Runs a job whose sockets start from `load` device files (empty: fresh with kBad).
  Result RunJob(const std::string& name, const std::string& steps, const std::vector<std::string>& load) {
    std::vector<SocketCfg> sockets;
    for (int dut = 1; dut <= 4; ++dut) {
      const std::string& from = load[dut - 1];
      sockets.push_back({dut, from.empty() ? kBad[dut - 1] : std::vector<std::uint32_t>{},
                         from.empty() ? "" : "load = \"" + from + "\"\n"});
    }
    WriteJob(name + ".toml", JobToml(steps, "standard", 232, sockets, "", kFeatures));
    return Run("run " + (dir_ / (name + ".toml")).string() + " --out " + (dir_ / name).string());
  }
  fs::path Dev(const std::string& run, int dut) const { return dir_ / run / ("dut" + std::to_string(dut) + ".nand"); }
  Bytes Image(std::uint32_t block, std::uint32_t page) const { return ImagePage(img, block, page); }

  // The pages of the layout on one device.
  void ExpectLayout(const fs::path& dev, const v310::Model& m, bool fs_replaced) {
    // The re-marked block.
    Bytes remark(v310::kPage, 0xFF);
    const std::string text = "REMARKED BLOCK";
    std::copy(text.begin(), text.end(), remark.begin());
    remark[512] = 0x34;
    remark[513] = 0x12;
    EXPECT_EQ(DevicePage(dev, m.map[0], 0), remark);
    EXPECT_EQ(DevicePage(dev, m.map[0], 1), Bytes(v310::kPage, 0xFF));
    // Image pages in the sector layout.
    for (std::uint32_t k : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 15u, 16u, 17u, 18u, 21u, 24u, 26u, 29u, 32u, 37u})
      for (std::uint32_t p : {0u, 2u, 63u}) {
        if ((k == 1 && p == 1) || (k == 16 && p == 0)) continue;
        ASSERT_EQ(DevicePage(dev, m.map[k], p), v310::Sectors(Image(k, p))) << "logical " << k << " page " << p;
      }
    // Boot layout page: boot image 1's first and limit pages.
    Bytes brlyt = Image(1, 1);
    v310::Put32(brlyt, 12, m.boot[1].first);
    v310::Put32(brlyt, 16, m.boot[1].limit);
    v310::Put32(brlyt, 28, m.boot[1].first);
    v310::Put32(brlyt, 32, m.boot[1].limit);
    v310::ExpectMade(DevicePage(dev, m.map[1], 1), brlyt);
    Bytes cbr = Image(6, 0);
    v310::Put32(cbr, 64, m.codeFirst);
    v310::ExpectMade(DevicePage(dev, m.map[6], 0), cbr);
    Bytes list = Image(6, 2);
    v310::Put32(list, 20, m.codeBefore);
    v310::Put32(list, 24, m.codeFirst);
    v310::Put32(list, 28, m.codeLast);
    v310::Put32(list, 52, m.code[1].first);
    v310::Put32(list, 56, m.code[1].limit);
    v310::Put32(list, 68, m.code[2].first);
    v310::Put32(list, 72, m.code[2].limit);
    v310::ExpectMade(DevicePage(dev, m.map[6], 2), list);
    Bytes table = Image(12, 0);
    for (std::uint32_t e = 0; e < 4; ++e) v310::Put32(table, 4 * e, m.pos[13 + e]);
    v310::ExpectMade(DevicePage(dev, m.map[12], 0), table);
    // Region 0's map area: regenerated only where a data block was replaced.
    for (std::uint32_t p : {0u, 1u}) {
      Bytes map = Image(23, p);
      if (fs_replaced) {
        const auto& rep = m.replaced[0];
        ASSERT_EQ(rep.size(), 1u);
        if (p == 0) v310::Put16(map, 2 * rep[0].first, rep[0].second / 2);
        if (p == 1) v310::Put16(map, 3000 - 16 - v310::kMain, rep[0].second / 2 + 1);
        v310::ExpectMade(DevicePage(dev, m.map[23], p), map);
      } else {
        EXPECT_EQ(DevicePage(dev, m.map[23], p), v310::Sectors(map));
      }
    }
  }

  v310::Layout layout = v310::StdLayout();
  Bytes img;
};

TEST_F(V310Job, FreshDevicesThenRemarkedDevices) {
  const std::string all = "[\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", \"powerdown\"]";
  const Result r = RunJob("fresh", all, {"", "", "", ""});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const v310::Model m = v310::Place(layout, std::set<std::uint32_t>(kBad[dut - 1].begin(), kBad[dut - 1].end()));
    ExpectLayout(Dev("fresh", dut), m, dut == 1);
  }
  EXPECT_EQ(v310::Place(layout, {14, 1023}).map[0], 1022u);

  // The same devices again: the scheme finds their re-marked blocks, hands StdNand the blocks
  // marked bad, and the layout comes out as before.
  std::vector<std::string> load;
  for (int dut = 1; dut <= 4; ++dut) load.push_back(Dev("fresh", dut).string());
  const Result again = RunJob("again", all, load);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(LinesWith(again.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_TRUE(LinesWith(again.out, "Use BBMARK_DEFAULT").empty()) << again.out;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const v310::Model m = v310::Place(layout, std::set<std::uint32_t>(kBad[dut - 1].begin(), kBad[dut - 1].end()));
    ExpectLayout(Dev("again", dut), m, dut == 1);
  }
  EXPECT_EQ(LinesWith(again.out, "Skt"),
            (std::vector<std::string>{"Skt4 bad blocks= < 3> 2, 8, 302,", "Skt3 bad blocks= < 2> 14, 1023,",
                                      "Skt2 bad blocks= < 1> 403,", "Skt1 bad blocks= < 0>"}))
      << again.out;

  // Re-marked devices in DUT 1 and 3, fresh ones in DUT 2 and 4: the re-marked ones fail.
  const Result mixed = RunJob("mixed", "[\"powerup\", \"erase\", \"program\", \"verify\", \"powerdown\"]",
                              {load[0], "", load[2], ""});
  EXPECT_NE(mixed.status, 0);
  EXPECT_EQ(LinesWith(mixed.out, "DUT "),
            (std::vector<std::string>{"DUT 1: FAIL program at 0x0 value 0x1 (block 0, page 0)", "DUT 2: PASS",
                                      "DUT 3: FAIL program at 0x0 value 0x1 (block 0, page 0)", "DUT 4: PASS"}))
      << mixed.out;
  EXPECT_FALSE(LinesWith(mixed.out, "BYTE 5 will to disable re-program ones").empty()) << mixed.out;
  for (int dut : {2, 4}) {
    SCOPED_TRACE(dut);
    const v310::Model m = v310::Place(layout, std::set<std::uint32_t>(kBad[dut - 1].begin(), kBad[dut - 1].end()));
    ExpectLayout(Dev("mixed", dut), m, false);
  }
}

}  // namespace
}  // namespace nandjob::e2e
