// "Monahans_FX41_MIX" (236) on the scheme bench: the Monahans scheme over the whole device and
// the FlashFX Pro 4.1 scheme over the blocks between the Monahans area and the Monahans reserve,
// the numbering shifted by M, the tagged map pages, the bad-block fan-out and the refused settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/filesystem/BBMgr_Datalight_v41.h"
#include "bbm/reserve/BBMgr_Monahans.h"
#include "bbm/reserve/BBMgr_Monahans_FX41_MIX.h"
#include "frame/LM_Phapi.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kBlockBytes = (2048 + 64) * 64;
const Bytes kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
constexpr const char* kFile = "..\\BBMgr_Monahans_FX41_MIX";

BBMgr_Monahans_FX41_MIX& Composite(bench::SchemeBench& b) {
  return *dynamic_cast<BBMgr_Monahans_FX41_MIX*>(b.Scheme());
}

// M = 6, Rm = 16: the FlashFX scheme sees 1,002 blocks (R = 23, U' = 979, 981 programmable), its
// map blocks are the host's 985 and 986; the Monahans reserve is 1,008 to 1,023.
void Keys(bench::SchemeBench& b, std::uint32_t m = 6, std::uint32_t rm = 16) {
  b.Set("MONFX41_MIX: Monahans blocks", m);
  b.Set("MON: Number of Reserved blocks", rm);
}

std::vector<std::uint32_t> Listed(const BadBlockMgr* s, int socket) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t k = 0; k < s->m_bb_listed[socket]; ++k) v.push_back(s->m_bb_table_p[socket][k].bad_blk_num);
  return v;
}

TEST(MonahansFx41Mix, BuildsBothInnerSchemesAndShiftsTheFlashFxSelection) {
  bench::SchemeBench b;
  Keys(b);
  const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
  b.Host().ClearCalls();
  ASSERT_TRUE(b.Build(236)) << b.ErrorMessage();
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Monahans_FX41_MIX"));
  EXPECT_TRUE(b.Logged("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #16 blocks for "
                       "BB(at the end of the chip)\n"));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Monahans BBM"));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  EXPECT_EQ(b.Answers().prog_blocks, 987u);
  EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 987u);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before + 3);

  auto& c = Composite(b);
  ASSERT_NE(dynamic_cast<BBMgr_Monahans*>(c.m_monahans_p), nullptr);
  ASSERT_NE(dynamic_cast<BBMgrDatalight_v41*>(c.m_fx41_p), nullptr);
  EXPECT_EQ(c.m_monahans_p->m_dev_blocks, 1024u);
  EXPECT_EQ(c.m_monahans_p->m_api_p, &b.Host());
  EXPECT_EQ(c.m_fx41_p->m_dev_blocks, 1002u);
  EXPECT_EQ(c.m_fx41_p->m_img_blocks, 1002u);
  EXPECT_EQ(c.m_fx41_p->m_api_p, &c.m_fx_api);
  EXPECT_EQ(c.QueryExpOnChipECCState(5), 0);
  EXPECT_EQ(c.QueryExpOnChipECCState(6), 15);
  EXPECT_EQ(c.QueryExpOnChipECCState(1023), 15);

  // The Monahans scheme takes its reserve out; the FlashFX scheme's map blocks 979 and 980 reach
  // the host as 985 and 986, which the composite selects again.
  std::vector<host::HostCall> on, off;
  for (const auto& call : b.Host().CallsOf({"BlockSelectSet"})) (call.args[2] == 1 ? on : off).push_back(call);
  const std::vector<host::HostCall> want_on = {{"BlockSelectSet", {1, 985, 1}},
                                               {"BlockSelectSet", {1, 986, 1}},
                                               {"BlockSelectSet", {1, 985, 1}},
                                               {"BlockSelectSet", {1, 986, 1}}};
  EXPECT_EQ(on, want_on);
  ASSERT_EQ(off.size(), 16u);
  EXPECT_EQ(off.front().args[1], 1008);
  EXPECT_EQ(off.back().args[1], 1023);

  ose::sim::debug_clear();
  b.Destroy();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  const std::string dbg = ose::sim::debug_text();
  const auto outer = dbg.find("BBMgr_Monahans_FX41_MIX: dtor\n");
  ASSERT_NE(outer, std::string::npos);
  EXPECT_GT(dbg.find("BBMgrDatalight_v41 Destruct()\n", outer), outer);
  EXPECT_NE(dbg.find("BBMgr_Monahans: dtor\n", outer), std::string::npos);
}

