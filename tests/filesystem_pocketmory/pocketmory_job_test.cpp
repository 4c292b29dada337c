// The PocketMory layout end to end through nandjob and the module: four sockets with bad
// blocks in the TOC, partitions 3, 4 and 7 and the reserved area; program, verify and read. The
// device files then hold each socket's moved blocks and its VFL context page.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> moved;  // logical block -> physical block
  std::uint32_t count;                           // listed blocks the context record counts
  std::vector<std::uint32_t> table;              // the record's first bad-block table entries
};

// TOC 10 (one block), pairs 14..21, VFS data 30..399 and 448..947, context blocks 400..407,
// reserved area 408..447.
const char* const kFeatures =
    "\"PocketMory 1 Start\" = 1\n\"PocketMory 1 End\" = 9\n\"PocketMory 1 Length\" = 4\n\"PocketMory 1 Option\" = 0\n"
    "\"PocketMory 2 Start\" = 10\n\"PocketMory 2 End\" = 14\n\"PocketMory 2 Length\" = 1\n\"PocketMory 2 Option\" = 0\n"
    "\"PocketMory 3 Start\" = 14\n\"PocketMory 3 End\" = 29\n\"PocketMory 3 Length\" = 8\n\"PocketMory 3 Option\" = 0\n"
    "\"PocketMory 4 Start\" = 30\n\"PocketMory 4 End\" = 399\n\"PocketMory 4 Length\" = 370\n"
    "\"PocketMory 4 Option\" = 0\n"
    "\"PocketMory 5 Start\" = 400\n\"PocketMory 5 End\" = 407\n\"PocketMory 5 Length\" = 8\n"
    "\"PocketMory 5 Option\" = 0\n"
    "\"PocketMory 6 Start\" = 408\n\"PocketMory 6 End\" = 447\n\"PocketMory 6 Length\" = 40\n"
    "\"PocketMory 6 Option\" = 0\n"
    "\"PocketMory 7 Start\" = 448\n\"PocketMory 7 End\" = 1023\n\"PocketMory 7 Length\" = 500\n"
    "\"PocketMory 7 Option\" = 0\n";

std::string Job(const Socket* sockets) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = 111\n" +
      std::string(kFeatures);
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

std::uint32_t Le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

class PocketMoryJob : public NandjobRun {};

TEST_F(PocketMoryJob, BadBlocksOnFourSockets) {
  // Logical blocks with data: the system block, partition 1, the TOC, the pairs, parts of both
  // VFS data partitions. Everything else (pads, context blocks, reserved area) is erased.
  std::vector<std::uint32_t> blocks = {0, 1, 2, 3, 4, 10};
  for (std::uint32_t l = 14; l < 22; ++l) blocks.push_back(l);
  for (std::uint32_t l = 30; l < 44; ++l) blocks.push_back(l);
  for (std::uint32_t l = 496; l < 504; ++l) blocks.push_back(l);
  blocks.push_back(900);
  std::vector<std::uint8_t> img(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  const std::vector<std::uint8_t> data = GenerateImage(static_cast<std::uint32_t>(blocks.size()) * kImagePagesPerBlock, 111);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    std::memcpy(img.data() + std::size_t{blocks[i]} * kImageBlockBytes, data.data() + i * kImageBlockBytes,
                kImageBlockBytes);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));

  const Socket sockets[4] = {
      // TOC block, a pair, partition 4 and 7 blocks, a reserved block.
      {{10, 17, 35, 410, 500}, {{10, 11}, {16, 18}, {17, 19}, {18, 20}, {19, 21}, {20, 22}, {21, 23}, {35, 408}, {500, 409}},
       3, {35, 500, 0xFFFF}},
      {{11, 16, 36, 411, 501}, {{16, 18}, {17, 19}, {18, 20}, {19, 21}, {20, 22}, {21, 23}, {36, 408}, {501, 409}},
       3, {36, 501, 0, 0xFFFF}},
      {{10, 12, 410, 449}, {{10, 11}}, 2, {449, 0, 0xFFFF}},
      {{13, 21, 40, 41, 440, 900}, {{20, 22}, {21, 23}, {40, 408}, {41, 409}, {900, 410}}, 4, {40, 41, 900, 0}},
  };
  WriteJob("job.toml", Job(sockets));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = sockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l : blocks) {
      const auto it = s.moved.find(l);
      const std::uint32_t phys = it == s.moved.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    // The context page in the first candidate block: the record, zeros to the end of the main
    // area, the spare's fixed bytes with the context mode byte.
    const Bytes cxt = DevicePage(dev, 400, 0);
    EXPECT_EQ(Le16(cxt, 0), 0u);
    EXPECT_EQ(Le16(cxt, 4), 448u);
    EXPECT_EQ(Le16(cxt, 140), 3u);
    EXPECT_EQ(Le16(cxt, 144), s.count);
    for (std::size_t i = 0; i < s.table.size(); ++i) EXPECT_EQ(Le16(cxt, 152 + 2 * i), s.table[i]) << i;
    EXPECT_EQ(Bytes(cxt.begin() + 2008, cxt.begin() + 2012), Bytes(4, 0x00));
    for (std::size_t i = 2012; i < 2048; ++i) ASSERT_EQ(cxt[i], 0x00) << i;
    EXPECT_EQ(Bytes(cxt.begin() + 2048, cxt.begin() + 2053), (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cxt[2048 + 8], 0x00);
    // The rest of the context block and the reserved blocks that hold no data stay erased.
    EXPECT_EQ(DevicePage(dev, 400, 1), Bytes(kImagePageBytes, 0xFF));
    EXPECT_EQ(DevicePage(dev, 420, 0), Bytes(kImagePageBytes, 0xFF));
  }
  // The read step gives the image back (from DUT 1).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{901} * kImageBlockBytes);
  for (std::uint32_t l : blocks)
    ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
}

}  // namespace
}  // namespace nandjob::e2e
