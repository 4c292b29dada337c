// Helpers of these scheme tests: page bytes as values, windows with bytes of the test's own,
// the debug lines a call writes, builds a scheme must refuse.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace skipecc {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesAt(const unsigned char* p, std::size_t n) { return p == nullptr ? Bytes{} : Bytes(p, p + n); }

// The whole image as a window over block 0 on (the bench's pattern), for the page requests.
inline bench::Window WholeImage(const bench::SchemeBench& b) { return b.MakeWindow(0, b.Geometry().img_blocks); }

// Byte offset of a page in the image.
inline std::size_t PageOffset(const bench::SchemeBench& b, std::uint32_t block, std::uint32_t page) {
  return (std::size_t{block} * b.Geometry().pages_per_blk + page) * b.PageBytes();
}

// The debug-channel text that `fn` writes.
inline std::string DebugOf(const std::function<void()>& fn) {
  ose::sim::debug_clear();
  fn();
  return ose::sim::debug_text();
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Little-endian 32-bit word at `off`.
inline std::uint32_t Le32(const unsigned char* p, std::size_t off) {
  return p[off] | std::uint32_t{p[off + 1]} << 8 | std::uint32_t{p[off + 2]} << 16 | std::uint32_t{p[off + 3]} << 24;
}
inline void PutLe32(unsigned char* p, std::size_t off, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[off + k] = static_cast<unsigned char>(v >> (8 * k));
}

// Building scheme `id` on `b` must fail with `message`, and with `code` where one is given. A
// failure names the caller's line.
inline void ExpectBuildFails(bench::SchemeBench& b, long id, std::optional<std::uint32_t> code,
                             const std::string& message,
                             const std::source_location& where = std::source_location::current()) {
  const ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "build of a refused scheme");
  EXPECT_FALSE(b.Build(id));
  if (code.has_value()) {
    EXPECT_EQ(b.ErrorCode(), *code);
  }
  EXPECT_EQ(b.ErrorMessage(), message);
}

// These schemes take 2048+64-byte pages only: a device of 4096+128-byte pages fails with 553.
inline void ExpectBigPagesRefused(long id, const std::string& message,
                                  const std::source_location& where = std::source_location::current()) {
  bench::SchemeGeometry big;
  big.page_size = 4096;
  big.spare_size = 128;
  bench::SchemeBench b(big);
  ExpectBuildFails(b, id, 553u, message, where);
}

// A build on a host that refuses every allocation after the first `after`.
inline void ExpectAllocRefused(long id, std::size_t after, std::optional<std::uint32_t> code,
                               const std::string& message,
                               const std::source_location& where = std::source_location::current()) {
  bench::SchemeBench b;
  b.Host().RefuseAllocs(after);
  ExpectBuildFails(b, id, code, message, where);
}

}  // namespace skipecc
