// "Lexmark RBA style" error-bit limits in the verify of the job bench: on the accelerated engine
// a block's bit errors are held to "Max Error Bits Per Block"; the software path refuses a block
// limit.
#include <gtest/gtest.h>

#include "frame/AlgorithmTypes.h"
#include "support/job_bench.h"

namespace {

using jobbench::Bytes;
using jobbench::MakeImage;

class LexmarkBits : public jobbench::JobBench {
 protected:
  void Keys(std::uint32_t max_bits) {
    host.SetValue("Lex: Manufactory ID", 0xEC);
    host.SetValue("Lex: Device ID", 0xDA);
    host.SetValue("Lex: Number of Reserved blocks", 16);
    host.SetValue("Max Error Bits Per Block", max_bits);
    host.SetValue("No Error Bits Area: Start Block", 1);
    host.SetValue("No Error Bits Area: Num Blocks", 1);
    host.SetValue("Error bits allowed in one page", 4);
    // Spare byte 0 of the table's page 0 is 0x00, not a bad-block mark.
    host.SetValue("Check BB Marker In DataFile", 0);
  }
  // Verify fails reported so far.
  std::size_t VerifyFails() const {
    std::size_t n = 0;
    for (const auto& f : host.FailReports()) n += f.op == AlgorithmTypes::VERIFY;
    return n;
  }
};

TEST_F(LexmarkBits, BlockLimitOnTheAcceleratedEngine) {
  struct Case {
    const char* name;
    std::uint32_t block;
    std::uint8_t page10, page11;  // bits flipped in byte 100 of those pages on DUT 3
    bool fails;
  };
  const Case cases[] = {
      {"two bits in a block", 2, 0x03, 0x00, false},
      {"three bits over two pages", 2, 0x03, 0x01, false},
      {"four bits over two pages", 2, 0x03, 0x03, true},
      {"four bits in one page", 3, 0x0F, 0x00, true},
      // The verify holds pages to the page and block limits only: the scheme's per-sector
      // answer (0 for block 1) is not asked, so the block limit holds there too.
      {"two bits inside the no-error-bits area", 1, 0x03, 0x00, false},
  };
  Bytes img = MakeImage(4, 77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    host.ClearFeatures();
    host.ClearFailReports();
    host.ClearEventLog();
    SetUp();
    Engine(sim::FpgaPreset::kAcceleratedF116);
    Keys(3);
    ASSERT_TRUE(Start(222)) << Error();
    host.SetCurrentOp(3);
    ASSERT_TRUE(Program(img)) << Error();
    ASSERT_EQ(result, 0);
    Dev(3).BitFlipAdd(c.block, 10, 100, c.page10, false);
    if (c.page11 != 0) Dev(3).BitFlipAdd(c.block, 11, 100, c.page11, false);
    host.SetCurrentOp(10);
    ASSERT_TRUE(Verify(img)) << Error();
    EXPECT_EQ(VerifyFails(), c.fails ? 1u : 0u);
  }
}

TEST_F(LexmarkBits, SoftwarePathRefusesABlockLimit) {
  Engine(sim::FpgaPreset::kStandard);
  Keys(3);
  ASSERT_TRUE(Start(222)) << Error();
  Bytes img = MakeImage(4, 78);
  host.SetCurrentOp(3);
  ASSERT_TRUE(Program(img)) << Error();
  host.SetCurrentOp(10);
  EXPECT_FALSE(Verify(img));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), "TotallyErrorBitsAllowedInBlock not supported on ZEV");
}

}  // namespace
