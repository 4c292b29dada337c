// The streaming program and verify on four simulated sockets: the host streams the image into
// the engine's ring and the sequencer works from it. The devices end up as on the sequencer
// path; the host's stream, the loader and the scheme can each refuse, and the job's settings
// and the scheme's wishes send the job down the sequencer path instead.
#include <cstdio>
#include <functional>
#include <string>

#include "orvane/ov_fixture.h"

namespace ov_test {
namespace {

using sim::FpgaPreset;

// ---------------------------------------------------------------------------------------------
// The devices of a streamed job

// A 20-block image (2.6 MB, the 18 KB ring wrapped over and over) on four sockets with different
// bad blocks, through a scheme that leaves logical block 6 out on DUT 2 and block 9 out on every
// socket: program and verify give the devices of the sequencer path byte for byte, on both
// streaming engines.
TEST_F(OvTest, StreamedJobGivesTheDevicesOfTheSequencerPath) {
  const BadBlocks bad = {{{1, 7}, {5}, {}, {3, 4, 12}}};
  constexpr std::uint32_t kBlocks = 20;
  constexpr std::uint32_t kCompared = 28;
  auto img = MakeImage(kBlocks, 11);
  for (FpgaPreset engine : {FpgaPreset::kOrvaneF117, FpgaPreset::kOrvaneF112}) {
    SCOPED_TRACE(sim::FpgaPresetGet(engine).name);
    Contents by_path[2];
    for (bool streaming : {true, false}) {
      SCOPED_TRACE(streaming ? "streaming" : "sequencer");
      Restart();
      Engine(engine);
      FactoryBad(bad);
      host.SetImage(img);
      Scheme(kOvSchemeId);
      OvConfig().none = {{6, 0x2}, {9, 0xF}};
      ASSERT_TRUE(Start()) << Error();
      ImagePageInfo w = StreamWindow(img);
      if (!streaming) w.page_mode = 0;
      ASSERT_TRUE(Program(w)) << Error();
      EXPECT_EQ(result, 0);
      ASSERT_TRUE(Verify(w)) << Error();
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
      EXPECT_EQ(host.LastCallLeftBufs(), 0u) << host.LeakReport();
      if (streaming) {
        EXPECT_GT(sim::StreamStatsGet().wraps, 2 * 140u) << "the loader went round the ring";
        EXPECT_TRUE(DebugHas("StdNand::Program_OV() blk 0 to 19\n"));
        EXPECT_TRUE(DebugHas("StdNand::Verify _OV() blk 0 to 19\n"));
        // Both runs seek to the window, and report the stream taken to the window's end:
        // all but the 0x2000 bytes the seek put in place.
        const auto seeks = stream->RequestsOf(3);
        ASSERT_EQ(seeks.size(), 2u);
        for (const auto& s : seeks) EXPECT_EQ(s.position, 0u);
        const auto reports = stream->RequestsOf(2);
        ASSERT_EQ(reports.size(), 2u);
        for (const auto& r : reports) {
          EXPECT_EQ(r.position, img.size() - kPreload);
          EXPECT_EQ(r.state[0], 0u);
          EXPECT_EQ(r.state[1], 1u);
        }
      } else {
        EXPECT_TRUE(stream->Requests().empty());
        EXPECT_TRUE(DebugHas("StdNand::Program_SM()"));
      }
      by_path[streaming ? 0 : 1] = DeviceContents(kCompared);
    }
    for (int dut = 1; dut <= 4; ++dut) {
      EXPECT_TRUE(by_path[0][dut - 1] == by_path[1][dut - 1]) << "DUT " << dut;
      const std::set<std::uint32_t> out = dut == 2 ? std::set<std::uint32_t>{6, 9} : std::set<std::uint32_t>{9};
      EXPECT_TRUE(by_path[0][dut - 1] == Layout(bad, dut, img, kCompared, out)) << "DUT " << dut;
    }
  }
}

// A block the host's selection leaves out is not in the stream: the module passes over it
// without moving its positions, and the blocks after it get their own data.
TEST_F(OvTest, DeselectedBlockIsLeftOutOfTheStream) {
  auto img = MakeImage(6, 4);
  host.SetImage(img);
  host.SetBlockSelected(1, 2, false);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(StreamProgram(img)) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(StreamVerify(img)) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
  const Contents c = DeviceContents(8);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(c[dut - 1] == Layout({}, dut, img, 8, {2})) << "DUT " << dut;
  const auto reports = stream->RequestsOf(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].position, img.size() - kBlockBytes - kPreload) << "five blocks streamed";
}

// A window of a later part of the image, whose 64-bit position is all ones: the stream starts
// at the window's 32-bit position pair.
TEST_F(OvTest, WindowAtALaterBlockStreamsFromItsPositionPair) {
  auto img = MakeImage(5, 6);
  host.SetImage(img);
  std::vector<std::uint8_t> tail(img.begin() + 2 * kBlockBytes, img.end());
  ASSERT_TRUE(Start()) << Error();
  ImagePageInfo w = StreamWindow(tail, 2);
  w.beg_addr64 = ~std::uint64_t{0};
  ASSERT_TRUE(Program(w)) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Verify(w)) << Error();
  EXPECT_EQ(result, 0);
  const auto seeks = stream->RequestsOf(3);
  ASSERT_EQ(seeks.size(), 2u);
  EXPECT_EQ(seeks[0].position, 2u * kBlockBytes);
  EXPECT_EQ(stream->RequestsOf(2)[0].position, 5u * kBlockBytes - kPreload);
  const Contents c = DeviceContents(6);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(c[dut - 1] == Layout({}, dut, img, 6, {0, 1})) << "DUT " << dut;
}

