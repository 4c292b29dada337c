/*
 * Turns TOML text into a checked Job, or throws a JobError that says where the text is wrong.
 * LoadJobFile reads the file and passes its text and folder to ParseJob, which looks up each
 * table's keys through a TableReader. The reader remembers the keys asked for, so RejectUnknown
 * must follow the last lookup in a table. Checks that span several keys, such as a step that needs
 * an image, come after everything is read. BuiltInJob fills a Job directly and passes through none
 * of these checks.
 */
#include "job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <toml++/toml.h>

namespace nandjob {
namespace {

// These bound the fault positions a job may give: blocks 0..1023, pages 0..63 and columns 0..2111.
constexpr std::uint32_t kDeviceBlocks = 1024;
constexpr std::uint32_t kPagesPerBlock = 64;
constexpr std::uint32_t kPageBytes = 2112;

// Must stay in the order of enum Step: StepName indexes this table by the enum's value, and
// StepFromName casts the index back.
constexpr std::string_view kStepNames[] = {"powerup", "idcheck", "erase",  "blankcheck",
                                           "program", "verify",  "read",   "powerdown"};

// Reads one table of the job file: every key must be one of those the reader asks for, each
// with its type.
class TableReader {
 public:
  // The table and the file name are held by reference and must outlive the reader. `line` is the
  // fallback for nodes that carry no position of their own.
  TableReader(const toml::table& t, std::string prefix, const std::string& file, int line)
      : table_(t), prefix_(std::move(prefix)), file_(file), line_(line) {}

  [[noreturn]] void Fail(int line, const std::string& key, const std::string& what) const {
    std::ostringstream os;
    os << file_;
    if (line > 0) os << " line " << line;
    os << ": key \"" << Full(key) << "\" " << what;
    throw JobError(os.str());
  }
  [[noreturn]] void FailAt(const toml::node& n, const std::string& key, const std::string& what) const {
    Fail(LineOf(n), key, what);
  }

  // Marks the key as known even when it is absent, and returns null then. Asking twice is
  // harmless, and error paths do so to get the node for its line.
  const toml::node* Get(const std::string& key) {
    seen_.push_back(key);
    return table_.get(key);
  }

  // Absent gives nullopt, so the caller keeps its default; a present key with a wrong type or
  // range throws instead.
  std::optional<std::int64_t> Int(const std::string& key, std::int64_t lo, std::int64_t hi) {
    const toml::node* n = Get(key);
    if (n == nullptr) return std::nullopt;
    return IntOf(*n, key, lo, hi);
  }

  // Works on a node rather than a key so that array elements can be checked under the array's
  // name. Both bounds are inclusive, and callers rely on them when they narrow the result to a
  // smaller type.
  std::int64_t IntOf(const toml::node& n, const std::string& key, std::int64_t lo, std::int64_t hi) const {
    if (!n.is_integer()) FailAt(n, key, "must be an integer");
    const std::int64_t v = n.as_integer()->get();
    if (v < lo || v > hi) {
      std::ostringstream os;
      os << "= " << v << " is outside " << lo << ".." << hi;
      FailAt(n, key, os.str());
    }
    return v;
  }

  std::optional<std::string> Str(const std::string& key) {
    const toml::node* n = Get(key);
    if (n == nullptr) return std::nullopt;
    if (!n->is_string()) FailAt(*n, key, "must be a string");
    return n->as_string()->get();
  }

  // Null means the key is absent; an empty array comes back as a valid pointer, so callers can
  // tell the two apart.
  const toml::array* Array(const std::string& key) {
    const toml::node* n = Get(key);
    if (n == nullptr) return nullptr;
    if (!n->is_array()) FailAt(*n, key, "must be an array");
    return n->as_array();
  }

  const toml::table* Table(const std::string& key) {
    const toml::node* n = Get(key);
    if (n == nullptr) return nullptr;
    if (!n->is_table()) FailAt(*n, key, "must be a table");
    return n->as_table();
  }

  // Every key of the table that no reader asked for is an error.
  void RejectUnknown() const {
    for (auto&& [k, v] : table_) {
      const std::string key(k.str());
      if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) {
        // Prefers the key's own line, then the value's, then the table's.
        int line = k.source().begin.line > 0 ? static_cast<int>(k.source().begin.line) : LineOf(v);
        std::ostringstream os;
        os << file_;
        if (line > 0) os << " line " << line;
        os << ": unknown key \"" << Full(key) << "\"";
        throw JobError(os.str());
      }
    }
  }

