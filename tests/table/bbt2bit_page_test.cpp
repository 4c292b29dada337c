// The 2-bit bad-block table page: its bytes, the layout checks, the decoder's bounds, and a
// write-then-read-back round trip through the scheme bench's page store with a small table
// scheme built here on Bbt2BitPage and Bbt2BitReadBack the way the family uses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/table/Bbt2BitPage.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"
#include "support/scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSignatureOffset = 2056;  // spare byte 8 of a 2,048 + 64 byte page

// Gives the layout most tests start from; a case then changes the field it is about. With the
// defaults, 1,024 blocks at four per table byte take bytes 0 to 255 of a 2,112-byte page, far
// below the record at 2,056. main_bytes can shrink apart from page_bytes.
Bbt2BitPage::Layout LinearLayout(std::uint32_t dev_blocks, std::size_t page_bytes = 2112,
                                 std::uint32_t main_bytes = 2048) {
  Bbt2BitPage::Layout l;
  l.dev_blocks = dev_blocks;
  l.main_bytes = main_bytes;
  l.page_bytes = page_bytes;
  l.placement = BBT_PLACEMENT_LINEAR;
  l.signature_offset = kSignatureOffset;
  l.signature_bytes = 7;
  return l;
}

// ---------------------------------------------------------------------------------------------
// A table scheme for the bench: main and mirror table in page 0 of the last two blocks (identity
// mapping), the signature record at spare byte 8, byte pairs swapped on a 16-bit bus, one block
// pre-programmed, and the family's read-back. Test-only; registered in this executable alone.
class TestBbtScheme : public BBMgr_Qualcomm {
 public:
  // Tests pass this id to Build, so it must match the registration below and differ from every
  // other registered scheme's.
  static constexpr std::uintptr_t ID = 90036;
  // Page sizes arrive in bus words, and data_width / 8 turns them into bytes: 1 x (2,048 + 64) on
  // an 8-bit bus and 2 x (1,024 + 32) on a 16-bit bus both give 2,112.
  explicit TestBbtScheme(BBM_CTOR_PARAMS)
      : BBMgr_Qualcomm(BBM_CTOR_ARGS), m_bbt(LinearLayout(dev_blocks, (data_width / 8) * (page_size + spare_size),
                                                          (data_width / 8) * page_size)) {
    m_info.assign(dev_blocks, 0);
    // The read-back keeps a raw pointer into m_info, so the vector is sized first and must not be
    // resized while the scheme lives.
    m_read_back.m_bbt_info_p = m_info.data();
    m_read_back.m_dev_blocks = dev_blocks;
    for (auto& p : m_pages) p.assign(m_bbt.LayoutGet().page_bytes, 0xFF);
  }
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(TestBbtScheme, p); }

  // Bad blocks are not skipped here, so the table blocks stay at the last physical addresses,
  // where the read-back looks for them, even when one of them is listed bad.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override {
    for (int s = 0; s < 4; ++s) phys[s] = logical;
  }
  using BBMgr_Qualcomm::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  // Starts from the base class's image data and replaces it only for page 0 of the last two
  // blocks. With 1,024 blocks, 1021 + 2 is below 1,024 and keeps the image, while 1022 and 1023
  // get a table page per socket.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (page != 0 || block + 2 < m_dev_blocks) return;
    mode = DATA_MODE_PER_DUT;
    const auto copy = Bbt2BitPage::CopyOf(m_dev_blocks, block);
    for (int s = 0; s < 4; ++s) {
      std::uint8_t* buf = m_pages[s].data();
      if (!m_bbt.PageBuild(buf, m_pages[s].size(), copy, m_bb_table_p[s], m_bb_listed[s])) return;
      // The swap works in place and comes after the build, which writes in table order. PageBuild
      // refills the whole buffer each time, so a repeated request does not swap an already swapped
      // page back.
      BBMgr_SwapEndian(buf, 0, nullptr, 0);
      data[s] = buf;
    }
  }
  int GetNumBlocksPreProg() override { return 1; }
  int GetPreProgBlock(std::uint32_t, std::uint32_t* phys) override {
    return static_cast<int>(Bbt2BitReadBack::PreProgBlock(*this, phys));
  }
  int BB_QueryStyle() override { return 2; }
  bool BB_InitialHandleBBMark() override { return m_read_back.InitialHandle(); }
  int BB_TableGetNumPages() override { return Bbt2BitReadBack::TABLE_PAGES; }
  bool BB_TableQueryPage(int index, int& block, int& page) override {
    return Bbt2BitReadBack::TableQueryPage(m_dev_blocks, index, block, page);
  }
  // Lends the read-back the same four buffers PageDataGet builds in, so page data handed out
  // earlier must be stored before a scan runs. The callback only records the own-block calls,
  // which lets a test see that such a block was reported and not entered in the map.
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override {
    std::uint8_t* bufs[4] = {m_pages[0].data(), m_pages[1].data(), m_pages[2].data(), m_pages[3].data()};
    return m_read_back.PageAnalyze(*this, m_bbt, index, pages, bufs,
                                   [this](unsigned s, std::uint32_t b, std::uint32_t i) { m_own.push_back({s, b, i}); });
  }
  bool BB_GetBadBlockInfo(unsigned char* info) override { return m_read_back.GetBadBlockInfo(m_api_p, info); }

  struct Own {
    unsigned socket;
    std::uint32_t block, table_byte;
    bool operator==(const Own&) const = default;
  };
  Bbt2BitPage m_bbt;
  Bbt2BitReadBack m_read_back;
  std::vector<std::uint8_t> m_info;
  std::vector<std::uint8_t> m_pages[4];
  std::vector<Own> m_own;  // own-block calls of the read-back
};