// The host's seek may fill the second half of the ring: every position then starts 0x2000
// further on. The byte counts reach the engine only in a fresh window's run.
TEST_F(OvTest, SeekIntoTheSecondRingHalf) {
  auto img = MakeImage(3, 8);
  host.SetImage(img);
  stream->PreloadHalfSet(1);
  ASSERT_TRUE(Start()) << Error();
  ASSERT_TRUE(StreamProgram(img)) << Error();
  EXPECT_EQ(result, 0);
  const std::uint32_t counts = sim::StreamStatsGet().count_writes;
  EXPECT_EQ(counts, 2u * 3 * kPages) << "both count registers for every page of a fresh window";
  EXPECT_EQ(sim::StreamStatsGet().last_count, kPageBytes);
  ASSERT_TRUE(StreamVerify(img)) << Error();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sim::StreamStatsGet().count_writes, counts) << "the verify of the same window is not fresh";
  EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
  const Contents c = DeviceContents(4);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(c[dut - 1] == Layout({}, dut, img, 4)) << "DUT " << dut;
  EXPECT_EQ(stream->RequestsOf(2)[0].position, img.size() - kPreload);
}

// ---------------------------------------------------------------------------------------------
// Failures and the fresh window

// A window whose stream position differs from the last run's is fresh: a socket failure the
// host wants to stop on does not end it (the stream is taken to its end); the verify of the
// same window that follows is not fresh and ends on its failure.
TEST_F(OvTest, FreshWindowRunsOnPastAFailureTheHostStopsOn) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> before;  // runs before the faults
    bool program;        // the run under test: program or verify
    int prog_fail_dut;   // DUT whose program fails at (1, 10) (0: none)
    int flip_dut;        // DUT with a wrong bit at (1, 10) byte 100 (0: none)
    int result;
    std::uint32_t compares_max;  // sequencer compares of the verify (0: not checked)
  };
  auto img = MakeImage(3, 9);
  const Case cases[] = {
      {"fresh program", nullptr, true, 2, 0, 0, 0},
      {"program of the window just programmed", [this](auto& i) { ASSERT_TRUE(StreamProgram(i)); }, true, 2,
       0, 6, 0},
      {"verify of the window just programmed", [this](auto& i) { ASSERT_TRUE(StreamProgram(i)); }, false, 0, 3,
       11, 64 + 12},
      {"fresh verify", [this](auto& i) { ASSERT_TRUE(Program(ops_test::WindowOf(i))); }, false, 0, 3, 0,
       3 * 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    ASSERT_TRUE(Start()) << Error();
    if (c.before) c.before(img);
    ASSERT_EQ(result, 0) << Error();
    stream->ClearRequests();
    if (c.prog_fail_dut != 0) dev[c.prog_fail_dut - 1]->ProgramFailAdd(1, 10);
    if (c.flip_dut != 0) dev[c.flip_dut - 1]->BitFlipAdd(1, 10, 100, 0x01, false);
    host.SetFailPolicy(host::FailPolicy::Stop);
    const std::uint32_t compares = sim::SequencerStatsGet().compares;
    ASSERT_TRUE(c.program ? StreamProgram(img) : StreamVerify(img)) << Error();
    EXPECT_EQ(result, c.result);
    const auto fails = host.FailReports();
    ASSERT_EQ(fails.size(), 1u) << ::testing::PrintToString(fails);
    EXPECT_EQ(fails[0].op, c.program ? kProgram : kVerify);
    EXPECT_EQ(fails[0].mask & 0xF, 1u << ((c.program ? c.prog_fail_dut : c.flip_dut) - 1));
    EXPECT_EQ(fails[0].address, 1u << 12 | 10) << "the failing page itself";
    if (c.compares_max != 0) {
      EXPECT_EQ(sim::SequencerStatsGet().compares - compares, c.compares_max);
    }
    const auto reports = stream->RequestsOf(2);
    ASSERT_EQ(reports.size(), 1u);
    if (c.result == 0) {
      EXPECT_EQ(reports[0].position, img.size() - kPreload) << "the stream was taken to the window's end";
      if (c.program) {
        for (int dut : {1, 3, 4}) {
          EXPECT_EQ(DevPage(dut, 2, 63), ImagePage(img, 2, 63)) << "DUT " << dut;
        }
      }
    } else {
      EXPECT_LT(reports[0].position, 2 * kBlockBytes) << "the run ended in block 1";
    }
  }
}

