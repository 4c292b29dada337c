// Simulated NAND device: command state machine, array storage, faults and device files.
#include "board/sim_nand.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sim {
namespace {

// Limits are exclusive and the column defaults to 0, so page-level callers share the check. The
// contents and fault calls below go through it; the bus state machine does not.
void CheckAddress(std::uint32_t block, std::uint32_t page, std::uint32_t column = 0) {
  if (block >= kNandBlocks || page >= kNandPagesPerBlock || column >= kNandPageBytes) {
    throw std::out_of_range("NAND address out of range: block " + std::to_string(block) + ", page " +
                            std::to_string(page) + ", column " + std::to_string(column));
  }
}

// Rows number the pages of the whole device in block order, and index pages_. Dividing a row by
// kNandPagesPerBlock gives the block back, as the erase command and ProgramFails do.
std::uint32_t RowOf(std::uint32_t block, std::uint32_t page) { return block * kNandPagesPerBlock + page; }

// A page is a whole number of 64-bit words, so that the page-wide loops below go by words.
static_assert(kNandPageBytes % 8 == 0);
constexpr std::uint32_t kPageWords = kNandPageBytes / 8;

// Copies through memcpy because the byte buffers need not be aligned for a 64-bit load.
std::uint64_t Word(const std::uint8_t* p, std::uint32_t k) {
  std::uint64_t w;
  std::memcpy(&w, p + 8 * k, 8);
  return w;
}

// One 0 bit anywhere survives the AND of all words, so the result is all ones only for a page of
// 0xFF bytes. Callers use this to keep erased pages out of storage.
bool AllErased(const std::uint8_t* p) {
  std::uint64_t all = ~std::uint64_t{0};
  for (std::uint32_t k = 0; k < kPageWords; ++k) all &= Word(p, k);
  return all == ~std::uint64_t{0};
}

// Programming clears the bits that are 0 in `data`.
void AndInto(std::uint8_t* page, const std::uint8_t* data) {
  // A bit can go from 1 to 0 here but never back: a stored 0xF0 programmed with 0x3C becomes 0x30.
  // Only an erase brings ones back.
  for (std::uint32_t k = 0; k < kPageWords; ++k) {
    const std::uint64_t w = Word(page, k) & Word(data, k);
    std::memcpy(page + 8 * k, &w, 8);
  }
}

}  // namespace

// Storage of the pages that hold data: slabs of pages taken as the first of their pages is
// needed, and a list of the pages of erased rows, handed out again before a new slab is begun.
// Slabs start small and double up to 2 MiB, so that a device holding a few pages takes little
// more than those, and one holding many takes them in large pages, with few faults.
class NandDevice::PagePool {
 public:
  PagePool() = default;
  // The pool owns its slabs through raw pointers; a copy would free them twice.
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;
  // Only slabs are freed, since each page lies inside one. Every page pointer taken from the pool
  // dies with it, so pages_ must be reset or replaced together with store_.
  ~PagePool() {
    for (std::uint8_t* s : slabs_) std::free(s);
  }

  // The page comes back with undefined or old contents; the caller must fill all of it.
  std::uint8_t* Take() {
    if (!free_.empty()) {
      std::uint8_t* p = free_.back();
      free_.pop_back();
      return p;
    }
    // Both counts start at 0, so the first call begins a slab. Later, a new slab is begun only
    // when the last one is used up and the free list is empty.
    if (next_ == slab_pages_) {
      // Slab sizes run 64, 128, 256 pages and so on, until the doubling reaches the cap of
      // kLargeSlabPages.
      const std::uint32_t pages = slabs_.empty() ? kFirstSlabPages : std::min(2 * slab_pages_, kLargeSlabPages);
      const bool large = pages == kLargeSlabPages;
      const std::size_t align = large ? kLargeSlabBytes : kSmallAlign;
      // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up:
      // 5000 bytes at an alignment of 4096 would become 8192. A large slab is exactly 2 MiB, and
      // any rest too short for a page stays unused.
      const std::size_t bytes = large ? kLargeSlabBytes : (std::size_t{pages} * kNandPageBytes + align - 1) / align * align;
      void* s = std::aligned_alloc(align, bytes);
      if (s == nullptr) throw std::bad_alloc();
      // Large pages where the system gives them on request: fewer faults as the slab fills.
      if (large) madvise(s, bytes, MADV_HUGEPAGE);
      slabs_.push_back(static_cast<std::uint8_t*>(s));
      slab_pages_ = pages;
      next_ = 0;
    }
    // Pages not yet handed out exist only in the last slab, so its base and next_ are enough to
    // find the next one.
    return slabs_.back() + std::size_t{kNandPageBytes} * next_++;
  }
  // The page must come from this pool and be given once only, or two rows would later share it.
  // Its memory goes back to the system only when the pool is destroyed.
  void Give(std::uint8_t* page) { free_.push_back(page); }

