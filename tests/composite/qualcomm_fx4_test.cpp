// "Qualcomm V2.1 FlashFXPro 4" (279) on the scheme bench: the partition scheme and the FlashFX
// Pro 4.1 scheme built by id, the host numbering shifted into and out of the FlashFX scheme,
// the tag on its map pages, the selection its own host interface moves up, and the shared
// construction routine's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/CompositeScheme.h"
#include "bbm/filesystem/BBMgr_Datalight_v41.h"
#include "bbm/filesystem/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"
#include "bbm/partition/BBMgr_QualcommMPF_21.h"
#include "frame/LM_Phapi.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kNo = 0xFFFFFFFF;
constexpr std::uint32_t kBlockBytes = (2048 + 64) * 64;
const Bytes kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

struct Part {
  std::uint32_t start, end, length;
};

// The job's partition keys, counted from 0.
void Partitions(bench::SchemeBench& b, const std::vector<Part>& parts, std::uint32_t offset_blocks = 0) {
  b.Set("QMP Max Partitions", static_cast<std::uint32_t>(parts.size()));
  b.Set("QMP Data Offset", offset_blocks * kBlockBytes);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string base = "QMP Partition " + std::to_string(i) + " ";
    b.Set(base + "Start", parts[i].start);
    b.Set(base + "End", parts[i].end);
    b.Set(base + "Length", parts[i].length);
  }
}

// Partitions 0-599 and 600-1,023, offset 0: the FlashFX scheme sees 424 blocks, R = 9, U' = 415,
// its map blocks are the host's 1,015 and 1,016.
const std::vector<Part> kTwo = {{0, 599, 580}, {600, 1023, 424}};

BBMgr_QualcommMPF_21_FX4& Composite(bench::SchemeBench& b) {
  return *dynamic_cast<BBMgr_QualcommMPF_21_FX4*>(b.Scheme());
}

TEST(QualcommFx4, BuildsBothInnerSchemesOverTheirAreas) {
  bench::SchemeBench b;
  Partitions(b, kTwo);
  const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
  b.Host().ClearCalls();
  ASSERT_TRUE(b.Build(279)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4"));
  EXPECT_TRUE(b.Logged("m_FXstartBlock= #600 \n"));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  EXPECT_EQ(b.Answers().prog_blocks, 1017u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1017u);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before + 3);

  auto& c = Composite(b);
  ASSERT_NE(dynamic_cast<BBMgr_QualcommMPF_21*>(c.m_qmpf21_p), nullptr);
  ASSERT_NE(dynamic_cast<BBMgrDatalight_v41*>(c.m_fx41_p), nullptr);
  EXPECT_EQ(c.m_FXstartBlock, 600u);
  EXPECT_EQ(c.m_data_offset_blks, 0u);
  EXPECT_EQ(c.m_qmpf21_p->m_dev_blocks, 1024u);
  EXPECT_EQ(c.m_qmpf21_p->m_api_p, &b.Host());
  EXPECT_EQ(c.m_fx41_p->m_dev_blocks, 424u);
  EXPECT_EQ(c.m_fx41_p->m_img_blocks, 424u);
  EXPECT_EQ(c.m_fx41_p->m_api_p, &c.m_fx_api);

  // The FlashFX scheme's selection of its map blocks 415 and 416 reaches the host as 1,015 and
  // 1,016; the composite selects them again.
  std::vector<host::HostCall> selects;
  for (const auto& call : b.Host().CallsOf({"BlockSelectSet"}))
    if (call.args[2] == 1) selects.push_back(call);
  const std::vector<host::HostCall> want = {{"BlockSelectSet", {1, 1015, 1}},
                                            {"BlockSelectSet", {1, 1016, 1}},
                                            {"BlockSelectSet", {1, 1015, 1}},
                                            {"BlockSelectSet", {1, 1016, 1}}};
  EXPECT_EQ(selects, want);
  EXPECT_TRUE(b.Host().BlockSelected(1, 1015));
  EXPECT_TRUE(b.Host().BlockSelected(1, 1016));

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  const std::string dbg = ose::sim::debug_text();
  const auto outer = dbg.find("BBMgr_QualcommMPF_21_FX4: dtor\n");
  const auto fx = dbg.find("BBMgrDatalight_v41 Destruct()\n");
  const auto qmp = dbg.find("BBMgr_QualcommMPF_21: dtor\n");
  ASSERT_NE(outer, std::string::npos);
  ASSERT_NE(fx, std::string::npos);
  ASSERT_NE(qmp, std::string::npos);
  EXPECT_LT(outer, fx);
  EXPECT_LT(outer, qmp);
}

