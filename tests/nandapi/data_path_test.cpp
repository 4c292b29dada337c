// Software data cycles through the gang port against the four simulated devices: page program
// and compare the way the NAND algorithm drives them, the counting compare and its records,
// and the per-sector read-out of the sequencer's bit-error records.
#include <cstring>

#include "board/sim_engine.h"
#include "nandapi/engine_fixture.h"

namespace nandapi_test {
namespace {

using Rows = std::array<std::uint32_t, 4>;

constexpr std::uint32_t kBlock = 5;

class SoftwarePath : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Version(0x0010, 0);
    ASSERT_TRUE(Init()) << ErrorMessage();
    PowerUp();
  }

  void Cmd(std::uint8_t c) {
    api->SetCLE(true);
    api->DataWriteBuff8(&c, 1);
    api->SetCLE(false);
  }
  // Two column cycles, then each socket's row.
  void Addr(const Rows& rows) {
    const std::uint16_t zero[4] = {0, 0, 0, 0};
    api->AddrWriteSet(zero);
    api->AddrWriteSet(zero);
    std::uint16_t lo[4], hi[4];
    for (unsigned n = 0; n < 4; ++n) {
      lo[n] = static_cast<std::uint16_t>(rows[n] & 0xFF);
      hi[n] = static_cast<std::uint16_t>(rows[n] >> 8 & 0xFF);
    }
    api->AddrWriteSet(lo);
    api->AddrWriteSet(hi);
  }
  // Status polls until every socket matches `expected` under `mask`; the last mismatch flags.
  std::uint16_t Poll(std::uint8_t expected, std::uint16_t mask) {
    board::Write16(sim::kCompareMaskReg, mask);
    Cmd(0x70);
    std::uint16_t flags = 0;
    for (int i = 0; i < 750; ++i) {
      flags = api->DataCompareBuff8(&expected, 1);
      if (flags == 0) break;
    }
    return flags;
  }
  std::uint16_t ProgramPage(const Rows& rows, const Page& data) {
    Cmd(0x80);
    Addr(rows);
    api->DataWriteBuff8(data.data(), static_cast<std::uint32_t>(data.size()));
    Cmd(0x10);
    return Poll(0xC0, 0xFF3E);
  }
  // Read set-up of a page; the data cycles are the caller's.
  void ReadPage(const Rows& rows) {
    Cmd(0x00);
    Addr(rows);
    Cmd(0x30);
    ASSERT_EQ(Poll(0x40, 0xFFBF), 0);
    Cmd(0x00);
    board::Write16(sim::kCompareMaskReg, 0xFF00);
  }
  static Rows Row(std::uint32_t page) {
    const std::uint32_t r = kBlock * sim::kNandPagesPerBlock + page;
    return {r, r, r, r};
  }
  // Puts `data` into page 0 of the block on every device, changed on one socket.
  void Store(const Page& data, unsigned socket = 4, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& flips = {}) {
    for (unsigned n = 0; n < 4; ++n) {
      Page p = data;
      if (n == socket)
        for (auto [at, mask] : flips) p[at] ^= mask;
      dev[n]->PageWrite(kBlock, 0, p.data());
    }
  }
};

TEST_F(SoftwarePath, PageProgramAndCompareWithOneSocketFailing) {
  const Page data = Pattern(1);
  dev[1]->ProgramFailAdd(kBlock, 3);
  std::uint16_t status = 0, mismatch = 0;
  ASSERT_TRUE(host.Call([&] {
    status = ProgramPage(Row(3), data);
    ReadPage(Row(3));
    mismatch = api->DataCompareBuff8(data.data(), static_cast<std::uint32_t>(data.size()));
  }));
  EXPECT_EQ(status, 0x2) << "DUT 2's program status fails";
  EXPECT_EQ(mismatch, 0x2) << "DUT 2's page is not the data";
  Page got(kPageBytes);
  for (unsigned n : {0u, 2u, 3u}) {
    dev[n]->PageRead(kBlock, 3, got.data());
    EXPECT_EQ(got, data) << "DUT " << n + 1;
  }
}

