// The device records, AlgoCreate and the object's placement in the aligned pool.
#include <cstdint>
#include <iostream>

#include "frame/LM_Main.h"
#include "stdnand/stdnand_fixture.h"

namespace stdnand_test {
namespace {

using Records = StdNandTest;

// The initialisers add up to 84 bytes, so the array stops compiling if DEVPARMS_IMAGE_BYTES falls
// below that and gains trailing zeros if it grows. Comparing single bytes keeps the result
// independent of the byte order of the machine running the test: 871 is 0x367 and must appear as
// 00 00 03 67.
TEST_F(Records, DevParmsImageIsTheHostsBigEndianRecord) {
  // The device record exactly as the host reads it through GetDevParms.
  const std::uint8_t expected[DEVPARMS_IMAGE_BYTES] = {
      0x00, 0x00, 0x00, 0x01,  // record word 0
      0x00, 0x00, 0x03, 0x67,  // adapter 871 (Q871)
      0x64, 0x00,              // not read
      0x00, 0x98,              // maker
      0x00, 0xD1,              // device
      0x08, 0x00,              // 8-bit bus, zero
      0x08, 0x40, 0x00, 0x00,  // 2,112 bytes a page, zero
      0x00, 0x00, 0x04, 0x00,  // 1,024 blocks
      0x00, 0x30,              // not read
      0x01, 0x4A, 0x03, 0x20, 0x01, 0x2C,  // supplies 330, 800, 300
      0x00, 0x00, 0x00, 0x00,              // zero
      0x00, 0x00, 0x75, 0x30,              // erase time-out 30,000
      0x00, 0x00, 0x02, 0xEE,              // status polls 750
      0x00, 0x00, 0x00, 0x03,              // not read
      0x00, 0x00, 0x80, 0x00,              // mark at spare offset 0
      0x00, 0x00, 0x00, 0x01,              // flags1
      0x00, 0x00, 0x00, 0x00,              // flags2
      0x00, 0x00, 0x00, 0x00,              // flags3
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto img = DevParmsImage(_parms);
  for (std::size_t i = 0; i < DEVPARMS_IMAGE_BYTES; ++i) EXPECT_EQ(img[i], expected[i]) << "byte " << i;
}

// Byte i of the image has to hold i + 1. For instance, page_bytes is 0x1112, so bytes 16 and 17
// must read 0x11 and 0x12. A field that moves, changes size or is written low byte first breaks
// the run at its own offset.
TEST_F(Records, DevParmsImagePlacesEveryFieldAtItsOffset) {
  // Distinct values in every field, the zero ones included, so that no two fields can swap.
  DEVPARMS r{};
  r.record_word0 = 0x01020304;
  r.adapter_num = 0x05060708;
  r.record_half8 = 0x090A;
  r.maker_id = 0x0B0C;
  r.device_id = 0x0D0E;
  r.data_width = 0x0F;
  r.zero15 = 0x10;
  r.page_bytes = 0x1112;
  r.zero18 = 0x1314;
  r.sector_count = 0x15161718;
  r.record_half24 = 0x191A;
  r.supply1_level = 0x1B1C;
  r.supply2_level = 0x1D1E;
  r.supply3_level = 0x1F20;
  r.zero32 = 0x21222324;
  r.erase_timeout = 0x25262728;
  r.status_polls = 0x292A2B2C;
  r.record_word44 = 0x2D2E2F30;
  r.bb_mark = 0x31323334;
  r.flags1 = 0x35363738;
  r.flags2 = 0x393A3B3C;
  r.flags3 = 0x3D3E3F40;
  // Adding 0x04040404 advances all four bytes by 4 without a carry, which continues the run from
  // word to word: i = 1 gives 0x45464748 and i = 4 gives 0x51525354. The last byte, 0x54, is 84,
  // matching index 83.
  for (int i = 0; i < 5; ++i) r.zero64[i] = 0x41424344 + 0x04040404u * static_cast<std::uint32_t>(i);
  const auto img = DevParmsImage(r);
  for (std::size_t i = 0; i < DEVPARMS_IMAGE_BYTES; ++i) EXPECT_EQ(img[i], i + 1) << "byte " << i;
}

TEST_F(Records, PinTableOfThePackage) {
  struct Pin {
    int pin;
    std::uint32_t name, kind;
  };
  const Pin used[] = {{7, 15, 1},  {8, 9, 4},   {9, 8, 1},   {12, 1, 10}, {13, 3, 11}, {16, 189, 1},
                      {17, 188, 1}, {18, 10, 4}, {19, 12, 1}, {29, 32, 4}, {30, 33, 4}, {31, 34, 4},
                      {32, 35, 4},  {36, 3, 11}, {37, 1, 10}, {41, 36, 4}, {42, 37, 4}, {43, 38, 4},
                      {44, 39, 4}};
  for (int p = 1; p <= 48; ++p) {
    // A pin missing from the list above must carry name 31 and kind 0, so an unexpected extra
    // entry fails as well as a wrong one. Pins count from 1 and the table from 0: pin 7 is
    // _pins[6] and must hold 15 and 1.
    std::uint32_t name = 31, kind = 0;
    for (const Pin& u : used) {
      if (u.pin == p) name = u.name, kind = u.kind;
    }
    EXPECT_EQ(_pins[p - 1].pin_name, name) << "pin " << p;
    EXPECT_EQ(_pins[p - 1].pin_kind, kind) << "pin " << p;
  }
}

// A block is 64 pages of 2,112 bytes, 135,168 in all. The 1,024 blocks make 138,412,032 bytes, so
// the last one starts at 138,276,864 and ends at 138,412,031.
TEST_F(Records, SectorTableCoversEveryBlockWithoutGaps) {
  EXPECT_EQ(_sects.sect[0].start_addr, 0u);
  for (std::uint32_t n = 0; n < 1024; ++n) {
    // End addresses are inclusive, hence the + 1. The fatal ASSERT stops at the first bad block,
    // since one shifted entry could otherwise log a failure for block after block.
    ASSERT_EQ(_sects.sect[n].end_addr - _sects.sect[n].start_addr + 1, 135168u) << "block " << n;
    if (n > 0) {
      ASSERT_EQ(_sects.sect[n].start_addr, _sects.sect[n - 1].end_addr + 1) << "block " << n;
    }
  }
  EXPECT_EQ(_sects.sect[1023].start_addr, 138276864u);
  EXPECT_EQ(_sects.sect[1023].end_addr, 138412031u);
}

TEST_F(Records, NandParametersOfTheDevice) {
  EXPECT_EQ(alg_params.dev_blocks, 1024u);
  EXPECT_EQ(alg_params.img_blocks, 1024u);
  EXPECT_EQ(alg_params.pages_per_blk, 64u);
  EXPECT_EQ(alg_params.blk_bad_max, 20u);
  EXPECT_EQ(alg_params.main_words, 2048u);
  EXPECT_EQ(alg_params.spare_words, 64u);
  EXPECT_EQ(alg_params.ale_style, 2u);
  EXPECT_EQ(alg_params.read_timeout, 30u);
  EXPECT_EQ(alg_params.reset_timeout, 500u);
  EXPECT_EQ(alg_params.pin_we, 10u);
  EXPECT_EQ(alg_params.pin_oe, 9u);
  EXPECT_EQ(alg_params.pin_ale, 188u);
  EXPECT_EQ(alg_params.pin_cle, 189u);
  EXPECT_EQ(alg_params.pin_ce, 8u);
  // Creation on adapter Q871 depends on this value: CreationFailure changes it to 168 and expects
  // a raise.
  EXPECT_EQ(alg_params.pin_se, 169u);
  EXPECT_EQ(alg_params.bb_type_key, nullptr);
  EXPECT_EQ(alg_params.blk_offset, 0u);
  EXPECT_EQ(alg_params.wait_states, 0u);
}

// ---- AlgoCreate, before any host is registered, as the main process calls it ----

TEST_F(Records, AlgoCreateBuildsTheDeviceObjectInThePool) {
  VNAlgorithm* v = AlgoCreate();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 1u);
  // The cast to StdNand comes before the one to void because a base class pointer need not hold
  // the address where the whole object starts, and the pool element is compared with the object's
  // start.
  EXPECT_EQ(static_cast<void*>(LM_Phapi::pKqElements[0]), static_cast<void*>(static_cast<StdNand*>(v)));
  // The top bit records the placement in the pool and the low bits the type. AlgoTypeGet below has
  // to answer 5, without that bit.
  EXPECT_EQ(v->m_algo_type, 0x80000005u) << "type 5, placed in the pool";
  EXPECT_EQ(v->GetDevParms(), &_parms);
  EXPECT_EQ(v->GetDevPins(), _pins);
  EXPECT_EQ(v->APITypeGet(), 2u);
  auto* nand = static_cast<StdNand*>(v);
  EXPECT_EQ(nand->AlgoTypeGet(), 5u);
  EXPECT_EQ(nand->GetNumSectors(), 1024u);
  EXPECT_EQ(nand->GetDevSectors()->sect[1023].start_addr, 138276864u);
  EXPECT_EQ(nand->GetDevSectors()->sect[1023].end_addr, 138412031u);
  // Defaults of construction for this device: mark at spare byte 0 compared in the low byte.
  EXPECT_EQ(nand->m_BadBlkmarkOffset, 0u);
  EXPECT_EQ(nand->m_data_cmp_mask, 0xFF00u);
  // On the 8-bit bus a word of the page is one byte, so both counts are 2,048 main plus 64 spare.
  EXPECT_EQ(nand->m_page_words, 2112u);
  EXPECT_EQ(nand->m_page_bytes, 2112u);
  EXPECT_EQ(nand->m_chip_ecc, 0xF0u);
  EXPECT_EQ(nand->m_err_bits_per_chip, 0x0FFFFFFFu);
  EXPECT_FALSE(nand->m_legacy_adapter);
  EXPECT_TRUE(DebugHas("StdNand CtorInit\n"));
  // Destruction goes through the base pointer, yet it must reach StdNand's destructor and give the
  // pool buffer back; the count and the debug text below check both.
  VNAlgorithm::AlgorithmDestruct(v);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
  EXPECT_TRUE(DebugHas("StdNand dtor\n"));
}

TEST_F(Records, AlgoCreateTwiceTakesTwoPoolBuffers) {
  VNAlgorithm* a = AlgoCreate();
  VNAlgorithm* b = AlgoCreate();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 2u);
  VNAlgorithm::AlgorithmDestruct(b);
  VNAlgorithm::AlgorithmDestruct(a);
}

// Constructions that raise. Without a host the raise only logs; the construction then counts as
// failed and creation gives null with the pool as it was. With a host the raise is the host's.
struct FailCase {
  const char* name;
  std::uint32_t adapter;
  std::uint32_t pin_se;
  // Selects the CreateObj form that takes a StdNandParams. That record carries no pins, so pin_se
  // plays no part in such a case.
  bool obsolete;
  const char* message;
};

class CreationFailure : public StdNandTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CreationFailure, WithoutHostGivesNullAndFreesThePoolBuffer) {
  const FailCase& c = GetParam();
  parms.adapter_num = c.adapter;
  params.pin_se = static_cast<PIN_NAME_E>(c.pin_se);
  StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 30, 500};
  StdNand* obj = c.obsolete ? StdNand::CreateObj(&parms, pins, &_sects, &old, false)
                            : StdNand::CreateObj(&parms, pins, &_sects, &params, 0, 0, 0, 0, 0, false);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
  EXPECT_TRUE(DebugHas(std::string(": ") + c.message + "\n")) << Debug();
  EXPECT_TRUE(DebugHas("Error at ..\\stdnand line ")) << Debug();
  EXPECT_TRUE(DebugHas("StdNand dtor\n")) << "the partial object is destroyed";
  // The next creation starts from a clean pool and succeeds.
  parms = _parms;
  // Both working records go back to the device's own values before the next creation. Otherwise
  // the 168 that Q871WithoutA9 put into pin_se would make Create() raise again.
  params = alg_params;
  Create();
}