TEST(QualcommFx4, TranslatesIntoAndOutOfTheFlashFxNumbering) {
  bench::SchemeBench b;
  Partitions(b, kTwo);
  ASSERT_TRUE(b.Build(279)) << b.ErrorMessage();
  // DUT 1: 5 in partition 0, 700 in the FlashFX area; DUT 3: the FlashFX area's top block.
  ASSERT_TRUE(b.PowerUp({{{5, 700}, {}, {1023}, {}}})) << b.ErrorMessage();
  EXPECT_FALSE(b.StopAsked());
  auto& c = Composite(b);

  // The inner lists: 5 with the partition scheme, 700 seen by the FlashFX scheme as its 100.
  EXPECT_EQ(c.m_qmpf21_p->m_bb_listed[0], 1u);
  EXPECT_EQ(c.m_qmpf21_p->m_bb_table_p[0][0].bad_blk_num, 5u);
  EXPECT_EQ(c.m_fx41_p->m_bb_listed[0], 1u);
  EXPECT_EQ(c.m_fx41_p->m_bb_table_p[0][0].bad_blk_num, 100u);
  EXPECT_EQ(c.m_fx41_p->m_bb_table_p[2][0].bad_blk_num, 423u);
  EXPECT_EQ(c.m_bb_listed[0], 2u);

  struct Case {
    std::uint32_t logical;
    bench::PhysBlocks phys;
  };
  const Case cases[] = {
      {4, {4, 4, 4, 4}},
      {5, {6, 5, 5, 5}},          // the partition scheme's skip
      {600, {600, 600, 600, 600}},
      {650, {650, 650, 650, 650}},
      {700, {1021, 700, 700, 700}},  // replaced inside the FlashFX reserve
      {1014, {1014, 1014, 1014, 1014}},
      {1015, {1022, 1022, 1021, 1022}},  // the map blocks
      {1016, {1023, 1023, 1022, 1023}},
  };
  for (const Case& k : cases) {
    const auto phys = b.Translate(k.logical);
    ASSERT_TRUE(phys) << k.logical << ": " << b.ErrorMessage();
    EXPECT_EQ(*phys, k.phys) << k.logical;
  }

  EXPECT_FALSE(b.Translate(1024));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "BlockNumTranslate() blk over range!");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
  EXPECT_EQ(c.QueryExpOnChipECCState(700), 0);
  EXPECT_EQ(c.QueryExpOnChipECCState(1015), 0);
}