BBM_REGISTER_SCHEME("Bbt2Bit test table", TestBbtScheme::ID, "..\\bbt2bit_page_test", TestBbtScheme::Construct)

// ---------------------------------------------------------------------------------------------
// Page bytes

TEST(Bbt2BitPageTest, BuiltPagesCarryTheMapAndTheRecord) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> bad;
    std::vector<std::pair<std::size_t, std::uint8_t>> map;  // map bytes that are not FF
  };
  // Block n sits in table byte n / 4 at bits 2 x (n % 4), with 11 for good and 00 for bad. Block 5
  // is byte 1, bits 2 and 3, so FF becomes F3; block 1023 is byte 255, bits 6 and 7, giving 3F.
  // Clearing a field twice changes nothing, so a duplicate entry gives the same byte.
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"blocks 0 and 1023", {0, 1023}, {{0, 0xFC}, {255, 0x3F}}},
      {"one byte's four fields", {9, 8, 11, 10}, {{2, 0x00}}},
      {"each field of a byte", {5}, {{1, 0xF3}}},
      {"block 6", {6}, {{1, 0xCF}}},
      {"a block listed twice", {7, 7}, {{1, 0x3F}}},
  };
  const Bbt2BitPage page(LinearLayout(1024));
  ASSERT_EQ(page.MapBytesGet(), 256u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (std::uint32_t b : c.bad) list.push_back({b, 0});
    // Different fill values show that PageBuild writes the whole page: a byte it left alone would
    // still read 11 or 22 and not FF.
    Bytes main(2112, 0x11), mirror(2112, 0x22);
    ASSERT_TRUE(page.PageBuild(main.data(), main.size(), Bbt2BitPage::COPY_MAIN, list.data(), list.size()));
    ASSERT_TRUE(page.PageBuild(mirror.data(), mirror.size(), Bbt2BitPage::COPY_MIRROR, list.data(), list.size()));
    Bytes expected(2112, 0xFF);
    for (auto [at, v] : c.map) expected[at] = v;
    const Bytes record = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
    std::copy(record.begin(), record.end(), expected.begin() + kSignatureOffset);
    EXPECT_EQ(main, expected);
    // The mirror differs in the four signature bytes only.
    const Bytes mirror_sig = {0x31, 0x74, 0x62, 0x42};
    std::copy(mirror_sig.begin(), mirror_sig.end(), expected.begin() + kSignatureOffset);
    EXPECT_EQ(mirror, expected);
  }
}

