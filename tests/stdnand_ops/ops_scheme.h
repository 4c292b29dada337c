// A test-only scheme on the skip scheme whose answers a test sets: sockets left out of a block,
// one buffer per socket, pages without data, bit-error allowances, blocks to pre-program, the
// blank-check exclusion and the scheme-style erase, with a record of what StdNand asked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace ops_test {

inline constexpr std::uint32_t kOpsSchemeId = 0x7B10;

using PageKey = std::pair<std::uint32_t, std::uint32_t>;  // logical block, page

struct OpsSchemeConfig {
  // Sockets (bit n-1 = DUT n) the translation gives 0xFFFFFFFF for logical block none_block.
  int none_block = -1;
  unsigned none_mask = 0;
  // One buffer per socket: the window's page with byte 0 replaced by the socket index (0-3).
  bool per_dut = false;
  // Per-socket pages in which the sockets of the mask get no buffer.
  std::map<PageKey, unsigned> null_sockets;
  // Pages without data (program and verify), and pages not read.
  std::set<PageKey> null_pages;
  std::set<PageKey> read_null_pages;
  // A read destination this many bytes before the window's last byte (0: the default place).
  std::uint32_t read_tail = 0;
  // Programmable and readable blocks (0: the skip scheme's).
  std::uint32_t prog_blocks = 0;
  std::uint32_t read_blocks = 0;
  int page_err_allowed = -1;
  int block_err_allowed = -1;
  std::vector<std::uint32_t> preprog;
  // Blank check: the scheme takes part; per block, the sockets to check (blocks not listed:
  // all four).
  bool disturb = false;
  std::map<std::uint32_t, unsigned> check_mask;
  bool bbm_erase = false;

  // The per-socket buffers (kept out of the scheme object, which lives in the small pool).
  std::array<std::array<unsigned char, 2112>, 4> bufs{};

  // What the scheme was asked.
  int notified = 0;  // NewImageDataNotify calls after the first (Initialize's)
  std::vector<std::uint32_t> translated;
};

OpsSchemeConfig& OpsConfig();
void OpsConfigReset();

}  // namespace ops_test
