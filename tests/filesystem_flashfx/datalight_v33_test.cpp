// "Datalight FlashFX Pro 3.3" on the scheme bench: the reserve and selection, each socket's
// header blocks and replacements, the "dBBM5.00" header page byte for byte, the failed searches
// and the sockets whose replacements would leave the free reserve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_Datalight_v33.h"
#include "filesystem_flashfx/flashfx33_ref.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

constexpr long kId = 206;
using flashfx33ref::Bytes;
using flashfx33ref::kHeaderBlock;
using host::FailRecord;

// Call it only after a successful Build. The cast yields null if the bench built another scheme
// class; the bench keeps ownership, so the pointer must not be used after Destroy.
FlashFx33Layout* Layout(bench::SchemeBench& b) { return dynamic_cast<FlashFx33Layout*>(b.Scheme()); }

// Page `page` of logical block `block` for socket s, as the scheme delivers it.
Bytes PageFor(bench::SchemeBench& b, std::uint32_t block, std::uint32_t page, int s, bench::Window& w) {
  const auto pd = b.Page(block, page, w.info);
  // An undelivered page comes back as an empty vector, which cannot equal an expected page, so the
  // comparison in the caller fails instead of reading through a missing result.
  if (!pd) return {};
  return Bytes(pd->data[s], pd->data[s] + b.PageBytes());
}

// The expected header page: the model's main area, the image page's spare.
Bytes ExpectedHeaderPage(const bench::SchemeBench& b, const flashfx33ref::Header& h, const bench::Window& w,
                         std::uint32_t page, std::uint32_t main = 2048) {
  Bytes want = flashfx33ref::MainArea(flashfx33ref::HeaderBytes(h), page, main);
  // The offset counts from the window's start, so the window has to begin at the header block.
  // With page 0 the spare is taken from bytes `main` up to b.PageBytes().
  const std::size_t at = std::size_t{page} * b.PageBytes();
  want.insert(want.end(), w.bytes.begin() + at + main, w.bytes.begin() + at + b.PageBytes());
  return want;
}

