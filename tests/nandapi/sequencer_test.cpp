// The page sequencer driven through the engine layer against the four simulated devices: page
// program and compare from both buffers and address slots on every accelerated engine, a
// socket failing while the others pass, bit-error totals and records, interleaved verify,
// timeouts, the result codes, and the switch-mask and streaming control registers.
#include <functional>
#include <stdexcept>

#include "nandapi/engine_fixture.h"

namespace nandapi_test {
namespace {

using Rows = std::array<std::uint32_t, 4>;

// Each socket writes its own block, so that the address record's byte lanes show.
constexpr Rows kBlocks = {10, 11, 12, 13};

// A row address is the block number times the pages per block plus the page, so page 1 of DUT 1 is
// 10 * kNandPagesPerBlock + 1. The four rows differ in their block part, as the blocks are 10 to
// 13.
Rows RowsOf(std::uint32_t page) {
  Rows r;
  for (unsigned n = 0; n < 4; ++n) r[n] = kBlocks[n] * sim::kNandPagesPerBlock + page;
  return r;
}

class Sequencer : public EngineTest {
 protected:
  // Host settings that Init reads must be made before this call. A failed ASSERT here leaves only
  // this helper, not the test that called it, so later steps would still run.
  void Start(std::uint16_t version, std::uint8_t revision) {
    Version(version, revision);
    ASSERT_TRUE(Init()) << ErrorMessage();
    PowerUp();
  }

  // Program pages 0..n-1 of the sockets' blocks the way the NAND algorithm's sequencer loop
  // does: the next page's address and data go into the other slot, then the previous page's
  // result is collected and the page is started. Returns each page's result code.
  std::vector<std::uint8_t> ProgramPages(const std::vector<Page>& pages, bool interleaved = false) {
    std::vector<std::uint8_t> results;
    EXPECT_TRUE(host.Call([&] {
      // Clear comes first so that no status of an earlier run is counted, and the switch mask must
      // be set before the first start, because the sequencer refuses to start while software
      // cycles own the bus.
      api->SM_Clear();
      api->SM_SetInterleavedVerify(interleaved);
      board::Write16(sim::kCompareMaskReg, 0xFF00);
      api->SM_SetSwitchMask(2, 1);
      bool slot = false;
      for (std::uint32_t p = 0; p < pages.size(); ++p) {
        const auto rec = AddrRecord(RowsOf(p));
        api->SM_SetNandAddr(rec.data(), slot);
        api->CopyData2BRAM(pages[p].data(), slot, static_cast<std::uint32_t>(pages[p].size()));
        // The result read here belongs to page p - 1 and has to be read before the next start. A
        // failure bit survives later steps until the reset that goes with reading it, so an
        // uncollected failure of page 0 would be charged to page 1.
        if (p > 0) results.push_back(api->SM_ProgData_GetResult());
        api->SM_DataWriteBuff8(static_cast<std::uint32_t>(pages[p].size()), slot);
        slot = !slot;
      }
      // The last page has no successor to collect it in the loop, so n pages give n results.
      results.push_back(api->SM_ProgData_GetResult());
      api->SM_ResetSwitchMask();
    })) << ErrorMessage();
    return results;
  }

  // Compare pages 0..n-1 with the sequencer (mode A), each collected before the next starts.
  std::vector<std::uint8_t> ComparePages(const std::vector<Page>& pages) {
    std::vector<std::uint8_t> results;
    EXPECT_TRUE(host.Call([&] {
      api->SM_Clear();
      api->SM_SetSwitchMask(2, 1);
      bool slot = false;
      for (std::uint32_t p = 0; p < pages.size(); ++p) {
        const auto rec = AddrRecord(RowsOf(p));
        api->SM_SetNandAddr(rec.data(), slot);
        api->CopyData2BRAM(pages[p].data(), slot, static_cast<std::uint32_t>(pages[p].size()));
        EXPECT_EQ(api->SM_DataCompareBuff8(static_cast<std::uint32_t>(pages[p].size()), slot, true), 0);
        results.push_back(api->SM_VerData_GetResult());
        slot = !slot;
      }
      api->SM_ResetSwitchMask();
    })) << ErrorMessage();
    return results;
  }

