// Jobs whose faults must show: a per-socket page that does not program, an image the scheme
// cannot take whole, steps out of order, blank checks beside bad blocks near the device's end,
// and the power-down after an error raised while the engine owned the bus.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

const char* const kEngines[] = {"standard", "accelerated", "orvane"};

// Whether two files hold the same bytes (read in large pieces: device files are 132 MiB).
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
    if (!fa || !fb) return !fa && !fb;
  }
}

// Where logical block `l` lands under the Skip layout on a socket whose bad blocks are `bad`.
std::uint32_t SkipPhysicalOf(std::uint32_t l, const std::vector<std::uint32_t>& bad) {
  std::uint32_t good = 0;
  for (std::uint32_t p = 0; p < kDeviceBlocks; ++p) {
    if (std::find(bad.begin(), bad.end(), p) != bad.end()) continue;
    if (good++ == l) return p;
  }
  return 0xFFFFFFFF;
}

// The HCC EFFS scheme hands out block 0 page 63 per socket. A program status failure of that
// page ends its socket with a program failure on every engine; the other socket is programmed.
TEST_F(NandjobRun, APerSocketPageThatDoesNotProgramFailsItsSocketOnEveryEngine) {
  WriteImage("image.img", 2 * kImagePagesPerBlock);
  const std::vector<SocketCfg> sockets = {{1, {}, "program_fail = [[0, 63]]\n"}, {2, {}, ""}};
  for (const char* engine : kEngines) {
    // The standard engine collects a page's status when it sends the next one (block 1 page 0);
    // beside the sequencer and the stream the per-socket page's status is read at once.
    const bool late = std::string(engine) == "standard";
    const std::string want = late ? "DUT 1: FAIL program at 0x1000 value 0xC0 (block 1, page 0)"
                                  : "DUT 1: FAIL program at 0x3F value 0xC0 (block 0, page 63)";
    for (const char* steps : {R"(["powerup", "program", "powerdown"])", R"(["powerup", "program", "verify", "powerdown"])"}) {
      WriteJob("job.toml", JobToml(steps, engine, 166, sockets));
      const fs::path out = dir_ / "out";
      const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
      EXPECT_EQ(r.status, 1) << engine << " " << steps << "\n" << r.out << r.err;
      EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{want, "DUT 2: PASS"})) << engine << " " << steps;
    }
  }
}

// Skip programs 1,004 logical blocks of a device with 20 reserved: an image of 1,010 blocks
// (and one past the device) does not fit. The job ends with an error naming the image's blocks
// and the last block programmed, and writes no device file.
// One engine a test: these jobs program or check the whole device.
class OnEngine : public NandjobRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnEngine, AnImageTheSchemeCannotTakeWholeEndsTheJobWithAnError) {
  const std::string engine = GetParam();
  std::vector<std::uint32_t> sizes = {1010};
  if (engine == "accelerated") sizes.push_back(1030);
  for (const std::uint32_t blocks : sizes) {
    WriteImage("image.img", blocks * kImagePagesPerBlock);
    WriteJob("job.toml", JobToml(R"(["powerup", "program", "powerdown"])", engine, 1, {{1, {}, ""}}));
    const fs::path out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    EXPECT_EQ(r.status, 2) << blocks << "\n" << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "error"),
              (std::vector<std::string>{"error: the image holds " + std::to_string(blocks) +
                                        " blocks, and the program step ended with block 1003: the scheme has no "
                                        "room for the rest"}));
    EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: ERROR"}));
    EXPECT_FALSE(fs::exists(out / "dut1.nand"));
  }
  // The image that fits passes.
  WriteImage("image.img", 1004 * kImagePagesPerBlock);
  WriteJob("job.toml", JobToml(R"(["powerup", "program", "powerdown"])", engine, 1, {{1, {}, ""}}));
  const Result r = Run("run " + (dir_ / "job.toml").string());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // So does a larger one whose blocks past the last programmed are erased: no data is lost.
  std::vector<std::uint8_t> img = GenerateImage(1004 * kImagePagesPerBlock);
  img.resize(std::size_t{1010} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  const Result tail = Run("run " + (dir_ / "job.toml").string());
  EXPECT_EQ(tail.status, 0) << tail.out << tail.err;
  EXPECT_TRUE(LinesWith(tail.out, "error").empty()) << tail.out;
}

