// A test-only scheme on the skip scheme for the streaming path: blocks some or all sockets
// leave out, per-socket pages the scheme builds itself (with a few bytes of the window page
// kept at either end, or pointing at the window page itself), a common page handed out off its
// place, a short page, and blocks that expect the device's on-chip ECC.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ov_test {

inline constexpr std::uint32_t kOvSchemeId = 0x7B20;
inline constexpr std::uint32_t kPageBytes = 2112;

using PageKey = std::pair<std::uint32_t, std::uint32_t>;  // logical block, page

struct OvSchemeConfig {
  std::map<std::uint32_t, unsigned> none;  // logical block -> sockets it leaves out (bit n-1 = DUT n)
  std::set<PageKey> own_pages;             // built by the scheme, one buffer per socket
  std::uint32_t keep_head = 0;             // bytes of the window page an own page keeps at its start
  std::uint32_t keep_tail = 0;             // ... and at its end
  bool window_pointer = false;             // own pages point at the window page itself
  std::map<PageKey, unsigned> null_sockets;  // own pages in which these sockets get no buffer
  std::map<PageKey, int> shifted;          // common pages handed out this many bytes off their place
  std::set<PageKey> short_pages;           // pages of one word less
  std::set<std::uint32_t> ecc_blocks;      // blocks that expect the device's on-chip ECC
  std::array<std::array<unsigned char, kPageBytes>, 4> bufs{};
  int page_data_calls = 0;
};

OvSchemeConfig& OvConfig();
void OvConfigReset();

// The page socket `n` (0-3) holds for an own page: the scheme's pattern, with the window page's
// bytes kept where the configuration says (window = the page's image bytes).
std::array<unsigned char, kPageBytes> OwnPage(std::uint32_t block, std::uint32_t page, int n,
                                              const unsigned char* window);

}  // namespace ov_test
