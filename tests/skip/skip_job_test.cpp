// End to end: power-up, program and verify of a small image on four simulated sockets with each
// family of skip schemes, and the devices' contents against the scheme's layout.
#include "skip/skip_job_fixture.h"

namespace skipjob {
namespace {

// Runs whole jobs on four simulated devices. Bad blocks and host values are set first, since
// Start(id) reads them when it powers up the chosen scheme. ProgramAndVerify then writes an image,
// with {0, 0} as its expected result, and the devices are read directly to see where the data
// landed. HoldsBlock takes the DUT, the physical block, the image and the logical block, in that
// order, so differing block numbers show a skip. DUTs count from 1 there, while the dev array
// starts at 0.
constexpr int kRead = 6;

// ---- Mark maps: where power-up looks for the factory mark ----

TEST_F(SkipJob, SpecialMarkSchemeFindsBlocksMarkedInAllItsBytes) {
  host.SetValue("Bad Block Marker Offset", 2);
  MarkBad(1, 3, {0, 2, 5});  // every position of the map: bad
  // The map wants a mark at every one of its positions, so bytes 0 and 5 without byte 2 leave the
  // block good.
  MarkBad(2, 2, {0, 5});     // byte 2 unmarked: good by this map
  ASSERT_TRUE(Start(60)) << Error();
  EXPECT_TRUE(LogHas("Skt4 bad blocks= < 1> 3,"));
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 0>"));
  // Block 2 counts as good and will receive image block 2. The test's marks are overwritten with
  // 0xFF first, because their leftover bits would not match the image.
  dev[1]->PageWrite(2, 0, Page(kPageBytes, 0xFF).data());  // the test's marks on DUT 2 go
  dev[1]->PageWrite(2, 1, Page(kPageBytes, 0xFF).data());
  auto img = MakeImage(6);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  // Bad block 3 moves everything from logical 3 on by one: 3 goes to 4 and 5 to 6. DUT 2 below has
  // no shift.
  EXPECT_TRUE(HoldsBlock(1, 4, img, 3));
  EXPECT_TRUE(HoldsBlock(1, 6, img, 5));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 3));
}

TEST_F(SkipJob, MagellanSchemeLooksAtSpareByteFiveOnly) {
  MarkBad(2, 2, {5});
  ASSERT_TRUE(Start(150)) << Error();
  EXPECT_TRUE(LogHas("Skt3 bad blocks= < 1> 2,"));
  auto img = MakeImage(4);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 2));
  EXPECT_TRUE(HoldsBlock(1, 2, img, 2));
}

// ---- Zoned skip ----

TEST_F(SkipJob, ZonedSkipProgramsAndVerifies) {
  FactoryBad(3, 1);
  ASSERT_TRUE(Start(21)) << Error();
  auto img = MakeImage(4);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(3, 0, img, 0));
  // Physical block 1 is bad, so logical 1 lands on 2 and logical 3 on 4, while block 0 stays in
  // place.
  EXPECT_TRUE(HoldsBlock(3, 2, img, 1));
  EXPECT_TRUE(HoldsBlock(3, 4, img, 3));
  EXPECT_TRUE(HoldsBlock(4, 1, img, 1));
}

// ---- Thin variants ----

TEST_F(SkipJob, BlockZeroOnlyProgramsBlockZero) {
  ASSERT_TRUE(Start(209)) << Error();
  auto img = MakeImage(3);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (int dut = 1; dut <= 4; ++dut) {
    EXPECT_TRUE(HoldsBlock(dut, 0, img, 0)) << "DUT " << dut;
    // The image has three blocks, yet blocks 1 and 2 must stay blank on every DUT, and the job
    // still ends without an error.
    for (std::uint32_t p = 0; p < kPages; ++p) EXPECT_TRUE(Erased(dut, 1, p) && Erased(dut, 2, p));
  }
}

