// BBMgr_Voicemate2: the Voicemate2 layout with three dynamic areas and a last skip area.
#include "bbm/table/BBMgr_Voicemate2.h"

#include "bbm/ecc/HammingLayouts.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Voicemate2", 51, "..\\BBMgr_Voicemate2", BBMgr_Voicemate2::Construct)

namespace {

// The working bytes of tools_calculate_ecc: the column parities, the line parities of index
// bits 0-3 and 4-6 (held bit-reversed) and the XOR of all bytes. File-wide, shared by every
// object of this scheme and kept from one job to the next; every call overwrites all four.
unsigned char l_uc_c;
unsigned char l_uc_rl;
unsigned char l_uc_rh;
unsigned char l_uc_xor0;

using L = Voicemate2Layout;

constexpr L::Entry kEntries[] = {
    {L::GOOD_FROM, 1}, {L::FIXED, 65},                                                 // 0, 1
    {L::WIN_START, 0}, {L::WIN_END, 0}, {L::WIN_START, 1}, {L::WIN_END, 1},            // 2-5
    {L::WIN_START, 2}, {L::WIN_END, 2}, {L::WIN_START, 3}, {L::WIN_END, 3},            // 6-9
    {L::WIN_START, 4}, {L::WIN_END, 4}, {L::WIN_START, 5}, {L::WIN_END, 5},            // 10-13
    {L::WIN_START, 6}, {L::WIN_END, 6},                                                // 14, 15
    {L::WIN_START, 7}, {L::WIN_END, 7}, {L::WIN_END, 7},                               // 16-18
    {L::FIXED, 193},   {L::GOOD_FROM, 193}, {L::FIXED, 449}, {L::GOOD_FROM, 449},      // 19-22
    {L::FIXED, 513},   {L::TAIL_START, 0},  {L::DEVICE_END, 0},                        // 23-25
};
constexpr std::uint8_t kWindowLen[] = {2, 2, 2, 2, 2, 2, 2, 3};
constexpr L::FixedTable kTables[] = {{79, 80, 7, 90}};

constexpr L kLayout = {
    BBMgr_Voicemate2::FILE_NAME,
    kEntries,
    sizeof kEntries / sizeof kEntries[0],
    kWindowLen,
    sizeof kWindowLen,
    192,
    {{1, 64}, {193, 448}, {449, 512}, {513, 0}},
    kTables,
    1,
    330,
    0,
    BBMgr_Voicemate2::tools_calculate_ecc,
};

}  // namespace

BBMgr_Voicemate2::BBMgr_Voicemate2(BBM_CTOR_PARAMS) : Voicemate2Scheme(BBM_CTOR_ARGS, kLayout) {}

BBMgr_Voicemate2::~BBMgr_Voicemate2() { ose::dbgprintf("BBMgr_Voicemate2: dtor\n"); }

std::uint32_t BBMgr_Voicemate2::tools_calculate_ecc(const unsigned char* data, std::uint32_t length) {
  const EccVoicemate2Bytes e = EccVoicemate2(data, length);
  l_uc_xor0 = e.xor_all;
  l_uc_rl = SwapByte(e.low);
  l_uc_rh = SwapByte(e.middle);
  calculate_ecc_column();
  return std::uint32_t{l_uc_c} << 16 | std::uint32_t{SwapByte(l_uc_rh)} << 8 | SwapByte(l_uc_rl);
}

void BBMgr_Voicemate2::calculate_ecc_column() { l_uc_c = EccVoicemate2(&l_uc_xor0, 1).column; }
