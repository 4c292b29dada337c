// The target Hamming layouts (FlashFX, BCM5892, MTK, Monahans, ADI HiFFS): known answers,
// agreement with a bit-by-bit model of each layout on random blocks, and a decoder that
// corrects every single-bit error and flags double errors through each layout's bit map.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/HammingEcc.h"
#include "bbm/ecc/HammingLayouts.h"
#include "ecc/ecc_decoders.h"
#include "ecc/ecc_raise_fixture.h"

namespace {

using ecc_test::CP;
using ecc_test::HammingBit;
using ecc_test::HammingCheck;
using ecc_test::HammingParity;
using ecc_test::HammingReference;
using ecc_test::HammingResult;
using Bytes = std::vector<std::uint8_t>;

// Starts from n bytes of fill and then overwrites the listed positions in list order, so a
// repeated index keeps its last value. Indexes are not range checked and must be below n.
// Block(512, {{511, 0x80}}) is a zero sector whose one set bit has address 8 * 511 + 7 = 4095.
Bytes Block(std::size_t n, std::initializer_list<std::pair<int, std::uint8_t>> set, std::uint8_t fill = 0) {
  Bytes b(n, fill);
  for (auto [i, v] : set) b[i] = v;
  return b;
}
Bytes Abc(std::size_t n) { return Block(n, {{0, 'a'}, {1, 'b'}, {2, 'c'}}); }
// Spells the word out low byte first by shifting, so expected values do not depend on the host's
// byte order: 0xFFFFFF30 becomes 30 FF FF FF.
Bytes Le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }

// ---------------------------------------------------------------------------------------------
// The parity core: set and clear parities of every address bit, for any length and selection.

HammingAddressParity CoreModel(const Bytes& d, std::uint64_t lane_mask) {
  // XORing the addresses of the set data bits leaves in bit k of `set` the parity of those whose
  // address bit k is 1, and in `clear` the parity of those where it is 0. A lone bit 0 of byte 1
  // has address 8 and gives set 0x00000008 and clear 0xFFFFFFF7. With an even number of set bits
  // the two words come out equal, with an odd number they are complements.
  HammingAddressParity p{0, 0};
  for (std::size_t a = 0; a < d.size(); ++a) {
    for (int b = 0; b < 8; ++b) {
      // The mask covers one 8-byte group and repeats along the block: byte a is ruled by mask byte
      // a % 8. A mask of 0x5555555555555555 therefore keeps the even bits of all bytes, and
      // 0xAAAAAAAAAAAAAAAA the odd ones.
      if (((d[a] >> b) & 1) == 0 || ((lane_mask >> (8 * (a % 8) + b)) & 1) == 0) continue;
      const std::uint32_t address = static_cast<std::uint32_t>(8 * a + b);
      p.set ^= address;
      p.clear ^= ~address;
    }
  }
  return p;
}

// The word sums are taken once per block and then queried with several masks, so this also shows
// that one set of sums serves all selections. The two shortcut functions are held to the same
// model.
TEST(HammingCore, ParitiesOfEveryAddressBitForAnyLengthAndSelection) {
  std::mt19937 rng(10);
  const std::uint64_t masks[] = {~std::uint64_t{0}, 0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull,
                                 0x00FF00FF00FF00FFull, 0x8000000000000001ull};
  // The lengths sit on and beside multiples of 8 and 64 and the usual sector sizes, where code
  // that works a word at a time has to treat a partial tail differently. Length 0 must give 0 for
  // both words, because no address is ever XORed in.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 255u, 256u, 257u, 504u, 511u, 512u, 513u, 1000u,
                             1024u, 4096u, 5001u}) {
    const Bytes d = ecc_test::RandomBytes(length, rng);
    HammingWordSums sums;
    HammingWordSumsGet(d.data(), length, sums);
    for (std::uint64_t mask : masks) {
      const HammingAddressParity want = CoreModel(d, mask);
      const HammingAddressParity got = HammingAddressParityGet(sums, mask);
      EXPECT_EQ(got.set, want.set) << "length " << length << " mask " << std::hex << mask;
      EXPECT_EQ(got.clear, want.clear) << "length " << length << " mask " << std::hex << mask;
    }
    const HammingAddressParity all = HammingParities(d.data(), length);
    EXPECT_EQ(all.set, CoreModel(d, ~std::uint64_t{0}).set) << "length " << length;
    EXPECT_EQ(all.clear, CoreModel(d, ~std::uint64_t{0}).clear) << "length " << length;
    HammingAddressParity eo[2];
    HammingEvenOddParities(d.data(), length, eo);
    for (int s = 0; s < 2; ++s) {
      // Stream 0 is the even bits of each byte (masks[1]) and stream 1 the odd bits (masks[2]).
      // Addresses stay those of the whole block; they are not renumbered within a stream.
      const HammingAddressParity want = CoreModel(d, s == 0 ? masks[1] : masks[2]);
      EXPECT_EQ(eo[s].set, want.set) << "length " << length << " stream " << s;
      EXPECT_EQ(eo[s].clear, want.clear) << "length " << length << " stream " << s;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The routines under test, each as input size -> output bytes.

struct Routine {
  // The name is the key that the known answers, the layout models and PlaceOf use to find a
  // routine, so it has to be unique in the table. RoutineNamed would return the first of two equal
  // names.
  const char* name;
  std::size_t in_bytes;
  std::size_t out_bytes;
  // Must write no more than out_bytes and leave the input alone; RunRoutine tests both. Routines
  // that return a word are wrapped so that their result is compared as little-endian bytes.
  std::function<void(const std::uint8_t*, std::uint8_t*)> run;
};

const std::vector<Routine>& Routines() {
  // Built once and kept for the whole run, so the references handed out by RoutineNamed stay
  // valid. A new layout needs an entry here and a matching one in Models(), plus a branch in
  // PlaceOf if it reorders data bytes or splits the block.
  static const std::vector<Routine> r = {
      {"DclEccGenerate", 512, 4,
       [](const std::uint8_t* d, std::uint8_t* o) {
         const Bytes b = Le32(EccFlashFxDcl(d, 512));
         std::memcpy(o, b.data(), 4);
       }},
      {"FlashFX 4.1 sector", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccFlashFx41Sector(d, o); }},
      {"NANDCalcSwEcc", 512, 4,
       [](const std::uint8_t* d, std::uint8_t* o) {
         const Bytes b = Le32(NANDCalcSwEcc(d, 512));
         std::memcpy(o, b.data(), 4);
       }},
      {"NANDCalcSwEcc stored", 512, 3,
       [](const std::uint8_t* d, std::uint8_t* o) { EccBcm5892SectorBytes(NANDCalcSwEcc(d, 512), o); }},
      {"NANDCalcSwEcc tag", 512, 2,
       [](const std::uint8_t* d, std::uint8_t* o) { EccBcm5892TagBytes(NANDCalcSwEcc(d, 512), o); }},
      {"GetECCVal", 512, 4, [](const std::uint8_t* d, std::uint8_t* o) { EccMtkGen1Sector(d, o); }},
      {"make_ecc_256_ECC2", 256, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccMtkGen2Half(d, o); }},
      {"make_ecc_8_ECC2", 8, 2, [](const std::uint8_t* d, std::uint8_t* o) { EccMtkGen2Chunk8(d, o); }},
      {"ECC_Monahans_6BYTE x8", 512, 6, [](const std::uint8_t* d, std::uint8_t* o) { ECC_Monahans_6BYTE(d, o, 1); }},
      {"ECC_Monahans_6BYTE x16", 512, 6, [](const std::uint8_t* d, std::uint8_t* o) { ECC_Monahans_6BYTE(d, o, 2); }},
      {"Compute256", 256, 3, [](const std::uint8_t* d, std::uint8_t* o) { Compute256(d, o); }},
      {"ECC_Monahans_2_3BByte", 512, 6, [](const std::uint8_t* d, std::uint8_t* o) { ECC_Monahans_2_3BByte(d, o); }},
      {"MakeECC x8", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 1); }},
      {"MakeECC x16", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 2); }},
      {"ECC_SpareGen", 6, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSpare(d, o); }},
      {"ECC_Hamming_3BYTE x8", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccMotorolaSector(d, o, 1); }},
      {"ECC_Hamming_3BYTE x16", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccMotorolaSector(d, o, 2); }},
      {"ECC_GenM", 512, 3,
       [](const std::uint8_t* d, std::uint8_t* o) {
         // ECC_GenM works on words instead of sector bytes, so the sector is converted first. The
         // "ECC_GenM sector" entry takes the bytes directly and is expected to give the same code.
         unsigned int words[128];
         EccGenMWordsFromSector(d, words);
         ECC_GenM(o, words, 0);
       }},
      {"ECC_GenM sector", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccGenMSector(d, o); }},
      {"PIA GetECC", 512, 4, [](const std::uint8_t* d, std::uint8_t* o) { EccPiaSector(d, o); }},
      {"MECC ComputeECC_V1", 512, 4, [](const std::uint8_t* d, std::uint8_t* o) { EccMeccV1Sector(d, o); }},
      {"ADI-XSR GetECC x8", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 1); }},
      {"ADI-XSR GetECC x16", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccHiFfsAdiSector(d, o, 2); }},
      {"UpdateECCLargeBlk", 2048, 64, [](const std::uint8_t* d, std::uint8_t* o) { EccMtkWspPage(d, o); }},
      {"HYUNDAI Calculate_ECC", 512, 3, [](const std::uint8_t* d, std::uint8_t* o) { EccGen_S(d, o); }},
      {"Lexmark ECC", 512, 4,
       [](const std::uint8_t* d, std::uint8_t* o) {
         // A nonzero start value shows that the routine assigns its result instead of accumulating
         // into it: a zero sector must give 0, not 0x5A5A5A5A.
         unsigned int ecc = 0x5A5A5A5A;
         std::uint8_t crc = 0;
         GenerateECCandCRC_512(d, &ecc, &crc);
         const Bytes b = Le32(ecc);
         std::memcpy(o, b.data(), 4);
       }},
      {"Lexmark CRC", 512, 1,
       [](const std::uint8_t* d, std::uint8_t* o) {
         // Here the CRC goes straight into the guarded buffer, so it starts from the fill value
         // 0xA5 and a write of more than one byte is noticed.
         unsigned int ecc = 0;
         GenerateECCandCRC_512(d, &ecc, o);
       }},
  };
  return r;
}