 private:
  static constexpr std::size_t kSmallAlign = 4096;
  static constexpr std::size_t kLargeSlabBytes = std::size_t{2} << 20;
  static constexpr std::uint32_t kFirstSlabPages = 64;  // one block
  static constexpr std::uint32_t kLargeSlabPages = kLargeSlabBytes / kNandPageBytes;
  std::vector<std::uint8_t*> slabs_;
  std::uint32_t slab_pages_ = 0;  // pages of the last slab
  std::uint32_t next_ = 0;        // pages handed out of it
  std::vector<std::uint8_t*> free_;
};

std::string NandLogText(const std::vector<NandLogEntry>& log) {
  // Indexed by the numeric value of the entry's kind, so the letters must stay in the order of the
  // NandCycle values.
  static constexpr char kKind[] = {'C', 'A', 'I', 'O'};
  std::string text;
  char line[8];
  for (const NandLogEntry& e : log) {
    std::snprintf(line, sizeof line, "%c %02X\n", kKind[static_cast<unsigned>(e.kind)], e.value);
    text += line;
  }
  return text;
}

// A null entry in pages_ means an erased page. A new device is therefore fully erased and holds no
// slab yet.
NandDevice::NandDevice() : store_(std::make_unique<PagePool>()), pages_(kNandPages, nullptr) { reg_.fill(0xFF); }
// Defined here because PagePool is complete only in this file, and the unique_ptr to it needs the
// complete type to delete it.
NandDevice::~NandDevice() = default;

// ---- State machine ----

void NandDevice::Command(std::uint8_t cmd) {
  Log(NandCycle::kCommand, cmd);
  // With an OTP area set, OtpCommand sees each command first. True means it has dealt with the
  // command; false lets the switch below handle it as usual.
  if (otp_ != nullptr && OtpCommand(cmd)) [[unlikely]] {
    Refresh();
    return;
  }
  switch (cmd) {
    case 0x00:  // read set-up; with no address following, back to data output at the column
      // col_ is left alone, so after a status poll a bare 0x00 resumes the data output where it
      // stopped.
      mode_ = Mode::kReadAddr;
      addr_n_ = 0;
      out_ = Out::kData;
      break;
    case 0x30:  // read confirm: without new address cycles the last address is read again
      if (mode_ == Mode::kReadAddr) {
        LoadPage();
        mode_ = Mode::kIdle;
      } else {
        ++unknown_commands_;
      }
      break;
    case 0x70:  // status output until the next command; set-up in progress is kept
      // mode_ is not touched, so a program or erase set-up can still be confirmed after the status
      // read.
      out_ = Out::kStatus;
      break;
    case 0x90:
      mode_ = Mode::kIdAddr;
      addr_n_ = 0;
      id_pos_ = 0;
      out_ = Out::kId;
      break;
    case 0x80:  // data input: the page register starts erased
      mode_ = Mode::kProgData;
      addr_n_ = 0;
      col_ = 0;
      // Columns the host never sends stay 0xFF, and programming 0xFF leaves the stored bits as
      // they are.
      reg_.fill(0xFF);
      out_ = Out::kNone;
      break;
    case 0x10:
      if (mode_ == Mode::kProgData) {
        ProgramPage();
      } else {
        ++unknown_commands_;
      }
      mode_ = Mode::kIdle;
      break;
    case 0x60:
      mode_ = Mode::kEraseAddr;
      addr_n_ = 0;
      out_ = Out::kNone;
      break;
    case 0xD0:
      if (mode_ == Mode::kEraseAddr) {
        // The page part of the row falls away in the division, so any row within the block erases
        // the whole block.
        EraseBlock(Row() / kNandPagesPerBlock);
      } else {
        ++unknown_commands_;
      }
      mode_ = Mode::kIdle;
      break;
    case 0xFF:  // reset cancels whatever was going on, a stuck operation included
      mode_ = Mode::kIdle;
      out_ = Out::kNone;
      addr_n_ = 0;
      fail_ = false;
      // Overwrites the busy count, which is what ends a stuck operation, unless the reset itself
      // is set to be stuck. The page register and column are kept.
      BusyStart(NandOp::kReset);
      break;
    default:
      ++unknown_commands_;
      break;
  }
  Refresh();
}

