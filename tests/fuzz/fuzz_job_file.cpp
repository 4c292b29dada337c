// Fuzz target: a job file as nandjob reads it. A refused job is a JobError; anything else the
// sanitizers catch is a finding.
#include <string_view>

#include "job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const nandjob::Job job =
        nandjob::ParseJob(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml", "/nonexistent");
    (void)job;
  } catch (const nandjob::JobError&) {
  }
  return 0;
}