  // Page p of DUT n (index n-1) as stored.
  Page Stored(unsigned n, std::uint32_t page) const {
    // Read straight from the device model, without the sequencer, so that a fault shared by
    // programming and comparing cannot hide.
    Page got(kPageBytes);
    dev[n]->PageRead(kBlocks[n], page, got.data());
    return got;
  }

  static std::vector<Page> Pages(std::uint32_t n, std::uint32_t seed) {
    std::vector<Page> pages;
    for (std::uint32_t p = 0; p < n; ++p) pages.push_back(Pattern(seed + p));
    return pages;
  }

  static std::uint32_t Reg(std::uint32_t off) { return board::Read32(kB + off); }
};

struct EngineCase {
  const char* name;
  std::uint16_t version;
  std::uint8_t revision;
};

class SequencerEngines : public Sequencer, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(SequencerEngines, ProgramsAndComparesFromBothSlots) {
  Start(GetParam().version, GetParam().revision);
  // A latency above 0 makes the result calls wait, which the check on busy reads further down
  // depends on.
  sim::SequencerLatencySet(20);
  const auto pages = Pages(4, 100);
  EXPECT_EQ(ProgramPages(pages), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  for (unsigned n = 0; n < 4; ++n)
    for (std::uint32_t p = 0; p < pages.size(); ++p) EXPECT_EQ(Stored(n, p), pages[p]) << "DUT " << n + 1 << " page " << p;
  EXPECT_EQ(sim::SequencerStatsGet().programs, 4u);
  EXPECT_GT(sim::SequencerStatsGet().busy_reads, 0u) << "the result polls saw the sequencer busy";

  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(sim::SequencerStatsGet().compares, 4u);
  EXPECT_EQ(sim::SequencerStatsGet().last_sockets, 0xFu);
}

const EngineCase kEngines[] = {
    {"f116_rev6", 0xF116, 6},  // second buffer of its own
    {"f110_rev3", 0xF110, 3},  // second buffer inside the first
    {"f111_rev4", 0xF111, 4},
    {"f117_rev2", 0xF117, 2},  // streaming page RAM halves
    {"f117_rev0", 0xF117, 0},
    {"f112_rev2", 0xF112, 2},
};

INSTANTIATE_TEST_SUITE_P(Engines, SequencerEngines, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequencer, PageCommandsAsTheDeviceSeesThem) {
  Start(0xF116, 6);
  const auto pages = Pages(1, 7);
  const std::uint32_t row = RowsOf(0)[2];
  using sim::NandCycle;
  using Log = std::vector<sim::NandLogEntry>;
  const Log address = {{NandCycle::kAddress, 0},
                       {NandCycle::kAddress, 0},
                       {NandCycle::kAddress, static_cast<std::uint8_t>(row)},
                       {NandCycle::kAddress, static_cast<std::uint8_t>(row >> 8)}};
  // Entries of `log` from `at` while they are data-out cycles.
  auto outs = [](const Log& log, std::size_t at) {
    // Counts status polls and page data alike, as both are data-out cycles, and stops at the end
    // of the log.
    std::size_t n = 0;
    while (at + n < log.size() && log[at + n].kind == NandCycle::kDataOut) ++n;
    return n;
  };

  // Program: 0x80, the address, the page, 0x10, status until ready.
  dev[2]->LogEnable(true);
  ProgramPages(pages);
  Log want = {{NandCycle::kCommand, 0x80}};
  want.insert(want.end(), address.begin(), address.end());
  for (auto b : pages[0]) want.push_back({NandCycle::kDataIn, b});
  want.push_back({NandCycle::kCommand, 0x10});
  want.push_back({NandCycle::kCommand, 0x70});
  // A reference to the live log: after LogClear the checks on the compare read its cycles through
  // this same name.
  const Log& log = dev[2]->Log();
  ASSERT_GT(log.size(), want.size());
  EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  // The number of polls depends on how long the device is busy, so at least one is required; the
  // next check then demands that nothing follows them.
  EXPECT_GE(outs(log, want.size()), 1u);
  EXPECT_EQ(want.size() + outs(log, want.size()), log.size());

  // Compare: 0x00, the address, 0x30, status until ready, 0x00 back to data, the page.
  dev[2]->LogClear();
  ComparePages(pages);
  want = {{NandCycle::kCommand, 0x00}};
  want.insert(want.end(), address.begin(), address.end());
  want.push_back({NandCycle::kCommand, 0x30});
  want.push_back({NandCycle::kCommand, 0x70});
  ASSERT_GT(log.size(), want.size());
  EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  const std::size_t polls = outs(log, want.size());
  EXPECT_GE(polls, 1u);
  const std::size_t data = want.size() + polls;
  ASSERT_LT(data, log.size());
  // Without the command found here, the device would go on answering with its status instead of
  // the page.
  EXPECT_EQ(log[data], (sim::NandLogEntry{NandCycle::kCommand, 0x00}));
  EXPECT_EQ(outs(log, data + 1), kPageBytes);
  EXPECT_EQ(log.size(), data + 1 + kPageBytes);
}

TEST_F(Sequencer, OneSocketFailsTheOthersPass) {
  Start(0xF116, 6);
  sim::SequencerLatencySet(5);
  dev[1]->ProgramFailAdd(kBlocks[1], 1);
  const auto pages = Pages(3, 200);
  // DUT 2's failure on page 1 comes back as its timeout bit and the DUT mask: 0x22.
  EXPECT_EQ(ProgramPages(pages), (std::vector<std::uint8_t>{0, 0x22, 0}));
  EXPECT_NE(Debug().find("ProgData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
  for (unsigned n : {0u, 2u, 3u})
    for (std::uint32_t p = 0; p < 3; ++p) EXPECT_EQ(Stored(n, p), pages[p]) << "DUT " << n + 1 << " page " << p;
  EXPECT_EQ(Stored(1, 0), pages[0]);
  EXPECT_EQ(Stored(1, 2), pages[2]);
  // The failed page is still blank, which is why the compare afterwards reports DUT 2 for page 1.
  // That code is a plain 0x2 without the high nibble, since a mismatch is not a timeout.
  EXPECT_TRUE(dev[1]->PageErased(kBlocks[1], 1));

  // The compare of the same pages: DUT 2 differs on page 1 only.
  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0, 0x2, 0}));
}

TEST_F(Sequencer, SocketsTheHostTookOutTakeNoCycles) {
  Start(0xF116, 6);
  // 0xB is binary 1011, DUTs 1, 2 and 4. The socket left out adds no bit to the result, so both
  // pages still give 0.
  host.SetActiveDuts(0xB);  // DUT 3 out
  const auto pages = Pages(2, 300);
  EXPECT_EQ(ProgramPages(pages), (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(sim::SequencerStatsGet().last_sockets, 0xBu);
  EXPECT_TRUE(dev[2]->PageErased(kBlocks[2], 0));
  EXPECT_EQ(Stored(3, 1), pages[1]);
}

TEST_F(Sequencer, BitErrorTotalsAndRecords) {
  // Must come before Start, as set-up reads the allowance.
  host.SetValue("Error bits allowed per sector", 1);
  Start(0xF116, 6);
  const auto pages = Pages(1, 400);
  ProgramPages(pages);
  // DUT 3: two bits in byte 100; DUT 1: one bit in byte 2,100 (the spare).
  dev[2]->BitFlipAdd(kBlocks[2], 0, 100, 0x81, false);
  dev[0]->BitFlipAdd(kBlocks[0], 0, 2100, 0x04, false);
  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0x5}));
  EXPECT_EQ(Reg(0xA4), 0x00020001u) << "a byte of totals per socket";
  // A record holds the byte offset in the upper half and a nibble of wrong bits per socket below.
  // Byte 100 with two bits on DUT 3 gives 0x200, and byte 2100 with one bit on DUT 1 gives 0x001.
  // The word after the last record is 0.
  EXPECT_EQ(Reg(0x16000), 100u << 16 | 0x200u);
  EXPECT_EQ(Reg(0x16004), 2100u << 16 | 0x001u);
  EXPECT_EQ(Reg(0x16008), 0u);

