// Runs of data-port cycles (board::Write16Run, Read16Run, Read16Until, Write16Read16Until)
// against the loops of single accesses they stand for: every case is played once with single
// accesses and once with runs, on fresh devices, and both must leave the same answers, the
// same registers, the same devices and, with the devices' logs on, the same bus cycles.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/board_access.h"
#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_nand.h"

namespace sim {
namespace {

using Page = std::vector<std::uint8_t>;

// Written to kAddrLineReg, these mark the following gang port writes as command or address cycles.
// Cmd and Addr set the register back to 0 afterwards, so that later port accesses are data cycles.
constexpr std::uint32_t kCle = 1u << 29;
constexpr std::uint32_t kAle = 1u << 28;
constexpr std::uint32_t kBlock = 7;

Page Pattern(std::uint32_t seed) {
  Page p(kNandPageBytes);
  std::uint32_t x = seed * 2654435761u + 7;
  for (auto& b : p) {
    // Unsigned arithmetic wraps, which the generator relies on. The byte comes from bits 16-23
    // because the lowest bits of such a generator repeat after a few steps.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return p;
}

void Cmd(std::uint8_t c) {
  board::Write32(kAddrLineReg, kCle);
  board::Write16(kGangPort, c);
  board::Write32(kAddrLineReg, 0);
}
// Takes the column first, while ReadSetUp takes the row first; both are plain integers, so swapped
// arguments would compile.
void Addr(std::uint32_t col, std::uint32_t row) {
  board::Write32(kAddrLineReg, kAle);
  for (std::uint32_t b : {col & 0xFF, col >> 8, row & 0xFF, row >> 8}) board::Write16(kGangPort, static_cast<std::uint16_t>(b));
  board::Write32(kAddrLineReg, 0);
}
// A gang port read answers with mismatch flags, 0 when the compared bits agree. A set mask bit
// leaves that bit out, so 0xFFBF compares only bit 6, the ready bit, with 0x40. Both compare
// registers are overwritten here, so a caller must set its own values after this call. Polling
// ends after 100 reads.
void WaitReady() {
  board::Write16(kCompareReg, 0x40);
  board::Write16(kCompareMaskReg, static_cast<std::uint16_t>(~0x40));
  Cmd(0x70);
  for (int i = 0; i < 100 && board::Read16(kGangPort) != 0; ++i) {
  }
}
void ReadSetUp(std::uint32_t row, std::uint32_t col) {
  WaitReady();
  Cmd(0x00);
  Addr(col, row);
  Cmd(0x30);
  WaitReady();
  // Returns the devices from status output to page data, starting at `col`.
  Cmd(0x00);
}

// What a case leaves behind, step by step.
struct Trace {
  std::vector<std::uint32_t> values;
  void Add(std::uint32_t v) { values.push_back(v); }
  // Taken after each compare or search, so a run that gives the right answer but leaves other
  // register contents than the single accesses still fails.
  void Registers() {
    const BoardState& b = Board();
    for (std::uint16_t r : b.read_back) Add(r);
    Add(b.compare);
  }
};

// The four accesses of a case, by single accesses or by runs.
struct Driver {
  bool runs;
  Trace& t;
  // Makes at most `n` reads and stops after the first non-zero answer, which is included in the
  // count. The count must be the first value added to the trace, since UntilAll picks it up from
  // there.
  void Until(std::size_t n) {
    std::uint16_t v = 0;
    std::size_t made = 0;
    if (runs) {
      made = board::Read16Until(kGangPort, n, &v);
    } else {
      for (; made < n;) {
        v = board::Read16(kGangPort);
        ++made;
        if (v != 0) break;
      }
    }
    t.Add(static_cast<std::uint32_t>(made));
    t.Add(v);
    t.Registers();
  }
  // Like Until, but writes the next source byte to the compare register before each read. Stopping
  // early leaves that register at the byte that mismatched, which the recorded registers then
  // show.
  void CompareUntil(const std::uint8_t* src, std::size_t n) {
    std::uint16_t v = 0;
    std::size_t made = 0;
    if (runs) {
      made = board::Write16Read16Until(kCompareReg, kGangPort, src, n, &v);
    } else {
      for (; made < n;) {
        board::Write16(kCompareReg, src[made]);
        v = board::Read16(kGangPort);
        ++made;
        if (v != 0) break;
      }
    }
    t.Add(static_cast<std::uint32_t>(made));
    t.Add(v);
    t.Registers();
  }
  // Compares of a whole buffer, run after run, as the module's page compares go.
  void CompareAll(const Page& src, std::size_t from = 0) {
    // Resumes just behind the word that stopped the last run: a mismatch at index 100 of a run
    // begun at 0 gives a count of 101, and the next run starts at 101. The device moves on by one
    // column a read, so source and column stay in step.
    for (std::size_t i = from; i < src.size();) {
      const std::size_t before = t.values.size();
      CompareUntil(src.data() + i, src.size() - i);
      i += t.values[before];
    }
  }
  void UntilAll(std::size_t n) {
    for (std::size_t i = 0; i < n;) {
      const std::size_t before = t.values.size();
      Until(n - i);
      i += t.values[before];
    }
  }
  void ReadRun(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    if (runs)
      board::Read16Run(kSinglePort, out.data(), n);
    else
      for (auto& b : out) b = static_cast<std::uint8_t>(board::Read16(kSinglePort));
    for (std::uint8_t b : out) t.Add(b);
  }
  void WriteRun(const std::uint8_t* src, std::size_t n) {
    if (runs)
      board::Write16Run(kGangPort, src, n);
    else
      for (std::size_t i = 0; i < n; ++i) board::Write16(kGangPort, src[i]);
  }
  // Sends a page from column 0 through the gang port, so every socket selected at that moment
  // receives the same data. The wait at the end changes the compare registers.
  void Program(std::uint32_t page, const Page& data) {
    WaitReady();
    Cmd(0x80);
    Addr(0, kBlock * kNandPagesPerBlock + page);
    WriteRun(data.data(), data.size());
    Cmd(0x10);
    WaitReady();
  }
};

struct Case {
  const char* name;
  // Called afresh for each play, so a case must set up whatever it needs and behave the same each
  // time; only Driver::runs may make a difference.
  std::function<void(Driver&, std::array<std::unique_ptr<NandDevice>, 4>&)> play;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SimRuns : public ::testing::TestWithParam<Case> {
 protected:
  // Plays the case on fresh devices; returns the trace, the devices' pages of the block and,
  // with `log`, their logs.
  std::vector<std::string> Play(bool runs, bool log) {
    // The board state is global and outlives a play, so each one starts from a reset.
    BoardReset();
    EngineFaultsClear();
    BoardState& b = Board();
    std::array<std::unique_ptr<NandDevice>, 4> dev;
    for (unsigned i = 0; i < 4; ++i) {
      dev[i] = std::make_unique<NandDevice>();
      b.device[i] = dev[i].get();
    }
    b.socket_ctrl = 0xF000;
    b.supply = {330, 800, 300};
    b.device_active = true;
    b.ce_level = 0;
    b.wp_level = 1;
    for (auto& d : dev) d->LogEnable(log);
    Trace t;
    Driver drv{runs, t};
    GetParam().play(drv, dev);
    std::vector<std::string> out;
    // Element 0 of the result is the trace; then each device adds two elements, its pages and its
    // log.
    std::string s;
    for (std::uint32_t v : t.values) s += std::to_string(v) + ",";
    out.push_back(s);
    for (auto& d : dev) {
      Page p(kNandPageBytes);
      std::string pages;
      // Covers the four pages the cases use; a case that programs a page above 3 would need a
      // higher limit.
      for (std::uint32_t pg = 0; pg < 4; ++pg) {
        d->PageRead(kBlock, pg, p.data());
        pages.append(p.begin(), p.end());
      }
      out.push_back(pages);
      out.push_back(NandLogText(d->Log()));
    }
    // The board holds plain pointers to devices that `dev` owns and destroys on return, so they
    // are dropped first.
    b.device = {};
    BoardReset();
    return out;
  }
};

TEST_P(SimRuns, RunsDoWhatTheSingleAccessesDo) {
  const auto single = Play(false, false);
  const auto runs = Play(true, false);
  ASSERT_EQ(single.size(), runs.size());
  EXPECT_EQ(single[0], runs[0]) << "answers and registers";
  // Elements 1 and 2 belong to device 0, 3 and 4 to device 1, hence (i - 1) / 2. Comparing inside
  // EXPECT_TRUE keeps 8448 bytes of page data out of a failure message.
  for (std::size_t i = 1; i < single.size(); ++i) EXPECT_TRUE(single[i] == runs[i]) << "device " << (i - 1) / 2;
  // With the logs on every cycle is seen: the runs must put the same cycles on the bus.
  const auto single_log = Play(false, true);
  const auto runs_log = Play(true, true);
  EXPECT_EQ(single_log[0], runs_log[0]);
  EXPECT_EQ(single_log[0], single[0]) << "a log changes nothing the engine answers";
  for (std::size_t i = 1; i < single_log.size(); ++i)
    EXPECT_TRUE(single_log[i] == runs_log[i]) << "device " << (i - 1) / 2 << " pages or log";
}

const Page kData = Pattern(3);
const Page kErased(kNandPageBytes, 0xFF);

void Blank(std::uint32_t page, std::uint32_t col, std::uint16_t mask) {
  // The set-up comes first because its WaitReady calls overwrite the mask and compare registers
  // written below.
  ReadSetUp(kBlock * kNandPagesPerBlock + page, col);
  board::Write16(kCompareMaskReg, mask);
  board::Write16(kCompareReg, 0xFFFF);
}

const Case kCases[] = {
    {"BlankPageAndPastItsEnd",
     [](Driver& d, auto&) {
       Blank(0, 0, 0xFF00);
       d.Until(kNandPageBytes);
       Blank(1, 2100, 0xFF00);
       d.Until(40);  // 12 bytes of the page register, then the bus past it
     }},
    {"BlankCheckStopsAtEveryWordWithFlags",
     [](Driver& d, auto& dev) {
       Page p = kErased;
       p[0] = 0xFE;
       p[9] = 0x7F;
       p[2111] = 0x00;
       dev[1]->PageWrite(kBlock, 2, p.data());
       p[9] = 0xFF;
       p[1000] = 0xEF;
       dev[3]->PageWrite(kBlock, 2, p.data());
       Blank(2, 0, 0xFF00);
       // The flagged columns of both devices together are 0, 9, 1000 and 2111, so the runs are 1,
       // 9, 991 and 1111 reads long, 2112 in all.
       d.UntilAll(kNandPageBytes);
       Blank(2, 5, 0xFF7F);  // bit 7 left out: column 9 passes on socket 2
       d.UntilAll(kNandPageBytes - 5);
     }},
    {"UpperByteComparedFlagsEveryRead",
     [](Driver& d, auto&) {
       Blank(0, 0, 0x0000);
       d.Until(kNandPageBytes);
       d.Until(3);
     }},
    {"ProgramVerifyWithBitFlips",
     [](Driver& d, auto& dev) {
       d.Program(0, kData);
       d.Program(1, Pattern(4));
       // The flips sit at columns 7, 100 and 2111, on three different devices. The runs are 8, 93
       // and 2011 compares long in both passes; on the second the last one ends at the page's end
       // without a flag.
       dev[2]->BitFlipAdd(kBlock, 0, 100, 0x10, false);
       dev[0]->BitFlipAdd(kBlock, 0, 2111, 0x01, true);
       dev[3]->BitFlipAdd(kBlock, 0, 7, 0x80, false);
       for (int pass = 0; pass < 2; ++pass) {  // the once flip is gone on the second pass
         ReadSetUp(kBlock * kNandPagesPerBlock, 0);
         board::Write16(kCompareMaskReg, 0xFF00);
         d.CompareAll(kData);
       }
       // The start column and the start index in CompareAll must agree, so that column 2000 is
       // compared with byte 2000.
       ReadSetUp(kBlock * kNandPagesPerBlock + 1, 2000);
       board::Write16(kCompareMaskReg, 0xFF00);
       d.CompareAll(kData, 2000);  // another page: words that differ on every socket
     }},
    {"CompareWithEachSocketsDataRegister",
     [](Driver& d, auto&) {
       d.Program(0, kData);
       ReadSetUp(kBlock * kNandPagesPerBlock, 0);
       board::Write16(kCompareMaskReg, 0xFF00);
       // One 16-bit register per socket. Socket index 2 gets the second data byte and the others
       // the first, so the sockets do not agree on which columns match.
       for (unsigned k = 0; k < 4; ++k) board::Write16(kSocketDataReg0 + 2 * k, kData[k == 2 ? 1 : 0]);
       board::Write16(kModeReg, static_cast<std::uint16_t>(board::Read16(kModeReg) | 0x8));
       d.UntilAll(8);
       // The eight reads above have used up columns 0-7, so the source starts at byte 8.
       d.CompareAll(Page(kData.begin() + 8, kData.begin() + 40));
       board::Write16(kModeReg, 0);
     }},
    {"SingleSocketReadRuns",
     [](Driver& d, auto& dev) {
       d.Program(0, kData);
       dev[2]->BitFlipAdd(kBlock, 0, 5, 0x04, false);
       for (std::uint16_t dut : {0, 2}) {
         Board().socket_ctrl = static_cast<std::uint16_t>(0xF000 | dut << kSocketCtrlReadDutShift);
         ReadSetUp(kBlock * kNandPagesPerBlock, 0);
         d.ReadRun(kNandPageBytes);
         ReadSetUp(kBlock * kNandPagesPerBlock, 2000);
         // Of the 200 reads, 112 come from columns 2000-2111 and 88 lie beyond them.
         d.ReadRun(200);  // past the page register
       }
     }},
    {"SocketsLeftOutAndWriteProtected",
     [](Driver& d, auto&) {
       Board().socket_ctrl = 0x5000;  // DUT 1 and 3
       d.Program(1, kData);
       ReadSetUp(kBlock * kNandPagesPerBlock + 1, 0);
       board::Write16(kCompareMaskReg, 0xFF00);
       d.CompareAll(kData);
       Board().socket_ctrl = 0xF000;
       ReadSetUp(kBlock * kNandPagesPerBlock + 1, 0);
       // The sockets left out of the program still hold an erased page, so this compare stops
       // wherever kData is not 0xFF.
       d.CompareAll(kData);
       Board().wp_level = 0;
       d.Program(3, kData);  // refused on every socket
     }},
    {"DataRunsWithoutSupplyOrWithCeHigh",
     [](Driver& d, auto&) {
       d.Program(0, kData);
       ReadSetUp(kBlock * kNandPagesPerBlock, 0);
       // Raised only after the page is loaded, because the set-up itself needs selected devices.
       Board().ce_level = 1;
       board::Write16(kCompareMaskReg, 0xFF00);
       board::Write16(kCompareReg, 0xFF);
       d.Until(16);
       d.ReadRun(16);
       // Chip enable goes low again so that the second half tests the missing supply alone.
       Board().ce_level = 0;
       Board().supply[0] = 0;
       d.Until(16);
       d.ReadRun(16);
       d.WriteRun(kData.data(), 16);
     }},
};

// The case name becomes part of the test name, so names in kCases must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SimRuns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace sim
