#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_engine.h"
#include "board/sim_nand.h"
#include "board/sim_presets.h"
#include "algorithm.h"
#include "frame/ImagePageInfo.h"
#include "host/module_loader.h"
#include "host/sim_host.h"
#include "host/sim_stream_host.h"
#include "image.h"
#include "include/SchemeList.h"
#include "ose/ose_sim.h"
#include "outputs.h"
#include "report.h"

#ifndef NANDJOB_MODULE_BUILD_PATH
#define NANDJOB_MODULE_BUILD_PATH ""
#endif

namespace nandjob {
namespace {

// More entries than any registry holds: a listing that never ends is the module's fault.
constexpr int kRegistryEntriesMax = 65536;

constexpr std::uint32_t kStepProgram = 3;
constexpr std::uint32_t kStepVerifyAfterProgram = 10;
constexpr std::uint32_t kStepVerifyReadCount = 13;

// The host of a job: the simulated host, with progress reports taken from the module's block
// selection and abort polls.
class JobHost : public host::SimHost {
 public:
  explicit JobHost(std::FILE* progress) : progress_(progress) {}

  int BlockSelectGet(int kind, std::uint32_t block) override {
    last_block_ = block;
    have_block_ = true;
    // The program loops poll the abort request before each image block they take on and then
    // ask for its selection. A selection asked without that poll (a pre-programmed block, the
    // stream's pass to the window's end) brings no image block to a device.
    if (kind == 1 && polled_ && (!last_taken_ || block > *last_taken_)) last_taken_ = block;
    polled_ = false;
    Progress();
    return SimHost::BlockSelectGet(kind, block);
  }

  // The highest image block the program loop took on since the step began.
  std::optional<std::uint32_t> LastTakenBlock() const { return last_taken_; }

  // An event-log line takes the progress line's place on the terminal.
  int EvtLogWrite(const char* text) override {
    ClearProgress();
    return SimHost::EvtLogWrite(text);
  }

  int AbortRequestGet() override {
    ++polls_;
    polled_ = true;
    Progress();
    return SimHost::AbortRequestGet();
  }

  // Progress is shown for the block steps, once they have run for a moment.
  void StepBegin(Step s, std::uint32_t blocks) {
    step_ = s;
    blocks_ = blocks;
    polls_ = 0;
    have_block_ = false;
    last_taken_.reset();
    polled_ = false;
    show_ = s == Step::kErase || s == Step::kBlankCheck || s == Step::kProgram || s == Step::kVerify ||
            s == Step::kRead;
    last_shown_ = std::chrono::steady_clock::now();
  }

  void StepEnd() { ClearProgress(); }

 private:
  void ClearProgress() {
    if (progress_ != nullptr && shown_) {
      std::fputs("\r\033[K", progress_);
      std::fflush(progress_);
    }
    shown_ = false;
  }

  void Progress() {
    if (progress_ == nullptr || !show_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < std::chrono::milliseconds(100)) return;
    last_shown_ = now;
    const std::uint32_t at = have_block_ ? last_block_ + 1 : static_cast<std::uint32_t>(polls_);
    std::fprintf(progress_, "\r\033[K%s: block %u of %u", std::string(StepName(step_)).c_str(), at, blocks_);
    std::fflush(progress_);
    shown_ = true;
  }

  std::FILE* progress_;
  std::optional<std::uint32_t> last_taken_;
  bool polled_ = false;
  Step step_ = Step::kPowerUp;
  std::uint32_t blocks_ = 0;
  long polls_ = 0;
  std::uint32_t last_block_ = 0;
  bool have_block_ = false;
  bool show_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_shown_{};
};

// The devices in the sockets, placed on the board for the life of the job.
class Sockets {
 public:
  ~Sockets() {
    for (auto& d : sim::Board().device) d = nullptr;
  }
  sim::NandDevice* Device(int dut) { return devices_[static_cast<std::size_t>(dut - 1)].get(); }

