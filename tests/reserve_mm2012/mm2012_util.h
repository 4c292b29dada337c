// The MM2012 layout's job in the tests: typed partition records as special features, the
// little-endian words of its pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mm2012test {

constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

struct Rec {
  std::uint32_t attribute;
  std::uint32_t start_blk = 0;
  std::uint32_t start_page = 0;
  std::uint32_t size_byte = 0;
};

// Three boot loaders of 3,000 bytes in blocks 1 to 3; RAW at 10; RSC partition 0 at 20 with 5
// blocks and its companion; DSP instance 0 with its partitions at 100 (2 blocks) and 110
// (3 blocks, ending before 113).
inline std::vector<Rec> BaseRecords() {
  return {
      {0x20000000, 1, 0, 3000},       {0x21000000, 2, 0, 3000},       {0x22000000, 3, 0, 3000},
      {0x30000000, 10},               {0x40ABCDEF, 20, 3, 5 * 131072}, {0x70000000, 600, 7, 1234},
      {0xA0000000, 100, 0, 2 * 131072}, {0xB0000000, 110, 1, 3 * 131072},
  };
}

// The features of a job with these records (the rest empty), R and the DSP checksums.
template <typename SetFn>
void SetJob(SetFn set, const std::vector<Rec>& recs, std::uint32_t rsv = 20, std::uint32_t dsp_instances = 2) {
  for (std::uint32_t n = 1; n <= 256; ++n) {
    const std::string base = "MM2012 Partition " + std::to_string(n) + " ";
    const Rec r = n <= recs.size() ? recs[n - 1] : Rec{kEmpty};
    set(base + "Attribute", r.attribute);
    set(base + "StartBlk", r.start_blk);
    set(base + "StartPage", r.start_page);
    set(base + "SizeByte", r.size_byte);
  }
  set("MON: Number of Reserved blocks", rsv);
  for (std::uint32_t i = 0; i < dsp_instances; ++i) set("ARMDSP Checksum " + std::to_string(i) + " ", 0xC0DE0000 + i);
}

inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The 128 header words of a boot loader as the layout gives them per version.
inline std::vector<std::uint32_t> HeaderWords(int version, std::uint32_t boot_addr, std::uint32_t pages,
                                              std::uint32_t start_blk) {
  std::vector<std::uint32_t> w(128, 0);
  const std::uint32_t common[8] = {0xA1ACED00, boot_addr, pages, start_blk, 1, 0x40900000, 0x12345678, 0xA1ACEDEF};
  for (int k = 0; k < 8; ++k) w[k] = common[k];
  const std::uint32_t v[3][12] = {
      {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621,
       0x00000759, 0x10912A0A, 0x00090005},
      {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621,
       0x000007DF, 0x10912A0A, 0x00090005},
      {0x01080840, 0x00000200, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621,
       0x00000759, 0x0A492189, 0x00070004}};
  for (int k = 0; k < 12; ++k) w[8 + k] = v[version][k];
  return w;
}

}  // namespace mm2012test
