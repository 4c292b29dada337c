// Whole programming jobs through nandjob and the module: the image laid out on the devices by
// the scheme on each engine and read back, and the failure answers, aborts and device faults
// as the socket lines and exit status show them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

constexpr const char* kAllSteps =
    R"(["powerup", "idcheck", "erase", "blankcheck", "program", "verify", "read", "powerdown"])";
constexpr const char* kStepsButBlankCheck = R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";

// Where logical block `l` lands on a socket whose bad blocks are `bad`: the Skip layout takes
// the good blocks in order.
std::uint32_t SkipPhysical(std::uint32_t l, const std::vector<std::uint32_t>& bad) {
  std::uint32_t good = 0;
  for (std::uint32_t p = 0; p < kDeviceBlocks; ++p) {
    if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
    if (good++ == l) return p;
  }
  return 0xFFFFFFFF;
}

// The device file holds every page of logical blocks [0, blocks) of the image at the physical
// block `phys` gives, data and spare as the image has them.
void ExpectLayout(const fs::path& device, const std::vector<std::uint8_t>& image, std::uint32_t blocks,
                  const std::function<std::uint32_t(std::uint32_t)>& phys) {
  std::ifstream f(device, std::ios::binary);
  ASSERT_TRUE(f) << device;
  std::vector<char> page(kImagePageBytes);
  for (std::uint32_t l = 0; l < blocks; ++l) {
    const std::uint32_t p = phys(l);
    for (std::uint32_t pg = 0; pg < kImagePagesPerBlock; ++pg) {
      f.seekg(static_cast<std::streamoff>((std::uint64_t{p} * kImagePagesPerBlock + pg) * kImagePageBytes));
      f.read(page.data(), kImagePageBytes);
      ASSERT_TRUE(f.good()) << device;
      const std::uint8_t* want = image.data() + (std::size_t{l} * kImagePagesPerBlock + pg) * kImagePageBytes;
      ASSERT_EQ(std::memcmp(page.data(), want, kImagePageBytes), 0)
          << device.filename() << ": logical block " << l << " page " << pg << " is not at physical block " << p;
    }
  }
}

// Every page of physical block `block` is erased.
void ExpectErased(const fs::path& device, std::uint32_t block) {
  std::ifstream f(device, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(std::uint64_t{block} * kImageBlockBytes));
  std::vector<char> b(kImageBlockBytes);
  f.read(b.data(), kImageBlockBytes);
  ASSERT_TRUE(f.good());
  ASSERT_TRUE(std::all_of(b.begin(), b.end(), [](char c) { return static_cast<std::uint8_t>(c) == 0xFF; }))
      << device.filename() << " block " << block;
}

struct LayoutCase {
  int scheme;
  const char* scheme_name;
  const char* engine;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.scheme_name << " on " << c.engine; }

class RealJob : public NandjobRun, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RealJob, LaysTheImageOutOnEverySocketAndReadsItBack) {
  const LayoutCase& c = GetParam();
  const bool skips = c.scheme != 0;
  // Bad blocks for the skipping schemes; the None scheme maps every block to itself and is
  // run on devices without bad blocks.
  const std::vector<SocketCfg> sockets = {
      {1, skips ? std::vector<std::uint32_t>{3} : std::vector<std::uint32_t>{}, ""},
      {2, skips ? std::vector<std::uint32_t>{1, 2, 6} : std::vector<std::uint32_t>{}, ""},
      {3, {}, ""},
      {4, skips ? std::vector<std::uint32_t>{5, 100} : std::vector<std::uint32_t>{}, ""},
  };
  const std::uint32_t pages = 7 * kImagePagesPerBlock + 9;  // a partial last block
  WriteImage("image.img", pages, 3);
  // A software blank check reads the whole device: one scheme on the standard engine is enough.
  const bool blank_check = std::string(c.engine) != "standard" || c.scheme == 1;
  WriteJob("job.toml", JobToml(blank_check ? kAllSteps : kStepsButBlankCheck, c.engine, c.scheme, sockets));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find(std::string("Bad blocking scheme = ") + c.scheme_name + "\n"), std::string::npos) << r.out;

  const Image image = ImageFromBytes(GenerateImage(pages, 3), "image");
  for (const SocketCfg& s : sockets) {
    const fs::path dev = out / ("dut" + std::to_string(s.dut) + ".nand");
    ExpectLayout(dev, image.bytes, image.Blocks(), [&](std::uint32_t l) { return skips ? SkipPhysical(l, s.bad) : l; });
    // The factory marks survive the erase; the block after the image is left erased.
    for (std::uint32_t b : s.bad) {
      EXPECT_EQ(DeviceByte(dev, b, 0, 2048), 0x00) << dev << " block " << b;
    }
    ExpectErased(dev, skips ? SkipPhysical(image.Blocks(), s.bad) : image.Blocks());
  }
  // The read step gives the image back (from DUT 1, the lowest socket).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_EQ(read.size(), image.bytes.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), image.bytes.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(
    SchemesAndEngines, RealJob,
    ::testing::Values(LayoutCase{0, "None", "standard"}, LayoutCase{1, "Skip Bad Blocks", "standard"},
                      LayoutCase{6, "Qualcomm MSM6100 style", "standard"}, LayoutCase{0, "None", "accelerated"},
                      LayoutCase{1, "Skip Bad Blocks", "accelerated"},
                      LayoutCase{6, "Qualcomm MSM6100 style", "accelerated"}, LayoutCase{0, "None", "orvane"},
                      LayoutCase{1, "Skip Bad Blocks", "orvane"}, LayoutCase{6, "Qualcomm MSM6100 style", "orvane"}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) {
      return std::string(i.param.engine) + "_scheme" + std::to_string(i.param.scheme);
    });

