// End-to-end runs of the built nandjob program: command line, job-file and image errors, and
// real jobs through the module, checked by exit status, output and the device files.
#include <sys/wait.h>

#include <map>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

TEST_F(NandjobRun, UsageErrorsExit64) {
  for (const char* args : {"", "flash", "run a.toml b.toml", "run --colour", "schemes extra"}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 64) << "args: " << args << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << args;
  }
  EXPECT_EQ(Run("--help").status, 0);
}

TEST_F(NandjobRun, JobFileAndImageErrorsExit2WithAClearMessageAndNoOutputs) {
  WriteImage("img.bin", 64);
  const fs::path part = dir_ / "part.bin";
  std::ofstream(part, std::ios::binary) << std::string(2112 * 3 + 5, '\xFF');
  WriteJob("unknown.toml", "image = \"img.bin\"\n[[socket]]\ndut = 1\nbad_blocks = [1]\nfaults = 2\n");
  WriteJob("malformed.toml", "image = \"img.bin\"\n[[socket]\ndut = 1\n");
  WriteJob("noimage.toml", "image = \"missing.bin\"\n[[socket]]\ndut = 1\n");
  WriteJob("partpage.toml", "image = \"part.bin\"\n[[socket]]\ndut = 1\n");
  WriteJob("wrongtype.toml", "image = \"img.bin\"\nengine = 2\n[[socket]]\ndut = 1\n");
  struct Case {
    std::string job;
    std::string message;
  };
  const Case cases[] = {
      {"absent.toml", "nandjob: cannot open job file " + (dir_ / "absent.toml").string() + ": No such file or directory"},
      {"unknown.toml", "nandjob: " + (dir_ / "unknown.toml").string() + " line 5: unknown key \"socket[1].faults\""},
      {"malformed.toml", "nandjob: " + (dir_ / "malformed.toml").string() + " line 2: "},
      {"wrongtype.toml", "nandjob: " + (dir_ / "wrongtype.toml").string() + " line 2: key \"engine\" must be a string"},
      {"noimage.toml", "nandjob: cannot open image " + (dir_ / "missing.bin").string() + ": No such file or directory"},
      {"partpage.toml", "nandjob: image " + part.string() +
                            " holds 6341 bytes, not a whole number of 2112-byte pages (3 pages and 5 bytes)"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / ("out_" + c.job);
    fs::create_directories(out);
    std::ofstream(out / "dut1.nand") << "from an earlier run";
    const Result r = Run("run " + (dir_ / c.job).string() + " --out " + out.string());
    EXPECT_EQ(r.status, 2) << c.job << "\n" << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.job << "\ngot: " << r.err;
    ExpectNoOutputs(out);
  }
}

TEST_F(NandjobRun, SchemesListsTheRegistryInIdOrder) {
  const Result r = Run("schemes");
  ASSERT_EQ(r.status, 0) << r.err;
  // The registry as the scheme table has it: a row whose file name text is filled in is a
  // scheme that has landed (the registry table test holds every registered scheme to its row),
  // so the listing is exactly those rows, in id order, as id, name and file text.
  const char* src = std::getenv("NAND_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::map<unsigned long, std::vector<std::string>> table;
  std::ifstream t(fs::path(src) / "tests/bbm/scheme_registry.txt");
  ASSERT_TRUE(t) << "cannot open the scheme table";
  std::string line;
  while (std::getline(t, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t pos = 0, tab;
    while ((tab = line.find('\t', pos)) != std::string::npos) {
      f.push_back(line.substr(pos, tab - pos));
      pos = tab + 1;
    }
    f.push_back(line.substr(pos));
    ASSERT_EQ(f.size(), 3u) << line;
    EXPECT_TRUE(table.emplace(std::stoul(f[0]), f).second) << "id twice in the table: " << line;
  }
  std::string want;
  std::size_t landed = 0, waiting = 0;
  for (const auto& [id, f] : table) {
    if (f[2].empty()) {
      ++waiting;
      continue;
    }
    ++landed;
    want += f[0] + "\t" + f[1] + "\t" + f[2] + "\n";
  }
  EXPECT_EQ(LinesWith(r.out, ""), LinesWith(want, ""));
  std::cout << "nandjob schemes lists " << landed << " of the table's " << table.size() << " schemes";
  if (waiting != 0) std::cout << " (" << waiting << " not built yet)";
  std::cout << "\n";
  // The whole registry: every one of its 169 schemes is built and listed.
  EXPECT_EQ(table.size(), 169u);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(r.out.rfind("0\tNone\t..\\BBMgr_None\n1\tSkip Bad Blocks\t..\\BBMgr_Skip\n6\tQualcomm MSM6100 style\t..\\BBMgr_Qualcomm\n", 0), 0u)
      << r.out;
}

TEST_F(NandjobRun, PowerUpAndIdCheckReportBadBlocksAndWriteTheDeviceFiles) {
  WriteJob("job.toml", R"(steps = ["powerup", "idcheck", "powerdown"]
[features]
"Bad block handling type" = 1
[[socket]]
dut = 1
bad_blocks = [4]
[[socket]]
dut = 3
bad_blocks = [2, 9]
)");
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: PASS", "DUT 3: PASS"}));
  // The scheme's report, host socket 5 - n for DUT n.
  EXPECT_NE(r.out.find("Skt4 bad blocks= < 1> 4,\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skt2 bad blocks= < 2> 2, 9,\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bad blocking scheme = Skip Bad Blocks\n"), std::string::npos) << r.out;
  // events.log is the event log as printed; the debug channel went to debug.log.
  const std::string events = Slurp(out / "events.log");
  EXPECT_EQ(r.out.rfind(events, 0), 0u) << events;
  EXPECT_NE(Slurp(out / "debug.log").find("StdNand::PowerUp()"), std::string::npos);
  // Device files of the populated sockets: fresh devices with their factory marks.
  for (int dut : {1, 3}) {
    const fs::path f = out / ("dut" + std::to_string(dut) + ".nand");
    ASSERT_TRUE(fs::exists(f));
    EXPECT_EQ(fs::file_size(f), kDeviceFileBytes);
  }
  EXPECT_EQ(DeviceByte(out / "dut1.nand", 4, 0, 2048), 0x00);
  EXPECT_EQ(DeviceByte(out / "dut1.nand", 4, 1, 2048), 0x00);
  EXPECT_EQ(DeviceByte(out / "dut1.nand", 4, 1, 2047), 0xFF);
  EXPECT_EQ(DeviceByte(out / "dut1.nand", 2, 0, 2048), 0xFF);
  EXPECT_EQ(DeviceByte(out / "dut3.nand", 9, 0, 2048), 0x00);
  EXPECT_FALSE(fs::exists(out / "dut2.nand"));
  EXPECT_FALSE(fs::exists(out / "read.bin"));  // no read step
  for (const std::string& n : OutputDir::Names()) EXPECT_FALSE(fs::exists(out / (n + ".partial"))) << n;
}

TEST_F(NandjobRun, DeviceFaultsFailTheirSocketsOnly) {
  WriteJob("job.toml", R"(steps = ["powerup", "idcheck", "powerdown"]
[features]
"Bad block handling type" = 1
[[socket]]
dut = 1
stuck_busy = ["reset"]
[[socket]]
dut = 2
id = [0x98, 0xDA]
[[socket]]
dut = 4
)");
  const Result r = Run("run " + (dir_ / "job.toml").string());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // DUT 1 never gets ready after the reset; DUT 2 answers another device ID (0xD1 expected).
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: FAIL read at 0x0 value 0x0 (block 0, page 0)",
                                      "DUT 2: FAIL idcheck at 0x1 value 0xD1", "DUT 4: PASS"}));
}

