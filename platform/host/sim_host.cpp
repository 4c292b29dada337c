#include "host/sim_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "board/sim_board.h"

namespace host {
namespace {

std::string RaiseText(std::uint32_t code, std::uint16_t line, const char* file, const char* message) {
  std::string t = "error " + std::to_string(code) + " at " + (file ? file : "?") + " line " + std::to_string(line);
  if (message != nullptr) t += std::string(": ") + message;
  return t;
}

// Socket-control bit of host socket 1-4 (DUT 5 - socket).
std::uint16_t SocketBit(std::uint16_t socket) {
  return static_cast<std::uint16_t>(1u << (sim::kSocketCtrlActiveShift + (4 - socket)));
}

void CheckSocket(std::uint16_t socket, const char* op) {
  if (socket < 1 || socket > 4)
    throw std::logic_error(std::string("SimHost::") + op + ": socket " + std::to_string(socket) + " outside 1..4");
}

constexpr std::uint16_t kSingleSocketMode = 1u << 9;  // socket-mode register bit 9

}  // namespace

HostError::HostError(std::uint32_t c, std::uint16_t l, const char* f, const char* m)
    : code(c),
      line(l),
      file(f ? f : ""),
      message(m ? m : ""),
      has_message(m != nullptr),
      text_(RaiseText(c, l, f, m)) {}

std::ostream& operator<<(std::ostream& os, const FailRecord& r) {
  return os << "{op " << r.op << ", mask 0x" << std::hex << unsigned{r.mask} << ", address 0x" << r.address
            << ", value 0x" << r.value << std::dec << "}";
}

std::ostream& operator<<(std::ostream& os, const HostCall& c) {
  os << c.op << "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

SimHost::SimHost() : work_space_(kDefaultWorkSpace) {}

SimHost::~SimHost() {
  for (auto& [p, info] : bufs_) std::free(p);
  for (void* p : reclaimed_) std::free(p);
  if (image_file_ != nullptr) std::fclose(image_file_);
}

void SimHost::Reset() {
  // Every member back to its initial value, in declaration order.
  values_.clear();
  strings_.clear();
  event_log_.clear();
  event_echo_ = nullptr;
  job_error_.reset();
  last_raise_.reset();
  raises_ = 0;
  for (auto& [p, info] : bufs_) std::free(p);
  bufs_.clear();
  for (void* p : reclaimed_) std::free(p);
  reclaimed_.clear();
  next_serial_ = 1;
  grant_before_refusal_ = 0;
  refuse_count_ = 0;
  refusals_ = 0;
  last_call_left_ = 0;
  if (work_space_out_ || work_space_.size() != kDefaultWorkSpace) work_space_.assign(kDefaultWorkSpace, 0);
  work_space_out_ = false;
  image_.clear();
  image_data_ = nullptr;
  if (image_file_ != nullptr) std::fclose(image_file_);
  image_file_ = nullptr;
  image_size_ = 0;
  fail_reports_.clear();
  fail_policy_ = FailPolicy::GoOn;
  failed_in_call_ = 0;
  read_dut_ = 0;
  for (Selection& s : selection_) s = Selection{};
  apply_count_ = 0;
  abort_after_ = -1;
  abort_polls_ = 0;
  current_op_ = CurrentOpRecord{3, {0, 0, 0}};
  job_type_ = 1;
  info_texts_.clear();
  info_scratch_.clear();
  options_.clear();
  pin_avail_.clear();
  for (std::uint32_t& level : supply_pending_) level = 0;
  calls_.clear();
  record_calls_ = true;
  stream_handler_ = nullptr;
}

// ---- Calls into the module ----

bool SimHost::Call(const std::function<void()>& fn) {
  const unsigned sockets_before = sim::ActiveDutMask();
  const std::uint64_t first_serial = next_serial_;
  failed_in_call_ = 0;
  try {
    fn();
  } catch (const HostError& e) {
    job_error_ = e;
    ReclaimBufs();
    last_call_left_ = 0;
    SetActiveDuts(sockets_before & ~failed_in_call_);
    return false;
  }
  last_call_left_ = 0;
  for (const auto& [p, info] : bufs_)
    if (info.serial >= first_serial) ++last_call_left_;
  return true;
}

void SimHost::ReclaimBufs() {
  // The module may still hold these pointers (and free them later): keep the memory until
  // then, but they no longer count as outstanding.
  for (auto& [p, info] : bufs_) reclaimed_.insert(p);
  bufs_.clear();
}

// ---- Special features ----

void SimHost::ClearFeature(const std::string& key) {
  values_.erase(key);
  strings_.erase(key);
}

void SimHost::ClearFeatures() {
  values_.clear();
  strings_.clear();
}

int SimHost::SFValueGet(const char* key, std::uint32_t* value) {
  if (key == nullptr) return 0;
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (value != nullptr) *value = it->second;
  return 1;
}

int SimHost::SFStringGet(const char* key, char** text) {
  if (key == nullptr) return 0;
  auto it = strings_.find(key);
  if (it == strings_.end()) return 0;
  if (text != nullptr) {
    // The text goes out in a host buffer of its own, which the module may give back with
    // HostBufFree; one it keeps does not count as outstanding and goes with the host.
    const std::string& value = it->second;
    char* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy == nullptr) return 0;
    std::memcpy(copy, value.c_str(), value.size() + 1);
    reclaimed_.insert(copy);
    *text = copy;
  }
  return 1;
}

int SimHost::EvtLogWrite(const char* text) {
  event_log_.emplace_back(text ? text : "");
  if (event_echo_ != nullptr) {
    std::fputs(event_log_.back().c_str(), event_echo_);
    if (event_log_.back().empty() || event_log_.back().back() != '\n') std::fputc('\n', event_echo_);
  }
  return 1;
}

void SimHost::ExceptionRaise(std::uint32_t code, std::uint16_t line, const char* file, const char* message) {
  HostError e(code, line, file, message);
  last_raise_ = e;
  ++raises_;
  throw e;
}

// ---- Host memory ----

void SimHost::RefuseAllocs(std::size_t after, std::size_t count) {
  grant_before_refusal_ = after;
  refuse_count_ = count;
}

std::size_t SimHost::OutstandingBytes() const {
  std::size_t n = 0;
  for (const auto& [p, info] : bufs_) n += info.size;
  return n;
}

std::string SimHost::LeakReport() const {
  std::ostringstream os;
  for (const auto& [p, info] : bufs_)
    os << "host buffer #" << info.serial << " of " << info.size << " bytes not given back\n";
  return os.str();
}

void* SimHost::HostBufGet(std::uint32_t bytes) {
  if (refuse_count_ > 0) {
    if (grant_before_refusal_ > 0) {
      --grant_before_refusal_;
    } else {
      if (refuse_count_ != SIZE_MAX) --refuse_count_;
      ++refusals_;
      return nullptr;
    }
  }
  void* p = std::malloc(bytes ? bytes : 1);
  if (p == nullptr) return nullptr;
  std::memset(p, 0xA5, bytes);  // host memory is not cleared: make that visible
  bufs_[p] = BufInfo{bytes, next_serial_++};
  return p;
}

void SimHost::HostBufFree(void* buf) {
  if (buf == nullptr) return;
  if (bufs_.erase(buf) == 1 || reclaimed_.erase(buf) == 1) {
    std::free(buf);
    return;
  }
  std::ostringstream os;
  os << "SimHost::HostBufFree: " << buf << " is not a host buffer";
  throw std::logic_error(os.str());
}

void SimHost::SetWorkSpaceSize(std::uint32_t bytes) {
  work_space_.assign(bytes, 0);
  work_space_out_ = true;
}

std::uint32_t SimHost::WorkSpaceGet(void** where) {
  if (where != nullptr) {
    *where = work_space_.empty() ? nullptr : work_space_.data();
    work_space_out_ = true;
  }
  return static_cast<std::uint32_t>(work_space_.size());
}

// ---- Image ----

void SimHost::SetImage(std::vector<std::uint8_t> bytes) {
  if (image_file_ != nullptr) {
    std::fclose(image_file_);
    image_file_ = nullptr;
  }
  image_ = std::move(bytes);
  image_data_ = image_.data();
  image_size_ = image_.size();
}

void SimHost::SetImageView(const std::uint8_t* data, std::size_t size) {
  if (image_file_ != nullptr) {
    std::fclose(image_file_);
    image_file_ = nullptr;
  }
  image_.clear();
  image_.shrink_to_fit();
  image_data_ = data;
  image_size_ = size;
}

void SimHost::SetImageFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open image file " + path + ": " + std::strerror(errno));
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    throw std::runtime_error("cannot read image file " + path);
  }
  long size = std::ftell(f);
  if (size < 0) {
    std::fclose(f);
    throw std::runtime_error("cannot read image file " + path);
  }
  SetImage({});
  image_file_ = f;
  image_size_ = static_cast<std::uint64_t>(size);
}

