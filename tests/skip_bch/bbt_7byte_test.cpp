// "Skip BBT With 7ByteECC": the boot and list pages per socket with their 7-byte ECC, and the
// list read back at power-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "bbm/skip/BBMgr_Skip_BBT_with_7ByteECC.h"
#include "ose/ose_sim.h"
#include "skip_bch/bch_layout_check.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 305;
using Bytes = std::vector<std::uint8_t>;
using Scheme = BBMgr_SkipWithBBT7ByteECC;

Bytes Slice(const unsigned char* p, std::size_t at, std::size_t n) { return Bytes(p + at, p + at + n); }

// Expected ECCs come from the scheme's own routine, so comparing with them shows where an ECC lies
// and which bytes it covers. That the value itself is right rests on the known answers and on the
// test that corrects errors.
Bytes Ecc(const unsigned char* p, std::size_t n) {
  Bytes e(7);
  EXPECT_EQ(Scheme::ecc_caculator(p, static_cast<std::uint32_t>(n), e.data()), 0);
  return e;
}

// The bench built and powered up with `bad`, a window over logical blocks 0 to 3.
struct Bench7 {
  // `built` keeps the outcome for the test to assert, as gtest's fatal assertions cannot be used
  // in a constructor. A failed Build skips PowerUp.
  explicit Bench7(const bench::SocketBadBlocks& bad, const bench::SchemeGeometry& g = {}) : b(g) {
    built = b.Build(kId) && b.PowerUp(bad);
    w = b.MakeWindow(0, 4);
  }
  unsigned char* Image(std::uint32_t block, std::uint32_t page) {
    return w.bytes.data() + block * b.BlockBytes() + page * b.PageBytes();
  }
  std::optional<bench::PageData> Page(std::uint32_t block, std::uint32_t page) { return b.Page(block, page, w.info); }
  bench::SchemeBench b;
  bool built = false;
  bench::Window w;
};

TEST(SkipBbt7ByteEcc, EccKnownAnswersAndLength) {
  const Bytes ff(520, 0xFF);
  EXPECT_EQ(Ecc(ff.data(), 520), (Bytes{0x64, 0x04, 0x19, 0xD8, 0xE1, 0x76, 0x30}));
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Ecc(abc, 3), (Bytes{0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}));
  // 520 bytes are still taken. At 521 the call returns -1 and must leave the output alone, which
  // the 0x5A filling makes visible.
  Bytes out(7, 0x5A);
  EXPECT_EQ(Scheme::ecc_caculator(ff.data(), 521, out.data()), -1);
  EXPECT_EQ(out, Bytes(7, 0x5A));
}

TEST(SkipBbt7ByteEcc, BootPagesCarryTheBlocksOfLogicalOneTwoAndThree) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;
    Bytes at514;  // bytes 514..518 on pages 0 to 7
  };
  // Bytes 514 to 516 hold the first page of logical block 1, low byte first, at 64 pages a block:
  // block 1 gives 64 (40 00 00), block 2 gives 128 (80 00 00), block 4 gives 256 (00 01 00). Bytes
  // 517 and 518 are the blocks of logical 2 and 3, which with 1 to 3 bad are 5 and 6.
  const Case cases[] = {
      {"no bad blocks", {}, {0x40, 0x00, 0x00, 0x02, 0x03}},
      {"block 2 bad", {2}, {0x40, 0x00, 0x00, 0x03, 0x04}},
      {"block 1 bad", {1}, {0x80, 0x00, 0x00, 0x03, 0x04}},
      {"blocks 1 to 3 bad", {1, 2, 3}, {0x00, 0x01, 0x00, 0x05, 0x06}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench7 s(bench::SocketBadBlocks{{{}, c.bad, {}, {}}});
    ASSERT_TRUE(s.built) << s.b.ErrorMessage();
    // Pages 7 and 8 are the two sides of the change: up to 7 the page number of logical block 1 is
    // written too, from 8 on just bytes 517 and 518.
    for (std::uint32_t page : {0u, 7u, 8u, 63u}) {
      SCOPED_TRACE(page);
      const auto pd = s.Page(0, page);
      ASSERT_TRUE(pd);
      EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
      const unsigned char* image = s.Image(0, page);
      const unsigned char* p = pd->data[1];
      Bytes expect = c.at514;
      if (page >= 8) std::copy(image + 514, image + 517, expect.begin());  // later pages keep the image's
      EXPECT_EQ(Slice(p, 514, 5), expect);
      EXPECT_EQ(std::memcmp(p, image, 514), 0);
      EXPECT_EQ(p[519], image[519]);
      // The ECC covers bytes 0 to 519 with the block numbers already in, so it has to be worked
      // out after them. It fills 520 to 526, and the image goes on from 527.
      EXPECT_EQ(Slice(p, 520, 7), Ecc(p, 520));
      EXPECT_EQ(std::memcmp(p + 527, image + 527, s.b.PageBytes() - 527), 0);
      EXPECT_EQ(Slice(pd->data[0], 517, 2), (Bytes{0x02, 0x03}));
    }
  }
}

