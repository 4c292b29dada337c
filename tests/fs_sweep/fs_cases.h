// The flash-file-system and translation-layer schemes on this device, one case each: the
// scheme keys of a job, the image its layout needs, the bad blocks of the four sockets (one in
// each reserve, pool or management area the layout has) and the check of the device files a
// job leaves; and the jobs each layout refuses, with the error they end with. The rows live in
// one source file per family (fs_<family>.cpp, listed in this folder's CMakeLists.txt); the
// job table, the bench and the pool test all read them from here. A family joins by declaring
// its row functions below and adding them to Cases() and Refusals(); each row becomes one test
// case per suite, named by its id.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fssweep {

using Bytes = std::vector<std::uint8_t>;
using BadLists = std::array<std::vector<std::uint32_t>, 4>;  // index 0: DUT 1

struct Feature {
  std::string key;
  std::uint32_t num = 0;
  std::string text{};  // a text feature when not empty
};
using Features = std::vector<Feature>;

struct Case;

// What a finished job left for a case's check: the job's output folder (dut1.nand .. dut4.nand,
// read.bin), its event log and the read step's bytes.
struct JobRun {
  const Case& c;
  const Bytes& img;
  std::filesystem::path out;
  std::string log;
  std::string read;
  std::filesystem::path Device(int dut) const { return out / ("dut" + std::to_string(dut) + ".nand"); }
};

// A further job after the second: the first job's device files in the sockets `loaded` marks,
// fresh sockets with the case's bad blocks in the others, on `steps`; it ends with `status` and
// these DUT lines, and `check` sees what it left.
struct MixedJob {
  std::array<bool, 4> loaded;  // index 0: DUT 1
  std::string steps;
  int status;
  std::vector<std::string> duts;
  void (*check)(const JobRun&);
};

struct Case {
  std::uint32_t id;
  std::string name;                  // the display name, as "Bad blocking scheme = " logs it
  Features features;                 // besides "Bad block handling type"
  Bytes (*image)(std::uint32_t id);  // the job's image (the id seeds its data)
  BadLists bad;                      // factory bad blocks per socket
  void (*check)(const JobRun&);      // the layout's placement and bytes in the device files
  std::uint32_t pool_objects = 3;    // pool entries after Initialize: algorithm, engine, scheme(s)
  // When set: a second job of the same keys and image on the first job's device files (their
  // bad blocks as the first job left them marked), checked by this.
  void (*again)(const JobRun&) = nullptr;
  std::string variant{};             // names the row apart from others of its id
  const MixedJob* mixed = nullptr;   // when set, run after the second job
};

// A job the layout refuses before anything is written: exit 2 with this error.
struct Refusal {
  std::uint32_t id;
  std::string name;
  std::string file;  // the file name text the error line names
  Features features;
  Bytes (*image)(std::uint32_t id);
  std::uint32_t code;
  std::string message;     // the whole message (empty: an error without message)
  std::string what;        // what the row leaves out or breaks, for its test name
  std::string log_line{};  // an event-log line the refusal writes before it
};

inline void PrintTo(const Case& c, std::ostream* os) {
  *os << "scheme " << c.id << " \"" << c.name << "\"" << (c.variant.empty() ? "" : " " + c.variant);
}

// A case's test name: its id, and its variant when it has one.
inline std::string RowName(const Case& c) {
  return "Id" + std::to_string(c.id) + (c.variant.empty() ? "" : "_" + c.variant);
}
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << "scheme " << r.id << " " << r.what; }

// The families' rows.
std::vector<Case> FlashFxCases();
std::vector<Refusal> FlashFxRefusals();
std::vector<Case> CompositeCases();
std::vector<Refusal> CompositeRefusals();
std::vector<Case> MtkCases();
std::vector<Refusal> MtkRefusals();
std::vector<Case> UbiCases();
std::vector<Refusal> UbiRefusals();
std::vector<Case> PartitionCases();
std::vector<Refusal> PartitionRefusals();
std::vector<Case> HiffsCases();
std::vector<Refusal> HiffsRefusals();
std::vector<Case> PocketMoryCases();
std::vector<Refusal> PocketMoryRefusals();
std::vector<Case> PantechCases();
std::vector<Case> WctCases();
std::vector<Refusal> WctRefusals();

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> v;
    for (auto rows : {FlashFxCases, CompositeCases, MtkCases, WctCases, UbiCases, PartitionCases, HiffsCases,
                      PocketMoryCases, PantechCases})
      for (Case& c : rows()) v.push_back(std::move(c));
    return v;
  }();
  return all;
}

inline const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> all = [] {
    std::vector<Refusal> v;
    for (auto rows : {FlashFxRefusals, CompositeRefusals, MtkRefusals, WctRefusals, UbiRefusals,
                      PartitionRefusals, HiffsRefusals, PocketMoryRefusals})
      for (Refusal& r : rows()) v.push_back(std::move(r));
    return v;
  }();
  return all;
}

// The features without the one named `key`.
inline Features Without(Features f, const std::string& key) {
  std::erase_if(f, [&](const Feature& x) { return x.key == key; });
  return f;
}

}  // namespace fssweep
