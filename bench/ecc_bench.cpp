// Throughput of the shared ECC routines, the binary BCH and the Reed-Solomon encoders, in MB/s (10^6 bytes of
// message per second), over 256- and 512-byte sectors and the fixed sizes of each layout.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "bbm/ecc/BchInstances.h"
#include "bbm/ecc/BinaryBch.h"
#include "bbm/ecc/CheckCodes.h"
#include "bbm/ecc/HammingEcc.h"
#include "bbm/ecc/HammingLayouts.h"
#include "bbm/ecc/Monahans_BCH.h"
#include "bbm/ecc/ReedSolomon.h"
#include "bbm/ecc/ReedSolomonInstances.h"
#include "bbm/partition/BBMgr_Skip_ECC_BL.h"
#include "bbm/skip/BBMgr_Segger_StorageLayer.h"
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

// The method of the Linux kernel's software Hamming (ecc_sw_hamming_calculate), rebuilt here
// as the yardstick of the 3-byte codes: the block is XORed 32 bits at a time, sixteen words a
// row, the row parities are kept by word index (rp4 .. rp10 within a row, rp12 .. rp16 per
// row), and the byte parities come from a 256-entry table at the end. It gives the EccGen3
// layout, not complemented (EccGen256's over 256 bytes), which main() checks before timing.
// On this machine, under load: about 5,500 MB/s in 256-byte and 7,200 MB/s in 512-byte steps
// (the kernel's own routine, on a quiet machine: about 9,000 at both). Every 3-byte code here
// should run at least at the yardstick's figure for its step size.
constexpr auto kByteParity = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(std::popcount(v) & 1);
  return t;
}();

inline unsigned FoldParity(std::uint32_t x) {
  x ^= x >> 16;
  x ^= x >> 8;
  return kByteParity[x & 0xFF];
}

void KernelMethodHamming(const std::uint8_t* buf, std::size_t step, std::uint8_t* code) {
  std::uint32_t par = 0, rp4 = 0, rp6 = 0, rp8 = 0, rp10 = 0, rp12 = 0, rp14 = 0, rp16 = 0;
  const std::size_t rows = step / 64;
  for (std::size_t i = 0; i < rows; ++i) {
    std::uint32_t w[16];
    std::memcpy(w, buf + 64 * i, sizeof w);
    std::uint32_t t = w[0];
    rp4 ^= w[0];
    t ^= w[1];
    rp6 ^= t;
    t ^= w[2];
    rp4 ^= w[2];
    t ^= w[3];
    rp8 ^= t;
    t ^= w[4];
    rp4 ^= w[4];
    rp6 ^= w[4];
    t ^= w[5];
    rp6 ^= w[5];
    t ^= w[6];
    rp4 ^= w[6];
    t ^= w[7];
    rp10 ^= t;
    t ^= w[8];
    rp4 ^= w[8];
    rp6 ^= w[8];
    rp8 ^= w[8];
    t ^= w[9];
    rp6 ^= w[9];
    rp8 ^= w[9];
    t ^= w[10];
    rp4 ^= w[10];
    rp8 ^= w[10];
    t ^= w[11];
    rp8 ^= w[11];
    t ^= w[12];
    rp4 ^= w[12];
    rp6 ^= w[12];
    t ^= w[13];
    rp6 ^= w[13];
    t ^= w[14];
    rp4 ^= w[14];
    t ^= w[15];
    par ^= t;
    if ((i & 1) == 0) rp12 ^= t;
    if ((i & 2) == 0) rp14 ^= t;
    if (step == 512 && (i & 4) == 0) rp16 ^= t;
  }
  // Clear-side parity of every address bit (rp(2k)); the set side is the total's complement.
  const unsigned total = FoldParity(par);
  unsigned even[9];
  even[0] = FoldParity(par & 0x00FF00FFu);
  even[1] = FoldParity(par & 0x0000FFFFu);
  even[2] = FoldParity(rp4);
  even[3] = FoldParity(rp6);
  even[4] = FoldParity(rp8);
  even[5] = FoldParity(rp10);
  even[6] = FoldParity(rp12);
  even[7] = FoldParity(rp14);
  even[8] = step == 512 ? FoldParity(rp16) : 0;
  const std::uint32_t col = ((par >> 16) ^ par) & 0xFFFF;
  const unsigned b = (col >> 8 ^ col) & 0xFF;
  unsigned c0 = 0, c1 = 0, c2 = 0;
  for (int k = 0; k < 4; ++k) c0 |= (even[k] | (even[k] ^ total) << 1) << (2 * k);
  for (int k = 0; k < 4; ++k) c1 |= (even[4 + k] | (even[4 + k] ^ total) << 1) << (2 * k);
  const unsigned cp = kByteParity[b & 0x55] | kByteParity[b & 0xAA] << 1 | kByteParity[b & 0x33] << 2 |
                      kByteParity[b & 0xCC] << 3 | kByteParity[b & 0x0F] << 4 | kByteParity[b & 0xF0] << 5;
  c2 = cp << 2;
  if (step == 512) c2 |= even[8] | (even[8] ^ total) << 1;
  code[0] = static_cast<std::uint8_t>(c0);
  code[1] = static_cast<std::uint8_t>(c1);
  code[2] = static_cast<std::uint8_t>(c2);
}

