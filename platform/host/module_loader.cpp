#include "host/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/ProgAPI.h"
#include "ose/ose_sim.h"

namespace host {
namespace {

constexpr std::uint32_t kConfigMagic = 0x2BAD4ADA;
constexpr ose::SIGSELECT kStartSignal = 3;
constexpr ose::SIGSELECT kEndSignal = 4;

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint64_t Le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Whether [p, p + n) lies in writable mappings of this process.
bool Writable(const void* p, std::size_t n) {
  std::ifstream maps("/proc/self/maps");
  const auto lo = reinterpret_cast<std::uintptr_t>(p);
  const auto hi = lo + n;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long a = 0, b = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &a, &b, perms) != 3) continue;
    if (lo >= a && hi <= b) return perms[1] == 'w';
  }
  return false;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::uint32_t Number(const std::string& key, const std::string& value) {
  char* end = nullptr;
  unsigned long v = std::strtoul(value.c_str(), &end, 0);
  if (value.empty() || *end != '\0' || v > 0xFFFFFFFFul)
    throw std::runtime_error("module configuration: " + key + " = \"" + value + "\" is not a number");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

ModuleLoader::ModuleLoader(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load module " + path + ": " + dlerror());
  try {
    config_block_ = static_cast<std::uint8_t*>(dlsym(handle_, "lm_configuration"));
    if (config_block_ == nullptr) throw std::runtime_error("module " + path + " has no lm_configuration");
    if (dlsym(handle_, "lm_alg_main") == nullptr) throw std::runtime_error("module " + path + " has no lm_alg_main");
    if (Be32(config_block_) != kConfigMagic)
      throw std::runtime_error("module " + path + ": lm_configuration does not start with the magic 0x2BAD4ADA");
    if (!Writable(config_block_, kConfigBlockSize))
      throw std::runtime_error("module " + path + ": lm_configuration is not in writable data");

    // The loader puts the block's load address (low 32 bits, big-endian) into the block.
    const auto addr = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(config_block_));
    std::uint8_t* w = config_block_ + kConfigAddrOffset;
    w[0] = static_cast<std::uint8_t>(addr >> 24);
    w[1] = static_cast<std::uint8_t>(addr >> 16);
    w[2] = static_cast<std::uint8_t>(addr >> 8);
    w[3] = static_cast<std::uint8_t>(addr);

    const std::uint32_t len = Be32(config_block_ + 8);
    if (len > kConfigTextCapacity)
      throw std::runtime_error("module " + path + ": configuration text length " + std::to_string(len) +
                               " exceeds its 4096-byte area");
    config_.text.assign(reinterpret_cast<const char*>(config_block_ + kConfigTextOffset), len);
    bool have_name = false, have_stack = false, have_prio = false;
    std::istringstream lines(config_.text);
    std::string line;
    while (std::getline(lines, line)) {
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = Trim(line.substr(0, eq));
      const std::string value = Trim(line.substr(eq + 1));
      if (key == "OSE_LM_MAIN_NAME") {
        config_.main_name = value;
        have_name = true;
      } else if (key == "OSE_LM_MAIN_STACK_SIZE") {
        config_.main_stack = Number(key, value);
        have_stack = true;
      } else if (key == "OSE_LM_MAIN_PRIORITY") {
        config_.main_priority = static_cast<int>(Number(key, value));
        have_prio = true;
      }
    }
    if (!have_name || !have_stack || !have_prio)
      throw std::runtime_error("module " + path + ": configuration text lacks OSE_LM_MAIN_NAME, " +
                               "OSE_LM_MAIN_STACK_SIZE or OSE_LM_MAIN_PRIORITY");
  } catch (...) {
    dlclose(handle_);
    handle_ = nullptr;
    throw;
  }
}

ModuleLoader::~ModuleLoader() { Unload(); }

void* ModuleLoader::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void ModuleLoader::Start() {
  if (handle_ == nullptr) throw std::logic_error("ModuleLoader::Start: the module is not loaded");
  if (started_) throw std::logic_error("ModuleLoader::Start: the main process runs already");
  auto entry = reinterpret_cast<void (*)()>(dlsym(handle_, "lm_alg_main"));
  main_ = ose::sim::create_process(config_.main_name, [entry] { entry(); }, config_.main_stack,
                                   config_.main_priority);
  started_ = true;
}