// A fresh window whose run stops early still takes every page up to the window's end out of the
// ring before it reports the position: after an abort, at the end of the scheme's blocks, and
// when a per-socket page fails inside a block. A window run before stops without that pass.
TEST_F(OvTest, FreshWindowStoppedEarlyTakesItsStreamToTheEnd) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> setup;
    bool program;
    int result;
    const char* line;  // the debug line of the pass to the window's end (null: none)
    bool full;         // the position reported is the window's end (less a block the host left out)
  };
  const Case cases[] = {
      {"abort", [this](auto&) { host.AbortAfterPolls(host.AbortPolls() + 3); }, true, 1,
       "StdNand::Program_OV() blk 2 to 5 - Calc CRC\n", true},
      {"abort before a block the host left out",
       [this](auto&) {
         host.AbortAfterPolls(host.AbortPolls() + 3);
         host.SetBlockSelected(1, 4, false);
       },
       true, 1, "StdNand::Program_OV() blk 2 to 5 - Calc CRC\n", true},
      {"end of the scheme's blocks",
       [this](auto&) {
         Scheme(ops_test::kOpsSchemeId);
         ops_test::OpsConfig().prog_blocks = 3;
       },
       true, 0, "StdNand::Program_OV() blk 3 to 5 - Calc CRC\n", true},
      {"per-socket page failing inside a block",
       [this](auto& img) {
         Scheme(kOvSchemeId);
         OvConfig().own_pages = {{1, 20}};
         ASSERT_TRUE(Start()) << Error();
         ASSERT_TRUE(Program(ops_test::WindowOf(img))) << Error();  // sequencer path: the window stays fresh
         ASSERT_EQ(result, 0);
         dev[0]->BitFlipAdd(1, 20, 7, 0x10, false);
         host.SetFailPolicy(host::FailPolicy::Stop);
       },
       false, 11, "StdNand::Verify _OV() blk 1 to 5 - Calc CRC\n", true},
      {"abort in a window run before",
       [this](auto& img) {
         ASSERT_TRUE(Start()) << Error();
         ASSERT_TRUE(StreamProgram(img));
         stream->ClearRequests();
         host.AbortAfterPolls(host.AbortPolls() + 3);
       },
       false, 1, nullptr, false},
  };
  auto img = MakeImage(6, 12);
  const auto original = img;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    c.setup(img);
    if (alg == nullptr) {
      ASSERT_TRUE(Start()) << Error();
    }
    ose::sim::debug_clear();
    ASSERT_TRUE(c.program ? StreamProgram(img) : StreamVerify(img)) << Error();
    EXPECT_EQ(result, c.result);
    if (c.line != nullptr) {
      EXPECT_TRUE(DebugHas(c.line)) << Debug();
    }
    if (c.line == nullptr) {
      EXPECT_FALSE(DebugHas("Calc CRC"));
    }
    const auto reports = stream->RequestsOf(2);
    ASSERT_EQ(reports.size(), 1u);
    const std::uint64_t left_out = host.BlockSelected(1, 4) ? 0 : kBlockBytes;
    if (c.full) {
      EXPECT_EQ(reports[0].position, img.size() - left_out - kPreload);
    } else {
      EXPECT_LT(reports[0].position, img.size() - kPreload);
    }
    EXPECT_TRUE(img == original) << "the host's window is left as it was";
    if (c.program && c.result == 1) {
      EXPECT_EQ(DevPage(1, 1, 63), ImagePage(img, 1, 63));
      EXPECT_TRUE(dev[0]->PageErased(2, 0)) << "the run ended before block 2";
    }
  }
}

