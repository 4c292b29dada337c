// Cost of the simulated engine's software cycles with four devices in gang: one gang-port write
// (a data cycle on four devices), one gang-port read (a read cycle on four devices with the
// per-socket compare), and the verify pair (compare-register write, then gang read). Each
// iteration is one page of 2,112 cycles; items per second are bus accesses per second. The
// single-socket port read (a host read of one socket) is measured as well.
//
// BM_Page*: what one page of a job's step costs the stand-ins alone, every cycle of it driven
// straight at the board as the module drives it (set-up, address, data, status), so that a
// job's time per page can be split into the stand-ins' share and the module's own:
//   software cycles (the standard engine): program, blank check, verify, read;
//   the page sequencer (the accelerated engine): program and compare from the page buffer;
//   the Orvane engine: program and compare from the ring.
// Each iteration is one page on four sockets; the rows move on through the device. The data
// cycles go in runs (board::Write16Run and the like), as the module's loops drive them.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_nand.h"
#include "board/sim_sequencer.h"

namespace {

constexpr std::uint32_t kCle = 1u << 29;
constexpr std::uint32_t kAle = 1u << 28;

struct Rig {
  std::array<std::unique_ptr<sim::NandDevice>, 4> dev;
  Rig() {
    sim::BoardReset();
    sim::BoardState& b = sim::Board();
    for (unsigned i = 0; i < 4; ++i) {
      dev[i] = std::make_unique<sim::NandDevice>();
      b.device[i] = dev[i].get();
    }
    b.socket_ctrl = 0xF000;
    b.supply = {330, 800, 300};
    b.device_active = true;
    b.ce_level = 0;
    b.wp_level = 1;
  }
  ~Rig() {
    sim::Board().device = {};
    sim::BoardReset();
  }
  static void Cmd(std::uint8_t c) {
    board::Write32(sim::kAddrLineReg, kCle);
    board::Write16(sim::kGangPort, c);
    board::Write32(sim::kAddrLineReg, 0);
  }
  static void Addr(std::uint32_t row) {
    board::Write32(sim::kAddrLineReg, kAle);
    for (std::uint32_t b : {0u, 0u, row & 0xFF, row >> 8}) board::Write16(sim::kGangPort, static_cast<std::uint16_t>(b));
    board::Write32(sim::kAddrLineReg, 0);
  }
};

void BM_GangWrite(benchmark::State& state) {
  Rig rig;
  std::array<std::uint8_t, sim::kNandPageBytes> page;
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7);
  std::uint32_t row = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig::Cmd(0x80);
    Rig::Addr(row++ & 0xFFFF);
    state.ResumeTiming();
    for (std::uint8_t b : page) board::Write16(sim::kGangPort, b);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_GangWrite);

void ReadSetUp(std::uint32_t row) {
  Rig::Cmd(0x00);
  Rig::Addr(row);
  Rig::Cmd(0x30);
  Rig::Cmd(0x00);
}

void BM_GangRead(benchmark::State& state) {
  Rig rig;
  board::Write16(sim::kCompareReg, 0xFF);
  board::Write16(sim::kCompareMaskReg, 0xFF00);
  std::uint16_t flags = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReadSetUp(0);
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < sim::kNandPageBytes; ++i) flags |= board::Read16(sim::kGangPort);
  }
  benchmark::DoNotOptimize(flags);
  state.SetItemsProcessed(state.iterations() * sim::kNandPageBytes);
}
BENCHMARK(BM_GangRead);

void BM_GangVerify(benchmark::State& state) {
  Rig rig;
  board::Write16(sim::kCompareMaskReg, 0xFF00);
  std::uint16_t flags = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReadSetUp(0);
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < sim::kNandPageBytes; ++i) {
      board::Write16(sim::kCompareReg, 0xFF);
      flags |= board::Read16(sim::kGangPort);
    }
  }
  benchmark::DoNotOptimize(flags);
  state.SetItemsProcessed(state.iterations() * 2 * sim::kNandPageBytes);
}
BENCHMARK(BM_GangVerify);

