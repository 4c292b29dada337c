// L5000 multiple-partition table scheme on the scheme bench: the page stream's BCH parity
// against a bit-serial encoder and a decoder, the signature and table pages, the table block
// walk, the four-consecutive rule, the SMP partitions in blocks, and what Initialize refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/table/BBMgr_L5000_MPF_BBT.h"
#include "ecc/ecc_decoders.h"
#include "frame/AlgorithmTypes.h"
#include "partition/qmp_test_util.h"
#include "support/scheme_bench.h"
#include "table_gxo_l5000/l5000_ref.h"

namespace {

using namespace l5000test;
using bench::SocketBadBlocks;

// Runs the L5000 scheme on a bench with four sockets and checks its parity code, table-block pages
// and block mapping. The code tests call CalculateECC directly, while the others create an L5000,
// Build it, power it up with one bad-block list per socket and then read pages, translations,
// fails and the log. Expected pages come from a separate bit-serial encoder, which is itself
// pinned to literal parities. Selection and refusal tests end after Build.
constexpr long kId = 117;
constexpr std::uint32_t kTableBlock = 1023;
// Start, End and number of data blocks. The last partition ends at 1019 and leaves 1020 to 1023
// free for the table block, so three bad blocks at the top can still be passed over.
const std::vector<qmptest::Part> kParts = {{0, 99, 90}, {100, 499, 380}, {500, 1019, 500}};

// The window is a member because the page data can point into it. A pointer from PageOf is good
// only until the next PageOf or Page call, which replaces the window.
struct L5000 {
  explicit L5000(const bench::SchemeGeometry& g = {}, const std::vector<qmptest::Part>& parts = kParts) : b(g) {
    qmptest::SetPartitions(b, parts, "SMP");
  }
  bool Build() { return b.Build(kId); }
  // Valid only after a successful Build, since the cast does not check what the bench holds.
  BBMgr_L5000_MPF_BBT& l() { return *static_cast<BBMgr_L5000_MPF_BBT*>(b.Scheme()); }
  std::optional<bench::PageData> PageOf(std::uint32_t block, std::uint32_t page) {
    w = b.MakeWindow(block, 1);
    return b.Page(block, page, w.info);
  }
  Bytes Page(std::uint32_t block, std::uint32_t page, int dut) {
    const auto pd = PageOf(block, page);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    if (!pd) return {};
    const unsigned char* p = pd->data[pd->mode == BadBlockMgr::DATA_MODE_PER_DUT ? dut - 1 : 0];
    return p == nullptr ? Bytes() : Bytes(p, p + kPage);
  }
  bench::SchemeBench b;
  bench::Window w;
};

// The code has 52 parity bits, held in 7 bytes with the last four bits 0.
Bytes Parity(const Bytes& d) {
  Bytes out(7);
  BBMgr_L5000_MPF_BBT::CalculateECC(out.data(), d.data(), static_cast<std::uint32_t>(d.size()));
  return out;
}

TEST(L5000Code, KnownParitiesAgainstTheBitSerialEncoder) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes parity;
  };
  // The first 512 bytes of a table page when only block 5 is bad: its entry's second byte, 2 * 5 +
  // 1 = 11, is 3F. The tail below is the last 29 data bytes of a table page, with the marker at
  // 2084 - 2076 = 8.
  Bytes block5(512, 0xFF);
  block5[11] = 0x3F;
  Bytes tail(29, 0xFF);
  tail[8] = tail[9] = 0xBB, tail[10] = tail[11] = 0xAC;
  Bytes sig0(512, 0xFF);
  sig0[3] = 0x00, sig0[28] = sig0[29] = 0xBB, sig0[30] = sig0[31] = 0xAC;
  const Case cases[] = {
      {"01", {0x01}, {0x45, 0x23, 0x04, 0x3A, 0xB8, 0x6A, 0xB0}},
      {"abc", {'a', 'b', 'c'}, {0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}},
      {"512 x FF", Bytes(512, 0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
      {"512 x 00", Bytes(512, 0x00), Bytes(7, 0x00)},
      {"signature sector", sig0, {0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}},
      {"signature tail", Bytes(29, 0xFF), {0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}},
      {"table tail", tail, {0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}},
      {"only block 5 bad", block5, {0x52, 0x50, 0x2C, 0x07, 0x02, 0xAB, 0x70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both encoders are held to the literal parity, so an error common to the two would still be
    // seen.
    EXPECT_EQ(BitSerialParity(c.data), c.parity);
    EXPECT_EQ(Parity(c.data), c.parity);
  }
  std::mt19937 rng(5000);
  // The lengths cover a single byte, the two sizes used in a page (29 and 512), one byte less than
  // a sector and one length above it. The fixed seed makes a failure repeatable.
  for (std::size_t n : {1u, 29u, 511u, 512u, 520u}) {
    const Bytes d = ecc_test::RandomBytes(n, rng);
    EXPECT_EQ(Parity(d), BitSerialParity(d)) << n;
  }
}

TEST(L5000Code, UpToFourBitErrorsAreCorrected) {
  std::mt19937 rng(117);
  // Field GF(2^13) and 4 correctable errors, which agrees with the 4 * 13 = 52 parity bits.
  const ecc_test::BchDecoder dec(13, BCH_POLY_GF13, 4);
  for (std::size_t n : {512u, 29u}) {
    for (int errors = 0; errors <= 4; ++errors) {
      for (int round = 0; round < 4; ++round) {
        const Bytes msg = ecc_test::RandomBytes(n, rng);
        const Bytes parity = Parity(msg);
        std::vector<std::uint8_t> pbits = ecc_test::StreamBits(parity.data(), 7, ecc_test::BitOrder::kMsbFirst);
        // Drops the four padding bits of the seventh byte. They are not part of the code word, and
        // leaving them in would shift it against the decoder's view.
        pbits.resize(52);
        const ecc_test::BitPoly sent =
            ecc_test::CodePoly(ecc_test::StreamBits(msg.data(), n, ecc_test::BitOrder::kMsbFirst), pbits, 52, true);
        ecc_test::BitPoly got = sent;
        ecc_test::FlipRandomBits(got, errors, rng);
        // Decode returns the number of errors it found and repairs the word in place. The count
        // alone could be right with the wrong bits changed, so the word is compared as well.
        ASSERT_EQ(dec.Decode(got), errors) << n << " bytes, " << errors << " errors";
        ASSERT_EQ(got, sent);
      }
    }
  }
}

TEST(L5000Pages, SignatureAndTablePages) {
  L5000 t;
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  // The lists cover no bad block, one, the first entry of a new sector and the last entry of all,
  // and a run of three, which is still below the limit of four.
  const SocketBadBlocks bad = {{{}, {5}, {5, 256, 1023}, {1, 2, 3, 600, 700}}};
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  // Page 0: one signature page for all sockets, in common mode.
  const auto sig = t.PageOf(kTableBlock, 0);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->mode, BadBlockMgr::DATA_MODE_COMMON);
  ASSERT_NE(sig->data[0], nullptr);
  EXPECT_EQ(Bytes(sig->data[0], sig->data[0] + kPage), RefSignaturePage());
  // Page 1: each socket's table.
  for (int dut = 1; dut <= 4; ++dut) EXPECT_EQ(t.Page(kTableBlock, 1, dut), RefTablePage(bad[dut - 1])) << dut;
  const Bytes none = t.Page(kTableBlock, 1, 1);
  // A table page is four groups of 512 data bytes and 7 parity bytes, 519 each, then 29 data bytes
  // and their parity at 2105.
  for (std::uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(Bytes(none.begin() + 519 * k + 512, none.begin() + 519 * k + 519),
              (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  EXPECT_EQ(Bytes(none.begin() + 2105, none.end()), (Bytes{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
  const Bytes five = t.Page(kTableBlock, 1, 2);
  EXPECT_EQ(five[11], 0x3F);
  EXPECT_EQ(Bytes(five.begin() + 512, five.begin() + 519), (Bytes{0x52, 0x50, 0x2C, 0x07, 0x02, 0xAB, 0x70}));
  // Parity of the second group, at 519 + 512. Block 5 is in the first group, so this one keeps its
  // value for all good blocks.
  EXPECT_EQ(Bytes(five.begin() + 1031, five.begin() + 1038), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  const Bytes three = t.Page(kTableBlock, 1, 3);
  // Block 5 is at 11, block 256 opens the second group at 519 + 1 = 520, and block 1023 is at 3 *
  // 519 + 2 * 255 + 1 = 2068.
  for (std::uint32_t off : {11u, 520u, 2068u}) EXPECT_EQ(three[off], 0x3F) << off;
  // Pages 2 to 63 and other blocks are the image's.
  for (std::uint32_t block_page : {2u, 63u}) {
    const auto pd = t.PageOf(kTableBlock, block_page);
    ASSERT_TRUE(pd);
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
    // Comparing the pointer, not the bytes, shows that the image is passed through without a copy.
    EXPECT_EQ(pd->data[0], t.w.bytes.data() + std::size_t{block_page} * kPage);
  }
  const auto other = t.PageOf(1019, 1);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->data[0], t.w.bytes.data() + kPage);
}

TEST(L5000Pages, SixteenBitBusSwapsTheBytePairs) {
  bench::SchemeGeometry g;
  // Sizes count 16-bit words here, so 1024 + 32 words are the same 2048 + 64 bytes.
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  L5000 t(g);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  ASSERT_TRUE(t.b.PowerUp({{{}, {5, 256}, {}, {}}})) << t.b.ErrorMessage();
  EXPECT_EQ(t.Page(kTableBlock, 0, 1), RefSignaturePage(true));
  // The reference computes parity first and swaps the byte pairs afterwards, parity bytes
  // included. Swapping first would give other parities.
  EXPECT_EQ(t.Page(kTableBlock, 1, 2), RefTablePage({5, 256}, true));
  EXPECT_EQ(t.Page(kTableBlock, 1, 2)[10], 0x3F) << "block 5's bad byte moves to offset 10";
  EXPECT_EQ(t.Page(kTableBlock, 1, 1), RefTablePage({}, true));
}

TEST(L5000Mapping, TableBlockAndFourConsecutive) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // DUT 3's
    std::uint32_t table_block;
    std::vector<std::string> log;
    std::size_t fails;
  };
  // The table goes to the highest good block from 1023 down: with 1021 to 1023 bad it is 1020. If
  // 1020 is bad too, the walk ends on 1019, which belongs to partition 3, and the socket is failed
  // for that as well as for the run of four. Two runs of four, as in 10 to 13 and 20 to 23, are
  // still reported once.
  const Case cases[] = {
      {"no bad block", {}, 1023, {}, 0},
      {"1021 to 1023 bad", {1021, 1022, 1023}, 1020, {}, 0},
      {"1022 bad", {1022}, 1023, {}, 0},
      {"1020 to 1023 bad", {1020, 1021, 1022, 1023}, 1019,
       {"There are 4 bad blocks straight on SKT 2 \n", "There is no block for the bad block table on SKT 2. \n"}, 2},
      {"10, 11, 12 and 14", {10, 11, 12, 14}, 1023, {}, 0},
      {"10 to 13", {10, 11, 12, 13, 20, 21, 22, 23}, 1023, {"There are 4 bad blocks straight on SKT 2 \n"}, 1},
      {"a larger step restarts the count", {10, 11, 12, 50, 51, 52, 90}, 1023, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    L5000 t;
    ASSERT_TRUE(t.Build());
    // Removes what Build logged, so the comparison below sees power-up lines only.
    t.b.ClearLog();
    SocketBadBlocks bad{};
    bad[2] = c.bad;
    ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
    std::vector<std::string> log;  // the scheme's lines, after the power-up's bad-block lists
    for (const std::string& line : t.b.Log())
      if (line.rfind("Skt", 0) != 0) log.push_back(line);
    EXPECT_EQ(log, c.log);
    ASSERT_EQ(t.b.Fails().size(), c.fails);
    // Mask 0x4 is DUT 3's bit; the log calls the same socket SKT 2 because it counts down from 4.
    for (const host::FailRecord& f : t.b.Fails()) EXPECT_EQ(f, (host::FailRecord{AlgorithmTypes::READ, 0x4, 0, 1}));
    EXPECT_EQ((*t.b.Translate(kTableBlock))[2], c.table_block);
    // DUT 1 has no bad block and must keep 1023, whatever DUT 3's list does to its own table
    // block.
    EXPECT_EQ((*t.b.Translate(kTableBlock))[0], 1023u);
    for (const auto& [logical, phys] : qmptest::DataPlacement(kParts, c.bad))
      ASSERT_EQ((*t.b.Translate(logical))[2], phys) << logical;
  }
}

// The last data block is 500 + 522 - 1 = 1021. One bad block moves it to 1022 on DUT 1, which is
// still free, and two move it to 1023 on DUT 3, where the table goes. Only DUT 3 is failed. The
// message counts partitions from 0, so partition 3 appears as 2.
TEST(L5000Mapping, DataPushedOntoTheTableBlockFailTheSocket) {
  // Partition 3 [500, 1023] holds 522 data blocks, up to 1021, and room for 2 bad blocks.
  const std::vector<qmptest::Part> parts = {{0, 99, 90}, {100, 499, 380}, {500, 1023, 522}};
  L5000 t({}, parts);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  const SocketBadBlocks bad = {{{600}, {}, {600, 601}, {}}};  // DUT 3's last data block on 1023
  ASSERT_TRUE(t.b.PowerUp(bad)) << t.b.ErrorMessage();
  EXPECT_TRUE(t.b.Logged("Partition 2 data reach the BB table block 1023 on SKT 2 \n"));
  EXPECT_EQ(t.b.Fails(), (std::vector<host::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
  EXPECT_EQ((*t.b.Translate(1021))[0], 1022u);
  EXPECT_EQ((*t.b.Translate(kTableBlock))[0], 1023u);
}

TEST(L5000Mapping, FourConsecutiveEndTheJobWhenTheHostSaysSo) {
  L5000 t;
  ASSERT_TRUE(t.Build());
  // Under this policy a failed socket ends the job, so PowerUp returns false, where the same kind
  // of list passes PowerUp in the mapping test above.
  t.b.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(t.b.PowerUp({{{7, 8, 9, 10}, {}, {}, {}}}));
  EXPECT_TRUE(t.b.StopAsked());
  EXPECT_TRUE(t.b.Logged("There are 4 bad blocks straight on SKT 4 \n"));
}

TEST(L5000Initialize, SelectionAndMarkMap) {
  L5000 t;
  // The mark settings must be in place before Build, because Initialize checks them and makes the
  // map from them.
  t.b.Set("Special BB Mark Valid", 1);
  t.b.Set("Bad Block Marker Offset", 10);
  ASSERT_TRUE(t.Build()) << t.b.ErrorMessage();
  host::SimHost& h = t.b.Host();
  // The data blocks of each partition, such as 100 to 479 for 380 blocks from 100, and the table
  // block 1023. Reserve blocks and the other blocks above 1019 are left out.
  for (std::uint32_t b : {0u, 89u, 100u, 479u, 500u, 999u, 1023u}) EXPECT_TRUE(h.BlockSelected(1, b)) << b;
  for (std::uint32_t b : {90u, 99u, 480u, 1000u, 1019u, 1022u}) EXPECT_FALSE(h.BlockSelected(1, b)) << b;
  bool has = false;
  unsigned short* map = nullptr;
  ASSERT_TRUE(t.b.Run([&] {
    has = t.l().HasSpecialBBmark();
    map = t.l().GetSpecialBBmark();
  }));
  EXPECT_TRUE(has);
  ASSERT_NE(map, nullptr);
  // The map marks page offset 0 and the configured offset 10 with 3, leaves the others 0 and
  // closes with 15 in entry 63. That end entry is why an offset of 63 is refused.
  EXPECT_EQ(map[0], 3);
  EXPECT_EQ(map[10], 3);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[63], 15);
}

TEST(L5000Initialize, RefusedSettings) {
  struct Case {
    const char* what;
    bench::SchemeGeometry g;
    std::vector<qmptest::Part> parts;
    std::vector<std::pair<const char*, std::uint32_t>> keys;
    std::string message;
  };
  // One geometry below and one above 2048 + 64, since the table pages have a fixed layout and
  // larger pages are refused too.
  bench::SchemeGeometry small, large;
  small.page_size = 512;
  small.spare_size = 16;
  large.page_size = 4096;
  large.spare_size = 128;
  const qmptest::Part unused{qmptest::kUnused, qmptest::kUnused, qmptest::kUnused};
  const Case cases[] = {
      {"512-byte pages", small, kParts, {}, "Page size not supported: main area 512 bytes, spare 16 bytes (the table pages need 2048 + 64)."},
      {"4,096-byte pages", large, kParts, {}, "Page size not supported: main area 4096 bytes, spare 128 bytes (the table pages need 2048 + 64)."},
      {"partition 1 unused", {}, {unused, {100, 499, 380}}, {}, "Partition 1 is unused (its Start is 0xFFFFFFFF)."},
      {"overlap", {}, {{0, 99, 90}, {99, 499, 380}}, {},
       "Partition overlap: partition 2 Start 99 is not above partition 1 End 99."},
      {"End beyond the device", {}, {{0, 99, 90}, {100, 1024, 380}}, {}, "Partition End Address exceeds device size."},
      {"mark offset on the end entry", {}, kParts, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
       "Invalid setting for \"Bad Block Marker Offset\": 63 (the mark map takes 0 to 62)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    L5000 t(c.g, c.parts);
    // Extra keys are set after the fixture has written the partitions and before Build reads them.
    for (const auto& [key, value] : c.keys) t.b.Set(key, value);
    EXPECT_FALSE(t.Build());
    EXPECT_EQ(t.b.ErrorCode(), 553u);
    EXPECT_EQ(t.b.ErrorMessage(), c.message);
  }
  {
    // The block ends the fixture's life before the loop below makes its own.
    L5000 missing;  // one scheme at a time: the pool holds one
    missing.b.Host().ClearFeature("SMP Partition 2 Length");
    EXPECT_FALSE(missing.Build());
    EXPECT_EQ(missing.b.ErrorMessage(), "Missing parameter: SMP Partition 2 Length");
    EXPECT_EQ(missing.b.Error()->file, "..\\BBMgr_L5000_MPF_BBT");
  }

  // Every host buffer refused, one at a time, ends Initialize with 553 "Malloc is not successful.".
  for (std::size_t granted = 0;; ++granted) {
    ASSERT_LT(granted, 50u);
    L5000 r;
    // Grants the first requests and refuses the one after them. Each round moves the refusal one
    // request further, until Build finishes without meeting it.
    r.b.Host().RefuseAllocs(granted, 1);
    const bool built = r.Build();
    if (r.b.Host().AllocRefusals() == 0) {
      EXPECT_TRUE(built);
      break;
    }
    EXPECT_FALSE(built) << granted;
    EXPECT_EQ(r.b.ErrorCode(), 553u) << granted;
  }
}

}  // namespace
