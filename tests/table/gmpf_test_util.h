// Reference models of the generic multiple-partition table family's pages for its tests, worked
// out bit by bit from the layouts (independent of the module's parity core): the 3-byte Hamming
// parities of a 512-byte step, the Xilinx and MPC8313 arrangements, and each member's whole table
// page for a socket's bad blocks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gmpftest {

using Bytes = std::vector<std::uint8_t>;

// LP0..LP17 and CP0..CP5 of 512 bytes, one bit at a time; T the parity of all bits.
struct RefParities {
  std::array<unsigned, 18> lp{};
  std::array<unsigned, 6> cp{};
  unsigned t = 0;
};

inline RefParities Parities512(const std::uint8_t* d) {
  RefParities p;
  static constexpr unsigned kCpMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
  for (unsigned i = 0; i < 512; ++i) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((d[i] >> bit) & 1) == 0) continue;
      p.t ^= 1;
      for (unsigned k = 0; k < 9; ++k) p.lp[2 * k + ((i >> k) & 1)] ^= 1;
      for (unsigned m = 0; m < 6; ++m)
        if ((kCpMask[m] >> bit) & 1) p.cp[m] ^= 1;
    }
  }
  return p;
}

// A parity name: 0..17 = LPn, 100..105 = CP(n - 100).
inline unsigned Named(const RefParities& p, int id) { return id >= 100 ? p.cp[id - 100] : p.lp[id]; }

// The Xilinx layout, bit 7 first in each byte.
inline constexpr int kXilinxLayout[3][8] = {
    {8, 6, 4, 2, 0, 104, 102, 100},
    {1, 105, 103, 101, 16, 14, 12, 10},
    {17, 15, 13, 11, 9, 7, 5, 3},
};
// The MPC8313 layout, bit 7 first.
inline constexpr int kMpc8313Layout[3][8] = {
    {7, 6, 5, 4, 3, 2, 1, 0},
    {15, 14, 13, 12, 11, 10, 9, 8},
    {105, 104, 103, 102, 101, 100, 17, 16},
};

inline std::array<std::uint8_t, 3> Arrange(const RefParities& p, const int (&layout)[3][8], bool invert) {
  std::array<std::uint8_t, 3> out{};
  for (int b = 0; b < 3; ++b) {
    unsigned v = 0;
    for (int k = 0; k < 8; ++k) v = v << 1 | Named(p, layout[b][k]);
    out[b] = static_cast<std::uint8_t>(invert ? ~v : v);
  }
  return out;
}

// Stored as arranged when T is 1, inverted when T is 0.
inline std::array<std::uint8_t, 3> RefXilinx(const std::uint8_t* d) {
  const RefParities p = Parities512(d);
  return Arrange(p, kXilinxLayout, p.t == 0);
}
inline std::array<std::uint8_t, 3> RefMpc8313(const std::uint8_t* d) { return Arrange(Parities512(d), kMpc8313Layout, true); }

enum class Member { Xilinx289, Mpc8313_291, Bch304 };

// The table page a member builds for one socket: FF, the map of `bad`, the signature record at
// its place, the byte pairs swapped when `swap`, then the page ECC.
inline Bytes RefTablePage(Member m, bool main_copy, const std::vector<std::uint32_t>& bad, bool swap,
                          std::size_t page_bytes = 2112) {
  Bytes page(page_bytes, 0xFF);
  for (std::uint32_t b : bad) page[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
  const std::size_t sig = m == Member::Xilinx289 ? 2056 : m == Member::Mpc8313_291 ? 523 : 2059;
  const std::uint8_t main_sig[4] = {0x42, 0x62, 0x74, 0x30};
  const std::uint8_t mirror_sig[4] = {0x31, 0x74, 0x62, 0x42};
  std::memcpy(page.data() + sig, main_copy ? main_sig : mirror_sig, 4);
  page[sig + 4] = 0x01;
  if (swap)
    for (std::size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
  if (m == Member::Xilinx289) {
    for (std::size_t k = 0; k < page_bytes / 512; ++k) {
      const auto e = RefXilinx(page.data() + 512 * k);
      std::memcpy(page.data() + 2100 + 3 * k, e.data(), 3);
    }
  } else if (m == Member::Mpc8313_291) {
    const auto e = RefMpc8313(page.data());
    std::memcpy(page.data() + 518, e.data(), 3);
  }
  return page;
}

}  // namespace gmpftest