  // With prefix "socket[2]", key "dut" becomes "socket[2].dut"; the root table has an empty prefix
  // and shows the bare key.
  std::string Full(const std::string& key) const { return prefix_.empty() ? key : prefix_ + "." + key; }
  int LineOf(const toml::node& n) const {
    return n.source().begin.line > 0 ? static_cast<int>(n.source().begin.line) : line_;
  }
  const std::string& File() const { return file_; }

 private:
  const toml::table& table_;
  std::string prefix_;
  const std::string& file_;
  int line_;
  std::vector<std::string> seen_;
};

// Joins a relative path to the job file's folder: "../a.img" in folder "jobs" gives "a.img". The
// normalising works on the text alone and does not touch the file system, so the file need not
// exist here.
std::string Resolve(const std::string& base_dir, const std::string& path) {
  if (path.empty()) return path;
  std::filesystem::path p(path);
  if (p.is_absolute() || base_dir.empty()) return path;
  return (std::filesystem::path(base_dir) / p).lexically_normal().string();
}

// An absent key and an empty array both give an empty list. Order and duplicates are kept as
// written.
std::vector<std::uint32_t> BlockList(TableReader& r, const std::string& key) {
  std::vector<std::uint32_t> out;
  if (const toml::array* a = r.Array(key)) {
    for (const toml::node& n : *a)
      out.push_back(static_cast<std::uint32_t>(r.IntOf(n, key, 0, kDeviceBlocks - 1)));
  }
  return out;
}

// `index` counts from 0, while messages count sockets from 1 in file order. Only this one table is
// checked here; ParseJob compares the sockets with each other.
SocketSpec ReadSocket(const toml::table& t, std::size_t index, const std::string& file, const std::string& base_dir) {
  const int line = t.source().begin.line > 0 ? static_cast<int>(t.source().begin.line) : 0;
  TableReader r(t, "socket[" + std::to_string(index + 1) + "]", file, line);
  SocketSpec s;
  s.line = line;
  // The one required key of a socket: there is no default position to fall back on.
  std::optional<std::int64_t> dut = r.Int("dut", 1, 4);
  if (!dut) {
    std::ostringstream os;
    os << file;
    if (line > 0) os << " line " << line;
    os << ": key \"socket[" << index + 1 << "].dut\" is missing";
    throw JobError(os.str());
  }
  s.dut = static_cast<int>(*dut);
  s.bad_blocks = BlockList(r, "bad_blocks");
  if (auto load = r.Str("load")) s.load = Resolve(base_dir, *load);

  // program_fail: blocks (every page fails) or [block, page] pairs.
  if (const toml::array* a = r.Array("program_fail")) {
    // [7, [9, 3]] makes every page of block 7 fail, and page 3 of block 9. An entry without a page
    // is stored with nullopt, not page 0, which is a real page.
    for (const toml::node& n : *a) {
      if (n.is_array()) {
        const toml::array& pair = *n.as_array();
        // The size must be checked before pair[0] and pair[1] are touched.
        if (pair.size() != 2) r.FailAt(n, "program_fail", "entries must be a block or a [block, page] pair");
        s.program_fail.push_back(
            {static_cast<std::uint32_t>(r.IntOf(pair[0], "program_fail", 0, kDeviceBlocks - 1)),
             static_cast<std::uint32_t>(r.IntOf(pair[1], "program_fail", 0, kPagesPerBlock - 1))});
      } else {
        s.program_fail.push_back({static_cast<std::uint32_t>(r.IntOf(n, "program_fail", 0, kDeviceBlocks - 1)),
                                  std::nullopt});
      }
    }
  }
  s.erase_fail = BlockList(r, "erase_fail");

  if (const toml::array* a = r.Array("bit_flips")) {
    std::size_t i = 0;
    for (const toml::node& n : *a) {
      ++i;
      if (!n.is_table()) r.FailAt(n, "bit_flips", "entries must be tables {block, page, column, mask, once}");
      const toml::table& ft = *n.as_table();
      // Each entry gets its own reader, so a bad column in the second entry is reported as
      // "socket[1].bit_flips[2].column", and its unknown keys are caught separately.
      TableReader fr(ft, r.Full("bit_flips[" + std::to_string(i) + "]"), file, r.LineOf(n));
      BitFlip f{};
      // Turns an absent key into an error at the entry's line; all fields but "once" go through
      // it.
      auto need = [&](const std::string& key, std::int64_t lo, std::int64_t hi) {
        auto v = fr.Int(key, lo, hi);
        if (!v) fr.Fail(fr.LineOf(n), key, "is missing");
        return *v;
      };
      f.block = static_cast<std::uint32_t>(need("block", 0, kDeviceBlocks - 1));
      f.page = static_cast<std::uint32_t>(need("page", 0, kPagesPerBlock - 1));
      f.column = static_cast<std::uint32_t>(need("column", 0, kPageBytes - 1));
      // Starts at 1 because a zero mask would select no bit.
      f.mask = static_cast<std::uint8_t>(need("mask", 1, 255));
      f.once = false;
      if (const toml::node* o = fr.Get("once")) {
        if (!o->is_boolean()) fr.FailAt(*o, "once", "must be true or false");
        f.once = o->as_boolean()->get();
      }
      // The socket's reader only checks the key "bit_flips" itself, not what its entries hold.
      fr.RejectUnknown();
      s.bit_flips.push_back(f);
    }
  }

  if (const toml::array* a = r.Array("id")) {
    std::vector<std::uint8_t> id;
    for (const toml::node& n : *a) id.push_back(static_cast<std::uint8_t>(r.IntOf(n, "id", 0, 255)));
    // s.id without a value means the device answers its own ID, so an empty list is refused rather
    // than stored as an override with no bytes.
    if (id.empty()) r.FailAt(*r.Get("id"), "id", "must hold at least one byte");
    s.id = std::move(id);
  }

  if (const toml::array* a = r.Array("stuck_busy")) {
    for (const toml::node& n : *a) {
      if (!n.is_string()) r.FailAt(n, "stuck_busy", "entries must be \"read\", \"program\", \"erase\" or \"reset\"");
      const std::string& op = n.as_string()->get();
      if (op == "read")
        s.stuck_busy.push_back(StuckOp::kRead);
      else if (op == "program")
        s.stuck_busy.push_back(StuckOp::kProgram);
      else if (op == "erase")
        s.stuck_busy.push_back(StuckOp::kErase);
      else if (op == "reset")
        s.stuck_busy.push_back(StuckOp::kReset);
      else
        r.FailAt(n, "stuck_busy", "entry \"" + op + "\" is not \"read\", \"program\", \"erase\" or \"reset\"");
    }
  }
  r.RejectUnknown();
  return s;
}

}  // namespace

