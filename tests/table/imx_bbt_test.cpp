// The i.MX NFC table schemes on the scheme bench: "Generic MPF NFC_IMX_ECC & BBT" 173 (the
// image's template page, main copy only) and "Generic MPF IMX27 BBT" 270 (main and mirror in the
// four highest blocks); the NFC Hamming codes against the bit-by-bit reference model and a
// single-error decoder; the file-level state across objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/ecc/HammingEcc.h"
#include "bbm/table/BBMgr_GMPF_NFC_IMX27_BBT.h"
#include "bbm/table/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "frame/AlgorithmTypes.h"
#include "partition_generic/partition_util.h"
#include "table/imx_nfc_test_util.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using host::FailRecord;
using imxtest::Bytes;
using imxtest::LeBytes;
using imxtest::RefImxPage;
using parttest::Column;
using parttest::Join;
using parttest::kUnused;
using parttest::Part;
using parttest::ProgramSelection;
using parttest::Range;
using parttest::SelectCall;
using parttest::SelectionCalls;
using parttest::SetQmpPartitions;

using Imx = BBMgr_GMPF_NFC_IMX_ECC_BBT;
using Imx27 = BBMgr_GMPF_NFC_IMX27_BBT;

const Bytes kMainRecord = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};

// 173: a data partition and the table partition at the top; 270: data partitions below the
// reserved area.
const std::vector<Part> kParts = {{100, 199, 98}, {1020, 1023, 2}};
const std::vector<Part> kParts27 = {{0, 99, 90}, {100, 1019, 900}};

void ResetFileStates() {
  Imx::FileState() = {};
  Imx27::FileState() = {};
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> LinesStartingWith(const SchemeBench& b, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : b.Log())
    if (StartsWith(l, prefix)) out.push_back(l);
  return out;
}

Imx* Scheme(SchemeBench& b) { return dynamic_cast<Imx*>(b.Scheme()); }

// The image window of the last block with the main record at the start of its page 0.
bench::Window TemplateWindow(const SchemeBench& b) {
  bench::Window w = b.MakeWindow(b.Geometry().dev_blocks - 1, 1);
  std::copy(kMainRecord.begin(), kMainRecord.end(), w.bytes.begin());
  return w;
}

// 173's table pages per socket (page 0 of logical block 1023) into the store at each socket's
// physical block; the template page alongside.
Bytes Program173(SchemeBench& b, PageStore& store) {
  bench::Window w = TemplateWindow(b);
  const auto p = b.Page(1023, 0, w.info);
  EXPECT_TRUE(p) << b.ErrorMessage();
  if (!p) return {};
  EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const auto phys = *b.Translate(1023);
  for (int s = 0; s < 4; ++s) store.Put(s, phys[s], 0, p->data[s]);
  return Bytes(w.bytes.begin(), w.bytes.begin() + b.PageBytes());
}

// The table read-back over the store, counting the pages read.
struct Scan {
  std::optional<std::vector<std::uint8_t>> map;
  int pages_read = 0;
};
Scan ScanTables(SchemeBench& b, const PageStore& store) {
  Scan s;
  const auto reader = store.Reader();
  s.map = b.TableScan([&](int block, int page, std::array<std::vector<std::uint16_t>, 4>& pages) {
    ++s.pages_read;
    reader(block, page, pages);
  });
  return s;
}

// ---------------------------------------------------------------------------------------------
// The NFC Hamming codes

