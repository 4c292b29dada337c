// Shared set-up of the frame's unit tests: a fresh service layer, board and debug channel,
// and a simulated host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/sim_board.h"
#include "frame/DeviceRecords.h"
#include "frame/LM_Phapi.h"
#include "host/sim_host.h"
#include "ose/ose_sim.h"

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LM_Phapi::StaticInit();
    sim::BoardReset();
    ose::sim::debug_clear();
  }
  void TearDown() override { LM_Phapi::StaticInit(); }

  // Registers the host with the service layer (which initialises it).
  void Register() { ASSERT_TRUE(host.Call([&] { LM_Phapi::LMRegisterAPI(&host); })); }

  static std::string Debug() { return ose::sim::debug_text(); }

  host::SimHost host;
};

// A test device record: the supplies and block count the defaults read.
inline DEVPARMS TestParms() {
  DEVPARMS p{};
  p.supply1_level = 330;
  p.supply2_level = 800;
  p.supply3_level = 300;
  p.sector_count = 1024;
  return p;
}