// A verify collects a sequencer compare once: a failing last page of a block, or a failing page
// before one the scheme builds per socket, is reported once, with its own address; so is a
// wrong bit in a page the scheme builds per socket.
TEST_F(OvTest, VerifyFailureIsReportedOnceAtItsPage) {
  struct Case {
    const char* name;
    std::uint32_t page;  // page of logical block 1 with a wrong bit on DUT 3
    std::set<PageKey> own_pages;
  };
  const Case cases[] = {
      {"last page of a block", 63, {}},
      {"page before a per-socket page", 10, {{1, 11}}},
      {"a per-socket page", 11, {{1, 11}}},
  };
  auto img = MakeImage(3, 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    Scheme(kOvSchemeId);
    OvConfig().own_pages = c.own_pages;
    ASSERT_TRUE(Start()) << Error();
    ASSERT_TRUE(StreamProgram(img)) << Error();
    ASSERT_EQ(result, 0);
    dev[2]->BitFlipAdd(1, c.page, 5, 0x01, false);
    ASSERT_TRUE(StreamVerify(img)) << Error();
    EXPECT_EQ(result, 0) << "the host lets the other sockets go on";
    EXPECT_EQ(host.FailReports(), (std::vector<host::FailRecord>{{kVerify, 0x4, 1u << 12 | c.page, 0}}));
  }
}

// ---------------------------------------------------------------------------------------------
// Per-socket pages and the probe

// Pages the scheme hands out per socket go out in software cycles; the probe (the page built
// again from a window of 0xDE bytes) tells a page the scheme builds itself from one that
// passes image bytes through: seven such bytes at either end pass, eight fail.
TEST_F(OvTest, ProbeTellsPagesTheSchemeBuildsFromImageBytes) {
  struct Case {
    const char* name;
    std::uint32_t head, tail;
    bool window_pointer;
    unsigned nulls;  // sockets without a buffer
    bool passes;
  };
  const Case cases[] = {
      {"built by the scheme", 0, 0, false, 0, true},
      {"seven image bytes at the start", 7, 0, false, 0, true},
      {"eight image bytes at the start", 8, 0, false, 0, false},
      {"seven image bytes at the end", 0, 7, false, 0, true},
      {"eight image bytes at the end", 0, 8, false, 0, false},
      {"the window's page itself", 0, 0, true, 0, false},
      {"no buffer for DUT 3", 0, 0, false, 0x4, true},
  };
  const std::set<PageKey> own = {{1, 5}, {2, 63}};
  auto img = MakeImage(3, 14);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    Scheme(kOvSchemeId);
    OvConfig().own_pages = own;
    OvConfig().keep_head = c.head;
    OvConfig().keep_tail = c.tail;
    OvConfig().window_pointer = c.window_pointer;
    for (const PageKey& k : own) OvConfig().null_sockets[k] = c.nulls;
    ASSERT_TRUE(Start()) << Error();
    const bool ok = StreamProgram(img);
    if (!c.passes) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ErrorCode(), 552u);
      EXPECT_EQ(ErrorMessage(), "OV not compatible with this BBM\n");
      EXPECT_EQ(host.JobError()->file, "..\\stdnand");
      EXPECT_TRUE(dev[0]->PageErased(1, 5)) << "nothing of the page went out";
      continue;
    }
    ASSERT_TRUE(ok) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.LastCallLeftBufs(), 0u) << host.LeakReport();
    ASSERT_TRUE(StreamVerify(img)) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(host.FailReports().empty()) << ::testing::PrintToString(host.FailReports());
    for (const PageKey& k : own) {
      const auto window = ImagePage(img, k.first, k.second);
      for (int n = 0; n < 4; ++n) {
        const auto page = DevPage(n + 1, k.first, k.second);
        if (c.nulls >> n & 1) {
          EXPECT_TRUE(dev[n]->PageErased(k.first, k.second)) << "DUT " << n + 1 << " leaves the page out";
          continue;
        }
        const auto want = OwnPage(k.first, k.second, n, window.data());
        EXPECT_TRUE(std::equal(page.begin(), page.end(), want.begin())) << "DUT " << n + 1;
      }
    }
    EXPECT_EQ(DevPage(1, 1, 4), ImagePage(img, 1, 4)) << "the pages around come from the stream";
    EXPECT_EQ(DevPage(1, 1, 6), ImagePage(img, 1, 6));
  }
}