TEST(ImxNfcHamming, KnownAnswersAndTheReferenceModel) {
  struct Case {
    const char* what;
    Bytes data;  // padded with 00 to 512 bytes
    Bytes code;
  };
  Bytes fc(512, 0xFF);
  fc[0] = 0xFC;
  const std::vector<Case> sector = {
      {"512 x FF", Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF}},
      {"512 x 00", {}, {0xFF, 0xFF, 0xFF}},
      {"01 then 00", {0x01}, {0xAA, 0xAA, 0xAA}},
      {"abc then 00", {'a', 'b', 'c'}, {0xFF, 0xFF, 0x30}},
      {"FC then FF", fc, {0xFF, 0xFF, 0xFC}},
  };
  for (const Case& c : sector) {
    SCOPED_TRACE(c.what);
    Bytes d = c.data;
    d.resize(512, 0x00);
    EXPECT_EQ(LeBytes(static_cast<std::uint32_t>(make_ecc_512byte(d.data())), 3), c.code);
    EXPECT_EQ(LeBytes(imxtest::RefEcc512(d.data()), 3), c.code);
  }
  const std::vector<Case> spare = {
      {"Bbt", {0x42, 0x62, 0x74}, {0xAA, 0x01}}, {"1tb", {0x31, 0x74, 0x62}, {0x0C, 0x03}},
      {"FF FF FF", {0xFF, 0xFF, 0xFF}, {0xFF, 0x03}}, {"00 00 00", {0, 0, 0}, {0xFF, 0x03}},
      {"abc", {'a', 'b', 'c'}, {0xC3, 0x00}},
  };
  for (const Case& c : spare) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LeBytes(static_cast<std::uint32_t>(make_ecc_3byte(c.data.data())), 2), c.code);
    EXPECT_EQ(LeBytes(imxtest::RefEcc3(c.data.data()), 2), c.code);
  }
  // Random blocks: the module's codes equal the model's; bits above 23 and 9 stay 0.
  std::mt19937 rng(173);
  for (int round = 0; round < 64; ++round) {
    Bytes d(512);
    for (auto& v : d) v = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(static_cast<std::uint32_t>(make_ecc_512byte(d.data())), imxtest::RefEcc512(d.data())) << round;
    ASSERT_EQ(static_cast<std::uint32_t>(make_ecc_3byte(d.data())), imxtest::RefEcc3(d.data())) << round;
  }
  int bits[9];
  parity_code(0x62, bits);
  EXPECT_EQ(std::vector<int>(bits, bits + 9), (std::vector<int>{0, 1, 0, 0, 0, 1, 1, 0, 1}));
}

TEST(ImxNfcHamming, DecoderCorrectsEverySingleBitErrorOfTheSectorCode) {
  std::mt19937 rng(270);
  Bytes data(512);
  for (auto& v : data) v = static_cast<std::uint8_t>(rng());
  const auto code = static_cast<std::uint32_t>(make_ecc_512byte(data.data()));
  for (std::size_t n = 0; n < 512 * 8; ++n) {
    Bytes read = data;
    read[n / 8] ^= static_cast<std::uint8_t>(1u << (n % 8));
    ASSERT_EQ(imxtest::CorrectSector(read.data(), code), 1) << n;
    ASSERT_EQ(read, data) << n;
  }
  for (int k = 0; k < 24; ++k) {
    Bytes read = data;
    EXPECT_EQ(imxtest::CorrectSector(read.data(), code ^ (1u << k)), 2) << k;
    EXPECT_EQ(read, data);
  }
  // Two flipped data bits are not taken for one.
  Bytes two = data;
  two[3] ^= 0x01;
  two[300] ^= 0x10;
  EXPECT_EQ(imxtest::CorrectSector(two.data(), code), -1);
}

// ---------------------------------------------------------------------------------------------
// 173: Initialize