std::uint32_t SimHost::ImageBufGet(std::uint32_t offset, void** data, std::uint32_t length) {
  if (data == nullptr || *data == nullptr)
    throw std::logic_error("SimHost::ImageBufGet: no destination for " + std::to_string(length) +
                           " bytes at image offset " + std::to_string(offset));
  if (offset >= image_size_) return 0;
  std::uint64_t n = image_size_ - offset;
  if (n > length) n = length;
  if (image_file_ != nullptr) {
    if (std::fseek(image_file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return static_cast<std::uint32_t>(std::fread(*data, 1, static_cast<std::size_t>(n), image_file_));
  }
  std::memcpy(*data, image_data_ + offset, static_cast<std::size_t>(n));
  return static_cast<std::uint32_t>(n);
}

// ---- Socket failures and states ----

int SimHost::DUTFailReport(int op, std::uint8_t dut_mask, std::uint32_t address, std::uint16_t value) {
  fail_reports_.push_back(FailRecord{op, dut_mask, address, value});
  const unsigned duts = dut_mask & 0xFu;  // only DUTs 1-4 exist
  failed_in_call_ |= duts;
  sim::Board().socket_ctrl &= static_cast<std::uint16_t>(~(duts << sim::kSocketCtrlActiveShift));
  return fail_policy_ == FailPolicy::GoOn ? 1 : 0;
}

void SimHost::SetActiveDuts(unsigned mask) {
  std::uint16_t& r = sim::Board().socket_ctrl;
  r = static_cast<std::uint16_t>((r & ~(0xFu << sim::kSocketCtrlActiveShift)) |
                                 ((mask & 0xFu) << sim::kSocketCtrlActiveShift));
}

unsigned SimHost::ActiveDuts() const { return sim::ActiveDutMask(); }

void SimHost::SetReadDut(int dut) {
  if (dut < 0 || dut > 4) throw std::logic_error("SimHost::SetReadDut: DUT " + std::to_string(dut) + " outside 0..4");
  read_dut_ = dut;
}

void SimHost::SocketStateSet(int state, std::uint16_t socket) {
  CheckSocket(socket, "SocketStateSet");
  Record("SocketStateSet", {state, socket});
  std::uint16_t& r = sim::Board().socket_ctrl;
  if (state == 1)
    r |= SocketBit(socket);
  else if (state == 4)
    r &= static_cast<std::uint16_t>(~SocketBit(socket));
  else
    throw std::logic_error("SimHost::SocketStateSet: state " + std::to_string(state) + " is neither 1 nor 4");
}

int SimHost::SocketStateGet(std::uint16_t socket) {
  CheckSocket(socket, "SocketStateGet");
  return (sim::Board().socket_ctrl & SocketBit(socket)) ? 1 : 4;
}

int SimHost::AbortRequestGet() {
  ++abort_polls_;
  return abort_after_ >= 0 && abort_polls_ > abort_after_ ? 1 : 0;
}

// ---- Block selection ----

SimHost::Selection& SimHost::SelectionOf(int kind, const char* op) {
  if (kind != 0 && kind != 1)
    throw std::logic_error(std::string("SimHost::") + op + ": selection kind " + std::to_string(kind) +
                           " is neither 0 (erase) nor 1");
  return selection_[kind];
}

const SimHost::Selection& SimHost::SelectionOf(int kind, const char* op) const {
  return const_cast<SimHost*>(this)->SelectionOf(kind, op);
}

bool SimHost::BlockSelected(int kind, std::uint32_t block) const {
  const Selection& s = SelectionOf(kind, "BlockSelected");
  return s.all_on != s.Flipped(block);
}

bool SimHost::Selection::Flipped(std::uint32_t block) const {
  if (block < kDense) return block < dense.size() && dense[block];
  return sparse.count(block) != 0;
}

void SimHost::Selection::SetFlipped(std::uint32_t block, bool flipped) {
  if (block < kDense) {
    if (block >= dense.size()) {
      if (!flipped) return;
      dense.resize(kDense);
    }
    dense[block] = flipped;
  } else if (flipped) {
    sparse.insert(block);
  } else {
    sparse.erase(block);
  }
}

void SimHost::SetBlockSelected(int kind, std::uint32_t block, bool on) {
  Selection& s = SelectionOf(kind, "SetBlockSelected");
  s.SetFlipped(block, on != s.all_on);
}

void SimHost::SelectAll(int kind, bool on) {
  Selection& s = SelectionOf(kind, "SelectAll");
  s.all_on = on;
  s.dense.clear();
  s.sparse.clear();
}

int SimHost::BlockSelectGet(int kind, std::uint32_t block) { return BlockSelected(kind, block) ? 1 : 0; }

void SimHost::BlockSelectSet(int kind, std::uint32_t block, int on) {
  SelectionOf(kind, "BlockSelectSet");
  Record("BlockSelectSet", {kind, block, on});
  SetBlockSelected(kind, block, on != 0);
}

int SimHost::BlockSelectApply() {
  Record("BlockSelectApply", {});
  ++apply_count_;
  return 1;
}

// ---- Job state ----

void SimHost::SetJobInfoText(int item, std::optional<std::string> text) { info_texts_[item] = std::move(text); }

const char* SimHost::JobInfoTextGet(int item) {
  auto it = info_texts_.find(item);
  if (it != info_texts_.end()) return it->second ? it->second->c_str() : nullptr;
  if (item == 18) {
    info_scratch_ = std::to_string(image_size_);
    return info_scratch_.c_str();
  }
  return nullptr;
}

int SimHost::HostOptionGet(int option) {
  auto it = options_.find(option);
  return it == options_.end() ? 0 : it->second;
}

void SimHost::SetPinAvailable(int pin, bool available) { pin_avail_[pin] = available; }

// ---- Board resources ----

std::uint32_t SimHost::ResourceAddrGet(int id) {
  switch (id) {
    case 0:
    case 1:
    case 2:
    case 3: return sim::kSocketDataReg0 + 2u * static_cast<std::uint32_t>(id);
    case 4: return sim::kAddrLineReg;
    case 5: return sim::kSocketModeReg;
    case 6: return sim::kSocketCtrlReg;
    case 7: return sim::kDataSelectReg;
    case 8: return sim::kControlReg;
    case 9: return sim::kReg9;
    case 12: return sim::kVersionReg;
    case 13:
    case 14:
    case 15:
    case 16: return sim::kReadBackReg0 + 2u * static_cast<std::uint32_t>(id - 13);
    case 21: return sim::kPinRoutingReg;
    case 26: return sim::kModeReg;
    default: throw std::logic_error("SimHost::ResourceAddrGet: the board has no resource " + std::to_string(id));
  }
}

std::uint32_t SimHost::GangPortAddrGet() { return sim::kGangPort; }
std::uint32_t SimHost::ComparePortAddrGet() { return sim::kCompareReg; }
std::uint32_t SimHost::CompareMaskAddrGet() { return sim::kCompareMaskReg; }
std::uint32_t SimHost::SinglePortAddrGet() { return sim::kSinglePort; }
std::uint32_t SimHost::BasePortAddrGet() { return sim::kFpgaBase; }

// ---- Supplies and pins ----

void SimHost::Record(const char* op, std::initializer_list<std::int64_t> args) {
  if (record_calls_) calls_.push_back(HostCall{op, args});
}

void SimHost::SupplySet(int n, std::uint32_t level, int apply) {
  supply_pending_[n] = level;
  if (apply != 0)
    for (int i = 0; i < 3; ++i) sim::Board().supply[static_cast<std::size_t>(i)] = supply_pending_[i];
}

void SimHost::Supply1LevelSet(std::uint32_t level, int apply) {
  Record("Supply1LevelSet", {level, apply});
  SupplySet(0, level, apply);
}

void SimHost::Supply2LevelSet(std::uint32_t level, int apply) {
  Record("Supply2LevelSet", {level, apply});
  SupplySet(1, level, apply);
}

void SimHost::Supply3LevelSet(std::uint32_t level, int apply) {
  Record("Supply3LevelSet", {level, apply});
  SupplySet(2, level, apply);
}

void SimHost::PinLevelSet(int pin, int level, int arg3, int arg4) {
  Record("PinLevelSet", {pin, level, arg3, arg4});
  if (pin == 8) sim::Board().ce_level = level;
  if (pin == 12) sim::Board().wp_level = level;
}

void SimHost::PinFunctionSet(int pin, int function, int level) { Record("PinFunctionSet", {pin, function, level}); }

int SimHost::PinAvailChk(int pin) {
  Record("PinAvailChk", {pin});
  auto it = pin_avail_.find(pin);
  return it == pin_avail_.end() || it->second ? 1 : 0;
}

int SimHost::CtrlPinsAssign(int kind, int we, int oe, int ale, int cle) {
  Record("CtrlPinsAssign", {kind, we, oe, ale, cle});
  // Address-line pins are 160 + line.
  if (kind == 16) {
    if (ale >= 160 && ale < 192) sim::Board().ale_line = ale - 160;
    if (cle >= 160 && cle < 192) sim::Board().cle_line = cle - 160;
  }
  return 1;
}

void SimHost::CtrlPinsModeSet(int mode) { Record("CtrlPinsModeSet", {mode}); }

void SimHost::DeviceActiveSet(int active) {
  Record("DeviceActiveSet", {active});
  sim::Board().device_active = active != 0;
}

void SimHost::DelayWait(std::uint32_t amount) { Record("DelayWait", {amount}); }
void SimHost::SettleWait(std::uint32_t amount) { Record("SettleWait", {amount}); }
void SimHost::BBScanStateSet(int state) { Record("BBScanStateSet", {state}); }

void SimHost::ReadPhaseSet(int phase) {
  Record("ReadPhaseSet", {phase});
  sim::BoardState& b = sim::Board();
  if (phase == 2) {
    int dut = read_dut_;
    if (dut == 0) {
      const unsigned active = sim::ActiveDutMask();
      for (int n = 1; n <= 4 && dut == 0; ++n)
        if (active & (1u << (n - 1))) dut = n;
    }
    if (dut != 0)
      b.socket_ctrl = static_cast<std::uint16_t>((b.socket_ctrl & ~(3u << sim::kSocketCtrlReadDutShift)) |
                                                 static_cast<unsigned>(dut - 1) << sim::kSocketCtrlReadDutShift);
    b.socket_mode |= kSingleSocketMode;
  } else if (phase == 1) {
    b.socket_mode &= static_cast<std::uint16_t>(~kSingleSocketMode);
  }
}

bool SimHost::ImageStreamCtl(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair) {
  Record("ImageStreamCtl", {request});
  // Without a stream behind it the host has no image stream to offer.
  return stream_handler_ ? stream_handler_(request, state, position, pair) : false;
}

std::vector<HostCall> SimHost::CallsOf(const std::set<std::string>& ops) const {
  std::vector<HostCall> out;
  for (const HostCall& c : calls_)
    if (ops.count(c.op)) out.push_back(c);
  return out;
}

}  // namespace host
