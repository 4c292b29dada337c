// Runs a job on the simulated programmer: sets up the board, the devices and the host, loads
// the module, runs the handshake and calls the algorithm's operations for each step, as the
// programmer's control software does.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "job.h"

namespace nandjob {

struct RunOptions {
  std::string module_path;             // the module file (nandalg.so)
  std::optional<std::string> out_dir;  // --out
  bool verbose = false;                // debug channel on standard error
  bool progress = false;               // progress of long steps on standard error
  std::FILE* out = stdout;             // event log, error line, socket lines
  std::FILE* err = stderr;             // nandjob's own messages, progress, debug channel
};

// Runs the job; returns the exit status.
int RunJob(const Job& job, const RunOptions& options);

// Lists the module's scheme registry: one line per scheme ordered by id: id, display name and
// file name text, tab-separated. Returns the exit status.
int ListSchemes(const std::string& module_path, std::FILE* out, std::FILE* err);

// Where the module file is: `option` when given, else $NANDJOB_MODULE, else nandalg.so next to
// the running program (or one folder up), else the path the build put it at.
std::string ModulePath(const std::string& option);

}  // namespace nandjob
