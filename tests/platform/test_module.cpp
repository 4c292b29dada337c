// A load module with the frame's outer shape only: its configuration block and a main process
// that answers signal 3 with the pointer it was sent and signal 4 with signal 4.
#include <cstddef>
#include <cstring>

#include "ose/ose.h"

namespace {

// 68 header bytes followed by a text area of 4,096 bytes.
struct Block {
  unsigned char b[4164];
};

constexpr char kText[] =
    "OSE_LM_MAIN_NAME=5EED0001\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";

constexpr Block MakeBlock() {
  // Zero-filling also leaves bytes 20 to 23 at zero, where the loader writes the block's address.
  Block k{};
  const unsigned char magic[4] = {0x2B, 0xAD, 0x4A, 0xDA};
  for (int i = 0; i < 4; ++i) k.b[i] = magic[i];
  k.b[6] = 0x10;  // text area of 4096 bytes
  // The terminating zero is not counted. The three lines take 26 + 30 + 24 = 80 bytes, stored high
  // byte first as 00 50.
  constexpr std::size_t len = sizeof kText - 1;
  k.b[10] = static_cast<unsigned char>(len >> 8);
  k.b[11] = static_cast<unsigned char>(len);
  const char title[] = "OSE load module";
  for (std::size_t i = 0; i + 1 < sizeof title; ++i) k.b[36 + i] = static_cast<unsigned char>(title[i]);
  for (std::size_t i = 0; i < len; ++i) k.b[68 + i] = static_cast<unsigned char>(kText[i]);
  return k;
}

int g_inits = 0;
struct Init {
  // The constructor runs while the module is being loaded, so a count of 1 proves that
  // initialisers ran exactly once.
  Init() { ++g_inits; }
} g_init;

}  // namespace

extern "C" {

// The initialiser is a constant expression, so the bytes are already in the file's section. The
// object is not const because the loader writes into it, and the attribute keeps it although
// nothing here refers to it.
__attribute__((section(".lm_config"), used, visibility("default"))) Block lm_configuration = MakeBlock();

__attribute__((visibility("default"))) int test_module_inits() { return g_inits; }

__attribute__((visibility("default"))) void lm_alg_main() {
  static const ose::SIGSELECT any[] = {0};
  for (;;) {
    ose::SIGNAL* s = ose::receive(any);
    ose::PROCESS from = ose::sender(&s);
    void* word1 = nullptr;
    // A signal 4 may carry its number alone; without the size check the copy would read past its
    // end.
    if (ose::sigsize(&s) >= ose::SignalPointerOffset + sizeof(void*))
      std::memcpy(&word1, reinterpret_cast<char*>(s) + ose::SignalPointerOffset, sizeof word1);
    const ose::SIGSELECT no = s->sig_no;
    ose::free_buf(&s);
    // A null pointer gets no answer, which is what the loader's timeout test relies on.
    if (no == 3 && word1 != nullptr) {
      ose::SIGNAL* a = ose::alloc(static_cast<ose::OSBUFSIZE>(ose::SignalPointerOffset + sizeof(void*)), 3);
      std::memcpy(reinterpret_cast<char*>(a) + ose::SignalPointerOffset, &word1, sizeof word1);
      ose::send(&a, from);
    } else if (no == 4) {
      ose::SIGNAL* a = ose::alloc(4, 4);
      ose::send(&a, from);
    }
  }
}
}
