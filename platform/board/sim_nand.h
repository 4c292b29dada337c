// A simulated SLC NAND device in one socket: 1,024 blocks of 64 pages, 2,048 + 64 bytes a
// page, 8-bit bus. It takes one call per bus cycle (command, address, data in, data out) from
// the engine, and behaves as a real part: a command state machine, status with a busy
// countdown, programming that only clears bits, erase to 0xFF, write protection, factory bad
// block marks, and faults injected per device. Erased pages take no memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::uint32_t kNandBlocks = 1024;
inline constexpr std::uint32_t kNandPagesPerBlock = 64;
inline constexpr std::uint32_t kNandPages = kNandBlocks * kNandPagesPerBlock;  // rows 0..0xFFFF
inline constexpr std::uint32_t kNandMainBytes = 2048;
inline constexpr std::uint32_t kNandSpareBytes = 64;
inline constexpr std::uint32_t kNandPageBytes = kNandMainBytes + kNandSpareBytes;  // columns 0..2111
// A device file: every page in row order, its main bytes followed by its spare bytes.
inline constexpr std::uint64_t kNandFileBytes = std::uint64_t{kNandPages} * kNandPageBytes;

inline constexpr std::uint8_t kNandMakerId = 0x98;
inline constexpr std::uint8_t kNandDeviceId = 0xD1;

// Status byte.
inline constexpr std::uint8_t kNandStatusFail = 0x01;        // last program or erase failed
inline constexpr std::uint8_t kNandStatusArrayReady = 0x20;
inline constexpr std::uint8_t kNandStatusReady = 0x40;
inline constexpr std::uint8_t kNandStatusNotProtected = 0x80;  // WP# high

// The operations that leave the device busy.
enum class NandOp : std::uint8_t { kRead, kProgram, kErase, kReset };

// One bus cycle as the device saw it.
enum class NandCycle : std::uint8_t { kCommand, kAddress, kDataIn, kDataOut };
struct NandLogEntry {
  NandCycle kind;
  std::uint8_t value;
  bool operator==(const NandLogEntry&) const = default;
};
// "C 90", "A 00", "I 5A", "O 98": the log as text, one entry per line, for test messages.
std::string NandLogText(const std::vector<NandLogEntry>& log);

// A one-time-programmable area beside the array: regions of bytes, each reached by the row and
// column of an ordinary page access while the device is in OTP mode. The device enters the mode
// on its entry command(s), sent in order, and leaves it on a reset (0xFF), on the exit command
// or at power-up. In the mode, 0x80, address, data and the program confirm clear bits of the
// region bytes the page register covers (data for columns outside every region is dropped);
// 0x00, address and the read confirm load the page register with 0xFF and the region bytes of
// that row. Nothing in the mode reaches the array: no array program, read or erase, and an erase
// confirm fails. The area starts erased (0xFF) and is never erased; device files leave it out.
struct NandOtpRegion {
  std::uint32_t row;     // block x 64 + page of the accesses that reach the region
  std::uint32_t column;  // column of the region's first byte
  std::uint32_t bytes;
};
struct NandOtpConfig {
  std::vector<std::uint8_t> entry;    // entry commands; none may be one of the device's own
  std::optional<std::uint8_t> exit;   // a command that leaves the mode besides the reset
  std::uint8_t program_confirm = 0x10;
  // No read confirm: the page register is loaded on the fourth address cycle.
  std::optional<std::uint8_t> read_confirm = 0x30;
  std::vector<NandOtpRegion> regions;  // within one page each, not overlapping
};

class NandDevice {
 public:
  static constexpr std::uint32_t kAllPages = 0xFFFFFFFF;  // a fault on every page of a block

  NandDevice();
  ~NandDevice();
  NandDevice(const NandDevice&) = delete;
  NandDevice& operator=(const NandDevice&) = delete;