TEST(DatalightV33, DefaultsOnThisDevice) {
  bench::SchemeBench b;
  // The debug text accumulates, so it is emptied before each step whose output is checked.
  ose::sim::debug_clear();
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  // 0x18 is 24 replaceable bad blocks; 0x1A is 26, those 24 plus the two header blocks.
  EXPECT_NE(ose::sim::debug_text().find("m_blk_bad_max = 0x18 m_ReservedAreaBlocks = 0x1A\nSerial Number = 0x0\n"),
            std::string::npos);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1024u);
  FlashFx33Layout* l = Layout(b);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->m_blk_bad_max, 24u);
  EXPECT_EQ(l->m_ReservedAreaBlocks, 26u);
  // 48 fixed bytes and one 4-byte entry for each of the 26 reserved blocks: 48 + 4 * 26 = 152.
  EXPECT_EQ(l->m_hdr_size, 152u);
  // Must hold before the next check, which steps back two from the end of the log.
  ASSERT_GE(b.Log().size(), 2u);
  EXPECT_EQ(std::vector<std::string>(b.Log().end() - 2, b.Log().end()),
            (std::vector<std::string>{
                         "Please note the blocks from #1000 to #1023 of data file will be truncated as this is bad "
                         "block reserved area!\n",
                         "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"}));
  // Blocks 1,000 to 1,023 leave the selection except H = 1,022.
  for (std::uint32_t blk = 990; blk < 1024; ++blk)
    EXPECT_EQ(b.Host().BlockSelected(1, blk), blk < 1000 || blk == 1022) << blk;

  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_TRUE(b.Fails().empty());
  ose::sim::debug_clear();
  EXPECT_EQ(b.Translate(1022), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
  EXPECT_EQ(ose::sim::debug_text(), "HEADER was programmed to phical block for [0~3]: #1022, #1022, #1022, #1022\n");
  EXPECT_EQ(b.Translate(7), (bench::PhysBlocks{7, 7, 7, 7}));

  // Page 0 of H byte for byte: the header, 0xFF to the main area's end, the image's spare.
  bench::Window w = b.MakeWindow(1022, 1);
  const auto pd = b.Page(1022, 0, w.info);
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes page0(pd->data[0], pd->data[0] + b.PageBytes());
  // Numbers are stored low byte first: 0xE6, 3 is 0x3E6 = 998, the first block of the reserve,
  // 1,024 - 26. The comparison stops at 44 because bytes 44 to 47 hold the checksum, which is
  // verified separately.
  const Bytes head = {0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30,  // "dBBM5.00"
                      0, 0, 0, 0,       12, 0, 0, 0,       64, 0, 11, 0,  26, 0, 0, 0,
                      0xE6, 3, 0, 0,    26, 0, 0, 0,       1, 0, 0, 0,    0xFF, 3, 0, 0,
                      0, 0, 0, 0};
  EXPECT_EQ(Bytes(page0.begin(), page0.begin() + 44), head);
  auto le32 = [&](std::size_t at) {
    // The top byte is widened before the shift, since a plain byte is promoted to a signed int and
    // a value of 0x80 or more shifted by 24 would reach its sign bit.
    return std::uint32_t{page0[at]} | page0[at + 1] << 8 | page0[at + 2] << 16 | std::uint32_t{page0[at + 3]} << 24;
  };
  // Entries run downward from the device's last block: the one at 48 + 4 * k belongs to block
  // 1,023 - k. A header block's entry is its own number with the kHeaderBlock flag.
  EXPECT_EQ(le32(48), 1023u | kHeaderBlock);
  EXPECT_EQ(le32(52), 1022u | kHeaderBlock);
  // The other 24 entries, offsets 56 to 148, stay FF as none of those blocks is bad or in use.
  for (std::uint32_t at = 56; at < 152; at += 4) EXPECT_EQ(le32(at), 0xFFFFFFFFu) << at;
  Bytes zeroed(page0.begin(), page0.begin() + 152);
  // The checksum covers all 152 header bytes, with its own four bytes counted as zero.
  for (int i = 44; i < 48; ++i) zeroed[i] = 0;
  EXPECT_EQ(le32(44), flashfx33ref::Crc32(zeroed.data(), zeroed.size()));
  EXPECT_EQ(page0, ExpectedHeaderPage(b, {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}}, w, 0));
  // With no bad blocks in any socket the four headers are identical.
  for (int s = 1; s < 4; ++s) EXPECT_EQ(Bytes(pd->data[s], pd->data[s] + b.PageBytes()), page0);

  // Page 1 is the image's own; other blocks too.
  const auto p1 = b.Page(1022, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  // Compares addresses, not contents: an ordinary page is handed on from the window itself,
  // without a copy.
  EXPECT_EQ(p1->data[0], w.bytes.data() + b.PageBytes());

  // Programmed: H into block 1,022, block 1,023 left erased.
  bench::PageStore store(b);
  // Blocks 1,000, 1,021 and 1,023 are asked for but were deselected by Build, so nothing may be
  // stored for them. Block 999 is the last ordinary one, and 1,022 is kept in the selection to
  // carry the header.
  ASSERT_TRUE(b.ProgramBlocks(store, {999, 1000, 1021, 1022, 1023}, 2));
  EXPECT_TRUE(store.Has(0, 999, 0));
  EXPECT_TRUE(store.Has(3, 1022, 0));
  EXPECT_EQ(store.Get(3, 1022, 0), page0);
  for (std::uint32_t blk : {1000u, 1021u, 1023u}) EXPECT_FALSE(store.Has(0, blk, 0)) << blk;

  ose::sim::debug_clear();
  b.Destroy();
  // The derived destructor reports before its base, and nothing else may be printed.
  EXPECT_EQ(ose::sim::debug_text(), "BBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n");
}

