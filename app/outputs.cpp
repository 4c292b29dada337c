/*
 * Writes a run's result files so that a final name appears only once its content is complete.
 * Construction clears old results, writes go to ".partial" names, and Commit renames them. Without
 * a Commit, the destructor deletes the partial files.
 */
#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace nandjob {
namespace fs = std::filesystem;

namespace {
constexpr const char* kPartial = ".partial";
}

const std::vector<std::string>& OutputDir::Names() {
  static const std::vector<std::string> names = {"dut1.nand", "dut2.nand", "dut3.nand", "dut4.nand",
                                                 "read.bin",  "events.log", "debug.log"};
  return names;
}

OutputDir::OutputDir(const std::string& dir) : dir_(dir) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // Judged by the folder's presence, since one that already exists is fine.
  if (!fs::is_directory(dir_))
    throw std::runtime_error("cannot create output folder " + dir_ + (ec ? ": " + ec.message() : std::string()));
  for (const std::string& n : Names()) {
    for (const std::string& path : {dir_ + "/" + n, dir_ + "/" + n + kPartial}) {
      // A file that does not exist is no error here.
      fs::remove(path, ec);
      if (ec) throw std::runtime_error("cannot remove " + path + ": " + ec.message());
    }
  }
}

OutputDir::~OutputDir() {
  std::error_code ec;
  // Errors are ignored because a destructor must not throw. After a full Commit the list is empty.
  for (const std::string& n : staged_) fs::remove(dir_ + "/" + n + kPartial, ec);
}

std::string OutputDir::Stage(const std::string& name) {
  // Recorded before the file is opened, so a failed write is cleaned up too.
  staged_.push_back(name);
  return dir_ + "/" + name + kPartial;
}

void OutputDir::WriteBytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = Stage(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  // Closing flushes buffered data and can fail even when fwrite succeeded.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void OutputDir::WriteText(const std::string& name, const std::string& text) {
  WriteBytes(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void OutputDir::Commit() {
  for (const std::string& n : staged_) {
    const std::string from = dir_ + "/" + n + kPartial;
    const std::string to = dir_ + "/" + n;
    if (std::rename(from.c_str(), to.c_str()) != 0)
      throw std::runtime_error("cannot rename " + from + " to " + to + ": " + std::strerror(errno));
  }
  // Reached only when every rename succeeded; otherwise the destructor still knows the leftovers.
  staged_.clear();
}

}  // namespace nandjob
