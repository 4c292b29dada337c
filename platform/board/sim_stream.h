// Streaming loader of the simulated Orvane engines (registers 0x218 .. 0x250 from B): a start
// copies units of 512 bytes from the host's image stream into the ring buffer at the loader's
// address, wrapping at the ring's end when wrap mode is on.
//
// Control register 0x218: bit 10 busy, bits 11-13 errors of the last load (engine bits: writes
// leave them alone), bit 14 current ring half (plain storage, set by the host's seek), bit 17
// start (a write trigger, reads back 0), bit 23 wrap mode, bits 24-29 units per load - 1, bits
// 30-31 the multiplexer. Errors: bit 11 the stream ended before the load was complete (the rest
// of it reads 0xFF), bit 12 a load without wrap mode ran past the ring's end (the rest is
// dropped), bit 13 the host's stream failed (an injected fault).
// Until the host attaches its stream, the registers are plain storage.
// Address register 0x250: the ring byte offset x 2; the loader moves it on.
// Timing: a load's bytes land in the ring when its busy time is over (a number of control
// register reads), so that data used before the wait would be stale.
#pragma once

#include <cstdint>

namespace sim {

// Where loads take their bytes: the host's image stream.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Copies the next `bytes` of the stream to `dst`; returns how many there were.
  virtual std::uint32_t StreamTake(std::uint8_t* dst, std::uint32_t bytes) = 0;
};
// The stream behind the loader (null: none, and the registers are plain storage).
void StreamSourceSet(StreamSource* source);
StreamSource* StreamSourceGet();

// Host side of a seek: `bytes` into the ring from `offset` (wrapping), the current half bit,
// and the error bits of the last load cleared.
void StreamRingFill(std::uint32_t offset, const std::uint8_t* data, std::uint32_t bytes);
void StreamCurrentBufferSet(int half);

// Control-register reads a load stays busy (default 2; 0: done at once).
void StreamLoaderLatencySet(std::uint32_t reads);
// Error bits (any of bits 11-13) the next loads report, for `loads` loads (default: all).
void StreamLoaderFaultSet(std::uint32_t bits, std::uint32_t loads = UINT32_MAX);
// A loader that never finishes its next load.
void StreamLoaderStuckSet(bool stuck);

struct StreamStats {
  std::uint32_t loads = 0;       // load starts
  std::uint32_t units = 0;       // 512-byte units asked for
  std::uint32_t wraps = 0;       // times a load went on at ring offset 0
  std::uint32_t busy_reads = 0;  // control reads that found the loader busy
  std::uint32_t count_writes = 0;  // writes of the page byte-count registers
  std::uint32_t last_count = 0;    // the value of the last one
};
const StreamStats& StreamStatsGet();
// Clears the statistics, faults and any load in progress; the latency goes back to its
// default. The stream source stays.
void StreamReset();

}  // namespace sim
