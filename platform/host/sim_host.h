// The simulated host: the programmer's control software as the module sees it through
// ProgAPI / FlashProgAPI, with the job's settings, image, event log, allocator, block selection
// and socket bookkeeping, wired to the simulated board. The host program and the tests set it
// up through the host-side members below and call into the module through Call().
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/ProgAPI.h"

namespace host {

// A job error raised by the module through ExceptionRaise.
class HostError : public std::exception {
 public:
  HostError(std::uint32_t code, std::uint16_t line, const char* file, const char* message);
  const char* what() const noexcept override { return text_.c_str(); }

  std::uint32_t code;
  std::uint16_t line;
  std::string file;
  std::string message;  // empty when the module passed none
  bool has_message;

 private:
  std::string text_;
};

// One failure report of the module (DUTFailReport).
struct FailRecord {
  int op;
  std::uint8_t mask;
  std::uint32_t address;
  std::uint16_t value;
  bool operator==(const FailRecord&) const = default;
};
std::ostream& operator<<(std::ostream& os, const FailRecord& r);

// One recorded host call (supplies, pins, socket states, waits, phases, selections), in order.
struct HostCall {
  std::string op;
  std::vector<std::int64_t> args;
  bool operator==(const HostCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HostCall& c);

// What DUTFailReport answers: go on with the other sockets, or end the operation.
enum class FailPolicy { GoOn, Stop };

class SimHost : public FlashProgAPI {
 public:
  static constexpr std::uint32_t kDefaultWorkSpace = 1u << 20;

  SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;
  virtual ~SimHost();

  // Puts the host back as a fresh one is (settings, image, buffers, log, failures, selections,
  // recorded calls all gone; the work space zeroed at its default size), keeping the memory of
  // the work space for reuse. Buffers the module still holds are freed: the
  // module's objects must be gone first.
  void Reset();

  // ---- Calls into the module ----
  // Runs `fn` (a call into the module) the way the host runs every operation: a raise is
  // caught and recorded as the job's error; then every host buffer still outstanding is
  // reclaimed and the socket states are put back as they were before the call, less the
  // sockets the module reported failed. Returns true when the call ended without a raise.
  bool Call(const std::function<void()>& fn);
  // The job's error: the last raise that Call caught.
  const std::optional<HostError>& JobError() const { return job_error_; }
  void ClearJobError() { job_error_.reset(); }
  // The last raise, whether or not a Call caught it; the number of raises.
  const std::optional<HostError>& LastRaise() const { return last_raise_; }
  int RaiseCount() const { return raises_; }

  // ---- Special features ----
  void SetValue(const std::string& key, std::uint32_t value) { values_[key] = value; }
  void SetString(const std::string& key, const std::string& text) { strings_[key] = text; }
  void ClearFeature(const std::string& key);
  void ClearFeatures();

  // ---- Event log ----
  const std::vector<std::string>& EventLog() const { return event_log_; }
  void ClearEventLog() { event_log_.clear(); }
  // Writes each line to `f` as well (null: off).
  void EchoEventLog(std::FILE* f) { event_echo_ = f; }

  // ---- Host memory ----
  // The next `after` requests are granted, then `count` requests are refused (null).
  void RefuseAllocs(std::size_t after = 0, std::size_t count = SIZE_MAX);
  void GrantAllocs() { refuse_count_ = 0; }
  std::size_t AllocRefusals() const { return refusals_; }
  // Buffers handed out and not yet given back (reclaimed ones not counted).
  std::size_t OutstandingBufs() const { return bufs_.size(); }
  std::size_t OutstandingBytes() const;
  // Buffers that the last Call without a raise took and left outstanding.
  std::size_t LastCallLeftBufs() const { return last_call_left_; }
  // A line per outstanding buffer (size and serial); empty when there is none.
  std::string LeakReport() const;
  void SetWorkSpaceSize(std::uint32_t bytes);
  std::vector<std::uint8_t>& WorkSpace() {
    work_space_out_ = true;
    return work_space_;
  }