const Routine& RoutineNamed(const std::string& name) {
  for (const Routine& r : Routines()) {
    if (name == r.name) return r;
  }
  // An unknown name is a non-fatal failure, since this function must return a reference. The first
  // routine stands in so that the caller can go on, and the test is already marked as failed.
  ADD_FAILURE() << "no routine " << name;
  return Routines().front();
}

// Runs r on data into a guarded buffer; checks that only the output bytes are written and that
// the input keeps its value.
Bytes RunRoutine(const Routine& r, const Bytes& data) {
  const Bytes before = data;
  // Eight extra bytes follow the output, all preset to 0xA5. A changed guard byte means the
  // routine wrote past out_bytes, while an output byte the routine skips keeps 0xA5 and shows up
  // in the comparison, as the WSP spare relies on.
  Bytes out(r.out_bytes + 8, 0xA5);
  r.run(data.data(), out.data());
  for (std::size_t i = r.out_bytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << r.name << " wrote byte " << i;
  EXPECT_EQ(data, before) << r.name << " changed its input";
  // Drops the guard bytes after the check, so callers can compare the result directly with an
  // expected code of out_bytes bytes.
  out.resize(r.out_bytes);
  return out;
}

// The WSP spare as the guarded run leaves it: 0xA5 outside the eight 4-byte ECC slots, which
// are 00 00 00 00 unless given.
Bytes WspSpare(std::initializer_list<std::pair<int, Bytes>> slots) {
  // Slots come in pairs, one pair to each 16 bytes, starting at offset 8: chunks 0 and 1 use bytes
  // 8 and 12, chunks 2 and 3 use 24 and 28, and chunk 7 starts at 8 + 48 + 4 = 60 and ends at the
  // last spare byte, 63.
  Bytes spare(64, 0xA5);
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 4; ++i) spare[8 + 16 * (j / 2) + 4 * (j % 2) + i] = 0;
  }
  // Given slots are copied over the zeros at their absolute spare offset, so {256, 0x01} in the
  // data, which lies in chunk 1, is expected at offset 12.
  for (const auto& [offset, bytes] : slots) std::copy(bytes.begin(), bytes.end(), spare.begin() + offset);
  return spare;
}

