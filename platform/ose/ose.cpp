// The simulated operating system: processes are threads, each with a signal queue.
// A thread that calls an OS function without having been created through create_process
// becomes a process of its own on its first call (the host's threads, the tests).
#include "ose/ose.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include "ose/ose_sim.h"

namespace ose {
namespace {

// Thrown inside a process that is being ended; it unwinds the process's thread up to the
// thread's entry wrapper. Deliberately not a std::exception, so that module code catching
// std::exception does not swallow it.
struct ProcessEnd {};

// Bookkeeping kept in front of every signal buffer.
struct alignas(std::max_align_t) SigHeader {
  OSBUFSIZE size;
  PROCESS sender;
  PROCESS owner;  // the process holding it; 0 while it waits in a queue
  bool queued;
};

struct Proc {
  PROCESS id = 0;
  std::string name;
  std::uint32_t stack_size = 0;
  std::size_t thread_stack = 0;
  int priority = 0;
  bool created = false;
  bool running = true;
  bool stopping = false;
  bool joined = false;
  std::string failure;
  std::function<void()> entry;
  pthread_t thread{};
  std::deque<SIGNAL*> queue;
  std::condition_variable cv;
};

struct OsState {
  std::mutex mu;
  std::map<PROCESS, std::shared_ptr<Proc>> procs;
  std::unordered_map<SIGNAL*, SigHeader*> live;  // every allocated, not yet freed signal
  PROCESS next_id = 0x10001;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

OsState& St() {
  static OsState* s = new OsState;  // never destroyed: processes may outlive static destruction
  return *s;
}

struct DebugChannel {
  std::mutex mu;
  std::string text;
  bool echo = false;
};

DebugChannel& Dbg() {
  static DebugChannel* d = new DebugChannel;
  return *d;
}

thread_local PROCESS t_self = 0;

SigHeader* HeaderOf(SIGNAL* s) { return reinterpret_cast<SigHeader*>(reinterpret_cast<char*>(s) - sizeof(SigHeader)); }

std::string Hex(std::uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%jx", static_cast<std::uintmax_t>(v));
  return buf;
}

// Caller holds St().mu.
std::shared_ptr<Proc> SelfLocked() {
  OsState& st = St();
  if (t_self != 0) {
    auto it = st.procs.find(t_self);
    if (it != st.procs.end()) return it->second;
  }
  auto p = std::make_shared<Proc>();
  p->id = st.next_id++;
  p->name = "thread-" + std::to_string(p->id);
  st.procs[p->id] = p;
  t_self = p->id;
  return p;
}

std::shared_ptr<Proc> FindLocked(PROCESS pid) {
  auto it = St().procs.find(pid);
  return it == St().procs.end() ? nullptr : it->second;
}

// Caller holds St().mu. Checks that *sig is a live signal held by the calling process.
SigHeader* HeldLocked(SIGNAL** sig, const char* op) {
  if (sig == nullptr || *sig == nullptr) throw std::logic_error(std::string("ose::") + op + ": null signal");
  auto it = St().live.find(*sig);
  if (it == St().live.end())
    throw std::logic_error(std::string("ose::") + op + ": " + Hex(reinterpret_cast<std::uintptr_t>(*sig)) +
                           " is not an allocated signal");
  if (it->second->queued)
    throw std::logic_error(std::string("ose::") + op + ": signal " + std::to_string((*sig)->sig_no) +
                           " is waiting in a queue, not held by the caller");
  return it->second;
}

void FreeLocked(SIGNAL* s) {
  St().live.erase(s);
  SigHeader* h = HeaderOf(s);
  h->~SigHeader();
  ::operator delete(static_cast<void*>(h));
}

bool Selected(const SIGSELECT* selection, SIGSELECT no) {
  SIGSELECT n = selection[0];
  if (n == 0) return true;
  for (SIGSELECT i = 1; i <= n; ++i)
    if (selection[i] == no) return true;
  return false;
}

// Takes the first queued signal the selection accepts; waits until `deadline` (none: forever).
SIGNAL* Receive(const SIGSELECT* selection, const std::chrono::steady_clock::time_point* deadline) {
  if (selection == nullptr) throw std::logic_error("ose::receive: null selection");
  std::unique_lock lk(St().mu);
  auto self = SelfLocked();
  for (;;) {
    if (self->stopping) throw ProcessEnd{};
    for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
      if (Selected(selection, (*it)->sig_no)) {
        SIGNAL* s = *it;
        self->queue.erase(it);
        SigHeader* h = HeaderOf(s);
        h->queued = false;
        h->owner = self->id;
        return s;
      }
    }
    if (deadline == nullptr) {
      self->cv.wait(lk);
    } else if (self->cv.wait_until(lk, *deadline) == std::cv_status::timeout) {
      if (self->stopping) throw ProcessEnd{};
      // One last look: a signal may have come in with the timeout.
      for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
        if (Selected(selection, (*it)->sig_no)) {
          SIGNAL* s = *it;
          self->queue.erase(it);
          HeaderOf(s)->queued = false;
          HeaderOf(s)->owner = self->id;
          return s;
        }
      }
      return nullptr;
    }
  }
}

void* ThreadMain(void* arg) {
  auto* holder = static_cast<std::shared_ptr<Proc>*>(arg);
  std::shared_ptr<Proc> p = std::move(*holder);
  delete holder;
  t_self = p->id;
  std::string failure;
  try {
    p->entry();
  } catch (const ProcessEnd&) {
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  std::lock_guard lk(St().mu);
  p->running = false;
  p->failure = failure;
  p->entry = nullptr;
  return nullptr;
}

}  // namespace

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
  if (size < sizeof(SIGSELECT))
    throw std::logic_error("ose::alloc: signal size " + std::to_string(size) + " is below the 4-byte signal number");
  void* mem = ::operator new(sizeof(SigHeader) + size);
  auto* h = new (mem) SigHeader{size, 0, 0, false};
  char* body = static_cast<char*>(mem) + sizeof(SigHeader);
  std::memset(body, 0, size);
  auto* s = reinterpret_cast<SIGNAL*>(body);
  s->sig_no = signo;
  std::lock_guard lk(St().mu);
  h->owner = SelfLocked()->id;
  h->sender = h->owner;
  St().live[s] = h;
  return s;
}

