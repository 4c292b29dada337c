// "Palm MultiPartition" and "MTK_MTD_MP" on the scheme bench: Palm's translation computed per
// partition with reserve blocks at the ends of the boot code and tokens partitions, and MTK's
// packed partitions placed at their device addresses with the skip counted from block 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/partition/BBMgr_MTK_MTD_MP.h"
#include "bbm/partition/BBMgr_Palm_MultiPartition.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr long kPalm = 93, kMtk = 213;

struct Palm {
  std::uint32_t boot_max, tokens_max, tokens_start, os_start;
};

void SetPalm(SchemeBench& b, const Palm& p) {
  b.Set("PMP: BootCode Parition MaxBB", p.boot_max);
  b.Set("PMP: Tokens Parition MaxBB", p.tokens_max);
  b.Set("PMP: Tokens Parition Physical Block starts", p.tokens_start);
  b.Set("PMP: OS Image Parition Physical Block starts", p.os_start);
}

// Boot code [0, 100) with reserve 96 to 99, tokens [100, 200) with reserve 197 to 199, OS
// image from 200. Programmable: min(1024, 1024 - 20 + 7) = 1011.
const Palm kPalmJob{4, 3, 100, 200};

std::vector<std::int64_t> Deselected(SchemeBench& b) {
  std::vector<std::int64_t> out;
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"})) {
    if (c.op == "BlockSelectApply") {
      out.push_back(-1);
      continue;
    }
    EXPECT_EQ(c.args.at(0), 1);
    EXPECT_EQ(c.args.at(2), 0);
    out.push_back(c.args.at(1));
  }
  return out;
}

TEST(PalmMP, ReserveBlocksLeaveTheSelectionAndTheCountsAreLogged) {
  SchemeBench b;
  SetPalm(b, kPalmJob);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
  EXPECT_EQ(Deselected(b), (std::vector<std::int64_t>{96, 97, 98, 99, 197, 198, 199, -1}));
  EXPECT_EQ(b.Answers().prog_blocks, 1011u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1011u);
  const std::string debug = ose::sim::debug_text();
  EXPECT_NE(debug.find("BBMgr_PalmMP: contruct\n"), std::string::npos);
  EXPECT_NE(debug.find("BBMgr_PalmMP::Initialize ()\nBCPMAXBB=#4, TPMAXBB=#3,TPBS=#100,OPBS=#200\n"),
            std::string::npos);
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_PalmMP: dtor\nBadBlockMgr: dtor\n");
}

TEST(PalmMP, EachPartitionSkipsFromItsOwnFirstBlock) {
  SchemeBench b;
  SetPalm(b, kPalmJob);
  ASSERT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
  // DUT 1: bad block 5 in the boot code; DUT 2: the tokens partition's first block; DUT 3: a
  // run of two in the tokens partition; DUT 4: one in the OS image partition and the last
  // block of the device.
  ASSERT_TRUE(b.PowerUp({{{5}, {100}, {150, 151}, {300, 1023}}}));
  EXPECT_TRUE(b.Fails().empty());
  struct Case {
    const char* what;
    std::uint32_t logical;
    PhysBlocks phys;
  };
  const Case cases[] = {
      {"below the boot code's bad block", 4, {4, 4, 4, 4}},
      {"on it", 5, {6, 5, 5, 5}},
      {"the boot code's last data block goes to its first reserve block", 95, {96, 95, 95, 95}},
      {"the tokens' bad first block counts only there", 100, {100, 101, 100, 100}},
      {"a run of two moves the later tokens up by two", 150, {150, 151, 152, 150}},
      {"the tokens' last data block", 196, {196, 197, 198, 196}},
      {"the OS image skips from its own start", 200, {200, 200, 200, 200}},
      {"past DUT 4's bad block", 300, {300, 300, 300, 301}},
      {"the last programmable block", 1010, {1010, 1010, 1010, 1011}},
      // A reserve block: the highest block that no socket lists as bad, on every socket.
      {"a boot code reserve block", 97, {1022, 1022, 1022, 1022}},
      {"a tokens reserve block", 199, {1022, 1022, 1022, 1022}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(b.Translate(c.logical), c.phys);
  }
}

TEST(PalmMP, AReserveBlockWithoutAGoodBlockAboveTheProgrammableRangeIsRefused) {
  SchemeBench b;
  SetPalm(b, kPalmJob);
  ASSERT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
  // Blocks 1011 to 1023 bad across the sockets: the highest good one, 1010, is programmable.
  bench::SocketBadBlocks bad;
  for (std::uint32_t blk = 1011; blk <= 1023; ++blk) bad[blk % 4].push_back(blk);
  ASSERT_TRUE(b.PowerUp(bad));
  EXPECT_FALSE(b.Translate(96).has_value());
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Too many BadBlocks ERROR: Please use another chip to load!");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Palm_MultiPartition");
}