TEST(HammingLayoutKnownAnswers, EveryRoutine) {
  struct Case {
    const char* name;
    const char* routine;
    Bytes data;
    Bytes expected;
  };
  // The "abc" rows can be worked by hand. The letters 61 62 63 set bits at addresses 0 5 6, 9 13
  // 14 and 16 17 21 22, whose XOR is 0x00B. Ten bits are set, so the clear parities are 0x00B too.
  // NANDCalcSwEcc joins them as 0x00B00B, GetECCVal stores 0B 00 0B 00, and the inverted FlashFX
  // word has its low byte 0xCF turned into 0x30.
  const std::vector<Case> cases = {
      {"FF", "DclEccGenerate", Block(512, {}, 0xFF), Le32(0xFFFFFFFF)},
      {"00", "DclEccGenerate", Block(512, {}), Le32(0xFFFFFFFF)},
      {"abc", "DclEccGenerate", Abc(512), Le32(0xFFFFFF30)},
      {"abc", "FlashFX 4.1 sector", Abc(512), {0xFF, 0xFC, 0xC3}},
      {"abc", "NANDCalcSwEcc", Abc(512), Le32(0x00B00B)},
      {"00", "NANDCalcSwEcc", Block(512, {}), Le32(0)},
      {"FF", "NANDCalcSwEcc", Block(512, {}, 0xFF), Le32(0)},
      {"abc", "NANDCalcSwEcc stored", Abc(512), {0xF4, 0x4F, 0xFF}},
      {"abc", "NANDCalcSwEcc tag", Abc(512), {0xF4, 0xF4}},
      {"00", "GetECCVal", Block(512, {}), {0x00, 0x00, 0x00, 0x00}},
      {"FF", "GetECCVal", Block(512, {}, 0xFF), {0x00, 0x00, 0x00, 0x00}},
      {"byte 0 = 01", "GetECCVal", Block(512, {{0, 0x01}}), {0xFF, 0x0F, 0x00, 0x00}},
      {"byte 511 = 80", "GetECCVal", Block(512, {{511, 0x80}}), {0x00, 0x00, 0xFF, 0x0F}},
      {"abc", "GetECCVal", Abc(512), {0x0B, 0x00, 0x0B, 0x00}},
      {"00", "make_ecc_256_ECC2", Block(256, {}), {0x7F, 0xF7, 0xFF}},
      {"FF", "make_ecc_256_ECC2", Block(256, {}, 0xFF), {0x7F, 0xF7, 0xFF}},
      {"byte 0 = 01", "make_ecc_256_ECC2", Block(256, {{0, 0x01}}), {0x00, 0x07, 0xFF}},
      {"byte 255 = 80", "make_ecc_256_ECC2", Block(256, {{255, 0x80}}), {0x7F, 0xF0, 0x00}},
      {"00", "make_ecc_8_ECC2", Block(8, {}), {0x7F, 0x7F}},
      {"byte 0 = 01", "make_ecc_8_ECC2", Block(8, {{0, 0x01}}), {0x00, 0x7F}},
      {"byte 7 = 80", "make_ecc_8_ECC2", Block(8, {{7, 0x80}}), {0x3F, 0x40}},
      {"abc", "ECC_Monahans_6BYTE x8", Abc(512), {0xE2, 0xFF, 0x7F, 0x07, 0x00, 0x00}},
      {"abc", "ECC_Monahans_6BYTE x16", Abc(512), {0xD2, 0xFF, 0x7F, 0x0B, 0x00, 0x00}},
      {"00", "ECC_Monahans_6BYTE x8", Block(512, {}), Bytes(6, 0x00)},
      {"FF", "ECC_Monahans_6BYTE x8", Block(512, {}, 0xFF), Bytes(6, 0x00)},
      {"00", "ECC_Monahans_6BYTE x16", Block(512, {}), Bytes(6, 0x00)},
      {"FF", "ECC_Monahans_6BYTE x16", Block(512, {}, 0xFF), Bytes(6, 0x00)},
      {"word 0 bit 0", "ECC_Monahans_6BYTE x8", Block(512, {{0, 0x01}}), {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
      {"word 0 bit 0", "ECC_Monahans_6BYTE x16", Block(512, {{1, 0x01}}), {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
      {"word 255 bit 0", "ECC_Monahans_6BYTE x8", Block(512, {{510, 0x01}}), {0x15, 0x00, 0x00, 0x50, 0x55, 0x05}},
      {"word 255 bit 0", "ECC_Monahans_6BYTE x16", Block(512, {{511, 0x01}}), {0x15, 0x00, 0x00, 0x50, 0x55, 0x05}},
      {"00", "Compute256", Block(256, {}), {0xFF, 0xFF, 0xFF}},
      {"01 at 0", "Compute256", Block(256, {{0, 0x01}}), {0xAA, 0xAA, 0xAB}},
      {"00", "ECC_Monahans_2_3BByte", Block(512, {}), Bytes(6, 0xFF)},
      {"FF", "ECC_Monahans_2_3BByte", Block(512, {}, 0xFF), Bytes(6, 0xFF)},
      {"abc", "ECC_Monahans_2_3BByte", Abc(512), {0xFF, 0xFC, 0xC3, 0xFF, 0xFF, 0xFF}},
      {"00", "MakeECC x8", Block(512, {}), {0xFF, 0xFF, 0xFF}},
      {"FF", "MakeECC x8", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"00", "MakeECC x16", Block(512, {}), {0xFF, 0xFF, 0xFF}},
      {"FF", "MakeECC x16", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"bit 0 of byte 0", "MakeECC x8", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
      {"bit 0 of byte 0", "MakeECC x16", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
      {"bit 0 of byte 1", "MakeECC x8", Block(512, {{1, 0x01}}), {0xAA, 0xAA, 0x9A}},
      {"bit 0 of byte 1", "MakeECC x16", Block(512, {{1, 0x01}}), {0xAA, 0xAA, 0xA6}},
      {"6 x FF", "ECC_SpareGen", Block(6, {}, 0xFF), {0xFF, 0xFF, 0x00}},
      {"00", "ECC_Hamming_3BYTE x8", Block(512, {}), {0x00, 0x00, 0x00}},
      {"FF", "ECC_Hamming_3BYTE x8", Block(512, {}, 0xFF), {0x00, 0x00, 0x00}},
      {"00", "ECC_Hamming_3BYTE x16", Block(512, {}), {0x00, 0x00, 0x00}},
      {"FF", "ECC_Hamming_3BYTE x16", Block(512, {}, 0xFF), {0x00, 0x00, 0x00}},
      {"bit 0 of byte 0", "ECC_Hamming_3BYTE x8", Block(512, {{0, 0x01}}), {0xFF, 0x00, 0x0F}},
      {"bit 0 of byte 0", "ECC_Hamming_3BYTE x16", Block(512, {{0, 0x01}}), {0xF7, 0x08, 0x0F}},
      {"FF", "ECC_GenM", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"bit 0 of byte 0", "ECC_GenM", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0x6A}},
      {"FF", "ECC_GenM sector", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"bit 0 of byte 0", "ECC_GenM sector", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0x6A}},
      {"FF", "PIA GetECC", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
      {"FF", "MECC ComputeECC_V1", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"FE at 0", "MECC ComputeECC_V1", Block(512, {{0, 0xFE}}, 0xFF), {0xFF, 0xFF, 0xF0, 0x00}},
      {"7F at 511", "MECC ComputeECC_V1", Block(512, {{511, 0x7F}}, 0xFF), {0xF0, 0x00, 0xFF, 0xFF}},
      {"abc then FF", "MECC ComputeECC_V1", Block(512, {{0, 'a'}, {1, 'b'}, {2, 'c'}}, 0xFF), {0xFF, 0xF4, 0xFF, 0xF4}},
      {"one set bit", "PIA GetECC", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0xAA, 0xA0}},
      {"FF", "ADI-XSR GetECC x8", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"FF", "ADI-XSR GetECC x16", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"zero page", "UpdateECCLargeBlk", Block(2048, {}), WspSpare({})},
      {"bit 0 of byte 0", "UpdateECCLargeBlk", Block(2048, {{0, 0x01}}), WspSpare({{8, {0x00, 0x00, 0xFF, 0x07}}})},
      {"bit 0 of byte 256", "UpdateECCLargeBlk", Block(2048, {{256, 0x01}}),
       WspSpare({{12, {0x00, 0x00, 0xFF, 0x07}}})},
      {"00", "HYUNDAI Calculate_ECC", Block(512, {}), {0xFF, 0xFF, 0xFF}},
      {"FF", "HYUNDAI Calculate_ECC", Block(512, {}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"byte 0 = 01", "HYUNDAI Calculate_ECC", Block(512, {{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
      {"byte 1 = 01", "HYUNDAI Calculate_ECC", Block(512, {{1, 0x01}}), {0xA9, 0xAA, 0xAA}},
      {"FF", "Lexmark ECC", Block(512, {}, 0xFF), Le32(0)},
      {"FF", "Lexmark CRC", Block(512, {}, 0xFF), {0x96}},
      {"00", "Lexmark ECC", Block(512, {}), Le32(0)},
      {"00", "Lexmark CRC", Block(512, {}), {0x68}},
      {"first byte 01", "Lexmark ECC", Block(512, {{0, 0x01}}), {0x18, 0x00, 0xE7, 0x0F}},
      {"first byte 01", "Lexmark CRC", Block(512, {{0, 0x01}}), {0xCD}},
  };
  for (const Case& c : cases) {
    const Routine& r = RoutineNamed(c.routine);
    // A case of the wrong size would let the routine read past the block, so the test stops here
    // before running it.
    ASSERT_EQ(c.data.size(), r.in_bytes) << c.routine << " " << c.name;
    EXPECT_EQ(RunRoutine(r, c.data), c.expected) << c.routine << " " << c.name;
  }
}

TEST(HammingLayoutKnownAnswers, FlashFxCodeOverOtherLengths) {
  // The length is the routine's: an empty block, and bytes past the length, add nothing.
  EXPECT_EQ(EccFlashFxDcl(nullptr, 0), 0xFFFFFFFFu);
  // The block is longer than the length passed in, and its byte 599 is not zero. The results must
  // equal those of the 512-byte "abc" sector, which proves that nothing beyond the given length is
  // read into the code.
  Bytes data = Abc(600);
  data[599] = 0x80;
  EXPECT_EQ(EccFlashFxDcl(data.data(), 512), 0xFFFFFF30u);
  EXPECT_EQ(NANDCalcSwEcc(data.data(), 512), 0x00B00Bu);
}

TEST(HammingLayoutKnownAnswers, GenMWordsAndWspParities) {
  // ECC_GenM on its words: bit 0 of word 0 has address 0; the width argument is not used.
  unsigned int words[128] = {};
  // Address 0 has all address bits clear, so each clear parity is 1 and each set parity 0.
  // Inverted and stored as set-above-clear pairs, each pair reads 10, which makes AA AA AA. The
  // fourth byte is a guard behind the 3-byte code.
  words[0] = 1;
  for (unsigned char width : {0, 1, 2}) {
    std::uint8_t ecc[4] = {0, 0, 0, 0xA5};
    ECC_GenM(ecc, words, width);
    EXPECT_EQ(Bytes(ecc, ecc + 4), (Bytes{0xAA, 0xAA, 0xAA, 0xA5})) << "width " << int{width};
  }
  // The words of a sector: bytes a b c d give c << 24 | d << 16 | a << 8 | b.
  Bytes sector = Block(512, {{0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0x44}, {511, 0x99}});
  // Byte 0 of the sector lands in bits 8 to 15 of word 0, so its bit 0 gets address 8 and not 0.
  // That is why the sector form gives 6A in the third byte where the word form above gives AA: the
  // pair of address bit 3 turns from 10 to 01.
  EccGenMWordsFromSector(sector.data(), words);
  EXPECT_EQ(words[0], 0x33441122u);
  EXPECT_EQ(words[127], 0x00990000u);

  // calculate_ecc1 / calculate_ecc2 of bit 0 of byte 0 (position 0) and of bit 7 of byte 255.
  Bytes chunk = Block(256, {{0, 0x01}});
  // The mask walks the 11 address bits of a 256-byte chunk, 2,048 bits in all. The flag picks the
  // half to sum: true takes positions with the mask bit set, false those with it clear. Position 0
  // counts only in the clear halves.
  for (unsigned mask = 1; mask <= 1024; mask <<= 1) {
    EXPECT_EQ(EccMtkWspParity(chunk.data(), mask, true), 0u) << mask;
    EXPECT_EQ(EccMtkWspParity(chunk.data(), mask, false), 1u) << mask;
  }
  chunk = Block(256, {{255, 0x80}});
  // Bit 7 of byte 255 is position 2047, where all 11 address bits are 1, so the answers are the
  // reverse of those for position 0.
  for (unsigned mask = 1; mask <= 1024; mask <<= 1) {
    EXPECT_EQ(EccMtkWspParity(chunk.data(), mask, true), 1u) << mask;
    EXPECT_EQ(EccMtkWspParity(chunk.data(), mask, false), 0u) << mask;
  }
}

// Gives the argument tests the registered host and ExpectRaise; the other tests in these suites
// call the routines directly without one.
class LayoutArgumentRaise : public EccRaiseTest {};

TEST_F(LayoutArgumentRaise, WspParityMaskMustBeOneBitUpTo1024) {
  const Bytes chunk = Abc(256);
  // The bad masks are no bit, two bits, the first power of two past the range, and a single bit
  // far above it. Testing just for "one bit" or just for "at most 1024" would let some of them
  // through.
  for (unsigned mask : {0u, 3u, 2048u, 0x80000000u}) {
    // ExpectRaise itself fails the test if the call succeeds or the code differs. With no error
    // recorded it returns an empty string, so the search for the number below fails as well.
    const std::string msg = ExpectRaise([&] { (void)EccMtkWspParity(chunk.data(), mask, true); }, 39);
    EXPECT_NE(msg.find(std::to_string(mask)), std::string::npos) << msg;
  }
}

TEST_F(LayoutArgumentRaise, MonahansWidthOtherThanOneOrTwoWritesNothing) {
  const Bytes data = Abc(512);
  for (unsigned char width : {0, 3, 4, 8}) {
    Bytes ecc(6, 0xA5);
    const std::string msg = ExpectRaise([&] { ECC_Monahans_6BYTE(data.data(), ecc.data(), width); }, 39);
    EXPECT_NE(msg.find(std::to_string(width)), std::string::npos) << msg;
    // The width has to be rejected before the first store: the caller's code bytes still hold
    // their fill after the raise.
    EXPECT_EQ(ecc, Bytes(6, 0xA5));
  }
}

// ---------------------------------------------------------------------------------------------
// Bit-by-bit models: each code as parities of the reference model placed through a layout
// table (code byte, bit, parity name), with the code's constant bits.

// One parity source: a block handed to the reference model and the layout of its parities.
struct Stream {
  Bytes block;                     // 2^a_bits bytes
  // The number of byte-address bits. Together with the three bit-in-byte address bits it gives
  // a_bits + 3 pairs of parities, so 9 stands for a 512-byte block with 12 pairs, or 24 parities.
  int a_bits;
  std::vector<HammingBit> layout;  // where each parity of this block goes
};

struct LayoutModel {
  const char* routine;
  bool inverted;                 // every parity bit stored complemented
  // These are final values as read from the code: ModelCode does not invert them even when
  // `inverted` is set. They also supply bytes the routine leaves alone, such as the 0xA5 parts of
  // the WSP spare.
  Bytes constant;                // the bits that carry no parity, as the code holds them
  // The blocks of a sector and their layouts (one for most codes, two for the streamed ones).
  std::function<std::vector<Stream>(const Bytes&)> streams;
  // Bits outside the line and column parities, set from the data (the PIA total parity).
  std::function<void(const Bytes&, Bytes&)> extra = nullptr;
};

// Standard names of address bit k's parities: clear then set.
int ClearName(int address_bit) { return address_bit < 3 ? CP(2 * address_bit) : 2 * (address_bit - 3); }
int SetName(int address_bit) { return address_bit < 3 ? CP(2 * address_bit + 1) : 2 * (address_bit - 3) + 1; }

// Zero bytes add nothing to any parity, so padding fills the block up to the power of two that the
// reference model takes without changing the code. A smaller n would cut data off; the callers
// here pass sizes above the data length.
Bytes Padded(const Bytes& d, std::size_t n) {
  Bytes b = d;
  b.resize(n, 0);
  return b;
}

// The six column parities come first and 26 line parities follow, which fills the 32-bit word
// exactly and leaves no constant bits. The 26 line parities are 13 pairs, hence the block of 8,192
// bytes.
std::vector<HammingBit> DclLayout() {
  std::vector<HammingBit> l;
  for (int m = 0; m < 6; ++m) l.push_back({0, m, CP(m)});
  for (int j = 0; j < 26; ++j) l.push_back({(6 + j) / 8, (6 + j) % 8, j});
  return l;
}

// The 24-bit value has the set parities of address bits 0 to 11 in bits 0 to 11 and the clear ones
// in bits 12 to 23. Byte 1 is shared: its low nibble ends the set half and its high nibble starts
// the clear half.
std::vector<HammingBit> NandCalcLayout() {
  std::vector<HammingBit> l;
  for (int k = 0; k < 12; ++k) {
    l.push_back({k / 8, k % 8, SetName(k)});
    l.push_back({(12 + k) / 8, (12 + k) % 8, ClearName(k)});
  }
  return l;
}

// The reverse order of the layout above, with clear parities first and each half starting on its
// own 16-bit boundary. Bit 0 of byte 0 sets just the clear parities and gives FF 0F 00 00; the top
// nibble of bytes 1 and 3 stays 0.
std::vector<HammingBit> MtkGen1Layout() {
  std::vector<HammingBit> l;
  for (int k = 0; k < 12; ++k) {
    l.push_back({k / 8, k % 8, ClearName(k)});
    l.push_back({2 + k / 8, k % 8, SetName(k)});
  }
  return l;
}

// Names as the MTK routines write them: CPn e/o and LPn e/o, here by their standard names.
std::vector<HammingBit> MtkGen2HalfLayout() {
  // Indexed by line address bit k: lp_e[k] is its clear parity 2k and lp_o[k] its set parity 2k +
  // 1. The pushes below scatter 22 parities over three bytes and skip byte 0 bit 7 and byte 1 bit
  // 3, which is why an all-zero half reads 7F F7 FF.
  const int lp_e[8] = {0, 2, 4, 6, 8, 10, 12, 14}, lp_o[8] = {1, 3, 5, 7, 9, 11, 13, 15};
  std::vector<HammingBit> l;
  for (int k = 1; k <= 7; ++k) l.push_back({0, k - 1, lp_e[k]});
  for (int k = 5; k <= 7; ++k) l.push_back({1, k - 5, lp_o[k]});
  l.push_back({1, 4, CP(0)});
  l.push_back({1, 5, CP(2)});
  l.push_back({1, 6, CP(4)});
  l.push_back({1, 7, lp_e[0]});
  l.push_back({2, 0, CP(1)});
  l.push_back({2, 1, CP(3)});
  l.push_back({2, 2, CP(5)});
  for (int k = 0; k <= 4; ++k) l.push_back({2, 3 + k, lp_o[k]});
  return l;
}

std::vector<HammingBit> MtkGen2Chunk8Layout() {
  std::vector<HammingBit> l;
  // Byte 0 takes the clear parities and byte 1 the set ones, columns in bits 0 to 2 and lines in
  // bits 3 to 6, with bit 7 unused.
  for (int half = 0; half < 2; ++half) {
    for (int m = 0; m < 3; ++m) l.push_back({half, m, CP(2 * m + half)});
    // Eight bytes need three line address bits, yet four are stored. For the fourth the address
    // bit is 0 throughout, so its set parity stays 0 and its clear parity is the parity of the
    // whole chunk. Hence byte 7 = 80 gives 3F 40: bit 6 is the one position that differs from the
    // others in both bytes.
    for (int k = 0; k < 4; ++k) l.push_back({half, 3 + k, 2 * k + half});
  }
  return l;
}

// Monahans stream s: E bit 2j + s holds P_s[j]; P_s[0..2] = CP0 CP2 CP4, [3..10] = LP0 LP2 ..
// LP14, [11..13] = CP1 CP3 CP5, [14..21] = LP1 .. LP15 of the 256-byte stream.
std::vector<HammingBit> MonahansLayout(int s) {
  std::vector<HammingBit> l;
  for (int j = 0; j < 22; ++j) {
    int name;
    if (j < 3) name = CP(2 * j);
    else if (j < 11) name = 2 * (j - 3);
    else if (j < 14) name = CP(2 * (j - 11) + 1);
    else name = 2 * (j - 14) + 1;
    // The two streams interleave, stream 0 in the even code bits and stream 1 in the odd ones.
    // Word 0 bit 0 sets P_0[0..10], that is code bits 0, 2 and so on to 20, which read 55 55 15.
    // The 44 bits used leave the top four bits of the sixth byte 0.
    const int e = 2 * j + s;
    l.push_back({e / 8, e % 8, name});
  }
  return l;
}

// The two streams of a sector by the word rule: bit 2q + s of word i is bit q of stream s's
// byte i.
std::vector<Bytes> MonahansStreams(const Bytes& d, int width) {
  std::vector<Bytes> st(2, Bytes(256, 0));
  for (int i = 0; i < 256; ++i) {
    // Width 1 takes the first byte of a pair as the low half of the word, the other width takes
    // the second. This is why word 0 bit 0 is data byte 0 in the x8 known answers and data byte 1
    // in the x16 ones.
    const unsigned lo = width == 1 ? d[2 * i] : d[2 * i + 1];
    const unsigned hi = width == 1 ? d[2 * i + 1] : d[2 * i];
    const unsigned word = lo | hi << 8;
    for (int b = 0; b < 16; ++b) {
      // Even word bits go to stream 0 and odd ones to stream 1, packed at half their position. A
      // word of 0x0003 puts bit 0 into byte i of both streams.
      if ((word >> b) & 1) st[b % 2][i] |= static_cast<std::uint8_t>(1 << (b / 2));
    }
  }
  return st;
}

// Compute256: code[0] LP15..LP8 and code[1] LP7..LP0 from bit 7 down, code[2] CP5..CP0 above
// two constant bits.
std::vector<HammingBit> Compute256Layout(int first_byte) {
  std::vector<HammingBit> l;
  // The high line parities go in the first byte and the low ones in the second, so names 0 to 7
  // are placed at first_byte + 1. Passing 3 for first_byte places the code of a second 256-byte
  // half right behind the first.
  for (int n = 0; n < 16; ++n) l.push_back({first_byte + (n < 8 ? 1 : 0), n % 8, n});
  for (int m = 0; m < 6; ++m) l.push_back({first_byte + 2, 2 + m, CP(m)});
  return l;
}

// Moves byte i to i ^ 1, as if the data were read as 16-bit words of the other byte order. A last
// unpaired byte stays where it is.
Bytes PairSwapped(const std::uint8_t* d, std::size_t n) {
  Bytes b(d, d + n);
  for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// MakeECC: pairs (set above clear) from bit 7 of byte 0 down, named by address bit.
std::vector<HammingBit> HiFfsLayout(int width) {
  // Address bits: b0..b2 = 0..2, i0..i8 = 3..11.
  static constexpr int kX8[12] = {8, 7, 6, 5, 0, 11, 10, 9, 4, 3, 2, 1};
  // Each entry is the x8 entry plus one, modulo 12. Bit 0 of byte 1 has address 8, so the pair of
  // address bit 3 flips from 10 to 01: that is the second pair of the last byte for x8 (9A) and
  // the third for x16 (A6).
  static constexpr int kOther[12] = {9, 8, 7, 6, 1, 0, 11, 10, 5, 4, 3, 2};
  const int* order = width == 1 ? kX8 : kOther;
  std::vector<HammingBit> l;
  for (int p = 0; p < 12; ++p) {
    // Four pairs fill a byte, the first in bits 7 and 6 and the fourth in bits 1 and 0, so the
    // twelve address bits take exactly three bytes.
    const int byte = p / 4, hi_bit = 7 - 2 * (p % 4);
    l.push_back({byte, hi_bit, SetName(order[p])});
    l.push_back({byte, hi_bit - 1, ClearName(order[p])});
  }
  return l;
}

// Pairs (set above clear) of address bits, from bit 7 of the first byte down.
std::vector<HammingBit> PairLayout(std::initializer_list<int> address_bits) {
  std::vector<HammingBit> l;
  int p = 0;
  for (int k : address_bits) {
    const int byte = p / 4, hi_bit = 7 - 2 * (p % 4);
    l.push_back({byte, hi_bit, SetName(k)});
    l.push_back({byte, hi_bit - 1, ClearName(k)});
    ++p;
  }
  return l;
}

// Byte 0 holds the clear and byte 1 the set parities of address bits 0 to 7; byte 2 splits the
// remaining four bits into set (high nibble) and clear (low nibble). In x16 the bytes are
// pair-swapped, so bit 0 of byte 0 has address 8 and F7 08 0F results instead of FF 00 0F.
std::vector<HammingBit> MotorolaLayout() {
  std::vector<HammingBit> l;
  for (int i = 0; i < 8; ++i) {
    l.push_back({0, i, ClearName(i)});
    l.push_back({1, i, SetName(i)});
  }
  for (int i = 0; i < 4; ++i) {
    l.push_back({2, 4 + i, SetName(8 + i)});
    l.push_back({2, i, ClearName(8 + i)});
  }
  return l;
}

// The WSP slot of chunk j: P (set parities) then P' (clear), 16-bit little-endian each.
std::vector<HammingBit> WspLayout(int j) {
  // The offset must follow the same formula as WspSpare, which supplies the zero bits above the 11
  // parities of each half. Bit 0 of a chunk's first byte gives a set half of 0x0000 and a clear
  // half of 0x07FF, stored as 00 00 FF 07.
  const int o = 8 + 16 * (j / 2) + 4 * (j % 2);
  std::vector<HammingBit> l;
  for (int i = 0; i < 11; ++i) {
    l.push_back({o + i / 8, i % 8, SetName(i)});
    l.push_back({o + 2 + i / 8, i % 8, ClearName(i)});
  }
  return l;
}

std::vector<HammingBit> SmartMediaLayout() {
  std::vector<HammingBit> l;
  // Line parity i goes straight to code bit i for the first sixteen, with the last two and the six
  // column parities sharing byte 2. Byte 1 = 01 turns line parity 1 on and 0 off, so after
  // inversion the first byte is A9 where byte 0 = 01 gives AA.
  for (int i = 0; i < 16; ++i) l.push_back({i / 8, i % 8, i});
  l.push_back({2, 0, 16});
  l.push_back({2, 1, 17});
  for (int m = 0; m < 6; ++m) l.push_back({2, 2 + m, CP(m)});
  return l;
}

// Lexmark word, little-endian: bits 0-2 CP1 CP3 CP5, 3-11 the odd line parities, bits 16-18
// CP0 CP2 CP4, 19-27 the even ones.
std::vector<HammingBit> LexmarkLayout() {
  std::vector<HammingBit> l;
  for (int i = 0; i < 12; ++i) {
    // Here addresses count within reversed 4-byte groups. Data byte 0 is byte 3 of its group, so
    // its bit 0 has address 24: the set half is 0x018 and the clear half 0xFE7, which gives the
    // known answer 18 00 E7 0F.
    l.push_back({i / 8, i % 8, SetName(i)});
    l.push_back({2 + i / 8, i % 8, ClearName(i)});
  }
  return l;
}

Bytes GroupReversed(const Bytes& d) {
  Bytes b(d.size());
  // i ^ 3 maps 0 1 2 3 to 3 2 1 0 within each group of four. The size must be a multiple of 4, or
  // the index would run past the end in the last group.
  for (std::size_t i = 0; i < d.size(); ++i) b[i] = d[i ^ 3];
  return b;
}

int TotalParity(const Bytes& d) {
  int t = 0;
  for (std::uint8_t v : d) t ^= std::popcount(static_cast<unsigned>(v)) & 1;
  return t;
}

const std::vector<LayoutModel>& Models() {
  // FlashFxCodeOverAnyLength takes the first entry with front(), so DclEccGenerate has to stay at
  // the top. Data reorderings made here by PairSwapped, GroupReversed or MonahansStreams must
  // agree with PlaceOf, which tells where an error in the sector should be found.
  static const std::vector<LayoutModel> m = {
      // 13 line-address bits: the block padded with zero bytes to 8,192.
      {"DclEccGenerate", true, Bytes(4, 0),
       [](const Bytes& d) { return std::vector<Stream>{{Padded(d, 8192), 13, DclLayout()}}; }},
      {"NANDCalcSwEcc", false, Bytes(4, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 9, NandCalcLayout()}}; }},
      {"GetECCVal", false, Bytes(4, 0), [](const Bytes& d) { return std::vector<Stream>{{d, 9, MtkGen1Layout()}}; }},
      // Bits that carry no parity are 0 (byte 0 bit 7, byte 1 bit 3; bit 7 of both bytes).
      {"make_ecc_256_ECC2", true, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 8, MtkGen2HalfLayout()}}; }},
      {"make_ecc_8_ECC2", true, Bytes(2, 0),
       [](const Bytes& d) { return std::vector<Stream>{{Padded(d, 16), 4, MtkGen2Chunk8Layout()}}; }},
      {"ECC_Monahans_6BYTE x8", false, Bytes(6, 0),
       [](const Bytes& d) {
         const std::vector<Bytes> s = MonahansStreams(d, 1);
         return std::vector<Stream>{{s[0], 8, MonahansLayout(0)}, {s[1], 8, MonahansLayout(1)}};
       }},
      {"ECC_Monahans_6BYTE x16", false, Bytes(6, 0),
       [](const Bytes& d) {
         const std::vector<Bytes> s = MonahansStreams(d, 2);
         return std::vector<Stream>{{s[0], 8, MonahansLayout(0)}, {s[1], 8, MonahansLayout(1)}};
       }},
      // The two constant low bits of code[2] are 1 after the complement.
      {"Compute256", true, {0x00, 0x00, 0x03}, [](const Bytes& d) { return std::vector<Stream>{{d, 8, Compute256Layout(0)}}; }},
      {"ECC_Monahans_2_3BByte", true, {0x00, 0x00, 0x03, 0x00, 0x00, 0x03},
       [](const Bytes& d) {
         // Two independent 256-byte codes, each over pair-swapped bytes. The swap stays inside its
         // half, so an error in one half leaves the other half's three code bytes unchanged.
         return std::vector<Stream>{{PairSwapped(d.data(), 256), 8, Compute256Layout(0)},
                                    {PairSwapped(d.data() + 256, 256), 8, Compute256Layout(3)}};
       }},
      {"MakeECC x8", true, Bytes(3, 0), [](const Bytes& d) { return std::vector<Stream>{{d, 9, HiFfsLayout(1)}}; }},
      {"MakeECC x16", true, Bytes(3, 0), [](const Bytes& d) { return std::vector<Stream>{{d, 9, HiFfsLayout(2)}}; }},
      {"ECC_Hamming_3BYTE x8", false, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 9, MotorolaLayout()}}; }},
      {"ECC_Hamming_3BYTE x16", false, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{PairSwapped(d.data(), 512), 9, MotorolaLayout()}}; }},
      {"ECC_GenM", true, Bytes(3, 0),
       [](const Bytes& d) {
         return std::vector<Stream>{{PairSwapped(d.data(), 512), 9, PairLayout({7, 6, 5, 4, 11, 10, 9, 8, 3, 2, 1, 0})}};
       }},
      {"ECC_GenM sector", true, Bytes(3, 0),
       [](const Bytes& d) {
         return std::vector<Stream>{{PairSwapped(d.data(), 512), 9, PairLayout({7, 6, 5, 4, 11, 10, 9, 8, 3, 2, 1, 0})}};
       }},
      // E (clear parities of address bits 0..11) in bytes 3 and 2, O (set) in bytes 1 and 0.
      {"MECC ComputeECC_V1", true, {0xF0, 0, 0xF0, 0},
       [](const Bytes& d) {
         std::vector<HammingBit> l;
         for (int j = 0; j < 12; ++j) {
           // The same numbering as ClearName, with the set name reached as clear + 1, so CP must
           // give consecutive names for consecutive arguments. The inverted code puts 4 constant
           // ones above each 12-bit half, in bytes 0 and 2.
           const int clear = j < 3 ? CP(2 * j) : 2 * (j - 3);
           l.push_back({j < 8 ? 3 : 2, j % 8, clear});
           l.push_back({j < 8 ? 1 : 0, j % 8, clear + 1});
         }
         return std::vector<Stream>{{d, 9, l}};
       }},
      {"PIA GetECC", true, {0, 0, 0, 0xF0},
       [](const Bytes& d) {
         // These twelve pairs fill the first three bytes. The fourth is overwritten as a whole by
         // `extra`, which runs after the layout: A0 for an odd number of set data bits and F0 for
         // an even one.
         return std::vector<Stream>{{d, 9, PairLayout({6, 5, 4, 3, 10, 9, 8, 7, 2, 1, 0, 11})}};
       },
       [](const Bytes& d, Bytes& code) { code[3] = TotalParity(d) ? 0xA0 : 0xF0; }},
      {"ADI-XSR GetECC x8", true, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 9, PairLayout({8, 7, 6, 5, 0, 11, 10, 9, 4, 3, 2, 1})}}; }},
      {"ADI-XSR GetECC x16", true, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 9, PairLayout({9, 8, 7, 6, 1, 0, 11, 10, 5, 4, 3, 2})}}; }},
      {"UpdateECCLargeBlk", false, WspSpare({}),
       [](const Bytes& d) {
         std::vector<Stream> st;
         // Each 256-byte chunk has its own slot and its own parities, so the page can survive one
         // wrong bit in each of its eight chunks.
         for (int j = 0; j < 8; ++j) st.push_back({Bytes(d.begin() + 256 * j, d.begin() + 256 * (j + 1)), 8, WspLayout(j)});
         return st;
       }},
      {"HYUNDAI Calculate_ECC", true, Bytes(3, 0),
       [](const Bytes& d) { return std::vector<Stream>{{d, 9, SmartMediaLayout()}}; }},
      {"Lexmark ECC", false, Bytes(4, 0),
       [](const Bytes& d) { return std::vector<Stream>{{GroupReversed(d), 9, LexmarkLayout()}}; }},
  };
  return m;
}