TEST_F(NandjobRun, DeviceFileOfOneJobLoadsIntoTheNext) {
  WriteJob("first.toml", R"(steps = ["powerup", "powerdown"]
[features]
"Bad block handling type" = 1
[[socket]]
dut = 2
bad_blocks = [6, 40]
)");
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Run("run " + (dir_ / "first.toml").string() + " --out " + out.string()).status, 0);
  // The marks the dump carries are the device's bad blocks in any socket.
  WriteJob("second.toml", "steps = [\"powerup\", \"powerdown\"]\n[features]\n\"Bad block handling type\" = 1\n"
                          "[[socket]]\ndut = 4\nload = \"out/dut2.nand\"\n");
  const Result r = Run("run " + (dir_ / "second.toml").string());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Skt1 bad blocks= < 2> 6, 40,\n"), std::string::npos) << r.out;
  // A device file of the wrong size is refused before the job starts.
  std::ofstream(dir_ / "short.nand") << "x";
  WriteJob("third.toml", "steps = [\"powerup\"]\n[[socket]]\ndut = 1\nload = \"short.nand\"\n");
  const Result bad = Run("run " + (dir_ / "third.toml").string());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("nandjob: DUT 1: cannot load device file " + (dir_ / "short.nand").string(), 0), 0u) << bad.err;
}

