// The algorithm base classes: slot order, defaults, registration and destruction.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "frame/LM_Main.h"
#include "include/FlashAlg64.h"

// These tests link the frame without a device; its main process is not run here.
VNAlgorithm* AlgoCreate() { return nullptr; }

namespace {

// ---- Slot order ----

// The vtable slot of a virtual member function, read from its pointer-to-member (the
// Itanium C++ ABI: a virtual one holds 1 + the byte offset of its slot) with the this
// adjustment to the interface that holds the slot.
struct Slot {
  // Position in the vtable counted in pointer-sized entries, not bytes, so it can be compared
  // directly with a place in a declaration list.
  std::ptrdiff_t index;
  // Bytes to add to the object pointer before the call. It is 0 when the slot sits in the
  // interface the member was taken from, and the base's offset when a member of a later base is
  // viewed as a member of the derived class.
  std::ptrdiff_t adjust;
  bool operator==(const Slot&) const = default;
};
// Reads the slot without needing an object. With 8-byte pointers, a function in slot 2 is held as
// 1 + 2 x 8 = 17, and (17 - 1) / 8 gives back 2. The low bit marks a virtual function; a
// non-virtual one holds its code address there instead.
template <typename Pmf>
Slot SlotOf(Pmf pmf) {
  struct Rep {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep;
  // Stops the build where a pointer-to-member is not two words, since the copy below would then
  // read the wrong layout.
  static_assert(sizeof(Pmf) == sizeof(Rep));
  // The language has no cast from a pointer-to-member to integers, so the bits are copied.
  std::memcpy(&rep, &pmf, sizeof rep);
  // ASSERT_ macros need a void function, so a non-virtual member only records a failure here and
  // the slot returned afterwards means nothing.
  EXPECT_EQ(rep.ptr & 1, 1) << "not a virtual function";
  return {(rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)), rep.adj};
}

// Adds no overrides, so a call on it lands in the default that FlashAlg64 or one of its bases
// provides.
class TestAlg64 : public FlashAlg64 {
 public:
  using FlashAlg64::FlashAlg64;
};

// The caller must convert to the wanted base first, because that conversion is what moves the
// pointer. Passing the full object's address as it is would give 0 whichever base was meant.
std::ptrdiff_t BaseOffset(FlashAlg64* full, void* base) {
  return static_cast<char*>(base) - reinterpret_cast<char*>(full);
}

// The order of this list is the expectation: entry i must be in slot i. Inserting, removing or
// reordering a virtual function in VNAlgorithm moves the later ones and fails here, as it would
// break callers built against the old table.
TEST(SlotOrder, VNAlgorithm) {
  const std::vector<Slot> slots = {SlotOf(&VNAlgorithm::ProgApiPtrSet), SlotOf(&VNAlgorithm::Initialize),
                                   SlotOf(&VNAlgorithm::GetDevParms),   SlotOf(&VNAlgorithm::GetDevPins),
                                   SlotOf(&VNAlgorithm::AlgoTypeGet),   SlotOf(&VNAlgorithm::APITypeGet),
                                   SlotOf(&VNAlgorithm::PowerUp),       SlotOf(&VNAlgorithm::PowerDown)};
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], (Slot{static_cast<std::ptrdiff_t>(i), 0})) << i;
}

// FlashAlg's own operations follow VNAlgorithm's eight; FlashAlg64 keeps them where they are,
// in its FlashAlg interface.
template <typename C>
std::vector<Slot> FlashSlots() {
  // The casts pick one overload by its full signature, so a changed parameter or return type stops
  // the build instead of shifting a slot unnoticed. The list must stay in slot order, because the
  // caller derives each expected index from the position.
  return {SlotOf(static_cast<int (C::*)()>(&C::IDCheck)),
          SlotOf(static_cast<int (C::*)()>(&C::BlankCheck)),
          SlotOf(static_cast<int (C::*)()>(&C::Erase)),
          SlotOf(static_cast<int (C::*)()>(&C::Program)),
          SlotOf(static_cast<int (C::*)()>(&C::Protect)),
          SlotOf(static_cast<int (C::*)()>(&C::Verify)),
          SlotOf(static_cast<DEVSECTORS* (C::*)()>(&C::GetDevSectors)),
          SlotOf(static_cast<std::uint32_t (C::*)()>(&C::GetNumSectors)),
          SlotOf(static_cast<int (C::*)()>(&C::Read)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Function1)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Function2)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Function3)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Op1)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Op2)),
          SlotOf(static_cast<int (C::*)(void*, int)>(&C::Op3)),
          SlotOf(static_cast<int (C::*)(int)>(&C::EraseBlock)),
          SlotOf(static_cast<int (C::*)(int)>(&C::ProgramBlock)),
          SlotOf(static_cast<int (C::*)(int)>(&C::ProtectBlock))};
}