// The code a model predicts for d.
Bytes ModelCode(const LayoutModel& m, const Bytes& d) {
  // Starting from the constants means that bits no layout names keep their prescribed value.
  // Parity bits are then replaced one at a time, cleared and set again, so whatever the constant
  // holds at those places does not matter.
  Bytes code = m.constant;
  for (const Stream& s : m.streams(d)) {
    const HammingParity p = HammingReference(s.block.data(), s.a_bits);
    for (const HammingBit& hb : s.layout) {
      const int v = ecc_test::ParityGet(p, hb.parity) ^ (m.inverted ? 1 : 0);
      code[hb.byte] = static_cast<std::uint8_t>((code[hb.byte] & ~(1 << hb.bit)) | v << hb.bit);
    }
  }
  if (m.extra) m.extra(d, code);
  return code;
}

TEST(HammingLayoutModel, EveryCodeMatchesItsLayoutOnRandomBlocks) {
  std::mt19937 rng(11);
  for (const LayoutModel& m : Models()) {
    const Routine& r = RoutineNamed(m.routine);
    // Every code bit is a parity or a constant, each parity placed once.
    std::vector<int> placed(8 * r.out_bytes, 0);
    // The zero block is a dummy here, as the positions do not depend on the data. Counting over
    // all streams together catches two streams that claim the same code bit, which the later write
    // would otherwise hide.
    for (const Stream& s : m.streams(Bytes(r.in_bytes, 0))) {
      for (const HammingBit& hb : s.layout) ++placed[8 * hb.byte + hb.bit];
    }
    for (int n : placed) ASSERT_LE(n, 1) << m.routine;
    const int trials = std::string(m.routine) == "DclEccGenerate" ? 40 : 200;
    for (int trial = 0; trial < trials; ++trial) {
      Bytes data = ecc_test::RandomBytes(r.in_bytes, rng);
      // Trials 1 and 2 replace the random block with all ones and all zeros, the contents of
      // erased and cleared flash. The random bytes are still drawn first, so later trials do not
      // shift.
      if (trial == 1) data.assign(r.in_bytes, 0xFF);
      if (trial == 2) data.assign(r.in_bytes, 0x00);
      ASSERT_EQ(RunRoutine(r, data), ModelCode(m, data)) << m.routine << " trial " << trial;
    }
  }
}

