// Loads the algorithm module the way the programmer's loader does: maps the shared object,
// writes the configuration block's load address, starts the main process the block names,
// and runs the host's side of the start-up handshake and of the teardown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ose/ose.h"

class ProgAPI;

namespace host {

// Settings of the module's configuration block.
struct ModuleConfig {
  std::string text;            // the configuration text as stored
  std::string main_name;       // OSE_LM_MAIN_NAME
  std::uint32_t main_stack = 0;  // OSE_LM_MAIN_STACK_SIZE
  int main_priority = 0;       // OSE_LM_MAIN_PRIORITY
};

class ModuleLoader {
 public:
  static constexpr std::size_t kConfigBlockSize = 4164;
  static constexpr std::size_t kConfigAddrOffset = 20;
  static constexpr std::size_t kConfigTextOffset = 68;
  static constexpr std::size_t kConfigTextCapacity = 4096;
  static constexpr std::size_t kSignatureBlockSize = 1052;

  // Loads the module (static initialisers run here), writes the configuration block's
  // address into it and reads its settings. Throws std::runtime_error when the file can't be
  // loaded or lacks lm_configuration / lm_alg_main, or the block is malformed.
  explicit ModuleLoader(const std::string& path);
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;
  // Ends the main process (when still running) and unloads the module.
  ~ModuleLoader();

  const ModuleConfig& Config() const { return config_; }
  // The configuration block as loaded (its address word written), 4,164 bytes.
  const std::uint8_t* ConfigBlock() const { return config_block_; }
  void* Symbol(const char* name) const;

  // Starts lm_alg_main as the module's main process.
  void Start();
  ose::PROCESS MainProcess() const { return main_; }
  // Signal 3 with the host interface; returns the algorithm object (the VNAlgorithm pointer
  // of the answer) or null when no answer came within `timeout_ms`.
  void* Handshake(ProgAPI* api, ose::OSTIME timeout_ms = 10000);
  // Signal 4, waits for its answer, ends the main process and unloads the module. Returns
  // whether the answer came within `timeout_ms`.
  bool Teardown(ose::OSTIME timeout_ms = 10000);

  // Raw bytes of an ELF section of the module file (".lm_config", ".algo_signature").
  // Throws std::runtime_error when the file is not a 64-bit ELF or has no such section.
  static std::vector<std::uint8_t> ReadSection(const std::string& path, const std::string& section);

 private:
  void Unload();

  std::string path_;
  void* handle_ = nullptr;
  std::uint8_t* config_block_ = nullptr;
  ModuleConfig config_;
  ose::PROCESS main_ = 0;
  bool started_ = false;
};

}  // namespace host