TEST(ImxEccInitialize, PartitionChecksWithoutALengthCheck) {
  ResetFileStates();
  struct Case {
    const char* what;
    std::vector<Part> parts;
    const char* message;  // null: accepted
  };
  const std::vector<Case> cases = {
      {"a valid layout", kParts, nullptr},
      {"Length above the Size", {{0, 9, 11}, {1020, 1023, 2}}, nullptr},
      {"End equal to the block count", {{0, 1024, 5}}, "Partition End Address exceeds device size."},
      {"End below Start", {{20, 10, 1}}, "Partition Start address exceeds end address."},
      {"an unused Start with an End", {{kUnused, 5, 0}}, "Partition Start address exceeds end address."},
      {"partition 2 starting on the End of partition 1", {{0, 9, 5}, {9, 19, 5}}, "Partition overlap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    const bool ok = b.Build(173);
    if (c.message == nullptr) {
      EXPECT_TRUE(ok) << b.ErrorMessage();
      continue;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    EXPECT_EQ(b.Error()->file, Imx::FILE_NAME);
  }
}

TEST(ImxEccInitialize, BuildLineSelectionFromStartAndAnswers) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, {{100, 199, 98}, {1010, 1023, 2}});
  ASSERT_TRUE(b.Build(173)) << b.ErrorMessage();
  // The build line comes first.
  ASSERT_GE(b.Log().size(), 2u);
  EXPECT_EQ(b.Log()[0], "Bad blocking scheme = Generic MPF NFC_IMX_ECC & BBT");
  EXPECT_TRUE(StartsWith(b.Log()[1], "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on ")) << b.Log()[1];
  // The table partition is selected from its Start like the data partition.
  EXPECT_EQ(ProgramSelection(b), Join(Range(100, 98), {1010, 1011}));
  EXPECT_EQ(b.Answers().pre_prog_blocks, 1);
  EXPECT_EQ(b.Answers().bb_style, BBMARK_TABLE);
  EXPECT_EQ(b.Answers().prog_blocks, 1024u);
  EXPECT_EQ(Imx::FileState().max_partitions, 2);
  // The lines are formatted in the file's text buffer.
  EXPECT_TRUE(StartsWith(Imx::FileTextBuffer(), "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on "));

  b.ClearLog();
  std::uint32_t phys[4] = {};
  int block = 0;
  ASSERT_TRUE(b.Run([&] { block = b.Scheme()->GetPreProgBlock(5, phys); }));
  EXPECT_EQ(block, 1023);
  EXPECT_EQ(phys[0], 1023u);
  EXPECT_EQ(b.Log(), (std::vector<std::string>{"GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 "}));
  EXPECT_EQ(std::string(Imx::FileTextBuffer()), "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 ");
}

TEST(ImxEccInitialize, AJobWithoutPartitionsAfterOneWithPartitions) {
  ResetFileStates();
  {
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(173));
    EXPECT_EQ(Imx::FileState().max_partitions, 2);
  }
  SchemeBench b;
  SetQmpPartitions(b, {});
  b.Set("Debug Messages in Eventlog", 1);
  ASSERT_TRUE(b.Build(173)) << b.ErrorMessage();
  // The file keeps the earlier count; this job selects and maps nothing.
  EXPECT_EQ(Imx::FileState().max_partitions, 2);
  EXPECT_EQ(Scheme(b)->m_num_partitions, 0);
  EXPECT_TRUE(ProgramSelection(b).empty());
  EXPECT_EQ(Scheme(b)->TablePartitionGet(), GmpfBbtScheme::NO_TABLE_PARTITION);
  ASSERT_TRUE(b.PowerUp({{{1023, 150}, {}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(Column(b, 0, 1020, 4), Range(1020, 4));
  EXPECT_EQ(Column(b, 0, 148, 4), Range(148, 4));
  EXPECT_TRUE(LinesStartingWith(b, "Skt P").empty());
  EXPECT_TRUE(LinesStartingWith(b, "Mapped socket").empty());
}

TEST(ImxEccInitialize, RefusedLayoutsAndMissingHostMemory) {
  ResetFileStates();
  // The map would reach the record at m_page_size / 4; a mark offset beyond the map.
  {
    SchemeGeometry g;
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    SchemeBench b(g);
    SetQmpPartitions(b, {{0, 99, 90}, {4000, 4095, 2}});
    ASSERT_FALSE(b.Build(173));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_NE(b.ErrorMessage().find("4096"), std::string::npos) << b.ErrorMessage();
  }
  for (long id : {173L, 270L}) {
    SCOPED_TRACE(id);
    {
      SchemeBench b;
      SetQmpPartitions(b, id == 173 ? kParts : kParts27);
      b.Set("Special BB Mark Valid", 1);
      b.Set("Bad Block Marker Offset", 63);
      ASSERT_FALSE(b.Build(id));
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_NE(b.ErrorMessage().find("63"), std::string::npos) << b.ErrorMessage();
    }
    // Each buffer refused in turn: page buffers, the result and the block maps.
    int refused = 0;
    for (std::size_t after = 0; after < 20; ++after) {
      SchemeBench b;
      SetQmpPartitions(b, id == 173 ? kParts : kParts27);
      b.Host().RefuseAllocs(after, 1);
      if (b.Build(id)) continue;
      EXPECT_EQ(b.ErrorCode(), 553u) << after;
      if (b.ErrorMessage() == "Malloc is not successful.") ++refused;
    }
    EXPECT_EQ(refused, 9);
  }
}

// ---------------------------------------------------------------------------------------------
// 173: mapping and reports

TEST(ImxEccMapping, TablePartitionAndReportsByDebugLevel) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(173));
  // Level 0 (the file's start): the mapping, no report.
  ASSERT_TRUE(b.PowerUp({{{150}, {1023}, {}, {}}})) << b.ErrorMessage();
  EXPECT_EQ(Column(b, 1, 1020, 4), (std::vector<std::uint32_t>{1020, 1021, 1022, 1022}));
  EXPECT_EQ(Column(b, 0, 149, 2), (std::vector<std::uint32_t>{149, 151}));
  EXPECT_TRUE(b.Logged("Mapped socket: 3  BB/PP-table blocks to: 1022 "));
  EXPECT_TRUE(LinesStartingWith(b, "Skt P").empty());
  EXPECT_TRUE(LinesStartingWith(b, "SKT:").empty());

  // The key is read at the mapping: level 1 gives the tables and a line per listed block.
  b.Set("Debug Messages in Eventlog", 1);
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{150}, {1023}, {}, {}}}));
  EXPECT_EQ(LinesStartingWith(b, "Skt P").size(), 4u);
  EXPECT_TRUE(b.Logged("  4 0  100  199   98    1"));
  EXPECT_EQ(LinesStartingWith(b, "SKT:"),
            (std::vector<std::string>{"SKT:3, Blocks mapped 1023 --> 1022", "SKT:4, Blocks mapped 150 --> 151"}));
  // A key no longer set keeps the file's level, also for a new object.
  b.Host().ClearFeature("Debug Messages in Eventlog");
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  EXPECT_EQ(LinesStartingWith(b, "SKT:"), (std::vector<std::string>{"SKT:4, Blocks mapped 5 --> 5"}));
  EXPECT_EQ(Imx::FileState().alg_debug, 1);
  b.Set("Debug Messages in Eventlog", 0);
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{5}, {}, {}, {}}}));
  EXPECT_TRUE(LinesStartingWith(b, "SKT:").empty());

  // No block left for the main table in the table partition.
  b.ClearLog();
  ASSERT_TRUE(b.PowerUp({{{}, {}, {1020, 1021, 1022, 1023}, {}}}));
  EXPECT_TRUE(b.Logged("Too many bad (4) blocks in partition 1 on DUT2"));
  EXPECT_EQ(b.Fails().back(), (FailRecord{AlgorithmTypes::READ, 0x4, 4, 0x4444}));
}

