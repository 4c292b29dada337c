// Every flash-file-system and translation-layer scheme in one table of cases (fs_cases.h):
// - Bench: built through the registry with its keys and image, powered up with its bad blocks,
//   destroyed: "Bad blocking scheme = " and its name logged, no socket failed, every pool and
//   host buffer given back;
// - Job: nandjob on four sockets with those bad blocks (power-up, erase, program, verify, read,
//   power-down): exit 0, every socket passes, and the device files and the read step hold the
//   data and the layout's own pages where the layout places them (the case's check); a case
//   that asks for it runs a second job on the first one's device files, and a third that mixes
//   them with fresh sockets;
// - Refused: a job the layout refuses ends with its error, exit 2, nothing written;
// - `nandjob schemes` lists every row of the registry with its name and file name text, and
//   every row has its job case and the refusals it must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "fs_sweep/fs_cases.h"
#include "fs_sweep/fs_check.h"
#include "fs_sweep/fs_registry_rows.h"
#include "support/bench_checks.h"
#include "support/scheme_bench.h"

namespace nandjob::e2e {
namespace {

using fssweep::Bytes;
using fssweep::Case;
using fssweep::Features;
using fssweep::Refusal;

constexpr const char* kSteps = R"(["powerup", "idcheck", "erase", "program", "verify", "read", "powerdown"])";

std::string CaseName(const ::testing::TestParamInfo<Case>& i) { return fssweep::RowName(i.param); }
std::string RefusalName(const ::testing::TestParamInfo<Refusal>& i) {
  return "Id" + std::to_string(i.param.id) + "_" + i.param.what;
}

void SetFeatures(bench::SchemeBench& b, const Features& f) {
  for (const fssweep::Feature& k : f) {
    if (k.text.empty())
      b.Set(k.key, k.num);
    else
      b.SetString(k.key, k.text);
  }
}

class FsSweep : public NandjobRun {
 protected:
  // Writes the image and the job and runs it; the sockets fresh with `bad`.
  Result RunJob(std::uint32_t id, const Features& features, const fssweep::BadLists& bad, const Bytes& img) {
    std::ofstream(dir_ / "image.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    std::vector<SocketCfg> sockets;
    for (int dut = 1; dut <= 4; ++dut) sockets.push_back({dut, bad[static_cast<std::size_t>(dut - 1)], ""});
    WriteJob("job.toml",
             JobToml(kSteps, "standard", static_cast<int>(id), sockets, "", fssweep::FeatureLines(features)));
    return Run("run " + (dir_ / "job.toml").string() + " --out " + (dir_ / "out").string());
  }
};

class FsSweepBench : public ::testing::TestWithParam<Case> {};

TEST_P(FsSweepBench, BuildsPowersUpAndGivesEveryBufferBack) {
  const Case& c = GetParam();
  const Bytes img = c.image(c.id);
  bench::SchemeGeometry g;
  g.img_blocks = static_cast<std::uint32_t>(img.size() / kImageBlockBytes);
  bench::SchemeBench b(g);
  SetFeatures(b, c.features);
  b.Host().SetImage(img);
  const std::uint32_t pool = LM_Phapi::pKQCurPtrNum;
  const std::size_t bufs = b.Host().OutstandingBufs();
  ASSERT_TRUE(b.Build(c.id)) << b.ErrorCode() << " " << b.ErrorMessage();
  bench::ExpectSchemeLine(b, c.name);
  bench::ExpectPowersUpClean(b, c.bad);
  if (HasFatalFailure()) return;
  b.Destroy();
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, pool) << "the pool buffers are given back";
  EXPECT_EQ(b.Host().OutstandingBufs(), bufs) << "every host buffer is given back";
}

class FsSweepJob : public FsSweep, public ::testing::WithParamInterface<Case> {};

TEST_P(FsSweepJob, ProgramVerifyReadOnFourSockets) {
  const Case& c = GetParam();
  const Bytes img = c.image(c.id);
  const Result r = RunJob(c.id, c.features, c.bad, img);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
      << r.out;
  EXPECT_NE(r.out.find("Bad blocking scheme = " + c.name + "\n"), std::string::npos) << r.out;
  ASSERT_NE(c.check, nullptr);
  c.check(fssweep::JobRun{c, img, dir_ / "out", r.out, Slurp(dir_ / "out" / "read.bin")});
  if (c.again == nullptr || HasFatalFailure()) return;

  // The devices as the first job left them.
  std::vector<SocketCfg> loaded;
  for (int dut = 1; dut <= 4; ++dut)
    loaded.push_back({dut, {}, "load = \"out/dut" + std::to_string(dut) + ".nand\"\n"});
  WriteJob("again.toml",
           JobToml(kSteps, "standard", static_cast<int>(c.id), loaded, "", fssweep::FeatureLines(c.features)));
  const Result a = Run("run " + (dir_ / "again.toml").string() + " --out " + (dir_ / "out2").string());
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(LinesWith(a.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}))
      << a.out;
  c.again(fssweep::JobRun{c, img, dir_ / "out2", a.out, Slurp(dir_ / "out2" / "read.bin")});
  if (c.mixed == nullptr || HasFatalFailure()) return;