void NandDevice::Address(std::uint8_t value) {
  Log(NandCycle::kAddress, value);
  switch (mode_) {
    case Mode::kReadAddr:
      // The first four cycles are stored; further ones are counted but dropped.
      if (addr_n_ < 4) addr_[addr_n_] = value;
      // An OTP area without a read-confirm command loads as soon as the fourth address cycle is
      // in. addr_n_ is still the count before this cycle, so 3 means the fourth.
      if (otp_mode_ && addr_n_ == 3 && !otp_->config.read_confirm) {
        OtpLoad();
        mode_ = Mode::kIdle;
        Refresh();
        return;
      }
      break;
    case Mode::kProgData:
      if (addr_n_ < 4) addr_[addr_n_] = value;
      col_ = Column();
      break;
    case Mode::kEraseAddr:  // row cycles only
      // Erase sends no column, so its first cycle goes to addr_[2], where the read and program
      // sequences put their third.
      if (addr_n_ < 2) addr_[2 + addr_n_] = value;
      break;
    case Mode::kIdAddr:
      id_pos_ = 0;
      break;
    case Mode::kIdle:
      return;
  }
  // Stops at 0xFF instead of wrapping to 0, which would let a later cycle overwrite addr_[0].
  if (addr_n_ < 0xFF) ++addr_n_;
}

void NandDevice::DataInSlow(std::uint8_t value) {
  Log(NandCycle::kDataIn, value);
  // Bytes outside a data-input sequence or past the end of the page register are logged but
  // otherwise ignored.
  if (mode_ == Mode::kProgData && col_ < kNandPageBytes) reg_[col_++] = value;
}

void NandDevice::DataInBlock(const std::uint8_t* src, std::uint32_t n) {
  // Without the fast state each byte takes the slow path, so that it is logged and checked against
  // the mode one by one.
  if (!fast_in_) {
    for (std::uint32_t i = 0; i < n; ++i) DataInSlow(src[i]);
    return;
  }
  // With 10 bytes left in the register and n = 16, room and k are 10, col_ ends at the page end
  // and 6 bytes are dropped.
  const std::uint32_t room = col_ < kNandPageBytes ? kNandPageBytes - col_ : 0;
  const std::uint32_t k = n < room ? n : room;  // bytes past the page register are dropped
  std::memcpy(reg_.data() + col_, src, k);
  col_ += k;
}

void NandDevice::DataOutBlock(std::uint8_t* dst, std::uint32_t n) {
  if (!fast_out_) {
    for (std::uint32_t i = 0; i < n; ++i) dst[i] = DataOutSlow();
    return;
  }
  const std::uint32_t room = col_ < kNandPageBytes ? kNandPageBytes - col_ : 0;
  const std::uint32_t k = n < room ? n : room;
  std::memcpy(dst, reg_.data() + col_, k);
  std::memset(dst + k, 0xFF, n - k);  // past the page register the bus reads erased
  col_ += k;
}

