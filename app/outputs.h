// The output folder of a job (--out DIR). Files are written under temporary names
// ("NAME.partial") and take their real names only when the job's outputs are committed, so
// that an interrupted or failed job never leaves a file that looks complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nandjob {

class OutputDir {
 public:
  // Every name nandjob writes into an output folder.
  static const std::vector<std::string>& Names();

  // Creates the folder when missing and removes the outputs (and temporaries) of an earlier
  // run, so that what the folder holds afterwards belongs to this run. Throws
  // std::runtime_error.
  explicit OutputDir(const std::string& dir);
  // Removes the temporaries of files not committed.
  ~OutputDir();
  OutputDir(const OutputDir&) = delete;
  OutputDir& operator=(const OutputDir&) = delete;

  const std::string& Dir() const { return dir_; }
  // The temporary path `name` is written to; the file is renamed at Commit.
  std::string Stage(const std::string& name);
  void WriteText(const std::string& name, const std::string& text);
  void WriteBytes(const std::string& name, const std::uint8_t* data, std::size_t size);
  // Renames every staged file to its real name.
  void Commit();

 private:
  std::string dir_;
  std::vector<std::string> staged_;
};

}  // namespace nandjob
