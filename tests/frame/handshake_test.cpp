// The load module end to end: the host loads the module file, starts its main process and
// runs the handshake and teardown through the OS stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "board/sim_board.h"
#include "frame/VNAlgorithm.h"
#include "host/module_loader.h"
#include "host/sim_host.h"
#include "include/FlashAlg.h"
#include "ose/ose_sim.h"

namespace {

constexpr ose::OSBUFSIZE kPointerSignal = static_cast<ose::OSBUFSIZE>(ose::SignalPointerOffset + sizeof(void*));

// A module file to load, and the debug line its algorithm's destructor writes.
struct ModuleUnderTest {
  const char* path;
  const char* dtor_line;
};
const ModuleUnderTest kTestModule{FRAME_TEST_MODULE, "FrameTestAlg dtor\n"};
const ModuleUnderTest kProductModule{NANDALG_MODULE, "StdNand dtor\n"};
void PrintTo(const ModuleUnderTest& module, std::ostream* os) { *os << module.path; }

class HandshakeTest : public ::testing::Test {
 protected:
  explicit HandshakeTest(const ModuleUnderTest& module = kTestModule) : module_(module) {}
  void SetUp() override {
    sim::BoardReset();
    ose::sim::debug_clear();
    loader = std::make_unique<host::ModuleLoader>(module_.path);
  }
  void TearDown() override { loader.reset(); }

  // Starts the main process; the test module's creation can be steered (0 creates normally).
  void Start(int create_mode = 0) {
    if (create_mode != 0) *static_cast<int*>(loader->Symbol("frame_test_create_mode")) = create_mode;
    loader->Start();
  }
  // Destructor runs of the algorithm object, as the debug channel shows them.
  int Destroyed() const { return static_cast<int>(Count(DebugWith(module_.dtor_line), module_.dtor_line)); }
  // Live buffers of the module's aligned pool.
  unsigned PoolLive() const { return *static_cast<std::uint32_t*>(loader->Symbol("_ZN8LM_Phapi12pKQCurPtrNumE")); }