TEST(Bbt2BitPageTest, PlacementsPutTableBytesAroundTheSpareGroups) {
  EXPECT_EQ(BBT_PLACEMENT_LINEAR.PageByte(600), 600u);
  EXPECT_EQ(BBT_PLACEMENT_SECTORS.PageByte(511), 511u);
  EXPECT_EQ(BBT_PLACEMENT_SECTORS.PageByte(512), 528u);   // block 2,048: first data byte of sector 1
  EXPECT_EQ(BBT_PLACEMENT_SECTORS.PageByte(1024), 1056u);
  EXPECT_EQ(BBT_PLACEMENT_SECOND_SECTOR.PageByte(512), 528u);
  // This placement has a single gap after the first 512 bytes, so the shift stays 16 and does not
  // grow to 32 as it does with the sector placement.
  EXPECT_EQ(BBT_PLACEMENT_SECOND_SECTOR.PageByte(1024), 1040u);
  const Bbt2BitPlacement sony_units{512, 28};  // 540-byte units
  EXPECT_EQ(sony_units.PageByte(1023), 1023u + 28u);
}

// Decoding a page read back: only 00 is bad, FF bytes pass, and no field past the device, past
// the main area's table bytes or of the page's own block enters the result.
TEST(Bbt2BitPageTest, DecodeTakesOnlyDoubleZeroFieldsWithinTheDevice) {
  struct Case {
    const char* name;
    std::uint32_t dev_blocks;
    std::uint32_t main_bytes;
    std::size_t at;  // table byte written
    std::uint8_t value;
    std::vector<std::uint32_t> bad;  // blocks expected in the result
    std::vector<std::uint32_t> own;  // blocks expected at the own-block hook
  };
  // Table byte 10 holds blocks 40 to 43, lowest field first, so 3F clears only the field of block
  // 43. 3C has its outer fields at 00: in byte 255 these are 1020, which is entered, and 1023, the
  // page's own block. With 1,022 blocks the same byte also names 1022 and 1023, which do not exist
  // and are dropped, and the own block becomes 1021.
  const std::vector<Case> cases = {
      {"0x7F marks none", 1024, 2048, 10, 0x7F, {}, {}},
      {"0x3F marks the fourth block", 1024, 2048, 10, 0x3F, {43}, {}},
      {"0xAA (fields 10) reads good", 1024, 2048, 10, 0xAA, {}, {}},
      {"0x00 marks four", 1024, 2048, 10, 0x00, {40, 41, 42, 43}, {}},
      {"the own block goes to the hook", 1024, 2048, 255, 0x3C, {1020}, {1023}},
      {"a byte naming blocks past the device", 1022, 2048, 255, 0x00, {1020}, {1021}},
      {"table bytes beyond the main area", 1024, 8, 10, 0x00, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bbt2BitPage page(LinearLayout(c.dev_blocks, 2112, c.main_bytes));
    Bytes buf(2112, 0xFF);
    buf[c.at] = c.value;
    Bytes info(c.dev_blocks, 0);
    std::vector<std::uint32_t> own;
    // Socket 2 is decoded, hence bit value 4 in info, and the last block is passed as the page's
    // own block. The returned count covers the blocks entered in info and leaves out those given
    // to the hook.
    const std::uint32_t n = page.MapDecode(buf.data(), buf.size(), 2, info.data(), c.dev_blocks, c.dev_blocks - 1,
                                           [&](unsigned s, std::uint32_t b, std::uint32_t i) {
                                             EXPECT_EQ(s, 2u);
                                             EXPECT_EQ(i, b / 4);
                                             own.push_back(b);
                                           });
    EXPECT_EQ(n, c.bad.size());
    Bytes expected(c.dev_blocks, 0);
    for (std::uint32_t b : c.bad) expected[b] = 0x04;
    EXPECT_EQ(info, expected);
    EXPECT_EQ(own, c.own);
  }
  // A short page buffer ends the decoding at its end.
  const Bbt2BitPage page(LinearLayout(1024));
  Bytes shortpage(8, 0x00);
  Bytes info(1024, 0);
  // Eight bytes of 00 hold 8 x 4 = 32 bad blocks. The own block 1023 lies beyond them, so no hook
  // is needed.
  EXPECT_EQ(page.MapDecode(shortpage.data(), shortpage.size(), 0, info.data(), 1024, 1023, nullptr), 32u);
}

TEST(Bbt2BitPageTest, SignatureNeedsMainVersionOneAndFF) {
  const Bbt2BitPage page(LinearLayout(1024));
  Bytes buf(2112, 0xFF);
  ASSERT_TRUE(page.SignatureWrite(buf.data(), buf.size(), Bbt2BitPage::COPY_MAIN));
  EXPECT_TRUE(page.SignatureFound(buf.data(), buf.size()));
  struct Tamper {
    std::size_t at;
    std::uint8_t value;
  };
  for (Tamper t : {Tamper{kSignatureOffset + 4, 0x02}, Tamper{kSignatureOffset + 5, 0x00},
                   Tamper{kSignatureOffset, 0x31}}) {
    Bytes b = buf;
    b[t.at] = t.value;
    EXPECT_FALSE(page.SignatureFound(b.data(), b.size())) << t.at;
  }
  Bytes mirror(2112, 0xFF);
  ASSERT_TRUE(page.SignatureWrite(mirror.data(), mirror.size(), Bbt2BitPage::COPY_MIRROR));
  // A correctly written mirror copy does not count as a found table; the read-back tests below
  // depend on this.
  EXPECT_FALSE(page.SignatureFound(mirror.data(), mirror.size()));
  EXPECT_FALSE(page.SignatureFound(buf.data(), kSignatureOffset + 5));  // record cut off
}

// ---------------------------------------------------------------------------------------------
// Layout checks and bounds (raises need a registered host: the bench gives one)

TEST(Bbt2BitPageTest, MapsThatReachTheRecordTheEccOrTheEndRaise553) {
  struct Case {
    const char* name;
    Bbt2BitPage::Layout layout;
    const char* blocks;
  };
  Bbt2BitPage::Layout over_record = LinearLayout(1024);
  over_record.signature_offset = 200;
  Bbt2BitPage::Layout over_ecc = LinearLayout(4096);  // 1,024 table bytes over 519..527
  over_ecc.reserved = {{519, 9}};
  Bbt2BitPage::Layout past_end = LinearLayout(16384);  // 4,096 table bytes in 2,112
  // The largest map that fits: 8,192 blocks need 2,048 table bytes, exactly four sectors of 512.
  // The last one, 2047, lands at 2047 + 3 x 16 = 2095, just before the gap at 2096. The record
  // sits in the first gap at 512, where no table byte falls.
  Bbt2BitPage::Layout sectors_fit = LinearLayout(8192);
  sectors_fit.placement = BBT_PLACEMENT_SECTORS;
  sectors_fit.reserved = {{512, 16}, {1040, 16}, {1568, 16}, {2096, 16}};
  sectors_fit.signature_offset = 512;
  Bbt2BitPage::Layout sectors_full = sectors_fit;
  // Four more blocks need table byte 2048, which lands at 2048 + 4 x 16 = 2112, one past the page.
  sectors_full.dev_blocks = 8196;
  const std::vector<Case> cases = {{"over the record", over_record, "1024"},
                                   {"over the ECC bytes", over_ecc, "4096"},
                                   {"past the buffer", past_end, "16384"},
                                   {"one byte more than four sectors", sectors_full, "8196"}};
  bench::SchemeBench b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bbt2BitPage page(c.layout);
    Bytes buf(2112, 0xFF);
    EXPECT_FALSE(b.Run([&] { page.PageBuild(buf.data(), buf.size(), Bbt2BitPage::COPY_MAIN, nullptr, 0); }));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find(c.blocks), std::string::npos) << b.ErrorMessage();
  }
  const Bbt2BitPage fits(sectors_fit);
  EXPECT_TRUE(b.Run([&] { EXPECT_TRUE(fits.LayoutCheck()); }));

  // A listed block beyond the map and a short buffer.
  const Bbt2BitPage page(LinearLayout(1024));
  Bytes buf(2112, 0xFF);
  // Blocks count from 0, so 1024 is the first one the map has no field for.
  const BadBlockMgr::BadBlkTable beyond[] = {{1024, 0}};
  EXPECT_FALSE(b.Run([&] { page.PageBuild(buf.data(), buf.size(), Bbt2BitPage::COPY_MAIN, beyond, 1); }));
  EXPECT_EQ(b.ErrorCode(), 40u);
  EXPECT_NE(b.ErrorMessage().find("1024"), std::string::npos);
  EXPECT_FALSE(b.Run([&] { page.PageBuild(buf.data(), 2111, Bbt2BitPage::COPY_MAIN, nullptr, 0); }));
  EXPECT_EQ(b.ErrorCode(), 553u);
}

