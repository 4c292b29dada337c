// Page sequencer of the simulated accelerated engines (registers B+0x80 .. B+0xB0): it runs a
// whole page program or compare on every enabled socket from the page buffers (or, on the
// streaming engines, the ring) and the address slots, and reports per-socket failures, the
// compare result, the bit-error totals and, where the engine has it, the bit-error records.
//
// Timing: the operation's cycles reach the devices when the start bit is written; the control
// register then reads busy for a configurable number of reads before the results appear, so
// that the module's polling loops run.
#pragma once

#include <cstdint>

namespace sim {

// Control-register reads that stay busy after a start (default 3; 0: done at once).
void SequencerLatencySet(std::uint32_t reads);
std::uint32_t SequencerLatency();
// Status polls the sequencer gives a device to become ready after a program or a read
// before it takes the socket as timed out (default 10,000).
void SequencerReadyBudgetSet(std::uint32_t polls);

// What the sequencer has done since the last clear.
struct SequencerStats {
  std::uint32_t programs = 0;      // program starts
  std::uint32_t compares = 0;      // compare starts (mode A or B)
  std::uint32_t resets = 0;        // writes with the reset bit set
  std::uint32_t busy_reads = 0;    // control reads that found it busy
  std::uint32_t last_sockets = 0;  // sockets (bit n-1 = DUT n) the last start ran on
  std::uint32_t last_words = 0;    // words the last start transferred
  std::uint32_t last_slot = 0;     // address slot of the last start (0 or 1)
};
const SequencerStats& SequencerStatsGet();
// Clears the statistics and any operation in progress; the latency and budget go back to
// their defaults.
void SequencerReset();

}  // namespace sim
