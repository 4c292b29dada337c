// Linked into every test executable: a test during which the simulated engine dropped a
// software cycle (the sequencer owning the bus, CLE and ALE both high) fails, since the
// devices then did not see what the code under test meant them to see. Executables without
// the board have no counters to check (the references are weak).
#include <gtest/gtest.h>

#include "platform/board/sim_engine.h"

namespace sim {
const EngineFaults& EngineFaultsGet() __attribute__((weak));
void EngineFaultsClear() __attribute__((weak));
}  // namespace sim

namespace {

class BoardFaultCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (&sim::EngineFaultsClear != nullptr) sim::EngineFaultsClear();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (&sim::EngineFaultsGet == nullptr) return;
    const sim::EngineFaults& f = sim::EngineFaultsGet();
    EXPECT_EQ(f.sequencer_owns_bus, 0u) << "the simulated engine dropped software cycles sent while the sequencer "
                                           "owned the bus";
    EXPECT_EQ(f.cle_ale_both_high, 0u) << "the simulated engine dropped writes with CLE and ALE both high";
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new BoardFaultCheck);
  return true;
}();

}  // namespace