TEST(DatalightV33, HeaderBlocksAndReplacementsPerSocket) {
  // In `entry`, a block's own number marks it as bad, its own number with the flag marks a header
  // block, and another number is the block it replaces. Blocks not listed are expected as FF.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;                 // DUT 2's bad blocks
    std::uint32_t upper, lower;                     // its header blocks
    std::map<std::uint32_t, std::uint32_t> moved;   // logical -> physical, where they differ
    std::map<std::uint32_t, std::uint32_t> entry;   // the header's entries by block
  };
  // Replacements are handed out downward from just below the lower header block, in rising order
  // of the bad blocks. With 5 and 1,021 bad the header blocks stay 1,023 and 1,022; 1,021 is
  // skipped and names itself, so 5 goes to 1,020.
  const Case cases[] = {
      {"none", {}, 1023, 1022, {}, {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}},
      {"1,023 bad: it names itself", {1023}, 1022, 1021, {{1022, 1021}},
       {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}}},
      {"7 and 20 replaced from below the header blocks", {7, 20}, 1023, 1022, {{7, 1021}, {20, 1020}},
       {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 7}, {1020, 20}}},
      {"1,022 and 1,023 bad: lowered twice", {1022, 1023}, 1021, 1020, {{1022, 1020}},
       {{1023, 1023}, {1022, 1022}, {1021, 1021 | kHeaderBlock}, {1020, 1020 | kHeaderBlock}}},
      {"1,022 bad: H goes to 1,021", {1022}, 1023, 1021, {{1022, 1021}},
       {{1023, 1023 | kHeaderBlock}, {1022, 1022}, {1021, 1021 | kHeaderBlock}}},
      {"a reserved block bad and a user block", {5, 1021}, 1023, 1022, {{5, 1020}},
       {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 1021}, {1020, 5}}},
      {"block 1,000 is replaced, 1,001 names itself", {1000, 1001}, 1023, 1022, {{1000, 1021}},
       {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 1000}, {1001, 1001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    // The inner lists are the sockets in order, so the second one is DUT 2, index 1 in every check
    // below. Socket 0 has no bad blocks and serves as the control.
    ASSERT_TRUE(b.PowerUp({{{}, c.bad, {}, {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Fails().empty());
    FlashFx33Layout* l = Layout(b);
    EXPECT_EQ(l->m_HeaderPhyBlockNext[1], c.upper);
    EXPECT_EQ(l->m_HeaderPhyBlock[1], c.lower);
    EXPECT_EQ(l->m_HeaderPhyBlock[0], 1022u);
    for (std::uint32_t logical : {0u, 5u, 7u, 20u, 999u, 1000u, 1022u}) {
      const auto it = c.moved.find(logical);
      const auto t = b.Translate(logical);
      ASSERT_TRUE(t);
      // Logical 1,022 is listed in `moved` whenever the lower header block differs from it,
      // because that logical block always lands on the socket's lower header block.
      EXPECT_EQ((*t)[1], it == c.moved.end() ? logical : it->second) << logical;
      EXPECT_EQ((*t)[0], logical) << logical;
    }
    bench::Window w = b.MakeWindow(1022, 1);
    // The page is read through logical 1,022, which is programmed into the lower header block, yet
    // the header names the upper one.
    EXPECT_EQ(PageFor(b, 1022, 0, 1, w), ExpectedHeaderPage(b, {.named = c.upper, .entry = c.entry}, w, 0));
    EXPECT_EQ(PageFor(b, 1022, 0, 0, w),
              ExpectedHeaderPage(b, {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}}, w, 0));
  }
}

// Blocks lo..hi.
std::vector<std::uint32_t> Blocks(std::uint32_t lo, std::uint32_t hi) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t x = lo; x <= hi; ++x) v.push_back(x);
  return v;
}

TEST(DatalightV33, FailedHeaderSearches) {
  // DUT 3: 1,001 to 1,023 bad, the upper search falls to 1,000; DUT 1: 1,000 to 1,022 bad, the
  // lower search falls below 1,000.
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    // Socket 0 keeps 1,023 as its upper block, but its lower search passes 1,022 to 1,000 and ends
    // at 999. Socket 2 finds its upper block only at 1,000, which already counts as failed
    // although that block is good.
    ASSERT_TRUE(b.PowerUp({{Blocks(1000, 1022), {}, Blocks(1001, 1023), {}}})) << b.ErrorMessage();
    EXPECT_TRUE(b.Logged("FAILED to found m_HeaderPhyBlock at dut0"));
    EXPECT_TRUE(b.Logged("FAILED to found m_HeaderPhyBlockNext at dut2"));
    EXPECT_FALSE(b.Logged("FAILED to found m_HeaderPhyBlockNext at dut0"));
    EXPECT_FALSE(b.Logged("FAILED to found m_HeaderPhyBlock at dut2"));
    // One record per failing socket, in socket order, with the socket as a bit: 0x1 for socket 0,
    // 0x4 for socket 2. Socket 2 gives one record although its lower block, 999, is also below
    // 1,000.
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}, {AlgorithmTypes::READ, 0x4, 0, 1}}));
    FlashFx33Layout* l = Layout(b);
    EXPECT_EQ(l->m_HeaderPhyBlockNext[0], 1023u);
    EXPECT_EQ(l->m_HeaderPhyBlock[0], 999u);
    EXPECT_EQ(l->m_HeaderPhyBlockNext[2], 1000u);
    EXPECT_EQ(l->m_HeaderPhyBlock[2], 999u);
    // The layout goes on with the results as far as the searches got.
    EXPECT_EQ(l->m_HeaderPhyBlock[1], 1022u);
    // Without a stop policy the failures are reported and power-up still succeeds.
    EXPECT_FALSE(b.StopAsked());
  }
  {
    // A stop answer ends the notification at the first failure.
    bench::SchemeBench stop;
    ASSERT_TRUE(stop.Build(kId));
    stop.Host().SetFailPolicy(host::FailPolicy::Stop);
    // Sockets 2 and 3 both fail, but the host's answer to socket 2 ends the run, so PowerUp
    // returns false with code 553 and socket 3 is neither logged nor recorded.
    EXPECT_FALSE(stop.PowerUp({{{}, {}, Blocks(1001, 1023), Blocks(1000, 1022)}}));
    EXPECT_TRUE(stop.StopAsked());
    EXPECT_EQ(stop.ErrorCode(), 553u);
    EXPECT_EQ(stop.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_FALSE(stop.Logged("FAILED to found m_HeaderPhyBlock at dut3"));
  }
}

