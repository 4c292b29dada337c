// The NAND algorithm on a streaming engine with the host's image stream attached: the device
// operations' fixture on the shared job bench, with windows that may take the streaming path and
// the device contents kept for comparing runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "board/sim_stream.h"
#include "host/sim_stream_host.h"
#include "orvane/ov_scheme.h"
#include "stdnand_ops/ops_fixture.h"

namespace ov_test {

using jobbench::BadBlocks;
using jobbench::kBlockBytes;
using jobbench::kPages;
using ops_test::MakeImage;
using ops_test::SkipPhys;

inline constexpr int kProgram = AlgorithmTypes::PROGRAM;
inline constexpr int kVerify = AlgorithmTypes::VERIFY;
inline constexpr std::uint32_t kPreload = 0x2000;

// A window that may take the streaming path.
inline ImagePageInfo StreamWindow(std::vector<std::uint8_t>& img, std::uint32_t first = 0) {
  ImagePageInfo w = jobbench::WindowOf(img, first);
  w.page_mode = 4;
  return w;
}

// The first `blocks` physical blocks of each device, page after page.
using Contents = std::array<std::vector<std::uint8_t>, 4>;

class OvTest : public ops_test::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    sim::StreamReset();
    OvConfigReset();
    Engine(sim::FpgaPreset::kOrvaneF117);
    stream = std::make_unique<host::ImageStream>(host);
  }
  void TearDown() override {
    stream.reset();
    sim::StreamReset();
    OpsTest::TearDown();
  }

  Contents DeviceContents(std::uint32_t blocks) const {
    Contents c;
    for (int n = 0; n < 4; ++n) {
      c[n].resize(std::size_t{blocks} * kBlockBytes);
      for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < kPages; ++p)
          dev[n]->PageRead(b, p, c[n].data() + std::size_t{b} * kBlockBytes + p * kPageBytes);
    }
    return c;
  }

  // The skip layout of `img` on DUT `dut` for the first `blocks` physical blocks: factory bad
  // blocks keep their marks, logical blocks in `skipped` stay erased.
  std::vector<std::uint8_t> Layout(const BadBlocks& bad, int dut, const std::vector<std::uint8_t>& img,
                                   std::uint32_t blocks, const std::set<std::uint32_t>& skipped = {}) const {
    std::vector<std::uint8_t> out(std::size_t{blocks} * kBlockBytes, 0xFF);
    const auto& b = bad[dut - 1];
    for (std::uint32_t phys : b) {
      if (phys >= blocks) continue;
      for (std::uint32_t p = 0; p < 2; ++p) out[std::size_t{phys} * kBlockBytes + p * kPageBytes + 2048] = 0x00;
    }
    const std::uint32_t logical = static_cast<std::uint32_t>(img.size() / kBlockBytes);
    for (std::uint32_t l = 0; l < logical; ++l) {
      if (skipped.count(l) != 0) continue;
      const std::uint32_t phys = SkipPhys(b, l);
      if (phys >= blocks) continue;
      std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{l} * kBlockBytes), kBlockBytes,
                  out.begin() + static_cast<std::ptrdiff_t>(std::size_t{phys} * kBlockBytes));
    }
    return out;
  }

  bool StreamProgram(std::vector<std::uint8_t>& img, std::uint32_t first = 0) { return Program(StreamWindow(img, first)); }
  bool StreamVerify(std::vector<std::uint8_t>& img, std::uint32_t first = 0) { return Verify(StreamWindow(img, first)); }

  std::unique_ptr<host::ImageStream> stream;
};

}  // namespace ov_test