// ---------------------------------------------------------------------------------------------
// Write, then read back through the page store

bench::SocketBadBlocks Sockets(std::vector<std::uint32_t> s0, std::vector<std::uint32_t> s1 = {},
                               std::vector<std::uint32_t> s2 = {}, std::vector<std::uint32_t> s3 = {}) {
  return {{s0, s1, s2, s3}};
}

TEST(Bbt2BitPageTest, TablesWrittenReadBackPerSocket) {
  struct Case {
    const char* name;
    bench::SocketBadBlocks bad;
    std::function<void(bench::PageStore&)> tamper;
    std::optional<bench::SocketBadBlocks> read;  // nullopt: no table found
    std::vector<host::FailRecord> fails;
  };
  // Changes socket s in page 0 of block 1023, the main table. The captures are by value because
  // the returned function runs after poke has returned.
  auto poke = [](int s, std::uint32_t at, std::uint8_t v) {
    return [=](bench::PageStore& st) { st.Poke(s, 1023, 0, at, v); };
  };
  // Socket 0 with version 02 loses its block 3 and is reported with mask 01, though its mirror in
  // block 1022 is untouched: the mirror is not used as a fallback. Once every socket is spoiled
  // there is no table at all, so the scan gives nullopt and no mixed-device failure.
  const std::vector<Case> cases = {
      {"empty lists", Sockets({}), nullptr, Sockets({}), {}},
      {"per-socket maps", Sockets({1, 1021}, {5}, {5, 900}, {}), nullptr, Sockets({1, 1021}, {5}, {5, 900}, {}), {}},
      {"0x7F read back", Sockets({}), poke(1, 10, 0x7F), Sockets({}), {}},
      {"0x3F read back", Sockets({}), poke(1, 10, 0x3F), Sockets({}, {43}), {}},
      {"version 02 on one socket", Sockets({3}, {4}), poke(0, kSignatureOffset + 4, 0x02), Sockets({}, {4}),
       {{6, 0x01, 0x4242, 1}}},
      {"version 02 everywhere", Sockets({3}),
       [](bench::PageStore& st) {
         for (int s = 0; s < 4; ++s) st.Poke(s, 1023, 0, kSignatureOffset + 4, 0x02);
       },
       std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SchemeBench b;
    ASSERT_TRUE(b.Build(TestBbtScheme::ID));
    EXPECT_EQ(b.Answers().bb_style, 2);
    ASSERT_TRUE(b.PowerUp(c.bad));
    bench::PageStore store(b);
    // Must follow PowerUp, whose reports fill the lists the table pages are built from. Block 1021
    // is ordinary image data, and two pages per block show that page 1 of a table block still
    // carries the image.
    ASSERT_TRUE(b.ProgramBlocks(store, {1021, 1022, 1023}, 2));
    EXPECT_TRUE(store.Has(0, 1023, 0));
    EXPECT_TRUE(store.Has(0, 1023, 1));  // image page
    if (c.tamper) c.tamper(store);
    b.Host().ClearFailReports();
    const auto map = b.TableScan(store.Reader());
    if (!c.read) {
      EXPECT_FALSE(map.has_value());
      continue;
    }
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(*map, bench::SchemeBench::MapOf(*c.read, 1024));
    EXPECT_EQ(b.Fails(), c.fails);
    EXPECT_EQ(b.Logged("Fresh and Reprogram devices are mixed 3"), !c.fails.empty());
  }
}

// The page's own block, listed bad, is handed to the scheme and not entered; a socket whose
// device was replaced by a fresh one since the last detection is seen as fresh.
TEST(Bbt2BitPageTest, OwnBlockAndFreshDeviceAtALaterPowerUp) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(TestBbtScheme::ID));
  ASSERT_TRUE(b.PowerUp(Sockets({1023, 12}, {}, {1020})));
  bench::PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023}, 1));
  auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, bench::SchemeBench::MapOf(Sockets({12}, {}, {1020}), 1024));
  auto* s = static_cast<TestBbtScheme*>(b.Scheme());
  // 1023 / 4 = 255 is the table byte. One call is expected, for socket 0 alone.
  EXPECT_EQ(s->m_own, (std::vector<TestBbtScheme::Own>{{0, 1023, 255}}));
  EXPECT_EQ(s->m_read_back.m_bbt_found_index, 3);
  EXPECT_TRUE(b.Fails().empty());

  // Only the main table is erased; the mirror in block 1022 stays and does not make the socket
  // count as programmed.
  store.EraseBlock(2, 1023);
  map = b.TableScan(store.Reader());
  ASSERT_TRUE(map.has_value());
  // Block 1020 of socket 2 was found by the first scan and must be gone now, so a scan may not
  // carry over entries from an earlier one.
  EXPECT_EQ(*map, bench::SchemeBench::MapOf(Sockets({12}), 1024));
  EXPECT_EQ(b.Fails(), (std::vector<host::FailRecord>{{6, 0x04, 0x4242, 1}}));
  EXPECT_TRUE(b.Logged("Fresh and Reprogram devices are mixed 3"));

  // An inactive socket is neither read nor failed.
  b.Host().ClearFailReports();
  // Mask 3 leaves DUT 1 and 2, so socket 2, whose table was erased, no longer counts as a mixed
  // device.
  b.SetActiveDuts(0x3);
  map = b.TableScan(store.Reader());
  ASSERT_TRUE(map.has_value());
  EXPECT_TRUE(b.Fails().empty());
}

