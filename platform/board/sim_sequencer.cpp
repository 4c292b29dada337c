// Page sequencer of the simulated accelerated engines. Registers (offsets from B):
//   0x80 control/status: bit 0 busy, bits 1-3 other failure, bits 4-7 failure of DUT 1-4
//        (status bits are the engine's: writes leave them alone, and a failure bit stays set
//        until the reset); bits 8, 9, 10 start a program, a mode A or a mode B compare
//        (write triggers, read back 0); bit 16 reset
//        (a level: clears the status, the compare result and the bit-error totals); bit 17
//        data input (set: page buffers; clear, on streaming engines: the ring); other bits
//        plain storage.
//   0x8C compare result (bit n-1 = DUT n differed) and 0xA4 bit-error totals: read-only.
//   Every other register is plain storage; the sequencer reads configuration (0x84), transfer
//   (0x88), data mask (0x90) and streaming data offset (0xB0) when it starts.
// A page program on each enabled socket: 0x80, the address cycles of the slot, the data, 0x10,
// status polled until ready; a failing or never-ready socket sets its failure bit. With
// interleaved verify the page is then read back and compared. A compare: 0x00, the address,
// 0x30 when configured, ready, 0x00, then the words compared under the data mask.
#include "board/sim_sequencer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_hooks.h"
#include "board/sim_nand.h"

namespace sim {
namespace {

constexpr std::uint32_t kFirstOffset = kSeqRegFirst - kFpgaBase;  // 0x80

// Register indices in BoardState::seq_regs.
constexpr unsigned Index(std::uint32_t offset) { return (offset - kFirstOffset) / 4; }
constexpr unsigned kCtrl = Index(0x80);
constexpr unsigned kConfig = Index(0x84);
constexpr unsigned kXfer = Index(0x88);
constexpr unsigned kCompQ = Index(0x8C);
constexpr unsigned kDataMask = Index(0x90);
constexpr unsigned kCtrlPinMask = Index(0x94);
constexpr unsigned kStrobeSel = Index(0x98);
constexpr unsigned kBitErr = Index(0xA4);
constexpr unsigned kOvBramAddr = Index(0xB0);

constexpr std::uint32_t kCtrlBusy = 1u << 0;
constexpr std::uint32_t kCtrlStatus = 0xFF;
constexpr std::uint32_t kCtrlProgram = 1u << 8;
constexpr std::uint32_t kCtrlCompareA = 1u << 9;
constexpr std::uint32_t kCtrlCompareB = 1u << 10;
constexpr std::uint32_t kCtrlTriggers = kCtrlProgram | kCtrlCompareA | kCtrlCompareB;
constexpr std::uint32_t kCtrlReset = 1u << 16;
constexpr std::uint32_t kCtrlDataInput = 1u << 17;

constexpr std::uint32_t kCfgAddrBytes = 7;
constexpr std::uint32_t kCfgTwoCycleRead = 1u << 4;
constexpr std::uint32_t kCfgInterleavedVerify = 1u << 5;
constexpr std::uint32_t kCfgBus16 = 1u << 10;
constexpr std::uint32_t kXferWords = 0xFFFF;
constexpr std::uint32_t kXferSecond = 1u << 29;

// RAM layout, as offsets into BoardState::ram (which starts at B + 0x10000).
constexpr std::uint32_t kFirstBuf = 0x0000;
constexpr std::uint32_t kBufBytes = 0x2000;
constexpr std::uint32_t kAddrRam = 0x2000;
constexpr std::uint32_t kAddrSlot2 = 0x20;
constexpr std::uint32_t kSecondBufRev4 = 0x4000;
constexpr std::uint32_t kSecondBufEarly = 0x1000;  // inside the first buffer before revision 4
constexpr std::uint32_t kRecordRam = 0x6000;
constexpr std::uint32_t kRecordsMax = 255;
constexpr std::uint32_t kOvPageRam = 0x8000;
constexpr std::uint32_t kOvPageRamBytes = 0x4800;
constexpr std::uint32_t kAddrSlotWords = 5;

constexpr std::uint8_t kStatusFail = 0x01;
constexpr std::uint8_t kStatusReady = 0x40;
constexpr std::uint8_t kStatusNotProtected = 0x80;

constexpr std::uint32_t kDefaultLatency = 3;
constexpr std::uint32_t kDefaultReadyBudget = 10000;

// The engine in the version register, as far as the sequencer cares.
struct Engine {
  bool sequencer;
  bool orvane;
  bool record_ram;
  std::uint8_t revision;
};

Engine EngineOf(std::uint32_t version_reg) {
  const std::uint32_t v = version_reg & 0xFFFF;
  Engine e{};
  e.orvane = v == 0xF112 || v == 0xF117;
  e.sequencer = e.orvane || v == 0xF110 || v == 0xF111 || v == 0xF116;
  e.record_ram = v == 0xF116 || v == 0xF117;
  e.revision = static_cast<std::uint8_t>(version_reg >> 24);
  return e;
}

// An operation whose results appear when its busy time is over.
struct Pending {
  bool active = false;
  std::uint32_t reads_left = 0;
  std::uint32_t fail_bits = 0;  // control bits 4-7
  bool compare = false;
  std::uint32_t comp_q = 0;
  std::uint32_t bit_err = 0;
  std::uint32_t records = 0;
  std::array<std::uint32_t, kRecordsMax> record{};
};

struct State {
  std::uint32_t latency = kDefaultLatency;
  std::uint32_t ready_budget = kDefaultReadyBudget;
  SequencerStats stats;
  Pending pending;
};

// Working buffers of a start, kept between starts so that a page takes no allocation: the
// source bytes in transfer order, and what each socket put on the bus.
struct Buffers {
  std::vector<std::uint8_t> source;
  std::array<std::vector<std::uint8_t>, 4> read;
};

Buffers& Buf() {
  static Buffers b;
  return b;
}

State& S() {
  static State s;
  return s;
}

// An operation is running while its result is pending and the busy bit is up; a board reset
// clears the bit and with it the operation.
bool Running(const BoardState& b) { return S().pending.active && (b.seq_regs[kCtrl] & kCtrlBusy) != 0; }

[[noreturn]] void Fault(const std::string& what) { throw std::logic_error("sim sequencer: " + what); }

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Where the page data come from: `size` bytes from `base`, wrapping at `size` for the ring.
struct Source {
  const std::uint8_t* base;
  std::uint32_t start;
  std::uint32_t size;
  bool ring;
  unsigned width;  // bytes per bus word