void BM_KernelMethodHamming(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto data = RandomBytes(n);
  std::uint8_t code[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    KernelMethodHamming(data.data(), n, code);
    benchmark::DoNotOptimize(code);
  }
  Rate(state, n);
}
BENCHMARK(BM_KernelMethodHamming)->Arg(256)->Arg(512);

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

// The i.MX31 sector code.
void BM_make_ecc_512byte(benchmark::State& state) {
  const auto data = RandomBytes(512);
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    benchmark::DoNotOptimize(make_ecc_512byte(data.data()));
  }
  Rate(state, 512);
}
BENCHMARK(BM_make_ecc_512byte);

// The SmartMedia code of "Skip ECC BL" over 256 bytes.
void BM_SmartMediaEcc21(benchmark::State& state) {
  const auto data = RandomBytes(256);
  unsigned char lph, lpl, cpb;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    SmartMediaEcc21(data.data(), &lph, &lpl, &cpb);
    benchmark::DoNotOptimize(lph);
    benchmark::DoNotOptimize(lpl);
    benchmark::DoNotOptimize(cpb);
  }
  Rate(state, 256);
}
BENCHMARK(BM_SmartMediaEcc21);

// The storage layer's 256-byte sector code.
void BM_FS__ECC256_Calc(benchmark::State& state) {
  const auto data = RandomBytes(256);
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    benchmark::DoNotOptimize(BBMgr_Segger_StorageLayer::FS__ECC256_Calc(data.data()));
  }
  Rate(state, 256);
}
BENCHMARK(BM_FS__ECC256_Calc);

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

// The target Hamming layouts over the parity core. For comparison, the Linux kernel's software
// Hamming (ecc_sw_hamming_calculate) measured on this machine: about 9,000 MB/s for 256- and
// 512-byte steps.
using LayoutCode = void (*)(const std::uint8_t*, std::uint8_t*);

void Layout(benchmark::State& state, std::size_t bytes, LayoutCode code) {
  const auto data = RandomBytes(bytes);
  std::uint8_t out[8];
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    code(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, bytes);
}
BENCHMARK_CAPTURE(Layout, DclEccGenerate, 512, [](const std::uint8_t* d, std::uint8_t* o) {
  const std::uint32_t e = EccFlashFxDcl(d, 512);
  std::memcpy(o, &e, 4);
});
BENCHMARK_CAPTURE(Layout, FlashFx41Sector, 512, EccFlashFx41Sector);
BENCHMARK_CAPTURE(Layout, NANDCalcSwEcc, 512, [](const std::uint8_t* d, std::uint8_t* o) {
  EccBcm5892SectorBytes(NANDCalcSwEcc(d, 512), o);
});
BENCHMARK_CAPTURE(Layout, GetECCVal, 512, EccMtkGen1Sector);
BENCHMARK_CAPTURE(Layout, make_ecc_256_ECC2, 256, EccMtkGen2Half);
BENCHMARK_CAPTURE(Layout, make_ecc_8_ECC2, 8, EccMtkGen2Chunk8);
BENCHMARK_CAPTURE(Layout, ECC_Monahans_6BYTE_x8, 512,
                  [](const std::uint8_t* d, std::uint8_t* o) { ECC_Monahans_6BYTE(d, o, 1); });
BENCHMARK_CAPTURE(Layout, ECC_Monahans_6BYTE_x16, 512,
                  [](const std::uint8_t* d, std::uint8_t* o) { ECC_Monahans_6BYTE(d, o, 2); });
BENCHMARK_CAPTURE(Layout, Compute256, 256, Compute256);
BENCHMARK_CAPTURE(Layout, ECC_Monahans_2_3BByte, 512, ECC_Monahans_2_3BByte);
BENCHMARK_CAPTURE(Layout, MakeECC_x8, 512, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 1); });
BENCHMARK_CAPTURE(Layout, ECC_SpareGen, 6, EccHiFfsAdiSpare);
BENCHMARK_CAPTURE(Layout, ECC_Hamming_3BYTE_x8, 512,
                  [](const std::uint8_t* d, std::uint8_t* o) { EccMotorolaSector(d, o, 1); });