  // ---- Bus side: one call per cycle; the x8 bus carries the low byte. ----
  void Command(std::uint8_t cmd);
  void Address(std::uint8_t value);
  void DataIn(std::uint8_t value) {
    if (fast_in_) [[likely]] {
      if (col_ < kNandPageBytes) reg_[col_++] = value;
      return;
    }
    DataInSlow(value);
  }
  std::uint8_t DataOut() {
    if (fast_out_) [[likely]] {
      return col_ < kNandPageBytes ? reg_[col_++] : 0xFF;
    }
    return DataOutSlow();
  }
  // WP# (pin 12) as the device sees it: low makes program and erase fail, and shows in the
  // status. The engine hands it over with the cycles that can look at it.
  void WpSet(bool high) { wp_high_ = high; }
  void Command(std::uint8_t cmd, bool wp_high) {
    wp_high_ = wp_high;
    Command(cmd);
  }
  // The engine's per-access path: whether the next data cycle takes the inline path, and that
  // path alone.
  bool DataInInline() const { return fast_in_; }
  bool DataOutInline() const { return fast_out_; }
  void DataInFast(std::uint8_t value) {
    if (col_ < kNandPageBytes) reg_[col_++] = value;
  }
  std::uint8_t DataOutFast() { return col_ < kNandPageBytes ? reg_[col_++] : 0xFF; }
  // The engine's block compares, while DataOutInline(): the page register's bytes from the
  // output position on (DataOutLeft() of them), and the position moved on past `n` of them
  // (no more than DataOutLeft()), as `n` data-out cycles would.
  std::uint32_t DataOutLeft() const { return col_ < kNandPageBytes ? kNandPageBytes - col_ : 0; }
  const std::uint8_t* DataOutPeek() const { return reg_.data() + (col_ < kNandPageBytes ? col_ : 0); }
  void DataOutSkip(std::uint32_t n) { col_ += n; }
  // `n` data cycles in one call, for the engine's page sequencer and block transfers: the same as `n` calls of
  // DataIn with src[0..n-1], or of DataOut into dst[0..n-1], in order.
  void DataInBlock(const std::uint8_t* src, std::uint32_t n);
  void DataOutBlock(std::uint8_t* dst, std::uint32_t n);
  std::uint8_t DataOut(bool wp_high) {
    if (fast_out_) [[likely]] {
      return col_ < kNandPageBytes ? reg_[col_++] : 0xFF;
    }
    wp_high_ = wp_high;
    return DataOutSlow();
  }
  // Supply state; a device that comes up starts idle and ready, its array kept.
  void PowerSet(bool on) {
    if (on != powered_) PowerChange(on);
  }

  // ---- Behaviour. ----
  // Status reads that stay busy after an operation (defaults: read 2, program 5, erase 20,
  // reset 2).
  void BusyPollsSet(NandOp op, std::uint32_t polls) { busy_polls_[Index(op)] = polls; }
  // The ID bytes read after 0x90 (default 0x98 0xD1); reads past the last give 0x00.
  void IdSet(const std::vector<std::uint8_t>& bytes) { id_ = bytes; }
  const std::vector<std::uint8_t>& Id() const { return id_; }

  // Factory bad block: spare byte 0 (column 2048) of page 0 and/or page 1 holds `mark`.
  // `pages`: bit 0 page 0, bit 1 page 1. An erase of the block keeps the mark, or, with
  // EraseOfBadBlockFailsSet(true), fails and leaves the block as it is.
  void FactoryBadSet(std::uint32_t block, std::uint8_t mark = 0x00, unsigned pages = 3);
  bool IsFactoryBad(std::uint32_t block) const { return block < kNandBlocks && factory_[block].pages != 0; }
  void EraseOfBadBlockFailsSet(bool fails) { erase_bad_fails_ = fails; }
  // Takes every block whose page 0 or page 1 has a spare byte 0 other than 0xFF as a factory
  // bad block (after loading a dump of a used device); returns how many.
  std::uint32_t FactoryBadFromContents();

  // ---- Fault injection. ----
  void ProgramFailAdd(std::uint32_t block, std::uint32_t page = kAllPages);
  void EraseFailAdd(std::uint32_t block);
  // The operation never completes: the device stays busy until a reset (a stuck reset
  // stays busy for good).
  void StuckBusySet(NandOp op, bool stuck) { stuck_[Index(op)] = stuck; }
  // Flips `mask` in byte `column` of a page each time the page is read into the page
  // register, or on its next read only (`once`). The array itself is not changed.
  void BitFlipAdd(std::uint32_t block, std::uint32_t page, std::uint32_t column, std::uint8_t mask, bool once);
  // Removes the failures, stuck operations and bit flips above (the ID bytes stay as set).
  void FaultsClear();

  // ---- OTP area (off until configured). ----
  // Gives the device its OTP area, erased, and its commands; std::invalid_argument names what a
  // wrong configuration gets wrong.
  void OtpSet(const NandOtpConfig& config);
  bool OtpMode() const { return otp_mode_; }
  // The bytes of region `index` as stored; OtpWrite stores them as given (a used part's area).
  const std::vector<std::uint8_t>& OtpBytes(std::size_t index) const;
  void OtpWrite(std::size_t index, const std::vector<std::uint8_t>& bytes);

  // ---- Contents. ----
  // Copies one page (kNandPageBytes) out of / into the array directly, as stored.
  void PageRead(std::uint32_t block, std::uint32_t page, std::uint8_t* out) const;
  void PageWrite(std::uint32_t block, std::uint32_t page, const std::uint8_t* data);
  bool PageErased(std::uint32_t block, std::uint32_t page) const;
  std::uint8_t Byte(std::uint32_t block, std::uint32_t page, std::uint32_t column) const;
  void EraseAll();  // every page 0xFF, then the factory marks
  std::uint32_t StoredPages() const { return stored_pages_; }  // pages holding a 0 bit