TEST(SkipBbt7ByteEcc, BootPageThatAlreadyCarriesTheBlocksIsTheImagePage) {
  Bench7 s({});
  ASSERT_TRUE(s.built);
  unsigned char* image = s.Image(0, 9);
  // Without bad blocks logical 2 and 3 are blocks 2 and 3, and from page 8 on no other block
  // number is written. The page already fits, so each socket gets a pointer to the image itself,
  // although the mode stays per DUT.
  image[517] = 0x02;
  image[518] = 0x03;
  const auto pd = s.Page(0, 9);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pd->data[i], image);
}

// What block 1 gets depends on the pages built since power-up, so the order of the Page calls here
// must be kept.
TEST(SkipBbt7ByteEcc, BootPagesOfBlockOneTakeTheEccOfBlockZero) {
  Bench7 s({});
  ASSERT_TRUE(s.built);
  // Block 1 built before block 0: its own bytes give its ECC.
  const auto alone = s.Page(1, 3);
  ASSERT_TRUE(alone);
  EXPECT_EQ(Slice(alone->data[0], 520, 7), Ecc(alone->data[0], 520));
  // Once block 0's page is built, block 1's same page takes block 0's ECC, as the target
  // expects of the two copies of the boot pages.
  const auto zero = s.Page(0, 3);
  ASSERT_TRUE(zero);
  const Bytes kept = Slice(zero->data[0], 520, 7);
  const auto one = s.Page(1, 3);
  ASSERT_TRUE(one);
  EXPECT_EQ(Slice(one->data[0], 520, 7), kept);
  EXPECT_NE(Slice(one->data[0], 520, 7), Ecc(one->data[0], 520));  // the images of the two blocks differ
  // A new power-up drops the kept values.
  ASSERT_TRUE(s.b.PowerUp({}));
  const auto again = s.Page(1, 3);
  EXPECT_EQ(Slice(again->data[0], 520, 7), Ecc(again->data[0], 520));
}

TEST(SkipBbt7ByteEcc, ListPages) {
  Bench7 s(bench::SocketBadBlocks{{{7, 300}, {}, {2}, {}}});
  ASSERT_TRUE(s.built);
  const auto two = s.Page(2, 0);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const unsigned char* image = s.Image(2, 0);
  const unsigned char* p = two->data[0];
  EXPECT_EQ(Slice(p, 0, 4), (Bytes{0x07, 0x00, 0x2C, 0x01}));
  // No end mark is written after the last entry: bytes 4 to 513 stay the image's, so a list can
  // end here only if the image has FF FF there.
  EXPECT_EQ(std::memcmp(p + 4, image + 4, 510), 0);
  EXPECT_EQ(Slice(p, 512, 2), Slice(image, 512, 2));
  // Bytes 514 and 515 name the other list block: block 3 here, and block 2 on the page of logical
  // 3.
  EXPECT_EQ(Slice(p, 514, 2), (Bytes{0x03, 0x00}));
  EXPECT_EQ(Slice(p, 520, 7), Ecc(p, 520));
  EXPECT_EQ(std::memcmp(p + 527, image + 527, s.b.PageBytes() - 527), 0);
  // DUT 3: block 2 bad, so logical 2 and 3 are blocks 3 and 4; its list is block 2.
  EXPECT_EQ(Slice(two->data[2], 0, 2), (Bytes{0x02, 0x00}));
  EXPECT_EQ(Slice(two->data[2], 514, 2), (Bytes{0x04, 0x00}));
  const auto three = s.Page(3, 0);
  ASSERT_TRUE(three);
  EXPECT_EQ(Slice(three->data[0], 514, 2), (Bytes{0x02, 0x00}));
  EXPECT_EQ(Slice(three->data[0], 0, 4), (Bytes{0x07, 0x00, 0x2C, 0x01}));
  // Pages other than 0: the image.
  const auto later = s.Page(2, 1);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(later->data[0], s.Image(2, 1));
}

