// The PocketMory row (111): four sockets with bad blocks in the TOC, the pairs, both VFS data
// partitions and the reserved area; the device files then hold each socket's moved blocks and
// its VFL context page. Without its keys the job is refused.
#include <map>

#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> moved;  // logical block -> physical block
  std::uint32_t count;                           // listed blocks the context record counts
  std::vector<std::uint32_t> table;              // the record's first bad-block table entries
};

const Socket kSockets[4] = {
    // TOC block, a pair, partition 4 and 7 blocks, a reserved block.
    {{10, 17, 35, 410, 500},
     {{10, 11}, {16, 18}, {17, 19}, {18, 20}, {19, 21}, {20, 22}, {21, 23}, {35, 408}, {500, 409}},
     3,
     {35, 500, 0xFFFF}},
    {{11, 16, 36, 411, 501},
     {{16, 18}, {17, 19}, {18, 20}, {19, 21}, {20, 22}, {21, 23}, {36, 408}, {501, 409}},
     3,
     {36, 501, 0, 0xFFFF}},
    {{10, 12, 410, 449}, {{10, 11}}, 2, {449, 0, 0xFFFF}},
    {{13, 21, 40, 41, 440, 900}, {{20, 22}, {21, 23}, {40, 408}, {41, 409}, {900, 410}}, 4, {40, 41, 900, 0}},
};

// TOC 10 (one block), pairs 14..21, VFS data 30..399 and 448..947, context blocks 400..407,
// reserved area 408..447.
Features Keys() {
  const std::uint32_t parts[7][3] = {{1, 9, 4},      {10, 14, 1},     {14, 29, 8},     {30, 399, 370},
                                     {400, 407, 8}, {408, 447, 40}, {448, 1023, 500}};
  Features f;
  for (int n = 1; n <= 7; ++n) {
    const std::string base = "PocketMory " + std::to_string(n) + " ";
    f.push_back({base + "Start", parts[n - 1][0]});
    f.push_back({base + "End", parts[n - 1][1]});
    f.push_back({base + "Length", parts[n - 1][2]});
    f.push_back({base + "Option", 0});
  }
  return f;
}

// Logical blocks with data: the system block, partition 1, the TOC, the pairs, parts of both
// VFS data partitions. Everything else (pads, context blocks, reserved area) is erased.
std::vector<std::uint32_t> DataBlocks() {
  std::vector<std::uint32_t> blocks = {0, 1, 2, 3, 4, 10};
  for (std::uint32_t l = 14; l < 22; ++l) blocks.push_back(l);
  for (std::uint32_t l = 30; l < 44; ++l) blocks.push_back(l);
  for (std::uint32_t l = 496; l < 504; ++l) blocks.push_back(l);
  blocks.push_back(900);
  return blocks;
}

// The image ends with its last data block, 900.
Bytes Image(std::uint32_t id) { return DataAtBlocks(DataBlocks(), 901, id); }

void Check(const JobRun& r) {
  const std::vector<std::uint32_t> blocks = DataBlocks();
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const Socket& s = kSockets[dut - 1];
    ExpectBlocksAt(r, dut, blocks, s.moved);
    if (::testing::Test::HasFatalFailure()) return;
    // The context page in the first candidate block: the record, zeros to the end of the main
    // area, the spare's fixed bytes with the context mode byte.
    const Bytes cxt = DevicePage(r.Device(dut), 400, 0);
    EXPECT_EQ(Le(cxt, 0, 2), 0u);
    EXPECT_EQ(Le(cxt, 4, 2), 448u);
    EXPECT_EQ(Le(cxt, 140, 2), 3u);
    EXPECT_EQ(Le(cxt, 144, 2), s.count);
    for (std::size_t i = 0; i < s.table.size(); ++i) EXPECT_EQ(Le(cxt, 152 + 2 * i, 2), s.table[i]) << i;
    EXPECT_EQ(Bytes(cxt.begin() + 2008, cxt.begin() + 2012), Bytes(4, 0x00));
    for (std::size_t i = 2012; i < 2048; ++i) ASSERT_EQ(cxt[i], 0x00) << i;
    EXPECT_EQ(Bytes(cxt.begin() + 2048, cxt.begin() + 2053), (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cxt[2048 + 8], 0x00);
    // The rest of the context block and the reserved blocks that hold no data stay erased.
    EXPECT_EQ(DevicePage(r.Device(dut), 400, 1), kErasedPage);
    EXPECT_EQ(DevicePage(r.Device(dut), 420, 0), kErasedPage);
  }
  // The read step gives the image back (from DUT 1).
  for (std::uint32_t l : blocks) ExpectReadBlock(r, l);
}

BadLists Bad() {
  BadLists b;
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = kSockets[i].bad;
  return b;
}

}  // namespace

std::vector<Case> PocketMoryCases() { return {{111, "Samsung PocketMory Filesystem", Keys(), Image, Bad(), Check}}; }

std::vector<Refusal> PocketMoryRefusals() {
  return {{111, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory", {}, Image, 553,
           "Missing parameter: PocketMory 1 Start",
           "WithoutItsKeys"}};
}

}  // namespace fssweep