void BM_SingleRead(benchmark::State& state) {
  Rig rig;
  std::uint16_t acc = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReadSetUp(0);
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < sim::kNandPageBytes; ++i) acc ^= board::Read16(sim::kSinglePort);
  }
  benchmark::DoNotOptimize(acc);
  state.SetItemsProcessed(state.iterations() * sim::kNandPageBytes);
}
BENCHMARK(BM_SingleRead);

// ---- One page of a job's step, stand-ins only ----

constexpr std::uint16_t kStatusMask = 0xFFBF;  // the ready bit alone

// Status polls until every socket reads ready, as the module's busy wait does.
void WaitReady() {
  board::Write16(sim::kCompareReg, 0x0040);
  board::Write16(sim::kCompareMaskReg, kStatusMask);
  Rig::Cmd(0x70);
  while (board::Read16(sim::kGangPort) != 0) {
  }
}

void PageReadSetUp(std::uint32_t row) {
  WaitReady();
  Rig::Cmd(0x00);
  Rig::Addr(row);
  Rig::Cmd(0x30);
  WaitReady();
  Rig::Cmd(0x00);
}

std::array<std::uint8_t, sim::kNandPageBytes> PageData(std::uint32_t seed) {
  std::array<std::uint8_t, sim::kNandPageBytes> page;
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return page;
}

void BM_PageProgramSoftware(benchmark::State& state) {
  Rig rig;
  const auto page = PageData(1);
  std::uint32_t row = 0;
  for (auto _ : state) {
    WaitReady();
    Rig::Cmd(0x80);
    Rig::Addr(row++ & 0xFFFF);
    board::Write16Run(sim::kGangPort, page.data(), page.size());
    Rig::Cmd(0x10);
  }
  WaitReady();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageProgramSoftware);

void BM_PageBlankSoftware(benchmark::State& state) {
  Rig rig;
  std::uint32_t row = 0;
  std::uint16_t flags = 0;
  for (auto _ : state) {
    PageReadSetUp(row++ & 0xFFFF);
    board::Write16(sim::kCompareMaskReg, 0xFF00);
    board::Write16(sim::kCompareReg, 0xFFFF);
    for (std::size_t i = 0; i < sim::kNandPageBytes;) {
      std::uint16_t f;
      i += board::Read16Until(sim::kGangPort, sim::kNandPageBytes - i, &f);
      flags |= f;
    }
  }
  benchmark::DoNotOptimize(flags);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageBlankSoftware);

void BM_PageVerifySoftware(benchmark::State& state) {
  Rig rig;
  const auto page = PageData(1);
  for (std::uint32_t row = 0; row < sim::kNandPagesPerBlock; ++row)
    for (sim::NandDevice* d : sim::Board().device) d->PageWrite(0, row, page.data());
  std::uint32_t row = 0;
  std::uint16_t flags = 0;
  for (auto _ : state) {
    PageReadSetUp(row++ % sim::kNandPagesPerBlock);
    board::Write16(sim::kCompareMaskReg, 0xFF00);
    for (std::size_t i = 0; i < page.size();) {
      std::uint16_t f;
      i += board::Write16Read16Until(sim::kCompareReg, sim::kGangPort, page.data() + i, page.size() - i, &f);
      flags |= f;
    }
  }
  benchmark::DoNotOptimize(flags);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageVerifySoftware);