void send(SIGNAL** sig, PROCESS to) {
  std::unique_lock lk(St().mu);
  SigHeader* h = HeldLocked(sig, "send");
  auto dest = FindLocked(to);
  if (!dest) throw std::logic_error("ose::send: no process " + Hex(to));
  SIGNAL* s = *sig;
  *sig = nullptr;
  h->sender = SelfLocked()->id;
  if (dest->created && !dest->running) {
    FreeLocked(s);  // a signal to a process that has ended is lost, as on the target
    return;
  }
  h->owner = 0;
  h->queued = true;
  dest->queue.push_back(s);
  dest->cv.notify_all();
}

SIGNAL* receive(const SIGSELECT* selection) { return Receive(selection, nullptr); }

PROCESS sender(SIGNAL** sig) {
  std::lock_guard lk(St().mu);
  return HeldLocked(sig, "sender")->sender;
}

OSBUFSIZE sigsize(SIGNAL** sig) {
  std::lock_guard lk(St().mu);
  return HeldLocked(sig, "sigsize")->size;
}

void free_buf(SIGNAL** sig) {
  std::lock_guard lk(St().mu);
  HeldLocked(sig, "free_buf");
  FreeLocked(*sig);
  *sig = nullptr;
}

PROCESS current_process() {
  std::lock_guard lk(St().mu);
  return SelfLocked()->id;
}

