// Image handling, the socket report, the exit status and the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image.h"
#include "outputs.h"
#include "report.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

TEST(Image, WholeBlocksPassUnchanged) {
  std::vector<std::uint8_t> bytes = GenerateImage(2 * kImagePagesPerBlock);
  const std::vector<std::uint8_t> copy = bytes;
  const Image img = ImageFromBytes(std::move(bytes), "x");
  EXPECT_EQ(img.Blocks(), 2u);
  EXPECT_EQ(img.PaddedPages(), 0u);
  EXPECT_EQ(img.bytes, copy);
}

TEST(Image, PartialLastBlockIsPaddedWithErasedPages) {
  const Image img = ImageFromBytes(GenerateImage(kImagePagesPerBlock + 3), "x");
  EXPECT_EQ(img.Blocks(), 2u);
  EXPECT_EQ(img.file_bytes, (kImagePagesPerBlock + 3u) * kImagePageBytes);
  EXPECT_EQ(img.PaddedPages(), kImagePagesPerBlock - 3u);
  ASSERT_EQ(img.bytes.size(), 2u * kImageBlockBytes);
  // The file's pages are kept, the rest of the block is 0xFF.
  EXPECT_EQ(img.bytes[(kImagePagesPerBlock + 2u) * kImagePageBytes + 1], 1);  // block 1 low byte, page 66
  for (std::size_t i = img.file_bytes; i < img.bytes.size(); ++i) ASSERT_EQ(img.bytes[i], 0xFF) << i;
}