TEST_F(SkipJob, FixedBlockZeroSchemeSkipsFromBlockOne) {
  FactoryBad(2, 1);
  ASSERT_TRUE(Start(228)) << Error();
  auto img = MakeImage(3);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(2, 0, img, 0));
  EXPECT_TRUE(HoldsBlock(2, 2, img, 1));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 2));
  EXPECT_TRUE(HoldsBlock(1, 1, img, 1));
}

TEST_F(SkipJob, CheckImageEccSchemeErasesThroughItsTranslation) {
  FactoryBad(2, 2);
  ASSERT_TRUE(Start(254)) << Error();
  auto img = MakeImage(3);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(2, 0, img, 0));
  EXPECT_TRUE(HoldsBlock(2, 3, img, 2));
  // A block past the scheme's programmable blocks: an erase through the scheme leaves it alone,
  // where a full-device erase would not.
  const Page outside(kPageBytes, 0x5A);
  // The scheme programs 1004 blocks at most, so block 1010 is out of its reach on a device without
  // bad blocks.
  dev[0]->PageWrite(1010, 0, outside.data());
  ASSERT_TRUE(Erase()) << Error();
  EXPECT_EQ(result, 0);
  for (int dut = 1; dut <= 4; ++dut) {
    for (std::uint32_t b = 0; b < 4; ++b) {
      // This is the factory bad block, which the erase skips and whose mark is checked below;
      // expecting it to be blank would be wrong.
      if (dut == 2 && b == 2) continue;
      EXPECT_TRUE(Erased(dut, b)) << "DUT " << dut << " block " << b;
    }
  }
  EXPECT_TRUE(dev[1]->IsFactoryBad(2));
  EXPECT_EQ(dev[1]->Byte(2, 0, 2048), 0x00) << "the skipped bad block keeps its mark";
  EXPECT_EQ(DevPage(1, 1010, 0), jobbench::Bytes(outside.begin(), outside.end()));
}

// ---- Identity that drops bad blocks ----

TEST_F(SkipJob, DroppedBlockIsLeftAloneOnItsSocketOnly) {
  FactoryBad(2, 7);
  ASSERT_TRUE(Start(273)) << Error();
  auto img = MakeImage(9);
  // Verify passes although DUT 2 does not hold block 7, so the dropped block is left out of the
  // comparison as well as of the programming.
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (int dut : {1, 3, 4}) EXPECT_TRUE(HoldsBlock(dut, 7, img, 7)) << "DUT " << dut;
  // Block 8 is still in place 8: a dropped block does not shift the ones after it.
  EXPECT_TRUE(HoldsBlock(2, 8, img, 8));
  Page marked(kPageBytes, 0xFF);
  marked[kSpare] = 0x00;
  EXPECT_EQ(DevPage(2, 7, 0), marked);  // the factory mark, nothing programmed
  for (std::uint32_t p = 2; p < kPages; ++p) EXPECT_TRUE(Erased(2, 7, p));
  EXPECT_TRUE(host.FailReports().empty());
}

// ---- Required good blocks ----

TEST_F(SkipJob, BadBlockInTheRequiredAreaTakesTheSocketOut) {
  host.SetValue("Required good block area: Start block", 2);
  host.SetValue("Required good block area: Number of blocks", 2);
  // The area is blocks 2 and 3. DUT 4's bad block 3 lies in it and takes the socket out, while DUT
  // 1's bad block 5 lies outside and is merely skipped.
  FactoryBad(4, 3);
  FactoryBad(1, 5);
  ASSERT_TRUE(Start(94)) << Error();
  ASSERT_FALSE(host.FailReports().empty());
  // Mask 0x8 is DUT 4, and the address is 3 * 4096 + 2048 = 14336. The active mask drops from 0xF
  // to 0x7 accordingly.
  EXPECT_EQ(host.FailReports().front(), (host::FailRecord{kRead, 0x8, 3 * 4096 + 2048, 0}));
  EXPECT_EQ(host.ActiveDuts(), 0x7u);
  auto img = MakeImage(7);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(1, 6, img, 5));
  EXPECT_TRUE(HoldsBlock(3, 5, img, 5));
  for (std::uint32_t p = 0; p < kPages; ++p) EXPECT_TRUE(Erased(4, 4, p));  // DUT 4 untouched
}

