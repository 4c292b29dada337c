// The load module's main process and its configuration and identification blocks.
#include "frame/LM_Main.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "frame/VNAlgorithm.h"
#include "host/ProgAPI.h"
#include "ose/ose.h"

namespace {

// ---- Configuration block ----

constexpr const char kConfigTitle[] = "OSE load module";

// One line per setting, in the loader's order.
constexpr const char kConfigText[] =
    "OSE_LM_IDENTITY=4E414E44\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=4E414E44\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";

constexpr bool TextHoldsIdentity() {
  // Both the identity and the main process's name are LM_IDENTITY.
  constexpr std::string_view text(kConfigText);
  constexpr std::string_view id(LM_IDENTITY);
  constexpr std::string_view k1("OSE_LM_IDENTITY="), k2("OSE_LM_MAIN_NAME=");
  return text.find(k1) != text.npos && text.substr(text.find(k1) + k1.size(), id.size()) == id &&
         text.find(k2) != text.npos && text.substr(text.find(k2) + k2.size(), id.size()) == id;
}
static_assert(TextHoldsIdentity());
static_assert(sizeof kConfigText - 1 <= LM_CONFIG_TEXT_CAPACITY);
static_assert(sizeof kConfigTitle <= LM_CONFIG_TITLE_SIZE);

template <std::size_t N>
constexpr void PutBE32(unsigned char (&b)[N], std::size_t off, std::uint32_t v) {
  b[off] = static_cast<unsigned char>(v >> 24);
  b[off + 1] = static_cast<unsigned char>(v >> 16);
  b[off + 2] = static_cast<unsigned char>(v >> 8);
  b[off + 3] = static_cast<unsigned char>(v);
}

template <std::size_t N>
constexpr void PutText(unsigned char (&b)[N], std::size_t off, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) b[off + i] = static_cast<unsigned char>(text[i]);
}

constexpr LmConfigBlock MakeConfigBlock() {
  LmConfigBlock blk{};
  PutBE32(blk.bytes, LM_CONFIG_OFF_MAGIC, LM_CONFIG_MAGIC);
  PutBE32(blk.bytes, LM_CONFIG_OFF_CAPACITY, static_cast<std::uint32_t>(LM_CONFIG_TEXT_CAPACITY));
  PutBE32(blk.bytes, LM_CONFIG_OFF_TEXT_LEN, static_cast<std::uint32_t>(sizeof kConfigText - 1));
  // Offset 20 stays 0 in the file: the loader writes the block's load address there.
  PutText(blk.bytes, LM_CONFIG_OFF_TITLE, kConfigTitle);
  PutText(blk.bytes, LM_CONFIG_OFF_TEXT, kConfigText);
  return blk;
}

// ---- Identification block ----

#if defined(__clang__)
constexpr const char kCompiler[] = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char kCompiler[] = "GCC " __VERSION__;
#else
constexpr const char kCompiler[] = "C++";
#endif

// The build date as the host shows it: "December 31 2026 09:45:12" (the compiler gives
// "Dec 31 2026" and "09:45:12").
struct BuildDate {
  char text[40] = {};
};

constexpr BuildDate MakeBuildDate() {
  constexpr std::string_view date(__DATE__);
  constexpr std::string_view time(__TIME__);
  constexpr const char* kMonths[12][2] = {{"Jan", "January"}, {"Feb", "February"}, {"Mar", "March"},
                                          {"Apr", "April"},   {"May", "May"},      {"Jun", "June"},
                                          {"Jul", "July"},    {"Aug", "August"},   {"Sep", "September"},
                                          {"Oct", "October"}, {"Nov", "November"}, {"Dec", "December"}};
  BuildDate out;
  std::size_t n = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) out.text[n++] = c;
  };
  for (const auto& m : kMonths) {
    if (date.substr(0, 3) == m[0]) put(m[1]);
  }
  put(" ");
  put(date[4] == ' ' ? date.substr(5, 1) : date.substr(4, 2));
  put(" ");
  put(date.substr(7, 4));
  put(" ");
  put(time.substr(0, 8));
  return out;
}

constexpr const char kSignatureTitle[] = "Ortwell Corporation Algorithm";