// ---------------------------------------------------------------------------------------------
// 173: the table page

TEST(ImxEccPage, EachSocketsPageOnTheTemplate) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(173));
  const SocketBadBlocks bad = {{{0}, {}, {7, 150, 1021}, {4, 5, 6, 7}}};
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorMessage();
  b.SetActiveDuts(0x7);  // the inactive socket gets its page as well
  PageStore store(b);
  const Bytes tmpl = Program173(b, store);
  ASSERT_FALSE(tmpl.empty());
  const auto phys = *b.Translate(1023);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE("DUT " + std::to_string(s + 1));
    const Bytes got = store.Get(s, phys[s], 0);
    EXPECT_EQ(got, RefImxPage(tmpl, bad[s], true, false));
    // Past the record and its codes the image's bytes.
    EXPECT_TRUE(std::equal(got.begin() + 523, got.end(), tmpl.begin() + 523));
  }
  // The empty device's bytes and block 0 bad.
  const Bytes empty = store.Get(1, phys[1], 0);
  EXPECT_TRUE(std::all_of(empty.begin(), empty.begin() + 512, [](std::uint8_t v) { return v == 0xFF; }));
  EXPECT_EQ(Bytes(empty.begin() + 512, empty.begin() + 523),
            (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01}));
  const Bytes first = store.Get(0, phys[0], 0);
  EXPECT_EQ(first[0], 0xFC);
  EXPECT_EQ(Bytes(first.begin() + 518, first.begin() + 523), (Bytes{0xFF, 0xFF, 0xFC, 0xAA, 0x01}));

  // No mirror: block 1022 and pages 1 and up of block 1023 are the image's.
  for (auto [block, page] : {std::pair<std::uint32_t, std::uint32_t>{1022, 0}, {1023, 1}, {1023, 63}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(page));
    auto w = b.MakeWindow(block, 1);
    const auto p = b.Page(block, page, w.info);
    ASSERT_TRUE(p) << b.ErrorMessage();
    EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p->data[0], w.bytes.data() + page * b.PageBytes());
  }
}

