// The scheme interface: defaults StdNand relies on, the default page source with its window
// checks, the linear skip, the two copy operations, and placement in the aligned pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "frame/LM_Phapi.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;

constexpr std::uint32_t kSkip = 1;
constexpr std::uint32_t kNone = 0;

TEST(SchemeDefaults, AnswersOfTheSlotsNoBaseSchemeOverrides) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kNone));
  BadBlockMgr* s = b.Scheme();
  EXPECT_EQ(b.Answers().bb_mark_offset, 0u);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_DEFAULT);
  EXPECT_FALSE(b.Answers().disturb_blank_check);
  EXPECT_EQ(b.Answers().pre_prog_blocks, 0);

  int counts[4] = {};
  std::uint32_t* lists[4] = {};
  int pages = 0;
  unsigned char page[16] = {};
  EXPECT_EQ(s->GetBlocksToMarkBad(counts, lists, page, &pages), 2);  // nothing to mark
  std::uint32_t block = 77;
  EXPECT_EQ(s->GetPreProgBlock(0, &block), -1);
  EXPECT_EQ(block, 77u);
  EXPECT_EQ(s->FillBadBlocksWithZeros(), 0);
  EXPECT_EQ(s->EraseBadBlockBeforeFillWithZeros(), 0);
  EXPECT_FALSE(s->HasSpecialBBmark());
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  EXPECT_TRUE(s->BB_InitialHandleBBMark());
  int p = 5;
  EXPECT_FALSE(s->BB_MarkQueryPage(0, 0, p, nullptr, nullptr));
  // The high byte holds every socket, so a page-check walk ends at once.
  EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
  EXPECT_EQ(s->BB_MarkGetNumPages(3), 0);
  int tb = 0, tp = 0;
  EXPECT_FALSE(s->BB_TableQueryPage(0, tb, tp));
  EXPECT_FALSE(s->BB_TableAnalyzeResult(0, nullptr));
  EXPECT_EQ(s->BB_TableGetNumPages(), 0);
  std::vector<unsigned char> map(1024, 0);
  EXPECT_FALSE(s->BB_GetBadBlockInfo(map.data()));
  std::uint32_t v = 0;
  EXPECT_EQ(s->GetPIValue(&v, 1), 0);
  EXPECT_EQ(s->QueryExpOnChipECCState(4), 0);
  EXPECT_FALSE(s->NeedBBMStyleErase());
  EXPECT_EQ(s->ErrorBitsAllowedPerPage(1), -1);
  EXPECT_EQ(s->ErrorBitsAllowedPerSector(1), -1);
  EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(1), -1);
  EXPECT_FALSE(s->ReportBackBadBlock(map.data()));
}

TEST(SchemeDefaults, WordsPerPageCountTheSpareOnlyAfterInitialize) {
  SchemeBench b;
  BBMgr_Skip s(1024, 1024, 64, 20, 2048, 64, &b.Host(), 8, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 2048u);
  EXPECT_EQ(s.NumWordsReadPerPageGet(0, 0), 2048u);
  ASSERT_TRUE(b.Run([&] { s.Initialize(); }));
  EXPECT_EQ(s.m_prog_spare, 1u);
  EXPECT_EQ(s.NumWordsProgPerPageGet(5, 9), 2112u);
  EXPECT_EQ(s.NumWordsReadPerPageGet(5, 9), 2112u);
}

TEST(SchemeDefaults, SizesFollowTheBusWidth) {
  struct Case {
    std::uint8_t width;
    std::uint32_t main_bytes, spare_bytes, page_bytes, word;
  };
  for (const Case& c : {Case{8, 2048, 64, 2112, 1}, Case{16, 4096, 128, 4224, 2}}) {
    SchemeBench b;
    BBMgr_Skip s(1024, 1024, 64, 20, 2048, 64, &b.Host(), c.width, 0, 0, 0, 0, 0, 7);
    EXPECT_EQ(s.m_page_sz, 2112u);
    EXPECT_EQ(s.m_mainarea_sz_bytes, c.main_bytes);
    EXPECT_EQ(s.m_spare_sz_bytes, c.spare_bytes);
    EXPECT_EQ(s.m_page_sz_bytes, c.page_bytes);
    EXPECT_EQ(s.m_page_size_bytes, c.page_bytes);
    EXPECT_EQ(s.m_dev_word_size, c.word);
    EXPECT_EQ(s.GetBadBlockMarkOffset(), 7u);
  }
}