TEST(HammingLayoutModel, FlashFxCodeOverAnyLength) {
  std::mt19937 rng(12);
  const LayoutModel& m = Models().front();
  // The lengths are not tied to a word or sector. The last one, 4,100 bytes, reaches bit address
  // 32,799 and so brings address bit 15 into play, the highest one the 13 line pairs cover.
  for (unsigned length : {1u, 7u, 8u, 9u, 63u, 255u, 257u, 511u, 513u, 1000u, 2048u, 4100u}) {
    const Bytes data = ecc_test::RandomBytes(length, rng);
    const Bytes expected = ModelCode(m, data);
    EXPECT_EQ(Le32(EccFlashFxDcl(data.data(), length)), expected) << "length " << length;
    // The core's own record: the same parities from the word sums.
    const HammingAddressParity a = HammingParities(data.data(), length);
    const HammingParity p = HammingReference(Padded(data, 8192).data(), 13);
    // Sixteen address bits are compared because 8,192 bytes hold 65,536 bits. The upper half of
    // the core's 32-bit words has no counterpart in the layout and is not looked at.
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(static_cast<int>((a.set >> k) & 1), static_cast<int>(ecc_test::ParityGet(p, SetName(k))))
          << "length " << length << " bit " << k;
      EXPECT_EQ(static_cast<int>((a.clear >> k) & 1), static_cast<int>(ecc_test::ParityGet(p, ClearName(k))))
          << "length " << length << " bit " << k;
    }
  }
}

