// The sector-layout table schemes end to end on the job bench: StdNand on four simulated
// sockets with factory bad blocks; erase, program, verify and read. 184 leaves each socket's
// table pair in page 0 of the last two blocks (their other pages FF) and, with "bad block
// detection", judges the blocks by three bytes of their page 0; 160 leaves its table page in
// page 0 of the last partition's blocks and zeros the first two pages of each bad block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_bench.h"
#include "table_nfc/nfc_table_ref.h"

namespace {

using jobbench::BadBlocks;
using jobbench::Bytes;
using jobbench::GoodBlock;
using jobbench::MakeImage;

constexpr std::uint32_t kUnused = 0xFFFFFFFF;

struct Part {
  std::uint32_t start, end, length;
};

class NfcTableJob : public jobbench::JobBench {
 protected:
  void Partitions(const std::vector<Part>& parts) {
    for (std::uint32_t n = 1; n <= 16; ++n) {
      const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, 0};
      const std::string key = "QMP Partition " + std::to_string(n) + " ";
      host.SetValue(key + "Start", p.start);
      host.SetValue(key + "End", p.end);
      host.SetValue(key + "Length", p.length);
    }
  }
  bool ProgramVerify(Bytes& img, std::uint32_t first) {
    host.SetCurrentOp(3);
    if (!Program(WindowOf(img, first)) || result != 0) return false;
    host.SetCurrentOp(10);
    return Verify(WindowOf(img, first)) && result == 0;
  }
};

const BadBlocks kBad = {{{3}, {5, 6}, {}, {25, 1019}}};

TEST_F(NfcTableJob, UbootTablePairOnEverySocket) {
  Partitions({{0, 29, 20}});
  FactoryBad(kBad);
  ASSERT_TRUE(Start(184)) << Error();
  ASSERT_TRUE(Erase()) << Error();
  Bytes data = MakeImage(20, 184);
  Bytes top = MakeImage(2, 185);  // logical blocks 1,022 and 1,023: not used for the tables
  ASSERT_TRUE(ProgramVerify(data, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(top, 1022)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = kBad[dut - 1];
    for (std::uint32_t l = 0; l < 20; ++l) EXPECT_TRUE(HoldsBlock(dut, GoodBlock(bad, 0, l), data, l)) << l;
    EXPECT_EQ(DevPage(dut, 1023, 0), nfctest::UbootTablePage(true, bad));
    EXPECT_EQ(DevPage(dut, 1022, 0), nfctest::UbootTablePage(false, bad));
    for (std::uint32_t p = 1; p < jobbench::kPages; ++p) ASSERT_EQ(DevPage(dut, 1023, p), Bytes(2112, 0xFF)) << p;
  }
  host.SetReadDut(4);
  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(out, data);
  Bytes out_top(top.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out_top, 1022))) << Error();
  EXPECT_EQ(jobbench::ImagePage(out_top, 1, 0), DevPage(4, 1023, 0));
}

