// The job a user asks nandjob to run: the image, the engine, the special features, the host's
// answers and the devices in the sockets, read from a TOML job file or built in.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nandjob {

// A job file that can't be read or doesn't hold a valid job. The text names the file, and
// the line and key where there is one.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Step { kPowerUp, kIdCheck, kErase, kBlankCheck, kProgram, kVerify, kRead, kPowerDown };
// The job file's name of a step ("powerup", ...).
std::string_view StepName(Step s);
std::optional<Step> StepFromName(std::string_view name);

enum class EngineKind { kStandard, kAccelerated, kOrvane };
std::string_view EngineName(EngineKind e);

enum class StuckOp { kRead, kProgram, kErase, kReset };

struct ProgramFault {
  std::uint32_t block;
  std::optional<std::uint32_t> page;  // none: every page of the block
};

struct BitFlip {
  std::uint32_t block;
  std::uint32_t page;
  std::uint32_t column;
  std::uint8_t mask;
  bool once;
};

struct SocketSpec {
  int dut = 0;   // 1-4
  int line = 0;  // where the [[socket]] table starts in the job file (0: built in)
  std::vector<std::uint32_t> bad_blocks;
  std::string load;  // device file to start from (resolved); empty: a fresh device
  std::vector<ProgramFault> program_fail;
  std::vector<std::uint32_t> erase_fail;
  std::vector<BitFlip> bit_flips;
  std::optional<std::vector<std::uint8_t>> id;  // ID bytes the device answers instead of its own
  std::vector<StuckOp> stuck_busy;
};

struct Feature {
  std::string key;
  std::variant<std::uint32_t, std::string> value;
};

enum class FailureAnswer { kContinue, kStop };

struct HostSpec {
  int job_type = 1;
  FailureAnswer on_failure = FailureAnswer::kContinue;
  std::optional<std::uint32_t> abort_after_polls;  // the n-th abort poll of the job answers "abort" (n >= 1)
  int read_dut = 0;  // 0: the lowest populated socket
  std::optional<std::uint32_t> work_space;
};

struct Job {
  std::string source;  // the job file, or "built-in example"
  std::string image;   // resolved image path; empty: none
  // The built-in example carries a generated image of this many blocks instead of a file.
  std::uint32_t generated_image_blocks = 0;
  std::vector<Step> steps;
  EngineKind engine = EngineKind::kStandard;
  std::uint16_t engine_version = 0;
  std::uint8_t engine_revision = 0;
  std::vector<Feature> features;
  HostSpec host;
  std::vector<SocketSpec> sockets;  // ordered by DUT

  bool HasStep(Step s) const;
  unsigned DutMask() const;  // bit n-1: DUT n is populated
  const SocketSpec* Socket(int dut) const;
};

// The engine version and revision each engine kind presents unless the job chooses others.
std::uint16_t DefaultEngineVersion(EngineKind e);
std::uint8_t DefaultEngineRevision(EngineKind e);

// Reads and checks a job file. Relative paths in it (image, load) are taken from the job file's
// folder. Throws JobError.
Job LoadJobFile(const std::string& path);
// The same from text; `name` stands for the file in messages, `base_dir` resolves paths.
Job ParseJob(std::string_view text, const std::string& name, const std::string& base_dir);

// The job nandjob runs without a job file: a generated image on four sockets with a few bad
// blocks, laid out by the Skip scheme, through every step.
Job BuiltInJob();

}  // namespace nandjob