TEST(Bbt2BitPageTest, FamilyAnswersAndPreProgramming) {
  bench::SchemeBench b;
  ASSERT_TRUE(b.Build(TestBbtScheme::ID));
  EXPECT_EQ(b.Answers().pre_prog_blocks, 1);
  auto* s = b.Scheme();
  EXPECT_EQ(s->BB_TableGetNumPages(), 4);
  for (int i = 0; i < 4; ++i) {
    int block = -1, page = -1;
    EXPECT_TRUE(s->BB_TableQueryPage(i, block, page));
    EXPECT_EQ(block, 1020 + i);
    EXPECT_EQ(page, 0);
  }
  int block = 7, page = 7;
  EXPECT_FALSE(s->BB_TableQueryPage(4, block, page));
  EXPECT_FALSE(s->BB_TableQueryPage(-1, block, page));
  // A device of three blocks is too small for four table pages, so even index 0 is refused.
  EXPECT_FALSE(Bbt2BitReadBack::TableQueryPage(3, 0, block, page));
  unsigned short* none[4] = {nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(s->BB_TableAnalyzeResult(4, none));
  EXPECT_TRUE(s->BB_TableAnalyzeResult(0, none));

  // No table anywhere (fresh devices): no result, no failure.
  ASSERT_TRUE(b.PowerUp(Sockets({2})));
  bench::PageStore store(b);
  EXPECT_FALSE(b.TableScan(store.Reader()).has_value());
  EXPECT_TRUE(b.Fails().empty());
  unsigned char info[1024];
  EXPECT_FALSE(s->BB_GetBadBlockInfo(nullptr));
  EXPECT_FALSE(s->BB_GetBadBlockInfo(info));

  // The pre-programmed block: the main table block, whatever the index.
  b.ClearLog();
  ASSERT_TRUE(b.ProgramPreProg(store, 1));
  EXPECT_TRUE(b.Logged("PreProgram (BB-table) Block # 1023 "));
  EXPECT_TRUE(store.Has(3, 1023, 0));
  EXPECT_FALSE(store.Has(3, 1022, 0));
  EXPECT_TRUE(b.TableScan(store.Reader()).has_value());
}

// On a 16-bit bus the page goes out byte-pair swapped and comes back through the 16-bit entries.
TEST(Bbt2BitPageTest, SixteenBitBusRoundTrip) {
  bench::SchemeGeometry g;
  // Sizes are in 16-bit words, so the page is again 2 x (1,024 + 32) = 2,112 bytes and the map and
  // record keep their offsets.
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  bench::SchemeBench b(g);
  ASSERT_TRUE(b.Build(TestBbtScheme::ID));
  ASSERT_TRUE(b.PowerUp(Sockets({1, 6}, {}, {}, {1000})));
  bench::PageStore store(b);
  ASSERT_TRUE(b.ProgramBlocks(store, {1023}, 1));
  const Bytes stored = store.Get(0, 1023, 0);
  EXPECT_EQ(stored[0], 0xCF);  // table byte 1 (block 6) first
  EXPECT_EQ(stored[1], 0xF3);  // table byte 0 (block 1) second
  // The record starts at an even offset, so its first two bytes, 42 and 62, trade places with each
  // other and not with a neighbour.
  EXPECT_EQ(stored[kSignatureOffset], 0x62);
  EXPECT_EQ(stored[kSignatureOffset + 1], 0x42);
  const auto map = b.TableScan(store.Reader());
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, bench::SchemeBench::MapOf(Sockets({1, 6}, {}, {}, {1000}), 1024));
}

}  // namespace