TEST(DatalightV33, ReplacementsStayInTheFreeReserve) {
  // 22 main-area bad blocks take 1,021 down to 1,000; a 23rd would take 999, which the host
  // programs from the image.
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, Blocks(1, 22)}}));
    EXPECT_TRUE(b.Fails().empty());
    // The k-th bad block goes to 1,022 - k: the first to 1,021, the 22nd to 1,000, the last block
    // the host does not program from the image.
    EXPECT_EQ((*b.Translate(22))[3], 1000u);
    EXPECT_EQ((*b.Translate(1))[3], 1021u);
  }
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    // Running out of reserve is reported for the socket but does not fail PowerUp under the
    // default policy.
    ASSERT_TRUE(b.PowerUp({{{}, {}, {}, Blocks(1, 23)}}));
    EXPECT_TRUE(b.Logged("No reserved block left to replace block 23 at dut3"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
    // The header stays as the walk gives it, block 999 replacing 23.
    flashfx33ref::Header h{.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}}};
    // The same walk, 1,022 - k, carried one step further: k = 23 gives 999.
    for (std::uint32_t k = 1; k <= 23; ++k) h.entry[1022 - k] = k;
    bench::Window w = b.MakeWindow(1022, 1);
    EXPECT_EQ(PageFor(b, 1022, 0, 3, w), ExpectedHeaderPage(b, h, w, 0));
  }
  // On a 900-block image 998 and 999 are free reserve; below 998 there is none.
  {
    bench::SchemeGeometry g;
    g.img_blocks = 900;
    bench::SchemeBench b(g);
    ASSERT_TRUE(b.Build(kId));
    std::vector<std::uint32_t> bad = Blocks(1, 22);
    // With 30 and 31 there are 24 bad blocks. The first 22 use 1,021 to 1,000, then 30 takes 999
    // and 31 takes 998; the image ends at 899, so neither is overwritten by it.
    bad.push_back(30);
    bad.push_back(31);
    ASSERT_TRUE(b.PowerUp({{bad, {}, {}, {}}}));
    EXPECT_TRUE(b.Fails().empty());
    EXPECT_EQ((*b.Translate(31))[0], 998u);
    // Keeps blocks 1 to 22 and makes 998 and 999 bad themselves. The reserve down to 1,000 is used
    // up by the 22, and both remaining candidates are bad, so 998 is the first block without a
    // replacement.
    bad.resize(22);
    bad.push_back(998);
    bad.push_back(999);
    // Powers up the same bench again with the list moved to socket 1, hence the mask 0x2.
    ASSERT_TRUE(b.PowerUp({{{}, bad, {}, {}}}));
    EXPECT_TRUE(b.Logged("No reserved block left to replace block 998 at dut1"));
    EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
  }
  // A stop answer ends the notification.
  {
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    b.Host().SetFailPolicy(host::FailPolicy::Stop);
    EXPECT_FALSE(b.PowerUp({{Blocks(1, 23), {}, {}, {}}}));
    EXPECT_TRUE(b.StopAsked());
    EXPECT_EQ(b.Fails().size(), 1u);
  }
}

