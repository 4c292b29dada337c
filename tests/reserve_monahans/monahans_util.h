// Shared pieces of the relocation scheme tests: the seven schemes, building one with a reserve,
// and the table page as a scheme hands it out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/scheme_bench.h"

namespace monahans_test {

using Bytes = std::vector<std::uint8_t>;

struct Variant {
  long id;
  const char* cls;      // class name of the debug lines
  const char* rsv_key;  // key of the reserve size
  bool boot_rom;        // placed by the RBA keys, BCH code always on
};

inline constexpr const char* kMonRsv = "MON: Number of Reserved blocks";
inline constexpr const char* kMonNext = "MON: Next Block of Reserved Area";
inline constexpr const char* kRbaRsv = "RBA area: Number of blocks";
inline constexpr const char* kRbaStart = "RBA area: Start block";
inline constexpr const char* kDirection = "Reserved block direction";
inline constexpr const char* kForceFF = "MON: Force filling FF to reserved bad block tables";

inline const Variant kVariants[] = {
    {108, "BBMgr_Monahans", kMonRsv, false},
    {201, "BBMgr_Monahans_AtmelECC", kMonRsv, false},
    {230, "BBMgr_Monahans_InternalECC", kMonRsv, false},
    {233, "BBMgr_Monahans_InternalECC_V2", kMonRsv, false},
    {248, "BBMgr_Monahans_with_BCH_ECC", kMonRsv, false},
    {286, "BBMgr_Reserve_BBT", kMonRsv, false},
    {225, "BBMgr_BootRom", kRbaRsv, true},
};

inline void PrintTo(const Variant& v, std::ostream* os) { *os << v.id << " " << v.cls; }

inline std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
  return "Id" + std::to_string(info.param.id);
}

inline bench::SchemeGeometry Bus16() {
  bench::SchemeGeometry g;
  g.page_size = 1024;
  g.spare_size = 32;
  g.data_width = 16;
  return g;
}

// The table page of block 0 as handed out: one copy per socket.
struct TablePages {
  bench::Window window;
  std::array<Bytes, 4> page;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  const std::uint8_t* Image() const { return window.bytes.data() + (window.bytes.size() - Bytes::size_type{2112}); }
};

inline bool TablePagesGet(bench::SchemeBench& b, TablePages& out) {
  out.window = b.MakeWindow(0, 1);
  const std::uint32_t last = b.Geometry().pages_per_blk - 1;
  const auto pd = b.Page(0, last, out.window.info);
  if (!pd) return false;
  out.mode = pd->mode;
  for (int s = 0; s < 4; ++s) {
    if (pd->data[s] == nullptr) return false;
    out.page[s].assign(pd->data[s], pd->data[s] + b.PageBytes());
  }
  return true;
}

inline Bytes Head(const Bytes& page, std::size_t n) { return Bytes(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(n)); }

// Table bytes of R = 16 (68 bytes): `entries`, then 0xFF.
inline Bytes Table16(const Bytes& entries) {
  Bytes t(68, 0xFF);
  std::copy(entries.begin(), entries.end(), t.begin());
  return t;
}

}  // namespace monahans_test
