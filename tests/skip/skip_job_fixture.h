// The job bench for the skip schemes' end-to-end runs: images whose spare bytes 0 to 7 of
// pages 0 and 1 stay clear (the mark maps of these schemes look at several of them), and the
// count of page programs a device took.
#pragma once

#include <cstdint>

#include "support/job_bench.h"

namespace skipjob {

using jobbench::kBlockBytes;
using jobbench::kPageBytes;
using jobbench::kPages;
using jobbench::kSpare;

using Page = jobbench::Bytes;

class SkipJob : public jobbench::JobBench {
 protected:
  // Random image bytes of `blocks` blocks; spare bytes 0 to 7 of pages 0 and 1 stay 0xFF, so
  // that no mark map takes the image for one carrying a bad-block mark.
  static Page MakeImage(std::uint32_t blocks, unsigned seed = 7) { return jobbench::MakeImage(blocks, seed, 8); }

  // Page-program commands (0x80) a device took since its log was enabled.
  int ProgramCommands(int dut) const { return Commands(dut, 0x80); }
};

}  // namespace skipjob
