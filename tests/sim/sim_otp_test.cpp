// The simulated device's OTP mode: entry and exit, program and read of the OTP area apart from
// the array, the area's own confirms, and the checks of its configuration.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "board/sim_nand.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kEntry = 0x29;
// Block 1000, page 5: the same page that PageWrite(1000, 5, ...) and PageErased(1000, 5) name by
// block and page. At 64 pages a block this is row 64005 (0xFA05), which fits the two row address
// cycles.
constexpr std::uint32_t kRow = 1000 * kNandPagesPerBlock + 5;

// The step of 7 makes neighbouring bytes differ, so data shifted by a column fails a compare.
// Values wrap at 256: with seed 3, byte 36 is 255 and byte 37 is 6.
Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

// Two regions on one row (columns 0-511 and 1024-1039) and one on the next page.
NandOtpConfig Config() {
  NandOtpConfig c;
  c.entry = {kEntry};
  // A region's position in this list is the number that OtpBytes and OtpWrite take, so the tests
  // depend on the order.
  c.regions = {{kRow, 0, 512}, {kRow, 1024, 16}, {kRow + 1, 16, 512}};
  return c;
}

// Write protection is released and the area configured before the first command. None of the
// helpers enters the OTP mode; a test sends the entry command itself.
struct Chip {
  NandDevice dev;
  explicit Chip(const NandOtpConfig& c = Config()) {
    dev.WpSet(true);
    dev.OtpSet(c);
  }
  void Cmd(std::uint8_t c) { dev.Command(c); }
  void Addr(std::uint32_t row, std::uint32_t col) {
    // Column before row, low byte before high; the cast keeps the low eight bits of each value.
    // Column 1024 on kRow goes out as 00 04 05 FA.
    for (std::uint32_t v : {col, col >> 8, row, row >> 8}) dev.Address(static_cast<std::uint8_t>(v));
  }
  // Returns right after the confirm, without waiting for ready; a test that needs the device idle
  // calls WaitReady itself.
  void Program(std::uint32_t row, std::uint32_t col, const Bytes& data, std::uint8_t confirm = 0x10) {
    Cmd(0x80);
    Addr(row, col);
    for (std::uint8_t b : data) dev.DataIn(b);
    Cmd(confirm);
  }
  Bytes Out(std::size_t n) {
    Bytes b(n);
    for (auto& v : b) v = dev.DataOut();
    return b;
  }
  // 0x00, address, the confirm (none: -1), then `n` bytes out: the OTP mode's read, which
  // waits for nothing.
  Bytes Read(std::uint32_t row, std::uint32_t col, std::size_t n, int confirm = 0x30) {
    Cmd(0x00);
    Addr(row, col);
    if (confirm >= 0) Cmd(static_cast<std::uint8_t>(confirm));
    return Out(n);
  }
  // The array's page read: 0x00, address, 0x30, status until ready, 0x00.
  Bytes ArrayRead(std::uint32_t row, std::uint32_t col, std::size_t n) {
    Cmd(0x00);
    Addr(row, col);
    Cmd(0x30);
    WaitReady();
    // WaitReady leaves the device putting out status. This 0x00 turns the output back to the page
    // data; without it Out would collect status bytes.
    Cmd(0x00);
    return Out(n);
  }
  std::uint8_t Status() {
    Cmd(0x70);
    return dev.DataOut();
  }
  void WaitReady() {
    Cmd(0x70);
    while ((dev.DataOut() & kNandStatusReady) == 0) {
    }
  }
};