// ---- default page source ----

class PageSource : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(b.Build(kSkip)); }
  SchemeBench b;  // 1,004 programmable blocks
};

TEST_F(PageSource, PointsAllSocketsAtThePageInTheWindow) {
  bench::Window w = b.MakeWindow(10, 2);
  auto page = b.Page(11, 3, w.info);
  ASSERT_TRUE(page) << b.ErrorMessage();
  EXPECT_EQ(page->mode, BadBlockMgr::DATA_MODE_COMMON);
  const std::size_t at = (64 + 3) * 2112;
  for (unsigned char* p : page->data) EXPECT_EQ(p, w.bytes.data() + at);
  const std::uint64_t offset = (11ull * 64 + 3) * 2112;
  for (std::uint64_t k : {0ull, 1ull, 2111ull}) EXPECT_EQ(page->data[0][k], SchemeBench::ImageByte(offset + k));
  auto read = b.PageRead(11, 3, w.info);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, page->data[0]);
}

TEST_F(PageSource, RejectsIndicesOutsideTheScheme) {
  bench::Window w = b.MakeWindow(1000, 5);
  struct Case {
    std::uint32_t block, page;
    bool ok;
  };
  for (const Case& c : {Case{1003, 63, true}, Case{1003, 64, false}, Case{1004, 0, false}, Case{0xFFFFFFFF, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
    EXPECT_EQ(b.Page(c.block, c.page, w.info).has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(b.ErrorCode(), 40u);
      EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
      EXPECT_FALSE(b.Error()->has_message);
    }
  }
}

TEST_F(PageSource, WindowMustHoldTheWholePage) {
  bench::Window w = b.MakeWindow(20, 1);
  const std::size_t last_page_end = 64 * 2112 - 1;  // last byte of page 63
  w.info.end_data_p = w.bytes.data() + last_page_end;
  EXPECT_TRUE(b.Page(20, 63, w.info));
  w.info.end_data_p = w.bytes.data() + last_page_end - 1;
  EXPECT_FALSE(b.Page(20, 63, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  // A page of the block before the window, and one behind it.
  w.info.end_data_p = w.bytes.data() + last_page_end;
  EXPECT_FALSE(b.Page(19, 63, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_FALSE(b.Page(21, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

TEST_F(PageSource, ReadBackKeepsThePlainMappingOfASchemeWithItsOwnPages) {
  struct OwnPages : public BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(std::uint32_t, std::uint32_t, DATA_MODE_E& mode, unsigned char* data[4],
                     ImagePageInfo&) override {
      mode = DATA_MODE_PER_DUT;
      for (int i = 0; i < 4; ++i) data[i] = own;
    }
    unsigned char own[4] = {};
  } s(1024, 1024, 64, 20, 2048, 64, &b.Host(), 8, 0, 0, 0, 0, 0, 0);
  bench::Window w = b.MakeWindow(2, 1);
  unsigned char* read = nullptr;
  ASSERT_TRUE(b.Run([&] { s.PageDataGetRead(2, 1, read, w.info); }));
  EXPECT_EQ(read, w.bytes.data() + 2112);
}

TEST(PageSourceLimits, ReadableBlocksBeyondTheProgrammableOnesComeFromTheImage) {
  SchemeGeometry g;
  g.img_blocks = 1100;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kNone));  // 1,024 programmable, 1,100 readable
  bench::Window w = b.MakeWindow(1098, 2);
  EXPECT_TRUE(b.Page(1099, 0, w.info));
  // Past the image: its offset is checked whatever the block counts say.
  bench::Window past = b.MakeWindow(1100, 1);
  EXPECT_FALSE(b.Page(1100, 0, past.info));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

// ---- linear skip ----

struct SkipCase {
  const char* name;
  std::vector<std::uint32_t> bad;
  std::uint32_t logical, start, phys;
};

class LinearSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(LinearSkip, SkipsTheListedBlocksFromTheStart) {
  const SkipCase& c = GetParam();
  SchemeBench b;
  ASSERT_TRUE(b.Build(kSkip));
  ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {}}}));
  auto phys = b.TranslateFrom(c.logical, c.start);
  ASSERT_TRUE(phys) << b.ErrorMessage();
  EXPECT_EQ((*phys)[0], c.phys);
  EXPECT_EQ((*phys)[1], c.logical);  // no bad blocks there
  if (c.start == 0) {
    auto skip = b.Translate(c.logical);
    ASSERT_TRUE(skip);
    EXPECT_EQ((*skip)[0], c.phys);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinearSkip,
    testing::Values(SkipCase{"below_bad_blocks", {3, 4}, 2, 0, 2}, SkipCase{"run_of_two", {3, 4}, 3, 0, 5},
                    // Block 3 lies below the start and is not counted; block 4 is, but only
                    // when the walk reaches it: logical 3 from start 4 stays 3.
                    SkipCase{"start_above_first", {3, 4}, 3, 4, 3}, SkipCase{"start_counts", {3, 4}, 4, 4, 5},
                    SkipCase{"three_bad", {2, 3, 7}, 2, 0, 4}, SkipCase{"chain", {2, 3, 7}, 5, 0, 8},
                    SkipCase{"unsorted", {7, 3, 2}, 5, 0, 8}, SkipCase{"found_later", {4, 11}, 10, 0, 12},
                    SkipCase{"bad_block_zero", {0}, 0, 0, 1}),
    [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

TEST(LinearSkipRange, OnlyActiveSocketsPastTheDeviceRaise) {
  SchemeGeometry g;
  g.dev_blocks = 32;
  g.img_blocks = 32;
  g.blk_bad_max = 4;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(kSkip));
  ASSERT_TRUE(b.PowerUp({{{}, {28, 29, 30, 31}, {}, {}}}));  // DUT 2 has no room above 27
  b.SetActiveDuts(0xD);                                       // DUT 2 out
  auto phys = b.TranslateFrom(28, 0);
  ASSERT_TRUE(phys) << b.ErrorMessage();
  EXPECT_EQ((*phys)[1], 32u);
  EXPECT_EQ((*phys)[0], 28u);
  // The skip scheme's own translation checks every socket.
  EXPECT_FALSE(b.Translate(28));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Skip");

  b.SetActiveDuts(0xF);
  auto again = b.TranslateFrom(29, 0);
  EXPECT_FALSE(again);
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
  EXPECT_FALSE(b.Error()->has_message);
}

// ---- copies ----

class Copies : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(b.Build(kSkip)); }
  bool Swap(unsigned char* src, std::uint32_t bytes, unsigned char* dst, unsigned char bits) {
    return b.Run([&] { b.Scheme()->BBMgr_SwapEndian(src, bytes, dst, bits); });
  }
  bool Flex(unsigned char* dst, unsigned char* src, std::uint32_t words, unsigned char bits) {
    return b.Run([&] { b.Scheme()->BBTable_Flexmemcpy(dst, src, words, bits); });
  }
  SchemeBench b;
};

TEST_F(Copies, SwapEndianOrdersBytesByWidth) {
  struct Case {
    unsigned char bits;
    std::vector<unsigned char> out;
  };
  const std::vector<unsigned char> in = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : {Case{8, {1, 2, 3, 4, 5, 6, 7, 8}}, Case{0, {1, 2, 3, 4, 5, 6, 7, 8}},
                        Case{16, {2, 1, 4, 3, 6, 5, 8, 7}}, Case{32, {4, 3, 2, 1, 8, 7, 6, 5}}}) {
    SCOPED_TRACE(int(c.bits));
    std::vector<unsigned char> src = in, dst(8, 0);
    ASSERT_TRUE(Swap(src.data(), 8, dst.data(), c.bits));
    EXPECT_EQ(dst, c.out);
    EXPECT_EQ(src, in);
    // In place: a null destination.
    ASSERT_TRUE(Swap(src.data(), 8, nullptr, c.bits));
    EXPECT_EQ(src, c.out);
    src = in;
    ASSERT_TRUE(Swap(src.data(), 8, src.data(), c.bits));
    EXPECT_EQ(src, c.out);
  }
}

TEST_F(Copies, SwapEndianOfZeroBytesTakesOnePage) {
  std::vector<unsigned char> src(2112 + 2, 0), dst(2112 + 2, 0xEE);
  for (std::size_t k = 0; k < 2112; ++k) src[k] = static_cast<unsigned char>(k);
  ASSERT_TRUE(Swap(src.data(), 0, dst.data(), 16));
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2111], static_cast<unsigned char>(2110));
  EXPECT_EQ(dst[2112], 0xEE);
}

