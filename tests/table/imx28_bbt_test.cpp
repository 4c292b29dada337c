// "Generic MPF NFC IMX28 BBT" (281) on the scheme bench: set-up keys and refusals, the encoder
// methods' known answers, the DBBT pages per socket, the boot-area mapping and page data, the FCB
// check, the chip-ID page and the DBBT search at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/table/BBMgr_GMPF_NFC_IMX28_BBT.h"
#include "bbm/table/Imx28BootPages.h"
#include "partition_generic/partition_util.h"
#include "support/scheme_bench.h"

namespace {

using bench::PageStore;
using bench::SchemeBench;
using bench::SocketBadBlocks;
using parttest::Part;
using parttest::SetQmpPartitions;
using Bytes = std::vector<std::uint8_t>;
using Imx28 = BBMgr_GMPF_NFC_IMX28_BBT;

constexpr long kId = 281;
constexpr std::uint32_t kImageBlocks = 12;  // boot area and a few data blocks

// Start, end and length count blocks, and the end is inclusive. The length may be smaller than the
// room: blocks 8 to 99 are 92 blocks for 80 of data, which leaves 12 over for skipped bad blocks.
const std::vector<Part> kParts = {{0, 7, 8}, {8, 99, 80}, {100, 1023, 800}};

// Compares whole lines, so an expected text must carry its double and trailing blanks exactly.
bool Has(const SchemeBench& b, const std::string& line) {
  return std::find(b.Log().begin(), b.Log().end(), line) != b.Log().end();
}
// Searching backwards from position 0 can match only at the start of a line; the same text further
// inside does not count.
bool HasPrefix(const SchemeBench& b, const std::string& prefix) {
  return std::any_of(b.Log().begin(), b.Log().end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The bench keeps the scheme, so the pointer is of use only between a successful Build and
// Destroy. The cast gives null when the scheme built is of another class.
Imx28* Scheme(SchemeBench& b) { return dynamic_cast<Imx28*>(b.Scheme()); }

// Low byte first: 300, which is 0x12C, is stored as 2C 01 00 00. The page needs four bytes from
// `at` on.
void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The top byte is widened before the shift because a value of 0x80 or more shifted by 24 does not
// fit a signed int.
std::uint32_t Le32At(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }

// The job's image: erased, a DBBT template at page 0 of block 4 (fcb copies 4) whose chunk 3
// is 00 with FF at page byte 2048, and an FCB page at block 0 page 0 that passes its check.
struct Image {
  Bytes bytes;
  std::uint32_t page_bytes;
  std::uint32_t block_bytes;
  // Needs at least 5 blocks, as the template is written into block 4 without a check of the size.
  explicit Image(const SchemeBench& b, std::uint32_t blocks = kImageBlocks)
      : bytes(blocks * b.BlockBytes(), 0xFF),
        page_bytes(b.PageBytes()),
        block_bytes(static_cast<std::uint32_t>(b.BlockBytes())) {
    std::uint8_t* t = Page(4, 0);
    std::memset(t, 0x00, imx28::PAGE_CODE_BYTES);
    // Has to follow the clearing above, which would wipe it. Bytes 10 to 13 in front of it stay
    // free for the header's checksum.
    std::memcpy(t + 14, imx28::DBBT_SIGNATURE, 4);
    for (int i = 0; i < 10; ++i) t[i] = static_cast<std::uint8_t>(0x30 + i);
    // This byte and the one at 40 lie outside the count fields at 22 and 26 that the header test
    // rewrites, so they show whether the template's own content is carried into the built page.
    t[18] = 0x11;
    t[40] = 0x5A;
    t[2048] = 0xFF;
    std::uint8_t* f = Page(0, 0);
    // A pattern that changes from byte to byte, i * 7 modulo 256, over the 508 bytes the checksum
    // covers, 16 to 523. Sealing comes last because it is worked out from these bytes.
    for (std::size_t i = 16; i < 524; ++i) f[i] = static_cast<std::uint8_t>(i * 7);
    FcbSeal(f);
  }
  std::uint8_t* Page(std::uint32_t block, std::uint32_t page) {
    return bytes.data() + std::size_t{block} * block_bytes + std::size_t{page} * page_bytes;
  }
  // The 512 bytes from 12 to 523 are the checksum (12 to 15) and its data; bytes 524 to 1035 hold
  // one parity byte for each of them. The checksum is written first because its own four bytes get
  // parity too. After a change to the data the page must be sealed again to pass.
  static void FcbSeal(std::uint8_t* f) {
    imx28::CheckSum(f, f + 12, 16, 508);
    for (std::size_t i = 0; i < 512; ++i) f[524 + i] = imx28::FcbParity(f[12 + i]);
  }
  // The window points into `bytes` without copying, so the image must outlive it and must not be
  // resized meanwhile. The end pointer is the last byte itself, not one past it, and num_sectors
  // counts blocks.
  ImagePageInfo Window() {
    ImagePageInfo info;
    info.beg_data_p = bytes.data();
    info.end_data_p = bytes.data() + bytes.size() - 1;
    info.num_sectors = static_cast<std::uint32_t>(bytes.size() / block_bytes);
    return info;
  }
};

// A bench with the partitions and an image handed to the host.
struct Rig {
  // Declared before the image because members are initialised in this order and the image takes
  // its page and block sizes from the bench.
  SchemeBench b;
  Image image{b};
  Rig() { SetQmpPartitions(b, kParts); }
  // Keys and changes to the image belong before this call: set-up already reads them, for instance
  // the template's signature when the DBBT is to be created.
  bool Build() {
    b.Host().SetImage(image.bytes);
    return b.Build(kId);
  }
};

// ---------------------------------------------------------------------------------------------
// Set-up

TEST(Imx28Initialize, DefaultsStartLineAndTheDestructorMask) {
  Rig r;
  ASSERT_TRUE(r.Build()) << r.b.ErrorMessage();
  ASSERT_FALSE(r.b.Log().empty());
  // The build date and time are the module's; the values after them are the defaults.
  EXPECT_TRUE(HasPrefix(r.b, "BBMgr_IMX28_BBT built on "));
  bool found = false;
  for (const std::string& l : r.b.Log())
    if (l.find(" - FW Blk:8 FCB:4 DBBT:4 0 0 4096 dbg:1") != std::string::npos) found = true;
  EXPECT_TRUE(found);
  EXPECT_FALSE(HasPrefix(r.b, "iMX28 - Enabled CHIP_ID Block"));
  EXPECT_EQ(r.b.Answers().bb_style, 2);
  EXPECT_TRUE(r.b.Answers().disturb_blank_check);
  EXPECT_EQ(r.b.Answers().pre_prog_blocks, 0);
  EXPECT_EQ(r.b.Answers().prog_blocks, 1024u);
  Imx28* s = Scheme(r.b);
  EXPECT_EQ(s->BB_TableGetNumPages(), 25);
  EXPECT_TRUE(s->HasSpecialBBmark());
  // Empties the log so that the line looked for below can only come from the destruction. The
  // scheme pointer must not be used after Destroy.
  r.b.ClearLog();
  r.b.Destroy();
  EXPECT_TRUE(Has(r.b, "IMX28 dtor 65"));
}

TEST(Imx28Initialize, EncoderAndPageRefusalsInOrder) {
  // Refusing the n-th host buffer, n = 0, 1, ...: the texts of the refusals in order.
  std::vector<std::string> texts;
  // Each round uses a fresh rig and refuses one buffer further on, until a build gets through; 60
  // is just an upper bound. Equal texts in a row, as from buffers allocated in a loop, are kept
  // once.
  for (std::size_t n = 0; n < 60; ++n) {
    Rig r;
    r.b.Set("iMX DBBT Create?", 1);
    r.b.Host().SetImage(r.image.bytes);
    r.b.Host().RefuseAllocs(n, 1);
    if (r.b.Build(kId)) break;
    EXPECT_EQ(r.b.ErrorCode(), 553u);
    if (texts.empty() || texts.back() != r.b.ErrorMessage()) texts.push_back(r.b.ErrorMessage());
  }
  const std::vector<std::string> bch = {
      "Malloc for index_of is not successful.",    "Malloc for alpah_to is not successful.",
      "Malloc for TG is not successful.",          "Malloc for TGR_Temp is not successful.",
      "Malloc for TGR is not successful.",         "Malloc for gen_roots is not successful.",
      "Malloc for gen_roots_true is not successful.", "Malloc for dataBits is not successful.",
      "Malloc for dataP[j] is not successful.",    "Malloc is not successful."};
  // The encoder's texts appear in this order, then the page refusals.
  auto at = texts.begin();
  // The search resumes at the place of the last match, so a text that occurs only earlier does not
  // count; other texts may stand in between. After one miss `at` is the end, and the remaining
  // texts miss as well.
  for (const std::string& t : bch) {
    at = std::find(at, texts.end(), t);
    EXPECT_NE(at, texts.end()) << t;
  }
}

TEST(Imx28Initialize, KeysTemplateAndSignatureRefusals) {
  struct Case {
    const char* what;
    std::uint32_t image_blocks;
    bool damage_signature;
    std::uint32_t last_part;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"template page cut short", 4, false, 0, "ImageBufGet failed"},
      {"template without DBBT", kImageBlocks, true, 0, "Image: DBBT signature incorrect"},
      {"last partition above 16", kImageBlocks, false, 17, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeBench b;
    SetQmpPartitions(b, kParts);
    // The image constructor writes into block 4, so even the short case starts with 5 blocks; the
    // copy is cut down below.
    Image image(b, std::max<std::uint32_t>(c.image_blocks, 5));
    // Byte 15 is the second of the four signature bytes that start at 14.
    if (c.damage_signature) image.Page(4, 0)[15] = 0x43;
    Bytes bytes = image.bytes;
    // Leaves four whole blocks and 100 bytes of block 4, so the template page begins inside the
    // image but cannot be read in full.
    if (c.image_blocks < 5) bytes.resize(std::size_t{4} * image.block_bytes + 100);
    b.Host().SetImage(bytes);
    b.Set("iMX DBBT Create?", 1);
    b.Set("iMX DBBT last partition included in DBBT", c.last_part);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    // A null message stands for a text that is checked only for the name of the key it complains
    // about.
    if (c.message != nullptr) {
      EXPECT_EQ(b.ErrorMessage(), c.message);
    } else {
      EXPECT_NE(b.ErrorMessage().find("iMX DBBT last partition included in DBBT"), std::string::npos);
    }
  }
}

TEST(Imx28Initialize, PartitionChecksWriteTheirLinesFirst) {
  struct Case {
    std::vector<Part> parts;
    const char* line;
    const char* message;
  };
  // Each case breaks one rule by the smallest step or nearly so: end 1024 on a device whose last
  // block is 1023, start 20 after end 10, 9 blocks in a room of 8, and block 7 in two partitions.
  // The logged numbers begin with the partition's index from 0 and the device size. The overlap is
  // refused without such a line.
  const std::vector<Case> cases = {
      {{{0, 1024, 8}}, "Partition Table Error: Partition End Address exceeds device size 0  1024 1024 ",
       "Partition End Address exceeds device size."},
      {{{0, 7, 8}, {20, 10, 1}}, "Partition Table Error: Partition Start address exceeds end address 1  1024 20 10",
       "Partition Start address exceeds end address."},
      {{{0, 7, 9}}, "Partition Table Error: Partition length exceeds partition size 0  1024 0 7",
       "Partition length exceeds partition size."},
      {{{0, 7, 8}, {7, 10, 1}}, nullptr, "Partition overlap."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SchemeBench b;
    SetQmpPartitions(b, c.parts);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.message);
    if (c.line != nullptr) {
      EXPECT_TRUE(Has(b, c.line));
    }
    // Fails when a partition line is logged in the case that expects none.
    EXPECT_FALSE(HasPrefix(b, "Partition Table Error") && c.line == nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Encoder methods

TEST(Imx28Methods, ParityAndChecksumKnownAnswers) {
  Rig r;
  ASSERT_TRUE(r.Build());
  Imx28* s = Scheme(r.b);
  struct Case {
    const char* what;
    Bytes chunk;  // for offset 0: the metadata, then the data
    int offset;
    Bytes parity;
  };
  // Matches chunk 3 of a page with FF at byte 2048. With 10 bytes of metadata and 525 bytes per
  // chunk (512 data, 13 parity), its data start at 10 + 3 * 525 = 1585, and 2048 - 1585 = 463.
  Bytes ff463(512, 0x00);
  ff463[463] = 0xFF;
  // Chunk 0 is longer, 10 bytes of metadata and 512 of data. These are the first bytes of a table
  // page with no bad blocks: 00, nine times FF, then zeros for the count and the entries.
  Bytes table0(522, 0x00);
  std::fill(table0.begin() + 1, table0.begin() + 10, 0xFF);
  const std::vector<Case> cases = {
      {"512 x FF", Bytes(512, 0xFF), 512,
       {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
      {"512 x 00", Bytes(512, 0x00), 1024, Bytes(13, 0x00)},
      {"FF at byte 463", ff463, 1536, {0x92, 0x2A, 0xBD, 0x77, 0x36, 0x7E, 0xE7, 0xBD, 0x28, 0x20, 0x22, 0x28, 0x92}},
      {"empty table chunk 0", table0, 0,
       {0xC4, 0x9C, 0x35, 0x4A, 0xB8, 0xAF, 0xB0, 0xDC, 0x2B, 0x99, 0xD1, 0x14, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes chunk = c.chunk;
    // Filled with EE so that a parity byte left unwritten shows up, above all in the case whose
    // right answer is 13 zeros.
    Bytes parity(13, 0xEE);
    // The pointer passed is that of the data. For offset 0 the metadata lie in the 10 bytes in
    // front of it, so the buffer has to begin before the pointer.
    ASSERT_TRUE(r.b.Run([&] { s->BCH_8bits_m13(chunk.data() + (c.offset == 0 ? 10 : 0), parity.data(), c.offset); }));
    EXPECT_EQ(parity, c.parity);
  }
  // The checksum is the inverted byte sum, low byte first: 97 + 98 + 99 = 294 = 0x126, inverted
  // 0xFFFFFED9, stored as D9 FE FF FF.
  Bytes abc = {'a', 'b', 'c'};
  Bytes out(4);
  s->ComputeCheckSum_IMX28(abc.data(), out.data(), 0, 3);
  EXPECT_EQ(out, (Bytes{0xD9, 0xFE, 0xFF, 0xFF}));
}

TEST(Imx28Methods, FirstEncodeAfterSetUpChecksTheWorkMemory) {
  Rig r;
  ASSERT_TRUE(r.Build());
  Imx28* s = Scheme(r.b);
  EXPECT_TRUE(s->m_bch_first_use);
  Bytes chunk(512, 0xFF), parity(13);
  // The real pointer is kept aside and put back after each trial, so that the scheme has its own
  // buffer again for later encodes and for its destruction.
  void* held = s->m_TGR;
  s->m_TGR = nullptr;
  EXPECT_FALSE(r.b.Run([&] { s->BCH_8bits_m13(chunk.data(), parity.data(), 512); }));
  EXPECT_EQ(r.b.ErrorCode(), 553u);
  EXPECT_EQ(r.b.ErrorMessage(), "Malloc for dataBits/dataP/TGR was not successful.");
  s->m_TGR = held;
  ASSERT_TRUE(r.b.Run([&] { s->BCH_8bits_m13(chunk.data(), parity.data(), 512); }));
  EXPECT_FALSE(s->m_bch_first_use);
  // Checked once: later encodes do not look again.
  s->m_TGR = nullptr;
  EXPECT_TRUE(r.b.Run([&] { s->BCH_8bits_m13(chunk.data(), parity.data(), 512); }));
  s->m_TGR = held;
  // The first parity byte of 512 times FF, as in the known answers above.
  EXPECT_EQ(parity[0], 0x08);
}

// ---------------------------------------------------------------------------------------------
// DBBT pages

TEST(Imx28Dbbt, HeaderAndTablePagesPerSocket) {
  struct Case {
    const char* what;
    // Counts partitions from 1, and 0 sets no limit. With 2 the list ends at block 99, so block 50
    // stays and block 300, in partition 3, is dropped.
    std::uint32_t last_part;
    SocketBadBlocks bad;
    std::array<std::vector<std::uint32_t>, 4> listed;  // the blocks the table holds
  };
  const std::vector<Case> cases = {
      {"all listed", 0, {{{50, 300}, {}, {5, 9, 700}, {1000}}}, {{{50, 300}, {}, {5, 9, 700}, {1000}}}},
      {"up to partition 2", 2, {{{50, 300}, {}, {}, {}}}, {{{50}, {}, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.b.Set("iMX DBBT Create?", 1);
    r.b.Set("iMX DBBT last partition included in DBBT", c.last_part);
    ASSERT_TRUE(r.Build()) << r.b.ErrorMessage();
    ASSERT_TRUE(r.b.PowerUp(c.bad)) << r.b.ErrorMessage();
    Imx28* s = Scheme(r.b);
    const std::uint8_t* tmpl = r.image.Page(4, 0);
    for (unsigned d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      const std::uint32_t count = static_cast<std::uint32_t>(c.listed[d].size());
      // The header page, built here from the template by the page rules.
      Bytes hdr(tmpl, tmpl + r.image.page_bytes);
      Le32(hdr, 22, count);
      // The number of table pages for 4-byte entries at 2048 bytes a page: 2 blocks give 8 / 2048
      // + 1 = 1. The division rounds down, so the counts used here all give 1.
      Le32(hdr, 26, 4 * count / 2048 + 1);
      // The order matters: the checksum covers bytes 14 to 521, which include both count fields,
      // and the parity is then worked out over the checksum as well.
      imx28::CheckSum(hdr.data(), hdr.data() + 10, 14, 508);
      imx28::PageParityWrite(hdr.data());
      EXPECT_EQ(Bytes(s->m_dbbt_hdr_page_p[d], s->m_dbbt_hdr_page_p[d] + hdr.size()), hdr);
      Bytes tbl(r.image.page_bytes, 0x00);
      std::fill(tbl.begin() + 1, tbl.begin() + 10, 0xFF);
      tbl[2048] = 0xFF;
      Le32(tbl, 14, count);
      // Entries follow the count at 14 directly, four bytes each: for 5, 9 and 700 they stand at
      // 18, 22 and 26.
      for (std::uint32_t i = 0; i < count; ++i) Le32(tbl, 18 + 4 * i, c.listed[d][i]);
      imx28::PageParityWrite(tbl.data());
      EXPECT_EQ(Bytes(s->m_dbbt_tbl_page_p[d], s->m_dbbt_tbl_page_p[d] + tbl.size()), tbl);
      EXPECT_EQ(Le32At(s->m_dbbt_tbl_page_p[d] + 14), count);
    }
    EXPECT_TRUE(HasPrefix(r.b, "DBBT Page:0 Added CRC: "));
  }
}

TEST(Imx28Dbbt, TemplateWithOtherChunkThreeFailsTheSelfTest) {
  Rig r;
  // Only the template's chunk 3 is changed. The signature in chunk 0 stays whole, so set-up still
  // passes and the error appears at power-up, when the pages are built.
  std::fill_n(r.image.Page(4, 0) + imx28::ChunkDataOffset(3), 512, 0xFF);
  r.b.Set("iMX DBBT Create?", 1);
  ASSERT_TRUE(r.Build());
  EXPECT_FALSE(r.b.PowerUp({}));
  EXPECT_EQ(r.b.ErrorCode(), 552u);
  EXPECT_EQ(r.b.ErrorMessage(), "DBBT->ECC Generation error!");
}

// ---------------------------------------------------------------------------------------------
// Mapping and page data

TEST(Imx28Mapping, PartitionOneInPlaceTwoRelocatedOnlyWithoutDbbt) {
  // Bad block 3 in partition 1 maps to itself in both rounds, and 150 in partition 3 moves on to
  // 151 in both. Block 20 in partition 2 moves to 21 without a DBBT and stays at 20 with one.
  for (std::uint32_t create : {0u, 1u}) {
    SCOPED_TRACE(create);
    Rig r;
    r.b.Set("iMX DBBT Create?", create);
    ASSERT_TRUE(r.Build());
    ASSERT_TRUE(r.b.PowerUp({{{3, 20, 150}, {}, {}, {}}}));
    EXPECT_EQ((*r.b.Translate(3))[0], 3u);
    EXPECT_EQ((*r.b.Translate(20))[0], create == 0 ? 21u : 20u);
    EXPECT_EQ((*r.b.Translate(150))[0], 151u);
    // Bad blocks are skipped per socket: the second one has none, so its block 150 stays in place.
    EXPECT_EQ((*r.b.Translate(150))[1], 150u);
    EXPECT_TRUE(HasPrefix(r.b, "BB found & ignored for Skt: 4 P: 0 i:0 LogB:    3 Map2:    3 EndP:    7"));
    // Log lines count sockets down, 4 minus the index, so the first DUT appears as socket 4.
    // Partitions are counted from 0 here.
    EXPECT_EQ(HasPrefix(r.b, "BB found & ignored for Skt: 4 P: 1 i:1 LogB:   20"), create != 0);
    EXPECT_FALSE(r.b.Translate(1024));
    EXPECT_EQ(r.b.ErrorMessage(), "Wrong Block # Passed In");
  }
}

// Header pages come at page 0 and table pages at page 4 of the blocks tried from 4 on; other pages
// come from the image. The pointers are compared, not the contents, so this also checks that image
// pages are handed out in place rather than copied.
TEST(Imx28PageData, BootAreaPagesAndABadBlockLeftOut) {
  Rig r;
  r.b.Set("iMX DBBT Create?", 1);
  ASSERT_TRUE(r.Build());
  ASSERT_TRUE(r.b.PowerUp({{{}, {5}, {}, {}}}));
  Imx28* s = Scheme(r.b);
  ImagePageInfo info = r.image.Window();
  struct Case {
    std::uint32_t block, page;
    const char* what;
  };
  for (const Case c : {Case{4, 0, "header"}, Case{5, 0, "header"}, Case{7, 4, "table"}, Case{5, 4, "table"},
                       Case{5, 1, "image"}, Case{6, 2, "image"}, Case{1, 0, "image"}}) {
    SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
    const auto p = r.b.Page(c.block, c.page, info);
    ASSERT_TRUE(p);
    const std::string what = c.what;
    for (unsigned d = 0; d < 4; ++d) {
      // Index 1 has block 5 bad. A null pointer leaves that socket out, whichever kind of page is
      // asked for.
      if (c.block == 5 && d == 1) {
        EXPECT_EQ(p->data[d], nullptr);
        continue;
      }
      const unsigned char* want = what == "header" ? s->m_dbbt_hdr_page_p[d]
                                  : what == "table"  ? s->m_dbbt_tbl_page_p[d]
                                                     : r.image.Page(c.block, c.page);
      EXPECT_EQ(p->data[d], want);
    }
    // One common page will do only when the sockets all get the same data. Block 5 needs the
    // per-DUT mode even for plain image pages, because one socket is left out.
    EXPECT_EQ(p->mode, c.block == 5 || what != "image" ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_COMMON);
  }
  EXPECT_TRUE(Has(r.b, "PageDataGet-Device bad block igored DUT 3 block: 5"));
}

TEST(Imx28PageData, FcbCheckAndTheChipIdPage) {
  struct Case {
    const char* what;
    int damage;  // 0 none, 1 checksum, 2 a parity byte
    bool chip_page;
  };
  for (const Case c : {Case{"FCB passes", 0, true}, Case{"checksum miss", 1, false}, Case{"parity miss", 2, false}}) {
    SCOPED_TRACE(c.what);
    Rig r;
    std::uint8_t* f = r.image.Page(0, 0);
    // Changes a data byte without sealing again, so the checksum no longer fits. The page is still
    // handed out as an ordinary one, but the chip-ID page is then not built.
    if (c.damage == 1) f[100] ^= 1;
    // Byte 600 is the parity of data byte 12 + 76 = 88. The checksum still fits, so the page is
    // taken for an FCB and the wrong parity refuses it.
    if (c.damage == 2) f[600] ^= 1;
    r.b.Set("ChipID-Programming", 1);
    r.b.Set("ChipID-Sector", 100);
    r.b.SetString("SIGNATURE", "CHIP-01");
    ASSERT_TRUE(r.Build());
    EXPECT_TRUE(Has(r.b, "iMX28 - Enabled CHIP_ID Block: 100"));
    ASSERT_TRUE(r.b.PowerUp({}));
    r.b.ClearLog();
    ImagePageInfo info = r.image.Window();
    // Page 0 of block 0 has to be asked for before the chip-ID block, since the outcome of its
    // check decides whether that block gets a page of its own.
    const auto p0 = r.b.Page(0, 0, info);
    if (c.damage == 2) {
      EXPECT_FALSE(p0);
      EXPECT_EQ(r.b.ErrorCode(), 552u);
      EXPECT_EQ(r.b.ErrorMessage(), "FCB ECC error in Image!");
      EXPECT_TRUE(HasPrefix(r.b, "FCB  Blk:0 P:0 S:840 ECC: "));
      continue;
    }
    ASSERT_TRUE(p0);
    EXPECT_EQ(p0->data[0], f);
    // A page that passes leaves lines in the log; one whose checksum misses goes through without
    // any.
    EXPECT_EQ(c.damage == 0, !r.b.Log().empty());
    // The chip-ID block's request: one page for one block.
    Bytes request(r.image.page_bytes, 0xFF);
    ImagePageInfo one;
    one.beg_data_p = request.data();
    one.end_data_p = request.data() + request.size() - 1;
    one.num_sectors = 1;
    const auto p = r.b.Page(100, 0, one);
    ASSERT_TRUE(p);
    if (!c.chip_page) {
      EXPECT_EQ(p->mode, BadBlockMgr::DATA_MODE_COMMON);
      EXPECT_EQ(p->data[0], request.data());
      continue;
    }
    ASSERT_EQ(p->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes want(r.image.page_bytes, 0xFF);
    const std::string sig = "CHIP-01";
    // The text starts after the 10 metadata bytes, and the rest of the page stays FF. Parity is
    // written last, over the finished content.
    std::copy(sig.begin(), sig.end(), want.begin() + 10);
    imx28::PageParityWrite(want.data());
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(Bytes(p->data[d], p->data[d] + want.size()), want);
    // 43 48 49 are the first three characters of the signature, C, H and I, in hex.
    EXPECT_TRUE(Has(r.b, "CHIP-ID - blk: 100 2 43 48 49"));
    // A request of more than a page, or of more blocks, is refused.
    one.num_sectors = 2;
    EXPECT_FALSE(r.b.Page(100, 0, one));
    EXPECT_EQ(r.b.ErrorMessage(), "assert failed: img_page_info.num_sectors == 1");
  }
}

// With the sector key left unset, the number of blocks to program grows to 4097 so that block 4096
// is included. The device ends at 1023, so translating that block is refused.
TEST(Imx28PageData, ChipIdSectorPastTheDevice) {
  Rig r;
  r.b.Set("ChipID-Programming", 1);
  ASSERT_TRUE(r.Build());
  EXPECT_EQ(r.b.Answers().prog_blocks, 4097u);
  EXPECT_FALSE(r.b.Translate(4096));
  EXPECT_EQ(r.b.ErrorCode(), 552u);
}

// ---------------------------------------------------------------------------------------------
// DBBT search

Bytes SearchPage(const SchemeBench& b) { return Bytes(b.PageBytes(), 0xFF); }

TEST(Imx28Search, TwentyFivePagesHeaderTableAndMends) {
  Rig r;
  ASSERT_TRUE(r.Build());
  Imx28* s = Scheme(r.b);
  // The pairs follow block = 4 + i / 4 and page = i % 5: index 7 gives block 5, page 2, and index
  // 24 gives block 10, page 4. Valid indices are 0 to 24.
  const int pairs[25][2] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 4}, {5, 0}, {5, 1}, {5, 2}, {6, 3},
                            {6, 4}, {6, 0}, {6, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 0}, {8, 1}, {8, 2},
                            {8, 3}, {8, 4}, {9, 0}, {9, 1}, {9, 2}, {9, 3}, {10, 4}};
  for (int i = 0; i < 25; ++i) {
    int block = -1, page = -1;
    ASSERT_TRUE(s->BB_TableQueryPage(i, block, page));
    EXPECT_EQ(block, pairs[i][0]);
    EXPECT_EQ(page, pairs[i][1]);
  }
  int block = 0, page = 0;
  EXPECT_FALSE(s->BB_TableQueryPage(25, block, page));

  PageStore store(r.b);
  // DUT 1: header with count 3, table with 10, 300 and a block past the device.
  Bytes hdr = SearchPage(r.b);
  std::memcpy(hdr.data() + 14, imx28::DBBT_SIGNATURE, 4);
  hdr[18] = 3;
  // Found at index 0. The table put at block 5, page 2 below is index 7, the number the log line
  // names, so the header is seen before its table.
  store.Put(0, 4, 0, hdr.data());
  Bytes tbl = SearchPage(r.b);
  // In the page read back the table's count is at byte 4 and its entries begin at 8.
  tbl[4] = 3;
  Le32(tbl, 8, 10);
  Le32(tbl, 12, 300);
  Le32(tbl, 16, 2000);
  store.Put(0, 5, 2, tbl.data());
  // DUT 2: a header whose count byte is 0; DUT 3: a header whose table is not there; DUT 4 none.
  Bytes zero = hdr;
  zero[18] = 0;
  store.Put(1, 4, 1, zero.data());
  store.Put(2, 4, 0, hdr.data());
  int reads = 0;
  const auto reader = store.Reader();
  const auto map = r.b.TableScan([&](int blk, int pg, std::array<std::vector<std::uint16_t>, 4>& pages) {
    ++reads;
    reader(blk, pg, pages);
  });
  // The scan goes through all 25 pages even though the first socket's table is found at index 7,
  // since the other sockets are still without one.
  EXPECT_EQ(reads, 25);
  ASSERT_TRUE(map);
  // One byte for each of the 1024 blocks. Block 2000 has no place in it and is left out, while the
  // logged count remains the table's own 3.
  std::vector<std::uint8_t> want(1024, 0);
  want[10] = 1;
  want[300] = 1;
  EXPECT_EQ(*map, want);
  EXPECT_TRUE(Has(r.b, "DBBT-Table found in Dut: 4  indx: 7  BB Count: 3"));
  // DUT 2 (fresh), DUT 3 (no table) and DUT 4 (nothing) fail alike.
  for (unsigned d : {1u, 2u, 3u})
    EXPECT_TRUE(Has(r.b, "Fresh and Reprogram devices are mixed  skt:" + std::to_string(4 - d) + " badDUT:" +
                             std::to_string(1u << d) + " 2"));
  ASSERT_EQ(r.b.Fails().size(), 3u);
  EXPECT_EQ(r.b.Fails()[0].value, 1);
  EXPECT_EQ(r.b.Fails()[0].address, 0x4242u);
}

// A header alone is not enough. When no socket has a table, the scan returns no map and reports no
// failing socket; the sockets are failed one by one only when another one does have a table, as in
// the test above.
TEST(Imx28Search, NoSocketWithATableAnswersNothing) {
  Rig r;
  ASSERT_TRUE(r.Build());
  PageStore store(r.b);
  Bytes hdr = SearchPage(r.b);
  std::memcpy(hdr.data() + 14, imx28::DBBT_SIGNATURE, 4);
  hdr[18] = 2;
  store.Put(0, 4, 0, hdr.data());
  EXPECT_FALSE(r.b.TableScan(store.Reader()));
  EXPECT_TRUE(r.b.Fails().empty());
}

}  // namespace
