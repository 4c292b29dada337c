// What nandjob prints when a job ends: a line per socket and the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "job.h"

namespace nandjob {

// Exit statuses.
inline constexpr int kExitPass = 0;
inline constexpr int kExitSocketFailed = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitAborted = 3;
inline constexpr int kExitUsage = 64;

// The name a failure record's operation (AlgorithmTypes::DEV_OP_E) is shown with.
std::string OperationName(int op);
// Whether the operation's failure address is block << 12 | page.
bool IsBlockOperation(int op);

// "FAIL <operation> at 0x<address> value 0x<value>", with " (block B, page P)" for block
// operations.
std::string FailText(const host::FailRecord& r);

// "error CODE (FILE line LINE): MESSAGE", the message left out when there is none and its
// trailing line feed dropped.
std::string ErrorLine(const host::HostError& e);

// How the job ended as a whole.
enum class JobEnd {
  kCompleted,  // every step ran
  kStopped,    // an operation returned its failure result: the later steps did not run
  kAborted,    // the host's abort request ended an operation
  kError,      // the module raised an error, or the job could not go on
};

struct SocketLine {
  int dut;
  std::string text;  // "DUT n: ..."
  bool pass;
};

// One line per populated socket, in DUT order. A socket with a failure record shows its first
// one. A socket without one passed when the job completed; otherwise it shows why its work was
// not finished (the step that stopped, "ABORTED" or "ERROR").
std::vector<SocketLine> SocketLines(const Job& job, const std::vector<host::FailRecord>& records, JobEnd end,
                                    std::optional<Step> stopped_step);

// An error wins over an abort, an abort over a socket failure.
int ExitStatus(JobEnd end, const std::vector<SocketLine>& lines);

}  // namespace nandjob