// The HiFFS spare check by its definition, bit by bit.
Bytes SpareCheckModel(const Bytes& s) {
  static constexpr std::uint8_t kCode[16] = {0x07, 0x13, 0x23, 0x31, 0x25, 0x29, 0x0E, 0x16,
                                             0x26, 0x1A, 0x19, 0x38, 0x32, 0x1C, 0x0D, 0x2C};
  std::uint8_t b0 = 0, b1 = 0, zeros = 0;
  // The first two check bytes cover just the first four spare bytes. A set bit j adds kCode[j %
  // 16] to b0 and a half-dependent constant to b1, so bits j and j + 16 cancel in b0 and are told
  // apart by b1.
  for (int j = 0; j < 32; ++j) {
    if (((s[j / 8] >> (j % 8)) & 1) == 0) continue;
    b0 ^= kCode[j % 16];
    b1 ^= j < 16 ? 0x23 : 0x13;
  }
  // The third byte counts zero bits over all six bytes and is stored as it is, not complemented.
  // Six FF bytes give 0 and six zero bytes give 48; with all ones the XORs cancel, so the full
  // answer is FF FF 00.
  for (int i = 0; i < 6; ++i) {
    for (int b = 0; b < 8; ++b) zeros = static_cast<std::uint8_t>(zeros + (((s[i] >> b) & 1) ? 0 : 1));
  }
  return {static_cast<std::uint8_t>(~b0), static_cast<std::uint8_t>(~b1), zeros};
}