BENCHMARK_CAPTURE(Layout, ECC_Hamming_3BYTE_x16, 512,
                  [](const std::uint8_t* d, std::uint8_t* o) { EccMotorolaSector(d, o, 2); });
BENCHMARK_CAPTURE(Layout, ECC_GenM, 512, [](const std::uint8_t* d, std::uint8_t* o) {
  ECC_GenM(o, reinterpret_cast<const unsigned int*>(d), 0);  // the words as they lie in memory
});
BENCHMARK_CAPTURE(Layout, ECC_GenM_with_words, 512, [](const std::uint8_t* d, std::uint8_t* o) {
  unsigned int words[128];
  EccGenMWordsFromSector(d, words);
  ECC_GenM(o, words, 0);
});
BENCHMARK_CAPTURE(Layout, ECC_GenM_sector, 512, EccGenMSector);
BENCHMARK_CAPTURE(Layout, PIA_GetECC, 512, EccPiaSector);
BENCHMARK_CAPTURE(Layout, ADI_XSR_GetECC_x16, 512,
                  [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 2); });
// Lexmark: the ECC and the byte-at-a-time CRC-16 of the same sector.
BENCHMARK_CAPTURE(Layout, GenerateECCandCRC_512, 512, [](const std::uint8_t* d, std::uint8_t* o) {
  unsigned int ecc;
  GenerateECCandCRC_512(d, &ecc, o);
  std::memcpy(o + 1, &ecc, 4);
});

// UpdateECCLargeBlk: eight 256-byte chunks of a 2,048-byte page.
void BM_UpdateECCLargeBlk(benchmark::State& state) {
  const auto page = RandomBytes(2048);
  std::uint8_t spare[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(page.data());
    EccMtkWspPage(page.data(), spare);
    benchmark::DoNotOptimize(spare);
  }
  Rate(state, 2048);
}
BENCHMARK(BM_UpdateECCLargeBlk);

// The table-driven CRCs, byte at a time.
void BM_Crc32PolyEdb88320(benchmark::State& state) {
  const auto data = RandomBytes(512);
  for (auto _ : state) benchmark::DoNotOptimize(Crc32PolyEdb88320(data.data(), data.size()));
  Rate(state, 512);
}
BENCHMARK(BM_Crc32PolyEdb88320);

void BM_Crc16Poly8408Reflected(benchmark::State& state) {
  const auto data = RandomBytes(512);
  for (auto _ : state) benchmark::DoNotOptimize(Crc16Poly8408Reflected(data.data(), data.size()));
  Rate(state, 512);
}
BENCHMARK(BM_Crc16Poly8408Reflected);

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

// The two GF(2^10) sector codes of the layouts, and beside them the classic table-driven
// encoder over the same field for the same code (index-form generator, one log look-up for the
// feedback and a shift of the register per symbol, as in libfec's encode_rs_int), built here.
class TableRsBaseline {
 public:
  TableRsBaseline(int nroots, int fcr) : nroots_(nroots) {
    unsigned x = 1;
    for (int i = 0; i < kNn; ++i) {
      alpha_to_[i] = static_cast<std::uint16_t>(x);
      index_of_[x] = static_cast<std::uint16_t>(i);
      x <<= 1;
      if (x & 0x400) x ^= 0x409;
    }
    index_of_[0] = kA0;
    alpha_to_[kA0] = 0;
    std::uint16_t g[33] = {1};
    for (int i = 0; i < nroots; ++i) {
      const int root = (fcr + i) % kNn;
      g[i + 1] = 1;
      for (int j = i; j > 0; --j)
        g[j] = g[j] == 0 ? g[j - 1] : static_cast<std::uint16_t>(g[j - 1] ^ alpha_to_[(index_of_[g[j]] + root) % kNn]);
      g[0] = alpha_to_[(index_of_[g[0]] + root) % kNn];
    }
    for (int i = 0; i <= nroots; ++i) genpoly_[i] = index_of_[g[i]];
  }
  // parity[0] = the coefficient of x^(nroots-1).
  void Encode(const std::uint16_t* data, int len, std::uint16_t* parity) const {
    std::memset(parity, 0, sizeof(std::uint16_t) * static_cast<std::size_t>(nroots_));
    for (int i = 0; i < len; ++i) {
      const int feedback = index_of_[data[i] ^ parity[0]];
      if (feedback != kA0) {
        for (int j = 1; j < nroots_; ++j)
          parity[j] ^= alpha_to_[Mod(feedback + genpoly_[nroots_ - j])];
      }
      std::memmove(parity, parity + 1, sizeof(std::uint16_t) * static_cast<std::size_t>(nroots_ - 1));
      parity[nroots_ - 1] = feedback != kA0 ? alpha_to_[Mod(feedback + genpoly_[0])] : 0;
    }
  }