TEST_F(SoftwarePath, BitFlipIsSeenOnOneSocketOnly) {
  const Page data = Pattern(2);
  Store(data);
  dev[2]->BitFlipAdd(kBlock, 0, 777, 0x10, true);
  std::uint16_t mismatch = 0;
  ASSERT_TRUE(host.Call([&] {
    ReadPage(Row(0));
    mismatch = api->DataCompareBuff8(data.data(), kPageBytes);
  }));
  EXPECT_EQ(mismatch, 0x4);
}

// Whatever the alignment, the bytes go out in buffer order: on this little-endian build a
// word-at-a-time path taking the most significant byte first would reverse every four.
TEST_F(SoftwarePath, WritesGoOutInBufferOrder) {
  alignas(4) std::uint8_t buf[12] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
  struct Case {
    std::uint32_t offset, count;
  };
  for (const Case c : {Case{0, 8}, Case{0, 12}, Case{1, 7}, Case{2, 4}}) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " count " << c.count);
    dev[0]->LogEnable(true);
    dev[0]->LogClear();
    ASSERT_TRUE(host.Call([&] {
      Cmd(0x80);
      Addr(Row(1));
      dev[0]->LogClear();
      api->DataWriteBuff8(buf + c.offset, c.count);
    }));
    std::vector<sim::NandLogEntry> want;
    for (std::uint32_t i = 0; i < c.count; ++i) want.push_back({sim::NandCycle::kDataIn, buf[c.offset + i]});
    EXPECT_EQ(dev[0]->Log(), want) << sim::NandLogText(dev[0]->Log());
  }
  // 16-bit form: one cycle per word, in order; the x8 bus carries the low byte.
  alignas(4) const std::uint16_t words[4] = {0x1201, 0x3402, 0x5603, 0x7804};
  dev[0]->LogClear();
  ASSERT_TRUE(host.Call([&] { api->DataWriteBuff16(words, 4); }));
  EXPECT_EQ(dev[0]->Log(), (std::vector<sim::NandLogEntry>{{sim::NandCycle::kDataIn, 1},
                                                           {sim::NandCycle::kDataIn, 2},
                                                           {sim::NandCycle::kDataIn, 3},
                                                           {sim::NandCycle::kDataIn, 4}}));
}

TEST_F(SoftwarePath, CompareReadsInBufferOrder) {
  Page data = Pattern(3);
  Store(data);
  // A buffer whose words were taken most significant byte first would differ at almost every
  // byte; the plain and the counting compare both see a clean page.
  std::uint16_t plain = 0xFFFF, counting = 0xFFFF;
  ASSERT_TRUE(host.Call([&] {
    ReadPage(Row(0));
    plain = api->DataCompareBuff8(data.data(), 64);
    counting = api->DataCompareBuff8(data.data() + 64, 64, 0, nullptr);
  }));
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(counting, 0);
}