TEST(ImxEccPage, SixteenBitBusSwapsThePageBeforeTheCodes) {
  ResetFileStates();
  SchemeGeometry g;
  g.data_width = 16;
  g.page_size = 1024;
  g.spare_size = 32;
  SchemeBench b(g);
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(173)) << b.ErrorMessage();
  ASSERT_TRUE(b.PowerUp({{{9}, {}, {}, {}}}));
  bench::Window w = TemplateWindow(b);
  const Bytes tmpl(w.bytes.begin(), w.bytes.begin() + b.PageBytes());
  const auto p = b.Page(1023, 0, w.info);
  ASSERT_TRUE(p) << b.ErrorMessage();
  const Bytes got(p->data[0], p->data[0] + b.PageBytes());
  EXPECT_EQ(got, RefImxPage(tmpl, {9}, true, true, 256));
}

TEST(ImxEccPage, AnImageWithoutTheRecordIsRefused) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(173));
  ASSERT_TRUE(b.PowerUp({}));
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    bench::Window w = variant == 0 ? b.MakeWindow(1023, 1) : TemplateWindow(b);
    if (variant == 1) w.bytes[5] = 0xFE;  // the record's last byte wrong
    b.ClearLog();
    EXPECT_FALSE(b.Page(1023, 0, w.info));
    EXPECT_EQ(b.ErrorCode(), 552u);
    EXPECT_EQ(b.ErrorMessage(), "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(b.Error()->file, Imx::FILE_NAME);
    EXPECT_TRUE(b.Logged("BB-TABLE not found in image.bin - 0"));
  }
}

// ---------------------------------------------------------------------------------------------
// 173: the read-back

TEST(ImxEccReadBack, AllFourPagesAndEachSocketsTable) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts);
  ASSERT_TRUE(b.Build(173));
  const SocketBadBlocks bad = {{{3, 500}, {1023}, {}, {8}}};
  ASSERT_TRUE(b.PowerUp(bad));
  PageStore store(b);
  Program173(b, store);
  b.SetActiveDuts(0xB);  // DUT 3 holds no table and is not active
  b.Set("Debug Messages in Eventlog", 2);
  b.ClearLog();
  const Scan scan = ScanTables(b, store);
  ASSERT_TRUE(scan.map) << b.ErrorMessage();
  EXPECT_EQ(scan.pages_read, 4);
  std::vector<std::uint8_t> want(1024, 0);
  want[3] = want[500] = 0x1;
  want[1023] = 0x2;
  want[8] = 0x8;
  EXPECT_EQ(*scan.map, want);
  EXPECT_EQ(b.Log()[0], "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800");
  EXPECT_EQ(LinesStartingWith(b, "BB-Signature"),
            (std::vector<std::string>{"BB-Signature found in device: 3  block: 1022  index: 2",
                                      "BB-Signature found in device: 4  block: 1023  index: 3",
                                      "BB-Signature found in device: 1  block: 1023  index: 3"}));
  EXPECT_TRUE(b.Fails().empty());
  // Level 0 at the read-back: no signature lines.
  b.Set("Debug Messages in Eventlog", 0);
  b.ClearLog();
  ASSERT_TRUE(ScanTables(b, store).map);
  EXPECT_TRUE(LinesStartingWith(b, "BB-Signature").empty());

  // An active socket without a table: DUT 3's is erased.
  store.EraseBlock(2, 1023);
  b.SetActiveDuts(0xF);
  b.ClearLog();
  ASSERT_TRUE(ScanTables(b, store).map);
  EXPECT_TRUE(b.Logged("Fresh and Reprogram devices are mixed 3"));
  EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{6, 0x4, 0x4242, 1}}));
}