// A program failure on DUT 2 (physical block 4 = logical block 3 behind its bad block 1) under
// both answers of the host.
struct FailureCase {
  const char* engine;
  const char* answer;
  std::uint32_t reported_page;  // the page the module names: the one it was about to send, or the failing one
  std::vector<std::string> lines;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.engine << ", " << c.answer; }

class ProgramFailure : public NandjobRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailure, FailsThatSocketAndTheHostsAnswerDecidesForTheOthers) {
  const FailureCase& c = GetParam();
  const std::vector<SocketCfg> sockets = {
      {1, {}, ""}, {2, {1}, "program_fail = [[4, 10]]\n"}, {3, {}, ""}, {4, {}, ""}};
  WriteImage("image.img", 6 * kImagePagesPerBlock);
  WriteJob("job.toml", JobToml(R"(["powerup", "erase", "program", "verify", "powerdown"])", c.engine, 1, sockets,
                               std::string("\n[host]\non_failure = \"") + c.answer + "\""));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<std::string> want = c.lines;
  char dut2[96];
  std::snprintf(dut2, sizeof dut2, "DUT 2: FAIL program at 0x%X value 0x", (3u << 12) | c.reported_page);
  const auto got = LinesWith(r.out, "DUT ");
  ASSERT_EQ(got.size(), 4u) << r.out;
  EXPECT_EQ(got[1].rfind(dut2, 0), 0u) << got[1];
  EXPECT_NE(got[1].find("(block 3, page " + std::to_string(c.reported_page) + ")"), std::string::npos) << got[1];
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[2], want[1]);
  EXPECT_EQ(got[3], want[2]);
  // The power-down still ran, and the devices were written out.
  EXPECT_NE(Slurp(out / "debug.log").find("StdNand::PowerDown()"), std::string::npos);
  if (std::string(c.answer) == "continue") {
    const Image image = ImageFromBytes(GenerateImage(6 * kImagePagesPerBlock), "image");
    ExpectLayout(out / "dut1.nand", image.bytes, image.Blocks(), [](std::uint32_t l) { return l; });
  }
}

const std::vector<std::string> kOthersPass = {"DUT 1: PASS", "DUT 3: PASS", "DUT 4: PASS"};
const std::vector<std::string> kOthersCut = {"DUT 1: FAIL program not completed", "DUT 3: FAIL program not completed",
                                             "DUT 4: FAIL program not completed"};

INSTANTIATE_TEST_SUITE_P(
    EnginesAndAnswers, ProgramFailure,
    ::testing::Values(FailureCase{"standard", "continue", 11, kOthersPass}, FailureCase{"standard", "stop", 11, kOthersCut},
                      FailureCase{"accelerated", "continue", 11, kOthersPass},
                      FailureCase{"accelerated", "stop", 11, kOthersCut}, FailureCase{"orvane", "continue", 10, kOthersPass},
                      // A streaming run over a fresh window goes to its end whatever the answer.
                      FailureCase{"orvane", "stop", 10, kOthersPass}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.engine) + "_" + i.param.answer; });