TEST(SlotOrder, FlashAlgAfterVNAlgorithm) {
  const auto slots = FlashSlots<FlashAlg>();
  // Position 0, IDCheck, is expected in slot 8, and position 17, ProtectBlock, in slot 25.
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], (Slot{static_cast<std::ptrdiff_t>(8 + i), 0})) << i;
  // The first and last of VNAlgorithm's slots, looked up through FlashAlg: deriving must not move
  // them or add an adjustment.
  EXPECT_EQ(SlotOf(&FlashAlg::ProgApiPtrSet), (Slot{0, 0}));
  EXPECT_EQ(SlotOf(&FlashAlg::PowerDown), (Slot{7, 0}));
}

TEST(SlotOrder, FlashAlg64Interfaces) {
  TestAlg64 alg(nullptr, nullptr, nullptr);
  // The offsets are measured on a real object instead of being written as numbers, since they
  // depend on the size of the bases in front. Null arguments are enough because only addresses are
  // used.
  const std::ptrdiff_t flash = BaseOffset(&alg, static_cast<FlashAlg*>(&alg));
  const std::ptrdiff_t a64 = BaseOffset(&alg, static_cast<Alg64*>(&alg));
  ASSERT_EQ(BaseOffset(&alg, static_cast<AlgImagePaging*>(&alg)), 0) << "AlgImagePaging is the first base";
  EXPECT_GT(flash, 0);
  EXPECT_GT(a64, flash);

  // AlgImagePaging: the destructor's two entries, then the image operations, IsSupported and
  // FlashAlg64's ReadSecProt last.
  EXPECT_EQ(SlotOf(&AlgImagePaging::Program), (Slot{2, 0}));
  EXPECT_EQ(SlotOf(&AlgImagePaging::Verify), (Slot{3, 0}));
  EXPECT_EQ(SlotOf(&AlgImagePaging::VerifySecProt), (Slot{4, 0}));
  EXPECT_EQ(SlotOf(&AlgImagePaging::Read), (Slot{5, 0}));
  EXPECT_EQ(SlotOf(&AlgImagePaging::IsSupported), (Slot{6, 0}));
  EXPECT_EQ(SlotOf(&FlashAlg64::IsSupported), (Slot{6, 0}));
  // FlashAlg64 introduces this function itself, so it is appended to the table of the base at
  // offset 0. That is why AlgImagePaging has to be the first base: with another one in front, this
  // slot number would change.
  EXPECT_EQ(SlotOf(&FlashAlg64::ReadSecProt), (Slot{7, 0}));

  // The FlashAlg interface of a FlashAlg64 keeps FlashAlg's slots (checked above); that its
  // slots reach FlashAlg64's defaults is checked by the default tables below, which call
  // through the interfaces.
  EXPECT_EQ(SlotOf(static_cast<void (FlashAlg64::*)()>(&FlashAlg64::Initialize)), (Slot{1, flash}));

  // Alg64: its two operations, then the destructor.
  EXPECT_EQ(SlotOf(static_cast<DEVSECTORGROUPS* (FlashAlg64::*)()>(&FlashAlg64::GetDevSectorGroups)), (Slot{0, a64}));
  // Viewed as members of FlashAlg64 these carry Alg64's offset as their adjustment, while the slot
  // numbers stay those within Alg64's own table.
  EXPECT_EQ(SlotOf(static_cast<DEVPARMS_64* (FlashAlg64::*)()>(&FlashAlg64::GetDevParms64)), (Slot{1, a64}));
}

// ---- Defaults that raise ----