// Steps run once each in the documented order: a job that lists them otherwise is refused
// before anything runs.
TEST_F(NandjobRun, StepsOutOfOrderOrRepeatedAreRefused) {
  struct Case {
    const char* steps;
    const char* entry;
  };
  WriteImage("image.img", 2 * kImagePagesPerBlock);
  for (const Case& c : {Case{R"(["powerup", "erase", "program", "erase", "powerdown"])", "\"erase\" is listed twice"},
                        Case{R"(["program", "powerup", "powerdown"])", "\"powerup\" comes after \"program\""}}) {
    WriteJob("job.toml", JobToml(c.steps, "standard", 1, {{1, {}, ""}}));
    const fs::path out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    EXPECT_EQ(r.status, 2) << c.steps << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("key \"steps\" entry " + std::string(c.entry)), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(LinesWith(r.out, "DUT ").empty()) << r.out;
    EXPECT_FALSE(fs::exists(out / "dut1.nand"));
  }
}

// "Block 0 Only" and "Skip BBT With 7ByteECC" let the blank check walk every block of the
// device: with a bad block the walk's last logical blocks lie past the device on that socket,
// which then takes no part in them. A written block still fails the check.
TEST_P(OnEngine, BlankCheckBesideBadBlocksNearTheEndLeavesThemOut) {
  const std::string engine = GetParam();
  WriteImage("image.img", 2 * kImagePagesPerBlock);
  for (const int scheme : {209, 305}) {
    // DUT 1 with a bad block early, DUT 2 with the device's last blocks bad.
    WriteJob("job.toml", JobToml(R"(["powerup", "blankcheck", "powerdown"])", engine, scheme,
                                 {{1, {5}, ""}, {2, {1021, 1022, 1023}, ""}}));
    const Result r = Run("run " + (dir_ / "job.toml").string());
    EXPECT_EQ(r.status, 0) << scheme << "\n" << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS"})) << scheme;
  }
  // A written device is not blank.
  WriteJob("program.toml", JobToml(R"(["powerup", "erase", "program", "powerdown"])", engine, 209, {{1, {5}, ""}}));
  ASSERT_EQ(Run("run " + (dir_ / "program.toml").string() + " --out " + (dir_ / "out").string()).status, 0);
  WriteJob("check.toml", JobToml(R"(["powerup", "blankcheck", "powerdown"])", engine, 209,
                                 {{1, {}, "load = \"out/dut1.nand\"\n"}}));
  const Result r = Run("run " + (dir_ / "check.toml").string());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto lines = LinesWith(r.out, "DUT ");
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].rfind("DUT 1: FAIL blankcheck at 0x0 ", 0), 0u) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Engines, OnEngine, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// An error raised while the page sequencer (accelerated) or the stream (Orvane) owns the bus:
// the power-down that follows gives the bus back before its first software cycle, so that the
// devices get their reset before the supplies go off, and the board drops nothing.
TEST_F(NandjobRun, PowerDownAfterAnErrorInTheSequencerReachesTheDevices) {
  struct Case {
    const char* engine;
    int scheme;
    const char* error;
  };
  WriteImage("image.img", 2 * kImagePagesPerBlock);
  for (const Case& c : {Case{"accelerated", 150, "error 553 (..\\stdnand line "},
                        Case{"orvane", 98, "error 553 (..\\stdnand line "}}) {
    WriteJob("job.toml", JobToml(R"(["powerup", "erase", "program", "verify", "powerdown"])", c.engine, c.scheme,
                                 {{1, {1}, ""}, {2, {}, ""}}));
    const fs::path out = dir_ / "out";
    const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
    EXPECT_EQ(r.status, 2) << c.engine << "\n" << r.out << r.err;
    const auto errors = LinesWith(r.out, "error");
    ASSERT_EQ(errors.size(), 1u) << c.engine << "\n" << r.out;
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    EXPECT_EQ(r.err.find("sim engine:"), std::string::npos) << c.engine << "\n" << r.err;
    EXPECT_NE(Slurp(out / "debug.log").find("StdNand::PowerDown()"), std::string::npos) << c.engine;
  }
}

