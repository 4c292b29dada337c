// "Skip_MX31" (134): the socket tables (forward skip, free band, reserved blocks counted back
// from the device end), the program selection, the DPS structure completed per socket, the
// i.MX NFC Hamming ECC with its known answers and a decoder that corrects every single-bit
// error of it, and the checks of the image, the work space and the host's memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/HammingEcc.h"
#include "bbm/skip/BBMgr_Skip_MX31.h"
#include "ecc/ecc_decoders.h"
#include "skip_ecc/skip_ecc_util.h"
#include "support/dps_image.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using ecc_test::CP;
using ecc_test::HammingBit;
using ecc_test::HammingResult;
using skipecc::Bytes;
using skipecc::BytesAt;
using skipecc::Le32;
using skipecc::PutLe32;
using MX31 = BBMgr_Skip_MX31;

constexpr std::uint32_t kId = 134;
constexpr std::uint32_t kPage = 2112;
// One copy is 8 pages of 2,112 bytes, which is also 32 sectors of 528 bytes (512 main and 16
// spare). The tests below step through it in both units.
constexpr std::uint32_t kCopy = 16896;
constexpr std::uint32_t kFreeFirst = 1000;  // D - M - 4 for 1,024 blocks and 20 bad blocks

// The NFC code's bits, low byte first: bits 0-15 the line parities of address bits 1 to 8,
// bits 16-21 the column parities, bits 22-23 those of address bit 0; stored inverted.
std::vector<HammingBit> NfcLayout512() {
  std::vector<HammingBit> l;
  // Parities 0 and 1 belong to address bit 0 and come last in the code, so the line parities start
  // at 2: n = 0 gives byte 0, bit 0, parity 2, and n = 15 gives byte 1, bit 7, parity 17.
  for (int n = 0; n < 16; ++n) l.push_back({n / 8, n % 8, n + 2});
  for (int m = 0; m < 6; ++m) l.push_back({2, m, CP(m)});
  l.push_back({2, 6, 0});
  l.push_back({2, 7, 1});
  return l;
}
// The 10-bit code of three spare bytes: the pair of address bit 1, the columns, address bit 0.
std::vector<HammingBit> NfcLayout3() {
  std::vector<HammingBit> l = {{0, 0, 2}, {0, 1, 3}};
  // The columns fill bits 2 to 7 of the first byte. That leaves two code bits for the second byte,
  // whose upper six bits the ECC test expects to be 0.
  for (int m = 0; m < 6; ++m) l.push_back({(m + 2) / 8, (m + 2) % 8, CP(m)});
  l.push_back({1, 0, 0});
  l.push_back({1, 1, 1});
  return l;
}

// Splits a code low byte first, the order in which it lies in the spare area: 0x6AAAAA with n = 3
// becomes AA AA 6A.
Bytes CodeBytes(std::uint32_t v, int n) {
  Bytes b;
  for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return b;
}

// The image's pages 0 to 7 of logical block D - 4: pattern bytes, the magic and 16 entries
// (all unused unless set).
struct DpsImage : dpsimage::DpsImage {
  explicit DpsImage(std::uint32_t seed = 1) : dpsimage::DpsImage(kCopy, 16, seed) {}
};

// An image file that holds `dps` at logical block `block` (sparse before it).
std::string ImageFile(const DpsImage& dps, std::uint32_t block, std::uint32_t extra_blocks = 4) {
  // The process id keeps test processes that run side by side apart, the counter the files within
  // one process. Removing the file is left to the caller.
  static int serial = 0;
  const std::string path =
      testing::TempDir() + "mx31_image_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".bin";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // Computed in 64 bits because a 32-bit product would wrap from block 31,776 on. Block 1,020
  // starts at 1,020 * 64 * 2,112 = 137,871,360.
  const std::uint64_t at = std::uint64_t{block} * 64 * kPage;
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(dps.bytes.data()), static_cast<std::streamsize>(dps.bytes.size()));
  const std::uint64_t end = at + std::uint64_t{extra_blocks} * 64 * kPage;
  // A single byte at the very end stretches the file over all the extra blocks; the gap behind the
  // structure reads as zeros.
  f.seekp(static_cast<std::streamoff>(end - 1));
  f.put('\0');
  return path;
}