// The lines of a header of the include folder.
std::vector<std::string> HeaderLines(const char* name) {
  // The environment variable wins over the path built in at compile time, so the test can run
  // against sources in another place.
  const char* root = std::getenv("NAND_SOURCE_DIR");
  if (root == nullptr) root = FRAME_SOURCE_ROOT;
  std::vector<std::string> lines;
  // A file that cannot be opened gives an empty list and no error, so callers have to check for
  // that.
  std::ifstream f(std::string(root) + "/include/" + name);
  // Line n of the header ends up at index n - 1.
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// The interfaces the host calls through.
AlgImagePaging& Paging(TestAlg64& a) { return a; }
// Program, Verify and Read exist both with and without an image page argument, in different bases.
// Going through a reference to one interface settles which is meant and makes the call use that
// interface's table.
FlashAlg& Flash(TestAlg64& a) { return a; }

// One row serves two tests: with a host the raise itself is examined, without one the returned
// value is.
struct DefaultCase {
  const char* op;         // the operation as its default is written
  const char* file;       // the raise's file argument
  int result;             // what the caller sees when the raise comes back
  // Takes the object as an argument so that the same table works on an object with or without a
  // host.
  std::function<int(TestAlg64&)> call;
};

// Both tables are built at the first call and then shared. The page info is static too, which lets
// the lambdas use it without a capture and keeps it alive as long as they are.
const std::vector<DefaultCase>& DefaultCases() {
  static ImagePageInfo info;
  static const std::vector<DefaultCase> cases = {
      {"Program(ImagePageInfo&)", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Paging(a).Program(info); }},
      {"Verify(ImagePageInfo&)", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Paging(a).Verify(info); }},
      {"VerifySecProt()", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Paging(a).VerifySecProt(); }},
      {"Read(ImagePageInfo&)", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Paging(a).Read(info); }},
      {"ReadSecProt()", "include\\FlashAlg64", 2, [](TestAlg64& a) { return a.ReadSecProt(); }},
      {"PowerUp()", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).PowerUp(); }},
      {"PowerDown()", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).PowerDown(); }},
      {"IDCheck()", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).IDCheck(); }},
      {"BlankCheck()", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Flash(a).BlankCheck(); }},
      {"Erase()", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Flash(a).Erase(); }},
      {"Protect()", "include\\FlashAlg64", 2, [](TestAlg64& a) { return Flash(a).Protect(); }},
      {"Function1(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Function1(nullptr, 0); }},
      {"Function2(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Function2(nullptr, 0); }},
      {"Function3(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Function3(nullptr, 0); }},
      {"Op1(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Op1(nullptr, 0); }},
      {"Op2(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Op2(nullptr, 0); }},
      {"Op3(void*, int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).Op3(nullptr, 0); }},
      {"EraseBlock(int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).EraseBlock(1); }},
      {"ProgramBlock(int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).ProgramBlock(1); }},
      {"ProtectBlock(int)", "include\\FlashAlg64", 0, [](TestAlg64& a) { return Flash(a).ProtectBlock(1); }},
      // Without arguments these stay FlashAlg's.
      {"Program()", "include\\FlashAlg", 2, [](TestAlg64& a) { return Flash(a).Program(); }},
      {"Verify()", "include\\FlashAlg", 2, [](TestAlg64& a) { return Flash(a).Verify(); }},
      {"Read()", "include\\FlashAlg", 2, [](TestAlg64& a) { return Flash(a).Read(); }},
  };
  return cases;
}

using BaseClassTest = FrameTest;

// Ties each raise to the header text. The host's Call comes back false when the operation raised,
// and the recorded line number is then looked up in the header. The headers therefore have to keep
// each default's head and its raise on two consecutive lines; joining or splitting them fails this
// test.
TEST_F(BaseClassTest, DefaultsRaiseNotSupportedFromTheirOwnLine) {
  DEVPARMS parms = TestParms();
  TestAlg64 alg(&parms, nullptr, nullptr);
  alg.ProgApiPtrSet(&host);
  const auto flash = HeaderLines("FlashAlg.h");
  const auto flash64 = HeaderLines("FlashAlg64.h");
  ASSERT_FALSE(flash.empty());
  ASSERT_FALSE(flash64.empty());
  std::vector<std::string> seen;
  for (const auto& c : DefaultCases()) {
    SCOPED_TRACE(c.op);
    // Without this, an error left by the previous row could pass for this row's.
    host.ClearJobError();
    EXPECT_FALSE(host.Call([&] { c.call(alg); }));
    ASSERT_TRUE(host.JobError().has_value());
    const auto& e = *host.JobError();
    EXPECT_EQ(e.code, 33u);
    EXPECT_EQ(e.file, c.file);
    EXPECT_FALSE(e.has_message);
    // The raise names the default's own line: the line right after the operation's head.
    const auto& lines = std::string(c.file) == "include\\FlashAlg" ? flash : flash64;
    ASSERT_GE(e.line, 2);
    ASSERT_LE(e.line, lines.size());
    // Cuts the parameter list off: "Function1(void*, int)" becomes "Function1".
    const std::string name = std::string(c.op).substr(0, std::string(c.op).find('('));
    // The space in front and the bracket behind keep "Program" from matching ProgramBlock.
    // Overloads are not told apart by this; the file name checked above does that.
    EXPECT_NE(lines[e.line - 2].find(" " + name + "("), std::string::npos) << lines[e.line - 2];
    EXPECT_NE(lines[e.line - 1].find("NotSupportedRaise(__LINE__"), std::string::npos);
  }
}

// ProgApiPtrSet is not called here, so the raise has no host to go to: it writes its text to the
// debug output and returns, and the default goes on to its return value.
TEST_F(BaseClassTest, DefaultsWithoutHostGiveTheirResults) {
  DEVPARMS parms = TestParms();
  TestAlg64 alg(&parms, nullptr, nullptr);
  for (const auto& c : DefaultCases()) {
    SCOPED_TRACE(c.op);
    // The text is expected at the very start of the output, so what earlier rows wrote has to go
    // first.
    ose::sim::debug_clear();
    EXPECT_EQ(c.call(alg), c.result);
    const std::string text = Debug();
    EXPECT_EQ(text.rfind(std::string("Error at ") + c.file + " line ", 0), 0u) << text;
  }
  EXPECT_EQ(host.RaiseCount(), 0);
}

TEST_F(BaseClassTest, FlashAlgDefaults) {
  DEVPARMS parms = TestParms();
  // Derives from FlashAlg directly, so FlashAlg64's overrides are not involved. Inside this test
  // the name hides the helper function Flash. The sector table is just the address of parms under
  // another type, used to recognise the pointer when it comes back.
  struct Flash : FlashAlg {
    using FlashAlg::FlashAlg;
  } alg(&parms, nullptr, reinterpret_cast<DEVSECTORS*>(&parms));
  alg.ProgApiPtrSet(&host);
  // The sector table and count work; PowerUp and the operations raise from "include\FlashAlg".
  EXPECT_EQ(alg.GetDevSectors(), reinterpret_cast<DEVSECTORS*>(&parms));
  EXPECT_EQ(alg.GetNumSectors(), 1024u);
  const std::vector<std::function<int()>> ops = {[&] { return alg.PowerUp(); },     [&] { return alg.PowerDown(); },
                                                 [&] { return alg.IDCheck(); },     [&] { return alg.Erase(); },
                                                 [&] { return alg.BlankCheck(); },  [&] { return alg.Protect(); },
                                                 [&] { return alg.Op2(nullptr, 1); }, [&] { return alg.EraseBlock(0); }};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    host.ClearJobError();
    EXPECT_FALSE(host.Call([&] { ops[i](); })) << i;
    ASSERT_TRUE(host.JobError().has_value());
    EXPECT_EQ(host.JobError()->code, 33u);
    EXPECT_EQ(host.JobError()->file, "include\\FlashAlg");
  }
  // VNAlgorithm's PowerUp and PowerDown do set the supplies, so an empty list shows that
  // FlashAlg's versions replace them and do not run them before raising.
  EXPECT_TRUE(host.CallsOf({"Supply1LevelSet", "Supply2LevelSet", "Supply3LevelSet"}).empty());
  EXPECT_EQ(alg.AlgoTypeGet(), 2u);
  EXPECT_EQ(alg.APITypeGet(), 2u);
}

TEST(IsSupported, OnlyImagePaging) {
  TestAlg64 alg(nullptr, nullptr, nullptr);
  AlgImagePaging& paging = alg;
  // Starts out non-null so that a null afterwards proves the call wrote it.
  void* out = &alg;
  EXPECT_FALSE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_OV, &out));
  EXPECT_EQ(out, nullptr);
  out = &alg;
  EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
  // Even a supported type leaves null in the output, so a caller must go by the return value and
  // not by the pointer.
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
}

// ---- VNAlgorithm ----

class PlainAlg : public VNAlgorithm {
 public:
  using VNAlgorithm::VNAlgorithm;
};

TEST_F(BaseClassTest, ConstructorsSetTypesAndClearHostValues) {
  DEVPARMS parms = TestParms();
  auto* pins = reinterpret_cast<DEVPINS*>(&parms);
  PlainAlg plain(&parms, pins);
  EXPECT_EQ(plain.AlgoTypeGet(), 1u);
  EXPECT_EQ(plain.APITypeGet(), 1u);
  EXPECT_EQ(plain.GetDevParms(), &parms);
  EXPECT_EQ(plain.GetDevPins(), pins);
  for (auto v : plain.m_host_values) EXPECT_EQ(v, 0u);
  EXPECT_EQ(plain.m_progapi_p, nullptr);
  PlainAlg typed(&parms, pins, AlgorithmTypes::ALGO_TYPE_STDNAND, AlgorithmTypes::PROG_API_FLASH);
  EXPECT_EQ(typed.AlgoTypeGet(), 5u);
  EXPECT_EQ(typed.APITypeGet(), 2u);
  // Exactly one line for each of the two objects, so both forms of the constructor log. The check
  // has to stay ahead of the next construction, whose output is not part of it.
  EXPECT_EQ(Debug(), "VNAlgorithm Constructed\nVNAlgorithm Constructed\n");
  TestAlg64 alg(&parms, pins, nullptr);
  EXPECT_EQ(alg.AlgoTypeGet(), 2u);
  EXPECT_EQ(alg.GetDevSectorGroups(), nullptr);
  EXPECT_EQ(alg.GetDevParms64(), nullptr);
}

// The object's own host pointers and the static ones in LM_Phapi are separate state. A plain
// VNAlgorithm fills only its own, while a flash algorithm also registers the host with LM_Phapi
// and gets it initialized.
TEST_F(BaseClassTest, ProgApiPtrSetRegistersOnlyTheFlashInterface) {
  DEVPARMS parms = TestParms();
  PlainAlg plain(&parms, nullptr);
  plain.ProgApiPtrSet(&host);
  EXPECT_EQ(plain.m_progapi_p, &host);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
  EXPECT_FALSE(LM_Phapi::m_initialized);

  TestAlg64 alg(&parms, nullptr, nullptr);
  ASSERT_TRUE(host.Call([&] { alg.ProgApiPtrSet(&host); }));
  EXPECT_EQ(alg.m_progapi_p, &host);
  EXPECT_EQ(alg.m_flash_prog_api_p, &host);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
  EXPECT_TRUE(LM_Phapi::m_initialized);

  // A null host is kept by the object but not registered.
  alg.ProgApiPtrSet(nullptr);
  EXPECT_EQ(alg.m_progapi_p, nullptr);
  // The object and the service layer now disagree: the object has no host, but LM_Phapi still
  // points at the earlier one.
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
}

// Fixes the order of the steps: the pointers are stored before the set-up that can raise, and the
// initialized flag is set only after it. A non-null LM_Phapi::m_flashapi_p therefore does not mean
// the layer is ready.
TEST_F(BaseClassTest, ProgApiPtrSetKeepsTheFlashHostWhenRegistrationRaises) {
  sim::BoardTypeSet(0);  // the service layer's set-up cannot tell the board
  DEVPARMS parms = TestParms();
  TestAlg64 alg(&parms, nullptr, nullptr);
  EXPECT_FALSE(host.Call([&] { alg.ProgApiPtrSet(&host); }));
  EXPECT_EQ(host.JobError()->code, 37u);
  EXPECT_EQ(alg.m_progapi_p, &host);
  EXPECT_EQ(alg.m_flash_prog_api_p, &host);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
  EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST_F(BaseClassTest, InitializeStoresThePortsWhenAHostIsSet) {
  DEVPARMS parms = TestParms();
  PlainAlg alg(&parms, nullptr);
  ose::sim::debug_clear();
  // With no host set this must change nothing and log nothing; the zeros are those left by the
  // constructor.
  alg.Initialize();
  for (auto v : alg.m_host_values) EXPECT_EQ(v, 0u);
  EXPECT_EQ(Debug(), "");

  alg.ProgApiPtrSet(&host);
  alg.Initialize();
  // Three pairs lie one after another, base port at the even index and gang port at the odd one:
  // pair 2 is entries 4 and 5.
  for (int pair = 0; pair < 3; ++pair) {
    EXPECT_EQ(alg.m_host_values[2 * pair], host.BasePortAddrGet());
    EXPECT_EQ(alg.m_host_values[2 * pair + 1], host.GangPortAddrGet());
  }
  EXPECT_EQ(alg.m_cmp_reg_p, host.ComparePortAddrGet());
  EXPECT_EQ(alg.m_mask_reg_p, host.CompareMaskAddrGet());
  EXPECT_EQ(Debug(), "VNAlgorithm Initialized\n");
}

TEST_F(BaseClassTest, PowerUpAndDownSetTheThreeSupplies) {
  DEVPARMS parms = TestParms();
  PlainAlg alg(&parms, nullptr);
  alg.ProgApiPtrSet(&host);
  EXPECT_EQ(alg.PowerUp(), 0);
  EXPECT_EQ(alg.PowerDown(), 0);
  // The whole sequence is compared, so order counts: supplies 1, 2, 3 on the way up and again 1,
  // 2, 3, not reversed, on the way down.
  const std::vector<host::HostCall> want = {
      {"Supply1LevelSet", {330, 1}}, {"Supply2LevelSet", {800, 1}}, {"Supply3LevelSet", {300, 1}},
      {"Supply1LevelSet", {0, 1}},   {"Supply2LevelSet", {0, 1}},   {"Supply3LevelSet", {0, 1}}};
  EXPECT_EQ(host.CallsOf({"Supply1LevelSet", "Supply2LevelSet", "Supply3LevelSet"}), want);
}

// ---- AlgorithmDestruct ----

struct DestructLog {
  int runs = 0;
  std::uint32_t pool_live_in_dtor = 0;
};
// Lives outside the object because the results are read after the object has been destroyed. Each
// round resets it.
DestructLog destruct_log;

class DestructAlg : public FlashAlg64 {
 public:
  // The type is overwritten after the base constructor has set its own, which lets one class pose
  // as any family.
  explicit DestructAlg(std::uint32_t type) : FlashAlg64(nullptr, nullptr, nullptr) { m_algo_type = type; }
  ~DestructAlg() override {
    ++destruct_log.runs;
    // Sampled while the destructor runs, to show whether the object's pool buffer still counts as
    // in use at that moment.
    destruct_log.pool_live_in_dtor = LM_Phapi::pKQCurPtrNum;
  }
};

// The buffer must outlive the destructor; released earlier, the destructor would be working in
// memory that the pool could already hand out.
TEST_F(BaseClassTest, DestructPoolPlacedObjectFreesThePoolAfterItsDestructor) {
  for (std::uint32_t family : {5u, 8u, 9u}) {
    SCOPED_TRACE(family);
    destruct_log = {};
    ose::sim::debug_clear();
    // A second live buffer makes the count go from 2 to 1, which shows that only the object's own
    // buffer is released and not the whole pool.
    void* first = LM_Phapi::AlignedBufGet(16);
    void* buf = LM_Phapi::AlignedBufGet(sizeof(DestructAlg));
    ASSERT_NE(buf, nullptr);
    auto* alg = new (buf) DestructAlg(family | VNAlgorithm::ALGO_TYPE_IN_POOL);
    VNAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(destruct_log.runs, 1);
    // Still 2 inside the destructor: the object's buffer and the first one. The count drops to 1
    // only afterwards.
    EXPECT_EQ(destruct_log.pool_live_in_dtor, 2u);
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, 1u);
    EXPECT_NE(Debug().find("VNAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
    // The freed buffer is handed out again.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), buf);
    LM_Phapi::AlignedBufFree(buf);
    // Leaves the pool as it was found, since the next family again expects exactly two live
    // buffers.
    LM_Phapi::AlignedBufFree(first);
  }
}

// VNAlgorithm's table starts with ProgApiPtrSet and has no destructor entry, so the type number
// decides how an object is destroyed. Families outside the deleting ones are left untouched and
// remain the caller's to free.
TEST_F(BaseClassTest, DestructByFamily) {
  struct Case {
    std::uint32_t type;
    bool deleted;  // the object's deleting destructor ran
  };
  // Family 6 with the pool flag is still deleted as an ordinary heap object, unlike families 5, 8
  // and 9 in the test above. The object here does come from new, so that delete matches.
  const Case cases[] = {{3, true}, {4, true}, {5, true}, {6, true}, {8, true}, {9, true},
                        {6 | VNAlgorithm::ALGO_TYPE_IN_POOL, true}, {0, false}, {1, false},
                        {2, false}, {7, false}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    destruct_log = {};
    ose::sim::debug_clear();
    auto* alg = new DestructAlg(c.type);
    VNAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(destruct_log.runs, c.deleted ? 1 : 0);
    EXPECT_EQ(Debug().find("manual delete"), std::string::npos);
    // The object was left alone, so the test frees it, through a base with a virtual destructor.
    // This raises the run count after it was checked, and the next round clears it.
    if (!c.deleted) delete static_cast<AlgImagePaging*>(alg);
  }
  // A null pointer is accepted; the check is simply that the call returns.
  VNAlgorithm::AlgorithmDestruct(nullptr);
}

}  // namespace
