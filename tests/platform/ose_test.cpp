// The simulated OS: signal queues, selective receive, processes and their ending, leaks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ose/ose.h"
#include "ose/ose_sim.h"

namespace {

using ose::SIGNAL;
using ose::SIGSELECT;

// Every test starts and must end without signals outstanding.
class OseTest : public ::testing::Test {
 protected:
  void SetUp() override { base_ = ose::sim::outstanding_signals(); }
  void TearDown() override { EXPECT_EQ(ose::sim::outstanding_signals(), base_) << "signal buffers leaked"; }
  // Count at SetUp. The tests compare against it instead of zero, so signals outstanding from
  // elsewhere in the program do not matter.
  std::size_t base_ = 0;
};

// Sending hands the buffer over: send takes the address of the pointer and nulls it, so the caller
// can neither reuse nor free it. The default size of 4 is room for the signal number alone.
void SendTo(ose::PROCESS to, SIGSELECT no, ose::OSBUFSIZE size = 4) {
  SIGNAL* s = ose::alloc(size, no);
  ose::send(&s, to);
  EXPECT_EQ(s, nullptr);
}

SIGSELECT ReceiveNo(const SIGSELECT* sel) {
  SIGNAL* s = ose::receive(sel);
  // The number has to be read before free_buf, which releases the buffer and nulls the pointer.
  SIGSELECT no = s->sig_no;
  ose::free_buf(&s);
  EXPECT_EQ(s, nullptr);
  return no;
}

TEST_F(OseTest, SelectedSignalIsServedBeforeEarlierOthersWhichKeepTheirOrder) {
  const ose::PROCESS me = ose::current_process();
  for (SIGSELECT no : {4u, 7u, 3u, 4u, 9u}) SendTo(me, no);
  // The first element of a selection is the count of the numbers after it; a count of 0 selects
  // any signal.
  static const SIGSELECT only3[] = {1, 3};
  static const SIGSELECT nine_or_seven[] = {2, 9, 7};
  static const SIGSELECT any[] = {0};
  // The queue is 4 7 3 4 9. Taking 3 leaves 4 7 4 9, and taking 7 leaves 4 4 9, which then come
  // out in arrival order. The list {9, 7} yields 7 because arrival decides, not the order in the
  // list.
  EXPECT_EQ(ReceiveNo(only3), 3u);
  EXPECT_EQ(ReceiveNo(nine_or_seven), 7u);  // first in arrival order among the selected
  EXPECT_EQ(ReceiveNo(any), 4u);
  EXPECT_EQ(ReceiveNo(any), 4u);
  EXPECT_EQ(ReceiveNo(any), 9u);
  EXPECT_EQ(ose::sim::queued_signals(me), 0u);
}

TEST_F(OseTest, SignalCarriesSizeSenderAndPayload) {
  const ose::PROCESS me = ose::current_process();
  SIGNAL* s = ose::alloc(ose::SignalPointerOffset + sizeof(void*), 3);
  int target = 0;
  void* p = &target;
  // The pointer is copied bytewise, so nothing depends on how the payload offset is aligned.
  std::memcpy(reinterpret_cast<char*>(s) + ose::SignalPointerOffset, &p, sizeof p);
  ose::send(&s, me);
  static const SIGSELECT any[] = {0};
  SIGNAL* r = ose::receive(any);
  EXPECT_EQ(r->sig_no, 3u);
  EXPECT_EQ(ose::sigsize(&r), ose::SignalPointerOffset + sizeof(void*));
  EXPECT_EQ(ose::sender(&r), me);
  void* got = nullptr;
  std::memcpy(&got, reinterpret_cast<char*>(r) + ose::SignalPointerOffset, sizeof got);
  EXPECT_EQ(got, &target);
  ose::free_buf(&r);
}

TEST_F(OseTest, ProcessAnswersAndIsEndedWhileBlockedInReceive) {
  const ose::PROCESS host = ose::current_process();
  // Atomic because the process's thread writes it and the test's thread reads it.
  std::atomic<bool> unwound{false};
  struct Guard {
    std::atomic<bool>* flag;
    ~Guard() { *flag = true; }
  };
  ose::PROCESS pid = ose::sim::create_process(
      "echo",
      [&] {
        // The loop below has no exit of its own, so the guard's destructor runs only if ending the
        // process unwinds the entry's stack.
        Guard g{&unwound};
        static const SIGSELECT any[] = {0};
        for (;;) {
          SIGNAL* s = ose::receive(any);
          // The sender belongs to the received buffer and must be asked for before that buffer is
          // freed.
          ose::PROCESS from = ose::sender(&s);
          // Signal 5 is answered with 105, the number selected further down.
          SIGNAL* a = ose::alloc(4, s->sig_no + 100);
          ose::free_buf(&s);
          ose::send(&a, from);
        }
      },
      0x1000, 20);
  auto info = ose::sim::process_info(pid);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "echo");
  EXPECT_EQ(info->stack_size, 0x1000u);
  EXPECT_GE(info->thread_stack, ose::sim::kMinThreadStack);
  EXPECT_EQ(info->priority, 20);
  EXPECT_EQ(ose::sim::find_process("echo"), pid);