TEST(DatalightV33, MaxAllowedAndSerial) {
  struct Case {
    const char* name;
    std::uint32_t max_allowed;
    std::uint32_t mx;  // 0: refused
  };
  // The two header blocks come on top of the limit: 1,022 + 2 = 1,024 just fits the device, 1,023
  // + 2 does not and Build refuses it. A value of 1,024 is not refused but leaves the default of
  // 24.
  const Case cases[] = {{"40", 40, 40}, {"1,024 ignored", 1024, 24}, {"1,022 fills the device", 1022, 1022},
                        {"1,023: no room", 1023, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    // Both settings have to be in place before Build, which derives the reserve from them and
    // prints the serial number.
    b.Set("BB: max allowed", c.max_allowed);
    b.Set("Serial Number", 0x12345678);
    ose::sim::debug_clear();
    if (c.mx == 0) {
      EXPECT_FALSE(b.Build(kId));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_NE(b.ErrorMessage().find("BB: max allowed"), std::string::npos) << b.ErrorMessage();
      EXPECT_NE(b.ErrorMessage().find("1023"), std::string::npos) << b.ErrorMessage();
      // A refused build has no layout to look at, so the remaining checks are skipped.
      continue;
    }
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    EXPECT_NE(ose::sim::debug_text().find("Serial Number = 0x12345678\n"), std::string::npos);
    FlashFx33Layout* l = Layout(b);
    EXPECT_EQ(l->m_blk_bad_max, c.mx);
    EXPECT_EQ(l->m_ReservedAreaBlocks, c.mx + 2);
    EXPECT_TRUE(b.Logged("Please note the blocks from #" + std::to_string(1024 - c.mx) +
                         " to #1023 of data file will be truncated as this is bad block reserved area!\n"));
    // Checks both sides of the edge: for a limit of 40, block 984 is out of the selection and 983
    // still in; for 1,022 these are blocks 2 and 1.
    EXPECT_FALSE(b.Host().BlockSelected(1, 1024 - c.mx));
    EXPECT_TRUE(b.Host().BlockSelected(1, 1023 - c.mx));
    ASSERT_TRUE(b.PowerUp({{{}, {3}, {}, {}}}));
    bench::Window w = b.MakeWindow(1022, 1);
    const std::uint32_t r = c.mx + 2;
    // Header pages for a 2,048-byte main area. A limit of 40 gives 48 + 4 * 42 = 216 bytes, one
    // page; 1,022 gives 48 + 4 * 1,024 = 4,144 bytes, so three pages, the last holding 48 bytes.
    const std::uint32_t pages = (48 + 4 * r) / 2048 + 1;
    // Block 3 is the single bad block. It is replaced when it is at most 1,024 - Mx, such as 984
    // for a limit of 40, and takes 1,021, the first block below the header blocks.
    flashfx33ref::Header h{.reserved = r, .serial = 0x12345678,
                           .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 3}}};
    // With Mx = 1,022 only blocks 0 to 2 are replaced; block 3 names itself.
    if (c.mx == 1022) h.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {3, 3}};
    for (std::uint32_t p = 0; p < pages; ++p) EXPECT_EQ(PageFor(b, 1022, p, 1, w), ExpectedHeaderPage(b, h, w, p)) << p;
    // The page after the header's last is the image's own.
    const auto next = b.Page(1022, pages, w.info);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->mode, BadBlockMgr::DATA_MODE_COMMON);
  }
}

