// The job file model: keys, defaults, paths, and the errors that name file, line and key.
#include "job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nandjob {
namespace {

Job Parse(const std::string& text) { return ParseJob(text, "job.toml", "/jobs"); }

std::string ErrorOf(const std::string& text) {
  try {
    Parse(text);
  } catch (const JobError& e) {
    return e.what();
  }
  return "(no error)";
}

const char* const kMinimal = "image = \"img.bin\"\n[[socket]]\ndut = 1\n";

TEST(JobFile, FullJobReadsEveryKey) {
  const Job job = Parse(R"(image = "data/img.bin"
steps = ["powerup", "idcheck", "erase", "blankcheck", "program", "verify", "read", "powerdown"]
engine = "accelerated"
engine_version = 0xF110
engine_revision = 4

[features]
"Bad block handling type" = 1
"Verify Level" = 50
"QMP: text key" = "some text"

[host]
job_type = 2
on_failure = "stop"
abort_after_polls = 7
read_dut = 3
work_space = 65536

[[socket]]
dut = 3
bad_blocks = [4, 1000]
load = "/abs/dev3.nand"
program_fail = [12, [13, 5]]
erase_fail = [20]
bit_flips = [{block = 2, page = 3, column = 2111, mask = 0x81, once = true}]
id = [0x98, 0xDA]
stuck_busy = ["erase", "reset"]

[[socket]]
dut = 1
load = "dev1.nand"
)");
  EXPECT_EQ(job.image, "/jobs/data/img.bin");
  ASSERT_EQ(job.steps.size(), 8u);
  EXPECT_EQ(job.steps.front(), Step::kPowerUp);
  EXPECT_EQ(job.steps.back(), Step::kPowerDown);
  EXPECT_EQ(job.engine, EngineKind::kAccelerated);
  EXPECT_EQ(job.engine_version, 0xF110);
  EXPECT_EQ(job.engine_revision, 4);
  ASSERT_EQ(job.features.size(), 3u);
  auto feature = [&](const std::string& key) -> const Feature& {
    for (const Feature& f : job.features)
      if (f.key == key) return f;
    throw std::runtime_error("no feature " + key);
  };
  EXPECT_EQ(std::get<std::uint32_t>(feature("Bad block handling type").value), 1u);
  EXPECT_EQ(std::get<std::uint32_t>(feature("Verify Level").value), 50u);
  EXPECT_EQ(std::get<std::string>(feature("QMP: text key").value), "some text");
  EXPECT_EQ(job.host.job_type, 2);
  EXPECT_EQ(job.host.on_failure, FailureAnswer::kStop);
  EXPECT_EQ(job.host.abort_after_polls, 7u);
  EXPECT_EQ(job.host.read_dut, 3);
  EXPECT_EQ(job.host.work_space, 65536u);
  ASSERT_EQ(job.sockets.size(), 2u);
  // Ordered by DUT.
  EXPECT_EQ(job.sockets[0].dut, 1);
  EXPECT_EQ(job.sockets[0].load, "/jobs/dev1.nand");
  const SocketSpec& s = job.sockets[1];
  EXPECT_EQ(s.dut, 3);
  EXPECT_EQ(s.bad_blocks, (std::vector<std::uint32_t>{4, 1000}));
  EXPECT_EQ(s.load, "/abs/dev3.nand");
  ASSERT_EQ(s.program_fail.size(), 2u);
  EXPECT_EQ(s.program_fail[0].block, 12u);
  EXPECT_FALSE(s.program_fail[0].page.has_value());
  EXPECT_EQ(s.program_fail[1].block, 13u);
  EXPECT_EQ(s.program_fail[1].page, 5u);
  EXPECT_EQ(s.erase_fail, (std::vector<std::uint32_t>{20}));
  ASSERT_EQ(s.bit_flips.size(), 1u);
  EXPECT_EQ(s.bit_flips[0].column, 2111u);
  EXPECT_EQ(s.bit_flips[0].mask, 0x81);
  EXPECT_TRUE(s.bit_flips[0].once);
  EXPECT_EQ(s.id, (std::vector<std::uint8_t>{0x98, 0xDA}));
  EXPECT_EQ(s.stuck_busy, (std::vector<StuckOp>{StuckOp::kErase, StuckOp::kReset}));
  EXPECT_EQ(job.DutMask(), 0x5u);
}

TEST(JobFile, Defaults) {
  const Job job = Parse(kMinimal);
  EXPECT_EQ(job.steps, (std::vector<Step>{Step::kPowerUp, Step::kErase, Step::kProgram, Step::kVerify, Step::kPowerDown}));
  EXPECT_EQ(job.engine, EngineKind::kStandard);
  EXPECT_EQ(job.host.job_type, 1);
  EXPECT_EQ(job.host.on_failure, FailureAnswer::kContinue);
  EXPECT_FALSE(job.host.abort_after_polls.has_value());
  EXPECT_EQ(job.host.read_dut, 0);
  EXPECT_FALSE(job.host.work_space.has_value());
  EXPECT_TRUE(job.sockets[0].load.empty());
}

TEST(JobFile, EngineKindsPresentTheirVersions) {
  struct Case {
    const char* engine;
    std::uint16_t version;
    std::uint8_t revision;
  };
  for (const Case& c : {Case{"standard", 0x0010, 0}, Case{"accelerated", 0xF116, 6}, Case{"orvane", 0xF117, 2}}) {
    const Job job = Parse(std::string("engine = \"") + c.engine + "\"\n" + kMinimal);
    EXPECT_EQ(job.engine_version, c.version) << c.engine;
    EXPECT_EQ(job.engine_revision, c.revision) << c.engine;
  }
  // A version alone keeps the kind's revision.
  const Job job = Parse(std::string("engine = \"orvane\"\nengine_version = 0xF112\n") + kMinimal);
  EXPECT_EQ(job.engine_version, 0xF112);
  EXPECT_EQ(job.engine_revision, 2);
}

TEST(JobFile, ErrorsNameFileLineAndKey) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"colour = 3\n" + std::string(kMinimal), "job.toml line 1: unknown key \"colour\""},
      {"image = \"i\"\n[host]\njob_type = 1\nreadback = 2\n[[socket]]\ndut=1\n",
       "job.toml line 4: unknown key \"host.readback\""},
      {"image = \"i\"\n[[socket]]\ndut = 1\n[[socket]]\ndut = 2\nbad_block = [3]\n",
       "job.toml line 6: unknown key \"socket[2].bad_block\""},
      {"image = \"i\"\n[[socket]]\ndut = 1\nbit_flips = [{block = 1, page = 2, column = 3, mask = 1, twice = true}]\n",
       "job.toml line 4: unknown key \"socket[1].bit_flips[1].twice\""},
      {"image = 5\n[[socket]]\ndut = 1\n", "job.toml line 1: key \"image\" must be a string"},
      {"image = \"i\"\nsteps = \"program\"\n[[socket]]\ndut = 1\n", "job.toml line 2: key \"steps\" must be an array"},
      {"image = \"i\"\nsteps = [\"program\", \"flash\"]\n[[socket]]\ndut = 1\n",
       "job.toml line 2: key \"steps\" entry \"flash\" is not one of"},
      {"image = \"i\"\nsteps = [\"powerup\", \"erase\", \"program\", \"erase\", \"powerdown\"]\n[[socket]]\ndut = 1\n",
       "job.toml line 2: key \"steps\" entry \"erase\" is listed twice: steps run once each, in the order powerup, "
       "idcheck, erase, blankcheck, program, verify, read, powerdown"},
      {"image = \"i\"\nsteps = [\"program\", \"powerup\", \"powerdown\"]\n[[socket]]\ndut = 1\n",
       "job.toml line 2: key \"steps\" entry \"powerup\" comes after \"program\": steps run once each, in the order "
       "powerup, idcheck, erase, blankcheck, program, verify, read, powerdown"},
      {"image = \"i\"\nengine = \"turbo\"\n[[socket]]\ndut = 1\n",
       "job.toml line 2: key \"engine\" = \"turbo\" is not \"standard\", \"accelerated\" or \"orvane\""},
      {"image = \"i\"\nengine_revision = 256\n[[socket]]\ndut = 1\n",
       "job.toml line 2: key \"engine_revision\" = 256 is outside 0..255"},
      {"image = \"i\"\n[features]\n\"Verify Level\" = 1.5\n[[socket]]\ndut = 1\n",
       "job.toml line 3: key \"features.Verify Level\" must be a number or a text"},
      {"image = \"i\"\n[features]\n\"Verify Level\" = -1\n[[socket]]\ndut = 1\n",
       "job.toml line 3: key \"features.Verify Level\" = -1 is outside 0..4294967295"},
      {"image = \"i\"\n[host]\non_failure = \"retry\"\n[[socket]]\ndut = 1\n",
       "job.toml line 3: key \"host.on_failure\" = \"retry\" is not \"continue\" or \"stop\""},
      {"image = \"i\"\n[host]\nabort_after_polls = 0\n[[socket]]\ndut = 1\n",
       "job.toml line 3: key \"host.abort_after_polls\" = 0 is outside 1..2147483647"},
      {"image = \"i\"\n[host]\nread_dut = \"2\"\n[[socket]]\ndut = 1\n",
       "job.toml line 3: key \"host.read_dut\" must be an integer"},
      {"image = \"i\"\nhost = 3\n[[socket]]\ndut = 1\n", "job.toml line 2: key \"host\" must be a table"},
      {"image = \"i\"\n[socket]\ndut = 1\n", "job.toml line 2: key \"socket\" must be [[socket]] tables"},
      {"image = \"i\"\n[[socket]]\ndut = 5\n", "job.toml line 3: key \"socket[1].dut\" = 5 is outside 1..4"},
      {"image = \"i\"\n[[socket]]\nbad_blocks = [1]\n", "job.toml line 2: key \"socket[1].dut\" is missing"},
      {"image = \"i\"\n[[socket]]\ndut = 2\n[[socket]]\ndut = 2\n",
       "job.toml line 4: key \"socket[2].dut\" = 2 names a socket already given"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nbad_blocks = [1024]\n",
       "job.toml line 4: key \"socket[1].bad_blocks\" = 1024 is outside 0..1023"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nprogram_fail = [[3, 64]]\n",
       "job.toml line 4: key \"socket[1].program_fail\" = 64 is outside 0..63"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nprogram_fail = [[3]]\n",
       "job.toml line 4: key \"socket[1].program_fail\" entries must be a block or a [block, page] pair"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nbit_flips = [{block = 1, page = 2, mask = 1}]\n",
       "job.toml line 4: key \"socket[1].bit_flips[1].column\" is missing"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nstuck_busy = [\"verify\"]\n",
       "job.toml line 4: key \"socket[1].stuck_busy\" entry \"verify\" is not"},
      {"image = \"i\"\n[[socket]]\ndut = 1\nid = []\n", "job.toml line 4: key \"socket[1].id\" must hold at least one byte"},
  };
  for (const Case& c : cases) {
    const std::string got = ErrorOf(c.text);
    EXPECT_EQ(got.rfind(c.expected, 0), 0u) << "job:\n" << c.text << "\ngot: " << got;
  }
}