TEST(HammingLayoutModel, HiFfsSpareCheckMatchesItsDefinition) {
  const Routine& r = RoutineNamed("ECC_SpareGen");
  EXPECT_EQ(RunRoutine(r, Bytes(6, 0x00)), SpareCheckModel(Bytes(6, 0x00)));
  EXPECT_EQ(RunRoutine(r, Bytes(6, 0x00))[2], 48);
  std::mt19937 rng(13);
  for (int trial = 0; trial < 2000; ++trial) {
    const Bytes s = ecc_test::RandomBytes(6, rng);
    ASSERT_EQ(RunRoutine(r, s), SpareCheckModel(s)) << "trial " << trial;
  }
}

// ---------------------------------------------------------------------------------------------
// Decoder proof: the stored code and the code of the block read back are turned into parities
// through the layout; HammingCheck must correct every single data-bit error at the right place,
// name every single code-bit error, and flag double errors.

HammingParity ParitiesOf(const Bytes& code, const Stream& s, bool inverted) {
  // The way back from ModelCode: the layout that placed the parities picks them out of the code
  // again, and `inverted` undoes the complement. Constant bits are not in the layout and so play
  // no part in decoding.
  return ecc_test::ParityFromCode(code.data(), s.layout, s.a_bits, inverted);
}

// Where sector bit (byte, bit) lands: the stream it belongs to and its place there.
struct Place {
  int stream;
  std::size_t byte;
  int bit;
};

// Must mirror the block rearrangement each model uses. If the two disagree, the decoder still
// reports a corrected error but at a place the proof does not expect.
Place PlaceOf(const std::string& routine, std::size_t byte, int bit) {
  if (routine.rfind("ECC_Monahans_6BYTE", 0) == 0) {
    const int width = routine.back() == '8' ? 1 : 2;
    const std::size_t word = byte / 2;
    // The low half of the word is the even byte for width 1 and the odd byte for width 2. For x16,
    // bit 1 of byte 0 is word bit 9, which lies in stream 1, byte 0, bit 4.
    const bool low = (byte % 2 == 0) == (width == 1);
    const int b = bit + (low ? 0 : 8);
    return {b % 2, word, b / 2};
  }
  if (routine == "ECC_Monahans_2_3BByte") {
    // The half selects the stream, and ^ 1 undoes the pair swap inside it: sector byte 256 is byte
    // 1 of stream 1.
    return {static_cast<int>(byte / 256), (byte % 256) ^ 1, bit};
  }
  if (routine == "ECC_Hamming_3BYTE x16" || routine == "ECC_GenM" || routine == "ECC_GenM sector") {
    return {0, byte ^ 1, bit};
  }
  if (routine == "Lexmark ECC") return {0, byte ^ 3, bit};
  if (routine == "UpdateECCLargeBlk") return {static_cast<int>(byte / 256), byte % 256, bit};
  return {0, byte, bit};
}