std::uint8_t NandDevice::DataOutSlow() {
  // This value stays when no output is selected, as after reset or an erase set-up.
  std::uint8_t v = 0x00;
  switch (out_) {
    case Out::kData:
      v = col_ < kNandPageBytes ? reg_[col_++] : 0xFF;
      break;
    case Out::kStatus:
      // The status is taken before the count goes down, so busy_ = 2 gives two busy reads and
      // ready on the third. Only status reads through here advance the count, and kStuck is never
      // counted down.
      v = StatusPeek();
      if (busy_ != 0 && busy_ != kStuck) --busy_;
      break;
    case Out::kId:
      // Reads past the configured ID bytes give 0x00; the position saturates so that the ID does
      // not start over.
      v = id_pos_ < id_.size() ? id_[id_pos_] : 0x00;
      if (id_pos_ < 0xFFFF) ++id_pos_;
      break;
    case Out::kNone:
      break;
  }
  Log(NandCycle::kDataOut, v);
  return v;
}

// Changes no state; the countdown is left to DataOutSlow. A failure shows only once the device is
// ready, so a polling host must wait for ready before it trusts the fail bit.
std::uint8_t NandDevice::StatusPeek() const {
  std::uint8_t s = wp_high_ ? kNandStatusNotProtected : 0;
  if (busy_ == 0) s |= kNandStatusReady | kNandStatusArrayReady;
  if (fail_ && busy_ == 0) s |= kNandStatusFail;
  return s;
}

void NandDevice::PowerChange(bool on) {
  powered_ = on;
  // The state is reset when the supply comes on, not when it goes off. Stored pages, OTP bytes and
  // injected faults outlast the power cycle.
  if (on) {
    otp_mode_ = false;
    otp_entry_seen_ = 0;
    mode_ = Mode::kIdle;
    out_ = Out::kNone;
    addr_n_ = 0;
    busy_ = 0;
    fail_ = false;
    col_ = 0;
    reg_.fill(0xFF);
  }
  Refresh();
}

// A stuck setting wins over the poll count. A count of 0 makes the operation ready at the first
// status read.
void NandDevice::BusyStart(NandOp op) { busy_ = stuck_[Index(op)] ? kStuck : busy_polls_[Index(op)]; }

