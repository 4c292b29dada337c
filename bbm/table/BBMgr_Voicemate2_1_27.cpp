// BBMgr_Voicemate2_1: the Voicemate2 layout with one dynamic area per language.
#include "bbm/table/BBMgr_Voicemate2_1_27.h"

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Voicemate2", 65, "..\\BBMgr_Voicemate2_1_27", BBMgr_Voicemate2_1::Construct)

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
    {L::GOOD_FROM, 1}, {L::FIXED, 65},     {L::WIN_START, 0},                          // 0-2
    {L::WIN_START, 1}, {L::WIN_END, 1},    {L::WIN_START, 2}, {L::WIN_END, 2},         // 3-6
    {L::WIN_START, 3}, {L::WIN_END, 3},    {L::WIN_START, 4}, {L::WIN_END, 4},         // 7-10
    {L::WIN_START, 5}, {L::WIN_END, 5},    {L::WIN_START, 6}, {L::WIN_END, 6},         // 11-14
    {L::WIN_START, 7}, {L::WIN_END, 7},                                                // 15, 16
    {L::WIN_START, 8}, {L::WIN_END, 8},                                                // 17, 18
    {L::WIN_START, 9}, {L::WIN_END, 9},    {L::WIN_END, 9},                            // 19-21
    {L::FIXED, 129},   {L::GOOD_FROM, 129}, {L::FIXED, 385}, {L::GOOD_FROM, 385},      // 22-25
    {L::FIXED, 449},                                                                   // 26
};
constexpr std::uint8_t kWindowLen[] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
constexpr L::FixedTable kTables[] = {{80, 81, 8, 0}, {84, 85, 9, 10}};

constexpr L kLayout = {
    BBMgr_Voicemate2_1::FILE_NAME,
    kEntries,
    sizeof kEntries / sizeof kEntries[0],
    kWindowLen,
    sizeof kWindowLen,
    128,
    {{1, 64}, {129, 384}, {385, 448}, {449, 0}},
    kTables,
    2,
    0,
    20,
    BBMgr_Voicemate2_1::tools_calculate_ecc,
};

}  // namespace

BBMgr_Voicemate2_1::BBMgr_Voicemate2_1(BBM_CTOR_PARAMS) : Voicemate2Scheme(BBM_CTOR_ARGS, kLayout), m_language_cnt(0) {}

BBMgr_Voicemate2_1::~BBMgr_Voicemate2_1() { ose::dbgprintf("BBMgr_Voicemate2_1: dtor\n"); }

std::uint32_t BBMgr_Voicemate2_1::DynamicAreasGet() {
  m_language_cnt = 0;
  SFValueGetPrivate(m_spec_func_language_cnt, &m_language_cnt, __LINE__, FILE_NAME);
  if (m_language_cnt == 4 || m_language_cnt == 5) return m_language_cnt;
  ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Parameter out of range: Voicemate2 - language cnt ");
  return 0;
}

std::uint32_t BBMgr_Voicemate2_1::tools_calculate_ecc(const unsigned char* data, std::uint32_t length) {
  const EccVoicemate2Bytes e = EccVoicemate2(data, length);
  l_uc_xor0 = e.xor_all;
  l_uc_rl = SwapByte(e.low);
  l_uc_rh = SwapByte(e.middle);
  calculate_ecc_column();
  return std::uint32_t{l_uc_c} << 16 | std::uint32_t{SwapByte(l_uc_rh)} << 8 | SwapByte(l_uc_rl);
}

void BBMgr_Voicemate2_1::calculate_ecc_column() { l_uc_c = EccVoicemate2(&l_uc_xor0, 1).column; }