  // The first index is the sector, the second the socket. With 2048 bytes of main area, byte 2100
  // lies 52 bytes into the spare; at 16 spare bytes per sector that is 52 / 16 = 3, so the bit
  // counts for sector 3.
  std::uint8_t rows[4][4] = {};
  std::uint32_t totals = 0;
  ASSERT_TRUE(host.Call([&] { totals = api->GetBitErrStatus(rows, 2048); }));
  EXPECT_EQ(totals, 0x00020001u);
  EXPECT_EQ(rows[0][2], 2);  // byte 100: sector 0
  EXPECT_EQ(rows[3][0], 1);  // byte 2,100: sector 3

  // A clean compare clears the totals and the records.
  dev[2]->FaultsClear();
  dev[0]->FaultsClear();
  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(Reg(0xA4), 0u);
  EXPECT_EQ(Reg(0x16000), 0u);
}

TEST_F(Sequencer, NibbleTotalsWithoutRecordRam) {
  Start(0xF110, 4);
  const auto pages = Pages(1, 500);
  ProgramPages(pages);
  board::Write32(kB + 0x16000, 0x12345678);  // no record RAM: left alone
  for (std::uint32_t at : {3u, 30u, 300u})
    dev[1]->BitFlipAdd(kBlocks[1], 0, at, 0x11, false);  // six bits in all
  for (std::uint32_t at = 0; at < 20; ++at) dev[3]->BitFlipAdd(kBlocks[3], 0, at, 0x01, false);  // 20 bits
  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0xA}));
  // DUT 2 has three bytes with two wrong bits each, 6 in all, in the second nibble. DUT 4 has 20,
  // which stops at 15 in the top nibble and does not spill over.
  EXPECT_EQ(Reg(0xA4), 0xF060u) << "a nibble per socket, at most 15";
  EXPECT_EQ(Reg(0x16000), 0x12345678u);
}

