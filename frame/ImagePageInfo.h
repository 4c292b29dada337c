// The host's description of the image window of one Program, Verify or Read call.
#pragma once

#include <cstdint>

struct ImagePageInfo {
  std::uint8_t* beg_data_p = nullptr;  // first byte of the host's image window
  std::uint8_t* end_data_p = nullptr;  // last valid byte of the window (inclusive)
  std::uint32_t beg_addr = 0;          // low 32 bits of the image byte offset of beg_data_p
  std::uint32_t beg_sector = 0;        // first logical block of the request
  std::uint32_t num_sectors = 0;       // number of logical blocks of the request
  // Host flags the module does not interpret.
  std::uint8_t flag_byte1 = 0;
  std::uint8_t flag_byte2 = 0;
  std::uint8_t flag_byte3 = 0;
  std::uint16_t flag_word1 = 0;
  std::uint16_t flag_word2 = 0;
  std::uint32_t beg_addr_hi = 0;  // high 32 bits of the image byte offset of beg_data_p
  std::uint32_t page_mode = 0;    // 4: the request may take the streaming path
  std::uint32_t reserved = 0;     // not used by the module
  std::uint64_t beg_addr64 = 0;   // image byte offset of the window start
};