TEST(SkipBbt7ByteEcc, ListPageOfALongListAndItsSecondEcc) {
  bench::SchemeGeometry g;
  g.blk_bad_max = 300;
  std::vector<std::uint32_t> bad;
  for (std::uint32_t b = 10; b < 10 + 2 * 290; b += 2) bad.push_back(b);  // 290 blocks
  Bench7 s(bench::SocketBadBlocks{{bad, {}, {}, {}}}, g);
  ASSERT_TRUE(s.built) << s.b.ErrorMessage();
  const auto pd = s.Page(2, 0);
  ASSERT_TRUE(pd);
  const unsigned char* p = pd->data[0];
  // Entry n is block 10 + 2 x (n - 1), so entry 256 is 520, or 0x0208. The first 256 entries fill
  // bytes 0 to 511; the list then jumps over the marks and the first ECC and goes on at 528.
  EXPECT_EQ(Slice(p, 510, 2), (Bytes{0x08, 0x02}));  // entry 256: block 520
  EXPECT_EQ(Slice(p, 528, 2), (Bytes{0x0A, 0x02}));  // entry 257: block 522
  EXPECT_EQ(Slice(p, 528 + 2 * 33, 2), (Bytes{0x4C, 0x02}));  // entry 290: block 588
  EXPECT_EQ(Slice(p, 528 + 2 * 34, 2), Slice(s.Image(2, 0), 528 + 2 * 34, 2));
  EXPECT_EQ(Slice(p, 520, 7), Ecc(p, 520));
  // The second ECC covers the 512 bytes from 528 to 1039 and lies at 1041 to 1047, which leaves
  // byte 1040 between them.
  EXPECT_EQ(Slice(p, 1041, 7), Ecc(p + 528, 512));

  // DUT 2, without bad blocks: its list page has the first ECC only.
  EXPECT_EQ(Slice(pd->data[1], 1041, 7), Slice(s.Image(2, 0), 1041, 7));
}

TEST(SkipBbt7ByteEcc, PageEccsCorrectFourBitErrors) {
  Bench7 s(bench::SocketBadBlocks{{{7, 300}, {}, {}, {}}});
  ASSERT_TRUE(s.built);
  std::mt19937 rng(305);
  const skipbch::BchCode code{13, BCH_POLY_GF13, 4, ecc_test::BitOrder::kMsbFirst};
  // Block 0 has given just page 0 when block 1 is asked for page 5, so that page has an ECC of its
  // own bytes. With block 0's page 5 built first, the ECC would belong to other data and the check
  // would fail.
  for (auto [block, page] : {std::pair{0u, 0u}, std::pair{1u, 5u}, std::pair{2u, 0u}}) {
    const auto pd = s.Page(block, page);
    ASSERT_TRUE(pd);
    EXPECT_TRUE(skipbch::CorrectsWithinStrength(code, pd->data[0], 520, pd->data[0] + 520, rng, 3))
        << "block " << block << " page " << page;
  }
}

