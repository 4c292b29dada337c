// Throughput of the shared ECC routines and the binary BCH encoders, in MB/s (10^6 bytes of
// message per second), over 256- and 512-byte sectors and the fixed sizes of each layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/HammingEcc.h"
#include "bbm/ecc/Monahans_BCH.h"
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

// The layouts' BCH instances at their own sizes. Beside each, in MB/s on this machine: the
// Linux lib/bch.c method for the same code (32 message bits a step through four remainder
// tables, m and t set at run time), rebuilt for timing at -O2, best of several runs over
// 64 MiB in steps of the instance's message size; the goal is 1.5 times that figure.
void BM_nand_calculate_ecc_BRCM(benchmark::State& state) {  // lib/bch.c method: 537
  const auto data = RandomBytes(521);
  std::uint8_t p[7];
  for (auto _ : state) {
    rba_lge_bch::nand_calculate_ecc_BRCM(data.data(), p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 521);
}
BENCHMARK(BM_nand_calculate_ecc_BRCM);

// Level, data bytes, zero bits and parity bytes as the layouts pass them.
void BM_rba_bcm_CalculateECC(benchmark::State& state, int level, int bytes, int zeros, int ecc_bytes) {
  const auto data = RandomBytes(static_cast<std::size_t>(bytes));
  const int k_bits = 8 * bytes + zeros;
  const int n_bits = k_bits + rba_bcm_bch::Code(level).ParityBitsGet();
  std::uint8_t p[20];
  for (auto _ : state) {
    rba_bcm_bch::CalculateECC(data.data(), p, n_bits, k_bits, level, bytes, ecc_bytes);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, static_cast<std::size_t>(bytes));
}
BENCHMARK_CAPTURE(BM_rba_bcm_CalculateECC, level4_521, 4, 521, 4, 7);    // lib/bch.c method: 541
BENCHMARK_CAPTURE(BM_rba_bcm_CalculateECC, level8_512, 8, 512, 8, 14);   // lib/bch.c method: 543
BENCHMARK_CAPTURE(BM_rba_bcm_CalculateECC, level12_512, 12, 512, 4, 20);  // lib/bch.c method: 516

void BM_BCH12_Encode(benchmark::State& state) {  // lib/bch.c method: 516
  const auto data = RandomBytes(518);
  std::uint8_t p[20];
  BCH12 bch;
  for (auto _ : state) {
    bch.Encode(data.data(), 518, p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 518);
}
BENCHMARK(BM_BCH12_Encode);

void BM_humax_CalculateECC(benchmark::State& state) {  // lib/bch.c method: 537
  const auto data = RandomBytes(512);
  std::uint8_t p[7];
  for (auto _ : state) {
    humax_ubi_bch::CalculateECC(data.data(), p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_humax_CalculateECC);

void BM_ip8855e_CalculateECC(benchmark::State& state) {  // lib/bch.c method: 543
  const auto data = RandomBytes(512);
  std::uint8_t p[13];
  for (auto _ : state) {
    ip8855e_ubi_bch::CalculateECC(data.data(), p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_ip8855e_CalculateECC);

void BM_make_ecc_512_4bit_v31(benchmark::State& state) {  // lib/bch.c method: 541
  auto sector = RandomBytes(528);
  for (auto _ : state) {
    mtk_v310_bch::make_ecc_512_4bit_v31(sector.data());
    benchmark::DoNotOptimize(sector.data());
  }
  Rate(state, 520);
}
BENCHMARK(BM_make_ecc_512_4bit_v31);

void BM_pocketmory_enc_reg(benchmark::State& state) {  // lib/bch.c method: 553
  const auto data = RandomBytes(512);
  std::uint8_t p[7];
  for (auto _ : state) {
    pocketmory_bch::enc_reg(512, data.data(), p);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_pocketmory_enc_reg);

void BM_skip_avaya_bch_ecc(benchmark::State& state) {  // lib/bch.c method: 543
  const auto data = RandomBytes(512);
  std::uint8_t p[13];
  for (auto _ : state) {
    skip_avaya_bch::bch_ecc(data.data(), 512, p, 13, 8);
    benchmark::DoNotOptimize(p);
  }
  Rate(state, 512);
}
BENCHMARK(BM_skip_avaya_bch_ecc);

}  // namespace

BENCHMARK_MAIN();
