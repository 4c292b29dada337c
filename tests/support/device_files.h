// Device files and outputs of a nandjob run, mapped read-only once and compared page by page
// with memcmp: a check of a 138 MB device file touches only the pages it compares, and every
// check of a case shares one mapping per file. The end-to-end sweeps share these.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace devfiles {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPageBytes = 2112;
constexpr std::size_t kMainBytes = 2048;
constexpr std::size_t kPagesPerBlock = 64;
constexpr std::size_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr std::uint32_t kBlocks = 1024;

// A file mapped read-only; empty when it does not exist.
class MappedFile {
 public:
  explicit MappedFile(const fs::path& p) : name_(p.filename().string()) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* m = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (m != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(m);
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::string& name() const { return name_; }
  // Page `page` of block `block`, or nullptr when the file is shorter.
  const std::uint8_t* Page(std::uint32_t block, std::uint32_t page) const {
    const std::size_t at = std::size_t{block} * kBlockBytes + std::size_t{page} * kPageBytes;
    return at + kPageBytes <= size_ ? data_ + at : nullptr;
  }

 private:
  std::string name_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

inline const std::uint8_t* ImagePageAt(const Bytes& img, std::uint32_t block, std::uint32_t page) {
  const std::size_t at = std::size_t{block} * kBlockBytes + std::size_t{page} * kPageBytes;
  return at + kPageBytes <= img.size() ? img.data() + at : nullptr;
}

inline const Bytes& ErasedPage() {
  static const Bytes erased(kPageBytes, 0xFF);
  return erased;
}

// `n` bytes at `got` equal to `want`; on a difference, the first differing offset and bytes.
inline ::testing::AssertionResult SameBytes(const std::uint8_t* got, const std::uint8_t* want,
                                            std::size_t n = kPageBytes) {
  if (got == nullptr) return ::testing::AssertionFailure() << "page beyond the file";
  if (want == nullptr) return ::testing::AssertionFailure() << "expected page beyond the image";
  if (std::memcmp(got, want, n) == 0) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "first difference at byte " << i << ": 0x" << std::hex
                                       << unsigned{got[i]} << " instead of 0x" << unsigned{want[i]} << std::dec;
}
inline ::testing::AssertionResult SameBytes(const std::uint8_t* got, const Bytes& want) {
  return SameBytes(got, want.data(), want.size());
}

// Byte `offset` of a file set to `value` (a factory mark taken off a written device file).
inline void PutByte(const fs::path& file, std::uint64_t offset, std::uint8_t value) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.put(static_cast<char>(value));
  EXPECT_TRUE(f.good()) << file << " offset " << offset;
}

// Bytes at `offset` of a file overwritten with `b`.
inline void PutBytes(const fs::path& file, std::uint64_t offset, const Bytes& b) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  EXPECT_TRUE(f.good()) << file << " offset " << offset;
}

inline void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::string s;
  f.seekg(0, std::ios::end);
  const std::streamoff n = f.tellg();
  if (n <= 0) return s;
  s.resize(static_cast<std::size_t>(n));
  f.seekg(0);
  f.read(s.data(), n);
  return s;
}

}  // namespace devfiles