void NandDevice::LoadPage() {
  const std::uint32_t row = Row();
  col_ = Column();
  if (const std::uint8_t* p = pages_[row]) {
    std::memcpy(reg_.data(), p, kNandPageBytes);
  } else {
    reg_.fill(0xFF);
  }
  if (!flips_.empty()) {
    // Flips are applied to the page register only, so the stored page stays intact and a one-time
    // flip is gone on the next read. As they are XORed, two equal flips of one byte cancel out.
    for (auto it = flips_.begin(); it != flips_.end();) {
      if (it->row == row) {
        reg_[it->column] ^= it->mask;
        if (it->once) {
          // erase returns the next element, so the increment at the end of the loop must be
          // skipped.
          it = flips_.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
  out_ = Out::kData;
  BusyStart(NandOp::kRead);
}

bool NandDevice::ProgramFails(std::uint32_t row) const {
  // A row fails if it is listed itself or if its whole block is listed.
  return std::find(program_fail_rows_.begin(), program_fail_rows_.end(), row) != program_fail_rows_.end() ||
         std::find(program_fail_blocks_.begin(), program_fail_blocks_.end(), row / kNandPagesPerBlock) !=
             program_fail_blocks_.end();
}

void NandDevice::ProgramPage() {
  const std::uint32_t row = Row();
  // Cleared first, so that the status reports this operation and not an earlier failure.
  fail_ = false;
  if (!wp_high_) return;  // refused: status shows the protection, the device stays ready
  if (ProgramFails(row)) {
    // A failed program leaves the stored page unchanged.
    fail_ = true;
  } else if (!AllErased(reg_.data())) {
    // Reached only when the register holds some 0 bit; all-0xFF data would change nothing, so no
    // page is taken for it.
    if (std::uint8_t* p = pages_[row])
      AndInto(p, reg_.data());
    else
      std::memcpy(PageNew(row), reg_.data(), kNandPageBytes);  // an erased page takes the data as it is
  }
  BusyStart(NandOp::kProgram);
}

void NandDevice::EraseBlock(std::uint32_t block) {
  fail_ = false;
  if (!wp_high_) return;
  const bool injected = std::find(erase_fail_blocks_.begin(), erase_fail_blocks_.end(), block) !=
                        erase_fail_blocks_.end();
  // A block with factory marks refuses the erase only while erase_bad_fails_ is set; otherwise it
  // is erased and its marks are put back.
  if (injected || (erase_bad_fails_ && factory_[block].pages != 0)) {
    fail_ = true;
  } else {
    // Dropping the stored pages is the whole erase, since a row without storage reads as 0xFF.
    for (std::uint32_t p = 0; p < kNandPagesPerBlock; ++p) PageDrop(RowOf(block, p));
    MarksApply(block);
  }
  BusyStart(NandOp::kErase);
}

void NandDevice::MarksApply(std::uint32_t block) {
  const Factory& f = factory_[block];
  // Bits 0 and 1 of f.pages stand for the block's first two pages. The mark goes into the first
  // spare byte, at column kNandMainBytes.
  for (std::uint32_t p = 0; p < 2; ++p) {
    if (f.pages & (1u << p)) PageStore(RowOf(block, p))[kNandMainBytes] = f.mark[p];
  }
}

std::uint8_t* NandDevice::PageStore(std::uint32_t row) {
  if (std::uint8_t* p = pages_[row]) return p;
  std::uint8_t* p = PageNew(row);
  // Pool pages come with undefined contents, and the caller may set just one byte, so the rest
  // must read as erased.
  std::memset(p, 0xFF, kNandPageBytes);
  return p;
}

// The row must have no page yet, or the old one would be lost to the pool and stored_pages_ would
// count too many. The caller fills the returned page completely.
std::uint8_t* NandDevice::PageNew(std::uint32_t row) {
  std::uint8_t* p = store_->Take();
  pages_[row] = p;
  ++stored_pages_;
  return p;
}

// Does nothing for a row that is already erased, which keeps stored_pages_ equal to the number of
// non-null entries.
void NandDevice::PageDrop(std::uint32_t row) {
  if (std::uint8_t* p = pages_[row]) {
    store_->Give(p);
    pages_[row] = nullptr;
    --stored_pages_;
  }
}

// ---- Factory marks and faults ----

void NandDevice::FactoryBadSet(std::uint32_t block, std::uint8_t mark, unsigned pages) {
  CheckAddress(block, 0);
  // Bit 0 selects page 0 and bit 1 page 1: pages = 2 marks the second page only.
  factory_[block].pages = static_cast<std::uint8_t>(pages & 3);
  factory_[block].mark = {mark, mark};
  MarksApply(block);
}

// Rebuilds the factory records from the stored marks, replacing the earlier ones. Load does not do
// this, so call it after loading if the marks in the file are to survive erases. A 0x00 found only
// in page 1 gives pages = 2 and mark[1] = 0x00.
std::uint32_t NandDevice::FactoryBadFromContents() {
  std::uint32_t count = 0;
  for (std::uint32_t b = 0; b < kNandBlocks; ++b) {
    Factory f;
    for (std::uint32_t p = 0; p < 2; ++p) {
      const std::uint8_t m = Byte(b, p, kNandMainBytes);
      if (m != 0xFF) {
        f.pages |= static_cast<std::uint8_t>(1u << p);
        f.mark[p] = m;
      }
    }
    factory_[b] = f;
    count += f.pages != 0;
  }
  return count;
}

void NandDevice::ProgramFailAdd(std::uint32_t block, std::uint32_t page) {
  if (page == kAllPages) {
    CheckAddress(block, 0);
    program_fail_blocks_.push_back(block);
  } else {
    // Checked before anything is stored, so a bad address throws and leaves the lists as they
    // were.
    CheckAddress(block, page);
    program_fail_rows_.push_back(RowOf(block, page));
  }
}

void NandDevice::EraseFailAdd(std::uint32_t block) {
  CheckAddress(block, 0);
  erase_fail_blocks_.push_back(block);
}

void NandDevice::BitFlipAdd(std::uint32_t block, std::uint32_t page, std::uint32_t column, std::uint8_t mask,
                            bool once) {
  CheckAddress(block, page, column);
  flips_.push_back({RowOf(block, page), column, mask, once});
}

// Factory marks and the configured poll counts stay. An operation already stuck keeps its busy
// state until a reset, a power-up or another operation replaces it.
void NandDevice::FaultsClear() {
  program_fail_rows_.clear();
  program_fail_blocks_.clear();
  erase_fail_blocks_.clear();
  flips_.clear();
  stuck_ = {};
}

// ---- OTP area ----

namespace {

// The commands the device's own state machine takes.
bool DeviceCommand(std::uint8_t cmd) {
  // Must match the cases of the switch in Command. An entry command from this list would be
  // swallowed by OtpCommand and never reach the normal state machine.
  static constexpr std::uint8_t kOwn[] = {0x00, 0x10, 0x30, 0x60, 0x70, 0x80, 0x90, 0xD0, 0xFF};
  return std::find(std::begin(kOwn), std::end(kOwn), cmd) != std::end(kOwn);
}

std::string Hex(std::uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

}  // namespace

void NandDevice::OtpSet(const NandOtpConfig& config) {
  // All checks come before otp_ is replaced, so a rejected configuration leaves the earlier area
  // in place.
  if (config.entry.empty()) throw std::invalid_argument("OTP area: no entry command");
  for (std::uint8_t c : config.entry)
    if (DeviceCommand(c)) throw std::invalid_argument("OTP area: entry command " + Hex(c) + " is one of the device's own");
  if (config.exit && DeviceCommand(*config.exit))
    throw std::invalid_argument("OTP area: exit command " + Hex(*config.exit) + " is one of the device's own");
  const auto& r = config.regions;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::string name = "OTP region " + std::to_string(i);
    if (r[i].row >= kNandPages) throw std::invalid_argument(name + ": row " + std::to_string(r[i].row) + " is past the device");
    // The column is tested first, so the subtraction cannot wrap; comparing this way also avoids
    // an overflow in column + bytes.
    if (r[i].bytes == 0 || r[i].column >= kNandPageBytes || r[i].bytes > kNandPageBytes - r[i].column)
      throw std::invalid_argument(name + ": " + std::to_string(r[i].bytes) + " bytes at column " +
                                  std::to_string(r[i].column) + " do not fit in a page");
    for (std::size_t k = 0; k < i; ++k) {
      // Half-open ranges: 16 bytes at column 0 and 16 bytes at column 16 of the same row only
      // touch, and are accepted.
      if (r[k].row == r[i].row && r[k].column < r[i].column + r[i].bytes && r[i].column < r[k].column + r[k].bytes)
        throw std::invalid_argument(name + " overlaps OTP region " + std::to_string(k));
    }
  }
  auto otp = std::make_unique<Otp>();
  otp->config = config;
  // Every region starts erased; contents of a previously set area are not carried over.
  for (const NandOtpRegion& region : r) otp->bytes.emplace_back(region.bytes, 0xFF);
  otp_ = std::move(otp);
  otp_mode_ = false;
  otp_entry_seen_ = 0;
}

const std::vector<std::uint8_t>& NandDevice::OtpBytes(std::size_t index) const {
  if (otp_ == nullptr || index >= otp_->bytes.size())
    throw std::out_of_range("OTP region " + std::to_string(index) + " does not exist");
  return otp_->bytes[index];
}

void NandDevice::OtpWrite(std::size_t index, const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = OtpBytes(index).size();
  // The size must match exactly because OtpLoad and OtpProgram go by the configured length, not by
  // the vector's.
  if (bytes.size() != size)
    throw std::invalid_argument("OTP region " + std::to_string(index) + " holds " + std::to_string(size) +
                                " bytes, not " + std::to_string(bytes.size()));
  // Replaces the bytes outright, so unlike OtpProgram it can turn 0 bits back into 1.
  otp_->bytes[index] = bytes;
}

bool NandDevice::OtpCommand(std::uint8_t cmd) {
  const NandOtpConfig& c = otp_->config;
  if (!otp_mode_) {
    // The entry commands count only in an unbroken run.
    if (cmd != c.entry[otp_entry_seen_]) otp_entry_seen_ = 0;
    // A command that breaks the run is tried again as the start of a new one. For the entry A, B
    // the sequence A, A, B still enters: the second A resets the count to 0 and then matches as
    // the first command.
    if (cmd != c.entry[otp_entry_seen_]) return false;
    if (++otp_entry_seen_ < c.entry.size()) return true;
    otp_entry_seen_ = 0;
    otp_mode_ = true;
    mode_ = Mode::kIdle;
    out_ = Out::kNone;
    addr_n_ = 0;
    return true;
  }
  if (cmd == 0xFF) {  // the reset leaves the mode and then resets as ever
    otp_mode_ = false;
    // False passes the 0xFF on to Command, which does the actual reset and its busy time.
    return false;
  }
  if (c.exit && cmd == *c.exit) {
    otp_mode_ = false;
    mode_ = Mode::kIdle;
    out_ = Out::kNone;
    addr_n_ = 0;
    return true;
  }
  // The configured confirm commands are tested before the switch, so an area may use 0x10 or 0x30
  // itself without being counted as unknown below.
  if (cmd == c.program_confirm && mode_ == Mode::kProgData) {
    OtpProgram();
    mode_ = Mode::kIdle;
    return true;
  }
  if (c.read_confirm && cmd == *c.read_confirm && mode_ == Mode::kReadAddr) {
    OtpLoad();
    mode_ = Mode::kIdle;
    return true;
  }
  switch (cmd) {
    case 0xD0:  // the area is never erased, and the array is out of reach
      if (mode_ == Mode::kEraseAddr) {
        // The busy count is not started, so the failure can be seen in the status without further
        // polls if the device was ready.
        fail_ = true;
        mode_ = Mode::kIdle;
        return true;
      }
      [[fallthrough]];
    case 0x10:
    case 0x30:
      // Confirms that do not fit the OTP set-up stop here; returning true keeps them from reaching
      // LoadPage, ProgramPage or EraseBlock and so the main array.
      ++unknown_commands_;
      mode_ = Mode::kIdle;
      return true;
    default:
      // Set-up, status and ID commands run through Command as usual, also in OTP mode.
      return false;
  }
}

void NandDevice::OtpLoad() {
  const std::uint32_t row = Row();
  col_ = Column();
  // Columns outside the regions of this row read as erased. Several regions may share a row, so
  // the loop goes through all of them.
  reg_.fill(0xFF);
  const auto& regions = otp_->config.regions;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (regions[i].row == row) std::memcpy(reg_.data() + regions[i].column, otp_->bytes[i].data(), regions[i].bytes);
  }
  out_ = Out::kData;
  BusyStart(NandOp::kRead);
}

void NandDevice::OtpProgram() {
  fail_ = false;
  if (!wp_high_) return;
  const std::uint32_t row = Row();
  const auto& regions = otp_->config.regions;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (regions[i].row != row) continue;
    std::vector<std::uint8_t>& bytes = otp_->bytes[i];
    // Like the array, OTP bits only go from 1 to 0. Register bytes outside the regions are
    // ignored, and the injected program failures are not consulted here.
    for (std::uint32_t j = 0; j < regions[i].bytes; ++j) bytes[j] &= reg_[regions[i].column + j];
  }
  BusyStart(NandOp::kProgram);
}

// ---- Contents ----

void NandDevice::PageRead(std::uint32_t block, std::uint32_t page, std::uint8_t* out) const {
  // Gives the stored contents directly: no bit flips are applied and neither the page register nor
  // the busy state changes.
  CheckAddress(block, page);
  if (const std::uint8_t* p = pages_[RowOf(block, page)]) {
    std::memcpy(out, p, kNandPageBytes);
  } else {
    std::memset(out, 0xFF, kNandPageBytes);
  }
}

void NandDevice::PageWrite(std::uint32_t block, std::uint32_t page, const std::uint8_t* data) {
  CheckAddress(block, page);
  const std::uint32_t row = RowOf(block, page);
  // All-0xFF data releases the page instead of storing it. Other data replaces the old contents
  // below, without the AND of a bus program.
  if (AllErased(data)) {
    PageDrop(row);
    return;
  }
  std::uint8_t* p = pages_[row];
  std::memcpy(p != nullptr ? p : PageNew(row), data, kNandPageBytes);
}

bool NandDevice::PageErased(std::uint32_t block, std::uint32_t page) const {
  CheckAddress(block, page);
  // Tests for storage only and does not look at the bytes.
  return !pages_[RowOf(block, page)];
}

std::uint8_t NandDevice::Byte(std::uint32_t block, std::uint32_t page, std::uint32_t column) const {
  CheckAddress(block, page, column);
  const std::uint8_t* p = pages_[RowOf(block, page)];
  return p ? p[column] : 0xFF;
}

void NandDevice::EraseAll() {
  // Destroying the old pool frees all pages at once, so the pointers in pages_ must be cleared
  // before anything reads them.
  store_ = std::make_unique<PagePool>();
  std::fill(pages_.begin(), pages_.end(), nullptr);
  stored_pages_ = 0;
  for (std::uint32_t b = 0; b < kNandBlocks; ++b) MarksApply(b);
}

bool NandDevice::Save(const std::string& path, std::string& error) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = path + ": cannot create the device file: " + std::strerror(errno);
    return false;
  }
  // Erased rows have no storage, yet are written as 0xFF pages, so that each row lies at row *
  // kNandPageBytes in the file.
  std::array<std::uint8_t, kNandPageBytes> erased;
  erased.fill(0xFF);
  bool ok = true;
  for (std::uint32_t row = 0; row < kNandPages && ok; ++row) {
    const std::uint8_t* p = pages_[row] ? pages_[row] : erased.data();
    ok = std::fwrite(p, 1, kNandPageBytes, f) == kNandPageBytes;
  }
  // fclose writes out buffered data, so a full disk may show only here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) error = path + ": writing the device file failed: " + std::strerror(errno);
  return ok;
}