TEST(SimOtp, ProgramAndReadReachTheAreaAndNotTheArray) {
  Chip chip;
  // The array's page at the same row holds data of its own, which the mode never shows.
  const Bytes array_page = Pattern(kNandPageBytes, 99);
  chip.dev.PageWrite(1000, 5, array_page.data());

  chip.Cmd(kEntry);
  EXPECT_TRUE(chip.dev.OtpMode());
  const Bytes data = Pattern(512, 3);
  chip.Program(kRow, 0, data);
  // One compare checks two bits: the fail bit must be clear and the not-protected bit set.
  EXPECT_EQ(chip.Status() & (kNandStatusFail | kNandStatusNotProtected), kNandStatusNotProtected);
  EXPECT_EQ(chip.dev.OtpBytes(0), data);
  EXPECT_EQ(chip.dev.OtpBytes(1), Bytes(16, 0xFF));
  EXPECT_EQ(chip.dev.OtpBytes(2), Bytes(512, 0xFF));

  // The read gives the region bytes at their columns and 0xFF around them.
  chip.Cmd(kEntry);
  const Bytes page = chip.Read(kRow, 0, kNandPageBytes);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), data);
  // Region 1 lies in this range too, but nothing has been programmed there, so it also reads 0xFF.
  EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(kNandPageBytes - 512, 0xFF));
  chip.Cmd(kEntry);
  // Columns 500-511 are the last 12 bytes of region 0; the other 8 of the 20 lie past its end and
  // read 0xFF.
  EXPECT_EQ(chip.Read(kRow, 500, 20), (Bytes{data[500], data[501], data[502], data[503], data[504], data[505],
                                             data[506], data[507], data[508], data[509], data[510], data[511], 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "output starts at the column";

  // After a reset the array is back, as it was.
  chip.Cmd(0xFF);
  EXPECT_FALSE(chip.dev.OtpMode());
  EXPECT_EQ(chip.ArrayRead(kRow, 0, kNandPageBytes), array_page);
  Bytes stored(kNandPageBytes);
  chip.dev.PageRead(1000, 5, stored.data());
  EXPECT_EQ(stored, array_page);
  // The single stored page is the one PageWrite put there; the OTP program added none.
  EXPECT_EQ(chip.dev.StoredPages(), 1u);
}

TEST(SimOtp, ProgramOnlyClearsBitsAndDropsBytesOutsideTheRegions) {
  Chip chip;
  chip.Cmd(kEntry);
  chip.Program(kRow + 1, 0, Bytes(kNandPageBytes, 0xF0));  // a whole page over a region at column 16
  chip.Cmd(kEntry);
  chip.Program(kRow + 1, 16, Bytes(512, 0x3C));
  // Programming ANDs the new data into the old: 0xF0 from the whole-page program and 0x3C from
  // this one leave 0x30.
  EXPECT_EQ(chip.dev.OtpBytes(2), Bytes(512, 0x30));
  chip.Cmd(kEntry);
  chip.Program(kRow + 1, 16, Bytes(512, 0xFF));
  EXPECT_EQ(chip.dev.OtpBytes(2), Bytes(512, 0x30)) << "nothing sets a bit again";
  chip.Cmd(kEntry);
  const Bytes page = chip.Read(kRow + 1, 0, kNandPageBytes);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 16), Bytes(16, 0xFF));
  // Region 2 ends before column 528 (16 + 512). The 0xF0 bytes sent to the columns around it were
  // dropped, so those still read 0xFF.
  EXPECT_EQ(Bytes(page.begin() + 528, page.end()), Bytes(kNandPageBytes - 528, 0xFF));
  EXPECT_EQ(chip.dev.StoredPages(), 0u) << "the array stays erased";
  EXPECT_EQ(chip.dev.OtpBytes(0), Bytes(512, 0xFF)) << "another row's regions are untouched";
}

TEST(SimOtp, WaysInAndOut) {
  NandOtpConfig three = Config();
  // With three entry commands the mode opens only after the whole run in order, which gives the
  // cases below something to interrupt.
  three.entry = {0x29, 0x17, 0x04};
  three.exit = 0x19;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> commands;  // sent before a program of row kRow
    bool otp;                            // the program reaches the OTP area
  };
  // A foreign command in the middle loses the progress made, so 29 17 70 04 stays outside, while a
  // repeated 0x29 begins a new run and 29 29 17 04 gets in.
  const Case cases[] = {
      {"the whole entry run", {0x29, 0x17, 0x04}, true},
      {"a run broken by a status command", {0x29, 0x17, 0x70, 0x04}, false},
      {"a run started again", {0x29, 0x29, 0x17, 0x04}, true},
      {"part of the run", {0x29, 0x17}, false},
      {"left by the reset", {0x29, 0x17, 0x04, 0xFF}, false},
      {"left by the exit command", {0x29, 0x17, 0x04, 0x19}, false},
      {"the exit command alone", {0x19}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip(three);
    for (std::uint8_t cmd : c.commands) chip.Cmd(cmd);
    EXPECT_EQ(chip.dev.OtpMode(), c.otp);
    // All zeros, so the program leaves a mark wherever it lands.
    chip.Program(kRow, 0, Bytes(512, 0x00));
    EXPECT_EQ(chip.dev.OtpBytes(0), Bytes(512, c.otp ? 0x00 : 0xFF));
    // The other half of the check: a program that did not reach the area must have landed in the
    // array at the same row, and one that did must have left the array page erased.
    EXPECT_EQ(chip.dev.PageErased(1000, 5), c.otp);
  }
}