TEST_F(Sequencer, InterleavedVerifyFailsTheSocketThatReadsBackWrong) {
  Start(0xF116, 6);
  // The flip affects reading only, so the page is stored correctly and just the read-back fails.
  // The result looks like a program failure of DUT 3: 0x4 in the high nibble and 0x4 in the low
  // one.
  dev[2]->BitFlipAdd(kBlocks[2], 1, 5, 0x01, false);
  const auto pages = Pages(2, 600);
  EXPECT_EQ(ProgramPages(pages, true), (std::vector<std::uint8_t>{0, 0x44}));
  EXPECT_EQ(Stored(2, 1), pages[1]) << "the page itself was programmed";
}

TEST_F(Sequencer, DeviceNeverReadyOnProgram) {
  Start(0xF116, 6);
  // Limits how long the sequencer waits for a device that never becomes ready, so the timeout is
  // reached quickly.
  sim::SequencerReadyBudgetSet(100);
  dev[3]->StuckBusySet(sim::NandOp::kProgram, true);
  EXPECT_EQ(ProgramPages(Pages(1, 700)), (std::vector<std::uint8_t>{0x88}));
  EXPECT_NE(Debug().find("ProgData_GetResult: DUT timeout, mask 0x8\n"), std::string::npos);
  EXPECT_EQ(Reg(0x80), 0u) << "the reset pulse cleared the status";
}