// Holds one bench together with its image file. Build has to run before B(), S() or CopyPage,
// because bench_ is null until then.
class Mx31 : public testing::Test {
 protected:
  void Build(const DpsImage& dps, const SchemeGeometry& g = {}) {
    bench_ = std::make_unique<SchemeBench>(g);
    path_ = ImageFile(dps, g.dev_blocks - 4);
    bench_->Host().SetImageFile(path_);
    ASSERT_TRUE(bench_->Build(kId)) << bench_->ErrorMessage();
  }
  void TearDown() override {
    // The bench goes before its image file does, so nothing in it can still need the path. An
    // empty path means Build never wrote a file.
    bench_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
  }
  SchemeBench& B() { return *bench_; }
  MX31* S() { return dynamic_cast<MX31*>(bench_->Scheme()); }
  // Page `page` of reserved block `block` as handed to socket k.
  const unsigned char* CopyPage(std::uint32_t block, std::uint32_t page, int k) {
    // The window covers block 0 only, so a page of a reserved block cannot come out of it. The
    // pointer leads into the socket's own copy, which is why callers may use it after w is gone.
    bench::Window w = bench_->MakeWindow(0, 1);
    const auto p = bench_->Page(block, page, w.info);
    EXPECT_TRUE(p.has_value());
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return p->data[k];
  }

  std::unique_ptr<SchemeBench> bench_;
  std::string path_;
};

