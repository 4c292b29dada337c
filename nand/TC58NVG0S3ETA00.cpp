#include "nand/TC58NVG0S3ETA00.h"

#include "frame/LM_Main.h"
#include "nand/stdnand.h"

namespace {

constexpr std::uint32_t kBlocks = 1024;
constexpr std::uint32_t kPagesPerBlock = 64;
constexpr std::uint32_t kPageBytes = 2048 + 64;
constexpr std::uint32_t kBlockBytes = kPagesPerBlock * kPageBytes;  // 135,168

constexpr DEVSECTORS MakeSectors() {
  DEVSECTORS s{};
  for (std::uint32_t n = 0; n < kBlocks; ++n) s.sect[n] = {n * kBlockBytes, n * kBlockBytes + kBlockBytes - 1};
  return s;
}

}  // namespace

DEVPARMS _parms = {
    1,                        // record word 0
    TC58NVG0S3ETA00_ADAPTER,  // adapter_num
    0x6400,                   // record half-word 8
    0x0098,                   // maker_id
    0x00D1,                   // device_id
    8,                        // data_width
    0,
    kPageBytes,  // page_bytes
    0,
    kBlocks,  // sector_count
    48,       // record half-word 24
    330,      // supply1_level
    800,      // supply2_level
    300,      // supply3_level
    0,
    30000,   // erase_timeout
    750,     // status_polls
    3,       // record word 44
    0x8000,  // bb_mark: mark at spare offset 0
    1,       // flags1: two-cycle page reads
    0,       // flags2
    0,       // flags3
    {0, 0, 0, 0, 0},
};

// Package pins 1 to 48: (programmer signal, kind).
DEVPINS _pins[DEVPINS_COUNT] = {
    {31, 0},  {31, 0},  {31, 0},  {31, 0},  {31, 0},  {31, 0},  {15, 1},  {9, 4},   // 1-8
    {8, 1},   {31, 0},  {31, 0},  {1, 10},  {3, 11},  {31, 0},  {31, 0},  {189, 1}, // 9-16
    {188, 1}, {10, 4},  {12, 1},  {31, 0},  {31, 0},  {31, 0},  {31, 0},  {31, 0},  // 17-24
    {31, 0},  {31, 0},  {31, 0},  {31, 0},  {32, 4},  {33, 4},  {34, 4},  {35, 4},  // 25-32
    {31, 0},  {31, 0},  {31, 0},  {3, 11},  {1, 10},  {31, 0},  {31, 0},  {31, 0},  // 33-40
    {36, 4},  {37, 4},  {38, 4},  {39, 4},  {31, 0},  {31, 0},  {31, 0},  {31, 0},  // 41-48
};

DEVSECTORS _sects = MakeSectors();

StdNandParamsPins alg_params = {
    kBlocks,         // device blocks
    kBlocks,         // image blocks
    kPagesPerBlock,  // pages per block
    20,              // most bad blocks per socket
    2048,            // main words
    64,              // spare words
    2,               // address cycles: two column, two row bytes
    30,              // busy polls of a page read
    500,             // busy polls of a reset
    static_cast<PIN_NAME_E>(10),   // WE
    static_cast<PIN_NAME_E>(9),    // OE (RE)
    static_cast<PIN_NAME_E>(188),  // ALE
    static_cast<PIN_NAME_E>(189),  // CLE
    static_cast<PIN_NAME_E>(8),    // CE
    static_cast<PIN_NAME_E>(169),  // SE: programmer address line A9
    nullptr,                       // scheme id under "Bad block handling type"
    0,                             // block offset
    0,
    0,  // engine wait states
};

VNAlgorithm* AlgoCreate() {
  StdNand* alg = StdNand::CreateObj(&_parms, _pins, &_sects, &alg_params, 0, 0, 0, 0, 0, false);
  return alg != nullptr ? static_cast<VNAlgorithm*>(alg) : nullptr;
}
