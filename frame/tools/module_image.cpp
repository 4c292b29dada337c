#include "module_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace module_image {

// ---- SHA-256 ----

namespace {

constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint64_t Le(const std::vector<std::uint8_t>& b, std::uint64_t off, int n) {
  if (off > b.size() || static_cast<std::uint64_t>(n) > b.size() - off) throw std::runtime_error("ELF file: read past its end");
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[static_cast<std::size_t>(off) + static_cast<std::size_t>(i)];
  return v;
}

constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint32_t kShtDynsym = 11;
constexpr std::uint64_t kShfAlloc = 2;

}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}, buf_{} {}

void Sha256::Block(const std::uint8_t* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 | std::uint32_t{p[4 * i + 2]} << 8 |
           p[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256::Update(const std::uint8_t* data, std::size_t n) {
  total_ += n;
  while (n > 0) {
    const std::size_t take = std::min(n, sizeof buf_ - buf_len_);
    std::copy(data, data + take, buf_ + buf_len_);
    buf_len_ += take;
    data += take;
    n -= take;
    if (buf_len_ == sizeof buf_) {
      Block(buf_);
      buf_len_ = 0;
    }
  }
}

std::array<std::uint8_t, 32> Sha256::Final() {
  const std::uint64_t bits = total_ * 8;
  const std::uint8_t one = 0x80, zero = 0;
  Update(&one, 1);
  while (buf_len_ != 56) Update(&zero, 1);
  std::uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(len, 8);
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) out[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
  }
  return out;
}

// ---- ELF ----

ElfFile ElfFile::Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  return ElfFile(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
}

ElfFile::ElfFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
  const auto& b = bytes_;
  if (b.size() < 64 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F')
    throw std::runtime_error("not an ELF file");
  if (b[4] != 2 || b[5] != 1) throw std::runtime_error("not a 64-bit little-endian ELF file");
  const std::uint64_t shoff = Le(b, 0x28, 8);
  const std::uint64_t shentsize = Le(b, 0x3A, 2);
  const std::uint64_t shnum = Le(b, 0x3C, 2);
  const std::uint64_t shstrndx = Le(b, 0x3E, 2);
  if (shentsize < 64 || shoff > b.size() || shnum > (b.size() - shoff) / shentsize || shstrndx >= shnum)
    throw std::runtime_error("ELF section header table out of bounds");
  const std::uint64_t names_off = Le(b, shoff + shstrndx * shentsize + 24, 8);
  const std::uint64_t names_size = Le(b, shoff + shstrndx * shentsize + 32, 8);
  if (names_off > b.size() || names_size > b.size() - names_off) throw std::runtime_error("ELF section names out of bounds");
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t h = shoff + i * shentsize;
    Section s;
    const std::uint64_t name = Le(b, h, 4);
    if (name < names_size) {
      const char* n = reinterpret_cast<const char*>(&b[static_cast<std::size_t>(names_off + name)]);
      s.name.assign(n, strnlen(n, static_cast<std::size_t>(names_size - name)));
    }
    s.type = static_cast<std::uint32_t>(Le(b, h + 4, 4));
    s.flags = Le(b, h + 8, 8);
    s.addr = Le(b, h + 16, 8);
    s.offset = Le(b, h + 24, 8);
    s.size = Le(b, h + 32, 8);
    if (s.type != kShtNobits && (s.offset > b.size() || s.size > b.size() - s.offset))
      throw std::runtime_error("ELF section " + s.name + " out of bounds");
    sections_.push_back(std::move(s));
  }
}

void ElfFile::Save(const std::string& path) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

const Section* ElfFile::Find(std::string_view name) const {
  for (const auto& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<std::uint8_t> ElfFile::Bytes(const Section& s) const {
  if (s.type == kShtNobits) return {};
  const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(s.offset);
  return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(s.size));
}

bool ElfFile::DynamicSymbol(std::string_view name, std::uint64_t& value, std::uint64_t& size) const {
  // The dynamic symbol table's entries are 24 bytes: name, info, other, shndx, value, size.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& sym = sections_[i];
    if (sym.type != kShtDynsym) continue;
    const std::uint64_t link = Le(bytes_, 0x28, 8) + i * Le(bytes_, 0x3A, 2) + 40;
    const std::uint64_t str_index = Le(bytes_, link, 4);
    if (str_index >= sections_.size()) return false;
    const Section& str = sections_[static_cast<std::size_t>(str_index)];
    for (std::uint64_t e = 0; e + 24 <= sym.size; e += 24) {
      const std::uint64_t n = Le(bytes_, sym.offset + e, 4);
      if (n >= str.size) continue;
      const char* p = reinterpret_cast<const char*>(&bytes_[static_cast<std::size_t>(str.offset + n)]);
      if (std::string_view(p, strnlen(p, static_cast<std::size_t>(str.size - n))) != name) continue;
      value = Le(bytes_, sym.offset + e + 8, 8);
      size = Le(bytes_, sym.offset + e + 16, 8);
      return true;
    }
  }
  return false;
}

// ---- Signature ----

std::uint64_t SignatureOffset(const ElfFile& elf) {
  const Section* s = elf.Find(kSignatureSection);
  if (s == nullptr || s->type == kShtNobits) throw std::runtime_error("no identification block");
  const std::vector<std::uint8_t> bytes = elf.Bytes(*s);
  const auto it = std::search(bytes.begin(), bytes.end(), kSignatureKey.begin(), kSignatureKey.end());
  if (it == bytes.end()) throw std::runtime_error("identification block has no signature line");
  const auto at = static_cast<std::uint64_t>(it - bytes.begin()) + kSignatureKey.size();
  if (at + kSignatureDigits > bytes.size()) throw std::runtime_error("signature line cut short");
  return s->offset + at;
}

std::array<std::uint8_t, 32> ModuleDigest(const ElfFile& elf) {
  const std::uint64_t sig = SignatureOffset(elf);
  Sha256 h;
  for (const Section& s : elf.Sections()) {
    if ((s.flags & kShfAlloc) == 0 || s.type == kShtNobits) continue;
    h.Update(s.name);
    std::uint8_t size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<std::uint8_t>(s.size >> (8 * i));
    h.Update(size, sizeof size);
    std::vector<std::uint8_t> bytes = elf.Bytes(s);
    if (sig >= s.offset && sig + kSignatureDigits <= s.offset + s.size) {
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(sig - s.offset), kSignatureDigits, '0');
    }
    h.Update(bytes.data(), bytes.size());
  }
  return h.Final();
}

std::string SignatureDigits(const ElfFile& elf) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto digest = ModuleDigest(elf);
  std::string out;
  for (std::size_t i = 0; i < kSignatureDigits / 2; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

std::string StoredSignature(const ElfFile& elf) {
  const std::uint64_t at = SignatureOffset(elf);
  return std::string(elf.Raw().begin() + static_cast<std::ptrdiff_t>(at),
                     elf.Raw().begin() + static_cast<std::ptrdiff_t>(at + kSignatureDigits));
}

void Sign(ElfFile& elf) {
  const std::string digits = SignatureDigits(elf);
  std::copy(digits.begin(), digits.end(), elf.Raw().begin() + static_cast<std::ptrdiff_t>(SignatureOffset(elf)));
}

}  // namespace module_image
