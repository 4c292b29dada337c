// Cost of the simulated engine's software cycles with four devices in gang: one gang-port write
// (a data cycle on four devices), one gang-port read (a read cycle on four devices with the
// per-socket compare), and the verify pair (compare-register write, then gang read). Each
// iteration is one page of 2,112 cycles; items per second are bus accesses per second. The
// single-socket port read (a host read of one socket) is measured as well.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_nand.h"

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

}  // namespace

BENCHMARK_MAIN();