  // ---- Image ----
  void SetImage(std::vector<std::uint8_t> bytes);
  // Image bytes read in place from the caller's memory, which must outlive their use: the host
  // keeps no copy.
  void SetImageView(const std::uint8_t* data, std::size_t size);
  // Image bytes come from a file, read on demand (throws std::runtime_error when it can't be opened).
  void SetImageFile(const std::string& path);
  std::uint64_t ImageSize() const { return image_size_; }

  // ---- Socket failures and states ----
  const std::vector<FailRecord>& FailReports() const { return fail_reports_; }
  void ClearFailReports() { fail_reports_.clear(); }
  void SetFailPolicy(FailPolicy p) { fail_policy_ = p; }
  // Sockets in the job: DUT mask (bit n-1 = DUT n) into the board's socket-control register.
  void SetActiveDuts(unsigned mask);
  unsigned ActiveDuts() const;
  // The socket a single-socket read comes from (1-4); 0 = the lowest enabled DUT.
  void SetReadDut(int dut);

  // ---- Block selection ----
  bool BlockSelected(int kind, std::uint32_t block) const;
  void SetBlockSelected(int kind, std::uint32_t block, bool on);
  void SelectAll(int kind, bool on);
  int ApplyCount() const { return apply_count_; }

  // ---- Abort ----
  // AbortRequestGet answers 0 for the first `polls` calls and 1 after; negative: never.
  void AbortAfterPolls(long polls) { abort_after_ = polls; }
  long AbortPolls() const { return abort_polls_; }

  // ---- Job state ----
  void SetCurrentOp(std::uint32_t step_code) { current_op_.step_code = step_code; }
  void SetJobType(int type) { job_type_ = type; }
  // Job info text of `item`; nullopt makes JobInfoTextGet answer null. Item 18 follows the
  // image size until set here.
  void SetJobInfoText(int item, std::optional<std::string> text);
  void SetHostOption(int option, int value) { options_[option] = value; }
  void SetPinAvailable(int pin, bool available);

  // ---- Recorded calls ----
  const std::vector<HostCall>& Calls() const { return calls_; }
  // The recorded calls whose operation is one of `ops`, in order.
  std::vector<HostCall> CallsOf(const std::set<std::string>& ops) const;
  void ClearCalls() { calls_.clear(); }
  // Whether calls are recorded (on, also after Reset). Drivers that never read them, such as
  // the fuzz targets, turn it off to save an allocation per call.
  void SetRecordCalls(bool on) { record_calls_ = on; }

  // The image stream behind ImageStreamCtl (the streaming engine's host side).
  using StreamHandler = std::function<bool(int request, std::uint32_t* state, std::uint64_t* position,
                                           std::uint32_t* pair)>;
  void SetImageStreamHandler(StreamHandler h) { stream_handler_ = std::move(h); }

  // ---- ProgAPI ----
  int SFValueGet(const char* key, std::uint32_t* value) override;
  int SFStringGet(const char* key, char** text) override;
  int EvtLogWrite(const char* text) override;
  [[noreturn]] void ExceptionRaise(std::uint32_t code, std::uint16_t line, const char* file,
                                   const char* message) override;
  void* HostBufGet(std::uint32_t bytes) override;
  void HostBufFree(void* buf) override;
  std::uint32_t WorkSpaceGet(void** where) override;
  int DUTFailReport(int op, std::uint8_t dut_mask, std::uint32_t address, std::uint16_t value) override;
  int AbortRequestGet() override;
  void SocketStateSet(int state, std::uint16_t socket) override;
  int SocketStateGet(std::uint16_t socket) override;
  const CurrentOpRecord* CurrentOpGet() override { return &current_op_; }
  int JobTypeGet() override { return job_type_; }
  const char* JobInfoTextGet(int item) override;
  int HostOptionGet(int option) override;
  std::uint32_t ResourceAddrGet(int id) override;
  std::uint32_t GangPortAddrGet() override;
  std::uint32_t ComparePortAddrGet() override;
  std::uint32_t CompareMaskAddrGet() override;
  std::uint32_t SinglePortAddrGet() override;
  std::uint32_t BasePortAddrGet() override;
  void Supply1LevelSet(std::uint32_t level, int apply) override;
  void Supply2LevelSet(std::uint32_t level, int apply) override;
  void Supply3LevelSet(std::uint32_t level, int apply) override;
  void PinLevelSet(int pin, int level, int arg3, int arg4) override;
  void PinFunctionSet(int pin, int function, int level) override;
  int PinAvailChk(int pin) override;
  int CtrlPinsAssign(int kind, int we, int oe, int ale, int cle) override;
  void CtrlPinsModeSet(int mode) override;
  void DeviceActiveSet(int active) override;
  void DelayWait(std::uint32_t amount) override;
  void SettleWait(std::uint32_t amount) override;