// A folder where a file is expected is named as such.
TEST_F(NandjobRun, AFolderGivenForAFileIsNamedAsSuch) {
  fs::create_directories(dir_ / "folder");
  WriteImage("image.img", kImagePagesPerBlock);
  const std::string folder = (dir_ / "folder").string();
  struct Case {
    std::string job;  // empty: the folder itself is given as the job file
    std::string expected;
  };
  const Case cases[] = {
      {"image = \"folder\"\n[[socket]]\ndut = 1\n", "nandjob: image " + folder + " is a folder, not a file\n"},
      {"image = \"image.img\"\n[[socket]]\ndut = 1\nload = \"folder\"\n",
       "nandjob: DUT 1: cannot load device file " + folder + ": it is a folder, not a file\n"},
      {"", "nandjob: cannot open job file " + folder + ": it is a folder, not a file\n"},
  };
  for (const Case& c : cases) {
    const fs::path job = c.job.empty() ? dir_ / "folder" : WriteJob("job.toml", c.job);
    const Result r = Run("run " + job.string());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.err, c.expected);
  }
}

// Random four-socket jobs (a fixed seed) with factory bad blocks and one injected fault on some
// sockets: a program or erase failure, a flipped bit, a device stuck busy. Each faulted socket's
// report names the operation and the place of its fault; every other socket's device file is
// the one a run without the faults writes.
TEST_F(NandjobRun, RandomFaultJobsFailOnlyTheirSocketsAndNameTheFault) {
  enum class Fault { kNone, kProgram, kErase, kBitFlip, kStuckProgram, kStuckErase, kStuckRead };
  struct Socket {
    std::vector<std::uint32_t> bad;
    Fault fault = Fault::kNone;
    std::string keys;      // the fault's keys in the job file
    std::string expected;  // start of its socket line
    std::string place;     // "(block B, page P)" in its socket line
  };
  constexpr std::uint32_t kImageBlocks = 6;
  WriteImage("image.img", kImageBlocks * kImagePagesPerBlock);
  std::mt19937 rng(33);  // fixed: the same jobs every run
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng); };
  auto hex = [](std::uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", v);
    return std::string(t);
  };
  auto place = [](std::uint32_t block, std::uint32_t page) {
    return "(block " + std::to_string(block) + ", page " + std::to_string(page) + ")";
  };

  for (const char* engine : kEngines) {
    const bool stream = std::string(engine) == "orvane";
    const int shift = static_cast<int>(pick(0, 6));
    // The factory bad blocks of the engine's jobs, and the fault-free run they are compared with.
    std::array<std::vector<std::uint32_t>, 4> bad_blocks;
    for (auto& b : bad_blocks) {
      std::set<std::uint32_t> bad;
      for (std::uint32_t n = pick(0, 2); n > 0; --n) bad.insert(pick(1, 12));
      b.assign(bad.begin(), bad.end());
    }
    const std::string steps = R"(["powerup", "erase", "program", "verify", "powerdown"])";
    const std::string host = "\n[host]\non_failure = \"continue\"";
    std::vector<SocketCfg> clean;
    for (int k = 0; k < 4; ++k) clean.push_back({k + 1, bad_blocks[static_cast<std::size_t>(k)], ""});
    WriteJob("clean.toml", JobToml(steps, engine, 1, clean, host));
    const Result c = Run("run " + (dir_ / "clean.toml").string() + " --out " + (dir_ / "clean").string());
    ASSERT_EQ(c.status, 0) << engine << "\n" << c.out << c.err;
    for (int round = 0; round < 2; ++round) {
      std::vector<Socket> sockets(4);
      for (int k = 0; k < 4; ++k) {
        Socket& s = sockets[static_cast<std::size_t>(k)];
        s.bad = bad_blocks[static_cast<std::size_t>(k)];
        // The kinds take turns, so that each engine sees every one; DUT 1 of the first round
        // stays free of faults, so that some socket is compared in each round.
        s.fault = (k == 0 && round == 0) ? Fault::kNone : static_cast<Fault>((round * 4 + k + shift) % 7);
        const std::string dut = "DUT " + std::to_string(k + 1) + ": FAIL ";
        switch (s.fault) {
          case Fault::kNone: break;
          case Fault::kProgram: {
            const std::uint32_t l = pick(0, kImageBlocks - 1), page = pick(0, 62);
            s.keys = "program_fail = [[" + std::to_string(SkipPhysicalOf(l, s.bad)) + ", " + std::to_string(page) + "]]\n";
            // The status shows when the next page goes out; the stream names the page itself.
            const std::uint32_t shown = stream ? page : page + 1;
            s.expected = dut + "program at " + hex(l << 12 | shown) + " ";
            s.place = place(l, shown);
            break;
          }
          case Fault::kErase: {
            // Below the socket's first bad block the erase's block is the physical one.
            const std::uint32_t limit = s.bad.empty() ? 12 : s.bad.front() - 1;
            const std::uint32_t b = pick(0, limit);
            s.keys = "erase_fail = [" + std::to_string(b) + "]\n";
            s.expected = dut + "erase at " + hex(b << 12) + " ";
            s.place = place(b, 0);
            break;
          }
          case Fault::kBitFlip: {
            const std::uint32_t l = pick(0, kImageBlocks - 1), page = pick(0, 63), column = pick(0, 2047);
            s.keys = "bit_flips = [{block = " + std::to_string(SkipPhysicalOf(l, s.bad)) + ", page = " +
                     std::to_string(page) + ", column = " + std::to_string(column) + ", mask = " +
                     std::to_string(1u << pick(0, 7)) + "}]\n";
            s.expected = dut + "verify at " + hex(l << 12 | page) + " ";
            s.place = place(l, page);
            break;
          }
          case Fault::kStuckProgram:
            s.keys = "stuck_busy = [\"program\"]\n";
            s.expected = dut + "program at " + hex(stream ? 0 : 1) + " ";
            s.place = place(0, stream ? 0 : 1);
            break;
          case Fault::kStuckErase:
            s.keys = "stuck_busy = [\"erase\"]\n";
            s.expected = dut + "erase at 0x0 ";
            s.place = place(0, 0);
            break;
          case Fault::kStuckRead:
            s.keys = "stuck_busy = [\"read\"]\n";
            s.expected = dut + "read at 0x800 ";
            s.place = place(0, 2048);
            break;
        }
      }
      std::vector<SocketCfg> faulty;
      for (int k = 0; k < 4; ++k)
        faulty.push_back({k + 1, sockets[static_cast<std::size_t>(k)].bad, sockets[static_cast<std::size_t>(k)].keys});
      WriteJob("faulty.toml", JobToml(steps, engine, 1, faulty, host));
      const std::string what = std::string(engine) + " round " + std::to_string(round);
      const Result r = Run("run " + (dir_ / "faulty.toml").string() + " --out " + (dir_ / "faulty").string());
      const bool any = std::any_of(sockets.begin(), sockets.end(), [](const Socket& s) { return s.fault != Fault::kNone; });
      EXPECT_EQ(r.status, any ? 1 : 0) << what << "\n" << r.out << r.err;
      const auto lines = LinesWith(r.out, "DUT ");
      ASSERT_EQ(lines.size(), 4u) << what << "\n" << r.out;
      for (int k = 0; k < 4; ++k) {
        const Socket& s = sockets[static_cast<std::size_t>(k)];
        const std::string& line = lines[static_cast<std::size_t>(k)];
        const std::string dev = "dut" + std::to_string(k + 1) + ".nand";
        if (s.fault == Fault::kNone) {
          EXPECT_EQ(line, "DUT " + std::to_string(k + 1) + ": PASS") << what;
          EXPECT_TRUE(SameBytes(dir_ / "faulty" / dev, dir_ / "clean" / dev)) << what << ": " << dev;
        } else {
          EXPECT_EQ(line.rfind(s.expected, 0), 0u) << what << ": " << line << "\n" << s.keys;
          EXPECT_NE(line.find(s.place), std::string::npos) << what << ": " << line << "\n" << s.keys;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nandjob::e2e