TEST(JobFile, WholeJobChecks) {
  EXPECT_EQ(ErrorOf("image = \"i\"\n"), "job.toml: the job has no [[socket]] table: no socket is populated");
  EXPECT_EQ(ErrorOf("image = \"i\"\n[host]\nread_dut = 2\n[[socket]]\ndut = 1\n"),
            "job.toml: key \"host.read_dut\" = 2 names a socket the job does not populate");
  EXPECT_EQ(ErrorOf("steps = [\"powerup\", \"verify\"]\n[[socket]]\ndut = 1\n"),
            "job.toml: the job programs or verifies but names no image (key \"image\")");
  // Erase and read need no image.
  EXPECT_NO_THROW(Parse("steps = [\"powerup\", \"erase\", \"read\", \"powerdown\"]\n[[socket]]\ndut = 1\n"));
}

TEST(JobFile, MalformedTomlNamesTheLine) {
  const std::string got = ErrorOf("image = \"i\"\n[[socket]]\ndut = = 1\n");
  EXPECT_EQ(got.rfind("job.toml line 3: ", 0), 0u) << got;
}

TEST(JobFile, MissingFileSaysSo) {
  try {
    LoadJobFile("/nonexistent/job.toml");
    FAIL() << "no error";
  } catch (const JobError& e) {
    EXPECT_STREQ(e.what(), "cannot open job file /nonexistent/job.toml: No such file or directory");
  }
}