TEST_F(Sequencer, DeviceNeverReadyOnRead) {
  Start(0xF116, 6);
  sim::SequencerReadyBudgetSet(100);
  const auto pages = Pages(1, 710);
  ProgramPages(pages);
  // Set only after programming, so that the page is on all devices and the read alone gets stuck.
  dev[1]->StuckBusySet(sim::NandOp::kRead, true);
  // A mismatch on another socket in the same step. 0x8 for it and 0x2 for DUT 2's timeout make the
  // low nibble 0xA, and the timeout bit adds 0x20, giving 0x2A.
  dev[3]->BitFlipAdd(kBlocks[3], 0, 9, 0x01, false);
  ose::sim::debug_clear();
  // DUT 2's timeout with its mask in the low nibble, DUT 4's compare result beside it.
  EXPECT_EQ(ComparePages(pages), (std::vector<std::uint8_t>{0x2A}));
  EXPECT_NE(Debug().find("VerData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
  EXPECT_EQ(Reg(0x80), 0u);
}

TEST_F(Sequencer, ResultCodes) {
  Start(0xF116, 6);
  struct Case {
    const char* name;
    // Long enough in the timeout rows for the result call to give up: 1000001 for the program,
    // 100001 for the compare.
    std::uint32_t latency;
    std::uint32_t status;  // written into the status bits by hand; 0: none
    bool program;
    std::uint8_t code;
    const char* debug;
  };
  const Case cases[] = {
      {"program sequencer timeout", 1000001, 0, true, 0xFF, "ProgData_GetResult: SM timeout\n"},
      {"program other failure", 0, 0x2, true, 0xFF, "ProgData_GetResult: unexpected failure \n"},
      {"compare sequencer timeout", 100001, 0, false, 0xFF, "VerData_GetResult: SM timeout\n"},
      {"compare other failure", 0, 0x8, false, 0xFF, "VerData_GetResult: unexpected failure \n"},
  };
  const auto pages = Pages(1, 800);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ose::sim::debug_clear();
    const std::uint32_t resets = sim::SequencerStatsGet().resets;
    std::uint8_t code = 0;
    ASSERT_TRUE(host.Call([&] {
      api->SM_Clear();
      api->SM_SetSwitchMask(2, 1);
      sim::SequencerLatencySet(c.latency);
      api->SM_SetNandAddr(AddrRecord(RowsOf(0)).data(), false);
      api->CopyData2BRAM(pages[0].data(), false, kPageBytes);
      if (c.status != 0) {
        // Index 0 is the control register at 0x80. The status is added to the bits already there,
        // so the data-source bit set by SM_SetSwitchMask stays; no step is started, so the result
        // call finds just this status.
        sim::Board().seq_regs[0] |= c.status;
        code = c.program ? api->SM_ProgData_GetResult() : api->SM_VerData_GetResult();
      } else if (c.program) {
        api->SM_DataWriteBuff8(kPageBytes, false);
        code = api->SM_ProgData_GetResult();
      } else {
        api->SM_DataCompareBuff8(kPageBytes, false, false);
        code = api->SM_VerData_GetResult();
      }
      api->SM_ResetSwitchMask();
    })) << ErrorMessage();
    EXPECT_EQ(code, c.code);
    EXPECT_NE(Debug().find(c.debug), std::string::npos) << Debug();
    EXPECT_EQ(sim::SequencerStatsGet().resets, resets + 2) << "SM_Clear and the result's reset pulse";
    EXPECT_EQ(Reg(0x80) & 0xFF, 0u);
  }
  sim::SequencerLatencySet(3);
}

TEST_F(Sequencer, ClearGivesUpOnATickCounterThatStandsStill) {
  Start(0xF116, 6);
  sim::Board().tick_stopped = true;
  EXPECT_FALSE(host.Call([&] { api->SM_Clear(); }));
  // Set going again before the checks, because an ASSERT that fails returns at once and would
  // leave the clock standing.
  sim::Board().tick_stopped = false;
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 32u);
  EXPECT_EQ(host.JobError()->message, "SM_Clear: tick counter does not advance");
  EXPECT_EQ(host.JobError()->file, "..\\NANDAPI");
}

TEST_F(Sequencer, FinishedCompareIsNotReset) {
  Start(0xF116, 6);
  const auto pages = Pages(1, 900);
  ProgramPages(pages);
  dev[0]->BitFlipAdd(kBlocks[0], 0, 1, 0x01, false);
  sim::SequencerLatencySet(50);
  std::uint8_t r = 0;
  std::uint32_t resets = 0;
  ASSERT_TRUE(host.Call([&] {
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    api->SM_SetNandAddr(AddrRecord(RowsOf(0)).data(), true);
    api->CopyData2BRAM(pages[0].data(), true, kPageBytes);
    api->SM_DataCompareBuff8(kPageBytes, true, true);
    resets = sim::SequencerStatsGet().resets;
    r = api->SM_VerData_GetResult();
  }));
  EXPECT_EQ(r, 0x1);
  // A mismatch is a finished compare and not a failure of the sequencer, so no reset follows,
  // unlike after a timeout.
  EXPECT_EQ(sim::SequencerStatsGet().resets, resets);
  EXPECT_EQ(Reg(0x8C), 0x1u) << "the compare result stays for the caller";
  EXPECT_EQ(sim::SequencerStatsGet().last_slot, 1u);
}