  // The first job's devices in some sockets, fresh ones in the others.
  const fssweep::MixedJob& m = *c.mixed;
  std::vector<SocketCfg> mixed;
  for (int dut = 1; dut <= 4; ++dut) {
    const auto k = static_cast<std::size_t>(dut - 1);
    mixed.push_back(m.loaded[k] ? SocketCfg{dut, {}, "load = \"out/dut" + std::to_string(dut) + ".nand\"\n"}
                                : SocketCfg{dut, c.bad[k], ""});
  }
  WriteJob("mixed.toml",
           JobToml(m.steps, "standard", static_cast<int>(c.id), mixed, "", fssweep::FeatureLines(c.features)));
  const Result x = Run("run " + (dir_ / "mixed.toml").string() + " --out " + (dir_ / "out3").string());
  EXPECT_EQ(x.status, m.status) << x.out << x.err;
  ASSERT_EQ(LinesWith(x.out, "DUT "), m.duts) << x.out;
  m.check(fssweep::JobRun{c, img, dir_ / "out3", x.out, Slurp(dir_ / "out3" / "read.bin")});
}

class FsSweepRefused : public FsSweep, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FsSweepRefused, EndsWithItsErrorBeforeAnythingIsWritten) {
  const Refusal& f = GetParam();
  const Result r = RunJob(f.id, f.features, {}, f.image(f.id));
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("Bad blocking scheme = " + f.name + "\n"), std::string::npos) << r.out;
  const auto errors = LinesWith(r.out, "error ");
  ASSERT_EQ(errors.size(), 1u) << r.out;
  EXPECT_EQ(errors[0].rfind("error " + std::to_string(f.code) + " (" + f.file + " line ", 0), 0u) << errors[0];
  const std::string tail = f.message.empty() ? ")" : "): " + f.message;
  EXPECT_TRUE(errors[0].size() >= tail.size() &&
              errors[0].compare(errors[0].size() - tail.size(), tail.size(), tail) == 0)
      << errors[0];
  if (!f.log_line.empty()) {
    EXPECT_NE(r.out.find(f.log_line), std::string::npos) << f.log_line << "\n" << r.out;
  }
  // No device file and no read-back data.
  for (const char* n : {"dut1.nand", "dut2.nand", "dut3.nand", "dut4.nand", "read.bin"})
    EXPECT_FALSE(fs::exists(dir_ / "out" / n)) << n;
}

INSTANTIATE_TEST_SUITE_P(Schemes, FsSweepBench, ::testing::ValuesIn(fssweep::Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Schemes, FsSweepJob, ::testing::ValuesIn(fssweep::Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Schemes, FsSweepRefused, ::testing::ValuesIn(fssweep::Refusals()), RefusalName);

// `nandjob schemes`: each registered scheme of the rows with its id, name and file name text;
// the rows not registered yet are named.
TEST_F(FsSweep, NandjobSchemesListsEachRegisteredRow) {
  const Result r = Run("schemes");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream missing;
  std::size_t listed = 0, absent = 0;
  for (const fssweep::RegistryRow& row : fssweep::kRegistryRows) {
    BadBlockMgr::BBSchemeQuery q = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(row.id), &q)) {
      missing << (absent++ ? ", " : "") << row.id;
      EXPECT_EQ(r.out.find(std::to_string(row.id) + "\t"), std::string::npos) << row.id;
      continue;
    }
    ++listed;
    const std::string line = std::to_string(row.id) + "\t" + row.name + "\t" + row.file;
    const auto lines = LinesWith(r.out, std::to_string(row.id) + "\t");
    EXPECT_EQ(lines, std::vector<std::string>{line}) << r.out;
  }
  std::cout << "nandjob schemes lists " << listed << " of " << std::size(fssweep::kRegistryRows)
            << " file-system and translation-layer schemes";
  if (absent != 0) std::cout << "; not yet registered: " << missing.str();
  std::cout << "\n";
  EXPECT_EQ(absent, 0u) << "not registered: " << missing.str();
}

// Every row of the registry has a job case (and so a bench and a pool case), and the jobs each
// layout must refuse are all in the table.
TEST(FsSweepRows, EveryRegisteredSchemeHasItsJobAndItsRefusals) {
  std::set<std::uint32_t> with_case;
  for (const Case& c : fssweep::Cases()) with_case.insert(c.id);
  for (const fssweep::RegistryRow& row : fssweep::kRegistryRows) EXPECT_TRUE(with_case.count(row.id)) << row.id;
  EXPECT_EQ(with_case.size(), std::size(fssweep::kRegistryRows));
  std::set<std::uint32_t> refused;
  for (const Refusal& f : fssweep::Refusals()) refused.insert(f.id);
  EXPECT_EQ(refused, (std::set<std::uint32_t>{99, 157, 276, 163, 111, 279, 263, 178, 185, 282, 260, 250, 253, 232,
                                              267, 214}));
}

}  // namespace
}  // namespace nandjob::e2e
