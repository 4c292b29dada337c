// A whole programmer for end-to-end job tests: four simulated devices on the simulated board,
// the simulated host, and the NAND algorithm built as AlgoCreate builds it from copies of this
// device's records (so that a test may change a flag, a pin or a parameter before Create),
// registered with the host as at the handshake. Each step runs inside SimHost::Call: a raise
// ends it, is recorded as the job's error (Error()) and makes the step answer false.
//
//   class MyJob : public jobbench::JobBench {};
//
//   TEST_F(MyJob, ProgramsAroundABadBlock) {
//     FactoryBad({{{3}, {}, {}, {}}});              // bad blocks of DUT 1 to 4
//     ASSERT_TRUE(Start(1)) << Error();              // scheme 1: create, initialise, power up
//     jobbench::Bytes img = jobbench::MakeImage(5, 1);
//     ASSERT_TRUE(Program(img)) << Error();
//     EXPECT_EQ(result, 0);
//     EXPECT_EQ(DevPage(1, 4, 0), ImagePage(img, 3, 0));
//   }
//
// TearDown destroys the algorithm and checks that every pool buffer and (unless the fixture
// clears check_host_buffers) every host buffer went back. Link with `LIBS job_bench`.
//
// Everything here is inline, so that a test that reaches this header through another folder's
// fixture header links without the job_bench target.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_nand.h"
#include "board/sim_presets.h"
#include "board/sim_sequencer.h"
#include "frame/LM_Phapi.h"
#include "host/sim_host.h"
#include "nand/TC58NVG0S3ETA00.h"
#include "nand/stdnand.h"
#include "ose/ose_sim.h"

namespace jobbench {

// This device's geometry as the image and the devices' pages hold it.
inline constexpr std::uint32_t kPageBytes = 2112;  // 2,048 main bytes and 64 spare bytes
inline constexpr std::uint32_t kPages = 64;
inline constexpr std::uint32_t kBlockBytes = kPageBytes * kPages;
inline constexpr std::uint32_t kSpare = 2048;  // column of spare byte 0

using Bytes = std::vector<std::uint8_t>;
using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;  // index 0: DUT 1

// Random image bytes of `blocks` blocks from `seed`. Spare bytes 0 to clear_spare - 1 of
// pages 0 and 1 stay 0xFF, as an image without bad-block marks has them (a scheme whose mark
// map looks at more bytes than byte 0 needs more of them clear).
inline Bytes MakeImage(std::uint32_t blocks, unsigned seed, std::uint32_t clear_spare = 1) {
  Bytes img(std::size_t{blocks} * kBlockBytes);
  std::mt19937 rng(seed);
  for (auto& b : img) b = static_cast<std::uint8_t>(rng());
  for (std::uint32_t b = 0; b < blocks; ++b)
    for (std::uint32_t p = 0; p < 2; ++p)
      std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kBlockBytes + p * kPageBytes + kSpare),
                  clear_spare, 0xFF);
  return img;
}

// The window over all of `img`, which holds the image from logical block `first` on.
inline ImagePageInfo WindowOf(Bytes& img, std::uint32_t first = 0) {
  ImagePageInfo w{};
  w.beg_data_p = img.data();
  w.end_data_p = img.data() + img.size() - 1;
  w.beg_addr = first * kBlockBytes;
  w.beg_addr64 = w.beg_addr;
  w.beg_sector = first;
  w.num_sectors = static_cast<std::uint32_t>(img.size() / kBlockBytes);
  return w;
}

// Page `page` of block `block_in_img` of `img` (counted from the image buffer's start).
inline Bytes ImagePage(const Bytes& img, std::uint32_t block_in_img, std::uint32_t page) {
  const auto at =
      img.begin() + static_cast<std::ptrdiff_t>(std::size_t{block_in_img} * kBlockBytes + page * kPageBytes);
  return {at, at + kPageBytes};
}

// The n-th good block (n from 0) at or above `from` on a socket with these bad blocks.
inline std::uint32_t GoodBlock(const std::vector<std::uint32_t>& bad, std::uint32_t from, std::uint32_t n) {
  const std::set<std::uint32_t> b(bad.begin(), bad.end());
  for (std::uint32_t p = from;; ++p) {
    if (b.count(p) != 0) continue;
    if (n == 0) return p;
    --n;
  }
}