std::string_view StepName(Step s) { return kStepNames[static_cast<int>(s)]; }

// The match is exact, including case; nullopt leaves the error message to the caller.
std::optional<Step> StepFromName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kStepNames); ++i)
    if (kStepNames[i] == name) return static_cast<Step>(i);
  return std::nullopt;
}

std::string_view EngineName(EngineKind e) {
  switch (e) {
    case EngineKind::kStandard: return "standard";
    case EngineKind::kAccelerated: return "accelerated";
    case EngineKind::kOrvane: return "orvane";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// Meant to be applied once the engine is known; ParseJob then lets the job's own keys override the
// result.
std::uint16_t DefaultEngineVersion(EngineKind e) {
  switch (e) {
    case EngineKind::kStandard: return 0x0010;
    case EngineKind::kAccelerated: return 0xF116;
    case EngineKind::kOrvane: return 0xF117;
  }
  return 0;
}

std::uint8_t DefaultEngineRevision(EngineKind e) {
  switch (e) {
    case EngineKind::kStandard: return 0;
    case EngineKind::kAccelerated: return 6;
    case EngineKind::kOrvane: return 2;
  }
  return 0;
}

bool Job::HasStep(Step s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }

// Sockets 1 and 3 give 0b101, which is 5. Each dut must be at least 1, as a SocketSpec left at its
// default 0 would shift by -1.
unsigned Job::DutMask() const {
  unsigned m = 0;
  for (const SocketSpec& s : sockets) m |= 1u << (s.dut - 1);
  return m;
}

// Null when the socket is not populated. The pointer refers into `sockets`, so adding to or
// sorting that vector invalidates it.
const SocketSpec* Job::Socket(int dut) const {
  for (const SocketSpec& s : sockets)
    if (s.dut == dut) return &s;
  return nullptr;
}

Job ParseJob(std::string_view text, const std::string& name, const std::string& base_dir) {
  toml::table root;
  try {
    // Syntax errors are rethrown as JobError, so callers handle one type for both bad TOML and bad
    // values.
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    std::ostringstream os;
    os << name;
    if (e.source().begin.line > 0) os << " line " << e.source().begin.line;
    os << ": " << e.description();
    throw JobError(os.str());
  }

  Job job;
  job.source = name;
  TableReader r(root, "", name, 0);

  if (auto image = r.Str("image")) {
    if (image->empty()) r.FailAt(*r.Get("image"), "image", "must name a file");
    job.image = Resolve(base_dir, *image);
  }

  if (const toml::array* a = r.Array("steps")) {
    for (const toml::node& n : *a) {
      if (!n.is_string()) r.FailAt(n, "steps", "entries must be step names");
      auto step = StepFromName(n.as_string()->get());
      if (!step)
        r.FailAt(n, "steps",
                 "entry \"" + n.as_string()->get() +
                     "\" is not one of powerup, idcheck, erase, blankcheck, program, verify, read, powerdown");
      // The steps run once each, in the order of kStepNames.
      const std::string order =
          " steps run once each, in the order powerup, idcheck, erase, blankcheck, program, verify, read, powerdown";
      // Tested before the order check so that a repeated step gets the clearer message. Together
      // the two checks keep the list strictly rising in enum order: program followed by erase is
      // refused because 2 < 4.
      if (job.HasStep(*step))
        r.FailAt(n, "steps", "entry \"" + std::string(StepName(*step)) + "\" is listed twice:" + order);
      if (!job.steps.empty() && *step < job.steps.back())
        r.FailAt(n, "steps",
                 "entry \"" + std::string(StepName(*step)) + "\" comes after \"" +
                     std::string(StepName(job.steps.back())) + "\":" + order);
      job.steps.push_back(*step);
    }
    // An empty list is an error, unlike an absent key, which selects the default steps below.
    if (job.steps.empty()) r.FailAt(*r.Get("steps"), "steps", "must name at least one step");
  } else {
    // The default leaves out the ID check, the blank check and the read.
    job.steps = {Step::kPowerUp, Step::kErase, Step::kProgram, Step::kVerify, Step::kPowerDown};
  }

  if (auto engine = r.Str("engine")) {
    if (*engine == "standard")
      job.engine = EngineKind::kStandard;
    else if (*engine == "accelerated")
      job.engine = EngineKind::kAccelerated;
    else if (*engine == "orvane")
      job.engine = EngineKind::kOrvane;
    else
      r.FailAt(*r.Get("engine"), "engine", "= \"" + *engine + "\" is not \"standard\", \"accelerated\" or \"orvane\"");
  }
  // The defaults depend on the engine, so they come after it and before the overrides:
  // "accelerated" with engine_revision = 7 gives version 0xF116 and revision 7.
  job.engine_version = DefaultEngineVersion(job.engine);
  job.engine_revision = DefaultEngineRevision(job.engine);
  if (auto v = r.Int("engine_version", 0, 0xFFFF)) job.engine_version = static_cast<std::uint16_t>(*v);
  if (auto v = r.Int("engine_revision", 0, 0xFF)) job.engine_revision = static_cast<std::uint8_t>(*v);

  if (const toml::table* f = r.Table("features")) {
    // Feature names are free text, so this table is walked directly instead of through a
    // TableReader, and no key is unknown. toml++ iterates in key order, so the features are not in
    // file order.
    for (auto&& [k, v] : *f) {
      const std::string key(k.str());
      Feature feature{key, std::uint32_t{0}};
      const int line = k.source().begin.line > 0 ? static_cast<int>(k.source().begin.line) : r.LineOf(v);
      if (v.is_integer()) {
        const std::int64_t x = v.as_integer()->get();
        // Checked as 64-bit before the cast, which would otherwise wrap 4294967296 to 0.
        if (x < 0 || x > 0xFFFFFFFFll) r.Fail(line, "features." + key, "= " + std::to_string(x) + " is outside 0..4294967295");
        feature.value = static_cast<std::uint32_t>(x);
      } else if (v.is_string()) {
        feature.value = v.as_string()->get();
      } else {
        r.Fail(line, "features." + key, "must be a number or a text");
      }
      job.features.push_back(std::move(feature));
    }
  }

  if (const toml::table* h = r.Table("host")) {
    // Keys left out keep the defaults of HostSpec.
    TableReader hr(*h, "host", name, r.LineOf(*h));
    if (auto v = hr.Int("job_type", 0, 0x7FFFFFFF)) job.host.job_type = static_cast<int>(*v);
    if (auto v = hr.Str("on_failure")) {
      if (*v == "continue")
        job.host.on_failure = FailureAnswer::kContinue;
      else if (*v == "stop")
        job.host.on_failure = FailureAnswer::kStop;
      else
        hr.FailAt(*hr.Get("on_failure"), "on_failure", "= \"" + *v + "\" is not \"continue\" or \"stop\"");
    }
    if (auto v = hr.Int("abort_after_polls", 1, 0x7FFFFFFF)) job.host.abort_after_polls = static_cast<std::uint32_t>(*v);
    if (auto v = hr.Int("read_dut", 1, 4)) job.host.read_dut = static_cast<int>(*v);
    if (auto v = hr.Int("work_space", 0, 0xFFFFFFFFll)) job.host.work_space = static_cast<std::uint32_t>(*v);
    hr.RejectUnknown();
  }

  if (const toml::node* n = r.Get("socket")) {
    // Holds only when every element is a table, which makes the as_table() dereference below
    // valid. An empty array fails it too.
    if (!n->is_array_of_tables()) r.FailAt(*n, "socket", "must be [[socket]] tables");
    const toml::array& a = *n->as_array();
    for (std::size_t i = 0; i < a.size(); ++i) {
      SocketSpec s = ReadSocket(*a[i].as_table(), i, name, base_dir);
      // Looks only at the sockets already stored, so the error names the later of two tables with
      // the same dut.
      if (job.Socket(s.dut) != nullptr) {
        std::ostringstream os;
        os << name;
        if (s.line > 0) os << " line " << s.line;
        os << ": key \"socket[" << i + 1 << "].dut\" = " << s.dut << " names a socket already given";
        throw JobError(os.str());
      }
      job.sockets.push_back(std::move(s));
    }
    // Sorted after the loop, so that the numbers in messages follow the file. No two sockets share
    // a dut here, so the order is unambiguous.
    std::sort(job.sockets.begin(), job.sockets.end(),
              [](const SocketSpec& x, const SocketSpec& y) { return x.dut < y.dut; });
  }
  // Has to follow every lookup on the root table, or a valid key would be reported as unknown.
  r.RejectUnknown();

  if (job.sockets.empty()) throw JobError(name + ": the job has no [[socket]] table: no socket is populated");
  // 0 means the job chose no socket to read. This can only be checked now, since the sockets are
  // read after the host table.
  if (job.host.read_dut != 0 && job.Socket(job.host.read_dut) == nullptr) {
    throw JobError(name + ": key \"host.read_dut\" = " + std::to_string(job.host.read_dut) +
                   " names a socket the job does not populate");
  }
  // Erasing, checking or reading alone needs no image.
  if (job.image.empty() && (job.HasStep(Step::kProgram) || job.HasStep(Step::kVerify)))
    throw JobError(name + ": the job programs or verifies but names no image (key \"image\")");
  return job;
}

Job LoadJobFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw JobError("cannot open job file " + path + ": it is a folder, not a file");
  std::ifstream f(path, std::ios::binary);
  if (!f) throw JobError("cannot open job file " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `f`; ParseJob then gets empty text and
  // refuses it for having no socket.
  text << f.rdbuf();
  if (f.bad()) throw JobError("cannot read job file " + path);
  // "jobs/a.toml" gives "jobs". A bare "a.toml" gives an empty base, and Resolve then leaves
  // relative paths to the working directory.
  const std::string base = std::filesystem::path(path).parent_path().string();
  return ParseJob(text.str(), path, base);
}

// `image` stays empty although the steps program and verify; generated_image_blocks stands in for
// it, which ParseJob would not accept.
Job BuiltInJob() {
  Job job;
  job.source = "built-in example";
  job.generated_image_blocks = 24;
  job.steps = {Step::kPowerUp, Step::kIdCheck, Step::kErase, Step::kBlankCheck,
               Step::kProgram, Step::kVerify,  Step::kRead,  Step::kPowerDown};
  job.engine = EngineKind::kStandard;
  job.engine_version = DefaultEngineVersion(job.engine);
  job.engine_revision = DefaultEngineRevision(job.engine);
  job.features.push_back({"Bad block handling type", std::uint32_t{1}});
  // One list for each socket, in DUT order; the third has no bad blocks. Block 30 lies beyond the
  // 24 blocks of the image.
  const std::vector<std::vector<std::uint32_t>> bad = {{5}, {2, 17}, {}, {9, 11, 30}};
  // Counting up keeps `sockets` ordered by DUT, as Job requires.
  for (int dut = 1; dut <= 4; ++dut) {
    SocketSpec s;
    s.dut = dut;
    s.bad_blocks = bad[static_cast<std::size_t>(dut - 1)];
    job.sockets.push_back(std::move(s));
  }
  return job;
}

}  // namespace nandjob
