// "MTK Android Nand Writer 6516" (238) and "Skip With ReedSolomonECC" (242): the re-mark block
// on the device's last block, its pages byte for byte, the mark position key, the socket
// whose last image block would fall on the re-mark block, and the layout without that block.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bbm/skip/BBMgr_MTK_Android_NAND_6516.h"
#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"
#include "skip_ecc/skip_ecc_util.h"

namespace {

using bench::PhysBlocks;
using bench::SchemeBench;
using bench::SchemeGeometry;
using host::HostCall;
using skipecc::Bytes;
using skipecc::BytesAt;
using MTK = BBMgr_MTK6516;

constexpr std::uint32_t kId = 238;
constexpr std::uint32_t kRsId = 242;
constexpr std::size_t kPage = 2112;
constexpr std::uint32_t kRemark = 1004;  // logical block of the re-mark block

const std::string kText = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// A text page with the mark byte at `mark_at`.
Bytes TextPage(std::size_t mark_at) {
  Bytes p(kPage, 0xFF);
  std::memcpy(p.data(), kText.c_str(), kText.size() + 1);
  p[mark_at] = 0;
  return p;
}

std::vector<std::uint32_t> Blocks(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}

TEST(Mtk6516, RemarkBlockOnTheLastBlockOfEverySocket) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_EQ(dynamic_cast<MTK*>(b.Scheme())->m_remark_blk, kRemark);
  EXPECT_EQ(b.Answers().prog_blocks, 1005u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1005u);
  EXPECT_TRUE(b.Scheme()->NeedBBMStyleErase());
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}),
            (std::vector<HostCall>{{"BlockSelectSet", {1, 1004, 1}}, {"BlockSelectApply", {}}}));
  ASSERT_TRUE(b.PowerUp({{{3}, {1023}, {}, {}}}));
  EXPECT_EQ(b.Translate(kRemark), (PhysBlocks{1023, 1023, 1023, 1023}));  // bad or not
  EXPECT_EQ(b.Translate(3), (PhysBlocks{4, 3, 3, 3}));
  EXPECT_EQ(b.Translate(1003), (PhysBlocks{1004, 1003, 1003, 1003}));
  EXPECT_FALSE(b.Translate(1023).has_value());  // 1,024 on DUT 1: past the device
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_MTK_Android_NAND_6516");
}

TEST(Mtk6516, PagesOfTheRemarkBlock) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  ASSERT_TRUE(b.PowerUp({{{}, {7, 300}, {}, {}}}));
  bench::Window w = b.MakeWindow(kRemark, 1);
  struct Case {
    std::uint32_t page;
    bool text;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{59, false}, Case{60, true}, Case{61, false},
                        Case{62, true}}) {
    SCOPED_TRACE(c.page);
    const auto page = b.Page(kRemark, c.page, w.info);
    ASSERT_TRUE(page.has_value()) << b.ErrorMessage();
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(BytesAt(page->data[0], kPage), c.text ? TextPage(2096) : Bytes(kPage, 0xFF));
    for (unsigned char* d : page->data) EXPECT_EQ(d, page->data[0]);
  }
  const auto last = b.Page(kRemark, 63, w.info);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  Bytes list(kPage, 0);
  const Bytes head = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01, 0x2C};
  std::copy(head.begin(), head.end(), list.begin());
  EXPECT_EQ(BytesAt(last->data[1], kPage), list);
  EXPECT_EQ(BytesAt(last->data[0], kPage), Bytes(kPage, 0));
  // The host's image is not touched.
  EXPECT_EQ(w.bytes, b.MakeWindow(kRemark, 1).bytes);
}

TEST(Mtk6516, ListPageBeforeTheFirstPowerUpIsTheImagePage) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kId));
  bench::Window w = b.MakeWindow(kRemark, 1);
  const auto last = b.Page(kRemark, 63, w.info);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(last->data[0], w.bytes.data() + 63 * kPage);
}

TEST(Mtk6516, MarkPositionKey) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> value;
    std::size_t mark_at;
  };
  const Case cases[] = {
      {"unset: 24", std::nullopt, 2096},
      {"0x0FFFFFFF stands for 24", 0x0FFFFFFFu, 2096},
      {"5", 5, 2058},
      {"0", 0, 2048},
      {"31, the last spare pair", 31, 2110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    if (c.value) b.Set(MTK::m_spec_func_mark_pos, *c.value);
    ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
    bench::Window w = b.MakeWindow(kRemark, 1);
    const auto page = b.Page(kRemark, 0, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(BytesAt(page->data[0], kPage), TextPage(c.mark_at));
  }
  for (std::uint32_t outside : {32u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(outside);
    SchemeBench b;
    b.Set(MTK::m_spec_func_mark_pos, outside);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Invalid setting for \"BB: mark position\": " + std::to_string(outside) +
                                    " (the mark byte would lie outside the page)");
  }
}

TEST(Mtk6516, TextPageWordsSwappedOnA16BitBus) {
  SchemeGeometry x16;
  x16.page_size = 1024;
  x16.spare_size = 32;
  x16.data_width = 16;
  SchemeBench b(x16);
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(kRemark, 1);
  const auto page = b.Page(kRemark, 1, w.info);
  ASSERT_TRUE(page.has_value());
  Bytes want = TextPage(2096);
  for (std::size_t k = 0; k < 42; k += 2) std::swap(want[k], want[k + 1]);
  EXPECT_EQ(BytesAt(page->data[0], kPage), want);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->data[0]), 8), "ERM-RA K");
}