// Here the raise leaves CreateObj instead of turning into a null result, and host.Call reports it
// by returning false. The pool count must still be back at 0, so the buffer has to be released on
// this path too.
TEST_P(CreationFailure, WithHostTheRaiseReachesTheHost) {
  const FailCase& c = GetParam();
  ASSERT_TRUE(host.Call([&] { LM_Phapi::LMRegisterAPI(&host); }));
  parms.adapter_num = c.adapter;
  params.pin_se = static_cast<PIN_NAME_E>(c.pin_se);
  StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 30, 500};
  StdNand* obj = reinterpret_cast<StdNand*>(1);
  EXPECT_FALSE(host.Call([&] {
    obj = c.obsolete ? StdNand::CreateObj(&parms, pins, &_sects, &old, false)
                     : StdNand::CreateObj(&parms, pins, &_sects, &params, 0, 0, 0, 0, 0, false);
  }));
  EXPECT_EQ(ErrorCode(), 552u);
  EXPECT_EQ(ErrorMessage(), c.message);
  EXPECT_EQ(host.JobError()->file, "..\\stdnand");
  EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 0u);
}

// Both cases use the same adapter. The second keeps the accepted pin 169, which leaves the
// obsolete form as the cause of its raise. The names become part of the test names, where
// GoogleTest accepts just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Constructions, CreationFailure,
    ::testing::Values(FailCase{"Q871WithoutA9", StdNand::ADAPTER_Q871, 168, false, "m_pinSE must be A9 on adapter Q871"},
                      FailCase{"ObsoleteOnModernAdapter", StdNand::ADAPTER_Q871, 169, true,
                               "Obsolete ctor used; please use Parameterset with Pins"}),
    [](const auto& info) { return std::string(info.param.name); });