TEST(ImxEccReadBack, ATableListingItsOwnBlockAlwaysNamesTheMainTableBlock) {
  ResetFileStates();
  struct Case {
    std::uint32_t level;
    const char* line;  // null: none
    int on;
  };
  const std::vector<Case> cases = {
      {0, nullptr, -1},
      {1, "BBmark found: s:4 b:1021 i:1, Disabling Erase & Program for BBTABLE block.", 0},
      {2, "BBmark found: s:4 b:1021 i:1, Enabling Erase & Program for BBTABLE block.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    ASSERT_TRUE(b.Build(173));
    ASSERT_TRUE(b.PowerUp({}));
    PageStore store(b);
    // DUT 1's table in block 1021, listing 1021 and 40.
    const Bytes page = RefImxPage(Bytes(b.PageBytes(), 0xFF), {40, 1021}, true, false);
    store.Put(0, 1021, 0, page.data());
    b.SetActiveDuts(0x1);
    b.Set("Debug Messages in Eventlog", c.level);
    b.ClearLog();
    b.Host().ClearCalls();
    const Scan scan = ScanTables(b, store);
    ASSERT_TRUE(scan.map);
    EXPECT_EQ((*scan.map)[40], 0x1);
    EXPECT_EQ((*scan.map)[1021], 0x0);
    const auto calls = SelectionCalls(b);
    if (c.line == nullptr) {
      EXPECT_TRUE(LinesStartingWith(b, "BBmark").empty());
      EXPECT_TRUE(calls.empty());
      continue;
    }
    EXPECT_EQ(LinesStartingWith(b, "BBmark"), (std::vector<std::string>{c.line}));
    EXPECT_EQ(calls, (std::vector<SelectCall>{{0, 1023, c.on}, {1, 1023, c.on}, {-1, 0, 0}}));
  }
}

// ---------------------------------------------------------------------------------------------
// 270: Initialize and mapping

TEST(Imx27Initialize, TheReservedAreaMustStayFree) {
  ResetFileStates();
  struct Case {
    std::vector<Part> parts;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{{0, 99, 90}, {100, 1019, 900}}, true},
      {{{0, 99, 90}, {100, 1020, 900}}, false},
      {{{0, 1023, 900}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts.empty() ? std::string("none") : std::to_string(c.parts.back().end));
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    const bool ok = b.Build(270);
    EXPECT_EQ(ok, c.ok) << b.ErrorMessage();
    if (c.ok) {
      EXPECT_EQ(LinesStartingWith(b, "BBMgr_GMPF_NFC_IMX27_BBT was built on ").size(), 1u);
      EXPECT_FALSE(StartsWith(Imx::FileTextBuffer(), "BBMgr_GMPF_NFC_IMX27_BBT"));  // its own buffer
      EXPECT_EQ(ProgramSelection(b), Join(Join(Range(0, 90), Range(100, 900)), {1022, 1023}));
      EXPECT_EQ(b.Answers().pre_prog_blocks, 2);
      EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 1024u);
      continue;
    }
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), "There are no enough blocks for BBTs.");
    EXPECT_EQ(b.Error()->file, Imx27::FILE_NAME);
  }
}

TEST(Imx27Mapping, TableBlocksInTheReservedArea) {
  ResetFileStates();
  struct Case {
    const char* what;
    std::vector<std::uint32_t> bad;  // DUT 1's
    std::uint32_t main, mirror;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"no bad block", {}, 1023, 1022, "SKT:4 BBT[0] mapped 1023 --> 1023, BBT[1] mapped 1022 --> 1022\n"},
      {"1023 bad", {1023}, 1022, 1021, "SKT:4 BBT[0] mapped 1023 --> 1022, BBT[1] mapped 1022 --> 1021\n"},
      {"1022 and 1021 bad", {1021, 1022}, 1023, 1020, "SKT:4 BBT[0] mapped 1023 --> 1023, BBT[1] mapped 1022 --> 1020\n"},
      {"1023, 1022, 1021 bad", {1023, 1022, 1021}, 1020, 1022,
       "Too many bad (3) blocks in BBTs reserved blocks on DUT4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kParts27);
    ASSERT_TRUE(b.Build(270));
    ASSERT_TRUE(b.PowerUp({{c.bad, {}, {}, {50}}})) << b.ErrorMessage();
    EXPECT_EQ((*b.Translate(1023))[0], c.main);
    EXPECT_EQ((*b.Translate(1022))[0], c.mirror);
    EXPECT_TRUE(b.Logged(c.line));
    // The other sockets: both in place; DUT 4's data partition skips block 50.
    EXPECT_TRUE(b.Logged("SKT:1 BBT[0] mapped 1023 --> 1023, BBT[1] mapped 1022 --> 1022\n"));
    EXPECT_EQ(Column(b, 3, 49, 2), (std::vector<std::uint32_t>{49, 51}));
    if (c.bad.size() == 3) {
      EXPECT_EQ(b.Fails(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 3, 0x5555}}));
    } else {
      EXPECT_TRUE(b.Fails().empty());
    }
    // No mapped-block lines in the report.
    EXPECT_TRUE(LinesStartingWith(b, "SKT:4, Blocks").empty());
  }
}