TEST_F(Mx31, TablesAndSelectionWithoutBadBlocks) {
  Build(DpsImage());
  ASSERT_TRUE(B().PowerUp({}));
  // Logical blocks 1,000 to 1,003 still translate although they are not selected for programming
  // below; 1,004 to 1,019 have no physical block and give 0xFFFFFFFF.
  for (std::uint32_t l : {0u, 5u, 999u, 1000u, 1003u, 1020u, 1021u, 1022u, 1023u})
    EXPECT_EQ(B().Translate(l), (PhysBlocks{l, l, l, l})) << l;
  for (std::uint32_t l : {1004u, 1010u, 1019u}) EXPECT_EQ(B().Translate(l)->at(0), 0xFFFFFFFFu) << l;
  for (std::uint32_t blk = 0; blk < 1024; ++blk)
    ASSERT_EQ(B().Host().BlockSelected(1, blk), blk < 1000 || blk >= 1020) << blk;
  EXPECT_EQ(B().Host().ApplyCount(), 1);
  // The counts span the whole device. The 20 blocks of the free band are left out through the
  // selection, not by a smaller count.
  EXPECT_EQ(B().Scheme()->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(B().Scheme()->NumBlocksReadGet(), 1024u);
  for (int k = 0; k < 4; ++k) {
    const unsigned char* p = CopyPage(1020, 0, k);
    // The word at offset 52 is the physical block of logical 1,000 on this socket, the one at 68
    // the number of its bad blocks.
    EXPECT_EQ(Le32(p, 52), 1000u);
    EXPECT_EQ(Le32(p, 68), 0u);
  }
}

TEST_F(Mx31, ReservedBlocksCountBackFromTheDeviceEnd) {
  Build(DpsImage());
  // DUT 1: the last block bad; DUT 2: blocks 1,021 and 1,023; DUT 3: block 5 below the band.
  ASSERT_TRUE(B().PowerUp({{{1023}, {1021, 1023}, {5}, {}}}));
  // Each reserved block takes the next good block downwards. On DUT 2, 1,023 is bad, so logical
  // 1,023 gets 1,022; 1,021 is bad too, so logical 1,022 gets 1,020, then 1,019 and 1,018 follow.
  // DUT 3's bad block 5 shifts the blocks below the band upwards but leaves the reserved ones in
  // place.
  EXPECT_EQ(B().Translate(1023), (PhysBlocks{1022, 1022, 1023, 1023}));
  EXPECT_EQ(B().Translate(1022), (PhysBlocks{1021, 1020, 1022, 1022}));
  EXPECT_EQ(B().Translate(1021), (PhysBlocks{1020, 1019, 1021, 1021}));
  EXPECT_EQ(B().Translate(1020), (PhysBlocks{1019, 1018, 1020, 1020}));
  EXPECT_EQ(B().Translate(5), (PhysBlocks{5, 5, 6, 5}));
  EXPECT_EQ(B().Translate(1003), (PhysBlocks{1003, 1003, 1004, 1003}));
  EXPECT_EQ(Le32(CopyPage(1021, 0, 0), 68), 1u);
  EXPECT_EQ(Le32(CopyPage(1021, 0, 1), 68), 2u);
  EXPECT_EQ(Le32(CopyPage(1021, 0, 2), 52), 1001u);  // logical 1,000 lies on 1,001 there
}

TEST_F(Mx31, DpsEntriesGetEachSocketsPhysicalBlocks) {
  DpsImage dps;
  // Arguments are the entry's index, its kind and its logical block. Kind 255 marks an unused
  // entry; kinds 0, 1 and 2 are all translated.
  dps.Entry(0, 0, 5);
  dps.Entry(1, 255, 77);
  dps.Entry(9, 1, 700);  // past the first sector's spare bytes
  dps.Entry(15, 2, 1023);
  Build(dps);
  ASSERT_TRUE(B().PowerUp({{{3}, {}, {1023}, {}}}));
  struct Want {
    std::uint32_t e0, e9, e15;
  };
  const Want want[4] = {{6, 701, 1023}, {5, 700, 1023}, {5, 700, 1022}, {5, 700, 1023}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const unsigned char* p = CopyPage(1020, 0, k);
    // Entries are 48 bytes long and start at data offset 96, with the kind at +4 and the block at
    // +8. Entry 9 lies at data offset 96 + 9 * 48 = 528, past the 512 main bytes of the first
    // sector, so the 16 spare bytes add up to 544. Entry 15 goes from 816 to 832 the same way.
    EXPECT_EQ(Le32(p, 96 + 8), want[k].e0);
    // DUT 1 has block 3 bad, so a translated 77 would read 78 there.
    EXPECT_EQ(Le32(p, 144 + 8), 77u);  // unused entry keeps the image's word
    EXPECT_EQ(Le32(p, 544 + 8), want[k].e9);
    EXPECT_EQ(Le32(p, 832 + 8), want[k].e15);
    EXPECT_EQ(Le32(p, 96 + 4), 0u);  // kinds are the image's
  }
}

TEST_F(Mx31, CopiesGetAFreshEccOnPagesZeroToTwoOnly) {
  const DpsImage dps(7);
  Build(dps);
  ASSERT_TRUE(B().PowerUp({{{}, {40}, {}, {}}}));
  const auto l512 = NfcLayout512();
  const auto l3 = NfcLayout3();
  for (std::uint32_t blk : {1020u, 1023u}) {
    const unsigned char* copy = CopyPage(blk, 0, 1);
    // Asking for pages 1 to 7 must give addresses inside the same contiguous copy, which lets the
    // sector loop below run from page 0's pointer.
    for (std::uint32_t page = 1; page < 8; ++page) EXPECT_EQ(CopyPage(blk, page, 1), copy + page * kPage);
    for (std::uint32_t s = 0; s < 32; ++s) {
      SCOPED_TRACE(testing::Message() << "block " << blk << " sector " << s);
      const unsigned char* sec = copy + s * 528;
      // Four sectors make a page, so sectors 0 to 11 are pages 0 to 2. From sector 12 on, main and
      // spare bytes must equal the image's.
      if (s >= 12) {
        EXPECT_EQ(BytesAt(sec, 528), Bytes(dps.bytes.begin() + s * 528, dps.bytes.begin() + (s + 1) * 528));
        continue;
      }
      // The main code lies in spare bytes 6 to 8 (518 to 520), the spare code in bytes 9 and 10.
      // The reference is computed over the bytes as handed out, so a code made before the socket's
      // words were filled in would not match.
      const auto main = ecc_test::HammingCheck(ecc_test::ParityFromCode(sec + 518, l512, 9, true),
                                               ecc_test::HammingReference(sec, 9));
      EXPECT_EQ(main.result, HammingResult::kNoError);
      // The spare code covers three bytes, while the reference works on four (two address bits). A
      // zero fourth byte adds nothing to any parity.
      const std::uint8_t spare[4] = {sec[512], sec[513], sec[514], 0};
      const auto code3 = ecc_test::HammingCheck(ecc_test::ParityFromCode(sec + 521, l3, 2, true),
                                                ecc_test::HammingReference(spare, 2));
      EXPECT_EQ(code3.result, HammingResult::kNoError);
      EXPECT_EQ(sec[522] & 0xFC, 0);
    }
  }
  // Every other page is the image's.
  bench::Window w = B().MakeWindow(1020, 1);
  const auto p = B().Page(1020, 8, w.info);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
  // Page 8 begins at 8 * 2,112 = 16,896, the first byte behind the copy, and points straight into
  // the window.
  EXPECT_EQ(p->data[0], w.bytes.data() + 8 * kPage);
}

TEST_F(Mx31, EveryPowerUpStartsFromTheImagesStructure) {
  Build(DpsImage());
  ASSERT_TRUE(B().PowerUp({{{100, 200}, {}, {}, {}}}));
  EXPECT_EQ(Le32(CopyPage(1020, 0, 0), 68), 2u);
  ASSERT_TRUE(B().PowerUp({{{}, {}, {}, {1023}}}));
  // A structure that carried over from the first power-up would still show 2 here, and logical 150
  // would still be moved to 151 by bad block 100.
  EXPECT_EQ(Le32(CopyPage(1020, 0, 0), 68), 0u);
  EXPECT_EQ(Le32(CopyPage(1020, 0, 3), 68), 1u);
  EXPECT_EQ(B().Translate(150)->at(0), 150u);
  EXPECT_EQ(B().Translate(1023)->at(3), 1022u);
}

TEST_F(Mx31, FailedBaseCheckLeavesTablesAsTheyWere) {
  Build(DpsImage());
  ASSERT_TRUE(B().PowerUp({{{7}, {}, {}, {}}}));
  B().Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(B().PowerUp({{{}, {0}, {}, {}}}));  // block 0 bad on DUT 2 ends power-up
  // DUT 1 has no bad block in the refused list, so rebuilt tables would give 7; the 8 comes from
  // the earlier power-up.
  EXPECT_EQ(B().Translate(7)->at(0), 8u);
}

TEST(Mx31Image, StructureRefused) {
  struct Case {
    const char* what;
    std::function<void(DpsImage&)> change;
    std::uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"magic", [](DpsImage& d) { d.bytes[3] = 0x41; }, 40, ""},
      {"entry block past the device", [](DpsImage& d) { d.Entry(4, 0, 1024); }, 553,
       "DPS entry 4 names block 1024, beyond the 1024 device blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new structure for every case, so that one change does not leak into the next. Block 1,024
    // is the first number past the device's last block, 1,023.
    DpsImage dps;
    c.change(dps);
    SchemeBench b;
    const std::string path = ImageFile(dps, 1020);
    b.Host().SetImageFile(path);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    b.Destroy();
    std::remove(path.c_str());
  }
  // An unused entry may hold any block word.
  DpsImage dps;
  dps.Entry(4, 255, 0xFFFFFFFFu);
  SchemeBench b;
  const std::string path = ImageFile(dps, 1020);
  b.Host().SetImageFile(path);
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
  b.Destroy();
  std::remove(path.c_str());
}

TEST(Mx31Resources, ShortImageSmallWorkSpaceAndNoMemory) {
  {
    SchemeBench b;  // the image ends 100 bytes into the structure
    // The structure would start at 1,020 * 64 * 2,112 = 137,871,360, so the image holds just its
    // first 100 bytes.
    b.Host().SetImage(Bytes(1020u * 64 * kPage + 100, 0xFF));
    skipecc::ExpectBuildFails(b, kId, 553u,
                              "Image gives 100 of the 16896 bytes of the DPS structure at image offset 137871360");
  }
  {
    SchemeBench b;
    // One byte less than needed: 84,480 is five times the 16,896 bytes of a copy.
    b.Host().SetWorkSpaceSize(84479);
    skipecc::ExpectBuildFails(b, kId, 545u, "Work space of 84479 bytes too small (84480 needed)");
  }
  skipecc::ExpectAllocRefused(kId, 2, 553u, "Malloc is not successful.");
  skipecc::ExpectBigPagesRefused(kId, "Skip_MX31 needs 2048+64-byte pages (page of 4224 bytes)");
}

TEST_F(Mx31, TablesGoBackToTheHost) {
  Build(DpsImage());
  // Four host buffers are out once Build is done, and destroying the scheme has to hand back every
  // one of them.
  EXPECT_EQ(B().Host().OutstandingBufs(), 4u);
  EXPECT_EQ(skipecc::DebugOf([&] { B().Destroy(); }), "BBMgr_Skip_MX31: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(B().Host().OutstandingBufs(), 0u);
}

TEST(Mx31MarkOffset, OptionOneMovesTheMarkOn2048WordPages) {
  {
    SchemeBench b;
    b.Set(MX31::m_spec_func_BB_marker_offset, 1);
    b.Build(kId);  // no image: Initialize refuses, the constructor has run
    EXPECT_EQ(b.Answers().bb_mark_offset, 48u);
  }
  {
    SchemeBench b;
    b.Set(MX31::m_spec_func_BB_marker_offset, 2);
    b.Build(kId);
    EXPECT_EQ(b.Answers().bb_mark_offset, 0u);
  }
  SchemeGeometry small;
  small.page_size = 512;
  small.spare_size = 16;
  SchemeBench b(small);
  b.Set(MX31::m_spec_func_BB_marker_offset, 1);
  // No image is set here either, so the message is what shows that the setting was refused, not
  // the image.
  EXPECT_FALSE(b.Build(kId));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"BB Marker Offset\"");
}

// ---- the NFC Hamming codes ----

TEST(NfcHamming, KnownAnswers) {
  Bytes one(512, 0), top(512, 0);
  one[1] = 0x01;
  top[511] = 0x80;
  EXPECT_EQ(make_ecc_512byte(Bytes(512, 0xFF).data()), 0xFFFFFF);
  EXPECT_EQ(make_ecc_512byte(Bytes(512, 0x00).data()), 0xFFFFFF);
  // Byte 1, bit 0 has address bit 0 set and everything else clear. Each pair loses the member for
  // the value its bit has: the even one in the line and column pairs (AA, AA and the low six bits
  // of 6A), the odd one in the last pair, which leaves 01 on top. Byte 511, bit 7 has all bits
  // set, so the odd members go: 55 55 55.
  EXPECT_EQ(CodeBytes(make_ecc_512byte(one.data()), 3), (Bytes{0xAA, 0xAA, 0x6A}));
  EXPECT_EQ(CodeBytes(make_ecc_512byte(top.data()), 3), (Bytes{0x55, 0x55, 0x55}));
  const std::uint8_t ff[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(make_ecc_3byte(ff), 0x3FF);
  EXPECT_EQ(CodeBytes(make_ecc_3byte(ff), 2), (Bytes{0xFF, 0x03}));
  int bits[9];
  parity_code(0xB1, bits);
  // Elements 0 to 7 are the byte's bits, low first, and element 8 is their parity: 0xB1 has four
  // ones, which gives 0, and 0x01 has one, which gives 1.
  EXPECT_EQ(std::vector<int>(bits, bits + 9), (std::vector<int>{1, 0, 0, 0, 1, 1, 0, 1, 0}));
  parity_code(0x01, bits);
  EXPECT_EQ(bits[8], 1);
}

TEST(NfcHamming, DecoderCorrectsEverySingleBitErrorOfTheSectorCode) {
  std::mt19937 rng(134);
  const Bytes data = ecc_test::RandomBytes(512, rng);
  const Bytes code = CodeBytes(make_ecc_512byte(data.data()), 3);
  const auto layout = NfcLayout512();
  const auto stored = ecc_test::ParityFromCode(code.data(), layout, 9, true);
  // A wrong data bit changes one parity in each of the 12 pairs (9 address bits, 3 column bits),
  // and the changed members spell out its byte and bit. All 4,096 positions are tried.
  for (std::size_t byte = 0; byte < 512; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes read = data;
      read[byte] ^= static_cast<std::uint8_t>(1 << bit);
      const auto out = ecc_test::HammingCheck(stored, ecc_test::HammingReference(read.data(), 9));
      ASSERT_EQ(out.result, HammingResult::kCorrected) << byte << "." << bit;
      ASSERT_EQ(out.byte, byte);
      ASSERT_EQ(out.bit, bit);
      read[out.byte] ^= static_cast<std::uint8_t>(1 << out.bit);
      ASSERT_EQ(CodeBytes(make_ecc_512byte(read.data()), 3), code);
    }
  }
  // A wrong bit in the code itself changes a single parity, so the decoder must report a code
  // error and name that parity instead of touching the data.
  for (const HammingBit& hb : layout) {
    Bytes bad = code;
    bad[hb.byte] ^= static_cast<std::uint8_t>(1 << hb.bit);
    const auto out = ecc_test::HammingCheck(ecc_test::ParityFromCode(bad.data(), layout, 9, true),
                                            ecc_test::HammingReference(data.data(), 9));
    EXPECT_EQ(out.result, HammingResult::kCodeError);
    EXPECT_EQ(out.parity, hb.parity);
  }
}

TEST(NfcHamming, DecoderCorrectsEverySingleBitErrorOfTheSpareCode) {
  std::mt19937 rng(3);
  const auto layout = NfcLayout3();
  for (int round = 0; round < 8; ++round) {
    std::uint8_t spare[4] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                             static_cast<std::uint8_t>(rng()), 0};
    const Bytes code = CodeBytes(make_ecc_3byte(spare), 2);
    const auto stored = ecc_test::ParityFromCode(code.data(), layout, 2, true);
    // Only the 24 real bits are damaged; the padding byte stays 0. Position n is bit n % 8 of byte
    // n / 8, so 13 is byte 1, bit 5.
    for (int n = 0; n < 24; ++n) {
      std::uint8_t read[4] = {spare[0], spare[1], spare[2], 0};
      read[n / 8] ^= static_cast<std::uint8_t>(1 << (n % 8));
      const auto out = ecc_test::HammingCheck(stored, ecc_test::HammingReference(read, 2));
      ASSERT_EQ(out.result, HammingResult::kCorrected) << n;
      ASSERT_EQ(out.byte * 8 + static_cast<std::size_t>(out.bit), static_cast<std::size_t>(n));
    }
  }
}

}  // namespace