  // One raw file: kNandPages pages in row order, 2,048 main bytes then 64 spare bytes each.
  // On failure `error` says why (a wrong size names both sizes) and the contents are unchanged.
  bool Save(const std::string& path, std::string& error) const;
  bool Load(const std::string& path, std::string& error);

  // ---- Observation. ----
  void LogEnable(bool on) {
    log_on_ = on;
    Refresh();
  }
  const std::vector<NandLogEntry>& Log() const { return log_; }
  void LogClear() { log_.clear(); }
  bool Busy() const { return busy_ != 0; }
  std::uint8_t StatusPeek() const;  // the status byte, without counting a poll
  std::uint32_t UnknownCommands() const { return unknown_commands_; }

 private:
  enum class Mode : std::uint8_t { kIdle, kReadAddr, kProgData, kEraseAddr, kIdAddr };
  enum class Out : std::uint8_t { kNone, kData, kStatus, kId };
  struct Factory {
    std::uint8_t pages = 0;  // bit 0 page 0, bit 1 page 1
    std::array<std::uint8_t, 2> mark{};
  };
  struct Flip {
    std::uint32_t row, column;
    std::uint8_t mask;
    bool once;
  };
  struct Otp {
    NandOtpConfig config;
    std::vector<std::vector<std::uint8_t>> bytes;  // per region
  };
  static constexpr std::uint32_t kStuck = 0xFFFFFFFF;
  static constexpr unsigned Index(NandOp op) { return static_cast<unsigned>(op); }

  // Data cycles take the inline paths while no log is kept and the state machine is in plain
  // data input or output.
  void Refresh() {
    fast_in_ = mode_ == Mode::kProgData && !log_on_;
    fast_out_ = out_ == Out::kData && !log_on_;
  }
  void DataInSlow(std::uint8_t value);
  std::uint8_t DataOutSlow();
  void PowerChange(bool on);
  void Log(NandCycle kind, std::uint8_t value) {
    if (log_on_) log_.push_back({kind, value});
  }
  std::uint32_t Row() const { return addr_[2] | std::uint32_t{addr_[3]} << 8; }
  std::uint32_t Column() const { return addr_[0] | std::uint32_t{addr_[1]} << 8; }
  void BusyStart(NandOp op);
  void LoadPage();
  void ProgramPage();
  void EraseBlock(std::uint32_t block);
  void MarksApply(std::uint32_t block);
  std::uint8_t* PageStore(std::uint32_t row);  // allocates an erased page on first use
  std::uint8_t* PageNew(std::uint32_t row);    // a page for `row`, which has none; contents undefined
  void PageDrop(std::uint32_t row);            // the page of `row` back to erased
  bool ProgramFails(std::uint32_t row) const;
  // OTP mode's part of a command: true when the command was taken there.
  bool OtpCommand(std::uint8_t cmd);
  void OtpLoad();
  void OtpProgram();

  // Array: one entry per row, null while the page is erased. Pages come from `store_`, which
  // hands them out in slabs and takes back the pages of erased rows for reuse.
  class PagePool;
  std::unique_ptr<PagePool> store_;
  std::vector<std::uint8_t*> pages_;
  std::uint32_t stored_pages_ = 0;
  std::array<Factory, kNandBlocks> factory_{};
  bool erase_bad_fails_ = false;

  // State machine.
  Mode mode_ = Mode::kIdle;
  Out out_ = Out::kNone;
  bool fast_in_ = false;
  bool fast_out_ = false;
  bool log_on_ = false;
  bool wp_high_ = false;
  bool powered_ = false;
  bool fail_ = false;
  std::uint32_t col_ = 0;  // data input / output position in the page register
  std::uint32_t addr_n_ = 0;  // address cycles since the last command
  std::array<std::uint8_t, 4> addr_{};  // column low, column high, row low, row high
  std::uint32_t busy_ = 0;  // status polls left before ready
  std::uint32_t id_pos_ = 0;
  std::array<std::uint8_t, kNandPageBytes> reg_{};  // the page register

  std::array<std::uint32_t, 4> busy_polls_{2, 5, 20, 2};
  std::array<bool, 4> stuck_{};
  std::vector<std::uint8_t> id_{kNandMakerId, kNandDeviceId};
  std::vector<std::uint32_t> program_fail_rows_;
  std::vector<std::uint32_t> program_fail_blocks_;  // every page of these blocks
  std::vector<std::uint32_t> erase_fail_blocks_;
  std::vector<Flip> flips_;

  // OTP area: null while the device has none, so that commands pay one test for it.
  std::unique_ptr<Otp> otp_;
  bool otp_mode_ = false;
  std::size_t otp_entry_seen_ = 0;  // entry commands matched so far

  std::vector<NandLogEntry> log_;
  std::uint32_t unknown_commands_ = 0;
};

}  // namespace sim