TEST(SimOtp, PowerUpLeavesTheModeAndKeepsTheArea) {
  Chip chip;
  chip.dev.PowerSet(true);
  chip.Cmd(kEntry);
  // The area has to hold something other than 0xFF before the power cycle, or the last check could
  // not tell kept data from a fresh area.
  chip.Program(kRow, 1024, Bytes(16, 0x5A));
  chip.dev.PowerSet(false);
  chip.dev.PowerSet(true);
  EXPECT_FALSE(chip.dev.OtpMode());
  EXPECT_EQ(chip.dev.OtpBytes(1), Bytes(16, 0x5A));
}

TEST(SimOtp, ConfirmsOfTheArea) {
  struct Case {
    const char* name;
    std::uint8_t program_confirm;
    // An empty value means that the area's read takes no confirm and the address alone loads the
    // data.
    std::optional<std::uint8_t> read_confirm;
    std::uint8_t sent_program;  // the program confirm the test sends
    int sent_read;              // the read confirm it sends (-1: none)
    bool programmed;
  };
  // The configured and the sent confirms are separate columns so that they can disagree. In the
  // third case the area wants 0x1A and gets 0x10: the data must reach neither the area nor the
  // array.
  const Case cases[] = {
      {"0x10 and 0x30", 0x10, 0x30, 0x10, 0x30, true},
      {"own program confirm", 0x1A, 0x30, 0x1A, 0x30, true},
      {"the array's confirm where the area has its own", 0x1A, 0x30, 0x10, 0x30, false},
      {"own read confirm", 0x10, 0x35, 0x10, 0x35, true},
      {"no read confirm: loaded with the address", 0x10, std::nullopt, 0x10, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The confirms must be in the configuration before Chip is built, since its constructor hands
    // the configuration to the device.
    NandOtpConfig config = Config();
    config.program_confirm = c.program_confirm;
    config.read_confirm = c.read_confirm;
    Chip chip(config);
    const Bytes data = Pattern(16, 5);
    chip.Cmd(kEntry);
    chip.Program(kRow, 1024, data, c.sent_program);
    EXPECT_EQ(chip.dev.OtpBytes(1), c.programmed ? data : Bytes(16, 0xFF));
    EXPECT_EQ(chip.dev.StoredPages(), 0u);
    chip.Cmd(kEntry);
    EXPECT_EQ(chip.Read(kRow, 1024, 16, c.sent_read), c.programmed ? data : Bytes(16, 0xFF));
  }
}

TEST(SimOtp, TheModeRefusesEraseAndHonoursWriteProtection) {
  Chip chip;
  const Bytes array_page = Pattern(kNandPageBytes, 1);
  chip.dev.PageWrite(1000, 5, array_page.data());
  chip.Cmd(kEntry);
  chip.Program(kRow, 0, Bytes(512, 0x0F));
  // The erase must meet an idle device, so that the failure checked below comes from the mode and
  // not from a program still running.
  chip.WaitReady();
  chip.Cmd(0x60);
  // An erase takes row cycles only. The mask clears the page bits, turning row 0xFA05 into 0xFA00,
  // the block's first page; it touches only the low byte, so the next cycle needs no mask.
  chip.dev.Address(static_cast<std::uint8_t>(kRow & ~63u));
  chip.dev.Address(static_cast<std::uint8_t>(kRow >> 8));
  chip.Cmd(0xD0);
  EXPECT_EQ(chip.Status() & kNandStatusFail, kNandStatusFail);
  EXPECT_EQ(chip.dev.OtpBytes(0), Bytes(512, 0x0F));
  EXPECT_FALSE(chip.dev.PageErased(1000, 5)) << "the array's block is not erased from the mode";

  chip.dev.WpSet(false);
  // Zeros would clear the 0x0F bytes if the program were accepted, so unchanged bytes prove the
  // refusal.
  chip.Program(kRow, 0, Bytes(512, 0x00));
  EXPECT_EQ(chip.dev.OtpBytes(0), Bytes(512, 0x0F));
  EXPECT_EQ(chip.Status() & kNandStatusNotProtected, 0);
}

// Uses a bare NandDevice because Chip would configure an area. With no regions, even number 0 is
// out of range.
TEST(SimOtp, WithoutAnAreaTheEntryCommandIsUnknown) {
  NandDevice dev;
  dev.WpSet(true);
  dev.Command(kEntry);
  EXPECT_EQ(dev.UnknownCommands(), 1u);
  EXPECT_FALSE(dev.OtpMode());
  EXPECT_THROW(dev.OtpBytes(0), std::out_of_range);
}

TEST(SimOtp, TheLogShowsTheEntryCommands) {
  Chip chip;
  // Logging starts after Chip is set up, so the expected text holds just the two commands sent
  // below.
  chip.dev.LogEnable(true);
  chip.Cmd(kEntry);
  chip.Cmd(0xFF);
  EXPECT_EQ(NandLogText(chip.dev.Log()), "C 29\nC FF\n");
}

TEST(SimOtp, WrongConfigurationsAreRefused) {
  struct Case {
    const char* name;
    // Each change spoils one thing in a valid Config(), so the expected message can have only that
    // cause. Lambdas without captures convert to this plain function pointer.
    void (*change)(NandOtpConfig&);
    const char* message;
  };
  // The limits are hit by the smallest step: 1601 + 512 is 2113, one more than the 2112 bytes of a
  // page, and region 1 at column 511 shares a single byte with region 0. In the entry case the bad
  // command is the second of the run, so checking the first alone would not do.
  const Case cases[] = {
      {"no entry", [](NandOtpConfig& c) { c.entry.clear(); }, "OTP area: no entry command"},
      {"entry of the device's own", [](NandOtpConfig& c) { c.entry = {0x29, 0x80}; },
       "OTP area: entry command 0x80 is one of the device's own"},
      {"exit of the device's own", [](NandOtpConfig& c) { c.exit = 0x70; },
       "OTP area: exit command 0x70 is one of the device's own"},
      {"row past the device", [](NandOtpConfig& c) { c.regions[1].row = kNandPages; },
       "OTP region 1: row 65536 is past the device"},
      {"past the page's end", [](NandOtpConfig& c) { c.regions[2].column = 1601; },
       "OTP region 2: 512 bytes at column 1601 do not fit in a page"},
      {"no bytes", [](NandOtpConfig& c) { c.regions[0].bytes = 0; },
       "OTP region 0: 0 bytes at column 0 do not fit in a page"},
      {"overlapping", [](NandOtpConfig& c) { c.regions[1].column = 511; }, "OTP region 1 overlaps OTP region 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NandOtpConfig config = Config();
    c.change(config);
    NandDevice dev;
    try {
      dev.OtpSet(config);
      // Reached only if OtpSet did not throw; without it an accepted configuration would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  NandOtpConfig edge = Config();
  edge.regions[2].column = 1600;  // ends on the page's last byte
  NandDevice dev;
  EXPECT_NO_THROW(dev.OtpSet(edge));
  // A write must supply exactly the region's size: region 1 has 16 bytes, so 15 are refused and
  // the 16 below are taken.
  EXPECT_THROW(dev.OtpWrite(1, Bytes(15, 0)), std::invalid_argument);
  EXPECT_THROW(dev.OtpBytes(3), std::out_of_range);
  dev.OtpWrite(1, Bytes(16, 0x12));
  EXPECT_EQ(dev.OtpBytes(1), Bytes(16, 0x12));
}

}  // namespace
}  // namespace sim