TEST_F(NandjobRun, EraseAndVerifyFaultsFailTheirSockets) {
  // DUT 3's block 2 does not erase; DUT 4 reads a flipped bit in page 5 of logical block 1.
  const std::vector<SocketCfg> sockets = {
      {1, {}, ""},
      {3, {}, "erase_fail = [2]\n"},
      {4, {}, "bit_flips = [{block = 1, page = 5, column = 100, mask = 0x10}]\n"},
  };
  WriteImage("image.img", 4 * kImagePagesPerBlock);
  WriteJob("job.toml", JobToml(R"(["powerup", "erase", "program", "verify", "powerdown"])", "standard", 1, sockets));
  const Result r = Run("run " + (dir_ / "job.toml").string());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto got = LinesWith(r.out, "DUT ");
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_EQ(got[0], "DUT 1: PASS");
  EXPECT_EQ(got[1].rfind("DUT 3: FAIL erase at 0x2000 value 0x", 0), 0u) << got[1];
  EXPECT_NE(got[1].find("(block 2, page 0)"), std::string::npos) << got[1];
  EXPECT_EQ(got[2].rfind("DUT 4: FAIL verify at 0x1005 value 0x", 0), 0u) << got[2];
  EXPECT_NE(got[2].find("(block 1, page 5)"), std::string::npos) << got[2];

  // One bit error a page is allowed: the flip passes.
  WriteJob("allow.toml", JobToml(R"(["powerup", "program", "verify", "powerdown"])", "standard", 1, {sockets[2]}, "",
                                 "\"Error bits allowed in one page\" = 1\n"));
  const Result a = Run("run " + (dir_ / "allow.toml").string());
  EXPECT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_EQ(LinesWith(a.out, "DUT "), (std::vector<std::string>{"DUT 4: PASS"}));
}

TEST_F(NandjobRun, AnAbortEndsTheJobWithStatus3AndStillPowersDown) {
  WriteImage("image.img", 8 * kImagePagesPerBlock);
  WriteJob("job.toml", JobToml(R"(["powerup", "program", "verify", "powerdown"])", "standard", 1,
                               {{1, {}, ""}, {2, {4}, ""}}, "\n[host]\nabort_after_polls = 3"));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: ABORTED", "DUT 2: ABORTED"}));
  const std::string debug = Slurp(out / "debug.log");
  EXPECT_NE(debug.find("StdNand::PowerDown()"), std::string::npos);
  EXPECT_EQ(debug.find("StdNand::Verify"), std::string::npos);  // the verify step never ran
  EXPECT_TRUE(fs::exists(out / "dut1.nand"));
}

TEST_F(NandjobRun, ReadBackComesFromTheChosenSocket) {
  // DUT 4 reads byte 7 of page 2 of logical block 1 with a bit flipped; DUT 1 reads true.
  const std::vector<SocketCfg> sockets = {
      {1, {}, ""}, {4, {}, "bit_flips = [{block = 1, page = 2, column = 7, mask = 0x04}]\n"}};
  WriteImage("image.img", 3 * kImagePagesPerBlock);
  const Image image = ImageFromBytes(GenerateImage(3 * kImagePagesPerBlock), "image");
  const std::size_t flipped = (std::size_t{1} * kImagePagesPerBlock + 2) * kImagePageBytes + 7;
  struct Case {
    const char* host;
    bool flip_seen;
  };
  for (const Case& c : {Case{"", false}, Case{"\n[host]\nread_dut = 4", true}, Case{"\n[host]\nread_dut = 1", false}}) {
    WriteJob("job.toml", JobToml(R"(["powerup", "program", "read", "powerdown"])", "standard", 1, sockets, c.host));
    const fs::path out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << c.host << "\n" << r.out << r.err;
    const std::string read = Slurp(out / "read.bin");
    ASSERT_EQ(read.size(), image.bytes.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      const std::uint8_t want = i == flipped && c.flip_seen ? image.bytes[i] ^ 0x04 : image.bytes[i];
      ASSERT_EQ(static_cast<std::uint8_t>(read[i]), want) << c.host << " byte " << i;
    }
  }
}

TEST_F(NandjobRun, VerifyOfProgrammedDevicesInAJobWithoutProgram) {
  // One job programs; the next starts from its device files and only verifies them (the
  // host's step code for such a verify is 13), then a changed image fails the verify.
  const std::vector<SocketCfg> sockets = {{1, {2}, ""}, {2, {}, ""}};
  WriteImage("image.img", 4 * kImagePagesPerBlock);
  WriteJob("program.toml", JobToml(R"(["powerup", "erase", "program", "powerdown"])", "accelerated", 1, sockets));
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Run("run " + (dir_ / "program.toml").string() + " --out " + out.string()).status, 0);
  const std::vector<SocketCfg> loaded = {{1, {}, "load = \"out/dut1.nand\"\n"}, {2, {}, "load = \"out/dut2.nand\"\n"}};
  for (const char* engine : {"standard", "accelerated"}) {
    WriteJob("verify.toml", JobToml(R"(["powerup", "verify", "powerdown"])", engine, 1, loaded));
    const Result r = Run("run " + (dir_ / "verify.toml").string());
    EXPECT_EQ(r.status, 0) << engine << "\n" << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS"})) << engine;
  }
  WriteImage("image.img", 4 * kImagePagesPerBlock, 9);
  const Result r = Run("run " + (dir_ / "verify.toml").string());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto lines = LinesWith(r.out, "DUT ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("DUT 1: FAIL verify at 0x0 value 0x", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("DUT 2: FAIL verify at 0x0 value 0x", 0), 0u) << lines[1];
}

