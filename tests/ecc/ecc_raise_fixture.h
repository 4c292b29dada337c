// A registered simulated host for the ECC tests that check the module errors raised on bad
// arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "board/sim_board.h"
#include "frame/LM_Phapi.h"
#include "host/sim_host.h"

class EccRaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LM_Phapi::StaticInit();
    sim::BoardReset();
    ASSERT_TRUE(host.Call([&] { LM_Phapi::LMRegisterAPI(&host); }));
  }
  void TearDown() override { LM_Phapi::StaticInit(); }

  // Runs fn as a host call that must raise `code`; returns the raise's message.
  std::string ExpectRaise(const std::function<void()>& fn, std::uint32_t code) {
    host.ClearJobError();
    EXPECT_FALSE(host.Call(fn));
    if (!host.JobError()) return "";
    EXPECT_EQ(host.JobError()->code, code);
    return host.JobError()->message;
  }

  host::SimHost host;
};