TEST_F(Copies, SwapEndianRefusesBadParameters) {
  struct Case {
    bool null_src;
    std::uint32_t bytes;
    unsigned char bits;
    const char* msg;
  };
  for (const Case& c : {Case{true, 8, 16, "wrong parameters 1\n"}, Case{false, 7, 16, "wrong parameters A\n"},
                        Case{false, 6, 32, "wrong parameters A\n"}, Case{false, 8, 24, "wrong parameters 2\n"}}) {
    SCOPED_TRACE(c.msg);
    unsigned char buf[8] = {};
    EXPECT_FALSE(Swap(c.null_src ? nullptr : buf, c.bytes, nullptr, c.bits));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
  }
}

TEST_F(Copies, FlexmemcpyTakesTheLowByteOfEachEntryOnAByteBus) {
  unsigned char src[] = {0x00, 0xA1, 0x00, 0xB2, 0x00, 0xC3};
  unsigned char dst[4] = {0, 0, 0, 0xEE};
  ASSERT_TRUE(Flex(dst, src, 3, 8));
  EXPECT_EQ(std::vector<unsigned char>(dst, dst + 4), (std::vector<unsigned char>{0xA1, 0xB2, 0xC3, 0xEE}));
  // Width 0 is the bus width (8 here).
  unsigned char dst0[3] = {};
  ASSERT_TRUE(Flex(dst0, src, 3, 0));
  EXPECT_EQ(dst0[2], 0xC3);
  // 16 bits: the entries as they are.
  unsigned char dst16[6] = {};
  ASSERT_TRUE(Flex(dst16, src, 3, 16));
  EXPECT_EQ(std::memcmp(dst16, src, 6), 0);
}

