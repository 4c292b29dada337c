// The engine layer's streaming operations against the simulated loader and ring: the sequencer
// started on a page of the ring, pages taken out of the ring across its end, the loader's loads,
// address and waits, with their faults.
#include <functional>

#include "board/sim_stream.h"
#include "host/sim_stream_host.h"
#include "nandapi/engine_fixture.h"

namespace nandapi_test {
namespace {

constexpr std::uint32_t kRing = 0xFA824000;
constexpr std::uint32_t kRingSize = 0x4800;
constexpr std::uint32_t kMsCtrl = 0xFA800218;
constexpr std::uint32_t kMsAddr = kB + 0x250;

class Streaming : public EngineTest {
 protected:
  // The image is set before the ImageStream is built on the host, and the version is chosen before
  // Init runs. A failed ASSERT in SetUp makes googletest skip the test body, so no test runs on an
  // engine that did not initialise.
  void SetUp() override {
    EngineTest::SetUp();
    sim::StreamReset();
    Version(0xF117, 2);
    image = Pattern(99, 0x10000);
    host.SetImage(image);
    stream = std::make_unique<host::ImageStream>(host);
    ASSERT_TRUE(Init()) << host.JobError()->what();
  }
  // The stream goes first because it was built on the host, which the base fixture tears down
  // last.
  void TearDown() override {
    stream.reset();
    sim::StreamReset();
    EngineTest::TearDown();
  }
  // A snapshot by value, so a later load or seek does not alter a Page already taken.
  Page Ring() const { return Page(sim::Board().ring.begin(), sim::Board().ring.end()); }
  // Runs fn as one host call. False means the call raised a job error, which ErrorCode() and
  // ErrorMessage() then describe.
  bool Do(const std::function<void()>& fn) { return host.Call(fn); }

  Page image;
  std::unique_ptr<host::ImageStream> stream;
};

// Offset 0x4800 - 4 is the ring's last word: the copy takes it and goes on at offset 0.
TEST_F(Streaming, CopyOutOfTheRingWrapsAtItsEnd) {
  const Page ring = Pattern(5, kRingSize);
  board::CopyTo(kRing, ring.data(), kRingSize);
  Page out(12, 0);
  ASSERT_TRUE(Do([&] { api->OV_CopyBRAMBuffer(out.data(), 12, kRingSize - 4, false); }));
  const Page want = {ring[kRingSize - 4], ring[kRingSize - 3], ring[kRingSize - 2], ring[kRingSize - 1],
                     ring[0], ring[1], ring[2], ring[3], ring[4], ring[5], ring[6], ring[7]};
  EXPECT_EQ(out, want);
  EXPECT_EQ(sim::StreamStatsGet().count_writes, 0u) << "no counts asked for";

  // Offsets are taken modulo the ring's size; the counts get the byte count.
  ASSERT_TRUE(Do([&] { api->OV_CopyBRAMBuffer(out.data(), 8, kRingSize + 16, true); }));
  // Offset 0x4810 modulo 0x4800 is 16, so the eight bytes come from ring[16] to ring[23].
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, ring.begin() + 16));
  EXPECT_EQ(board::Read32(0xFA800228), 8u);
  EXPECT_EQ(board::Read32(0xFA800240), 8u);
}

TEST_F(Streaming, CopyNeedsWholeWords) {
  struct Case {
    std::uint32_t bytes, offset;
    const char* message;
  };
  // Each case breaks one rule only: 6 % 4 is 2 with an aligned offset, then offset 2 with a
  // whole-word count. The text is compared exactly, so rewording an assert in the engine fails
  // here.
  const Case cases[] = {{6, 0, "assert failed: (nBytes%4)==0"}, {8, 2, "assert failed: (byte_addr%4)==0"}};
  Page out(8, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(Do([&] { api->OV_CopyBRAMBuffer(out.data(), c.bytes, c.offset, true); }));
    EXPECT_EQ(ErrorCode(), 32u);
    EXPECT_EQ(ErrorMessage(), c.message);
  }
  EXPECT_EQ(out, Page(8, 0x5A)) << "nothing copied";
}

