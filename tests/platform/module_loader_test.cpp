// Loading a module: the configuration block's address word, its settings, the main process,
// the start and end handshakes, and the raw section bytes of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/sim_host.h"
#include "ose/ose_sim.h"

namespace {

using host::ModuleLoader;

TEST(ModuleLoaderTest, WritesTheBlockAddressAndReadsTheSettings) {
  // The section read straight from the file is the baseline for the loaded block. Bytes 20 to 23
  // are zero on disk and hold the block's own address after loading, so comparing the two shows
  // exactly what the loader may change.
  const std::vector<std::uint8_t> file = ModuleLoader::ReadSection(TEST_MODULE_PATH, ".lm_config");
  ASSERT_EQ(file.size(), ModuleLoader::kConfigBlockSize);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 20, file.begin() + 24), (std::vector<std::uint8_t>{0, 0, 0, 0}));

  ModuleLoader loader(TEST_MODULE_PATH);
  auto inits = reinterpret_cast<int (*)()>(loader.Symbol("test_module_inits"));
  ASSERT_NE(inits, nullptr);
  EXPECT_EQ(inits(), 1);  // static initialisers ran at load

  const std::uint8_t* block = loader.ConfigBlock();
  // Only the low 32 bits of the address fit the field, stored with the most significant byte
  // first. An address ending in 0x12345678 gives 12 34 56 78 at bytes 20 to 23.
  const auto addr = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
  EXPECT_EQ(block[20], addr >> 24);
  EXPECT_EQ(block[21], (addr >> 16) & 0xFF);
  EXPECT_EQ(block[22], (addr >> 8) & 0xFF);
  EXPECT_EQ(block[23], addr & 0xFF);
  // Everything else is the file's bytes.
  EXPECT_EQ(std::memcmp(block, file.data(), 20), 0);
  EXPECT_EQ(std::memcmp(block + 24, file.data() + 24, file.size() - 24), 0);

  EXPECT_EQ(loader.Config().main_name, "5EED0001");
  EXPECT_EQ(loader.Config().main_stack, 0x1000u);
  EXPECT_EQ(loader.Config().main_priority, 20);
}

TEST(ModuleLoaderTest, StartsTheMainProcessAndHandshakes) {
  // Taken before the loader exists, so the last comparison covers the signals of the start and of
  // both handshakes.
  const std::size_t signals_before = ose::sim::outstanding_signals();
  host::SimHost sim_host;
  ModuleLoader loader(TEST_MODULE_PATH);
  loader.Start();
  auto info = ose::sim::process_info(loader.MainProcess());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "5EED0001");
  EXPECT_EQ(info->stack_size, 0x1000u);
  // The simulated stack size is kept as configured, while the real thread gets at least a minimum,
  // since 0x1000 bytes may be too few for host code.
  EXPECT_GE(info->thread_stack, ose::sim::kMinThreadStack);
  EXPECT_EQ(info->priority, 20);

  // The test module answers with the pointer it received.
  EXPECT_EQ(loader.Handshake(&sim_host), static_cast<void*>(static_cast<ProgAPI*>(&sim_host)));
  EXPECT_TRUE(loader.Teardown());
  // The record of the ended process can still be looked up; its running flag is what changes.
  EXPECT_FALSE(ose::sim::process_info(info ? loader.MainProcess() : 0)->running);
  EXPECT_EQ(ose::sim::outstanding_signals(), signals_before);
}

TEST(ModuleLoaderTest, HandshakeWithoutAnswerTimesOut) {
  ModuleLoader loader(TEST_MODULE_PATH);
  loader.Start();
  // The module's loop sends no reply to a null pointer, so the wait can end only through the limit
  // of 50. The process goes on receiving, which is why Teardown must still succeed.
  EXPECT_EQ(loader.Handshake(nullptr, 50), nullptr);  // the test module ignores a null interface
  EXPECT_TRUE(loader.Teardown());
}

TEST(ModuleLoaderTest, BadFilesFailWithTheirName) {
  struct Case {
    const char* path;
    const char* text;
  };
  // The second file exists but lacks the configuration symbol, so its message must name that
  // cause, not just a failed open.
  const Case cases[] = {{"/nonexistent/module.so", "/nonexistent/module.so"},
                        {PLATFORM_LIB_PATH, "has no lm_configuration"}};
  for (const auto& c : cases) {
    try {
      ModuleLoader loader(c.path);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ModuleLoader::ReadSection(TEST_MODULE_PATH, ".algo_signature"), std::runtime_error);
  // A readable file that is plain text, not an object file, must be refused as well.
  EXPECT_THROW(ModuleLoader::ReadSection("/proc/self/status", ".lm_config"), std::runtime_error);
}

}  // namespace