// ---------------------------------------------------------------------------------------------
// 270: the pages

TEST(Imx27Page, MainAndMirrorPreProgrammedAndTheRestErased) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts27);
  ASSERT_TRUE(b.Build(270));
  const SocketBadBlocks bad = {{{1023, 7}, {}, {600}, {}}};
  ASSERT_TRUE(b.PowerUp(bad));
  PageStore store(b);
  b.ClearLog();
  ASSERT_TRUE(b.ProgramPreProg(store)) << b.ErrorMessage();
  EXPECT_EQ(LinesStartingWith(b, "GMPF_NFC_IMX_ECC- PreProgram"),
            (std::vector<std::string>{"GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 ",
                                      "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1022 "}));
  const Bytes erased(b.PageBytes(), 0xFF);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE("DUT " + std::to_string(s + 1));
    const std::uint32_t main = s == 0 ? 1022 : 1023, mirror = s == 0 ? 1021 : 1022;
    EXPECT_EQ(store.Get(s, main, 0), RefImxPage(erased, bad[s], true, false));
    EXPECT_EQ(store.Get(s, mirror, 0), RefImxPage(erased, bad[s], false, false));
    for (std::uint32_t p = 1; p < 64; ++p) ASSERT_FALSE(store.Has(s, main, p)) << p;
    for (std::uint32_t p = 1; p < 64; ++p) ASSERT_FALSE(store.Has(s, mirror, p)) << p;
  }
  // The empty mirror page byte for byte; the main page carries AA 01.
  const Bytes mirror = store.Get(1, 1022, 0);
  EXPECT_TRUE(std::all_of(mirror.begin(), mirror.begin() + 512, [](std::uint8_t v) { return v == 0xFF; }));
  EXPECT_EQ(Bytes(mirror.begin() + 512, mirror.begin() + 523),
            (Bytes{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0x03}));
  EXPECT_TRUE(std::all_of(mirror.begin() + 523, mirror.end(), [](std::uint8_t v) { return v == 0xFF; }));
  const Bytes main_page = store.Get(1, 1023, 0);
  EXPECT_EQ(Bytes(main_page.begin() + 521, main_page.begin() + 523), (Bytes{0xAA, 0x01}));

  // Pages 1 and up: common mode without data; blocks below the table blocks: the image.
  auto w = b.MakeWindow(1022, 1);
  const auto p1 = b.Page(1022, 1, w.info);
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(p1->data[0], nullptr);
  auto v = b.MakeWindow(1021, 1);
  const auto p0 = b.Page(1021, 0, v.info);
  ASSERT_TRUE(p0);
  EXPECT_EQ(p0->data[0], v.bytes.data());

  std::uint32_t phys[4];
  EXPECT_FALSE(b.Run([&] { b.Scheme()->GetPreProgBlock(2, phys); }));
  EXPECT_EQ(b.ErrorCode(), 40u);
}

// ---------------------------------------------------------------------------------------------
// 270: the read-back