void* ModuleLoader::Handshake(ProgAPI* api, ose::OSTIME timeout_ms) {
  if (!started_) throw std::logic_error("ModuleLoader::Handshake: the main process is not started");
  ose::SIGNAL* s = ose::alloc(static_cast<ose::OSBUFSIZE>(ose::SignalPointerOffset + sizeof(void*)), kStartSignal);
  void* p = api;
  std::memcpy(reinterpret_cast<char*>(s) + ose::SignalPointerOffset, &p, sizeof p);
  ose::send(&s, main_);
  static const ose::SIGSELECT sel[] = {1, kStartSignal};
  ose::SIGNAL* r = ose::sim::receive_w_tmo(timeout_ms, sel);
  if (r == nullptr) return nullptr;
  void* alg = nullptr;
  if (ose::sigsize(&r) >= ose::SignalPointerOffset + sizeof(void*))
    std::memcpy(&alg, reinterpret_cast<char*>(r) + ose::SignalPointerOffset, sizeof alg);
  ose::free_buf(&r);
  return alg;
}

bool ModuleLoader::Teardown(ose::OSTIME timeout_ms) {
  bool answered = false;
  if (started_) {
    ose::SIGNAL* s = ose::alloc(sizeof(ose::SIGSELECT), kEndSignal);
    ose::send(&s, main_);
    static const ose::SIGSELECT sel[] = {1, kEndSignal};
    ose::SIGNAL* r = ose::sim::receive_w_tmo(timeout_ms, sel);
    if (r != nullptr) {
      answered = true;
      ose::free_buf(&r);
    }
  }
  Unload();
  return answered;
}

void ModuleLoader::Unload() {
  if (started_) {
    ose::sim::end_process(main_);
    started_ = false;
  }
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
    config_block_ = nullptr;
  }
}

std::vector<std::uint8_t> ModuleLoader::ReadSection(const std::string& path, const std::string& section) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto fail = [&](const std::string& why) -> std::runtime_error { return std::runtime_error(path + ": " + why); };
  if (file.size() < 64 || std::memcmp(file.data(), "\177ELF", 4) != 0) throw fail("not an ELF file");
  if (file[4] != 2 || file[5] != 1) throw fail("not a little-endian 64-bit ELF file");
  const std::uint64_t shoff = Le(&file[0x28], 8);
  const std::uint64_t shentsize = Le(&file[0x3A], 2);
  const std::uint64_t shnum = Le(&file[0x3C], 2);
  const std::uint64_t shstrndx = Le(&file[0x3E], 2);
  if (shentsize < 64 || shoff > file.size() || shnum > (file.size() - shoff) / shentsize || shstrndx >= shnum)
    throw fail("section header table out of bounds");
  auto header = [&](std::uint64_t i) { return &file[shoff + i * shentsize]; };
  const std::uint8_t* strtab_hdr = header(shstrndx);
  const std::uint64_t str_off = Le(strtab_hdr + 24, 8);
  const std::uint64_t str_size = Le(strtab_hdr + 32, 8);
  if (str_off > file.size() || str_size > file.size() - str_off) throw fail("section names out of bounds");
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint8_t* h = header(i);
    const std::uint64_t name = Le(h, 4);
    if (name >= str_size) continue;
    const char* n = reinterpret_cast<const char*>(&file[str_off + name]);
    const std::size_t max = static_cast<std::size_t>(str_size - name);
    if (strnlen(n, max) == max || section != n) continue;
    const std::uint32_t type = static_cast<std::uint32_t>(Le(h + 4, 4));
    const std::uint64_t off = Le(h + 24, 8);
    const std::uint64_t size = Le(h + 32, 8);
    if (type == 8) return std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0);  // no bits in the file
    if (off > file.size() || size > file.size() - off) throw fail("section " + section + " out of bounds");
    return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(off),
                                     file.begin() + static_cast<std::ptrdiff_t>(off + size));
  }
  throw fail("no section " + section);
}

}  // namespace host