  void Send(ose::SIGSELECT no, ose::OSBUFSIZE size = sizeof(ose::SIGSELECT), void* pointer = nullptr) {
    ose::SIGNAL* s = ose::alloc(size, no);
    if (size >= kPointerSignal) std::memcpy(reinterpret_cast<char*>(s) + ose::SignalPointerOffset, &pointer, sizeof pointer);
    ose::send(&s, loader->MainProcess());
  }
  // The next answer of the main process: its number, and its pointer word when it has one;
  // 0 when none came.
  ose::SIGSELECT Answer(void** pointer = nullptr, ose::OSTIME ms = 5000) {
    static const ose::SIGSELECT any[] = {0};
    ose::SIGNAL* r = ose::sim::receive_w_tmo(ms, any);
    if (r == nullptr) return 0;
    EXPECT_EQ(ose::sender(&r), loader->MainProcess());
    const ose::SIGSELECT no = r->sig_no;
    const ose::OSBUFSIZE size = ose::sigsize(&r);
    EXPECT_EQ(size, no == 3 ? kPointerSignal : sizeof(ose::SIGSELECT)) << "answer " << no;
    if (pointer != nullptr && ose::sigsize(&r) >= kPointerSignal)
      std::memcpy(pointer, reinterpret_cast<char*>(r) + ose::SignalPointerOffset, sizeof *pointer);
    ose::free_buf(&r);
    return no;
  }
  static std::string Debug() { return ose::sim::debug_text(); }
  // The debug channel once it holds `what` (the main process writes some lines after it
  // answered).
  static std::string DebugWith(const std::string& what) {
    for (int i = 0; i < 1000 && Debug().find(what) == std::string::npos; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Debug();
  }
  // Whether the signal buffers in use come back to `n` (the main process frees a received
  // signal right after it answered it).
  static bool SignalsSettleTo(std::size_t n) {
    for (int i = 0; i < 1000 && ose::sim::outstanding_signals() != n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ose::sim::outstanding_signals() == n;
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  ModuleUnderTest module_;
  host::SimHost host;
  std::unique_ptr<host::ModuleLoader> loader;
};

// The signal protocol, on the test module and on the product module with its StdNand.
class SignalTest : public HandshakeTest, public ::testing::WithParamInterface<ModuleUnderTest> {
 protected:
  SignalTest() : HandshakeTest(GetParam()) {}
};

TEST_F(HandshakeTest, HostGetsTheAlgorithmAndCallsIt) {
  Start();
  const auto info = ose::sim::process_info(loader->MainProcess());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, "4E414E44");
  EXPECT_EQ(info->stack_size, 0x1000u);
  EXPECT_EQ(info->priority, 20);

  auto* alg = static_cast<VNAlgorithm*>(loader->Handshake(&host));
  ASSERT_NE(alg, nullptr);
  EXPECT_EQ(DebugWith("Sent ptr"),
            "VNAlgorithm Constructed\n"
            "LmAlgInit():  Received ptr to ProgAPI\n"
            "LmAlgInit():  Sent ptr to VNAlgorithm.\n");
  EXPECT_EQ(PoolLive(), 1u);

  // The host's calls, through the interfaces it was handed.
  EXPECT_EQ(alg->AlgoTypeGet(), 5u | 0x80000000u);
  EXPECT_EQ(alg->APITypeGet(), 2u);
  ASSERT_NE(alg->GetDevParms(), nullptr);
  EXPECT_EQ(alg->GetDevParms()->maker_id, 0x98);
  auto* flash = static_cast<FlashAlg*>(alg);
  EXPECT_EQ(flash->GetNumSectors(), 1024u);
  EXPECT_FALSE(host.Call([&] { flash->Erase(); }));
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 33u);
  EXPECT_EQ(host.JobError()->file, "include\\FlashAlg64");

  EXPECT_TRUE(loader->Teardown());
}

TEST_P(SignalTest, SignalFourBeforeThreeWaits) {
  Start();
  Send(4);
  Send(3, kPointerSignal, &host);
  void* alg = nullptr;
  EXPECT_EQ(Answer(&alg), 3u);
  EXPECT_NE(alg, nullptr);
  EXPECT_EQ(Answer(), 4u);
  EXPECT_EQ(Destroyed(), 1);
  EXPECT_EQ(PoolLive(), 0u);
}

TEST_P(SignalTest, TwoSignalsFourDestroyOnce) {
  const std::size_t outstanding = ose::sim::outstanding_signals();
  Start();
  ASSERT_NE(loader->Handshake(&host), nullptr);
  Send(4);
  Send(4);
  EXPECT_EQ(Answer(), 4u);
  EXPECT_EQ(Answer(), 4u);
  EXPECT_EQ(Destroyed(), 1);
  EXPECT_NE(Debug().find("VNAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
  EXPECT_TRUE(SignalsSettleTo(outstanding)) << ose::sim::outstanding_signals();
}

TEST_P(SignalTest, OtherSignalsOnlyGiveADebugLine) {
  const std::size_t outstanding = ose::sim::outstanding_signals();
  Start();
  ASSERT_NE(loader->Handshake(&host), nullptr);
  Send(7);
  Send(3, kPointerSignal, &host);  // a second handshake creates nothing
  Send(4);
  EXPECT_EQ(Answer(), 4u) << "nothing answers signals 7 and 3";
  EXPECT_EQ(Count(Debug(), "LmAlgInit(): Received unknown signal\n"), 2u);
  EXPECT_EQ(Count(Debug(), "VNAlgorithm Constructed\n"), 1u);
  EXPECT_TRUE(SignalsSettleTo(outstanding)) << ose::sim::outstanding_signals();
}

TEST_F(HandshakeTest, FailedCreationNeverAnswersSignalThree) {
  Start(1);
  Send(3, kPointerSignal, &host);
  Send(4);
  EXPECT_EQ(Answer(), 4u);
  EXPECT_EQ(Debug(),
            "LmAlgInit():  Unable to create algorithm.\n"
            "LmAlgInit(): Received unknown signal\n");
  EXPECT_EQ(Answer(nullptr, 200), 0u);
}

TEST_F(HandshakeTest, RaiseDuringConstructionGivesUpCleanly) {
  Start(2);
  Send(4);
  EXPECT_EQ(Answer(), 4u);
  const std::string text = Debug();
  EXPECT_NE(text.find("Error at frame_test line "), std::string::npos) << text;
  EXPECT_NE(text.find(": construction refused\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos) << text;
  // The partial object was destroyed and its pool buffer given back.
  EXPECT_EQ(Destroyed(), 1);
  EXPECT_EQ(PoolLive(), 0u);
}

TEST_P(SignalTest, ShortSignalThreeIsNotAHandshake) {
  Start();
  Send(3, 8);  // room for a 32-bit word only
  Send(3, kPointerSignal, &host);
  void* alg = nullptr;
  EXPECT_EQ(Answer(&alg), 3u);
  EXPECT_NE(alg, nullptr);
  EXPECT_EQ(Count(Debug(), "LmAlgInit(): Received unknown signal\n"), 1u);
  EXPECT_LT(Debug().find("Received unknown signal"), Debug().find("Received ptr to ProgAPI"));
  EXPECT_TRUE(loader->Teardown());
}

TEST_F(HandshakeTest, RaiseWhileRegisteringTheHostKeepsTheProcess) {
  sim::BoardTypeSet(0);
  Start();
  // The service layer's set-up cannot tell the board and raises through the host; the
  // error is the host's, the handshake is still answered.
  EXPECT_NE(loader->Handshake(&host), nullptr);
  ASSERT_TRUE(host.LastRaise().has_value());
  EXPECT_EQ(host.LastRaise()->code, 37u);
  // The main process's debug line names the error it caught.
  const std::string text = DebugWith("Error raised during handshake");
  EXPECT_NE(text.find("LmAlgInit():  Error raised during handshake: error 37 at ..\\LM_Phapi line "), std::string::npos)
      << text;
  EXPECT_NE(text.find(": unable to determine Controller Board type\n"), std::string::npos) << text;
  EXPECT_TRUE(loader->Teardown());
}

INSTANTIATE_TEST_SUITE_P(Modules, SignalTest, ::testing::Values(kTestModule, kProductModule),
                         [](const ::testing::TestParamInfo<ModuleUnderTest>& info) {
                           return std::string(info.param.path == kTestModule.path ? "TestModule" : "ProductModule");
                         });

// The product module: the same start-up, handshake and teardown with its own algorithm.
// Starts the product module's main process and hands it the host; the algorithm it answers.
VNAlgorithm* StartProductModule(host::ModuleLoader& loader, host::SimHost& host) {
  ose::sim::debug_clear();
  loader.Start();
  return static_cast<VNAlgorithm*>(loader.Handshake(&host));
}

TEST(ProductModule, HandshakeAndTeardown) {
  sim::BoardReset();
  host::SimHost host;
  host::ModuleLoader loader(NANDALG_MODULE);
  auto* alg = StartProductModule(loader, host);
  ASSERT_NE(alg, nullptr) << ose::sim::debug_text();
  EXPECT_EQ(alg->AlgoTypeGet() & 0xFFFFu, 5u);
  EXPECT_EQ(alg->m_algo_type & VNAlgorithm::ALGO_TYPE_IN_POOL, VNAlgorithm::ALGO_TYPE_IN_POOL);
  EXPECT_EQ(alg->APITypeGet(), 2u);
  EXPECT_TRUE(loader.Teardown());
  EXPECT_NE(ose::sim::debug_text().find("VNAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
}

// A board whose type cannot be told: the raise at the host's registration does not leave the
// algorithm without its host, so the host's next call ends with the same error.
TEST(ProductModule, UnknownBoardEndsTheFirstCallWithItsError) {
  sim::BoardReset();
  sim::BoardTypeSet(0);
  host::SimHost host;
  host::ModuleLoader loader(NANDALG_MODULE);
  auto* alg = StartProductModule(loader, host);
  ASSERT_NE(alg, nullptr) << ose::sim::debug_text();
  ASSERT_TRUE(host.LastRaise().has_value());
  EXPECT_EQ(host.LastRaise()->code, 37u);
  EXPECT_EQ(static_cast<FlashAlg*>(alg)->m_flash_prog_api_p, &host);
  EXPECT_FALSE(host.Call([&] { alg->Initialize(); }));
  ASSERT_TRUE(host.JobError().has_value());
  EXPECT_EQ(host.JobError()->code, 37u);
  EXPECT_EQ(host.JobError()->message, "unable to determine Controller Board type");
  EXPECT_TRUE(loader.Teardown());
  sim::BoardReset();
}

}  // namespace