  void Populate(const Job& job) {
    for (const SocketSpec& s : job.sockets) {
      auto dev = std::make_unique<sim::NandDevice>();
      if (!s.load.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(s.load, ec))
          throw std::runtime_error("DUT " + std::to_string(s.dut) + ": cannot load device file " + s.load +
                                   ": it is a folder, not a file");
        std::string error;
        if (!dev->Load(s.load, error))
          throw std::runtime_error("DUT " + std::to_string(s.dut) + ": cannot load device file " + s.load + ": " +
                                   error);
        // Marks the dump carries are the device's own from now on: an erase keeps them.
        dev->FactoryBadFromContents();
      }
      for (std::uint32_t b : s.bad_blocks) dev->FactoryBadSet(b);
      for (const ProgramFault& f : s.program_fail)
        dev->ProgramFailAdd(f.block, f.page ? *f.page : sim::NandDevice::kAllPages);
      for (std::uint32_t b : s.erase_fail) dev->EraseFailAdd(b);
      for (const BitFlip& f : s.bit_flips) dev->BitFlipAdd(f.block, f.page, f.column, f.mask, f.once);
      if (s.id) dev->IdSet(*s.id);
      for (StuckOp op : s.stuck_busy) {
        static constexpr sim::NandOp kOps[] = {sim::NandOp::kRead, sim::NandOp::kProgram, sim::NandOp::kErase,
                                               sim::NandOp::kReset};
        dev->StuckBusySet(kOps[static_cast<int>(op)], true);
      }
      sim::Board().device[static_cast<std::size_t>(s.dut - 1)] = dev.get();
      devices_[static_cast<std::size_t>(s.dut - 1)] = std::move(dev);
    }
  }

 private:
  std::array<std::unique_ptr<sim::NandDevice>, 4> devices_;
};

ImagePageInfo Window(std::uint8_t* data, std::size_t size, std::uint32_t blocks, bool stream) {
  ImagePageInfo w{};
  w.beg_data_p = data;
  w.end_data_p = data + size - 1;
  w.beg_addr = 0;
  w.beg_addr_hi = 0;
  w.beg_addr64 = 0;
  w.beg_sector = 0;
  w.num_sectors = blocks;
  w.page_mode = stream ? 4 : 0;
  return w;
}

std::string EventLogText(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) {
    t += l;
    if (l.empty() || l.back() != '\n') t += '\n';
  }
  return t;
}

bool FileExists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

std::string SelfDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace

std::string ModulePath(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("NANDJOB_MODULE"); env != nullptr && *env != '\0') return env;
  const std::string dir = SelfDir();
  if (!dir.empty()) {
    for (const std::string& p : {dir + "/nandalg.so", dir + "/../nandalg.so"})
      if (FileExists(p)) return std::filesystem::path(p).lexically_normal().string();
  }
  if (*NANDJOB_MODULE_BUILD_PATH != '\0') return NANDJOB_MODULE_BUILD_PATH;
  return "nandalg.so";
}