TEST(MonahansFx41Mix, BadBlocksGoToBothInnerSchemes) {
  bench::SchemeBench b;
  Keys(b);
  ASSERT_TRUE(b.Build(236)) << b.ErrorMessage();
  // DUT 1: 700 in the FlashFX area; DUT 2: 3 in the Monahans area, 1010 in its reserve; DUT 3:
  // 7, the FlashFX area's second block, and 1007, its last.
  ASSERT_TRUE(b.PowerUp({{{700}, {3, 500, 1010}, {7, 1007}, {}}})) << b.ErrorMessage();
  EXPECT_FALSE(b.StopAsked());
  EXPECT_TRUE(b.Fails().empty());
  auto& c = Composite(b);

  // Every block is listed by the Monahans scheme, those of the FlashFX area by the FlashFX scheme
  // in its own numbering; both lists stay ascending.
  EXPECT_EQ(Listed(c.m_monahans_p, 0), (std::vector<std::uint32_t>{700}));
  EXPECT_EQ(Listed(c.m_fx41_p, 0), (std::vector<std::uint32_t>{694}));
  EXPECT_EQ(Listed(c.m_monahans_p, 1), (std::vector<std::uint32_t>{3, 500, 1010}));
  EXPECT_EQ(Listed(c.m_fx41_p, 1), (std::vector<std::uint32_t>{494}));
  EXPECT_EQ(Listed(c.m_monahans_p, 2), (std::vector<std::uint32_t>{7, 1007}));
  EXPECT_EQ(Listed(c.m_fx41_p, 2), (std::vector<std::uint32_t>{1, 1001}));
  EXPECT_EQ(Listed(&c, 1), (std::vector<std::uint32_t>{3, 500, 1010}));

  // The Monahans table of DUT 1: 700 replaced by 1,023.
  bench::Window w = b.MakeWindow(0, 8);
  const auto table = b.Page(0, 63, w.info);
  ASSERT_TRUE(table) << b.ErrorMessage();
  EXPECT_EQ(table->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Bytes(table->data[0], table->data[0] + 8), (Bytes{0x4E, 0x52, 0x01, 0x00, 0xBC, 0x02, 0xFF, 0x03}));

  struct Case {
    std::uint32_t logical;
    bench::PhysBlocks phys;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {3, {3, 1023, 3, 3}},              // the Monahans replacement
      {6, {6, 6, 6, 6}},                 // the FlashFX scheme's block 0
      {7, {7, 7, 1004, 7}},              // DUT 3's replaced below its map
      {500, {500, 1005, 500, 500}},
      {700, {1005, 700, 700, 700}},      // its 694 replaced by its 999
      {984, {984, 984, 984, 984}},
      {985, {1006, 1006, 1005, 1006}},   // the map blocks: DUT 3's top block is bad
      {986, {1007, 1007, 1006, 1007}},
  };
  for (const Case& k : cases) {
    const auto phys = b.Translate(k.logical);
    ASSERT_TRUE(phys) << k.logical << ": " << b.ErrorMessage();
    EXPECT_EQ(*phys, k.phys) << k.logical;
  }
  for (std::uint32_t l : {1008u, 1023u, 1024u}) {
    EXPECT_FALSE(b.Translate(l));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "BlockNumTranslate() blk over range!");
    EXPECT_EQ(b.Error()->file, kFile);
  }

  // A new power-up starts every list afresh. The FlashFX area's first block is the FlashFX
  // scheme's block 0, which its own checks refuse.
  ASSERT_TRUE(b.PowerUp({{{}, {}, {}, {6, 20}}}));
  EXPECT_EQ(Listed(c.m_monahans_p, 0), std::vector<std::uint32_t>{});
  EXPECT_EQ(Listed(c.m_fx41_p, 2), std::vector<std::uint32_t>{});
  EXPECT_EQ(Listed(c.m_fx41_p, 3), (std::vector<std::uint32_t>{0, 14}));
  EXPECT_TRUE(b.Logged("Block 0 is bad on Skt1"));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x8, 0, 1}}));
}

TEST(MonahansFx41Mix, MapPagesCarryTheTagOtherPagesComeFromTheMonahansScheme) {
  bench::SchemeBench b;
  Keys(b);
  ASSERT_TRUE(b.Build(236)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{700}, {}, {}, {}}})) << b.ErrorMessage();
  bench::Window w = b.MakeWindow(980, 7);
  for (std::uint32_t block : {985u, 986u}) {
    SCOPED_TRACE(block);
    const auto pd = b.Page(block, 0, w.info);
    ASSERT_TRUE(pd) << b.ErrorMessage();
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
      const unsigned char* p = pd->data[s];
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Bytes(p + kMain, p + kMain + 8), kTag) << s;
      EXPECT_EQ(p[0], 0xDB);
      EXPECT_EQ(p[14], block == 985 ? 0x00 : 0xFF);
      EXPECT_EQ(p[8] | p[9] << 8, 979);  // the FlashFX area's first reserved block, in its numbering
    }
    // DUT 1's map replaces the area's block 694.
    const unsigned char* e = pd->data[0] + 32 + 4 * 2;
    EXPECT_EQ(e[0] | e[1] << 8 | e[2] << 16 | static_cast<std::uint32_t>(e[3]) << 24, 0x80000000u | 694);

    const auto p1 = b.Page(block, 1, w.info);
    ASSERT_TRUE(p1) << b.ErrorMessage();
    EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p1->data[0], w.bytes.data() + std::size_t{block - 980} * kBlockBytes + b.PageBytes());
  }
  EXPECT_EQ(b.Page(984, 0, w.info)->data[0], w.bytes.data() + std::size_t{4} * kBlockBytes);

  struct Bad {
    std::uint32_t block, page;
  };
  for (const Bad& k : {Bad{987, 0}, Bad{985, 64}}) {
    EXPECT_FALSE(b.Page(k.block, k.page, w.info)) << k.block;
    EXPECT_EQ(b.ErrorCode(), 40u);
    EXPECT_EQ(b.ErrorMessage(), "");
    EXPECT_EQ(b.Error()->file, kFile);
  }
  // A map block above the FlashFX area (here by a reserve count changed after Initialize): 553.
  Composite(b).m_mon_rsv_blks = 100;
  EXPECT_FALSE(b.Page(985, 0, w.info));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "PageDataGet() block_num over range!");
  EXPECT_EQ(b.Error()->file, kFile);
}