TEST_F(Sequencer, InvalidCompareResult) {
  Start(0xF116, 6);
  // Index 3, from (0x8C - 0x80) / 4. Only the low four bits stand for sockets; 0x100 cut to the
  // eight-bit result would read 0 and pass for a good compare, so the call raises instead.
  sim::Board().seq_regs[(0x8C - 0x80) / 4] = 0x100;
  EXPECT_FALSE(host.Call([&] { api->SM_VerData_GetResult(); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "VerData_GetResult: invalid SM_COMP_Q_REG");
  EXPECT_NE(Debug().find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"), std::string::npos);
}

TEST_F(Sequencer, ClearAfterAnUncollectedFailure) {
  Start(0xF116, 6);
  dev[0]->ProgramFailAdd(kBlocks[0], 0);
  ASSERT_TRUE(host.Call([&] {
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    api->SM_SetNandAddr(AddrRecord(RowsOf(0)).data(), false);
    api->SM_DataWriteBuff8(kPageBytes, false);
  }));
  // Bit 0 is the busy flag. Polling it by hand waits for the end without collecting the result,
  // which would have reset the status.
  while (Reg(0x80) & 1) {
  }
  // DUT 1's failure bit; the four sockets use bits 4 to 7.
  ASSERT_EQ(Reg(0x80) & 0xFF, 0x10u);
  ASSERT_TRUE(host.Call([&] { api->SM_Clear(); })) << ErrorMessage();
  EXPECT_EQ(Reg(0x80), 0u);
  EXPECT_EQ(Reg(0x88), 0u);
}

// A socket's failure bit stays set through later steps until the reset, even when they pass.
TEST_F(Sequencer, FailureBitStaysUntilTheReset) {
  Start(0xF116, 6);
  dev[0]->ProgramFailAdd(kBlocks[0], 0);
  const auto pages = Pages(2, 950);
  ASSERT_TRUE(host.Call([&] {
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    for (std::uint32_t p = 0; p < 2; ++p) {
      api->SM_SetNandAddr(AddrRecord(RowsOf(p)).data(), false);
      api->CopyData2BRAM(pages[p].data(), false, kPageBytes);
      api->SM_DataWriteBuff8(kPageBytes, false);
      // The same slot is used for both pages, so the step has to end before the next page is
      // copied over its data. Waiting on the busy bit alone leaves the status as it is.
      while (Reg(0x80) & 1) {
      }
    }
  })) << ErrorMessage();
  EXPECT_EQ(Reg(0x80) & 0xFF, 0x10u) << "page 1 passed, DUT 1's failure of page 0 is still shown";
  EXPECT_EQ(Stored(0, 1), pages[1]);
  ASSERT_TRUE(host.Call([&] {
    // Shows why each page must be collected before the next: the one result now blames DUT 1,
    // though its latest page was stored correctly.
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0x11);
    api->SM_ResetSwitchMask();
  })) << ErrorMessage();
  EXPECT_EQ(Reg(0x80) & 0xFF, 0u);
}

TEST_F(Sequencer, TransferRegisterAndDataOffsets) {
  struct Case {
    const char* name;
    std::uint16_t version;
    std::uint8_t revision;
    bool second;
    // The byte count sits in the low bits. A start from the second slot adds bit 29 and the buffer
    // offset shifted up by 16: 2112 with offset 0x1000 gives 0x30000840.
    std::uint32_t xfer;
    std::uint32_t ov_offset;  // B+0xB0 after the start; 0xFFFFFFFF: not written
    // On the streaming engine the transfer register still carries 0x1000, while the data offset
    // 0x2400 goes to the register at 0xB0 and leads to 0x18000 + 0x2400 = 0x1A400.
    std::uint32_t data_at;    // where CopyData2BRAM puts the page, from B
  };
  const Case cases[] = {
      {"rev 6 first", 0xF116, 6, false, 2112, 0xFFFFFFFF, 0x10000},
      {"rev 6 second", 0xF116, 6, true, 2112 | 1u << 29 | 0x4000u << 16, 0xFFFFFFFF, 0x14000},
      {"rev 3 second", 0xF110, 3, true, 2112 | 1u << 29 | 0x1000u << 16, 0xFFFFFFFF, 0x11000},
      {"streaming first", 0xF117, 2, false, 2112, 0, 0x18000},
      {"streaming second", 0xF117, 2, true, 2112 | 1u << 29 | 0x1000u << 16, 0x2400, 0x1A400},
      {"streaming rev 0 second", 0xF117, 0, true, 2112 | 1u << 29 | 0x1000u << 16, 0x2400, 0x1A400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Version(c.version, c.revision);
    ASSERT_TRUE(Init()) << ErrorMessage();
    PowerUp();
    const Page page = Pattern(c.revision + 77);
    // All ones is not a value the cases expect to be written, so an engine that must leave this
    // register alone can be told from one that writes 0.
    board::Write32(kB + 0xB0, 0xFFFFFFFF);
    ASSERT_TRUE(host.Call([&] {
      api->SM_Clear();
      api->SM_SetSwitchMask(2, 1);
      api->CopyData2BRAM(page.data(), c.second, kPageBytes);
      api->SM_SetNandAddr(AddrRecord(RowsOf(0)).data(), c.second);
      api->SM_DataWriteBuff8(kPageBytes, c.second);
      EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
      api->SM_ResetSwitchMask();
    })) << ErrorMessage();
    EXPECT_EQ(Reg(0x88), c.xfer);
    EXPECT_EQ(Reg(0xB0), c.ov_offset);
    Page in_ram(kPageBytes);
    board::CopyFrom(in_ram.data(), kB + c.data_at, kPageBytes);
    EXPECT_EQ(in_ram, page);
    EXPECT_EQ(Stored(0, 0), page) << "the sequencer programmed the page from there";
    // The next engine programs the same rows, and a NAND page must be erased before it takes new
    // data.
    for (auto& d : dev) d->EraseAll();
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

TEST_F(Sequencer, PageBufferBounds) {
  struct Case {
    std::uint16_t version;
    std::uint8_t revision;
    bool second;
    // The limits are tried at or just beyond the edge: 0x2000 for a full buffer, 0x1000 for the
    // second buffer of revision 3, which lies inside the first, and 0x2400 for half of the
    // streaming RAM.
    std::uint32_t bytes;
    const char* message;  // null: fits
  };
  const Case cases[] = {
      {0xF116, 6, false, 0x2000, nullptr},
      {0xF116, 6, true, 0x2001, "CopyData2BRAM: 8193 bytes do not fit the 8192-byte page buffer"},
      {0xF110, 3, true, 0x1000, nullptr},
      {0xF110, 3, true, 0x1001, "CopyData2BRAM: 4097 bytes do not fit the 4096-byte page buffer"},
      {0xF117, 2, true, 0x2400, nullptr},
      {0xF117, 2, false, 0x2401, "CopyData2BRAM: 9217 bytes do not fit the 9216-byte page buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Version(c.version, c.revision);
    ASSERT_TRUE(Init()) << ErrorMessage();
    const Page src(c.bytes, 0x3C);
    const bool ok = host.Call([&] { api->CopyData2BRAM(src.data(), c.second, c.bytes); });
    EXPECT_EQ(ok, c.message == nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(ErrorCode(), 32u);
      EXPECT_EQ(ErrorMessage(), c.message);
    }
    host.Call([&] { api->DeleteObj(); });
    api = nullptr;
  }
}

TEST_F(Sequencer, SwitchMasksHandTheBusOver) {
  Start(0xF116, 6);
  // The masks follow the pins routed at power-up: 0xFF for eight data lines, bits 28 and 29 for
  // ALE and CLE, and 3 for both strobes.
  ASSERT_TRUE(host.Call([&] { api->SM_SetSwitchMask(2, 1); }));
  EXPECT_EQ(Reg(0x90), 0xFFu);
  EXPECT_EQ(Reg(0x94), 0x30000000u);
  EXPECT_EQ(Reg(0x98), 3u);
  EXPECT_EQ(Reg(0x80) & (1u << 17), 1u << 17) << "data from the page buffers";
  EXPECT_EQ(board::Read32(0xFA800218) >> 30, 2u);
  ASSERT_TRUE(host.Call([&] { api->SM_ResetSwitchMask(); }));
  for (std::uint32_t off : {0x90u, 0x94u, 0x98u}) EXPECT_EQ(Reg(off), 0u);
  EXPECT_EQ(Reg(0x80) & (1u << 17), 0u);
  EXPECT_EQ(board::Read32(0xFA800218) >> 30, 0u);

  // The sequencer refuses to start while software cycles own the bus.
  EXPECT_THROW(host.Call([&] { api->SM_DataWriteBuff8(kPageBytes, false); }), std::logic_error);
}

TEST_F(Sequencer, NoSequencerOnAStandardEngine) {
  Start(0x0010, 0);
  // The exception passes through host.Call, unlike an error raised by the engine layer, which
  // makes the call return false.
  EXPECT_THROW(host.Call([&] {
                 api->SM_SetSwitchMask(2, 1);
                 api->SM_DataWriteBuff8(kPageBytes, false);
               }),
               std::logic_error);
}

TEST_F(Sequencer, StreamingControlRegister) {
  Start(0xF117, 2);
  constexpr std::uint32_t kCtl = 0xFA800218;
  struct Case {
    const char* name;
    std::uint32_t before;
    std::function<void(NANDHardwareAPI*)> op;
    std::uint32_t after;
    const char* error;  // null: none
  };
  // The top two bits are the multiplexer and bit 23 the wrap switch, for which an argument of 5
  // counts as on. Bits 24 to 29 hold the page count less one, so 16 pages store 0x0F. Mux 1 is
  // refused, yet the register has changed by then: the old 3 is already cleared. Reset leaves what
  // mux 0, wrap off and 16 pages would leave from all ones.
  const Case cases[] = {
      {"mux 2", 0x40000000, [](NANDHardwareAPI* a) { a->OV_SetBRAM_Mux(2); }, 0x80000000, nullptr},
      {"mux 0", 0xC0000123, [](NANDHardwareAPI* a) { a->OV_SetBRAM_Mux(0); }, 0x00000123, nullptr},
      {"mux 1", 0xC0000123, [](NANDHardwareAPI* a) { a->OV_SetBRAM_Mux(1); }, 0x00000123, "assert failed: false"},
      {"wrap on", 0x1, [](NANDHardwareAPI* a) { a->OV_MassStorageSetAddrWrapMode(5); }, 0x00800001, nullptr},
      {"wrap off", 0xFFFFFFFF, [](NANDHardwareAPI* a) { a->OV_MassStorageSetAddrWrapMode(0); }, 0xFF7FFFFF, nullptr},
      {"16 pages", 0xFFFFFFFF, [](NANDHardwareAPI* a) { a->SD_MassStorageSetNumPages(16); }, 0xCFFFFFFF, nullptr},
      {"1 page", 0x3F000000, [](NANDHardwareAPI* a) { a->SD_MassStorageSetNumPages(1); }, 0x00000000, nullptr},
      {"reset", 0xFFFFFFFF, [](NANDHardwareAPI* a) { a->OV_Reset(); }, 0x0F7FFFFF, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board::Write32(kCtl, c.before);
    const bool ok = host.Call([&] { c.op(api); });
    EXPECT_EQ(ok, c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(ErrorMessage(), c.error);
    }
    EXPECT_EQ(board::Read32(kCtl), c.after) << std::hex << board::Read32(kCtl);
  }
  EXPECT_FALSE(host.Call([&] { api->OV_DataInputSel(2); }));
  EXPECT_EQ(ErrorMessage(), "assert failed: false");
}

}  // namespace
}  // namespace nandapi_test