TEST(DatalightV33, ShortImage) {
  bench::SchemeGeometry g;
  g.img_blocks = 900;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("WARNNING!!!!Only #900 blocks had been supported by the algo while this chips has #1024 "
                       "blocks, Please note the block#898th within your data file have to be empty, otherwise this "
                       "BBM CANNOT work properly!\n"));
  // The reserve starts at 1,000, beyond the 900-block image, so no block has to be taken out of
  // the selection.
  for (const host::HostCall& c : b.Host().CallsOf({"BlockSelectSet"})) EXPECT_EQ(c.args.back(), 1) << c;
  EXPECT_EQ(b.Answers().prog_blocks, 900u);
  ASSERT_TRUE(b.PowerUp({{{}, {1023}, {}, {}}}));
  // The header travels in the image's last block but one, 900 - 2 = 898, and goes to each socket's
  // lower header block. Socket 1 has 1,023 bad, so its pair is 1,022 and 1,021.
  EXPECT_EQ(b.Translate(898), (bench::PhysBlocks{1022, 1021, 1022, 1022}));
  bench::Window w = b.MakeWindow(898, 1);
  // The entries use the chip's physical block numbers, not the position 898 in the image.
  EXPECT_EQ(PageFor(b, 898, 0, 1, w),
            ExpectedHeaderPage(b, {.named = 1022, .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock},
                                                            {1021, 1021 | kHeaderBlock}}}, w, 0));
}

TEST(DatalightV33, ImageWithoutHeaderBlockRefused) {
  bench::SchemeGeometry one;
  one.img_blocks = 1;
  bench::SchemeBench tiny(one);
  // With one block in the image there is no last block but one to carry the header, so Build
  // fails.
  EXPECT_FALSE(tiny.Build(kId));
  EXPECT_EQ(tiny.ErrorCode(), 553u);
}

TEST(DatalightV33, SixteenBitBusExchangesHeaderPairs) {
  bench::SchemeGeometry g;
  g.data_width = 16;
  // Sizes are in 16-bit words here: 1,024 words are the 2,048 main bytes that ExpectedHeaderPage
  // assumes by default.
  g.page_size = 1024;
  g.spare_size = 32;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {7}, {}}}));
  bench::Window w = b.MakeWindow(1022, 1);
  const Bytes got = PageFor(b, 1022, 0, 2, w);
  Bytes want =
      ExpectedHeaderPage(b, {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 7}}}, w, 0);
  // Only the header's 152 bytes are exchanged, the spare is not; the FF fill would look the same
  // either way. The expected page is complete before the exchange, so its checksum is the one over
  // the unexchanged bytes.
  for (std::size_t i = 0; i + 1 < 152; i += 2) std::swap(want[i], want[i + 1]);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[0], 0x42);  // 'B' of "dB"
  EXPECT_EQ(got[1], 0x64);
}

}  // namespace