TEST_F(SkipJob, PrivateAreaCapsTheProgrammedBlocks) {
  host.SetValue("Blocks of Private Area", 3);
  ASSERT_TRUE(Start(107)) << Error();
  auto img = MakeImage(5);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(1, 2, img, 2));
  // The key of 3 allows blocks 0 to 2, so image block 3 is not written although the image has five
  // blocks.
  for (std::uint32_t p = 0; p < kPages; ++p) EXPECT_TRUE(Erased(1, 3, p));
}

// ---- EMP boot blocks ----

TEST_F(SkipJob, EmpMapAndBootBlocks) {
  MarkBad(3, 4, {0, 1, 5});  // bad by the map
  ASSERT_TRUE(Start(146)) << Error();
  EXPECT_TRUE(LogHas("Skt2 bad blocks= < 1> 4,"));
  // Block 4 is bad but does not fail the socket; it is skipped, and logical 4 goes to block 5. In
  // the next test a bad block 1 does fail it.
  EXPECT_TRUE(host.FailReports().empty());
  auto img = MakeImage(6);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(HoldsBlock(3, 5, img, 4));
  EXPECT_TRUE(HoldsBlock(4, 4, img, 4));
}

TEST_F(SkipJob, EmpBadBootBlockFailsTheSocket) {
  MarkBad(2, 1, {0, 1, 5});
  ASSERT_TRUE(Start(146)) << Error();
  EXPECT_TRUE(LogHas("\tIFBS block of DUT2\tis bad\n"));
  EXPECT_EQ(host.FailReports(), (std::vector<host::FailRecord>{{kRead, 0x2, 0, 0}}));
}

// ---- MLC pages left out ----

TEST_F(SkipJob, MlcBootPagesStayErased) {
  FactoryBad(2, 1);
  ASSERT_TRUE(Start(138)) << Error();
  auto img = MakeImage(3);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  for (int dut = 1; dut <= 4; ++dut) {
    for (std::uint32_t p = 0; p < kPages; ++p) {
      SCOPED_TRACE(testing::Message() << "DUT " << dut << " page " << p);
      // Pages 4 to 9 of logical block 0 are kept out of programming, so they are blank although
      // the image has data there. The verify above must pass over them too.
      if (p >= 4 && p <= 9) {
        EXPECT_TRUE(Erased(dut, 0, p));
      } else {
        EXPECT_EQ(DevPage(dut, 0, p), ImagePage(img, 0, p));
      }
    }
  }
  // Only logical block 0 keeps pages out, wherever the other blocks land.
  EXPECT_TRUE(HoldsBlock(2, 2, img, 1));
  EXPECT_TRUE(HoldsBlock(1, 1, img, 1));
}

TEST_F(SkipJob, MlcBlankPagesAreNotProgrammed) {
  ASSERT_TRUE(Start(139)) << Error();
  auto img = MakeImage(2);
  // Page numbers run through the whole image at 64 pages a block, so 70 is block 1 page 6.
  for (std::uint32_t p : {3u, 70u})
    std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(p * kPageBytes), kPageBytes, 0xFF);
  // Logging starts after power-up, so the count covers the programming run: 2 * 64 pages less the
  // 2 blank ones gives 126.
  LogAll(true);
  EXPECT_EQ(ProgramAndVerify(img), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(ProgramCommands(1), 126);
  EXPECT_TRUE(Erased(1, 0, 3));
  EXPECT_TRUE(Erased(1, 1, 6));
  EXPECT_TRUE(HoldsBlock(4, 1, img, 1));
}

}  // namespace
}  // namespace skipjob