TEST(Mtk6516, SocketWhoseLastImageBlockFallsOnTheRemarkBlockFails) {
  {
    SchemeBench b;
    ASSERT_TRUE(b.Build(kId));
    // DUT 1: 20 bad blocks below: logical 1,003 lands on block 1,023. DUT 2: 19 below and the
    // last block: logical 1,003 lands on 1,022. DUT 3: 21 bad blocks, failed by the base check.
    std::vector<std::uint32_t> dut2 = Blocks(100, 19);
    dut2.push_back(1023);
    const std::string dbg = skipecc::DebugOf([&] {
      ASSERT_TRUE(b.PowerUp({{Blocks(100, 20), dut2, Blocks(200, 21), {}}}));
    });
    EXPECT_TRUE(b.Logged("Last image block falls on the re-mark block on Skt4"));
    EXPECT_TRUE(b.Logged("To many bad blocks on Skt2, need:22 blocks"));
    EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x4, 0, 1}, {6, 0x1, 0, 1}}));
    EXPECT_TRUE(skipecc::Contains(dbg, "MARK = RE-MARK BAD BLOCK MECHANISM IS ENABLED!!\nm_bSetBBTable = 1\n")) << dbg;
    EXPECT_EQ(b.Translate(1003)->at(1), 1022u);
  }
  // A host that ends the operation on the report ends power-up.
  SchemeBench stop;
  ASSERT_TRUE(stop.Build(kId));
  stop.Host().SetFailPolicy(host::FailPolicy::Stop);
  EXPECT_FALSE(stop.PowerUp({{Blocks(100, 20), {}, {}, {}}}));
  EXPECT_TRUE(stop.StopAsked());
  EXPECT_EQ(stop.ErrorCode(), 553u);
}

TEST(Mtk6516, ImageWithinTheSkipRoomRaisesAtTheRemarkBlock) {
  // The re-mark block is then logical block 1,000, past the image: the page source refuses it.
  SchemeGeometry g;
  g.img_blocks = 1000;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kId));
  EXPECT_EQ(dynamic_cast<MTK*>(b.Scheme())->m_remark_blk, 1000);
  ASSERT_TRUE(b.PowerUp({}));
  EXPECT_EQ(b.Translate(1000), (PhysBlocks{1023, 1023, 1023, 1023}));
  bench::Window w = b.MakeWindow(999, 1);
  EXPECT_FALSE(b.Page(1000, 0, w.info).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST(Mtk6516, RefusalsAndBuffers) {
  skipecc::ExpectBigPagesRefused(kId, "MTK Android Nand Writer 6516 needs 2048+64-byte pages (page of 4096+128 bytes)");
  skipecc::ExpectAllocRefused(kId, 4, std::nullopt, "Malloc is not successful.");
  SchemeBench b;
  const std::string built = skipecc::DebugOf([&] { ASSERT_TRUE(b.Build(kId)); });
  EXPECT_TRUE(skipecc::Contains(built, "BBMgr_MTK6516::Initialize\n"));
  EXPECT_EQ(b.Host().OutstandingBufs(), 6u);
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
}

// ---- "Skip With ReedSolomonECC" ----

TEST(SkipReedSolomon, TheLayoutWithoutTheRemarkBlock) {
  SchemeBench b;
  const std::string built = skipecc::DebugOf([&] { ASSERT_TRUE(b.Build(kRsId)) << b.ErrorMessage(); });
  EXPECT_NE(dynamic_cast<BBMgr_Skip_With_ReedSolomonECC*>(b.Scheme()), nullptr);
  EXPECT_FALSE(skipecc::Contains(built, "Initialize"));
  EXPECT_EQ(b.Answers().prog_blocks, 1005u);  // one logical block beyond the skip room
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1005u);
  EXPECT_FALSE(b.Scheme()->NeedBBMStyleErase());
  EXPECT_TRUE(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}).empty());
  const std::string dbg = skipecc::DebugOf([&] { ASSERT_TRUE(b.PowerUp({{{3}, {}, {}, {}}})); });
  EXPECT_EQ(dbg, "m_bSetBBTable = 1\n");
  EXPECT_EQ(b.Translate(1004), (PhysBlocks{1005, 1004, 1004, 1004}));
  bench::Window w = b.MakeWindow(1003, 2);
  for (std::uint32_t pg : {0u, 63u}) {
    const auto page = b.Page(1004, pg, w.info);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page->data[0], w.bytes.data() + (64 + pg) * kPage);
  }
  EXPECT_EQ(skipecc::DebugOf([&] { b.Destroy(); }), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST(SkipReedSolomon, BlockBeyondTheSkipRoomRunsPastTheDevice) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kRsId));
  ASSERT_TRUE(b.PowerUp({{Blocks(100, 20), {}, {}, {}}}));
  EXPECT_EQ(b.Translate(1003), (PhysBlocks{1023, 1003, 1003, 1003}));
  EXPECT_FALSE(b.Translate(1004).has_value());
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip_With_ReedSolomonECC");
}

}  // namespace