TEST_F(NandjobRun, ModuleErrorExits2WithTheModulesValuesAndNoDeviceFiles) {
  WriteJob("job.toml", R"(steps = ["powerup", "powerdown"]
[features]
"Bad block handling type" = 123
[[socket]]
dut = 1
[[socket]]
dut = 2
)");
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const auto errors = LinesWith(r.out, "error ");
  ASSERT_EQ(errors.size(), 1u) << r.out;
  EXPECT_EQ(errors[0].rfind("error 553 (..\\BadBlockMgr line ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("): Unsupported Bad block handling type ID=0x7B"), std::string::npos) << errors[0];
  EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{"DUT 1: ERROR", "DUT 2: ERROR"}));
  // No device file of a job cut short; the logs tell what happened.
  EXPECT_FALSE(fs::exists(out / "dut1.nand"));
  EXPECT_FALSE(fs::exists(out / "dut2.nand"));
  EXPECT_TRUE(fs::exists(out / "events.log"));
  EXPECT_TRUE(fs::exists(out / "debug.log"));
}

TEST_F(NandjobRun, ModuleFileComesFromTheOptionThenTheEnvironmentThenTheBuild) {
  const std::string bogus = (dir_ / "bogus.so").string();
  auto schemes = [&](const std::string& env, const std::string& option) {
    const fs::path err = dir_ / "err.txt";
    const std::string cmd = (env.empty() ? std::string("unset NANDJOB_MODULE; ") : "NANDJOB_MODULE=" + env + " ") +
                            NANDJOB_PATH + (option.empty() ? "" : " --module " + option) + " schemes >/dev/null 2>" +
                            err.string();
    const int raw = std::system(cmd.c_str());
    return std::make_pair(WEXITSTATUS(raw), Slurp(err));
  };
  EXPECT_EQ(schemes("", "").first, 0);  // the module the build made
  const auto from_env = schemes(bogus, "");
  EXPECT_EQ(from_env.first, 2);
  EXPECT_NE(from_env.second.find("cannot load module " + bogus), std::string::npos) << from_env.second;
  EXPECT_EQ(schemes(bogus, NANDALG_PATH).first, 0);
  EXPECT_EQ(schemes("", bogus).first, 2);
}

TEST_F(NandjobRun, MissingModuleExits2) {
  WriteJob("job.toml", "steps = [\"powerup\"]\n[[socket]]\ndut = 1\n");
  const std::string cmd = std::string(NANDJOB_PATH) + " run " + (dir_ / "job.toml").string() + " --module " +
                          (dir_ / "none.so").string() + " >/dev/null 2>&1";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
}

}  // namespace
}  // namespace nandjob::e2e
