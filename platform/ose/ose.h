// Interface of the real-time operating system as the module sees it: one main process,
// signals with selective receive, a millisecond delay, the tick clock and the debug channel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ose {

using SIGSELECT = std::uint32_t;
using OSBUFSIZE = std::uint32_t;
using PROCESS = std::uint32_t;
using OSTIME = std::uint32_t;

// A signal buffer: word 0 is the signal number; the payload follows. Payload words that carry
// a pointer are pointer-sized on this build (see SignalPointerOffset).
struct SIGNAL {
  SIGSELECT sig_no;
};

// Byte offset of the first pointer-sized payload word of a signal ("word 1").
inline constexpr std::size_t SignalPointerOffset = alignof(void*) > sizeof(SIGSELECT) ? alignof(void*) : sizeof(SIGSELECT);

// Allocates a signal buffer of `size` bytes (at least 4) whose word 0 is `signo`.
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
// Sends the signal to `to` and sets *sig to null (the buffer now belongs to the receiver).
void send(SIGNAL** sig, PROCESS to);
// Waits for a signal whose number is in `selection` (selection[0] = count, then the numbers;
// count 0 accepts any). Signals not selected stay queued in arrival order.
SIGNAL* receive(const SIGSELECT* selection);
// The process that sent the signal.
PROCESS sender(SIGNAL** sig);
// Size in bytes the signal was allocated with.
OSBUFSIZE sigsize(SIGNAL** sig);
// Frees a received or allocated signal and sets *sig to null.
void free_buf(SIGNAL** sig);
PROCESS current_process();
// Stops a process; for the module's own process this ends its thread in an orderly way.
void stop(PROCESS pid);
// Waits `ms` milliseconds.
void delay(OSTIME ms);
// System ticks (milliseconds since the OS started).
OSTIME get_ticks();
// Writes to the OS debug channel (printf formatting).
void dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ose
