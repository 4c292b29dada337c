// Throughput of the shared ECC routines, the binary BCH and the Reed-Solomon encoders, in MB/s (10^6 bytes of
// message per second), over 256- and 512-byte sectors and the fixed sizes of each layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/HammingEcc.h"
#include "bbm/ecc/Monahans_BCH.h"
#include "bbm/ecc/ReedSolomon.h"
#include "frame/LM_Main.h"

// The frame linked for its raise service asks the device file for the algorithm; none here.
VNAlgorithm* AlgoCreate() { return nullptr; }

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void Rate(benchmark::State& state, std::size_t bytes) {
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_EccGen3(benchmark::State& state) {
  const auto data = RandomBytes(512);
  for (auto _ : state) {
    EccGen3(data.data(), true);
    benchmark::DoNotOptimize(ecc_gen);
  }
  Rate(state, 512);
}
BENCHMARK(BM_EccGen3);

void BM_EccGen_S(benchmark::State& state) {
  const auto data = RandomBytes(512);
  std::uint8_t ecc[3];
  for (auto _ : state) {
    EccGen_S(data.data(), ecc);
    benchmark::DoNotOptimize(ecc);
  }
  Rate(state, 512);
}
BENCHMARK(BM_EccGen_S);

void BM_make_ecc_512(benchmark::State& state) {
  const auto data = RandomBytes(512);
  for (auto _ : state) {
    make_ecc_512(data.data());
    benchmark::DoNotOptimize(ecc_gen);
  }
  Rate(state, 512);
}
BENCHMARK(BM_make_ecc_512);

void BM_EccGen256(benchmark::State& state) {
  const auto data = RandomBytes(256);
  std::uint8_t code[3];
  for (auto _ : state) {
    EccGen256(data.data(), code);
    benchmark::DoNotOptimize(code);
  }
  Rate(state, 256);
}
BENCHMARK(BM_EccGen256);

// Two 256-byte streams.
void BM_yaffs_ECCCalculate(benchmark::State& state) {
  const auto s0 = RandomBytes(256), s1 = RandomBytes(256);
  std::uint8_t out[16];
  for (auto _ : state) {
    yaffs_ECCCalculate(s0.data(), s1.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, 512);
}
BENCHMARK(BM_yaffs_ECCCalculate);

void BM_stream_split(benchmark::State& state) {
  const auto raw = RandomBytes(512);
  std::vector<unsigned short> words(256);
  std::memcpy(words.data(), raw.data(), 512);
  std::uint8_t s0[256], s1[256];
  for (auto _ : state) {
    stream_split(words.data(), s0, s1);
    benchmark::DoNotOptimize(s0);
    benchmark::DoNotOptimize(s1);
  }
  Rate(state, 512);
}
BENCHMARK(BM_stream_split);

void BM_EccGen_IMI6B(benchmark::State& state) {
  const auto raw = RandomBytes(512);
  std::vector<unsigned short> words(256);
  std::memcpy(words.data(), raw.data(), 512);
  std::uint8_t out[16];
  for (auto _ : state) {
    EccGen_IMI6B(words.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, 512);
}
BENCHMARK(BM_EccGen_IMI6B);

void BM_CalBootRomEcc(benchmark::State& state) {
  const auto data = RandomBytes(2080);
  std::uint8_t out[30];
  CalBootRomEcc(data.data(), out);  // first call builds the tables
  for (auto _ : state) {
    CalBootRomEcc(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, 2080);
}
BENCHMARK(BM_CalBootRomEcc);

// The general encoder: field, t and layout per benchmark, sector size as the argument.
void Bch(benchmark::State& state, int m, std::uint32_t poly, int t, BinaryBch::Layout layout) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto data = RandomBytes(n);
  const BinaryBch& code = BchCodeGet(m, poly, t);
  std::uint8_t parity[80];
  for (auto _ : state) {
    code.Encode(data.data(), n, parity, layout);
    benchmark::DoNotOptimize(parity);
  }
  Rate(state, n);
}
BENCHMARK_CAPTURE(Bch, boot_rom_gf15_t16, 15, BCH_POLY_GF15, 16, BCH_LAYOUT_BOOT_ROM)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch8_gf13, 13, BCH_POLY_GF13, 8, BCH_LAYOUT_LSB_FIRST)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch4_gf13, 13, BCH_POLY_GF13, 4, BCH_LAYOUT_LSB_FIRST)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch4_gf13_msb_first, 13, BCH_POLY_GF13, 4, BCH_LAYOUT_MSB_FIRST)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch8_gf13_imx51, 13, BCH_POLY_GF13, 8, BCH_LAYOUT_IMX51)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch12_gf14_sns, 14, BCH_POLY_GF14_SNS, 12, BCH_LAYOUT_LSB_FIRST)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch18_gf14, 14, BCH_POLY_GF14, 18, BCH_LAYOUT_LSB_FIRST)->Arg(256)->Arg(512);
BENCHMARK_CAPTURE(Bch, bch40_gf14, 14, BCH_POLY_GF14, 40, BCH_LAYOUT_LSB_FIRST)->Arg(256)->Arg(512);