// A scheme that moves the data of a page handed out for all sockets, or shortens a page, cannot
// stream: the run stops with 553.
TEST_F(OvTest, SchemeThatChangesCommonPagesIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* message;
    const char* debug;
  };
  const Case cases[] = {
      {"page one byte off its place", [] { OvConfig().shifted[{2, 3}] = 1; }, "buf_p != data_pp[0]",
       "This special BBM might can't run with OV\n"},
      {"page one byte before its place", [] { OvConfig().shifted[{1, 0}] = -1; }, "buf_p != data_pp[0]", nullptr},
      {"short page", [] { OvConfig().short_pages = {{1, 0}}; }, "OV des not support  partial page yet\n", nullptr},
  };
  auto img = MakeImage(3, 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    Scheme(kOvSchemeId);
    c.setup();
    ASSERT_TRUE(Start()) << Error();
    EXPECT_FALSE(StreamProgram(img));
    EXPECT_EQ(ErrorCode(), 553u) << Error();
    EXPECT_EQ(ErrorMessage(), c.message);
    EXPECT_EQ(host.JobError()->file, "..\\stdnand");
    if (c.debug != nullptr) {
      EXPECT_TRUE(DebugHas(c.debug));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The host's stream and the loader

TEST_F(OvTest, StreamAndLoaderFaultsEndTheRun) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::uint32_t code;
    const char* file;
  };
  const Case cases[] = {
      {"seek refused", [this] { stream->RefuseSeeks(true); }, 689, "..\\stdnand"},
      {"stream state not ready", [this] { stream->StateSet(1, 1); }, 552, "..\\stdnand"},
      {"no stream behind the host", [this] { stream.reset(); }, 552, "..\\stdnand"},
      {"loader error bit 11", [] { sim::StreamLoaderFaultSet(1u << 11, 1); }, 553, "..\\NANDAPI"},
      {"loader error bit 12", [] { sim::StreamLoaderFaultSet(1u << 12, 1); }, 553, "..\\NANDAPI"},
      {"loader error bit 13", [] { sim::StreamLoaderFaultSet(1u << 13, 1); }, 553, "..\\NANDAPI"},
      {"loader never done", [] { sim::StreamLoaderStuckSet(true); }, 553, "..\\NANDAPI"},
  };
  auto img = MakeImage(2, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    ASSERT_TRUE(Start()) << Error();
    c.fault();
    EXPECT_FALSE(StreamProgram(img));
    EXPECT_EQ(ErrorCode(), c.code) << Error();
    EXPECT_FALSE(host.JobError()->has_message) << ErrorMessage();
    EXPECT_EQ(host.JobError()->file, c.file);
  }
}