 private:
  static constexpr int kNn = 1023;
  static constexpr int kA0 = kNn;
  static int Mod(int x) {
    while (x >= kNn) {
      x -= kNn;
      x = (x >> 10) + (x & kNn);
    }
    return x;
  }
  int nroots_;
  std::uint16_t alpha_to_[1024];
  std::uint16_t index_of_[1024];
  std::uint16_t genpoly_[33];
};

void BM_rba_lge14_Calculate_ECC(benchmark::State& state) {
  auto data = RandomBytes(512);
  unsigned char spare[16] = {1, 2, 3, 4, 5, 6};
  for (auto _ : state) {
    rba_lge14_rs::Calculate_ECC(data.data(), spare);
    benchmark::DoNotOptimize(spare);
  }
  Rate(state, 518);
}
BENCHMARK(BM_rba_lge14_Calculate_ECC);

void BM_TableRsBaseline_8roots(benchmark::State& state) {
  const auto bytes = RandomBytes(518);
  std::vector<std::uint16_t> sym(bytes.begin(), bytes.end());
  const TableRsBaseline rs(8, 1);
  std::uint16_t parity[8];
  for (auto _ : state) {
    rs.Encode(sym.data(), 518, parity);
    benchmark::DoNotOptimize(parity);
  }
  Rate(state, 518);
}
BENCHMARK(BM_TableRsBaseline_8roots);

void BM_pantech_h9_shm_gen_ecc520(benchmark::State& state) {
  const auto data = RandomBytes(520);
  unsigned char out[528];
  for (auto _ : state) {
    pantech_h9_rs::shm_gen_ecc520(data.data(), out);
    benchmark::DoNotOptimize(out);
  }
  Rate(state, 520);
}
BENCHMARK(BM_pantech_h9_shm_gen_ecc520);

void BM_TableRsBaseline_6roots(benchmark::State& state) {
  const auto bytes = RandomBytes(520);
  std::vector<std::uint16_t> sym(bytes.begin(), bytes.end());
  const TableRsBaseline rs(6, 0);
  std::uint16_t parity[6];
  for (auto _ : state) {
    rs.Encode(sym.data(), 520, parity);
    benchmark::DoNotOptimize(parity);
  }
  Rate(state, 520);
}
BENCHMARK(BM_TableRsBaseline_6roots);

// The method of the Linux kernel's lib/bch.c encoder, rebuilt here as the yardstick of the BCH
// encoders: the register as D bits left-justified in 32-bit words, message words taken
// big-endian, 32 message bits a step through four 256-entry remainder tables, the word count
// set at run time; trailing bytes go through the first table a byte at a time.
class KernelMethodBch {
 public:
  explicit KernelMethodBch(const BinaryBch& code) : d_(code.ParityBitsGet()), l_((d_ + 31) / 32) {
    std::vector<std::uint32_t> g(static_cast<std::size_t>(l_), 0);
    for (int j = 0; j < d_; ++j) {
      if (code.GeneratorCoefGet(d_ - 1 - j)) g[static_cast<std::size_t>(j / 32)] |= 1u << (31 - j % 32);
    }
    const std::size_t stride = static_cast<std::size_t>(l_) + 1;
    tab_.assign(4 * 256 * stride, 0);
    std::vector<std::uint32_t> r(static_cast<std::size_t>(l_));
    auto step = [&](unsigned bit) {
      const unsigned feedback = (r[0] >> 31) ^ bit;
      for (int i = 0; i < l_; ++i) r[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] << 1 |
                                                                     (i + 1 < l_ ? r[static_cast<std::size_t>(i) + 1] >> 31 : 0);
      if (feedback) {
        for (int i = 0; i < l_; ++i) r[static_cast<std::size_t>(i)] ^= g[static_cast<std::size_t>(i)];
      }
    };
    for (int k = 0; k < 4; ++k) {
      for (unsigned b = 0; b < 256; ++b) {
        std::fill(r.begin(), r.end(), 0);
        for (int bit = 7; bit >= 0; --bit) step((b >> bit) & 1);
        for (int z = 0; z < 8 * k; ++z) step(0);
        std::copy(r.begin(), r.end(), tab_.begin() + static_cast<long>((static_cast<std::size_t>(k) * 256 + b) * stride));
      }
    }
  }