TEST_F(NfcTableJob, UbootPageCheckAtPowerUp) {
  Partitions({{0, 29, 20}});
  host.SetValue("bad block detection", 1);
  // DUT 2: block 7 shows all three bytes; DUT 1: block 8 only the record byte, block 9 two.
  Bytes page(jobbench::kPageBytes, 0xFF);
  page[512] = page[517] = page[2048] = 0x00;
  Dev(2).PageWrite(7, 0, page.data());
  Bytes one(jobbench::kPageBytes, 0xFF);
  one[512] = 0x00;
  Dev(1).PageWrite(8, 0, one.data());
  Bytes two(jobbench::kPageBytes, 0xFF);
  two[517] = two[2048] = 0x00;
  Dev(1).PageWrite(9, 0, two.data());
  ASSERT_TRUE(Start(184)) << Error();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(Erase()) << Error();
  Bytes data = MakeImage(20, 7);
  Bytes top = MakeImage(2, 8);
  ASSERT_TRUE(ProgramVerify(data, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(top, 1022)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  EXPECT_TRUE(HoldsBlock(2, 8, data, 7));  // block 7 was found bad on DUT 2
  EXPECT_TRUE(HoldsBlock(1, 8, data, 8));
  EXPECT_TRUE(HoldsBlock(1, 9, data, 9));
  EXPECT_EQ(DevPage(2, 1023, 0), nfctest::UbootTablePage(true, {7}));
  EXPECT_EQ(DevPage(1, 1023, 0), nfctest::UbootTablePage(true, {}));
}

TEST_F(NfcTableJob, LinTablePagesAndZeroFilledBadBlocks) {
  const BadBlocks bad_blocks = {{{3}, {5, 6}, {}, {25, 1020}}};
  Partitions({{0, 29, 20}, {1020, 1023, 2}});
  // The scheme's mark map reads spare bytes 0 and 53: a bad block is marked in both.
  for (int dut = 1; dut <= 4; ++dut)
    for (std::uint32_t b : bad_blocks[dut - 1]) MarkBad(dut, b, {0, 53});
  ASSERT_TRUE(Start(160)) << Error();
  ASSERT_TRUE(Erase()) << Error();
  Bytes data = MakeImage(20, 160, 64);
  Bytes top = MakeImage(2, 161, 64);
  ASSERT_TRUE(ProgramVerify(data, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(top, 1020)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = bad_blocks[dut - 1];
    for (std::uint32_t l = 0; l < 20; ++l) EXPECT_TRUE(HoldsBlock(dut, GoodBlock(bad, 0, l), data, l)) << l;
    for (std::uint32_t l = 0; l < 2; ++l) {
      const std::uint32_t phys = GoodBlock(bad, 1020, l);
      EXPECT_EQ(DevPage(dut, phys, 0), nfctest::LinTablePage(bad)) << phys;
      EXPECT_EQ(DevPage(dut, phys, 1), jobbench::ImagePage(top, l, 1)) << phys;
    }
    for (std::uint32_t b : bad) {
      EXPECT_EQ(DevPage(dut, b, 0), Bytes(2112, 0x00)) << b;
      EXPECT_EQ(DevPage(dut, b, 1), Bytes(2112, 0x00)) << b;
    }
  }
  host.SetReadDut(4);
  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(out, data);
  Bytes out_top(top.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out_top, 1020))) << Error();
  EXPECT_EQ(jobbench::ImagePage(out_top, 0, 0), DevPage(4, 1021, 0));
  EXPECT_EQ(jobbench::ImagePage(out_top, 0, 1), jobbench::ImagePage(top, 0, 1));
}

// 234 and 220: the table pair written at the first power-up's program; a later power-up with "bad block
// detection" takes the bad blocks from the tables, and a fresh device among them fails.
using RefPage = Bytes (*)(bool main_copy, const std::vector<std::uint32_t>& bad, bool);

class ReadBackJob : public NfcTableJob {
 protected:
  void TablesWrittenAndReadBack(std::uint32_t id, RefPage ref);
};

TEST_F(ReadBackJob, Mecc234) { TablesWrittenAndReadBack(234, nfctest::RefMeccPage); }
TEST_F(ReadBackJob, Imx35_220) { TablesWrittenAndReadBack(220, nfctest::Imx35Page); }

void ReadBackJob::TablesWrittenAndReadBack(std::uint32_t id, RefPage ref) {
  const BadBlocks bad_blocks = {{{3}, {5, 6}, {}, {25, 700}}};
  Partitions({{0, 29, 20}, {1020, 1023, 2}});
  host.SetValue("bad block detection", 2);  // fresh devices: the factory marks
  FactoryBad(bad_blocks);
  ASSERT_TRUE(Start(id)) << Error();
  EXPECT_TRUE(LogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
  ASSERT_TRUE(Erase()) << Error();
  Bytes data = MakeImage(20, id);
  Bytes top = MakeImage(4, id + 1);
  ASSERT_TRUE(ProgramVerify(data, 0)) << Error();
  ASSERT_TRUE(ProgramVerify(top, 1020)) << Error();
  EXPECT_TRUE(host.FailReports().empty());
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const std::vector<std::uint32_t>& bad = bad_blocks[dut - 1];
    for (std::uint32_t l = 0; l < 20; ++l) EXPECT_TRUE(HoldsBlock(dut, GoodBlock(bad, 0, l), data, l)) << l;
    EXPECT_EQ(DevPage(dut, 1023, 0), ref(true, bad, false));
    EXPECT_EQ(DevPage(dut, 1022, 0), ref(false, bad, false));
    EXPECT_EQ(DevPage(dut, 1023, 1), jobbench::ImagePage(top, 3, 1));
  }
  host.SetReadDut(4);
  Bytes out(data.size(), 0xAA);
  ASSERT_TRUE(Read(WindowOf(out))) << Error();
  EXPECT_EQ(out, data);

  // Again on the same scheme object, DUT 3 replaced by a fresh device: the others' bad blocks
  // come from their tables; DUT 3 is not taken for fresh, as it held a table at the power-down's
  // detection (the found blocks are cleared at construction only).
  ASSERT_TRUE(PowerDown()) << Error();
  Dev(3).EraseAll();
  host.ClearEventLog();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_TRUE(LogHas("BB-Signature found in device: 4  block: 1023  index: 3"));
  EXPECT_TRUE(LogHas("SKT:1, Blocks mapped 25 --> 26"));
  EXPECT_TRUE(LogHas("SKT:3, Blocks mapped 6 --> 8"));
  EXPECT_TRUE(host.FailReports().empty());

  // A new job (a new scheme object) on the same devices: the fresh device fails with 0x4242.
  ASSERT_TRUE(PowerDown()) << Error();
  Destroy();
  host.ClearEventLog();
  ASSERT_TRUE(Create());
  ASSERT_TRUE(Init()) << Error();
  ASSERT_TRUE(PowerUp()) << Error();
  EXPECT_TRUE(LogHas("Fresh and Reprogram devices are mixed 3"));
  ASSERT_EQ(host.FailReports().size(), 1u);
  EXPECT_EQ(host.FailReports()[0], (host::FailRecord{6, 0x4, 0x4242, 1}));
  EXPECT_TRUE(LogHas("SKT:1, Blocks mapped 25 --> 26"));
}

}  // namespace