TEST_F(Copies, FlexmemcpyOfZeroWordsTakesThePageAndSpare) {
  std::vector<unsigned char> src(2 * 2112, 0), dst(2113, 0xEE);
  for (std::size_t k = 0; k < 2112; ++k) src[2 * k + 1] = static_cast<unsigned char>(k * 3);
  ASSERT_TRUE(Flex(dst.data(), src.data(), 0, 8));
  EXPECT_EQ(dst[2111], static_cast<unsigned char>(2111 * 3));
  EXPECT_EQ(dst[2112], 0xEE);
}

TEST_F(Copies, FlexmemcpyRefusesOtherWidths) {
  unsigned char buf[8] = {};
  EXPECT_FALSE(Flex(buf, buf + 4, 2, 32));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "BBTable_Flexmemcpy Error\n");
  EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
}

// ---- placement ----

TEST(SchemePlacement, LivesInThePoolAndDeleteObjGivesItBack) {
  SchemeBench b;
  const std::uint32_t before = LM_Phapi::pKQCurPtrNum;
  ASSERT_TRUE(b.Build(kSkip));
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, before + 1);
  auto* at = reinterpret_cast<std::uint8_t*>(b.Scheme());
  EXPECT_GE(at, LM_Phapi::KqHeapBuff);
  EXPECT_LT(at, LM_Phapi::KqHeapBuff + LM_Phapi::KQ_HEAP_SIZE);
  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, before);
  EXPECT_EQ(ose::sim::debug_text(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST(SchemePlacement, AConstructorThatRaisesGivesItsBufferBack) {
  SchemeGeometry g;
  g.page_size = 512;
  SchemeBench b(g);
  b.Set("Bad Block Marker Offset", 1);
  const std::uint32_t before = LM_Phapi::pKQCurPtrNum;
  EXPECT_FALSE(b.Build(kNone));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, before);
}

TEST(SchemePlacement, AFullPoolFailsTheConstructionThroughTheHost) {
  SchemeBench b;
  ASSERT_TRUE(b.Run([] {
    while (LM_Phapi::pKQCurPtrNum < LM_Phapi::KQ_MAX_ELEMENTS) LM_Phapi::AlignedBufGet(4);
  }));
  EXPECT_FALSE(b.Build(kSkip));
  EXPECT_EQ(b.ErrorCode(), 31u);
  EXPECT_EQ(b.ErrorMessage(), "too many elements allocated");
  EXPECT_EQ(b.Scheme(), nullptr);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, LM_Phapi::KQ_MAX_ELEMENTS);
}

}  // namespace