// The sequencer's registers as a streaming start leaves them, and the start it makes.
TEST_F(Streaming, StartOnAPageOfTheRing) {
  PowerUp();
  struct Case {
    const char* name;
    AlgorithmTypes::DEV_OP_E op;
    std::uint32_t ring;
    bool mode_a, counts, second;
    // xfer holds the byte count in its low bits and the second slot in bit 29, so 2112 in slot two
    // reads 0x20000840. data_offset is the ring offset after the modulo: 0x4840 becomes 0x40. A
    // page at 0x47C0 has just 64 bytes before the ring's end, yet its start offset is kept as
    // given.
    std::uint32_t xfer, data_offset;
    std::uint32_t programs, compares;
  };
  const Case cases[] = {
      {"program", AlgorithmTypes::PROGRAM, 0x1080, true, true, false, 2112, 0x1080, 1, 0},
      {"program, second slot", AlgorithmTypes::PROGRAM, 0x4800 + 0x40, false, false, true, 2112 | 1u << 29, 0x40, 1,
       0},
      {"verify, mode A", AlgorithmTypes::VERIFY, 0x47C0, true, false, false, 2112, 0x47C0, 0, 1},
      {"verify, mode B", AlgorithmTypes::VERIFY, 0, false, false, true, 2112 | 1u << 29, 0, 0, 1},
      {"blank check", AlgorithmTypes::BLANKCHECK, 0x2400, true, false, false, 2112, 0x2400, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset makes programs and compares plain per-case counts. With latency 0 one case's start
    // is not still running when the next case starts, which would raise the busy error.
    sim::SequencerReset();
    sim::SequencerLatencySet(0);
    // The stream statistics are not reset in this loop, so count writes are measured as a
    // difference from here.
    const std::uint32_t writes = sim::StreamStatsGet().count_writes;
    ASSERT_TRUE(Do([&] {
      api->SM_SetSwitchMask(2, 0);
      api->OV_StartOp(c.op, 2112, c.ring, c.mode_a, c.counts, c.second);
    })) << host.JobError()->what();
    EXPECT_EQ(board::Read32(kB + 0x88), c.xfer);
    EXPECT_EQ(board::Read32(kB + 0xB0), c.data_offset);
    EXPECT_EQ(sim::SequencerStatsGet().programs, c.programs);
    EXPECT_EQ(sim::SequencerStatsGet().compares, c.compares);
    EXPECT_EQ(sim::SequencerStatsGet().last_slot, c.second ? 1u : 0u);
    // Asking for counts costs two register writes, the same pair the ring copy fills at 0xFA800228
    // and 0xFA800240.
    EXPECT_EQ(sim::StreamStatsGet().count_writes - writes, c.counts ? 2u : 0u);
    if (c.counts) {
      EXPECT_EQ(board::Read32(0xFA800228), 2112u);
    }
  }
}

TEST_F(Streaming, StartRefusedWhileBusyOrForAnotherOperation) {
  PowerUp();
  // The latency keeps the first program running, so the second start meets the busy check. The
  // program count staying at 1 shows that it was refused before anything was started.
  sim::SequencerLatencySet(50);
  ASSERT_TRUE(Do([&] {
    api->SM_SetSwitchMask(2, 0);
    api->OV_StartOp(AlgorithmTypes::PROGRAM, 2112, 0, true, false, false);
  }));
  EXPECT_FALSE(Do([&] { api->OV_StartOp(AlgorithmTypes::PROGRAM, 2112, 0x840, true, false, true); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "OV_StartOp: SM is busy!");
  EXPECT_EQ(sim::SequencerStatsGet().programs, 1u);

  // Collecting the result frees the sequencer. Without it the READ below would fail as busy and
  // never reach the check on the operation.
  ASSERT_TRUE(Do([&] { EXPECT_EQ(api->SM_ProgData_GetResult(), 0); }));
  EXPECT_FALSE(Do([&] { api->OV_StartOp(AlgorithmTypes::READ, 2112, 0, true, false, false); }));
  EXPECT_EQ(ErrorCode(), 32u);
  EXPECT_EQ(ErrorMessage(), "OV_StartOp: operation 6 has no sequencer start");
}

// A load puts units of the host's stream into the ring at the loader's address, going on at
// offset 0 past the ring's end in wrap mode; its bytes are there once the wait is over.
TEST_F(Streaming, LoadFillsTheRingFromTheStream) {
  // A non-zero latency forces the wait to poll, which busy_reads confirms below.
  sim::StreamLoaderLatencySet(5);
  ASSERT_TRUE(Do([&] {
    api->OV_MassStorageSetAddrWrapMode(1);
    api->OV_MassStorageSetBRAMAddr(kRingSize - 512);
    api->SD_MassStorageLoad(3);
  }));
  // The shift binds before the mask, so this picks bits 24 to 29: three units are stored as 2, and
  // six bits allow at most 64 units.
  EXPECT_EQ(board::Read32(kMsCtrl) >> 24 & 0x3F, 2u) << "units - 1";
  ASSERT_TRUE(Do([&] { api->SD_MassStorageWaitDone(); }));
  EXPECT_GT(sim::StreamStatsGet().busy_reads, 0u);
  const Page ring = Ring();
  // Three units of 512 bytes from offset 0x4600: the first fills the ring up to 0x4800, the other
  // 1024 bytes land at offset 0.
  EXPECT_TRUE(std::equal(ring.end() - 512, ring.end(), image.begin()));
  EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + 1024, image.begin() + 512));
  // The register reads twice the byte offset: 0x4600 + 1536 wraps to 1024, which shows as 2048.
  EXPECT_EQ(board::Read32(kMsAddr), 1024u * 2) << "the address moved on past the load";
  EXPECT_EQ(sim::StreamStatsGet().wraps, 1u);
  EXPECT_EQ(sim::StreamStatsGet().units, 3u);

  // The result is dropped here; this call only has to finish without raising.
  ASSERT_TRUE(Do([&] { api->OV_MassStorageGetCurrentBRAMBuffer(); }));
  std::uint64_t pos = 0x1000;
  std::uint32_t state[2] = {0, 1}, pair[2] = {0, 0};
  // Half 1 starts at ring offset 0x2000, so the seek to 0x1000 must place image bytes 0x1000 to
  // 0x2FFF there, and the engine must then name half 1.
  stream->PreloadHalfSet(1);
  ASSERT_TRUE(host.ImageStreamCtl(3, state, &pos, pair));
  // Starts at -1 so that a call which never assigns it cannot pass.
  int half = -1;
  ASSERT_TRUE(Do([&] { half = api->OV_MassStorageGetCurrentBRAMBuffer(); }));
  EXPECT_EQ(half, 1);
  EXPECT_TRUE(std::equal(image.begin() + 0x1000, image.begin() + 0x3000, Ring().begin() + 0x2000))
      << "the seek put the stream's first 0x2000 bytes into the second half";
}

TEST_F(Streaming, LoaderFaultsRaise553) {
  struct Case {
    const char* name;
    std::function<void(NANDHardwareAPI*)> op;
    // Null also demands that the job error carries no message at all, checked through has_message.
    const char* message;  // null: none
  };
  const Case cases[] = {
      {"load past the ring's end without wrap mode",
       [](NANDHardwareAPI* a) {
         // Two units from 0x4600 would run 512 bytes past the ring's end.
         a->OV_MassStorageSetAddrWrapMode(0);
         a->OV_MassStorageSetBRAMAddr(kRingSize - 512);
         a->SD_MassStorageLoad(2);
         a->SD_MassStorageWaitDone();
       },
       nullptr},
      {"load while the loader is busy",
       [](NANDHardwareAPI* a) {
         // The long latency keeps the first load unfinished when the next call arrives.
         sim::StreamLoaderLatencySet(100);
         a->SD_MassStorageLoad(1);
         a->SD_MassStorageLoad(1);
       },
       nullptr},
      {"address set while the loader is busy",
       [](NANDHardwareAPI* a) {
         sim::StreamLoaderLatencySet(100);
         a->SD_MassStorageLoad(1);
         a->OV_MassStorageSetBRAMAddr(0);
       },
       "SM_BUSY\n"},
      {"loader never done",
       [](NANDHardwareAPI* a) {
         // A loader that never finishes must make the wait give up with an error instead of
         // polling forever.
         sim::StreamLoaderStuckSet(true);
         a->SD_MassStorageLoad(1);
         a->SD_MassStorageWaitDone();
       },
       nullptr},
      {"stream fault",
       [](NANDHardwareAPI* a) {
         sim::StreamLoaderFaultSet(1u << 13, 1);
         a->SD_MassStorageLoad(1);
         a->SD_MassStorageWaitDone();
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Latency, stuck and fault settings made by one case must not carry over into the next.
    sim::StreamReset();
    EXPECT_FALSE(Do([&] { c.op(api); }));
    EXPECT_EQ(ErrorCode(), 553u);
    EXPECT_EQ(host.JobError()->has_message, c.message != nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(ErrorMessage(), c.message);
    }
    EXPECT_EQ(host.JobError()->file, "..\\NANDAPI");
  }
  // Drops the fault set by the last case, so the 553 below comes from the stream running out.
  sim::StreamReset();
  // A stream that ends: the rest of the load reads 0xFF and the wait reports it.
  std::uint64_t pos = image.size() - 256;
  std::uint32_t state[2] = {0, 1}, pair[2] = {0, 0};
  ASSERT_TRUE(host.ImageStreamCtl(3, state, &pos, pair));
  EXPECT_FALSE(Do([&] {
    api->OV_MassStorageSetBRAMAddr(0x2000);
    api->SD_MassStorageLoad(1);
    api->SD_MassStorageWaitDone();
  }));
  EXPECT_EQ(ErrorCode(), 553u);
  EXPECT_TRUE(std::all_of(Ring().begin() + 0x2000, Ring().begin() + 0x2200, [](std::uint8_t v) { return v == 0xFF; }));
}

}  // namespace
}  // namespace nandapi_test
