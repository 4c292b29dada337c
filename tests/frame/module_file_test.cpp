// The module file: its configuration and identification blocks byte for byte, and the
// signature that the build writes into it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "module_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBE32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void PutText(Bytes& b, std::size_t off, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<std::uint8_t>(s[i]);
}

// The configuration block as the loader expects it, built from its layout.
Bytes ExpectedConfigBlock() {
  const std::string text =
      "OSE_LM_IDENTITY=4E414E44\n"
      "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
      "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
      "OSE_LM_POOL_SIZE=0x8000\n"
      "OSE_LM_SUPERVISOR_MODE=YES\n"
      "OSE_LM_MAIN_NAME=4E414E44\n"
      "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
      "OSE_LM_MAIN_PRIORITY=20\n";
  Bytes b(4164, 0);
  PutBE32(b, 0, 0x2BAD4ADA);
  PutBE32(b, 4, 4096);
  PutBE32(b, 8, 270);
  EXPECT_EQ(text.size(), 270u);
  // Offset 20, the block's own address, is 0 in the file.
  PutText(b, 36, "OSE load module");
  PutText(b, 68, text);
  return b;
}

// The module files of this build: the product module and the frame's test module.
std::vector<std::string> ModuleFiles() { return {NANDALG_MODULE, FRAME_TEST_MODULE}; }

TEST(ModuleFile, ConfigurationBlockByteForByte) {
  const Bytes want = ExpectedConfigBlock();
  for (const auto& path : ModuleFiles()) {
    SCOPED_TRACE(path);
    const auto elf = module_image::ElfFile::Load(path);
    const module_image::Section* s = elf.Find(".lm_config");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(elf.Bytes(*s), want);
    EXPECT_NE(s->flags & 1u, 0u) << "the loader writes into the block";
    std::uint64_t value = 0, size = 0;
    ASSERT_TRUE(elf.DynamicSymbol("lm_configuration", value, size));
    EXPECT_EQ(value, s->addr);
    EXPECT_EQ(size, 4164u);
    EXPECT_TRUE(elf.DynamicSymbol("lm_alg_main", value, size));
  }
}

bool AllOf(const std::string& s, const char* chars) { return !s.empty() && s.find_first_not_of(chars) == std::string::npos; }

// "Builddate": the month written out, the day, the four-digit year, hours:minutes:seconds.
bool BuildDateValid(const std::string& v) {
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  std::istringstream in(v);
  std::string month, day, year, time, rest;
  in >> month >> day >> year >> time;
  if (in >> rest) return false;
  if (month + " " + day + " " + year + " " + time != v) return false;  // single blanks
  bool known = false;
  for (const char* m : kMonths) known = known || month == m;
  const int d = AllOf(day, "0123456789") && day.size() <= 2 && day[0] != '0' ? std::stoi(day) : 0;
  return known && d >= 1 && d <= 31 && year.size() == 4 && AllOf(year, "0123456789") && time.size() == 8 &&
         time[2] == ':' && time[5] == ':' && AllOf(time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2), "0123456789");
}

// The identification text: its five lines in order, the last without a line feed.
bool IdentificationTextValid(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  if (lines.size() != 5 || text.back() == '\n') return false;
  auto value = [&](std::size_t i, const std::string& key) -> std::string {
    return lines[i].rfind(key + "=", 0) == 0 ? lines[i].substr(key.size() + 1) : std::string("\x01");
  };
  const std::string sig = value(4, "Signature");
  return value(0, "OS") == "OSE 4.3.1" && !value(1, "Compiler").empty() && value(1, "Compiler") != "\x01" &&
         BuildDateValid(value(2, "Builddate")) && value(3, "Encryption") == "1" && sig.size() == 58 &&
         AllOf(sig, "0123456789ABCDEF");
}

TEST(ModuleFile, IdentificationTextChecks) {
  const std::string sig(58, 'A');
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"OS=OSE 4.3.1\nCompiler=GCC 12\nBuilddate=December 31 2026 09:05:07\nEncryption=1\nSignature=" + sig, true},
      {"OS=OSE 4.3.1\nCompiler=GCC 12\nBuilddate=Dec 31 2026 09:05:07\nEncryption=1\nSignature=" + sig, false},
      {"OS=OSE 4.3.1\nCompiler=GCC 12\nBuilddate=May  1 2026 09:05:07\nEncryption=1\nSignature=" + sig, false},
      {"OS=OSE 4.3.1\nCompiler=GCC 12\nBuilddate=May 1 2026 09:05:07\nEncryption=1\nSignature=" + sig + "\n", false},
      {"OS=OSE 4.3.1\nCompiler=GCC 12\nBuilddate=May 1 2026 09:05:07\nEncryption=1\nSignature=" +
           std::string(58, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentificationTextValid(c.text), c.valid) << c.text;
}

