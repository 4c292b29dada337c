// Host-side controls of the simulated operating system: creating and ending processes,
// receive with a timeout, signal accounting and the captured debug channel. The module uses
// only ose.h; the host program and the tests use these as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ose/ose.h"

namespace ose::sim {

// Every thread gets at least this much stack, whatever the process asks for.
inline constexpr std::size_t kMinThreadStack = std::size_t{1} << 20;

// Creates a process running `entry` on a thread of its own. `stack_size` is recorded as asked;
// the thread gets max(stack_size, kMinThreadStack). The process ends when `entry` returns,
// when it throws, or through end_process.
PROCESS create_process(const std::string& name, std::function<void()> entry, std::uint32_t stack_size,
                       int priority);

// Ends a created process in an orderly way: a `receive` or `delay` it is blocked in (or calls
// next) unwinds its thread; then the thread is joined and the signals still queued for it are
// freed. Ending the calling thread's own process is not allowed (use ose::stop there).
void end_process(PROCESS pid);

struct ProcessInfo {
  std::string name;
  std::uint32_t stack_size = 0;     // as asked
  std::size_t thread_stack = 0;     // as given to the thread (0 for an implicit process)
  int priority = 0;
  bool created = false;             // made by create_process (else a thread that called the OS)
  bool running = false;             // its thread has not finished
  std::string failure;              // what an entry function threw, if it threw
};
std::optional<ProcessInfo> process_info(PROCESS pid);
// The process whose name is `name` (the most recent, when several share it).
std::optional<PROCESS> find_process(const std::string& name);

// Like ose::receive, but gives up after `ms` milliseconds and returns null.
SIGNAL* receive_w_tmo(OSTIME ms, const SIGSELECT* selection);

// Signal buffers allocated and not yet freed (queued ones included).
std::size_t outstanding_signals();
// Signals waiting in the queue of `pid`.
std::size_t queued_signals(PROCESS pid);

// The debug channel: everything written with dbgprintf since the last clear.
std::string debug_text();
void debug_clear();
// Also writes each debug line to stderr as it is written.
void debug_echo(bool on);

}  // namespace ose::sim
