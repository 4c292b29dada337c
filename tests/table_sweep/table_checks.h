// What a case's check hook sees: the case, its image, the outputs of the job just run with its
// device files mapped, and a way to run a further job in the same scratch folder. The hooks
// compare the device files with the layout's reference models byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/device_files.h"
#include "table_sweep/table_cases.h"

namespace tablecases {

using namespace devfiles;

enum class Stage {
  Programmed,  // after the program job (out/); the hook may edit the device files the second job loads
  Again,       // after the second job with "bad block detection" 2 (out2/)
};

struct JobOutcome {
  int status = -1;
  std::string out;  // standard output
};

struct CaseRun {
  const Case& c;
  Stage stage;
  const Bytes& image;
  fs::path dir;     // the scratch folder; job files name their image and loads relative to it
  fs::path out;     // the outputs of the job just run
  std::string log;  // its standard output
  std::array<const MappedFile*, 4> devs;
  // Runs nandjob on the job file `name` with `text` into `out` (under dir).
  std::function<JobOutcome(const std::string& name, const std::string& text, const std::string& out)> run;

  const MappedFile& Dev(int dut) const { return *devs[static_cast<std::size_t>(dut - 1)]; }
  const std::vector<std::uint32_t>& Bad(int dut) const { return c.bad[static_cast<std::size_t>(dut - 1)]; }
  const std::uint8_t* Img(std::uint32_t block, std::uint32_t page) const { return ImagePageAt(image, block, page); }
  std::string Events() const { return ReadText(out / "events.log"); }
  std::string Debug() const { return ReadText(out / "debug.log"); }
  fs::path DevPath(int dut) const { return out / ("dut" + std::to_string(dut) + ".nand"); }
};

inline bool Listed(const std::vector<std::uint32_t>& bad, std::uint32_t b) {
  return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// The k-th good block from `from` (k from 0).
inline std::uint32_t GoodFrom(std::uint32_t from, std::uint32_t k, const std::vector<std::uint32_t>& bad) {
  for (std::uint32_t p = from;; ++p) {
    if (Listed(bad, p)) continue;
    if (k-- == 0) return p;
  }
}

// The k-th good block from the top (k from 0).
inline std::uint32_t HighGood(std::uint32_t k, const std::vector<std::uint32_t>& bad) {
  for (std::uint32_t p = kBlocks; p-- > 0;) {
    if (Listed(bad, p)) continue;
    if (k-- == 0) return p;
  }
  return 0;
}

// Pages 0, 1 and 63 of logical block l at physical block p.
inline void ExpectBlockAt(const CaseRun& r, int dut, std::uint32_t l, std::uint32_t p) {
  for (std::uint32_t pg : {0u, 1u, 63u})
    EXPECT_TRUE(SameBytes(r.Dev(dut).Page(p, pg), r.Img(l, pg)))
        << "DUT " << dut << ": logical " << l << " page " << pg << " not at " << p;
}

// Logical blocks `at` of the read step's output (DUT 1) as the image holds them, from page
// `first` on.
inline void ExpectRead(const CaseRun& r, const std::vector<std::uint32_t>& at, std::uint32_t first = 0) {
  const MappedFile read(r.out / "read.bin");
  for (std::uint32_t l : at) {
    const std::size_t off = std::size_t{l} * kBlockBytes + first * kPageBytes;
    ASSERT_GE(read.size(), std::size_t{l + 1} * kBlockBytes) << "read block " << l;
    EXPECT_TRUE(SameBytes(read.data() + off, r.image.data() + off, kBlockBytes - first * kPageBytes))
        << "read block " << l;
  }
}

// Each of `lines` (a newline appended) in `text`.
inline void ExpectLines(const std::string& text, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) EXPECT_NE(text.find(l + "\n"), std::string::npos) << l << "\n" << text;
}

// DUT 1's factory mark of `block` taken off its device file at spare byte 0 and the case's
// second mark column, pages 0 and 1: only its table still names the block.
inline void ForgetMark(const CaseRun& r, std::uint32_t block) {
  for (std::uint64_t p = 0; p < 2; ++p)
    for (std::uint64_t col : {std::uint64_t{kMainBytes}, std::uint64_t{kMainBytes + r.c.mark}})
      PutByte(r.DevPath(1), (std::uint64_t{block} * kPagesPerBlock + p) * kPageBytes + col, 0xFF);
}

}  // namespace tablecases