void BM_PageReadSoftware(benchmark::State& state) {
  Rig rig;
  std::array<std::uint8_t, sim::kNandPageBytes> out;
  std::uint32_t row = 0;
  for (auto _ : state) {
    PageReadSetUp(row++ & 0xFFFF);
    board::Read16Run(sim::kSinglePort, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageReadSoftware);

// The page sequencer, set up as the module sets it for this device: four address cycles, x8,
// a two-cycle read, the data mask on the low byte, the page from the first buffer or the ring.
constexpr std::uint32_t kSeqCtrl = sim::kFpgaBase + 0x80;
constexpr std::uint32_t kSeqConfig = sim::kFpgaBase + 0x84;
constexpr std::uint32_t kSeqXfer = sim::kFpgaBase + 0x88;
constexpr std::uint32_t kSeqDataMask = sim::kFpgaBase + 0x90;
constexpr std::uint32_t kSeqCtrlPinMask = sim::kFpgaBase + 0x94;
constexpr std::uint32_t kSeqStrobeSel = sim::kFpgaBase + 0x98;
constexpr std::uint32_t kSeqOvBramAddr = sim::kFpgaBase + 0xB0;
constexpr std::uint32_t kFirstBuffer = sim::kFpgaBase + 0x10000;
constexpr std::uint32_t kAddrSlot = sim::kFpgaBase + 0x12000;
constexpr std::uint32_t kCtrlDataInput = 1u << 17;

void SequencerSetUp(std::uint32_t version, bool ring) {
  sim::Board().version = version;
  board::Write32(kSeqConfig, 4 | 3u << 8 | 1u << 4);
  board::Write32(kSeqXfer, sim::kNandPageBytes);
  board::Write32(kSeqDataMask, 0xFF);
  board::Write32(kSeqCtrlPinMask, 0x30000000);
  board::Write32(kSeqStrobeSel, 3);
  board::Write32(kSeqOvBramAddr, 0);
  board::Write32(kSeqCtrl, ring ? 0 : kCtrlDataInput);
}

// Starts the sequencer on `row` of every socket and polls it until it is done.
void SequencerRun(std::uint32_t row, std::uint32_t trigger, bool ring) {
  const std::uint32_t lane = 0x01010101;  // the same row on the four sockets
  const std::uint32_t words[5] = {0, 0, (row & 0xFF) * lane, (row >> 8) * lane, 0};
  for (unsigned k = 0; k < 5; ++k) board::Write32(kAddrSlot + 4 * k, words[k]);
  board::Write32(kSeqCtrl, (ring ? 0 : kCtrlDataInput) | trigger);
  while (board::Read32(kSeqCtrl) & 1) {
  }
}

void SequencerPages(benchmark::State& state, std::uint32_t version, bool ring, std::uint32_t trigger) {
  Rig rig;
  const auto page = PageData(3);
  board::CopyTo(ring ? sim::kRingBase : kFirstBuffer, page.data(), page.size());
  for (std::uint32_t row = 0; row < sim::kNandPagesPerBlock; ++row)
    for (sim::NandDevice* d : sim::Board().device) d->PageWrite(0, row, page.data());
  SequencerSetUp(version, ring);
  std::uint32_t row = 0;
  for (auto _ : state) {
    SequencerRun(trigger == 1u << 8 ? row & 0xFFFF : row % sim::kNandPagesPerBlock, trigger, ring);
    ++row;
  }
  state.SetItemsProcessed(state.iterations());
  sim::SequencerReset();
}

void BM_PageProgramSequencer(benchmark::State& state) { SequencerPages(state, 0x0600F116, false, 1u << 8); }
void BM_PageCompareSequencer(benchmark::State& state) { SequencerPages(state, 0x0600F116, false, 1u << 9); }
void BM_PageProgramRing(benchmark::State& state) { SequencerPages(state, 0x0200F117, true, 1u << 8); }
void BM_PageCompareRing(benchmark::State& state) { SequencerPages(state, 0x0200F117, true, 1u << 9); }
BENCHMARK(BM_PageProgramSequencer);
BENCHMARK(BM_PageCompareSequencer);
BENCHMARK(BM_PageProgramRing);
BENCHMARK(BM_PageCompareRing);

}  // namespace

BENCHMARK_MAIN();