TEST(JobFile, PathsAreTakenFromTheJobFilesFolder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nandjob_job_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "j.toml";
  std::ofstream(file) << "image = \"../img.bin\"\n[[socket]]\ndut = 4\nload = \"d4.nand\"\n";
  const Job job = LoadJobFile(file.string());
  EXPECT_EQ(job.image, (dir.parent_path() / "img.bin").string());
  EXPECT_EQ(job.sockets[0].load, (dir / "d4.nand").string());
  EXPECT_EQ(job.source, file.string());
  std::filesystem::remove_all(dir);
}

TEST(JobFile, BuiltInJobIsASkipJobOnFourSocketsWithBadBlocks) {
  const Job job = BuiltInJob();
  EXPECT_EQ(job.DutMask(), 0xFu);
  EXPECT_GT(job.generated_image_blocks, 0u);
  ASSERT_EQ(job.features.size(), 1u);
  EXPECT_EQ(job.features[0].key, "Bad block handling type");
  EXPECT_EQ(std::get<std::uint32_t>(job.features[0].value), 1u);
  std::size_t bad = 0;
  for (const SocketSpec& s : job.sockets) bad += s.bad_blocks.size();
  EXPECT_GT(bad, 0u);
  EXPECT_TRUE(job.HasStep(Step::kProgram) && job.HasStep(Step::kVerify));
  EXPECT_EQ(job.steps.front(), Step::kPowerUp);
  EXPECT_EQ(job.steps.back(), Step::kPowerDown);
}

}  // namespace
}  // namespace nandjob