TEST(QualcommFx4, MapPagesCarryTheTagOtherPagesTheImage) {
  bench::SchemeBench b;
  Partitions(b, kTwo);
  ASSERT_TRUE(b.Build(279)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{}, {702}, {}, {}}})) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(1000, 17);

  for (std::uint32_t block : {1015u, 1016u}) {
    SCOPED_TRACE(block);
    const auto pd = b.Page(block, 0, w.info);
    ASSERT_TRUE(pd) << b.ErrorMessage();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      const unsigned char* p = pd->data[s];
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Bytes(p + kMain, p + kMain + 8), kTag) << s;
      // The FlashFX map page below: its signature, its copy marker, its sector ECC after the tag.
      EXPECT_EQ(p[0], 0xDB);
      EXPECT_EQ(p[14], block == 1015 ? 0x00 : 0xFF);
      EXPECT_EQ(p[8], 415 & 0xFF);  // the FlashFX area's first reserved block, in its numbering
      EXPECT_NE(Bytes(p + kMain + 8, p + kMain + 11), Bytes(3, 0xFF));
    }
    // DUT 2's map names its replaced block 102 (the host's 702) in entry 2.
    const unsigned char* e = pd->data[1] + 32 + 4 * 2;
    EXPECT_EQ(e[0] | e[1] << 8 | e[2] << 16 | static_cast<std::uint32_t>(e[3]) << 24, 0x80000000u | 102);

    // Page 1 is the image's page of that block.
    const auto p1 = b.Page(block, 1, w.info);
    ASSERT_TRUE(p1) << b.ErrorMessage();
    EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
    const std::uint8_t* want = w.bytes.data() + std::size_t{block - 1000} * kBlockBytes + b.PageBytes();
    EXPECT_EQ(p1->data[0], want);
  }
  // A FlashFX user block is the image's page.
  const auto user = b.Page(1014, 0, w.info);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->data[0], w.bytes.data() + std::size_t{14} * kBlockBytes);

  struct Bad {
    std::uint32_t block, page;
  };
  for (const Bad& k : {Bad{1017, 0}, Bad{1015, 64}}) {
    EXPECT_FALSE(b.Page(k.block, k.page, w.info)) << k.block;
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.ErrorMessage(), "");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
  }
}

TEST(QualcommFx4, ThirdPartitionStartAndADataOffset) {
  // Three partitions: F from "QMP Partition 2 Start"; 2 blocks of data offset move the FlashFX
  // user blocks up by 2 on the host's side, not its map blocks.
  bench::SchemeBench b;
  Partitions(b, {{0, 199, 190}, {200, 599, 390}, {600, 1023, 420}}, 2);
  ASSERT_TRUE(b.Build(279)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("m_FXstartBlock= #600 \n"));
  auto& c = Composite(b);
  EXPECT_EQ(c.m_data_offset_blks, 2u);
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {}}}));
  // Below F + D the partition scheme answers.
  bench::PhysBlocks inner{};
  ASSERT_TRUE(b.Run([&] { c.m_qmpf21_p->BlockNumTranslate(601, inner.data()); }));
  EXPECT_EQ(*b.Translate(601), inner);
  EXPECT_EQ(*b.Translate(602), (bench::PhysBlocks{600, 600, 600, 600}));
  EXPECT_EQ(*b.Translate(700), (bench::PhysBlocks{698, 698, 698, 698}));
  EXPECT_EQ(*b.Translate(1015), (bench::PhysBlocks{1022, 1022, 1022, 1022}));
}

TEST(QualcommFx4, RefusedSettings) {
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::pair<std::string, std::uint32_t>> more;
    std::vector<std::string> clear;
    bench::SchemeGeometry g;
    std::string message;
  };
  bench::SchemeGeometry small_page;
  small_page.page_size = 512;
  small_page.spare_size = 16;
  bench::SchemeGeometry short_image;
  short_image.img_blocks = 600;
  const Case cases[] = {
      {"page size", kTwo, {}, {}, small_page, "Only 2048 page devices supportted by this BBM now"},
      {"no partition count", kTwo, {}, {"QMP Max Partitions"}, {}, "Missing parameter: QMP Max Partitions"},
      {"no partitions", {}, {}, {}, {}, "Image Error: Number of Partitions set to 0."},
      {"no last start", kTwo, {}, {"QMP Partition 1 Start"}, {}, "Missing parameter: QMP Partition 1 Start"},
      {"no data offset", kTwo, {}, {"QMP Data Offset"}, {}, "Missing parameter: QMP Data Offset"},
      {"start at the device's end",
       kTwo,
       {{"QMP Partition 1 Start", 1024}},
       {},
       {},
       "Invalid setting for \"QMP Partition 1 Start\": 1024 (the device has 1024 blocks)"},
      {"unused last partition",
       kTwo,
       {{"QMP Partition 1 Start", kNo}},
       {},
       {},
       "Invalid setting for \"QMP Partition 1 Start\": 4294967295 (the device has 1024 blocks)"},
      {"start at the image's end", kTwo, {}, {}, short_image,
       "Invalid setting for \"QMP Partition 1 Start\": 600 (the image has 600 blocks)"},
      {"FlashFX area too small for its reserve",
       {{0, 999, 980}, {1000, 1023, 20}},
       {},
       {},
       {},
       "Reserved area of 0 blocks does not fit the block map of 504 entries or the two map blocks"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bench::SchemeBench b(k.g);
    Partitions(b, k.parts);
    for (const auto& [key, v] : k.more) b.Set(key, v);
    for (const auto& key : k.clear) b.Host().ClearFeature(key);
    const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
    EXPECT_FALSE(b.Build(279));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), k.message);
    b.Destroy();
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  }
}