TEST(SkipBbt7ByteEcc, OtherBlocksAreSkippedLinearly) {
  Bench7 s(bench::SocketBadBlocks{{{2, 3, 7}, {}, {}, {}}});
  ASSERT_TRUE(s.built);
  EXPECT_EQ(s.b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(s.b.Answers().bb_style, BBMARK_TABLE);
  // With 2, 3 and 7 bad, the good blocks of DUT 1 run 0, 1, 4, 5, 6, 8, so logical 5 is block 8.
  EXPECT_EQ(*s.b.Translate(5), (bench::PhysBlocks{8, 5, 5, 5}));
  bench::Window w = s.b.MakeWindow(4, 1);
  const auto pd = s.b.Page(4, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(pd->data[0], w.bytes.data());
  // An active socket past the device: 40; a socket out of the job takes no part.
  EXPECT_FALSE(s.b.Translate(1021));
  EXPECT_EQ(s.b.ErrorCode(), 40u);
  s.b.SetActiveDuts(0b1110);
  EXPECT_EQ(*s.b.Translate(1021), (bench::PhysBlocks{0xFFFFFFFF, 1021, 1021, 1021}));
}

TEST(SkipBbt7ByteEcc, InitializeRefusals) {
  struct Case {
    const char* what;
    std::uint32_t page_size, spare_size, blk_bad_max;
    std::uint8_t width;
    std::string message;
  };
  // The last row goes one over the 512 entries: 256 before byte 512 and 256 from byte 528 on.
  const Case cases[] = {
      {"16-bit bus", 1024, 32, 20, 16, "Current only support 8 bit device."},
      {"4,096-byte page", 4096, 128, 20, 8, "Current only support 2048+64 8bit."},
      {"short spare", 2048, 16, 20, 8, "Current only support 2048+64 8bit."},
      {"list longer than its page", 2048, 64, 513, 8,
       "A bad block maximum of 513 exceeds the 512 entries of the list page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bench::SchemeGeometry g;
    g.page_size = c.page_size;
    g.spare_size = c.spare_size;
    g.data_width = c.width;
    g.blk_bad_max = c.blk_bad_max;
    bench::SchemeBench b(g);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_BBT_with_7ByteECC");
  }
  // The texts are compared exactly: the first refusal has no line end, the later ones do.
  for (std::size_t after : {0u, 1u, 2u}) {
    bench::SchemeBench b;
    b.Host().RefuseAllocs(after);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorMessage(), after == 0 ? "Malloc is not successful." : "Malloc is not successful.\n");
  }
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(b.Host().OutstandingBufs(), 9u);
  b.Destroy();
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

// ---- read-back at power-up ----

// Pages of four simulated devices by (block, page), erased where not set; the reader delivers
// them as the engine does, one big-endian 16-bit entry per bus byte.
struct Devices {
  std::array<std::map<std::pair<int, int>, Bytes>, 4> pages;
  std::vector<std::pair<int, int>> asked;
  // The lambda keeps `this`, so the Devices object must outlive the reader and stay where it is.
  // It fills the buffers of all four sockets, active or not.
  bench::SchemeBench::TableReader Reader() {
    return [this](int block, int page, std::array<std::vector<std::uint16_t>, 4>& out) {
      asked.push_back({block, page});
      for (int n = 0; n < 4; ++n) {
        const auto it = pages[n].find({block, page});
        auto* bytes = reinterpret_cast<std::uint8_t*>(out[n].data());
        for (std::size_t k = 0; k < out[n].size(); ++k) {
          // The two bytes are set one by one, so the order does not depend on the machine running
          // the test.
          bytes[2 * k] = 0x00;
          bytes[2 * k + 1] = it == pages[n].end() ? 0xFF : it->second[k];
        }
      }
    };
  }
  // A programmed device: the boot page names list block `list`, whose page holds `bad`.
  void Programmed(int socket, std::uint8_t list, const std::vector<std::uint16_t>& bad) {
    Bytes boot(2112, 0xFF);
    boot[512] = 0xC9;
    boot[517] = list;
    pages[socket][{0, 0}] = boot;
    Bytes p(2112, 0xFF);
    for (std::size_t k = 0; k < bad.size(); ++k) {
      // `k` counts from 0: entry 255 lies at byte 510, entry 256 at 528. The FF filling behind the
      // last entry reads as FFFF and ends the list.
      const std::size_t at = k < 256 ? 2 * k : 528 + 2 * (k - 256);
      p[at] = static_cast<std::uint8_t>(bad[k]);
      p[at + 1] = static_cast<std::uint8_t>(bad[k] >> 8);
    }
    p[512] = 0xBB;
    p[513] = 0xFF;
    pages[socket][{list, 0}] = p;
  }
};

TEST(SkipBbt7ByteEcc, ProgrammedDevicesGiveTheirListsBadBlocks) {
  Devices d;
  d.Programmed(0, 2, {7, 300});
  d.Programmed(1, 3, {2});
  d.Programmed(2, 2, {});
  d.Programmed(3, 9, {1, 5, 1023});
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  const auto map = b.TableScan(d.Reader());
  ASSERT_TRUE(map) << b.ErrorMessage();
  // One read of the boot page serves the four sockets. Then each socket's list block is read in
  // socket order, block 2 twice because DUT 1 and DUT 3 both name it.
  EXPECT_EQ(d.asked, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {3, 0}, {2, 0}, {9, 0}}));
  // One byte a block, with bit n for socket n. DUT 3's empty list still counts as a programmed
  // device and sets no bits.
  std::vector<std::uint8_t> expect(1024, 0);
  expect[7] = expect[300] = 0b0001;
  expect[2] = 0b0010;
  expect[1] = expect[5] = expect[1023] = 0b1000;
  EXPECT_EQ(*map, expect);
}

TEST(SkipBbt7ByteEcc, ListReadBackStopsAtItsEnd) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;  // on the list page after the entries 4, 5
    std::vector<std::uint32_t> listed;
  };
  // 00 04 is block 1024, the first past the device, so the 6 behind it is not taken. The later
  // rows repeat one block to fill the page; the map has one byte a block, so a repeat is listed
  // once.
  const Case cases[] = {
      {"FFFF ends the list", [](Bytes&) {}, {4, 5}},
      {"a block past the device ends it", [](Bytes& p) { p[4] = 0x00, p[5] = 0x04, p[6] = 6, p[7] = 0; }, {4, 5}},
      {"the list goes on at byte 528",
       [](Bytes& p) {
         for (std::size_t k = 4; k < 512; k += 2) p[k] = 9, p[k + 1] = 0;
         p[528] = 11, p[529] = 0;
       },
       {4, 5, 9, 11}},
      {"a list without an end stops with its page",
       [](Bytes& p) {
         // The BB FF mark at byte 512 has to survive, or the page would not count as a list.
         for (std::size_t k = 4; k < p.size(); k += 2)
           if (k < 512 || k >= 528) p[k] = 12, p[k + 1] = 0;
       },
       {4, 5, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devices d;
    d.Programmed(0, 2, {4, 5});
    c.edit(d.pages[0][{2, 0}]);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    // The other three sockets are erased and would count as new devices, and a mix of new and
    // programmed ones ends the power-up.
    b.SetActiveDuts(0b0001);
    const auto map = b.TableScan(d.Reader());
    ASSERT_TRUE(map);
    std::vector<std::uint32_t> listed;
    for (std::uint32_t k = 0; k < map->size(); ++k)
      if ((*map)[k] != 0) listed.push_back(k);
    EXPECT_EQ(listed, c.listed);
  }
}

TEST(SkipBbt7ByteEcc, NewDevicesAndListsThatDontCount) {
  struct Case {
    const char* what;
    std::function<void(Devices&)> setup;
    std::pair<int, int> list_read;  // where socket 0's list was looked for
  };
  // In the last two rows a single wrong mark makes DUT 1 count as new, like the three erased
  // devices. If it still counted as programmed, the mix would raise an error.
  const Case cases[] = {
      {"erased devices", [](Devices&) {}, {2, 0}},
      {"a list page without BB FF",
       [](Devices& d) { d.Programmed(0, 5, {7}), d.pages[0][{5, 0}][513] = 0x00; },
       {5, 0}},
      {"a boot page without C9: the list looked for in block 2",
       [](Devices& d) { d.Programmed(0, 5, {7}), d.pages[0][{0, 0}][512] = 0xC8; }, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devices d;
    c.setup(d);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    EXPECT_FALSE(b.TableScan(d.Reader()));
    EXPECT_FALSE(b.Error());
    ASSERT_GE(d.asked.size(), 2u);
    EXPECT_EQ(d.asked[1], c.list_read);
  }
}

TEST(SkipBbt7ByteEcc, NewAndProgrammedDevicesTogetherEndThePowerUp) {
  Devices d;
  d.Programmed(1, 2, {7});
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  b.SetActiveDuts(0b0011);
  EXPECT_FALSE(b.TableScan(d.Reader()));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Can not put new device and programmed device together!\n");
  EXPECT_TRUE(b.Logged("Can not put new device and programmed device together!\n"));
  // A socket out of the job does not count.
  b.Host().ClearJobError();
  b.SetActiveDuts(0b0010);
  EXPECT_TRUE(b.TableScan(d.Reader()));
}

TEST(SkipBbt7ByteEcc, EachPowerUpReadsOnlyItsOwnDevices) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  b.SetActiveDuts(0b0001);
  Devices first;
  first.Programmed(0, 2, {7});
  ASSERT_TRUE(b.TableScan(first.Reader()));
  Devices second;
  second.Programmed(0, 2, {9});
  const auto map = b.TableScan(second.Reader());
  ASSERT_TRUE(map);
  // Block 7 came from the first scan; a map kept between scans would still show it.
  EXPECT_EQ((*map)[7], 0);
  EXPECT_EQ((*map)[9], 0b0001);
}

TEST(SkipBbt7ByteEcc, ListBlockPastTheDeviceIsRefused) {
  bench::SchemeGeometry g;
  g.dev_blocks = 128;
  g.img_blocks = 128;
  Devices d;
  d.Programmed(0, 200, {7});
  d.Programmed(1, 200, {7});
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  // DUT 2 names the same block but is out of the job, so the error speaks of DUT1 alone.
  b.SetActiveDuts(0b0001);
  EXPECT_FALSE(b.TableScan(d.Reader()));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.ErrorMessage(), "list block 200 named on DUT1 lies past the device (128 blocks)");
  // Out of the job, the same page only makes the default list block.
  b.Host().ClearJobError();
  b.SetActiveDuts(0b0100);
  EXPECT_FALSE(b.TableScan(d.Reader()));
  EXPECT_FALSE(b.Error());
}

}  // namespace