void stop(PROCESS pid) {
  std::unique_lock lk(St().mu);
  auto self = SelfLocked();
  auto p = FindLocked(pid);
  if (!p) throw std::logic_error("ose::stop: no process " + Hex(pid));
  if (!p->created) throw std::logic_error("ose::stop: process " + Hex(pid) + " was not created by the OS");
  p->stopping = true;
  p->cv.notify_all();
  if (p == self) throw ProcessEnd{};
}

void delay(OSTIME ms) {
  std::unique_lock lk(St().mu);
  auto self = SelfLocked();
  if (self->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return self->stopping; })) throw ProcessEnd{};
}

OSTIME get_ticks() {
  auto d = std::chrono::steady_clock::now() - St().start;
  return static_cast<OSTIME>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void dbgprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string line;
  if (n > 0) {
    line.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), fmt, ap2);
    line.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  DebugChannel& d = Dbg();
  std::lock_guard lk(d.mu);
  d.text += line;
  if (d.echo) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
}

namespace sim {

PROCESS create_process(const std::string& name, std::function<void()> entry, std::uint32_t stack_size,
                       int priority) {
  if (!entry) throw std::logic_error("ose::sim::create_process: process '" + name + "' has no entry function");
  auto p = std::make_shared<Proc>();
  p->name = name;
  p->stack_size = stack_size;
  p->thread_stack = stack_size > kMinThreadStack ? stack_size : kMinThreadStack;
  p->priority = priority;
  p->created = true;
  p->entry = std::move(entry);
  {
    std::lock_guard lk(St().mu);
    p->id = St().next_id++;
    St().procs[p->id] = p;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, p->thread_stack);
  auto* holder = new std::shared_ptr<Proc>(p);
  int rc = pthread_create(&p->thread, &attr, ThreadMain, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    std::lock_guard lk(St().mu);
    St().procs.erase(p->id);
    throw std::runtime_error("ose::sim::create_process: cannot start a thread for '" + name + "': " +
                             std::strerror(rc));
  }
  return p->id;
}

void end_process(PROCESS pid) {
  std::shared_ptr<Proc> p;
  {
    std::lock_guard lk(St().mu);
    p = FindLocked(pid);
    if (!p) throw std::logic_error("ose::sim::end_process: no process " + Hex(pid));
    if (!p->created) throw std::logic_error("ose::sim::end_process: process " + Hex(pid) + " was not created by the OS");
    if (pid == t_self) throw std::logic_error("ose::sim::end_process: a process cannot end itself this way");
    if (p->joined) return;
    p->stopping = true;
    p->cv.notify_all();
  }
  pthread_join(p->thread, nullptr);
  std::lock_guard lk(St().mu);
  p->joined = true;
  for (SIGNAL* s : p->queue) FreeLocked(s);
  p->queue.clear();
}

std::optional<ProcessInfo> process_info(PROCESS pid) {
  std::lock_guard lk(St().mu);
  auto p = FindLocked(pid);
  if (!p) return std::nullopt;
  return ProcessInfo{p->name, p->stack_size, p->thread_stack, p->priority, p->created, p->running, p->failure};
}

std::optional<PROCESS> find_process(const std::string& name) {
  std::lock_guard lk(St().mu);
  std::optional<PROCESS> found;
  for (const auto& [id, p] : St().procs)
    if (p->name == name) found = id;
  return found;
}

SIGNAL* receive_w_tmo(OSTIME ms, const SIGSELECT* selection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return Receive(selection, &deadline);
}

std::size_t outstanding_signals() {
  std::lock_guard lk(St().mu);
  return St().live.size();
}

std::size_t queued_signals(PROCESS pid) {
  std::lock_guard lk(St().mu);
  auto p = FindLocked(pid);
  return p ? p->queue.size() : 0;
}

std::string debug_text() {
  std::lock_guard lk(Dbg().mu);
  return Dbg().text;
}

void debug_clear() {
  std::lock_guard lk(Dbg().mu);
  Dbg().text.clear();
}

void debug_echo(bool on) {
  std::lock_guard lk(Dbg().mu);
  Dbg().echo = on;
}

}  // namespace sim
}  // namespace ose