// The shared routine: an id nobody registered, a built scheme with its log line, the caller's file.
TEST(CompositeConstruct, UnknownIdAndBuiltScheme) {
  bench::SchemeBench b;
  const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
  BadBlockMgr* none = nullptr;
  EXPECT_FALSE(b.Run([&] { none = BBMgr_QualcommMPF_21_FX4::Construct(&b.Params(), 0x7123); }));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Unsupported  ID=0x7123");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
  EXPECT_FALSE(b.Run([&] { composite::Construct(&b.Params(), 5000, "..\\BBMgr_Caller"); }));
  EXPECT_EQ(b.ErrorMessage(), "Unsupported  ID=0x1388");
  EXPECT_EQ(b.Error()->file, "..\\BBMgr_Caller");
  EXPECT_FALSE(b.Run([&] { composite::Construct(&b.Params(), 2, "..\\BBMgr_Caller"); }));
  EXPECT_EQ(b.ErrorMessage(), "Unsupported  ID=0x 2");
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);

  b.ClearLog();
  BadBlockMgr* built = nullptr;
  ASSERT_TRUE(b.Run([&] { built = composite::Construct(&b.Params(), 1, "..\\BBMgr_Caller"); }));
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(b.Log(), std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"});
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before + 1);
  built->DeleteObj();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
}

// The forwarding interface: every call reaches the host, the selection's block moved up.
TEST(CompositeConstruct, BlockOffsetHostApiForwards) {
  bench::SchemeBench b;
  composite::BlockOffsetHostApi api(&b.Host(), 6);
  b.Host().SelectAll(1, false);
  b.Host().ClearCalls();
  api.BlockSelectSet(1, 10, 1);
  EXPECT_TRUE(b.Host().BlockSelected(1, 16));
  EXPECT_FALSE(b.Host().BlockSelected(1, 10));
  EXPECT_EQ(api.BlockSelectGet(1, 10), 1);
  EXPECT_EQ(api.BlockSelectGet(1, 4), 0);
  EXPECT_EQ(api.BlockSelectApply(), 1);
  const std::vector<host::HostCall> want = {{"BlockSelectSet", {1, 16, 1}}, {"BlockSelectApply", {}}};
  EXPECT_EQ(b.Host().CallsOf({"BlockSelectSet", "BlockSelectApply"}), want);

  b.Set("Some key", 77);
  std::uint32_t v = 0;
  EXPECT_NE(api.SFValueGet("Some key", &v), 0);
  EXPECT_EQ(v, 77u);
  b.ClearLog();
  api.EvtLogWrite("line");
  EXPECT_EQ(b.Log(), std::vector<std::string>{"line"});
  void* buf = api.HostBufGet(16);
  ASSERT_NE(buf, nullptr);
  api.HostBufFree(buf);
  EXPECT_EQ(api.DUTFailReport(6, 0x2, 0, 1), 1);
  EXPECT_EQ(b.Fails().back(), (host::FailRecord{6, 0x2, 0, 1}));
  EXPECT_FALSE(b.Run([&] { api.ExceptionRaise(553, 12, "..\\BBMgr_X", "raised"); }));
  EXPECT_EQ(b.ErrorMessage(), "raised");
  EXPECT_EQ(b.Error()->line, 12);
}

}  // namespace
