// Runs of the built nandjob program for the end-to-end tests: a scratch folder per test, the
// job files and images written into it, and readers of the outputs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image.h"
#include "outputs.h"

namespace nandjob::e2e {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class NandjobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nandjob_e2e_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs nandjob with the built module and `args`.
  Result Run(const std::string& args) const {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string cmd = std::string(NANDJOB_PATH) + " --module " + NANDALG_PATH + " " + args + " >" +
                            out.string() + " 2>" + err.string() + " </dev/null";
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  fs::path WriteJob(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p;
  }

  fs::path WriteImage(const std::string& name, std::uint32_t pages, std::uint32_t seed = 0) const {
    const fs::path p = dir_ / name;
    const std::vector<std::uint8_t> img = GenerateImage(pages, seed);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(img.data()),
                                              static_cast<std::streamsize>(img.size()));
    return p;
  }

  // No output file of nandjob's in `out`, under its real name or a temporary one.
  void ExpectNoOutputs(const fs::path& out) const {
    for (const std::string& n : OutputDir::Names()) {
      EXPECT_FALSE(fs::exists(out / n)) << n;
      EXPECT_FALSE(fs::exists(out / (n + ".partial"))) << n;
    }
  }

  fs::path dir_;
};

// Byte `column` of page `page` of block `block` in a device file.
inline std::uint8_t DeviceByte(const fs::path& file, std::uint32_t block, std::uint32_t page, std::uint32_t column) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes + column));
  char c = 0;
  f.get(c);
  EXPECT_TRUE(f.good()) << file << " block " << block << " page " << page << " column " << column;
  return static_cast<std::uint8_t>(c);
}

// Page `page` of block `block` of a device file, spare bytes included.
inline std::vector<std::uint8_t> DevicePage(const fs::path& file, std::uint32_t block, std::uint32_t page) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(static_cast<std::streamoff>((std::uint64_t{block} * kImagePagesPerBlock + page) * kImagePageBytes));
  std::vector<std::uint8_t> b(kImagePageBytes);
  f.read(reinterpret_cast<char*>(b.data()), kImagePageBytes);
  EXPECT_TRUE(f.good()) << file;
  return b;
}

// The same page of an image held in memory, laid out as a device file.
inline std::vector<std::uint8_t> ImagePage(const std::vector<std::uint8_t>& img, std::uint32_t block,
                                           std::uint32_t page) {
  const auto at = img.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kImagePagesPerBlock + page) *
                                                            kImagePageBytes);
  return std::vector<std::uint8_t>(at, at + kImagePageBytes);
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

// One socket of a job file.
struct SocketCfg {
  int dut;
  std::vector<std::uint32_t> bad;
  std::string extra;  // further keys of the [[socket]] table
};

// `more`: tables after the top-level keys; `features`: further special features.
inline std::string JobToml(const std::string& steps, const std::string& engine, int scheme,
                    const std::vector<SocketCfg>& sockets, const std::string& more = "",
                    const std::string& features = "") {
  std::string t = "image = \"image.img\"\nsteps = " + steps + "\nengine = \"" + engine + "\"\n" + more +
                  "\n[features]\n\"Bad block handling type\" = " + std::to_string(scheme) + "\n" + features;
  for (const SocketCfg& s : sockets) {
    t += "\n[[socket]]\ndut = " + std::to_string(s.dut) + "\nbad_blocks = [";
    for (std::size_t i = 0; i < s.bad.size(); ++i) t += (i ? ", " : "") + std::to_string(s.bad[i]);
    t += "]\n" + s.extra;
  }
  return t;
}

inline constexpr std::uint64_t kDeviceFileBytes = std::uint64_t{1024} * 64 * 2112;

}  // namespace nandjob::e2e