// An image that ends before the window does: the loader runs out of stream and the run stops.
TEST_F(OvTest, StreamEndingBeforeTheWindowEndsTheRun) {
  auto img = MakeImage(3, 17);
  host.SetImage(std::vector<std::uint8_t>(img.begin(), img.end() - kBlockBytes));
  ASSERT_TRUE(Start()) << Error();
  EXPECT_FALSE(StreamProgram(img));
  EXPECT_EQ(ErrorCode(), 553u) << Error();
  EXPECT_EQ(DevPage(1, 1, 63), ImagePage(img, 1, 63)) << "the blocks in the stream were programmed";
}

// ---------------------------------------------------------------------------------------------
// When the job goes down the sequencer path

// The job's settings and the scheme's wishes that rule streaming out at Initialize, a window
// that does not ask for it, and an engine without it: program and verify take the sequencer
// path and the image arrives all the same.
TEST_F(OvTest, SettingsAndSchemeWishesSendTheJobDownTheSequencerPath) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* log;  // the event-log line of Initialize (null: none)
    bool streams;
    std::uint32_t page_mode;
  };
  const Case cases[] = {
      {"streaming", [] {}, nullptr, true, 4},
      {"Disable Orvane", [this] { host.SetValue("Disable Orvane", 1); },
       "Disable OV as special feature disabled it\n", false, 4},
      {"Skip Free Pages", [this] { host.SetValue("Skip Free Pages", 1); },
       "Disable OV as Skip Free Pages enabled.\n", false, 4},
      {"Skip Last Free Space", [this] { host.SetValue("Skip Last Free Space", 1); },
       "Disable OV as Skip Free Pages enabled.\n", false, 4},
      {"Hardware ECC", [this] { host.SetValue("Hardware ECC", 1); }, "Disable OV as On-Chip ECC enabled.\n",
       false, 4},
      {"scheme expects on-chip ECC in block 2",
       [this] {
         Scheme(kOvSchemeId);
         OvConfig().ecc_blocks = {2};
       },
       "Disable OV as On-Chip ECC enabled.\n", false, 4},
      {"on-chip ECC only in a block not selected",
       [this] {
         Scheme(kOvSchemeId);
         OvConfig().ecc_blocks = {2};
         host.SetBlockSelected(1, 2, false);
       },
       nullptr, true, 4},
      {"window not asking for streaming", [] {}, nullptr, false, 0},
      {"engine without streaming", [this] { Engine(FpgaPreset::kAcceleratedF116); }, nullptr, false, 4},
  };
  auto img = MakeImage(3, 18);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    host.SetImage(img);
    c.setup();
    ASSERT_TRUE(Start()) << Error();
    if (c.log != nullptr) {
      EXPECT_TRUE(LogHas(c.log));
    }
    EXPECT_EQ(LogHas("Orvane can be disabled via speical feature [Disable Orvane]\n"),
              c.streams || c.page_mode == 0);
    ImagePageInfo w = StreamWindow(img);
    w.page_mode = c.page_mode;
    ASSERT_TRUE(Program(w)) << Error();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Verify(w)) << Error();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stream->Requests().empty(), !c.streams);
    EXPECT_EQ(DebugHas("StdNand::Program_SM()"), !c.streams);
    EXPECT_EQ(DebugHas("StdNand::Verify_SM()"), !c.streams);
    EXPECT_EQ(DebugHas("StdNand::Program_OV()"), c.streams);
    const bool block2 = host.BlockSelected(1, 2);
    EXPECT_EQ(DevPage(4, 1, 30), ImagePage(img, 1, 30));
    EXPECT_EQ(DevPage(4, 2, 63) == ImagePage(img, 2, 63), block2);
  }
}

// The operation of the run must be a program or a verify.
TEST_F(OvTest, OtherOperationIsRefused) {
  auto img = MakeImage(1, 19);
  host.SetImage(img);
  ASSERT_TRUE(Start()) << Error();
  ImagePageInfo w = StreamWindow(img);
  EXPECT_FALSE(Run([&] { return alg->PV_OV(w, AlgorithmTypes::READ); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_FALSE(host.JobError()->has_message);
  EXPECT_TRUE(stream->Requests().empty());
}

}  // namespace
}  // namespace ov_test