  void Encode(const std::uint8_t* data, std::size_t len, std::uint32_t* r) const {
    const int l = l_;
    const std::size_t stride = static_cast<std::size_t>(l) + 1;
    const std::uint32_t* tab0 = tab_.data();
    const std::uint32_t* tab1 = tab0 + 256 * stride;
    const std::uint32_t* tab2 = tab1 + 256 * stride;
    const std::uint32_t* tab3 = tab2 + 256 * stride;
    for (int i = 0; i <= l; ++i) r[i] = 0;
    std::size_t n = 0;
    for (; n + 4 <= len; n += 4) {
      std::uint32_t w;
      std::memcpy(&w, data + n, 4);
      w = __builtin_bswap32(w) ^ r[0];
      const std::uint32_t* p0 = tab0 + stride * (w & 0xFF);
      const std::uint32_t* p1 = tab1 + stride * ((w >> 8) & 0xFF);
      const std::uint32_t* p2 = tab2 + stride * ((w >> 16) & 0xFF);
      const std::uint32_t* p3 = tab3 + stride * (w >> 24);
      for (int i = 0; i < l; ++i) r[i] = r[i + 1] ^ p0[i] ^ p1[i] ^ p2[i] ^ p3[i];
    }
    for (; n < len; ++n) {
      const std::uint32_t* p = tab0 + stride * ((r[0] >> 24) ^ data[n]);
      for (int i = 0; i < l; ++i) r[i] = (r[i] << 8 | (i + 1 < l ? r[i + 1] >> 24 : 0)) ^ p[i];
    }
  }

 private:
  int d_;
  int l_;
  std::vector<std::uint32_t> tab_;
};

// The yardstick for each code the encoders use, over the same message size as the encoder's
// own benchmark; the goal is 1.5 times its figure.
void KernelMethod(benchmark::State& state, int m, std::uint32_t poly, int t) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto data = RandomBytes(n);
  const KernelMethodBch bch(BchCodeGet(m, poly, t));
  std::uint32_t r[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    bch.Encode(data.data(), n, r);
    benchmark::DoNotOptimize(r);
  }
  Rate(state, n);
}
// Figures on this machine under load (MB/s), and the encoders' own beside them:
BENCHMARK_CAPTURE(KernelMethod, gf13_t4, 13, BCH_POLY_GF13, 4)->Arg(512)->Arg(520);  // 589; bch4 1,350
BENCHMARK_CAPTURE(KernelMethod, gf13_t8, 13, BCH_POLY_GF13, 8)->Arg(512)->Arg(524);  // 566; bch8 1,080, i.MX51 1,080
BENCHMARK_CAPTURE(KernelMethod, gf13_t12, 13, BCH_POLY_GF13, 12)->Arg(512)->Arg(518);  // 537; BCH12 920
BENCHMARK_CAPTURE(KernelMethod, gf14_brcm_t4, 14, BCH_POLY_GF14_BRCM, 4)->Arg(521);   // 589; HUMAX 1,240
BENCHMARK_CAPTURE(KernelMethod, gf14_sns_t12, 14, BCH_POLY_GF14_SNS, 12)->Arg(512)->Arg(1033);  // 508; 1,020
BENCHMARK_CAPTURE(KernelMethod, gf14_t18, 14, BCH_POLY_GF14, 18)->Arg(512)->Arg(1024);  // 413; 730, ST 763
BENCHMARK_CAPTURE(KernelMethod, gf14_t40, 14, BCH_POLY_GF14, 40)->Arg(512);             // 202; 395
BENCHMARK_CAPTURE(KernelMethod, gf15_t16, 15, BCH_POLY_GF15, 16)->Arg(512)->Arg(2080);  // 414; boot ROM 784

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

// The yardstick must give the codes it stands for before its figures mean anything.
int main(int argc, char** argv) {
  for (std::size_t n : {std::size_t{256}, std::size_t{512}}) {
    for (int trial = 0; trial < 16; ++trial) {
      std::mt19937 rng(static_cast<unsigned>(trial));
      std::vector<std::uint8_t> data(n);
      for (auto& b : data) b = static_cast<std::uint8_t>(rng());
      std::uint8_t ours[3], yardstick[3];
      if (n == 512) {
        EccGen3(data.data(), false);
        std::memcpy(ours, ecc_gen, 3);
      } else {
        EccGen256(data.data(), ours);
      }
      KernelMethodHamming(data.data(), n, yardstick);
      if (std::memcmp(ours, yardstick, 3) != 0) {
        std::fprintf(stderr, "kernel-method Hamming disagrees with the module's code over %zu bytes\n", n);
        return 1;
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