void ProveDecoder(const LayoutModel& m, std::mt19937& rng) {
  const Routine& r = RoutineNamed(m.routine);
  const Bytes original = ecc_test::RandomBytes(r.in_bytes, rng);
  const Bytes stored = RunRoutine(r, original);
  const std::vector<Stream> layout = m.streams(original);  // blocks unused, layouts only
  // Recomputes the code of the damaged data with the routine under test, as a reader of the flash
  // would, and compares it with the stored code for one stream. Streams are decoded separately
  // because each is a Hamming code of its own.
  auto check = [&](const Bytes& stored_code, const Bytes& data, int stream) {
    return HammingCheck(ParitiesOf(stored_code, layout[stream], m.inverted),
                        ParitiesOf(RunRoutine(r, data), layout[stream], m.inverted));
  };
  for (std::size_t s = 0; s < layout.size(); ++s) {
    ASSERT_EQ(check(stored, original, static_cast<int>(s)).result, HammingResult::kNoError) << m.routine;
  }

  // Every single data-bit error: corrected at its place in its stream, the other streams clean.
  for (std::size_t byte = 0; byte < r.in_bytes; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes data = original;
      data[byte] ^= static_cast<std::uint8_t>(1 << bit);
      const Place at = PlaceOf(m.routine, byte, bit);
      for (std::size_t s = 0; s < layout.size(); ++s) {
        const ecc_test::HammingOutcome o = check(stored, data, static_cast<int>(s));
        // A data error belongs to one stream. The others must report no error, or a decoder would
        // go on to damage good data.
        if (static_cast<int>(s) != at.stream) {
          ASSERT_EQ(o.result, HammingResult::kNoError) << m.routine << " byte " << byte << " bit " << bit;
          continue;
        }
        ASSERT_EQ(o.result, HammingResult::kCorrected) << m.routine << " byte " << byte << " bit " << bit;
        ASSERT_EQ(o.byte, at.byte) << m.routine << " byte " << byte << " bit " << bit;
        ASSERT_EQ(o.bit, at.bit) << m.routine << " byte " << byte << " bit " << bit;
      }
    }
  }

  // Every single code-bit error: named as the parity it hits.
  for (std::size_t s = 0; s < layout.size(); ++s) {
    // A flipped code bit changes one parity alone, while a data-bit error changes one parity of
    // each pair. That difference lets the decoder blame the code and leave the data as it is.
    for (const HammingBit& hb : layout[s].layout) {
      Bytes damaged = stored;
      damaged[hb.byte] ^= static_cast<std::uint8_t>(1 << hb.bit);
      const ecc_test::HammingOutcome o = check(damaged, original, static_cast<int>(s));
      ASSERT_EQ(o.result, HammingResult::kCodeError) << m.routine << " code byte " << hb.byte << " bit " << hb.bit;
      ASSERT_EQ(o.parity, hb.parity) << m.routine << " code byte " << hb.byte << " bit " << hb.bit;
    }
  }

  // Double errors inside one stream: two data bits, a data bit and a code bit, two code bits.
  const int bits = static_cast<int>(8 * r.in_bytes);
  std::uniform_int_distribution<int> pick(0, bits - 1);
  int doubles = 0;
  // The second limit stops the loop if usable pairs are too rare. With eight streams about one
  // pair in eight is kept, so 3,000 need roughly 24,000 draws; the assertion after the loop
  // catches a shortfall.
  for (int trial = 0; doubles < 3000 && trial < 100000; ++trial) {
    const int a = pick(rng), b = pick(rng);
    const Place pa = PlaceOf(m.routine, a / 8, a % 8), pb = PlaceOf(m.routine, b / 8, b % 8);
    // Flipping the same bit twice is no error at all, and two errors in different streams are two
    // single errors that can both be corrected.
    if (a == b || pa.stream != pb.stream) continue;
    ++doubles;
    Bytes data = original;
    data[a / 8] ^= static_cast<std::uint8_t>(1 << (a % 8));
    data[b / 8] ^= static_cast<std::uint8_t>(1 << (b % 8));
    ASSERT_EQ(check(stored, data, pa.stream).result, HammingResult::kUncorrectable)
        << m.routine << " bits " << a << ", " << b;
  }
  ASSERT_EQ(doubles, 3000) << m.routine;
  for (int trial = 0; trial < 200; ++trial) {
    const int a = pick(rng);
    const Place pa = PlaceOf(m.routine, a / 8, a % 8);
    const std::vector<HammingBit>& code_bits = layout[pa.stream].layout;
    // Walks the code bits in turn while the data bit is random. With 24 parities or fewer in a
    // stream, 200 trials pair each code bit with at least eight data bits.
    const HammingBit& hb = code_bits[static_cast<std::size_t>(trial) % code_bits.size()];
    Bytes data = original, damaged = stored;
    data[a / 8] ^= static_cast<std::uint8_t>(1 << (a % 8));
    damaged[hb.byte] ^= static_cast<std::uint8_t>(1 << hb.bit);
    ASSERT_EQ(check(damaged, data, pa.stream).result, HammingResult::kUncorrectable)
        << m.routine << " bit " << a << " code bit " << hb.byte << "." << hb.bit;
  }
  for (std::size_t s = 0; s < layout.size(); ++s) {
    const std::vector<HammingBit>& code_bits = layout[s].layout;
    for (std::size_t i = 0; i < code_bits.size(); ++i) {
      // All pairs are tried, 276 for a 24-bit layout. They include the clear and set parity of the
      // same address bit, a pattern that could be taken for part of a data error.
      for (std::size_t j = i + 1; j < code_bits.size(); ++j) {
        Bytes damaged = stored;
        damaged[code_bits[i].byte] ^= static_cast<std::uint8_t>(1 << code_bits[i].bit);
        damaged[code_bits[j].byte] ^= static_cast<std::uint8_t>(1 << code_bits[j].bit);
        ASSERT_EQ(check(damaged, original, static_cast<int>(s)).result, HammingResult::kUncorrectable)
            << m.routine << " code bits " << i << ", " << j;
      }
    }
  }
}

TEST(HammingLayoutDecoder, EveryCodeCorrectsSingleErrorsAndFlagsDoubleErrors) {
  std::mt19937 rng(14);
  for (const LayoutModel& m : Models()) {
    if (std::string(m.routine) == "DclEccGenerate") continue;  // its 512-byte form below
    // Names the layout in all failures below it. A failed ASSERT in ProveDecoder leaves just that
    // function, so the loop still goes on to the remaining layouts.
    SCOPED_TRACE(m.routine);
    ProveDecoder(m, rng);
  }
}

// The PIA code's fourth byte carries the total parity: every single error flips it, no double
// error does, so a decoder tells one error from two by it as well.
TEST(HammingLayoutDecoder, PiaTotalParityByte) {
  std::mt19937 rng(16);
  const Routine& r = RoutineNamed("PIA GetECC");
  const Bytes original = ecc_test::RandomBytes(512, rng);
  const std::uint8_t e3 = RunRoutine(r, original)[3];
  std::uniform_int_distribution<int> pick(0, 4095);
  for (int trial = 0; trial < 500; ++trial) {
    const int a = pick(rng), b = pick(rng);
    Bytes data = original;
    data[a / 8] ^= static_cast<std::uint8_t>(1 << (a % 8));
    // The byte is A0 or F0, and 0x50 is the difference of the two, so the expected value holds
    // whichever parity the original block has.
    ASSERT_EQ(RunRoutine(r, data)[3], e3 ^ 0x50) << "bit " << a;
    // A second flip of the same bit would restore the original block instead of making a double
    // error.
    if (a == b) continue;
    data[b / 8] ^= static_cast<std::uint8_t>(1 << (b % 8));
    ASSERT_EQ(RunRoutine(r, data)[3], e3) << "bits " << a << ", " << b;
  }
}

// The FlashFX code of a 512-byte sector keeps LP0..LP17 and the column parities in bits 0..23.
TEST(HammingLayoutDecoder, FlashFxSectorCode) {
  std::vector<HammingBit> l;
  for (const HammingBit& hb : DclLayout()) {
    // Names from 100 up are the column parities, and line parities 0 to 17 are the nine pairs a
    // 512-byte block needs, 24 parities in all. The dropped ones belong to address bits that stay
    // 0 within 512 bytes: their set parity is constant and their clear parity just repeats the
    // parity of the whole sector.
    if (hb.parity >= 100 || hb.parity < 18) l.push_back(hb);
  }
  // A local model with nine line address bits in place of the padded thirteen. It runs the same
  // routine through the same proof, and the lambda holds its own copy of the reduced layout.
  const LayoutModel m{"DclEccGenerate", true, Bytes(4, 0),
                      [l](const Bytes& d) { return std::vector<Stream>{{d, 9, l}}; }};
  std::mt19937 rng(15);
  ProveDecoder(m, rng);
}

}  // namespace