TEST_F(NandjobRun, JobTypeReachesTheModule) {
  // Filling the initial bad blocks with zeros is for program jobs only.
  WriteImage("image.img", kImagePagesPerBlock);
  for (const char* type : {"1", "2"}) {
    WriteJob("job.toml", JobToml(R"(["powerup", "powerdown"])", "standard", 1, {{1, {3}, ""}},
                                 std::string("\n[host]\njob_type = ") + type, "\"Fill00 to Initial BB\" = 1\n"));
    const Result r = Run("run " + (dir_ / "job.toml").string());
    if (std::string(type) == "1") {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_NE(r.out.find("): \"Fill00 to Initial BB\" can only be used in Program Job\n"), std::string::npos) << r.out;
    }
  }
}

TEST_F(NandjobRun, AnImageLargerThanItsPartitionExits2WithTheSchemesMessageAndNoDeviceFiles) {
  // Generic Multiple Partition: partition 1 is blocks 0 to 3, and the job gives it 8 blocks of
  // image data; the other 15 partitions are unused.
  std::string features = "\"QMP Partition 1 Start\" = 0\n\"QMP Partition 1 End\" = 3\n\"QMP Partition 1 Length\" = 8\n";
  for (int n = 2; n <= 16; ++n) {
    const std::string p = "\"QMP Partition " + std::to_string(n);
    features += p + " Start\" = 0xFFFFFFFF\n" + p + " End\" = 0xFFFFFFFF\n" + p + " Length\" = 0\n";
  }
  WriteImage("image.img", 8 * kImagePagesPerBlock);
  WriteJob("job.toml", JobToml(R"(["powerup", "erase", "program", "verify", "powerdown"])", "standard", 116,
                               {{1, {}, ""}, {2, {}, ""}}, "", features));
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::ofstream(out / "dut1.nand") << "from an earlier run";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const auto errors = LinesWith(r.out, "error ");
  ASSERT_EQ(errors.size(), 1u) << r.out;
  EXPECT_EQ(errors[0].rfind("error 553 (..\\BBMgr_GenericMPF line ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("): Partition length exceeds partition size: partition 1 Length 8, Size 4."),
            std::string::npos)
      << errors[0];
  EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: ERROR", "DUT 2: ERROR"}));
  for (const std::string& n : OutputDir::Names()) {
    EXPECT_FALSE(fs::exists(out / (n + ".partial"))) << n;
    if (n != "events.log" && n != "debug.log") {
      EXPECT_FALSE(fs::exists(out / n)) << n;
    }
  }
}

TEST_F(NandjobRun, BuiltInExampleJobPasses) {
  const fs::path out = dir_ / "out";
  const Result r = Run("run --out " + out.string());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Bad blocking scheme = Skip Bad Blocks\n"), std::string::npos);
  for (int dut = 1; dut <= 4; ++dut) EXPECT_TRUE(fs::exists(out / ("dut" + std::to_string(dut) + ".nand")));
  EXPECT_TRUE(fs::exists(out / "read.bin"));
}

TEST_F(NandjobRun, ExampleJobsRunAsTheirCommentsSay) {
  struct Case {
    const char* file;
    int status;
  };
  for (const Case& c : {Case{"skip_bad_blocks.toml", 0}, Case{"skip_accelerated.toml", 0}, Case{"skip_orvane.toml", 0},
                        Case{"program_failure.toml", 1}, Case{"table_palmone.toml", 0}}) {
    const Result r = Run(std::string("run ") + EXAMPLES_DIR + "/" + c.file);
    EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.out << r.err;
    const auto lines = LinesWith(r.out, "DUT ");
    ASSERT_EQ(lines.size(), 4u) << c.file;
    if (c.status == 1) {
      // The line the example's comment shows.
      EXPECT_EQ(lines[1], "DUT 2: FAIL program at 0x300B value 0xC0 (block 3, page 11)");
    }
  }
}

}  // namespace
}  // namespace nandjob::e2e
