// A test-only scheme on the skip scheme whose answers a test sets: its mark offset and
// detection style, a page-check and a table style that read real device pages, blocks to mark
// bad, and a record of what StdNand told it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace stdnand_test {

inline constexpr std::uint32_t kTestSchemeId = 0x7A00;

struct TestSchemeConfig {
  std::uint32_t mark_offset = 0;
  int style = BBMARK_DEFAULT;
  int ecc_block = -1;  // QueryExpOnChipECCState answers 1 for this block
  int preprog = 0;
  bool disturb = false;
  int erase_before_fill = 0;
  std::vector<unsigned short> special_map;  // HasSpecialBBmark when not empty
  // Translation: logical block none_block gives the sockets of none_mask no block (0xFFFFFFFF).
  int none_block = -1;
  unsigned none_mask = 0;

  // Page-check style: blocks below pc_blocks get one check of page pc_page; a socket whose
  // spare byte 0 there is not erased has the block bad. The walk ends at pc_end_block.
  std::uint32_t pc_blocks = 8;
  int pc_page = 5;
  int pc_end_block = -1;
  // Table style: one table page (tbl_block, tbl_page) holding a count byte and then that many
  // big-endian 16-bit block numbers.
  int tbl_block = 1023;
  int tbl_page = 0;
  bool info_result = true;  // BB_GetBadBlockInfo's answer

  // Blocks to mark bad at the first program.
  int mark_answer = 2;
  std::array<std::vector<std::uint32_t>, 4> mark_blocks;
  int mark_pages = 1;

  // What the scheme was told.
  std::vector<std::pair<unsigned short, std::uint32_t>> reported;
  std::vector<std::uint32_t> pc_checked;  // blocks whose page check was analysed
  std::array<std::vector<std::uint8_t>, 4> tbl_raw;    // the first bytes of each table buffer, as given
  std::array<std::vector<std::uint8_t>, 4> tbl_bytes;  // the same through BBTable_Flexmemcpy
  std::vector<unsigned char> found;                    // the map the styles built
  int cleanups = 0;
};

// The configuration the next scheme built reads (reset by Reset()).
TestSchemeConfig& TestConfig();
void TestConfigReset();

}  // namespace stdnand_test
