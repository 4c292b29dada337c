// Reading and signing the module file: its ELF sections, the SHA-256 digest of its code and
// data, and the signature digits of its identification block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace module_image {

// SHA-256 of a byte string, computed in pieces.
class Sha256 {
 public:
  Sha256();
  void Update(const std::uint8_t* data, std::size_t n);
  void Update(std::string_view s) { Update(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
  std::array<std::uint8_t, 32> Final();

 private:
  void Block(const std::uint8_t* p);
  std::uint32_t h_[8];
  std::uint8_t buf_[64];
  std::size_t buf_len_ = 0;
  std::uint64_t total_ = 0;
};

struct Section {
  std::string name;
  std::uint32_t type = 0;
  std::uint64_t flags = 0;
  std::uint64_t addr = 0;    // load address
  std::uint64_t offset = 0;  // in the file
  std::uint64_t size = 0;
};

// A 64-bit little-endian ELF file held in memory. Throws std::runtime_error on anything that
// is not such a file or whose tables lie outside it.
class ElfFile {
 public:
  static ElfFile Load(const std::string& path);
  explicit ElfFile(std::vector<std::uint8_t> bytes);
  void Save(const std::string& path) const;

  const std::vector<Section>& Sections() const { return sections_; }
  // Null when there is no such section.
  const Section* Find(std::string_view name) const;
  // The file bytes of a section (empty for one without bits in the file).
  std::vector<std::uint8_t> Bytes(const Section& s) const;
  std::vector<std::uint8_t>& Raw() { return bytes_; }
  const std::vector<std::uint8_t>& Raw() const { return bytes_; }

  // Value and size of a symbol of the dynamic symbol table; false when absent.
  bool DynamicSymbol(std::string_view name, std::uint64_t& value, std::uint64_t& size) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<Section> sections_;
};

inline constexpr std::string_view kSignatureSection = ".algo_signature";
inline constexpr std::string_view kSignatureKey = "Signature=";
inline constexpr std::size_t kSignatureDigits = 58;

// Offset of the signature digits in the file; throws when the block has no signature line
// with room for its digits.
std::uint64_t SignatureOffset(const ElfFile& elf);
// The digest over every section the loader maps that has bits in the file (its name, its
// size and its bytes, in section order), with the signature digits counted as zeros.
std::array<std::uint8_t, 32> ModuleDigest(const ElfFile& elf);
// The signature: the digest's first 29 bytes as 58 upper-case hexadecimal digits.
std::string SignatureDigits(const ElfFile& elf);
// The digits the file holds now.
std::string StoredSignature(const ElfFile& elf);
// Writes the signature into the identification block.
void Sign(ElfFile& elf);

}  // namespace module_image