TEST(ModuleFile, IdentificationBlockLayout) {
  for (const auto& path : ModuleFiles()) {
    SCOPED_TRACE(path);
    const auto elf = module_image::ElfFile::Load(path);
    const module_image::Section* s = elf.Find(".algo_signature");
    ASSERT_NE(s, nullptr);
    const Bytes b = elf.Bytes(*s);
    ASSERT_EQ(b.size(), 1052u);
    std::uint64_t value = 0, size = 0;
    ASSERT_TRUE(elf.DynamicSymbol("algo_signature", value, size));
    EXPECT_EQ(value, s->addr);
    EXPECT_EQ(size, 1040u);

    const std::string title = "Ortwell Corporation Algorithm";
    EXPECT_EQ(std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(title.size())), title);
    for (std::size_t i = title.size(); i < 40; ++i) EXPECT_EQ(b[i], 0) << i;
    std::size_t end = 40;
    while (end < b.size() && b[end] != 0) ++end;
    const std::string text(b.begin() + 40, b.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_TRUE(IdentificationTextValid(text)) << text;
    for (std::size_t i = end; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i << " behind the text";
  }
}

TEST(ModuleFile, LoaderWritesTheBlockAddress) {
  host::ModuleLoader loader(FRAME_TEST_MODULE);
  const std::uint8_t* blk = loader.ConfigBlock();
  const auto addr = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(blk));
  EXPECT_EQ(std::uint32_t{blk[20]} << 24 | std::uint32_t{blk[21]} << 16 | std::uint32_t{blk[22]} << 8 | blk[23], addr);
  EXPECT_EQ(loader.Config().main_name, "4E414E44");
  EXPECT_EQ(loader.Config().main_stack, 0x1000u);
  EXPECT_EQ(loader.Config().main_priority, 20);
}

// ---- Signature ----

std::string Hex(const std::array<std::uint8_t, 32>& d) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (auto b : d) {
    s += kHex[b >> 4];
    s += kHex[b & 0xF];
  }
  return s;
}

TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    module_image::Sha256 h;
    // In uneven pieces, so that the block joins are exercised.
    std::size_t at = 0, step = 1;
    while (at < c.input.size()) {
      const std::size_t n = std::min(step, c.input.size() - at);
      h.Update(std::string_view(c.input).substr(at, n));
      at += n;
      step = step * 3 + 1;
    }
    EXPECT_EQ(Hex(h.Final()), c.digest) << c.input.substr(0, 20);
  }
}

int RunTool(const std::string& args) { return std::system((std::string(ALGO_SIGN_TOOL) + " " + args + " 2>/dev/null").c_str()); }

TEST(Signature, TheBuiltModuleIsSigned) {
  for (const auto& path : ModuleFiles()) {
    SCOPED_TRACE(path);
    const auto elf = module_image::ElfFile::Load(path);
    EXPECT_EQ(module_image::StoredSignature(elf), module_image::SignatureDigits(elf));
    EXPECT_NE(module_image::StoredSignature(elf), std::string(58, '0'));
    EXPECT_EQ(RunTool("--check " + path), 0);
  }
}

TEST(Signature, FollowsTheCodeAndIgnoresItself) {
  const std::string copy = testing::TempDir() + "/frame_signature_copy.so";
  std::filesystem::copy_file(FRAME_TEST_MODULE, copy, std::filesystem::copy_options::overwrite_existing);
  auto elf = module_image::ElfFile::Load(copy);
  const std::string original = module_image::StoredSignature(elf);

  // Signing again gives the same digits: the signature field is not part of the digest.
  module_image::Sign(elf);
  EXPECT_EQ(module_image::StoredSignature(elf), original);

  // One changed byte of code: the stored signature no longer matches, and re-signing changes it.
  const module_image::Section* text = elf.Find(".text");
  ASSERT_NE(text, nullptr);
  elf.Raw()[static_cast<std::size_t>(text->offset + text->size / 2)] ^= 0x01;
  elf.Save(copy);
  EXPECT_NE(RunTool("--check " + copy), 0);
  EXPECT_EQ(RunTool(copy), 0);
  EXPECT_EQ(RunTool("--check " + copy), 0);
  EXPECT_NE(module_image::StoredSignature(module_image::ElfFile::Load(copy)), original);
  std::filesystem::remove(copy);
}

TEST(Signature, ToolRefusesFilesItCannotSign) {
  const std::string junk = testing::TempDir() + "/frame_not_elf.so";
  {
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a module", f);
    std::fclose(f);
  }
  EXPECT_NE(RunTool(junk), 0);
  EXPECT_NE(RunTool("--check " + junk), 0);
  EXPECT_NE(RunTool(""), 0);
  std::filesystem::remove(junk);
}

// The host loads a module per job: unloading must really drop it, so that the next load
// starts from fresh static state (registrations, pool, service layer).
TEST(ModuleFile, UnloadingReleasesTheModule) {
  for (const auto& path : ModuleFiles()) {
    SCOPED_TRACE(path);
    { host::ModuleLoader loader(path); }
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the module stayed mapped after its loader unloaded it";
    if (still != nullptr) dlclose(still);
  }
}

}  // namespace