// The form that raises on Q871 is accepted on a legacy adapter. Since its parameters name no pins,
// the object must fall back on fixed ones: write enable is 166 here, where alg_params has 10. The
// page is still 2,048 + 64 = 2,112 words.
TEST_F(Records, ObsoleteConstructorOnALegacyAdapterFixesThePins) {
  parms.adapter_num = StdNand::LEGACY_ADAPTERS[5];
  StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 30, 500};
  StdNand* obj = StdNand::CreateObj(&parms, pins, &_sects, &old, false);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->m_legacy_adapter);
  EXPECT_EQ(obj->m_pinWE, 166u);
  EXPECT_EQ(obj->m_pinOE, 167u);
  EXPECT_EQ(obj->m_pinALE, 165u);
  EXPECT_EQ(obj->m_pinCLE, 164u);
  EXPECT_EQ(obj->m_pinSE, 169u);
  EXPECT_EQ(obj->m_page_words, 2112u);
  VNAlgorithm::AlgorithmDestruct(obj);
}

TEST_F(Records, ConstructorFormsKeepTheirRecordsAndDieValues) {
  NAND_OTP_Info otp{};
  NandDieInfo dies[2]{};
  DEVSECTORGROUPS groups[2] = {{0, 1024, 135168}, {0, 0, 0}};
  DEVPARMS_64 p64{1024ull * 135168};
  // This form takes sector groups, so GetDevSectors must answer null. The five die values are all
  // different, which makes two swapped arguments show up below.
  StdNand* obj = StdNand::CreateObj(&parms, pins, groups, &params, &otp, dies, &p64,
                                    AlgorithmTypes::ALGO_TYPE_E(8), 1, 2, 3, 4, 5, true);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->AlgoTypeGet(), 8u);
  // The pool bit must also be set when the caller passes the type, here 8, and must not leak into
  // AlgoTypeGet.
  EXPECT_EQ(obj->m_algo_type & 0x80000000u, 0x80000000u);
  EXPECT_EQ(obj->GetDevSectorGroups(), groups);
  EXPECT_EQ(obj->GetDevParms64(), &p64);
  EXPECT_EQ(obj->GetDevSectors(), nullptr);
  EXPECT_EQ(obj->m_otp_info_p, &otp);
  EXPECT_EQ(obj->m_die_info_p, dies);
  EXPECT_TRUE(obj->m_bUse8BitBadBlockMarking);
  // Argument order: avail start, data start, avail end, data end, device size.
  EXPECT_EQ(obj->m_die_limits.die_avail_start, 1u);
  EXPECT_EQ(obj->m_die_limits.die_data_start, 2u);
  EXPECT_EQ(obj->m_die_limits.die_avail_end, 3u);
  EXPECT_EQ(obj->m_die_limits.die_data_end, 4u);
  EXPECT_EQ(obj->m_die_limits.dev_size_max, 5u);
  VNAlgorithm::AlgorithmDestruct(obj);

  // This form takes plain sectors and an OTP record but neither a type nor die records: the type
  // falls back to 5, and the groups and die pointers must be null.
  obj = StdNand::CreateObj(&parms, pins, &_sects, &params, &otp, 6, 7, 8, 9, 10, false);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->AlgoTypeGet(), 5u);
  EXPECT_EQ(obj->m_otp_info_p, &otp);
  EXPECT_EQ(obj->m_die_info_p, nullptr);
  EXPECT_EQ(obj->GetDevSectorGroups(), nullptr);
  EXPECT_EQ(obj->m_die_limits.dev_size_max, 10u);
  VNAlgorithm::AlgorithmDestruct(obj);
}