  std::uint16_t Word(std::uint32_t i) const {
    std::uint32_t off = start + i * width;
    if (ring) off %= size;
    if (width == 1) return base[off];
    const std::uint32_t next = ring ? (off + 1) % size : off + 1;
    return static_cast<std::uint16_t>(base[off] << 8 | base[next]);
  }

  // The first `words` words of an x8 transfer into `out`, in order, the ring's wrap included.
  void Bytes(std::uint32_t words, std::uint8_t* out) const {
    std::uint32_t off = ring ? start % size : start;
    std::uint32_t done = 0;
    while (done < words) {
      const std::uint32_t run = ring ? std::min(words - done, size - off) : words - done;
      std::memcpy(out + done, base + off, run);
      done += run;
      off = 0;
    }
  }
};

Source SourceOf(const BoardState& b, const Engine& e, bool second, std::uint32_t words, unsigned width) {
  const std::uint32_t ctrl = b.seq_regs[kCtrl];
  const std::uint32_t bytes = words * width;
  Source s{b.ram.data(), 0, 0, false, width};
  std::uint32_t limit = 0;
  if (e.orvane) {
    const std::uint32_t off = b.seq_regs[kOvBramAddr] * width;
    if (!(ctrl & kCtrlDataInput)) {
      s.base = b.ring.data();
      s.start = off % kRingSize;
      s.size = kRingSize;
      s.ring = true;
      return s;
    }
    s.start = kOvPageRam + off;
    limit = kOvPageRam + kOvPageRamBytes;
  } else if (!second) {
    s.start = kFirstBuf;
    limit = kFirstBuf + kBufBytes;
  } else {
    s.start = e.revision >= 4 ? kSecondBufRev4 : kSecondBufEarly;
    limit = e.revision >= 4 ? kSecondBufRev4 + kBufBytes : kFirstBuf + kBufBytes;
  }
  if (s.start > limit || bytes > limit - s.start)
    Fault("a transfer of " + std::to_string(words) + " words from RAM offset " + Hex(s.start) +
          " runs past its page buffer");
  s.size = limit;
  return s;
}

// The sockets whose device takes the sequencer's cycles: active, present and selected.
unsigned EnabledSockets(const BoardState& b) {
  unsigned sockets = (b.socket_ctrl >> kSocketCtrlActiveShift) & 0xFu;
  if (b.mode & kModeLegacy)
    sockets &= ~b.addr_line & 0xFu;  // the adapter's per-socket CE lines, low = selected
  else if (b.ce_level != 0)
    sockets = 0;
  for (unsigned i = 0; i < 4; ++i)
    if (b.device[i] == nullptr) sockets &= ~(1u << i);
  return sockets;
}

// Polls the status until ready; false when the device stays busy past the budget.
bool WaitReady(NandDevice& d, std::uint8_t& status) {
  d.Command(0x70);
  for (std::uint32_t i = 0; i < S().ready_budget; ++i) {
    status = d.DataOut();
    if (status & kStatusReady) return true;
  }
  return false;
}

void SendAddress(NandDevice& d, const std::uint32_t slot[kAddrSlotWords], unsigned n, unsigned dut) {
  for (unsigned k = 0; k < n; ++k) d.Address(static_cast<std::uint8_t>(slot[k] >> (8 * dut)));
}

// Read set-up of a page: false when the device never becomes ready.
bool ReadSetUp(NandDevice& d, const std::uint32_t slot[kAddrSlotWords], unsigned n, unsigned dut,
               bool two_cycle) {
  d.Command(0x00);
  SendAddress(d, slot, n, dut);
  if (two_cycle) d.Command(0x30);
  std::uint8_t status = 0;
  if (!WaitReady(d, status)) return false;
  d.Command(0x00);  // back to data output
  return true;
}

void Start(BoardState& b, std::uint32_t trigger) {
  State& st = S();
  const Engine e = EngineOf(b.version);
  if (!e.sequencer) Fault("start on an engine without a sequencer (version " + Hex(b.version & 0xFFFF) + ")");
  if (Running(b)) Fault("start while the sequencer is busy");
  if ((b.seq_regs[kDataMask] | b.seq_regs[kCtrlPinMask] | b.seq_regs[kStrobeSel]) == 0)
    Fault("start while the switch masks leave the bus to software cycles");

  const std::uint32_t cfg = b.seq_regs[kConfig];
  const std::uint32_t xfer = b.seq_regs[kXfer];
  const unsigned width = (cfg & kCfgBus16) ? 2 : 1;
  const std::uint32_t words = xfer & kXferWords;
  const bool second = (xfer & kXferSecond) != 0;
  unsigned addr_bytes = cfg & kCfgAddrBytes;
  if (addr_bytes > kAddrSlotWords) addr_bytes = kAddrSlotWords;
  const bool two_cycle = (cfg & kCfgTwoCycleRead) != 0;
  const std::uint16_t care = static_cast<std::uint16_t>(b.seq_regs[kDataMask]);

  std::uint32_t slot[kAddrSlotWords];
  const std::uint8_t* slot_bytes = b.ram.data() + kAddrRam + (second ? kAddrSlot2 : 0);
  for (unsigned k = 0; k < kAddrSlotWords; ++k) slot[k] = BigEndian32(slot_bytes + 4 * k);
  const Source src = SourceOf(b, e, second, words, width);

  const unsigned sockets = EnabledSockets(b);
  const bool powered = b.supply[0] > 0 && b.device_active;
  st.stats.last_sockets = sockets;
  st.stats.last_words = words;
  st.stats.last_slot = second ? 1 : 0;

  // On the x8 bus the devices take, and the compare expects, the source bytes as they are.
  Buffers& buf = Buf();
  const bool bytes = width == 1;
  if (bytes) {
    if (buf.source.size() < words) buf.source.resize(words);
    src.Bytes(words, buf.source.data());
  }

  Pending p;
  p.active = true;
  unsigned reading = 0;  // sockets whose page is being compared
  for (unsigned i = 0; i < 4; ++i) {
    if (!(sockets >> i & 1)) continue;
    NandDevice& d = *b.device[i];
    d.PowerSet(powered);
    d.WpSet(b.wp_level != 0);
    if (!powered) {  // an unpowered device never answers ready
      p.fail_bits |= 1u << (4 + i);
      continue;
    }
    if (trigger & kCtrlProgram) {
      d.Command(0x80);
      SendAddress(d, slot, addr_bytes, i);
      if (bytes)
        d.DataInBlock(buf.source.data(), words);
      else
        for (std::uint32_t w = 0; w < words; ++w) d.DataIn(static_cast<std::uint8_t>(src.Word(w)));
      d.Command(0x10);
      std::uint8_t status = 0;
      if (!WaitReady(d, status) || (status & kStatusFail) || !(status & kStatusNotProtected)) {
        p.fail_bits |= 1u << (4 + i);
        continue;
      }
      if (!(cfg & kCfgInterleavedVerify)) continue;
    }
    if (!ReadSetUp(d, slot, addr_bytes, i, two_cycle)) {
      p.fail_bits |= 1u << (4 + i);
      continue;
    }
    reading |= 1u << i;
  }

  // The read-back or compare of the sockets that got there: each socket's words as the bus
  // carried them, then compared word by word.
  std::array<std::uint32_t, 4> errors{};
  if (reading != 0) {
    for (unsigned i = 0; i < 4; ++i) {
      if (!(reading >> i & 1)) continue;
      std::vector<std::uint8_t>& r = buf.read[i];
      if (r.size() < words) r.resize(words);
      b.device[i]->DataOutBlock(r.data(), words);
    }
    // One word's compare on every reading socket; the bit-error record of a word with errors.
    auto compare = [&](std::uint32_t w, std::uint16_t expected) {
      std::uint32_t nibbles = 0;
      for (unsigned i = 0; i < 4; ++i) {
        if (!(reading >> i & 1)) continue;
        const std::uint16_t v = static_cast<std::uint16_t>(kBusUpperJunk | buf.read[i][w]);
        const auto bits = static_cast<std::uint32_t>(__builtin_popcount((v ^ expected) & care));
        if (bits == 0) continue;
        errors[i] += bits;
        nibbles |= (bits > 15 ? 15 : bits) << (4 * i);
      }
      if (nibbles != 0 && e.record_ram && p.records < kRecordsMax) p.record[p.records++] = w << 16 | nibbles;
    };
    std::uint32_t w = 0;
    if (bytes && (care & kBusUpperJunk) == 0) {
      // x8 with the upper lines masked: a word differs only where its byte differs under the
      // mask, so eight words at a time are passed over when every socket matches.
      const std::uint64_t lane = 0x0101010101010101ull * (care & 0xFF);
      const std::uint8_t* expect = buf.source.data();
      for (; w + 8 <= words; w += 8) {
        std::uint64_t x, y, differ = 0;
        std::memcpy(&x, expect + w, 8);
        for (unsigned i = 0; i < 4; ++i) {
          if (!(reading >> i & 1)) continue;
          std::memcpy(&y, buf.read[i].data() + w, 8);
          differ |= (x ^ y) & lane;
        }
        if (differ == 0) [[likely]]
          continue;
        for (std::uint32_t k = w; k < w + 8; ++k) compare(k, expect[k]);
      }
    }
    for (; w < words; ++w) compare(w, src.Word(w));
  }
  if (trigger & kCtrlProgram) {
    for (unsigned i = 0; i < 4; ++i)
      if (errors[i] != 0) p.fail_bits |= 1u << (4 + i);  // interleaved verify found the page wrong
    ++st.stats.programs;
  } else {
    p.compare = true;
    for (unsigned i = 0; i < 4; ++i) {
      if (errors[i] == 0) continue;
      p.comp_q |= 1u << i;
      // Totals: a byte per socket where the engine has the record RAM, else a nibble.
      const std::uint32_t top = e.record_ram ? 255 : 15;
      p.bit_err |= (errors[i] > top ? top : errors[i]) << ((e.record_ram ? 8 : 4) * i);
    }
    ++st.stats.compares;
  }

  st.pending = p;
  b.seq_regs[kCtrl] |= kCtrlBusy;
  st.pending.reads_left = st.latency;
}

void Complete(BoardState& b) {
  State& st = S();
  Pending& p = st.pending;
  const Engine e = EngineOf(b.version);
  std::uint32_t& ctrl = b.seq_regs[kCtrl];
  // A socket's failure bit stays up until the reset: a later step that passes does not clear it.
  ctrl = (ctrl & ~kCtrlBusy) | p.fail_bits;
  if (p.compare) {
    b.seq_regs[kCompQ] = p.comp_q;
    b.seq_regs[kBitErr] = p.bit_err;
    if (e.record_ram) {
      std::uint8_t* r = b.ram.data() + kRecordRam;
      for (std::uint32_t k = 0; k < kRecordsMax; ++k) {
        const std::uint32_t v = k < p.records ? p.record[k] : 0;
        r[4 * k] = static_cast<std::uint8_t>(v >> 24);
        r[4 * k + 1] = static_cast<std::uint8_t>(v >> 16);
        r[4 * k + 2] = static_cast<std::uint8_t>(v >> 8);
        r[4 * k + 3] = static_cast<std::uint8_t>(v);
      }
    }
  }
  p.active = false;
}

}  // namespace

void SequencerLatencySet(std::uint32_t reads) { S().latency = reads; }
std::uint32_t SequencerLatency() { return S().latency; }
void SequencerReadyBudgetSet(std::uint32_t polls) { S().ready_budget = polls; }
const SequencerStats& SequencerStatsGet() { return S().stats; }

void SequencerReset() {
  State& st = S();
  st = State{};
  BoardState& b = Board();
  b.seq_regs[kCtrl] &= ~kCtrlStatus;
}

void SequencerWrite(std::uint32_t offset, std::uint32_t value) {
  BoardState& b = Board();
  const unsigned r = Index(offset);
  if (r == kCompQ || r == kBitErr) return;  // results of the engine: read-only
  if (r != kCtrl) {
    b.seq_regs[r] = value;
    return;
  }
  State& st = S();
  std::uint32_t& ctrl = b.seq_regs[kCtrl];
  if (value & kCtrlReset) {
    ++st.stats.resets;
    st.pending = Pending{};
    ctrl = value & ~(kCtrlStatus | kCtrlTriggers);
    b.seq_regs[kCompQ] = 0;
    b.seq_regs[kBitErr] = 0;
    return;
  }
  ctrl = (ctrl & kCtrlStatus) | (value & ~(kCtrlStatus | kCtrlTriggers));
  if (value & kCtrlTriggers) {
    Start(b, value & kCtrlTriggers);
    if (st.pending.active && st.pending.reads_left == 0) Complete(b);
  }
}

std::uint32_t SequencerRead(std::uint32_t offset) {
  BoardState& b = Board();
  const unsigned r = Index(offset);
  if (r == kCtrl) {
    State& st = S();
    if (Running(b)) {
      if (st.pending.reads_left == 0) {
        Complete(b);
      } else {
        --st.pending.reads_left;
        ++st.stats.busy_reads;
      }
    } else {
      st.pending.active = false;
      b.seq_regs[kCtrl] &= ~kCtrlBusy;  // nothing runs behind a busy bit written by hand
    }
  }
  return b.seq_regs[r];
}

}  // namespace sim