  SendTo(pid, 5);
  static const SIGSELECT sel[] = {1, 105};
  // The wait is limited, so a process that never answers fails the test instead of hanging it.
  SIGNAL* r = ose::sim::receive_w_tmo(5000, sel);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ose::sender(&r), pid);
  ose::free_buf(&r);
  (void)host;

  ose::sim::end_process(pid);
  // Read with no wait in between: end_process may return only once the entry has been unwound.
  EXPECT_TRUE(unwound);
  info = ose::sim::process_info(pid);
  EXPECT_FALSE(info->running);
  EXPECT_EQ(info->failure, "");
  // A signal to the ended process is discarded, not leaked.
  SendTo(pid, 6);
}

TEST_F(OseTest, EndingProcessFreesItsQueueAndEndsDelay) {
  // The process never receives, so both signals stay queued until it is ended. TearDown would
  // report them if ending did not free them.
  ose::PROCESS pid = ose::sim::create_process("sleeper", [] { for (;;) ose::delay(60000); }, 64, 1);
  SendTo(pid, 1);
  SendTo(pid, 2);
  EXPECT_EQ(ose::sim::queued_signals(pid), 2u);
  ose::sim::end_process(pid);  // returns long before the minute is up
  EXPECT_EQ(ose::sim::queued_signals(pid), 0u);
}

TEST_F(OseTest, StopEndsTheCallingProcessOrderly) {
  std::atomic<bool> after_stop{false};
  ose::PROCESS pid = ose::sim::create_process(
      "self-stop",
      [&] {
        // Stopping the calling process does not return, so the assignment after it must never run.
        ose::stop(ose::current_process());
        after_stop = true;
      },
      0x1000, 20);
  // The process may already have stopped by itself; ending it again must be accepted, and
  // afterwards its record is final.
  ose::sim::end_process(pid);
  EXPECT_FALSE(after_stop);
  EXPECT_EQ(ose::sim::process_info(pid)->failure, "");
  // A thread the OS did not create cannot be stopped.
  EXPECT_THROW(ose::stop(ose::current_process()), std::logic_error);
}

TEST_F(OseTest, ReceiveWithTimeoutReturnsNullAndLeavesOthersQueued) {
  const ose::PROCESS me = ose::current_process();
  SendTo(me, 8);
  static const SIGSELECT only3[] = {1, 3};
  const ose::OSTIME t0 = ose::get_ticks();
  // Signal 8 is not selected, so the call waits out its 20 ticks and leaves the signal for the
  // next receive.
  EXPECT_EQ(ose::sim::receive_w_tmo(20, only3), nullptr);
  EXPECT_GE(ose::get_ticks() - t0, 20u);
  static const SIGSELECT any[] = {0};
  EXPECT_EQ(ReceiveNo(any), 8u);
}

TEST_F(OseTest, EntryThatThrowsIsRecorded) {
  // The exception must stay inside the process's thread and turn into the failure text; a stack
  // size and priority of 0 are accepted too.
  ose::PROCESS pid = ose::sim::create_process("thrower", [] { throw std::runtime_error("boom"); }, 0, 0);
  ose::sim::end_process(pid);
  EXPECT_EQ(ose::sim::process_info(pid)->failure, "boom");
}

TEST_F(OseTest, OutstandingSignalsCountUntilFreed) {
  SIGNAL* a = ose::alloc(16, 1);
  SIGNAL* b = ose::alloc(4, 2);
  EXPECT_EQ(ose::sim::outstanding_signals(), base_ + 2);
  ose::free_buf(&a);
  ose::free_buf(&b);
}

TEST_F(OseTest, MisuseFailsLoudly) {
  SIGNAL* s = ose::alloc(4, 1);
  // free_buf nulls the pointer it is given, so a second copy is needed to present the same buffer
  // twice.
  SIGNAL* copy = s;
  ose::free_buf(&s);
  EXPECT_THROW(ose::free_buf(&copy), std::logic_error);  // double free
  EXPECT_THROW(ose::alloc(3, 1), std::logic_error);
  SIGNAL* t = ose::alloc(4, 1);
  EXPECT_THROW(ose::send(&t, 0xDEAD), std::logic_error);
  // A refused send leaves the buffer with the caller, who must still free it.
  EXPECT_NE(t, nullptr);
  ose::free_buf(&t);
  EXPECT_THROW(ose::sim::end_process(ose::current_process()), std::logic_error);
}

TEST_F(OseTest, DebugChannelIsCapturedAndClearable) {
  // The captured text is shared between tests, so whatever came before has to go first.
  ose::sim::debug_clear();
  ose::dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
  ose::dbgprintf("%s %d 0x%X\n", "x", -3, 0xABu);
  EXPECT_EQ(ose::sim::debug_text(), "LmAlgInit():  Received ptr to ProgAPI\nx -3 0xAB\n");
  ose::sim::debug_clear();
  EXPECT_EQ(ose::sim::debug_text(), "");
}

TEST_F(OseTest, DelayWaitsAtLeastTheTime) {
  const ose::OSTIME t0 = ose::get_ticks();
  ose::delay(10);
  EXPECT_GE(ose::get_ticks() - t0, 10u);
}

}  // namespace