TEST_F(Records, MarkDefaultsFollowTheMarkWordAndBusWidth) {
  struct Case {
    std::uint32_t bb_mark;
    std::uint8_t width;
    bool use8bit;
    std::uint32_t offset;
    std::uint16_t mask;
  };
  // With 0x8000 set in bb_mark, the offset comes from its low bits: 0x8003 gives 3. Without it the
  // bus decides: 5 on 8 bits; on 16 bits, 2 with 8-bit marking and 0 otherwise. The mask follows
  // the width alone, 0xFF00 for 8 bits and 0 for 16.
  const Case cases[] = {
      {0x8000, 8, false, 0, 0xFF00}, {0x8003, 16, false, 3, 0}, {0x0000, 8, false, 5, 0xFF00},
      {0x0000, 16, true, 2, 0},      {0x0000, 16, false, 0, 0},
  };
  for (const Case& c : cases) {
    parms.bb_mark = c.bb_mark;
    parms.data_width = c.width;
    StdNand* obj = StdNand::CreateObj(&parms, pins, &_sects, &params, 0, 0, 0, 0, 0, c.use8bit);
    ASSERT_NE(obj, nullptr);
    // The width is a std::uint8_t, which a stream would print as a character, so it is widened to
    // int.
    EXPECT_EQ(obj->m_BadBlkmarkOffset, c.offset) << std::hex << c.bb_mark << " x" << int{c.width};
    EXPECT_EQ(obj->m_data_cmp_mask, c.mask) << std::hex << c.bb_mark << " x" << int{c.width};
    VNAlgorithm::AlgorithmDestruct(obj);
  }
}

TEST_F(Records, AlgorithmEngineAndSchemeFitThePool) {
  CreateInit();
  // Algorithm, engine and scheme, in that order.
  ASSERT_EQ(LM_Phapi::pKQCurPtrNum, 3u);
  EXPECT_EQ(static_cast<void*>(LM_Phapi::pKqElements[1]), static_cast<void*>(alg->m_hw_api_p));
  EXPECT_EQ(static_cast<void*>(LM_Phapi::pKqElements[2]), static_cast<void*>(alg->m_bb_mgr_p));
  // Element 3 is where a fourth object would go. Its distance from element 0 therefore covers all
  // three objects with any alignment gaps between them, which a sum of their sizes would miss.
  const std::size_t used = static_cast<std::size_t>(LM_Phapi::pKqElements[3] - LM_Phapi::pKqElements[0]);
  std::cout << "pool: StdNand " << sizeof(StdNand) << " + NANDHardwareAPI " << sizeof(NANDHardwareAPI)
            << " + skip scheme = " << used << " of " << LM_Phapi::KQ_HEAP_SIZE << " bytes\n";
  EXPECT_LT(used, LM_Phapi::KQ_HEAP_SIZE);
}

}  // namespace
}  // namespace stdnand_test