TEST(PalmMP, PartitionLimitsFailTheSocket) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // DUT 2's
    const char* line;                // null: the socket passes
  };
  const Case cases[] = {
      {"as many boot code bad blocks as reserve", {1, 2, 3, 4}, nullptr},
      {"one more", {1, 2, 3, 4, 5}, "There are too many bad blocks#5 in bootcode partition on DUT3 \n"},
      {"as many tokens bad blocks as reserve", {100, 120, 199}, nullptr},
      {"one more", {100, 120, 150, 199}, "There are too many bad blocks#4 in tokens partition on DUT3 \n"},
      {"the boot code is checked first", {1, 2, 3, 4, 5, 100, 101, 102, 103},
       "There are too many bad blocks#5 in bootcode partition on DUT3 \n"},
      {"13 in the OS image still fit the device", {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312},
       nullptr},
      {"14 push its last block past the device",
       {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313},
       "Bad blocks push the OS image partition past the device on DUT3 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPalm(b, kPalmJob);
    ASSERT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}}));
    if (c.line == nullptr) {
      EXPECT_TRUE(b.Fails().empty());
      continue;
    }
    EXPECT_TRUE(b.Logged(c.line));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x2, 0, 1}}));
  }
}

TEST(PalmMP, ASocketFailedForItsOsImageTakesNoPartInTheBlocksPastTheDevice) {
  SchemeBench b;
  SetPalm(b, kPalmJob);
  ASSERT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
  std::vector<std::uint32_t> bad;
  for (std::uint32_t blk = 300; blk < 314; ++blk) bad.push_back(blk);
  ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}}));
  ASSERT_EQ(b.Fails().size(), 1u);
  EXPECT_EQ(b.Translate(1010), (PhysBlocks{kNone, 1010, 1010, 1010}));
  EXPECT_EQ(b.Translate(1009), (PhysBlocks{1023, 1009, 1009, 1009}));
  // An active socket pushed past the device is an address error.
  b.SetActiveDuts(0xF);
  EXPECT_FALSE(b.Translate(1010).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(PalmMP, KeysAndLimitsRefusedAtInitialize) {
  struct Case {
    const char* what;
    Palm job;
    const char* cleared;  // a key left out
    const char* message;
  };
  const Case cases[] = {
      {"boot code reserve", kPalmJob, "PMP: BootCode Parition MaxBB",
       "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
      {"tokens reserve", kPalmJob, "PMP: Tokens Parition MaxBB", "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
      {"tokens start", kPalmJob, "PMP: Tokens Parition Physical Block starts",
       "Missed PMP: Tokens Parition Physical Block starts'"},
      {"OS start", kPalmJob, "PMP: OS Image Parition Physical Block starts",
       "Missed PMP: OS Image Parition Physical Block starts'"},
      {"more boot reserve than boot code", {101, 3, 100, 200}, nullptr,
       "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
      {"tokens all reserve", {4, 100, 100, 200}, nullptr,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
      {"an OS image start below the tokens start", {4, 3, 200, 100}, nullptr,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
      {"an OS image start beyond the device", {4, 3, 100, 1025}, nullptr,
       "PMP: OS Image Parition Physical Block starts 1025 lies beyond the device's 1024 blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetPalm(b, c.job);
    if (c.cleared != nullptr) b.Host().ClearFeature(c.cleared);
    EXPECT_FALSE(b.Build(kPalm));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Palm_MultiPartition");
  }
  // The limits themselves are taken.
  for (const Palm& p : {Palm{100, 3, 100, 200}, Palm{4, 99, 100, 200}, Palm{4, 3, 100, 1024}}) {
    SchemeBench b;
    SetPalm(b, p);
    EXPECT_TRUE(b.Build(kPalm)) << b.ErrorMessage();
  }
}

// ---------------------------------------------------------------------------------------------
// MTK MTD

constexpr std::uint32_t kBlockBytes = 2048 * 64;  // main area only

struct Mtd {
  std::uint32_t n;
  std::int64_t phys_start;  // bytes; negative: not set
  std::int64_t data_size;   // bytes; negative: not set
};

void SetMtd(SchemeBench& b, const std::vector<Mtd>& parts) {
  for (const Mtd& p : parts) {
    if (p.phys_start >= 0)
      b.Set("Partition " + std::to_string(p.n) + " Physical Start", static_cast<std::uint32_t>(p.phys_start));
    if (p.data_size >= 0) b.Set("Partition " + std::to_string(p.n) + " Data Size", static_cast<std::uint32_t>(p.data_size));
  }
}

// Partition 0 at byte 0 with 3 blocks, partition 1 at block 10 with 2.
const std::vector<Mtd> kMtdJob = {{0, 0, 3 * kBlockBytes}, {1, 10 * kBlockBytes, 2 * kBlockBytes}};

TEST(MtkMtd, PackedPartitionsGoToTheirDeviceStarts) {
  SchemeBench b;
  SetMtd(b, kMtdJob);
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kMtk)) << b.ErrorMessage();
  const std::string debug = ose::sim::debug_text();
  EXPECT_LT(debug.find("BBMgr_MTK_MTD_MP: ctor\n"), debug.find("BBMgr_MTK_MTD_MP::Initialize()\n"));
  EXPECT_NE(debug.find("BBMgr_MTK_MTD_MP::Initialize()\n"), std::string::npos);
  EXPECT_TRUE(b.Logged("Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n"));
  EXPECT_TRUE(b.Logged("Partition #1: PhyStartBlock#10, DataStartBlock#3, DataBlocks#2\n"));
  EXPECT_TRUE(b.Logged("Please note data blocks should be continuously allocated, NO padding data!!!!\n"));
  EXPECT_TRUE(b.Logged("Please note FW >= 5.35.00 required!!!!\n"));
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  // Image blocks 5 and above carry no partition data.
  std::vector<std::int64_t> want;
  for (std::int64_t k = 5; k < 1024; ++k) want.push_back(k);
  want.push_back(-1);
  EXPECT_EQ(Deselected(b), want);

  // DUT 1 has bad block 1: partition 1 shifts with partition 0.
  ASSERT_TRUE(b.PowerUp({{{1}, {}, {}, {}}}));
  EXPECT_TRUE(b.Fails().empty());
  const PhysBlocks want_phys[] = {{0, 0, 0, 0}, {2, 1, 1, 1}, {3, 2, 2, 2}, {11, 10, 10, 10}, {12, 11, 11, 11}};
  for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(b.Translate(k), want_phys[k]) << k;

  // A block outside every partition's data is an address error, with its debug line.
  ose::sim::debug_clear();
  EXPECT_FALSE(b.Translate(5).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.ErrorMessage(), "");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_MTK_MTD_MP");
  EXPECT_NE(ose::sim::debug_text().find("blk = #5, doesn't belongs to any partition!\n"), std::string::npos);

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n");
}

TEST(MtkMtd, SizesInBytesAndPartitionsWithoutADeviceStart) {
  struct Case {
    const char* what;
    std::vector<Mtd> parts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;  // image block, device block
    std::vector<std::uint32_t> deselected_below_8;
  };
  const Case cases[] = {
      {"one and a half blocks count as one; the next data follows it",
       {{0, 0, kBlockBytes + kBlockBytes / 2}, {1, 5 * kBlockBytes + 100, kBlockBytes}},
       {{0, 0}, {1, 5}},
       {2, 3, 4, 5, 6, 7}},
      {"data without a device start takes image space but no blocks",
       {{0, -1, 2 * kBlockBytes}, {1, 10 * kBlockBytes, 2 * kBlockBytes}},
       {{2, 10}, {3, 11}},
       {0, 1, 4, 5, 6, 7}},
      {"a later partition's keys counted from 0 up to 31", {{31, 20 * kBlockBytes, 3 * kBlockBytes}}, {{0, 20}, {2, 22}},
       {3, 4, 5, 6, 7}},
      {"no keys at all: nothing is programmed", {}, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetMtd(b, c.parts);
    ASSERT_TRUE(b.Build(kMtk)) << b.ErrorMessage();
    std::vector<std::uint32_t> low;
    for (std::int64_t k : Deselected(b))
      if (k >= 0 && k < 8) low.push_back(static_cast<std::uint32_t>(k));
    EXPECT_EQ(low, c.deselected_below_8);
    ASSERT_TRUE(b.PowerUp({}));
    for (const auto& [logical, phys] : c.placed) EXPECT_EQ(b.Translate(logical), (PhysBlocks{phys, phys, phys, phys}));
  }
}

TEST(MtkMtd, OnlySelectedBlocksAreDeselected) {
  SchemeBench b;
  SetMtd(b, kMtdJob);
  b.Host().SetBlockSelected(1, 7, false);
  ASSERT_TRUE(b.Build(kMtk)) << b.ErrorMessage();
  const std::vector<std::int64_t> calls = Deselected(b);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 7), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 6), 1);
}

TEST(MtkMtd, LayoutsThatCannotBePlacedAreRefused) {
  struct Case {
    std::vector<Mtd> parts;
    const char* message;
  };
  const Case cases[] = {
      {{{0, 0, 4 * kBlockBytes}, {1, 3 * kBlockBytes, kBlockBytes}}, "Partition #1 overlaps partition #0 on the device"},
      {{{0, 10 * kBlockBytes, 4 * kBlockBytes}, {1, 0, 11 * kBlockBytes}},
       "Partition #1 overlaps partition #0 on the device"},
      {{{0, 1020 * kBlockBytes, 5 * kBlockBytes}}, "Partition #0: PhyStartBlock#1020 with DataBlocks#5 exceeds the device's #1024 blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SchemeBench b;
    SetMtd(b, c.parts);
    EXPECT_FALSE(b.Build(kMtk));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
  }
  // Adjacent ranges, a range up to the device's last block and an empty range inside another
  // are taken.
  SchemeBench b;
  SetMtd(b, {{0, 0, 4 * kBlockBytes}, {1, 4 * kBlockBytes, kBlockBytes}, {2, 1020 * kBlockBytes, 4 * kBlockBytes},
             {3, 2 * kBlockBytes, 0}});
  EXPECT_TRUE(b.Build(kMtk)) << b.ErrorMessage();
}

TEST(MtkMtd, APartitionPushedPastTheDeviceFailsItsSocketAtPowerUp) {
  SchemeBench b;
  SetMtd(b, {{0, 0, 4 * kBlockBytes}, {1, 1020 * kBlockBytes, 4 * kBlockBytes}});
  ASSERT_TRUE(b.Build(kMtk)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {1023}}}));
  EXPECT_TRUE(b.Logged("Partition #1 runs past the last block of the device on DUT4 \n"));
  EXPECT_TRUE(b.Logged("Partition #1 runs past the last block of the device on DUT1 \n"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x1, 0, 1}, {6, 0x8, 0, 1}}));
  // The failed sockets take no part in the blocks that have no place on them.
  EXPECT_EQ(b.Translate(7), (PhysBlocks{kNone, 1023, 1023, kNone}));
  EXPECT_EQ(b.Translate(6), (PhysBlocks{1023, 1022, 1022, 1022}));
}

}  // namespace
