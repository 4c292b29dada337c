// Streaming loader of the simulated Orvane engines (see sim_stream.h).
#include "board/sim_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_hooks.h"

namespace sim {
namespace {

// Plays the loader behind a small register block, with one static load record shared by register
// writes, register reads and the host's setters. A start takes its bytes from the source at once
// and parks them. Control reads then count the busy time down, and the read that finds it used up
// copies the bytes into the ring, moves the address on and posts the errors. Without such polling
// a load stays pending, unless the latency is 0.
constexpr std::uint32_t kFirstOffset = kStreamRegFirst - kFpgaBase;  // 0x218

constexpr unsigned Index(std::uint32_t offset) { return (offset - kFirstOffset) / 4; }
constexpr unsigned kCtrl = Index(0x218);
constexpr unsigned kCountA = Index(0x228);
constexpr unsigned kCountB = Index(0x240);
constexpr unsigned kAddr = Index(0x250);

constexpr std::uint32_t kBusy = 1u << 10;
constexpr std::uint32_t kErrShort = 1u << 11;
constexpr std::uint32_t kErrOverrun = 1u << 12;
constexpr std::uint32_t kErrSource = 1u << 13;
constexpr std::uint32_t kErrors = kErrShort | kErrOverrun | kErrSource;
constexpr std::uint32_t kEngineBits = kBusy | kErrors;
constexpr std::uint32_t kCurrentHalf = 1u << 14;
constexpr std::uint32_t kStart = 1u << 17;
constexpr std::uint32_t kWrap = 1u << 23;
constexpr int kUnitsShift = 24;
constexpr std::uint32_t kUnitBytes = 512;

constexpr std::uint32_t kDefaultLatency = 2;

struct Loader {
  StreamSource* source = nullptr;
  std::uint32_t latency = kDefaultLatency;
  std::uint32_t fault_bits = 0;
  // Loads still to be faulted; UINT32_MAX means no countdown.
  std::uint32_t fault_loads = 0;
  bool stuck = false;
  // The load in progress: its bytes, where they go and what it reports.
  bool pending = false;
  std::uint32_t busy_left = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t at = 0;
  bool wrap = false;
  std::uint32_t errors = 0;
  StreamStats stats;
};

Loader& L() {
  static Loader l;
  return l;
}

// The load's bytes go into the ring; the address moves on past them.
void Land(BoardState& b) {
  Loader& l = L();
  std::uint32_t at = l.at;
  std::uint32_t errors = l.errors;
  const std::uint32_t n = static_cast<std::uint32_t>(l.bytes.size());
  for (std::uint32_t done = 0; done < n;) {
    if (at >= kRingSize) {
      if (!l.wrap) {
        errors |= kErrOverrun;
        break;
      }
      at -= kRingSize;
      ++l.stats.wraps;
      // One wrap must be enough: a start address of twice the ring size or more throws here, when
      // the load lands and not when it starts.
      if (at >= kRingSize) throw std::logic_error("sim stream: load address past the ring");
    }
    // The bytes up to the ring's end in one copy.
    const std::uint32_t run = std::min(n - done, kRingSize - at);
    std::memcpy(b.ring.data() + at, l.bytes.data() + done, run);
    at += run;
    done += run;
  }
  // A wrapped load ending exactly at the ring's end leaves address 0. Without wrap mode the
  // address stays at the end, and a further load from there overruns before copying a byte.
  if (l.wrap && at >= kRingSize) {
    at -= kRingSize;
    ++l.stats.wraps;
  }
  b.stream_regs[kAddr] = at * 2;
  b.stream_regs[kCtrl] = (b.stream_regs[kCtrl] & ~kEngineBits) | errors;
  l.pending = false;
  l.bytes.clear();
}

void Start(BoardState& b, std::uint32_t ctrl) {
  Loader& l = L();
  if (l.pending && (b.stream_regs[kCtrl] & kBusy)) throw std::logic_error("sim stream: load started while busy");
  // A field value of 7 gives 8 units, 4096 bytes; the largest, 63, gives 32768.
  const std::uint32_t units = (ctrl >> kUnitsShift & 0x3F) + 1;
  ++l.stats.loads;
  l.stats.units += units;
  // Filled before the source is asked, so that whatever a short stream leaves unwritten reads
  // 0xFF.
  l.bytes.assign(units * kUnitBytes, 0xFF);
  l.errors = 0;
  if (l.source->StreamTake(l.bytes.data(), static_cast<std::uint32_t>(l.bytes.size())) < l.bytes.size()) {
    l.errors |= kErrShort;
  }
  if (l.fault_loads != 0) {
    // An injected fault adds error bits only; the bytes still land.
    l.errors |= l.fault_bits & kErrors;
    if (l.fault_loads != UINT32_MAX) --l.fault_loads;
  }
  // The address is fixed at the start: a write to the register during the load does not redirect
  // it, and landing overwrites that value.
  l.at = (b.stream_regs[kAddr] / 2);
  l.wrap = (ctrl & kWrap) != 0;
  l.pending = true;
  l.busy_left = l.latency;
  // A stuck loader has to go busy even at latency 0, or the load would complete here.
  if (l.latency == 0 && !l.stuck) {
    Land(b);
    return;
  }
  b.stream_regs[kCtrl] = (b.stream_regs[kCtrl] & ~kEngineBits) | kBusy;
}

}  // namespace

void StreamSourceSet(StreamSource* source) { L().source = source; }
StreamSource* StreamSourceGet() { return L().source; }

void StreamRingFill(std::uint32_t offset, const std::uint8_t* data, std::uint32_t bytes) {
  BoardState& b = Board();
  for (std::uint32_t i = 0; i < bytes; ++i) b.ring[(offset + i) % kRingSize] = data[i];
  b.stream_regs[kCtrl] &= ~kErrors;
}

void StreamCurrentBufferSet(int half) {
  std::uint32_t& ctrl = Board().stream_regs[kCtrl];
  ctrl = half != 0 ? ctrl | kCurrentHalf : ctrl & ~kCurrentHalf;
}

void StreamLoaderLatencySet(std::uint32_t reads) { L().latency = reads; }
void StreamLoaderFaultSet(std::uint32_t bits, std::uint32_t loads) {
  L().fault_bits = bits;
  L().fault_loads = loads;
}
void StreamLoaderStuckSet(bool stuck) { L().stuck = stuck; }
const StreamStats& StreamStatsGet() { return L().stats; }

void StreamReset() {
  Loader& l = L();
  StreamSource* source = l.source;
  l = Loader{};
  // Carried over by hand, since the assignment above wipes the whole record.
  l.source = source;
  Board().stream_regs[kCtrl] &= ~kEngineBits;
}

void StreamWrite(std::uint32_t offset, std::uint32_t value) {
  BoardState& b = Board();
  const unsigned r = Index(offset);
  if (r == kCountA || r == kCountB) {
    ++L().stats.count_writes;
    L().stats.last_count = value;
  }
  // Without a source even the start and busy bits are stored as written, and no load begins.
  if (r != kCtrl || L().source == nullptr) {
    b.stream_regs[r] = value;
    return;
  }
  std::uint32_t& ctrl = b.stream_regs[kCtrl];
  // Stored before the start, because starting or landing then changes the engine bits in this same
  // register.
  ctrl = (ctrl & kEngineBits) | (value & ~(kEngineBits | kStart));
  if (value & kStart) Start(b, ctrl);
}

std::uint32_t StreamRead(std::uint32_t offset) {
  BoardState& b = Board();
  const unsigned r = Index(offset);
  if (r == kCtrl) {
    Loader& l = L();
    if (l.pending && (b.stream_regs[kCtrl] & kBusy)) {
      // The countdown stands still while stuck, so clearing the flag lets the load finish after
      // its remaining busy reads. With latency 2, two reads return busy and the third lands the
      // data and returns the finished status.
      if (l.stuck) {
        ++l.stats.busy_reads;
      } else if (l.busy_left == 0) {
        Land(b);
      } else {
        --l.busy_left;
        ++l.stats.busy_reads;
      }
    } else if (l.pending) {
      l.pending = false;  // the board was reset under the load
      l.bytes.clear();
    }
  }
  return b.stream_regs[r];
}

}  // namespace sim