TEST_F(SoftwarePath, CountingCompare) {
  constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  struct Case {
    const char* name;
    unsigned socket;  // the socket whose page differs
    std::vector<std::pair<std::uint32_t, std::uint8_t>> flips;
    std::uint32_t count;
    int allowed;
    std::uint16_t compare_mask;
    std::uint16_t result;
    std::uint32_t record;  // the differing socket's record
  };
  const Case cases[] = {
      {"past the allowance at byte 40; byte 50 not counted", 1,
       {{10, 0x01}, {20, 0x02}, {30, 0x80}, {40, 0x10}, {50, 0x01}}, kPageBytes, 3, 0xFF00, 0x2, 40u | 4u << 24},
      {"within the allowance", 3, {{10, 0x01}, {20, 0x02}, {30, 0x80}}, kPageBytes, 3, 0xFF00, 0, kUntouched},
      {"several bits in one byte", 0, {{7, 0xF0}}, kPageBytes, 2, 0xFF00, 0x1, 7u | 4u << 24},
      {"count above 255 keeps its low eight bits", 2,
       {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF},
        {8, 0xFF}, {9, 0xFF}, {10, 0xFF}, {11, 0xFF}, {12, 0xFF}, {13, 0xFF}, {14, 0xFF}, {15, 0xFF},
        {16, 0xFF}, {17, 0xFF}, {18, 0xFF}, {19, 0xFF}, {20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF},
        {24, 0xFF}, {25, 0xFF}, {26, 0xFF}, {27, 0xFF}, {28, 0xFF}, {29, 0xFF}, {30, 0xFF}, {31, 0xFF}},
       kPageBytes, 255, 0xFF00, 0x4, 31u | 0u << 24},
      // With the upper byte left in the compare, every cycle is flagged (the x8 bus's upper
      // half is undefined), yet only bits 0-7 count.
      {"upper byte differences count for nothing", 4, {}, 256, 0, 0x0000, 0, kUntouched},
      {"no mismatch leaves the records", 4, {}, kPageBytes, 1, 0xFF00, 0, kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Page data = Pattern(4);
    Store(data, c.socket, c.flips);
    std::uint32_t records[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    std::uint16_t result = 0xFFFF;
    ASSERT_TRUE(host.Call([&] {
      ReadPage(Row(0));
      board::Write16(sim::kCompareMaskReg, c.compare_mask);
      result = api->DataCompareBuff8(data.data(), c.count, c.allowed, records);
    }));
    EXPECT_EQ(result, c.result);
    for (unsigned n = 0; n < 4; ++n)
      EXPECT_EQ(records[n], n == c.socket ? c.record : kUntouched) << "DUT " << n + 1 << std::hex;
  }
}

TEST_F(SoftwarePath, CountingCompareWithoutRecords) {
  const Page data = Pattern(5);
  Store(data, 0, {{100, 0x03}});
  std::uint16_t result = 0;
  ASSERT_TRUE(host.Call([&] {
    ReadPage(Row(0));
    result = api->DataCompareBuff8(data.data(), kPageBytes, 1, nullptr);
  }));
  EXPECT_EQ(result, 0x1);
}

TEST_F(SoftwarePath, SixteenBitCompares) {
  const Page data = Pattern(6);
  Store(data, 3, {{9, 0x81}});
  // Words as the x8 bus returns them: the device's byte below the engine's undefined upper half.
  std::vector<std::uint16_t> words(kPageBytes);
  for (std::uint32_t i = 0; i < kPageBytes; ++i) words[i] = static_cast<std::uint16_t>(sim::kBusUpperJunk | data[i]);
  std::uint16_t plain = 0, counting = 0;
  std::uint32_t records[4] = {};
  ASSERT_TRUE(host.Call([&] {
    ReadPage(Row(0));
    plain = api->DataCompareBuff16(words.data(), 32);
    ReadPage(Row(0));
    board::Write16(sim::kCompareMaskReg, 0x0000);
    counting = api->DataCompareBuff16(words.data(), 32, 1, records);
  }));
  EXPECT_EQ(plain, 0x8);
  EXPECT_EQ(counting, 0x8);
  EXPECT_EQ(records[3], 9u | 2u << 24);
}

// ---- Per-sector bit errors of the sequencer ----

class BitErrors : public EngineTest {
 protected:
  void Start(std::uint32_t structure, std::uint32_t allowed = 3) {
    host.SetValue("Error bits allowed per sector", allowed);
    host.SetValue("sector structure for error bits", structure);
    Version(0xF116, 6);
    ASSERT_TRUE(Init()) << ErrorMessage();
    ose::sim::debug_clear();
  }
  // The engine's totals and records, as a compare leaves them.
  static void Engine(std::uint32_t totals, const std::vector<std::uint32_t>& records) {
    sim::Board().seq_regs[(0xA4 - 0x80) / 4] = totals;
    for (std::size_t i = 0; i < records.size(); ++i)
      board::Write32(kB + 0x16000 + 4 * static_cast<std::uint32_t>(i), records[i]);
  }
  static std::uint32_t Rec(std::uint32_t position, std::uint32_t nibbles) { return position << 16 | nibbles; }

  std::uint8_t rows[4][4] = {};
};

TEST_F(BitErrors, MainPlusSpareSectors) {
  Start(1);
  // DUT 1: two errors in the spare of sector 0 (word 2,060); DUT 3: one in sector 2's main
  // part (word 1,100). A third record past the totals is never read.
  Engine(0x00010002, {Rec(2060, 0x002), Rec(1100, 0x100), Rec(0xFFFF, 0xFFFF)});
  std::uint32_t v = 0;
  ASSERT_TRUE(host.Call([&] { v = api->GetBitErrStatus(rows, 2048); })) << ErrorMessage();
  EXPECT_EQ(v, 0x00010002u);
  EXPECT_EQ(rows[0][0], 2);
  EXPECT_EQ(rows[2][2], 1);
  int sum = 0;
  for (auto& r : rows)
    for (auto c : r) sum += c;
  EXPECT_EQ(sum, 3);
  EXPECT_EQ(Debug(), "dwErrBRegValue = 0x10002\nErrBRecord = 0x80C0002\nErrBRecord = 0x44C0100\n");
}

TEST_F(BitErrors, ContinuousSectors) {
  Start(0);
  Engine(0x01000003, {Rec(1100, 0x0001), Rec(2060, 0x1002)});
  ASSERT_TRUE(host.Call([&] { api->GetBitErrStatus(rows, 2048); })) << ErrorMessage();
  EXPECT_EQ(rows[2][0], 1);  // 1,100 / 528
  EXPECT_EQ(rows[3][0], 2);  // 2,060 / 528
  EXPECT_EQ(rows[3][3], 1);
}

TEST_F(BitErrors, InactiveSocketsAreLeftOut) {
  Start(0);
  host.SetActiveDuts(0x1);
  // DUT 2's errors neither count towards the total nor reach its column.
  Engine(0x00000501, {Rec(10, 0x0050), Rec(20, 0x0001), Rec(0xFFFF, 0x0001)});
  ASSERT_TRUE(host.Call([&] { api->GetBitErrStatus(rows, 2048); })) << ErrorMessage();
  EXPECT_EQ(rows[0][0], 1);
  EXPECT_EQ(rows[0][1], 0);
}

TEST_F(BitErrors, OtherStructuresChangeNoRow) {
  Start(2);
  Engine(0x00000002, {Rec(10, 0x1), Rec(0xFFFF, 0x1)});
  ASSERT_TRUE(host.Call([&] { api->GetBitErrStatus(rows, 2048); })) << ErrorMessage();
  for (auto& r : rows)
    for (auto c : r) EXPECT_EQ(c, 0);
}

TEST_F(BitErrors, WalkEndsAtTheRecordRam) {
  Start(0);
  // Totals the records never reach: the walk stops after the RAM's 255 records.
  std::vector<std::uint32_t> recs(255, Rec(0, 0x0));
  recs[254] = Rec(600, 0x1);
  Engine(0x00000009, recs);
  board::Write32(kB + 0x16000 + 4 * 255, Rec(0xFFFF, 0x1));  // past the record RAM
  ASSERT_TRUE(host.Call([&] { api->GetBitErrStatus(rows, 2048); })) << ErrorMessage();
  EXPECT_EQ(rows[1][0], 1);
}

TEST_F(BitErrors, RecordOutsideThePageIsRefused) {
  Start(0);
  Engine(0x00000001, {Rec(0xFFFF, 0x1)});
  EXPECT_FALSE(host.Call([&] { api->GetBitErrStatus(rows, 2048); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "GetBitErrStatus: bit-error record 0xFFFF0001 lies outside the 4 sectors");
  for (auto& r : rows)
    for (auto c : r) EXPECT_EQ(c, 0);
}

TEST_F(BitErrors, ReturnsTheTotalsAtOnce) {
  struct Case {
    const char* name;
    bool rows;
    std::uint32_t allowed;
    std::uint32_t totals;
  };
  for (const Case c : {Case{"no rows", false, 3, 0x11}, Case{"check off", true, 0, 0x11},
                       Case{"no errors", true, 3, 0}}) {
    SCOPED_TRACE(c.name);
    host.Call([&] {
      if (api != nullptr) api->DeleteObj();
    });
    api = nullptr;
    Start(0, c.allowed);
    Engine(c.totals, {Rec(0xFFFF, 0x1)});
    std::uint32_t v = 0;
    ASSERT_TRUE(host.Call([&] { v = api->GetBitErrStatus(c.rows ? rows : nullptr, 2048); }));
    EXPECT_EQ(v, c.totals);
    EXPECT_EQ(Debug(), "");
  }
}

}  // namespace
}  // namespace nandapi_test