bool NandDevice::Load(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open the device file: " + std::strerror(errno);
    return false;
  }
  // Stays -1 if the seek fails, so the size check below rejects the file.
  long long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = ftello(f);
  if (size != static_cast<long long>(kNandFileBytes)) {
    std::fclose(f);
    error = path + ": the file holds " + std::to_string(size) + " bytes; a device file holds " +
            std::to_string(kNandFileBytes) + " bytes (" + std::to_string(kNandPages) + " pages of " +
            std::to_string(kNandMainBytes) + " + " + std::to_string(kNandSpareBytes) + " bytes)";
    return false;
  }
  std::rewind(f);
  // The new contents are built aside, so a read error returns with the device unchanged.
  auto store = std::make_unique<PagePool>();
  std::vector<std::uint8_t*> pages(kNandPages, nullptr);
  std::uint32_t stored = 0;
  std::array<std::uint8_t, kNandPageBytes> buf;
  for (std::uint32_t row = 0; row < kNandPages; ++row) {
    if (std::fread(buf.data(), 1, kNandPageBytes, f) != kNandPageBytes) {
      std::fclose(f);
      error = path + ": reading page " + std::to_string(row) + " of the device file failed";
      return false;
    }
    if (AllErased(buf.data())) continue;
    pages[row] = store->Take();
    std::memcpy(pages[row], buf.data(), kNandPageBytes);
    ++stored;
  }
  std::fclose(f);
  // The pool and the pointers into it change hands together; the old pool is freed on return. The
  // page register, the mode and the factory records are not touched.
  store_.swap(store);
  pages_.swap(pages);
  stored_pages_ = stored;
  return true;
}

}  // namespace sim