TEST(MonahansFx41Mix, DefaultsAndRefusedSettings) {
  // No keys: M = 6, Rm = 5; the Monahans scheme then misses its reserve count.
  {
    bench::SchemeBench b;
    const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
    EXPECT_FALSE(b.Build(236));
    EXPECT_TRUE(b.Logged("Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for "
                         "BB(at the end of the chip)\n"));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "Missed Special Feature 'MON: Number of Reserved blocks'");
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Monahans");
    ASSERT_NE(b.Scheme(), nullptr);
    EXPECT_EQ(Composite(b).m_fx41_p->m_dev_blocks, 1013u);
    b.Destroy();
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  }

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    bench::SchemeGeometry g;
    std::string message;
    const char* file;
  };
  bench::SchemeGeometry small_page;
  small_page.page_size = 512;
  small_page.spare_size = 16;
  bench::SchemeGeometry short_image;
  short_image.img_blocks = 20;
  const std::string both = "Invalid settings \"MONFX41_MIX: Monahans blocks\" = ";
  const Case cases[] = {
      {"page size", {}, small_page, "Only 2048 page devices supportted by this BBM now", kFile},
      {"no Monahans area",
       {{"MONFX41_MIX: Monahans blocks", 0}},
       {},
       "Invalid setting for \"MONFX41_MIX: Monahans blocks\": 0 (no block left for the relocation table)",
       kFile},
      {"areas cover the device",
       {{"MONFX41_MIX: Monahans blocks", 1000}, {"MON: Number of Reserved blocks", 24}},
       {},
       both + "1000 and \"MON: Number of Reserved blocks\" = 24: no FlashFX area left in 1024 device and 1024 image blocks",
       kFile},
      {"areas wrap",
       {{"MONFX41_MIX: Monahans blocks", 6}, {"MON: Number of Reserved blocks", 0xFFFFFFFF}},
       {},
       both + "6 and \"MON: Number of Reserved blocks\" = 4294967295: no FlashFX area left in 1024 device and 1024 "
              "image blocks",
       kFile},
      {"image shorter than both areas",
       {{"MONFX41_MIX: Monahans blocks", 6}, {"MON: Number of Reserved blocks", 16}},
       short_image,
       both + "6 and \"MON: Number of Reserved blocks\" = 16: no FlashFX area left in 1024 device and 20 image blocks",
       kFile},
      {"FlashFX area too small for its reserve",
       {{"MONFX41_MIX: Monahans blocks", 900}, {"MON: Number of Reserved blocks", 100}},
       {},
       "Reserved area of 0 blocks does not fit the block map of 504 entries or the two map blocks",
       "..\\BBMgr_Datalight_v3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bench::SchemeBench b(k.g);
    for (const auto& [key, v] : k.keys) b.Set(key, v);
    const std::uint32_t pool_before = LM_Phapi::pKQCurPtrNum;
    EXPECT_FALSE(b.Build(236));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), k.message);
    EXPECT_EQ(b.Error()->file, k.file);
    if (std::string(k.file) == kFile && k.message.rfind("Only", 0) != 0) {
      // Refused before anything is built.
      EXPECT_EQ(Composite(b).m_monahans_p, nullptr);
      EXPECT_EQ(Composite(b).m_fx41_p, nullptr);
    }
    b.Destroy();
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool_before);
  }

  // The shared construction under this scheme's file.
  bench::SchemeBench b;
  EXPECT_FALSE(b.Run([&] { BBMgr_Monahans_FX41_MIX::Construct(&b.Params(), 0x6D); }));
  EXPECT_EQ(b.ErrorMessage(), "Unsupported  ID=0x6D");
  ASSERT_TRUE(b.Error());
  EXPECT_EQ(b.Error()->file, kFile);
}

}  // namespace
