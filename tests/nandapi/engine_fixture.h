// A board with four devices, the simulated host registered with the service layer, and the
// engine layer built in the aligned pool: what each test of the layer starts from.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_nand.h"
#include "board/sim_presets.h"
#include "board/sim_sequencer.h"
#include "frame/LM_Phapi.h"
#include "host/sim_host.h"
#include "nand/NANDAPI.h"
#include "ose/ose_sim.h"

namespace nandapi_test {

using Page = std::vector<std::uint8_t>;

constexpr std::uint32_t kPageBytes = sim::kNandPageBytes;  // 2,112 bytes, one bus word each
constexpr std::uint32_t kB = sim::kFpgaBase;

inline Page Pattern(std::uint32_t seed, std::uint32_t bytes = kPageBytes) {
  Page p(bytes);
  std::uint32_t x = seed * 2654435761u + 11;
  for (auto& b : p) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return p;
}

// The device's parameters as the NAND algorithm hands them to the sequencer: 2,112-word pages,
// four address cycles, 8-bit bus, three wait states, two-cycle reads.
inline NAND_API_PARMS DeviceParms(std::uint32_t busy_delay_us = 0) {
  return NAND_API_PARMS{kPageBytes, 4, 8, 3, 1, busy_delay_us};
}

// Sequencer address record of a page: two column cycles, then the row of each socket, a byte
// lane per socket (lane n-1 = DUT n).
inline std::array<std::uint32_t, 5> AddrRecord(const std::array<std::uint32_t, 4>& rows) {
  std::array<std::uint32_t, 5> r{};
  for (unsigned n = 0; n < 4; ++n) {
    r[2] |= (rows[n] & 0xFF) << (8 * n);
    r[3] |= (rows[n] >> 8 & 0xFF) << (8 * n);
    r[4] |= (rows[n] >> 16 & 0xFF) << (8 * n);
  }
  return r;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::BoardReset();
    sim::SequencerReset();
    LM_Phapi::StaticInit();
    for (unsigned i = 0; i < 4; ++i) {
      dev[i] = std::make_unique<sim::NandDevice>();
      sim::Board().device[i] = dev[i].get();
    }
    host.SetActiveDuts(0xF);
    LM_Phapi::LMRegisterAPI(&host);
    ose::sim::debug_clear();
  }

  void TearDown() override {
    if (api != nullptr) host.Call([&] { api->DeleteObj(); });
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u) << "the pool buffer of the engine object is given back";
    sim::Board().device = {};
    sim::SequencerReset();
  }

  void Version(std::uint16_t version, std::uint8_t revision) {
    sim::Board().version = sim::FpgaVersionValue(version, revision);
  }

  // Creates the object and initialises it; false when Initialize raised (host.JobError()).
  bool Init(bool legacy = false) {
    api = NANDHardwareAPI::CreateObj();
    if (api == nullptr) return false;
    host.ClearEventLog();
    return host.Call([&] { api->Initialize(&host, legacy); });
  }

  // What the NAND algorithm does before every power-up, then the supplies and control pins.
  void PowerUp(const NAND_API_PARMS& parms = DeviceParms()) {
    ASSERT_TRUE(host.Call([&] {
      api->SetFPGADefaults();
      api->SM_InitNandParameters(&parms);
      api->InitPins(static_cast<PIN_NAME_E>(8), static_cast<PIN_NAME_E>(10), static_cast<PIN_NAME_E>(9),
                    static_cast<PIN_NAME_E>(188), static_cast<PIN_NAME_E>(189));
    })) << host.JobError()->what();
    Power();
  }

  // Supplies on, device active, WP# high, CE low.
  void Power() {
    host.Supply1LevelSet(330, 1);
    host.DeviceActiveSet(1);
    host.PinLevelSet(12, 1, 0, 0);  // WP# high
    host.PinLevelSet(8, 0, 0, 0);   // CE low
  }

  // The raise a failed call recorded.
  std::uint32_t ErrorCode() const { return host.JobError() ? host.JobError()->code : 0; }
  std::string ErrorMessage() const { return host.JobError() ? host.JobError()->message : std::string("<none>"); }
  static std::string Debug() { return ose::sim::debug_text(); }
  bool LogHas(const std::string& line) const {
    for (const auto& l : host.EventLog())
      if (l == line) return true;
    return false;
  }

  host::SimHost host;
  std::array<std::unique_ptr<sim::NandDevice>, 4> dev;
  NANDHardwareAPI* api = nullptr;
};

}  // namespace nandapi_test