class JobBench : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::BoardReset();
    sim::SequencerReset();
    LM_Phapi::StaticInit();
    StdNand::ModuleStateReset();
    ose::sim::debug_clear();
    parms = _parms;
    std::copy(std::begin(_pins), std::end(_pins), std::begin(pins));
    params = alg_params;
    for (unsigned i = 0; i < 4; ++i) {
      dev[i] = std::make_unique<sim::NandDevice>();
      sim::Board().device[i] = dev[i].get();
    }
    host.SetActiveDuts(0xF);
  }

  void TearDown() override {
    Destroy();
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u) << "every pool buffer is given back";
    if (check_host_buffers) {
      EXPECT_EQ(host.OutstandingBufs(), 0u) << host.LeakReport();
    }
    sim::Board().device = {};
    sim::SequencerReset();
    LM_Phapi::StaticInit();
    StdNand::ModuleStateReset();
  }

  // The image helpers above, by their short names within the tests.
  static ImagePageInfo WindowOf(Bytes& img, std::uint32_t first = 0) { return jobbench::WindowOf(img, first); }
  static Bytes ImagePage(const Bytes& img, std::uint32_t block_in_img, std::uint32_t page) {
    return jobbench::ImagePage(img, block_in_img, page);
  }

  // ---- The job ----

  // "Bad block handling type": the scheme Initialize builds.
  void Scheme(std::uint32_t id) { host.SetValue("Bad block handling type", id); }
  void Engine(sim::FpgaPreset preset) { sim::FpgaPresetApply(preset); }
  void FactoryBad(const BadBlocks& bad) {
    for (std::size_t n = 0; n < 4; ++n)
      for (std::uint32_t b : bad[n]) dev[n]->FactoryBadSet(b, 0x00, 3);
  }
  // A factory bad block on DUT `dut` (1-4), marked in its first `pages` pages.
  void FactoryBad(int dut, std::uint32_t block, unsigned pages = 3) { Dev(dut).FactoryBadSet(block, 0x00, pages); }
  // A bad block whose mark sits in the listed spare bytes of pages 0 and 1 (0x00 there).
  void MarkBad(int dut, std::uint32_t block, std::initializer_list<std::uint32_t> spare_bytes) {
    Bytes p(kPageBytes, 0xFF);
    for (std::uint32_t s : spare_bytes) p[kSpare + s] = 0x00;
    for (std::uint32_t page : {0u, 1u}) Dev(dut).PageWrite(block, page, p.data());
  }

  // ---- The algorithm's steps ----

  // Builds the object the way AlgoCreate does and hands it the host; false when either failed.
  bool Create() {
    alg = StdNand::CreateObj(&parms, pins, &_sects, &params, 0, 0, 0, 0, 0, false);
    return alg != nullptr && host.Call([&] { alg->ProgApiPtrSet(&host); });
  }
  bool Init() { return host.Call([&] { alg->Initialize(); }); }
  // Create, Initialize and PowerUp with scheme `id`; false on a raise or a failed power-up.
  bool Start(std::uint32_t id) {
    Scheme(id);
    return Create() && Init() && PowerUp() && result == 0;
  }

  // Runs one operation of the algorithm; its answer goes to `result` (-1 when it raised).
  // False when it raised.
  template <typename F>
  bool Run(F&& f) {
    result = -1;
    return host.Call([&] { result = f(); });
  }
  bool PowerUp() {
    return Run([&] { return alg->PowerUp(); });
  }
  bool PowerDown() {
    return Run([&] { return alg->PowerDown(); });
  }
  bool Program(ImagePageInfo w) {
    return Run([&] { return alg->Program(w); });
  }
  bool Verify(ImagePageInfo w) {
    return Run([&] { return alg->Verify(w); });
  }
  bool Read(ImagePageInfo w) {
    return Run([&] { return alg->Read(w); });
  }
  // Program and verify of the whole of `img` as the image from logical block 0.
  bool Program(Bytes& img) { return Program(WindowOf(img)); }
  bool Verify(Bytes& img) { return Verify(WindowOf(img)); }
  bool Erase() {
    return Run([&] { return alg->Erase(); });
  }
  bool BlankCheck() {
    return Run([&] { return alg->BlankCheck(); });
  }
  // Program (job step 3), then verify (job step 10) of the whole image; the two answers (-1
  // for a step that raised, which also fails the test).
  std::pair<int, int> ProgramAndVerify(Bytes& img) {
    int prog = -1, verify = -1;
    ImagePageInfo w = WindowOf(img);
    host.SetCurrentOp(3);
    EXPECT_TRUE(host.Call([&] { prog = alg->Program(w); })) << Error();
    w = WindowOf(img);
    host.SetCurrentOp(10);
    EXPECT_TRUE(host.Call([&] { verify = alg->Verify(w); })) << Error();
    return {prog, verify};
  }
  // Destroys the algorithm object (if any) as the main process does at the job's end.
  void Destroy() {
    if (alg == nullptr) return;
    VNAlgorithm* v = alg;
    host.Call([&] { VNAlgorithm::AlgorithmDestruct(v); });
    alg = nullptr;
  }

  // ---- The devices ----

  sim::NandDevice& Dev(int dut) const { return *dev[static_cast<std::size_t>(dut - 1)]; }
  Bytes DevPage(int dut, std::uint32_t block, std::uint32_t page) const {
    Bytes p(kPageBytes);
    Dev(dut).PageRead(block, page, p.data());
    return p;
  }
  // Page `page` of `block` on DUT `dut` was never programmed since its last erase.
  bool Erased(int dut, std::uint32_t block, std::uint32_t page) const { return Dev(dut).PageErased(block, page); }
  // Every page of `block` on DUT `dut` is erased.
  bool Erased(int dut, std::uint32_t block) const {
    for (std::uint32_t page = 0; page < kPages; ++page)
      if (!Erased(dut, block, page)) return false;
    return true;
  }
  // Every page of physical `block` on `dut` holds logical block `logical` of `img`.
  bool HoldsBlock(int dut, std::uint32_t block, const Bytes& img, std::uint32_t logical) const {
    for (std::uint32_t p = 0; p < kPages; ++p)
      if (DevPage(dut, block, p) != ImagePage(img, logical, p)) return false;
    return true;
  }
  // Clears every device's cycle log and turns logging on or off.
  void LogAll(bool on) {
    for (auto& d : dev) {
      d->LogClear();
      d->LogEnable(on);
    }
  }
  // Commands of `value` in DUT `dut`'s cycle log.
  int Commands(int dut, std::uint8_t value) const {
    int n = 0;
    for (const auto& e : Dev(dut).Log()) n += e.kind == sim::NandCycle::kCommand && e.value == value;
    return n;
  }
  // The cycles DUT `dut` saw since its log was cleared: "C70" command, "A08" address, "R" a
  // run of data reads, "W" a run of data writes; separated by blanks.
  std::string Cycles(int dut) const {
    std::string out;
    char item[8];
    char last = 0;
    for (const sim::NandLogEntry& e : Dev(dut).Log()) {
      char kind = 0;
      switch (e.kind) {
        case sim::NandCycle::kCommand: kind = 'C'; break;
        case sim::NandCycle::kAddress: kind = 'A'; break;
        case sim::NandCycle::kDataIn: kind = 'W'; break;
        case sim::NandCycle::kDataOut: kind = 'R'; break;
      }
      if (kind == 'R' || kind == 'W') {
        if (last == kind) continue;
        item[0] = kind;
        item[1] = 0;
      } else {
        std::snprintf(item, sizeof(item), "%c%02X", kind, e.value);
      }
      last = kind;
      if (!out.empty()) out += ' ';
      out += item;
    }
    return out;
  }

  // ---- What the host recorded ----

  // The job's error in full ("<no error>" without one), for test messages.
  std::string Error() const { return host.JobError() ? host.JobError()->what() : std::string("<no error>"); }
  std::uint32_t ErrorCode() const { return host.JobError() ? host.JobError()->code : 0; }
  // The job error's message text alone ("<none>" without one).
  std::string ErrorMessage() const { return host.JobError() ? host.JobError()->message : std::string("<none>"); }
  static std::string Debug() { return ose::sim::debug_text(); }
  bool DebugHas(const std::string& text) const { return Debug().find(text) != std::string::npos; }
  bool LogHas(const std::string& line) const {
    return std::find(host.EventLog().begin(), host.EventLog().end(), line) != host.EventLog().end();
  }
  int LogCount(const std::string& line) const {
    return static_cast<int>(std::count(host.EventLog().begin(), host.EventLog().end(), line));
  }
  // Event-log lines that start with `prefix`.
  std::vector<std::string> LogStarting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : host.EventLog())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  host::SimHost host;
  std::array<std::unique_ptr<sim::NandDevice>, 4> dev;
  DEVPARMS parms{};
  DEVPINS pins[DEVPINS_COUNT]{};
  StdNandParamsPins params{};
  StdNand* alg = nullptr;
  int result = -1;
  // TearDown checks that the host got every buffer back; a fixture may turn it off.
  bool check_host_buffers = true;
};

}  // namespace jobbench