  // ---- FlashProgAPI ----
  std::uint32_t ImageBufGet(std::uint32_t offset, void** data, std::uint32_t length) override;
  int BlockSelectGet(int kind, std::uint32_t block) override;
  void BlockSelectSet(int kind, std::uint32_t block, int on) override;
  int BlockSelectApply() override;
  void BBScanStateSet(int state) override;
  void ReadPhaseSet(int phase) override;
  bool ImageStreamCtl(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair) override;

 private:
  struct BufInfo {
    std::uint32_t size;
    std::uint64_t serial;
  };
  // The blocks that differ from all_on: the device's range as a bitmap (a scheme sets about
  // every block in turn), any block above it in a set.
  struct Selection {
    static constexpr std::uint32_t kDense = 1u << 16;
    bool all_on = true;
    std::vector<bool> dense;
    std::unordered_set<std::uint32_t> sparse;
    bool Flipped(std::uint32_t block) const;
    void SetFlipped(std::uint32_t block, bool flipped);
  };

  void Record(const char* op, std::initializer_list<std::int64_t> args);
  void SupplySet(int n, std::uint32_t level, int apply);
  void ReclaimBufs();
  Selection& SelectionOf(int kind, const char* op);
  const Selection& SelectionOf(int kind, const char* op) const;

  std::map<std::string, std::uint32_t> values_;
  std::map<std::string, std::string> strings_;
  std::vector<std::string> event_log_;
  std::FILE* event_echo_ = nullptr;

  std::optional<HostError> job_error_;
  std::optional<HostError> last_raise_;
  int raises_ = 0;

  std::unordered_map<void*, BufInfo> bufs_;
  std::unordered_set<void*> reclaimed_;  // kept allocated until the module frees them or the host ends
  std::uint64_t next_serial_ = 1;
  std::size_t grant_before_refusal_ = 0;
  std::size_t refuse_count_ = 0;
  std::size_t refusals_ = 0;
  std::size_t last_call_left_ = 0;
  std::vector<std::uint8_t> work_space_;
  // Whether the work space's bytes may have changed since it was zeroed (handed out or resized):
  // Reset zeroes only such a work space.
  bool work_space_out_ = false;

  std::vector<std::uint8_t> image_;
  const std::uint8_t* image_data_ = nullptr;  // image_'s bytes or the caller's (SetImageView)
  std::FILE* image_file_ = nullptr;
  std::uint64_t image_size_ = 0;

  std::vector<FailRecord> fail_reports_;
  FailPolicy fail_policy_ = FailPolicy::GoOn;
  unsigned failed_in_call_ = 0;
  int read_dut_ = 0;

  Selection selection_[2];
  int apply_count_ = 0;

  long abort_after_ = -1;
  long abort_polls_ = 0;

  CurrentOpRecord current_op_{3, {0, 0, 0}};
  int job_type_ = 1;
  std::map<int, std::optional<std::string>> info_texts_;
  std::string info_scratch_;
  std::map<int, int> options_;
  std::map<int, bool> pin_avail_;

  std::uint32_t supply_pending_[3] = {0, 0, 0};
  std::vector<HostCall> calls_;
  bool record_calls_ = true;
  StreamHandler stream_handler_;
};

}  // namespace host