TEST(Image, RefusesEmptyAndPartPages) {
  struct Case {
    std::size_t size;
    const char* message;
  };
  const Case cases[] = {
      {0, "image x is empty"},
      {2111, "image x holds 2111 bytes, not a whole number of 2112-byte pages (0 pages and 2111 bytes)"},
      {2113, "image x holds 2113 bytes, not a whole number of 2112-byte pages (1 pages and 1 bytes)"},
      {kImageBlockBytes + 100, "image x holds 135268 bytes, not a whole number of 2112-byte pages (64 pages and 100 bytes)"},
  };
  for (const Case& c : cases) {
    try {
      ImageFromBytes(std::vector<std::uint8_t>(c.size, 0xFF), "x");
      ADD_FAILURE() << c.size << " bytes accepted";
    } catch (const ImageError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Image, MissingFileSaysSo) {
  try {
    LoadImage("/nonexistent/image.bin");
    FAIL() << "no error";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "cannot open image /nonexistent/image.bin: No such file or directory");
  }
}

TEST(Image, GeneratedPagesAreDistinctAndCarryNoBadBlockMark) {
  const std::uint32_t pages = 3 * kImagePagesPerBlock;
  const std::vector<std::uint8_t> img = GenerateImage(pages, 7);
  ASSERT_EQ(img.size(), std::size_t{pages} * kImagePageBytes);
  for (std::uint32_t g = 0; g < pages; ++g) {
    const std::uint8_t* p = img.data() + std::size_t{g} * kImagePageBytes;
    const std::uint32_t block = g / kImagePagesPerBlock, page = g % kImagePagesPerBlock;
    ASSERT_EQ(p[0] << 8 | p[1], static_cast<int>(block));
    ASSERT_EQ(p[2], page);
    ASSERT_EQ(p[3], 7);
    if (page < 2) {
      ASSERT_EQ(p[kImageMainBytes], 0xFF) << "block " << block << " page " << page;
    }
  }
  // Programmed pages are not all erased: the data actually reaches the devices.
  EXPECT_NE(img[kImageMainBytes + 1], 0xFF);
  EXPECT_NE(GenerateImage(1, 1), GenerateImage(1, 2));
}

TEST(Report, FailTextKnownAnswers) {
  struct Case {
    host::FailRecord r;
    const char* text;
  };
  const Case cases[] = {
      {{3, 0x2, (42u << 12) | 3, 0xC0}, "FAIL program at 0x2A003 value 0xC0 (block 42, page 3)"},
      {{2, 0x1, 7u << 12, 0xC0}, "FAIL erase at 0x7000 value 0xC0 (block 7, page 0)"},
      {{5, 0x8, (1023u << 12) | 63, 0x5A}, "FAIL verify at 0x3FF03F value 0x5A (block 1023, page 63)"},
      {{1, 0x4, (2u << 12) | 10, 0xFF}, "FAIL blankcheck at 0x200A value 0xFF (block 2, page 10)"},
      {{6, 0x1, 0, 0}, "FAIL read at 0x0 value 0x0 (block 0, page 0)"},
      {{0, 0x1, 1, 0xD1}, "FAIL idcheck at 0x1 value 0xD1"},
      {{0, 0x1, 0xED02, 0x15}, "FAIL idcheck at 0xED02 value 0x15"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailText(c.r), c.text);
}

TEST(Report, ErrorLine) {
  EXPECT_EQ(ErrorLine(host::HostError(553, 120, "..\\stdnand", "Initialization failed")),
            "error 553 (..\\stdnand line 120): Initialization failed");
  // The trailing line feed is dropped; no message leaves out the colon.
  EXPECT_EQ(ErrorLine(host::HostError(552, 7, "..\\stdnand", "OV not compatible with this BBM\n")),
            "error 552 (..\\stdnand line 7): OV not compatible with this BBM");
  EXPECT_EQ(ErrorLine(host::HostError(33, 51, "include\\FlashAlg64", nullptr)), "error 33 (include\\FlashAlg64 line 51)");
}

Job FourSockets() {
  Job job;
  for (int dut = 1; dut <= 4; ++dut) {
    SocketSpec s;
    s.dut = dut;
    job.sockets.push_back(s);
  }
  return job;
}

TEST(Report, SocketLinesShowTheFirstRecordOfEachSocket) {
  const Job job = FourSockets();
  const std::vector<host::FailRecord> records = {
      {3, 0x6, (5u << 12) | 1, 0xC1},  // DUT 2 and 3 together
      {5, 0x2, (9u << 12) | 2, 0x00},  // a later one for DUT 2
  };
  const auto lines = SocketLines(job, records, JobEnd::kCompleted, std::nullopt);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "DUT 1: PASS");
  EXPECT_EQ(lines[1].text, "DUT 2: FAIL program at 0x5001 value 0xC1 (block 5, page 1)");
  EXPECT_EQ(lines[2].text, "DUT 3: FAIL program at 0x5001 value 0xC1 (block 5, page 1)");
  EXPECT_EQ(lines[3].text, "DUT 4: PASS");
  EXPECT_EQ(ExitStatus(JobEnd::kCompleted, lines), kExitSocketFailed);
}

TEST(Report, UnfinishedSocketsNeverPass) {
  const Job job = FourSockets();
  const std::vector<host::FailRecord> records = {{3, 0x1, 0x3000, 0xC1}};
  struct Case {
    JobEnd end;
    const char* dut2;
    int status;
  };
  const Case cases[] = {
      {JobEnd::kCompleted, "DUT 2: PASS", kExitSocketFailed},
      {JobEnd::kStopped, "DUT 2: FAIL program not completed", kExitSocketFailed},
      {JobEnd::kAborted, "DUT 2: ABORTED", kExitAborted},
      {JobEnd::kError, "DUT 2: ERROR", kExitError},
  };
  for (const Case& c : cases) {
    const auto lines = SocketLines(job, records, c.end, Step::kProgram);
    EXPECT_EQ(lines[0].text, "DUT 1: FAIL program at 0x3000 value 0xC1 (block 3, page 0)");
    EXPECT_EQ(lines[1].text, c.dut2);
    EXPECT_EQ(ExitStatus(c.end, lines), c.status);
  }
  EXPECT_EQ(ExitStatus(JobEnd::kCompleted, SocketLines(job, {}, JobEnd::kCompleted, std::nullopt)), kExitPass);
}

TEST(Report, OnlyPopulatedSocketsAreShown) {
  Job job;
  SocketSpec s;
  s.dut = 3;
  job.sockets.push_back(s);
  const auto lines = SocketLines(job, {{3, 0x1, 0x1000, 0}}, JobEnd::kCompleted, std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "DUT 3: PASS");
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(OutputFolder, FilesTakeTheirNamesOnlyAtCommit) {
  const fs::path dir = fs::temp_directory_path() / "nandjob_out_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Outputs of an earlier run, and a file of the user's.
  std::ofstream(dir / "dut1.nand") << "old";
  std::ofstream(dir / "events.log.partial") << "old";
  std::ofstream(dir / "notes.txt") << "mine";
  {
    OutputDir out(dir.string());
    EXPECT_FALSE(fs::exists(dir / "dut1.nand"));
    EXPECT_FALSE(fs::exists(dir / "events.log.partial"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    out.WriteText("events.log", "line\n");
    EXPECT_FALSE(fs::exists(dir / "events.log"));
    EXPECT_EQ(Slurp(dir / "events.log.partial"), "line\n");
    out.Commit();
    EXPECT_EQ(Slurp(dir / "events.log"), "line\n");
    EXPECT_FALSE(fs::exists(dir / "events.log.partial"));
    // Staged and never committed: gone with the folder object.
    out.WriteText("debug.log", "x");
  }
  EXPECT_FALSE(fs::exists(dir / "debug.log"));
  EXPECT_FALSE(fs::exists(dir / "debug.log.partial"));
  EXPECT_TRUE(fs::exists(dir / "events.log"));
  fs::remove_all(dir);
}

TEST(OutputFolder, CreatesTheFolder) {
  const fs::path dir = fs::temp_directory_path() / "nandjob_out_test2" / "a" / "b";
  fs::remove_all(dir.parent_path().parent_path());
  OutputDir out(dir.string());
  EXPECT_TRUE(fs::is_directory(dir));
  fs::remove_all(dir.parent_path().parent_path());
}

}  // namespace
}  // namespace nandjob
