/*
 * Turns a job's outcome into printed text and an exit status. SocketLines gives each socket one
 * line: its first failure record, worded by FailText, or else a verdict taken from how the job
 * ended. ExitStatus reads the pass flags of those lines, so SocketLines has to run first.
 */
#include "report.h"

#include <cstdio>

namespace nandjob {

std::string OperationName(int op) {
  switch (op) {
    case 0: return "idcheck";
    case 1: return "blankcheck";
    case 2: return "erase";
    case 3: return "program";
    case 5: return "verify";
    case 6: return "read";
    case 7: return "badblock-read";
    case 23: return "none";
    default: return "operation " + std::to_string(op);
  }
}

bool IsBlockOperation(int op) { return op == 1 || op == 2 || op == 3 || op == 5 || op == 6 || op == 7; }

std::string FailText(const host::FailRecord& r) {
  char buf[128];
  std::snprintf(buf, sizeof buf, " at 0x%X value 0x%X", static_cast<unsigned>(r.address), unsigned{r.value});
  std::string t = "FAIL " + OperationName(r.op) + buf;
  if (IsBlockOperation(r.op)) {
    // The address holds the block above twelve page bits: 0x5003 prints as block 5, page 3.
    // Reusing buf is fine because t already holds a copy of its first text.
    std::snprintf(buf, sizeof buf, " (block %u, page %u)", static_cast<unsigned>(r.address >> 12),
                  static_cast<unsigned>(r.address & 0xFFF));
    t += buf;
  }
  return t;
}

std::string ErrorLine(const host::HostError& e) {
  std::string t = "error " + std::to_string(e.code) + " (" + e.file + " line " + std::to_string(e.line) + ")";
  std::string msg = e.has_message ? e.message : std::string();
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
  if (!msg.empty()) t += ": " + msg;
  return t;
}

std::vector<SocketLine> SocketLines(const Job& job, const std::vector<host::FailRecord>& records, JobEnd end,
                                    std::optional<Step> stopped_step) {
  std::vector<SocketLine> out;
  for (const SocketSpec& s : job.sockets) {
    // DUT numbers count from 1 and mask bits from 0, so DUT 3 tests 0x4; one record can count
    // against several sockets.
    const unsigned bit = 1u << (s.dut - 1);
    const host::FailRecord* first = nullptr;
    for (const host::FailRecord& r : records) {
      if (r.mask & bit) {
        first = &r;
        break;
      }
    }
    std::string text = "DUT " + std::to_string(s.dut) + ": ";
    bool pass = false;
    // A failure record outranks the job's end: the socket fails even when every step ran.
    if (first != nullptr) {
      text += FailText(*first);
    } else {
      switch (end) {
        case JobEnd::kCompleted:
          text += "PASS";
          pass = true;
          break;
        case JobEnd::kStopped:
          text += "FAIL " + std::string(stopped_step ? StepName(*stopped_step) : "job") + " not completed";
          break;
        case JobEnd::kAborted: text += "ABORTED"; break;
        case JobEnd::kError: text += "ERROR"; break;
      }
    }
    out.push_back({s.dut, std::move(text), pass});
  }
  return out;
}

int ExitStatus(JobEnd end, const std::vector<SocketLine>& lines) {
  if (end == JobEnd::kError) return kExitError;
  if (end == JobEnd::kAborted) return kExitAborted;
  // In a stopped job no line is marked pass, so kStopped ends in kExitSocketFailed here.
  for (const SocketLine& l : lines)
    if (!l.pass) return kExitSocketFailed;
  return kExitPass;
}

}  // namespace nandjob