// The layouts' entry points at their own sizes.
void BM_BchTableEncode_t8(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto data = RandomBytes(n);
  std::uint8_t ecc[13];
  for (auto _ : state) {
    BchTableEncode(8, static_cast<int>(8 * n), 0, data.data(), ecc);
    benchmark::DoNotOptimize(ecc);
  }
  Rate(state, n);
}
BENCHMARK(BM_BchTableEncode_t8)->Arg(256)->Arg(512)->Arg(524);

void BM_BchStEncode(benchmark::State& state) {
  const auto data = RandomBytes(1024);
  std::uint8_t p[32];
  for (auto _ : state) {
    BchStEncode(data.data(), p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 1024);
}
BENCHMARK(BM_BchStEncode);

void BM_BchSnsEncode(benchmark::State& state) {
  const auto data = RandomBytes(1056);
  std::uint8_t p[21];
  for (auto _ : state) {
    BchSnsEncode(data.data(), data.data() + 1024, p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 1033);
}
BENCHMARK(BM_BchSnsEncode);

void BM_BchMsbFirst7Encode(benchmark::State& state) {
  const auto data = RandomBytes(520);
  std::uint8_t p[7];
  for (auto _ : state) {
    BchMsbFirst7Encode(data.data(), 520, p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 520);
}
BENCHMARK(BM_BchMsbFirst7Encode);

// The Reed-Solomon sector codes: the NFC code over GF(2^9) (519 message bytes) and the two
// GF(2^10) forms over 512 bytes.
void BM_RsNfcCalcEcc(benchmark::State& state) {
  const auto data = RandomBytes(519);
  unsigned char out[16];
  nfc_sector_ecc::calc_ecc(data.data(), out);  // first call builds the tables
  for (auto _ : state) {
    nfc_sector_ecc::calc_ecc(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, 519);
}
BENCHMARK(BM_RsNfcCalcEcc);

void BM_RsGf10InvertedEncode(benchmark::State& state) {
  const auto data = RandomBytes(512);
  std::uint8_t p[10];
  RsGf10InvertedEncode(data.data(), 512, p);
  for (auto _ : state) {
    RsGf10InvertedEncode(data.data(), 512, p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_RsGf10InvertedEncode);

void BM_RsGf10PlainEncode(benchmark::State& state) {
  const auto data = RandomBytes(512);
  std::uint8_t p[10];
  RsGf10PlainEncode(data.data(), 512, p);
  for (auto _ : state) {
    RsGf10PlainEncode(data.data(), 512, p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_RsGf10PlainEncode);

}  // namespace

BENCHMARK_MAIN();