TEST(Imx27ReadBack, StopsOnceEverySocketHasATable) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts27);
  ASSERT_TRUE(b.Build(270));
  const SocketBadBlocks bad = {{{1023, 7}, {}, {600}, {}}};
  ASSERT_TRUE(b.PowerUp(bad));
  PageStore store(b);
  ASSERT_TRUE(b.ProgramPreProg(store));

  struct Case {
    const char* what;
    unsigned active;
    int pages;
  };
  // All four sockets: DUT 1's mirror at index 1, the others' at index 2 (DUT 1's main there is
  // decoded again), then every socket has a table. DUT 3 alone: its mirror at index 2.
  // A socket without any table page: all four pages.
  for (const Case& c : {Case{"all", 0xF, 3}, Case{"DUT 3", 0x4, 3}}) {
    SCOPED_TRACE(c.what);
    b.SetActiveDuts(c.active);
    ASSERT_TRUE(b.PowerUp(bad));  // NewDevicesNotify forgets the found tables
    const Scan scan = ScanTables(b, store);
    ASSERT_TRUE(scan.map);
    EXPECT_EQ(scan.pages_read, c.pages);
    std::vector<std::uint8_t> want(1024, 0);
    for (int s = 0; s < 4; ++s)
      if ((c.active >> s) & 1)
        for (std::uint32_t blk : bad[s]) want[blk] = static_cast<std::uint8_t>(want[blk] | (1u << s));
    EXPECT_EQ(*scan.map, want);
  }
  EXPECT_EQ(Scheme(b)->m_bbt_found_blk[2], 1022u);
  b.SetActiveDuts(0xF);
  ASSERT_TRUE(b.PowerUp(bad));
  EXPECT_EQ(Scheme(b)->m_bbt_found_blk[2], 0u);

  // A fresh device in socket 2: all four pages, the socket fails.
  for (std::uint32_t blk = 1020; blk < 1024; ++blk) store.EraseBlock(1, blk);
  ASSERT_TRUE(b.PowerUp(bad));
  b.ClearLog();
  const Scan fresh = ScanTables(b, store);
  ASSERT_TRUE(fresh.map);
  EXPECT_EQ(fresh.pages_read, 4);
  EXPECT_TRUE(b.Logged("Fresh and Reprogram devices are mixed 3"));
  EXPECT_EQ(b.Fails().back(), (FailRecord{6, 0x2, 0x4242, 1}));
}

TEST(Imx27ReadBack, AMirrorIsTakenOnlyWithoutATableAndMainPagesAlways) {
  ResetFileStates();
  SchemeBench b;
  SetQmpPartitions(b, kParts27);
  ASSERT_TRUE(b.Build(270));
  ASSERT_TRUE(b.PowerUp({}));
  b.SetActiveDuts(0x3);
  PageStore store(b);
  const Bytes erased(b.PageBytes(), 0xFF);
  // DUT 1: index 0 a main page (bad 10), 1 a mirror (11), 2 a main page (12), 3 a page whose
  // record starts with 42 but is otherwise different (13). DUT 2: a main page at index 3 only.
  store.Put(0, 1020, 0, RefImxPage(erased, {10}, true, false).data());
  store.Put(0, 1021, 0, RefImxPage(erased, {11}, false, false).data());
  store.Put(0, 1022, 0, RefImxPage(erased, {12}, true, false).data());
  Bytes odd = RefImxPage(erased, {13}, true, false);
  odd[515] = 0x31;
  store.Put(0, 1023, 0, odd.data());
  store.Put(1, 1023, 0, RefImxPage(erased, {20}, true, false).data());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> listed;  // map bytes of blocks 10, 11, 12, 13, 20
  };
  const Case cases[] = {
      // DUT 1's mirror comes after its table: left; its second main page is decoded again.
      {"main first", {1, 0, 1, 0, 2}},
      // Without the first main page the mirror is taken.
      {"mirror first", {0, 1, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.listed[0] == 0) store.EraseBlock(0, 1020);
    ASSERT_TRUE(b.PowerUp({}));
    const Scan scan = ScanTables(b, store);
    ASSERT_TRUE(scan.map);
    EXPECT_EQ(scan.pages_read, 4);
    const std::vector<std::uint8_t> got = {(*scan.map)[10], (*scan.map)[11], (*scan.map)[12], (*scan.map)[13],
                                           (*scan.map)[20]};
    EXPECT_EQ(got, c.listed);
    EXPECT_EQ(Scheme(b)->m_bbt_found_blk[0], 1022u);
  }
}

}  // namespace
