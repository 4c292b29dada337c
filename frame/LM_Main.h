// The load module's main process and the two blocks of the module file that the OS loader
// and the host read: the configuration block (section ".lm_config") and the identification
// block (section ".algo_signature"). No code of the module reads either block.
#pragma once

#include <cstddef>
#include <cstdint>

class VNAlgorithm;

// Builds the module's one algorithm object; null when that fails. Defined with the device.
VNAlgorithm* AlgoCreate();

// Creation, handshake (signal 3) and the service loop (signal 4); never returns.
[[noreturn]] void LmAlgInit();

// Handshake signal numbers.
inline constexpr std::uint32_t LM_SIG_PROGAPI = 3;   // host -> module: ProgAPI*; answer: VNAlgorithm*
inline constexpr std::uint32_t LM_SIG_DESTRUCT = 4;  // destroy the object; answered alone

// Configuration block layout (big-endian words).
inline constexpr std::size_t LM_CONFIG_SIZE = 4164;
inline constexpr std::uint32_t LM_CONFIG_MAGIC = 0x2BAD4ADA;
inline constexpr std::size_t LM_CONFIG_TEXT_CAPACITY = 4096;
inline constexpr std::size_t LM_CONFIG_OFF_MAGIC = 0;
inline constexpr std::size_t LM_CONFIG_OFF_CAPACITY = 4;
inline constexpr std::size_t LM_CONFIG_OFF_TEXT_LEN = 8;
inline constexpr std::size_t LM_CONFIG_OFF_SELF = 20;  // the block's load address; 0 in the file
inline constexpr std::size_t LM_CONFIG_OFF_TITLE = 36;
inline constexpr std::size_t LM_CONFIG_TITLE_SIZE = 32;
inline constexpr std::size_t LM_CONFIG_OFF_TEXT = 68;
// The module's identity: the main process is named after it.
inline constexpr const char LM_IDENTITY[] = "4E414E44";

// Identification block layout.
inline constexpr std::size_t ALGO_SIGNATURE_SECTION_SIZE = 1052;
inline constexpr std::size_t ALGO_SIGNATURE_OBJECT_SIZE = 1040;
inline constexpr std::size_t ALGO_SIGNATURE_TITLE_SIZE = 40;
inline constexpr std::size_t ALGO_SIGNATURE_DIGITS = 58;
inline constexpr const char ALGO_SIGNATURE_KEY[] = "Signature=";

extern "C" {
// The main process's entry point, named in the configuration block's loader contract.
__attribute__((visibility("default"))) void lm_alg_main();
struct LmConfigBlock {
  unsigned char bytes[LM_CONFIG_SIZE];
};
struct AlgoSignatureBlock {
  unsigned char bytes[ALGO_SIGNATURE_OBJECT_SIZE];
};
__attribute__((visibility("default"))) extern LmConfigBlock lm_configuration;
__attribute__((visibility("default"))) extern const AlgoSignatureBlock algo_signature;
}