constexpr AlgoSignatureBlock MakeSignatureBlock() {
  AlgoSignatureBlock blk{};
  PutText(blk.bytes, 0, kSignatureTitle);
  std::size_t off = ALGO_SIGNATURE_TITLE_SIZE;
  auto put = [&](std::string_view s) {
    PutText(blk.bytes, off, s);
    off += s.size();
  };
  constexpr BuildDate date = MakeBuildDate();
  put("OS=OSE 4.3.1\n");
  put("Compiler=");
  put(kCompiler);
  put("\nBuilddate=");
  put(date.text);
  put("\nEncryption=1\n");
  put(ALGO_SIGNATURE_KEY);
  // The module's digest is written over these digits after linking.
  for (std::size_t i = 0; i < ALGO_SIGNATURE_DIGITS; ++i) put("0");
  return blk;
}

}  // namespace

extern "C" {

// Writable: the loader writes offset 20 after loading.
__attribute__((section(".lm_config"), used)) constinit LmConfigBlock lm_configuration =
    MakeConfigBlock();

__attribute__((section(".algo_signature"), used)) constinit const AlgoSignatureBlock
    algo_signature = MakeSignatureBlock();
}

// The rest of the identification block behind the named object (this file is compiled with
// its definitions kept in source order).
__attribute__((section(".algo_signature"), used)) constinit const unsigned char algo_signature_tail
    [ALGO_SIGNATURE_SECTION_SIZE - ALGO_SIGNATURE_OBJECT_SIZE] = {};

// ---- Main process ----

namespace {

// Pointer word 1 of a signal.
void* SignalPointerGet(ose::SIGNAL* sig) {
  void* p = nullptr;
  std::memcpy(&p, reinterpret_cast<unsigned char*>(sig) + ose::SignalPointerOffset, sizeof p);
  return p;
}

void SignalPointerPut(ose::SIGNAL* sig, void* p) {
  std::memcpy(reinterpret_cast<unsigned char*>(sig) + ose::SignalPointerOffset, &p, sizeof p);
}

constexpr ose::OSBUFSIZE kPointerSignalSize = static_cast<ose::OSBUFSIZE>(ose::SignalPointerOffset + sizeof(void*));

// The host raises by throwing; an error raised in a call the main process makes (the host's
// registration with the service layer, the object's destruction) has been recorded by the
// host as the job's error and must not end the process.
template <typename F>
void HostGuarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ose::dbgprintf("LmAlgInit():  Error raised during handshake: %s\n", e.what());
  } catch (...) {
    ose::dbgprintf("LmAlgInit():  Error raised during handshake\n");
  }
}

}  // namespace

void LmAlgInit() {
  VNAlgorithm* alg = nullptr;
  HostGuarded([&] { alg = AlgoCreate(); });

  if (alg == nullptr) {
    ose::dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
  } else {
    static const ose::SIGSELECT kProgApiSel[] = {1, LM_SIG_PROGAPI};
    for (;;) {
      ose::SIGNAL* sig = ose::receive(kProgApiSel);
      if (ose::sigsize(&sig) < kPointerSignalSize) {
        // Too short to carry the host pointer: not a handshake.
        ose::dbgprintf("LmAlgInit(): Received unknown signal\n");
        ose::free_buf(&sig);
        continue;
      }
      ose::dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
      auto* api = static_cast<ProgAPI*>(SignalPointerGet(sig));
      HostGuarded([&] { alg->ProgApiPtrSet(api); });

      ose::SIGNAL* reply = ose::alloc(kPointerSignalSize, LM_SIG_PROGAPI);
      SignalPointerPut(reply, alg);
      ose::send(&reply, ose::sender(&sig));
      ose::dbgprintf("LmAlgInit():  Sent ptr to VNAlgorithm.\n");
      ose::free_buf(&sig);
      break;
    }
  }

  static const ose::SIGSELECT kAnySel[] = {0};
  for (;;) {
    ose::SIGNAL* sig = ose::receive(kAnySel);
    if (sig->sig_no == LM_SIG_DESTRUCT) {
      if (alg != nullptr) {
        VNAlgorithm* gone = alg;
        alg = nullptr;
        HostGuarded([&] { VNAlgorithm::AlgorithmDestruct(gone); });
      }
      ose::SIGNAL* reply = ose::alloc(sizeof(ose::SIGSELECT), LM_SIG_DESTRUCT);
      ose::send(&reply, ose::sender(&sig));
    } else {
      ose::dbgprintf("LmAlgInit(): Received unknown signal\n");
    }
    ose::free_buf(&sig);
  }
}

void lm_alg_main() { LmAlgInit(); }