int ListSchemes(const std::string& module_path, std::FILE* out, std::FILE* err) {
  std::unique_ptr<host::ModuleLoader> loader;
  try {
    loader = std::make_unique<host::ModuleLoader>(module_path);
  } catch (const std::exception& e) {
    std::fprintf(err, "nandjob: %s\n", e.what());
    return kExitError;
  }
  // The module's registry listing, through its one C entry.
  auto entry_get = reinterpret_cast<NandSchemeEntryGetFn>(loader->Symbol(NAND_SCHEME_ENTRY_GET_SYMBOL));
  if (entry_get == nullptr) {
    std::fprintf(err, "nandjob: module %s has no scheme registry (%s)\n", module_path.c_str(),
                 NAND_SCHEME_ENTRY_GET_SYMBOL);
    return kExitError;
  }
  struct Entry {
    std::uint32_t id;
    std::string name, file;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < kRegistryEntriesMax; ++i) {
    NandSchemeEntry e{};
    const int got = entry_get(i, &e);
    if (got == 0) break;
    if (got < 0) {
      std::fprintf(err, "nandjob: registry entry %d does not answer its queries\n", i);
      return kExitError;
    }
    entries.push_back({e.id, e.name, e.file_name});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  for (const Entry& e : entries)
    std::fprintf(out, "%ju\t%s\t%s\n", static_cast<std::uintmax_t>(e.id), e.name.c_str(), e.file.c_str());
  std::fflush(out);
  return kExitPass;
}

int RunJob(const Job& job, const RunOptions& opt) {
  // Outputs of an earlier run go first: whatever the folder holds afterwards is this run's.
  std::optional<OutputDir> outputs;
  if (opt.out_dir) outputs.emplace(*opt.out_dir);

  Image image;
  if (!job.image.empty()) {
    image = LoadImage(job.image);
  } else if (job.generated_image_blocks > 0) {
    image = ImageFromBytes(GenerateImage(job.generated_image_blocks * kImagePagesPerBlock), "generated image");
  }

  if (image.Blocks() > kDeviceBlocks) {
    std::fprintf(opt.err, "nandjob: warning: the image holds %u blocks, the device %u; the scheme decides what is used\n",
                 image.Blocks(), kDeviceBlocks);
  }

  // Board, engine and devices.
  sim::BoardReset();
  sim::EngineFaultsClear();
  sim::Board().version = sim::FpgaVersionValue(job.engine_version, job.engine_revision);
  Sockets sockets;
  sockets.Populate(job);
  ose::sim::debug_clear();
  ose::sim::debug_echo(opt.verbose);

  // The host, set up from the job.
  JobHost host(opt.progress ? opt.err : nullptr);
  host.EchoEventLog(opt.out);
  // The host reads the runner's image in place (ImageBufGet, the image size, the image stream),
  // as the windows do: one copy of the image in memory.
  host.SetImageView(image.bytes.data(), image.bytes.size());
  for (const Feature& f : job.features) {
    if (const auto* v = std::get_if<std::uint32_t>(&f.value))
      host.SetValue(f.key, *v);
    else
      host.SetString(f.key, std::get<std::string>(f.value));
  }
  host.SetJobType(job.host.job_type);
  host.SetFailPolicy(job.host.on_failure == FailureAnswer::kStop ? host::FailPolicy::Stop : host::FailPolicy::GoOn);
  // The n-th poll asks to abort: the n - 1 before it answer "go on".
  if (job.host.abort_after_polls) host.AbortAfterPolls(static_cast<long>(*job.host.abort_after_polls) - 1);
  // Read-back data come from the chosen socket, by default the lowest populated one.
  host.SetReadDut(job.host.read_dut != 0 ? job.host.read_dut : job.sockets.front().dut);
  if (job.host.work_space) host.SetWorkSpaceSize(*job.host.work_space);
  host.SetActiveDuts(job.DutMask());
  // The image stream behind the streaming engine's loader (the host's ImageStreamCtl).
  host::ImageStream image_stream(host);

  // The module: loaded, its main process started, the handshake run.
  host::ModuleLoader loader(opt.module_path);
  loader.Start();
  void* answer = loader.Handshake(&host);
  if (answer == nullptr) throw std::runtime_error("the module did not answer the handshake (signal 3)");
  Algorithm algorithm(answer);
  Algorithm* alg = &algorithm;

  JobEnd end = JobEnd::kCompleted;
  std::optional<Step> stopped_step;
  std::optional<host::HostError> error;
  std::string host_failure;  // a fault of the host's own side while the module ran
  std::string job_error;     // the job's outcome refused by the host (image data left out)
  bool powered = false;
  bool read_done = false;
  std::vector<std::uint8_t> read_buf;

  // One call into the module, as the host makes it: a raise becomes the job's error.
  auto call = [&](const std::function<void()>& fn) -> bool {
    try {
      if (host.Call(fn)) return true;
      if (!error) error = host.JobError();
    } catch (const std::exception& e) {
      if (host_failure.empty()) host_failure = e.what();
    }
    return false;
  };

  const bool stream = job.engine == EngineKind::kOrvane;
  const bool has_program = job.HasStep(Step::kProgram);
  if (!call([&] { alg->Initialize(); })) end = JobEnd::kError;

  for (std::size_t i = 0; i < job.steps.size() && end == JobEnd::kCompleted; ++i) {
    const Step step = job.steps[i];
    int result = 0;
    bool ok = true;
    const std::uint32_t blocks =
        (step == Step::kErase || step == Step::kBlankCheck || image.bytes.empty()) ? kDeviceBlocks : image.Blocks();
    host.StepBegin(step, blocks);
    switch (step) {
      case Step::kPowerUp:
        powered = true;
        ok = call([&] { result = alg->PowerUp(); });
        break;
      case Step::kIdCheck:
        ok = call([&] { result = alg->IDCheck() ? 0 : -1; });  // true on success
        break;
      case Step::kErase: ok = call([&] { result = alg->Erase(); }); break;
      case Step::kBlankCheck: ok = call([&] { result = alg->BlankCheck(); }); break;
      case Step::kProgram: {
        host.SetCurrentOp(kStepProgram);
        ImagePageInfo w = Window(image.bytes.data(), image.bytes.size(), image.Blocks(), stream);
        ok = call([&] { result = alg->Program(w); });
        // A program that passed without taking on the image's last blocks left them on no
        // device: the job must not pass, unless those blocks are erased (a scheme whose reserve
        // takes the image's tail programs no data there, and none is lost).
        const std::optional<std::uint32_t> last = host.LastTakenBlock();
        const std::size_t untaken = last ? static_cast<std::size_t>(*last + 1) * kImageBlockBytes : 0;
        const bool tail_erased =
            untaken >= image.bytes.size() ||
            std::all_of(image.bytes.begin() + static_cast<std::ptrdiff_t>(untaken), image.bytes.end(),
                        [](std::uint8_t b) { return b == 0xFF; });
        if (ok && result == 0 && host.ActiveDuts() != 0 && !tail_erased) {
          job_error = "the image holds " + std::to_string(image.Blocks()) + " blocks, and the program step " +
                      (last ? "ended with block " + std::to_string(*last) : std::string("programmed no block")) +
                      ": the scheme has no room for the rest";
          ok = false;
        }
        break;
      }
      case Step::kVerify: {
        host.SetCurrentOp(has_program ? kStepVerifyAfterProgram : kStepVerifyReadCount);
        ImagePageInfo w = Window(image.bytes.data(), image.bytes.size(), image.Blocks(), stream);
        ok = call([&] { result = alg->Verify(w); });
        break;
      }
      case Step::kRead: {
        const std::uint32_t n = image.bytes.empty() ? kDeviceBlocks : image.Blocks();
        read_buf.assign(static_cast<std::size_t>(n) * kImageBlockBytes, 0xFF);
        ImagePageInfo w = Window(read_buf.data(), read_buf.size(), n, stream);
        ok = call([&] { result = alg->Read(w); });
        read_done = ok && result == 0;
        break;
      }
      case Step::kPowerDown:
        ok = call([&] { alg->PowerDown(); });
        powered = false;
        break;
    }
    host.StepEnd();
    if (!ok) {
      end = JobEnd::kError;
    } else if (result == 1) {
      end = JobEnd::kAborted;
    } else if (result != 0) {
      end = JobEnd::kStopped;
      stopped_step = step;
    } else if (host.ActiveDuts() == 0 && i + 1 < job.steps.size()) {
      // Every socket failed: nothing is left to work on.
      end = JobEnd::kStopped;
      stopped_step = step;
    }
  }
  // After an error, an abort or a stop the devices still go down.
  if (end != JobEnd::kCompleted && powered) {
    host.StepBegin(Step::kPowerDown, 0);
    call([&] { alg->PowerDown(); });
    host.StepEnd();
  }
  // Cycles the engine dropped never reached the devices: the job's outcome can't be trusted.
  if (const sim::EngineFaults& f = sim::EngineFaultsGet(); host_failure.empty() &&
                                                           (f.sequencer_owns_bus != 0 || f.cle_ale_both_high != 0)) {
    host_failure = "the board dropped " + std::to_string(f.sequencer_owns_bus) +
                   " software cycles sent while the sequencer owned the bus and " +
                   std::to_string(f.cle_ale_both_high) + " writes with CLE and ALE both high";
  }
  if (!host_failure.empty()) end = JobEnd::kError;

  // Signal 4: the module destroys its algorithm object.
  if (!loader.Teardown()) std::fprintf(opt.err, "nandjob: the module did not answer signal 4\n");

  if (error) std::fprintf(opt.out, "%s\n", ErrorLine(*error).c_str());
  if (!host_failure.empty()) std::fprintf(opt.out, "error (host): %s\n", host_failure.c_str());
  if (!job_error.empty()) std::fprintf(opt.out, "error: %s\n", job_error.c_str());
  const std::vector<SocketLine> lines = SocketLines(job, host.FailReports(), end, stopped_step);
  for (const SocketLine& l : lines) std::fprintf(opt.out, "%s\n", l.text.c_str());
  std::fflush(opt.out);
  int status = ExitStatus(end, lines);

  if (outputs) {
    // After an error the devices hold a job cut short: no device file or read-back data then.
    if (end != JobEnd::kError) {
      for (const SocketSpec& s : job.sockets) {
        const std::string name = "dut" + std::to_string(s.dut) + ".nand";
        std::string why;
        if (!sockets.Device(s.dut)->Save(outputs->Stage(name), why))
          throw std::runtime_error("cannot write " + outputs->Dir() + "/" + name + ": " + why);
      }
      if (read_done) outputs->WriteBytes("read.bin", read_buf.data(), read_buf.size());
    }
    outputs->WriteText("events.log", EventLogText(host.EventLog()));
    outputs->WriteText("debug.log", ose::sim::debug_text());
    outputs->Commit();
  }
  return status;
}

}  // namespace nandjob
