/*
 * Drives one bad-block scheme through its life on four sockets without a NAND device: page data is
 * a computed byte pattern, and programmed pages land in a PageStore. Build constructs the scheme
 * from the id held by the host. PowerUpMap then hands it known bad blocks, while TableScan and
 * PageCheckScan let it find them through a reader callback; translation, programming and page
 * access follow on the same object. Calls into the scheme run inside host_.Call, so a raise ends
 * the step and, outside Destroy, reaches the test as false or nullopt.
 */
#include "support/scheme_bench.h"

#include <algorithm>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace bench {

namespace {
// Given to ExceptionRaise as the source name, next to this file's own __LINE__.
constexpr const char* kStdNandFile = "..\\stdnand";
}

SchemeBench::SchemeBench(const SchemeGeometry& g) : geometry_(g) { Bind(); }

// LM_Phapi is reset through static calls, so a second bench takes the service layer over from the
// first. params_ copies the geometry by value, which is why Bind has to run again after geometry_
// changes.
void SchemeBench::Bind() {
  // A fresh service layer bound to this bench's host.
  const SchemeGeometry& g = geometry_;
  LM_Phapi::StaticInit();
  LM_Phapi::LMRegisterAPI(&host_);
  host_.SetActiveDuts(0xF);
  params_ = BadBlockMgr::BB_SCHEME_PARAMS{g.dev_blocks,      g.img_blocks,     g.pages_per_blk, g.blk_bad_max,
                                          g.page_size,       g.spare_size,     &host_,          g.data_width,
                                          g.die_avail_start, g.die_data_start, g.die_avail_end, g.die_data_end,
                                          g.dev_size_max};
}

// Brings the bench back to its constructed state for another geometry. The scheme goes first,
// while the host still has the state it was built with. pattern_cache_ stays: its bytes depend on
// the image offset alone, so they hold for any geometry.
void SchemeBench::Reset(const SchemeGeometry& g) {
  Destroy();
  host_.Reset();
  geometry_ = g;
  answers_ = {};
  map_.clear();
  stop_asked_ = false;
  list_on_build_ = true;
  Bind();
}

// The scheme is deleted while host_ is still registered; only then is the service layer cut loose
// from the host that is about to go.
SchemeBench::~SchemeBench() {
  Destroy();
  LM_Phapi::StaticInit();
}

void SchemeBench::Destroy() {
  if (scheme_ == nullptr) return;
  BadBlockMgr* s = scheme_;
  // Cleared before the delete, so that a raise inside DeleteObj cannot lead to a second delete of
  // the same object.
  scheme_ = nullptr;
  host_.Call([&] { s->DeleteObj(); });
}

// Page and spare sizes count data words, not bytes: 2048 + 64 at width 8 and 1024 + 32 at width 16
// both give 2112 bytes.
std::uint32_t SchemeBench::PageBytes() const {
  return (geometry_.data_width / 8u) * (geometry_.page_size + geometry_.spare_size);
}

// Widened before the multiplication, so that callers can scale the result by a block number in 64
// bits.
std::uint64_t SchemeBench::BlockBytes() const { return std::uint64_t{PageBytes()} * geometry_.pages_per_blk; }

// A negative id leaves the host's setting as it is, so a test can set it beforehand or leave it
// out. False means a raise or that Construct gave no scheme; answers_ then keeps whatever was
// collected up to that point.
bool SchemeBench::Build(long id, const char* key) {
  Destroy();
  answers_ = {};
  if (id >= 0) host_.SetValue(key != nullptr ? key : BadBlockMgr::m_spec_func_BB_type, static_cast<std::uint32_t>(id));
  BadBlockMgr* built = nullptr;
  const bool ok = host_.Call([&] {
    if (list_on_build_) BadBlockMgr::GetAllBBSchemes();
    built = BadBlockMgr::Construct(&params_, key);
    // Stored before the calls below, so that a scheme whose Initialize raises is still owned by
    // the bench and deleted by the next Destroy.
    scheme_ = built;
    if (built == nullptr) return;
    answers_.bb_mark_offset = built->GetBadBlockMarkOffset();
    built->Initialize();
    built->NewImageDataNotify();
    answers_.bb_style = built->BB_QueryStyle();
    answers_.disturb_blank_check = built->BBMDisturbBlankCheck();
    answers_.pre_prog_blocks = built->GetNumBlocksPreProg();
    answers_.prog_blocks = built->NumBlocksProgGet();
  });
  return ok && scheme_ != nullptr;
}

// Turns the lists per socket into one byte per block, bit i standing for socket i: block 5 bad on
// sockets 0 and 2 gives map[5] = 0x05. Numbers at or past dev_blocks are dropped, and duplicates
// do no harm.
std::vector<std::uint8_t> SchemeBench::MapOf(const SocketBadBlocks& bad, std::uint32_t dev_blocks) {
  std::vector<std::uint8_t> map(dev_blocks, 0);
  for (int i = 0; i < 4; ++i)
    for (std::uint32_t b : bad[i])
      if (b < dev_blocks) map[b] |= static_cast<std::uint8_t>(1u << i);
  return map;
}

bool SchemeBench::PowerUp(const SocketBadBlocks& bad) { return PowerUpMap(MapOf(bad, geometry_.dev_blocks)); }

// Plays the power-up sequence: mark handling, new devices, one report per bad block in ascending
// order, the whole map, then the closing question whether to stop. False with StopAsked-style
// state unset means another raise or no scheme.
bool SchemeBench::PowerUpMap(const std::vector<std::uint8_t>& map) {
  map_ = map;
  // Forces one entry per device block: a short map is padded with good blocks, a long one is cut.
  map_.resize(geometry_.dev_blocks, 0);
  stop_asked_ = false;
  if (scheme_ == nullptr) return false;
  return host_.Call([&] {
    BadBlockMgr* s = scheme_;
    s->BB_InitialHandleBBMark();
    int counts[4] = {0, 0, 0, 0};
    std::uint32_t* lists[4] = {nullptr, nullptr, nullptr, nullptr};
    int pages = 0;
    std::vector<unsigned char> page_buf(PageBytes(), 0xFF);
    s->GetBlocksToMarkBad(counts, lists, page_buf.data(), &pages);
    s->NewDevicesNotify();
    for (std::uint32_t b = 0; b < map_.size(); ++b) {
      if (map_[b] == 0) continue;
      if (s->ReportBadBlock(map_[b], b))
        host_.ExceptionRaise(ERR_SETTING, __LINE__, kStdNandFile, "Unknown error calling ReportBadBlock");
    }
    // The scheme gets the bench's own map_, not a copy, so anything it writes there stays visible
    // after the call.
    s->ReportBackBadBlock(map_.data());
    s->PostBadBlockInfo();
    // Recorded before the raise, so that a test can tell a stop the scheme asked for from any
    // other failure.
    stop_asked_ = s->BadBlocksReadNotify();
    if (stop_asked_)
      host_.ExceptionRaise(ERR_SETTING, __LINE__, kStdNandFile,
                           "unexpected number or position of bad blocks see eventlog");
  });
}

// Lets the scheme read its stored bad-block table page by page. The scheme names each page, the
// reader fills four buffers of 16-bit words, and the scheme judges them. nullopt stands for no
// scheme, a raise, or a scheme that supplied no map.
std::optional<std::vector<std::uint8_t>> SchemeBench::TableScan(const TableReader& read) {
  if (scheme_ == nullptr) return std::nullopt;
  std::vector<std::uint8_t> map(geometry_.dev_blocks, 0);
  bool filled = false;
  const bool ok = host_.Call([&] {
    BadBlockMgr* s = scheme_;
    s->BB_InitialHandleBBMark();
    const std::uint32_t words = geometry_.page_size + geometry_.spare_size;
    std::array<std::vector<std::uint16_t>, 4> bufs;
    for (auto& b : bufs) b.assign(words, 0xFFFF);
    // Caps the loop at the device's page count, 65536 for 1024 blocks of 64 pages, whatever number
    // of pages the scheme claims.
    const std::uint64_t limit = std::uint64_t{geometry_.pages_per_blk} * geometry_.dev_blocks;
    // The count is asked again in each round, so a scheme may change it while it analyses pages.
    for (int i = 0; i < s->BB_TableGetNumPages() && static_cast<std::uint64_t>(i) < limit; ++i) {
      int block = 0, page = 0;
      s->BB_TableQueryPage(i, block, page);
      for (auto& b : bufs) std::fill(b.begin(), b.end(), 0xFFFF);
      read(block, page, bufs);
      // Taken after the read, because the reader receives the vectors themselves and could
      // reallocate them.
      unsigned short* p[4] = {bufs[0].data(), bufs[1].data(), bufs[2].data(), bufs[3].data()};
      if (!s->BB_TableAnalyzeResult(i, p)) break;
    }
    // Asked after an early break too: ending the search does not by itself mean that there is no
    // map.
    filled = s->BB_GetBadBlockInfo(map.data());
  });
  if (!ok || !filled) return std::nullopt;
  return map;
}

// Searches for marks block by block. For each page the scheme supplies expected words and masks,
// the reader returns results, and the scheme analyses them. The return value follows the same rule
// as in TableScan.
std::optional<std::vector<std::uint8_t>> SchemeBench::PageCheckScan(const PageCheckReader& read) {
  if (scheme_ == nullptr) return std::nullopt;
  std::vector<std::uint8_t> map(geometry_.dev_blocks, 0);
  bool filled = false;
  const bool ok = host_.Call([&] {
    BadBlockMgr* s = scheme_;
    s->BB_InitialHandleBBMark();
    const std::uint32_t words = geometry_.page_size + geometry_.spare_size;
    std::vector<std::uint16_t> expected(words), masks(words), results(words);
    bool going = true;
    for (std::uint32_t block = 0; block < geometry_.dev_blocks && going; ++block) {
      const int b = static_cast<int>(block);
      for (int j = 0; j < static_cast<int>(geometry_.pages_per_blk) && j < s->BB_MarkGetNumPages(b); ++j) {
        int page = 0;
        std::fill(expected.begin(), expected.end(), 0xFFFF);
        std::fill(masks.begin(), masks.end(), 0);
        std::fill(results.begin(), results.end(), 0);
        s->BB_MarkQueryPage(j, b, page, expected.data(), masks.data());
        read(b, page, expected.data(), masks.data(), results.data());
        const int answer = s->BB_MarkAnalyzePageResult(j, b, results.data());
        // Bits 8 and up of the answer are matched against the active sockets: with mask 0xF,
        // 0x0200 ends the scan and 0x0002 does not.
        if (((answer >> 8) & ActiveDUTMaskGet()) != 0) {
          // The break leaves just the page loop; this flag ends the block loop as well.
          going = false;
          break;
        }
      }
    }
    filled = s->BB_GetBadBlockInfo(map.data());
  });
  if (!ok || !filled) return std::nullopt;
  return map;
}

// Needs a scheme and must run inside host_.Call, which both callers ensure. A page count of 0, or
// one above the block's size, means the whole block.
void SchemeBench::StorePages(PageStore& store, std::uint32_t logical, const PhysBlocks& phys, std::uint32_t pages) {
  const std::uint32_t count = pages == 0 || pages > geometry_.pages_per_blk ? geometry_.pages_per_blk : pages;
  Window w = MakeWindow(logical, 1);
  const unsigned active = host_.ActiveDuts();
  for (std::uint32_t page = 0; page < count; ++page) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
    scheme_->PageDataGet(logical, page, mode, data, w.info);
    for (int s = 0; s < 4; ++s) {
      // Block number 0xFFFFFFFF means that this socket takes no data.
      if (((active >> s) & 1) == 0 || phys[s] == 0xFFFFFFFFu) continue;
      // In common mode the one pointer in data[0] serves all sockets; otherwise each socket has
      // its own. A null pointer leaves the stored page as it was.
      const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[s];
      if (p != nullptr) store.Put(s, phys[s], page, p);
    }
  }
}

// Blocks the host has not selected are passed over. A raise part way leaves the pages stored so
// far in the store.
bool SchemeBench::ProgramBlocks(PageStore& store, const std::vector<std::uint32_t>& blocks, std::uint32_t pages) {
  if (scheme_ == nullptr) return false;
  return host_.Call([&] {
    for (std::uint32_t logical : blocks) {
      if (!host_.BlockSelected(1, logical)) continue;
      PhysBlocks phys{};
      scheme_->BlockNumTranslate(logical, phys.data());
      StorePages(store, logical, phys, pages);
    }
  });
}

// Here the scheme itself names both the logical block and its place on each socket, so neither
// BlockSelected nor BlockNumTranslate is consulted.
bool SchemeBench::ProgramPreProg(PageStore& store, std::uint32_t pages) {
  if (scheme_ == nullptr) return false;
  return host_.Call([&] {
    const int n = scheme_->GetNumBlocksPreProg();
    for (int i = 0; i < n; ++i) {
      PhysBlocks phys{};
      const int logical = scheme_->GetPreProgBlock(static_cast<std::uint32_t>(i), phys.data());
      StorePages(store, static_cast<std::uint32_t>(logical), phys, pages);
    }
  });
}

std::optional<PhysBlocks> SchemeBench::Translate(std::uint32_t logical) {
  if (scheme_ == nullptr) return std::nullopt;
  PhysBlocks out{};
  if (!host_.Call([&] { scheme_->BlockNumTranslate(logical, out.data()); })) return std::nullopt;
  return out;
}

std::optional<PhysBlocks> SchemeBench::TranslateFrom(std::uint32_t logical, std::uint32_t start) {
  if (scheme_ == nullptr) return std::nullopt;
  PhysBlocks out{};
  if (!host_.Call([&] { scheme_->BlockNumTranslate_Skip(logical, out.data(), start); })) return std::nullopt;
  return out;
}

std::optional<PageData> SchemeBench::Page(std::uint32_t block, std::uint32_t page, ImagePageInfo& info) {
  if (scheme_ == nullptr) return std::nullopt;
  PageData out;
  if (!host_.Call([&] { scheme_->PageDataGet(block, page, out.mode, out.data.data(), info); })) return std::nullopt;
  return out;
}

// An empty optional means no scheme or a raise; an optional holding a null pointer means the
// scheme ran but set no data.
std::optional<unsigned char*> SchemeBench::PageRead(std::uint32_t block, std::uint32_t page, ImagePageInfo& info) {
  if (scheme_ == nullptr) return std::nullopt;
  unsigned char* out = nullptr;
  if (!host_.Call([&] { scheme_->PageDataGetRead(block, page, out, info); })) return std::nullopt;
  return out;
}

// Depends on nothing but the offset, so windows and the full image agree wherever they overlap.
// Offset 2112 gives 0xC0 ^ 0x08 = 0xC8; the last term separates offsets 0 and 131072, which give
// 0x00 and 0x01.
std::uint8_t SchemeBench::ImageByte(std::uint64_t offset) {
  // Differs between neighbouring bytes, pages and blocks, so that a wrong offset shows.
  return static_cast<std::uint8_t>((offset * 7) ^ (offset >> 8) ^ (offset >> 17));
}

Window SchemeBench::MakeWindow(std::uint32_t first_block, std::uint32_t blocks) const {
  Window w;
  MakeWindow(w, first_block, blocks);
  return w;
}

// Fills w with the pattern of the given blocks and points info into w.bytes, so resizing that
// vector afterwards invalidates the window. Small windows are copied from a cache keyed by start
// offset, where a longer entry also serves shorter requests.
void SchemeBench::MakeWindow(Window& w, std::uint32_t first_block, std::uint32_t blocks) const {
  // Windows up to this size are kept, up to this many bytes in all.
  constexpr std::size_t kCachedWindowMax = std::size_t{4} << 20;
  constexpr std::size_t kCacheMax = std::size_t{64} << 20;
  const std::uint64_t start = first_block * BlockBytes();
  const std::size_t size = static_cast<std::size_t>(blocks * BlockBytes());
  if (size <= kCachedWindowMax) {
    auto it = pattern_cache_.find(start);
    if (it == pattern_cache_.end() || it->second.size() < size) {
      // Tests the full size even when an entry would merely grow, so the total stays within the
      // limit. Overflow empties the whole cache.
      if (pattern_cache_bytes_ + size > kCacheMax) {
        pattern_cache_.clear();
        pattern_cache_bytes_ = 0;
      }
      std::vector<std::uint8_t>& cached = pattern_cache_[start];
      // Adds just the growth, so it must come before the resize: going from 135168 to 270336 bytes
      // adds 135168.
      pattern_cache_bytes_ += size - cached.size();
      cached.resize(size);
      for (std::size_t k = 0; k < size; ++k) cached[k] = ImageByte(start + k);
      // Looked up again because the earlier iterator may be the end or have been invalidated by
      // the clear.
      it = pattern_cache_.find(start);
    }
    w.bytes.assign(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(size));
  } else {
    w.bytes.resize(size);
    for (std::size_t k = 0; k < w.bytes.size(); ++k) w.bytes[k] = ImageByte(start + k);
  }
  w.info = ImagePageInfo{};
  w.info.beg_data_p = w.bytes.data();
  // Points at the last byte, not past it; the empty case avoids stepping back from the start of an
  // empty buffer.
  w.info.end_data_p = w.bytes.empty() ? w.bytes.data() : w.bytes.data() + w.bytes.size() - 1;
  w.info.beg_addr = static_cast<std::uint32_t>(start);
  // Upper half of the start address: block 40000 of 135168 bytes starts at 5406720000, which gives
  // 1 here and 1111752704 in beg_addr.
  w.info.beg_addr_hi = static_cast<std::uint32_t>(start >> 32);
  w.info.beg_addr64 = start;
  w.info.beg_sector = first_block;
  w.info.num_sectors = blocks;
}

// Gives the host the image from block 0 on, byte for byte what MakeWindow yields for the same
// blocks.
void SchemeBench::SetPatternImage() {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry_.img_blocks * BlockBytes()));
  for (std::size_t k = 0; k < image.size(); ++k) image[k] = ImageByte(k);
  host_.SetImage(std::move(image));
}

bool SchemeBench::Logged(const std::string& line) const {
  const auto& log = host_.EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// ---------------------------------------------------------------------------------------------
// PageStore

PageStore::PageStore(const SchemeBench& bench) : PageStore(bench.PageBytes(), bench.Geometry().data_width) {}

PageStore::PageStore(std::uint32_t page_bytes, std::uint8_t data_width)
    : page_bytes_(page_bytes), data_width_(data_width) {}

// Replaces the page outright instead of merging with older data. A page of 0xFF bytes is removed,
// since a missing entry stands for an erased page.
void PageStore::Put(int socket, std::uint32_t block, std::uint32_t page, const unsigned char* data) {
  const Key key{socket, block, page};
  if (std::all_of(data, data + page_bytes_, [](unsigned char c) { return c == 0xFF; })) {
    pages_.erase(key);
    return;
  }
  pages_[key].assign(data, data + page_bytes_);
}

std::vector<std::uint8_t> PageStore::Get(int socket, std::uint32_t block, std::uint32_t page) const {
  const auto it = pages_.find(Key{socket, block, page});
  if (it == pages_.end()) return std::vector<std::uint8_t>(page_bytes_, 0xFF);
  return it->second;
}

bool PageStore::Has(int socket, std::uint32_t block, std::uint32_t page) const {
  return pages_.count(Key{socket, block, page}) != 0;
}

void PageStore::EraseBlock(int socket, std::uint32_t block) {
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (std::get<0>(it->first) == socket && std::get<1>(it->first) == block)
      it = pages_.erase(it);
    else
      ++it;
  }
}

// Changes one byte, starting from an erased page if none is stored. The entry is created even when
// the value is 0xFF or the offset lies outside the page, so Has answers true afterwards.
void PageStore::Poke(int socket, std::uint32_t block, std::uint32_t page, std::uint32_t offset, std::uint8_t value) {
  std::vector<std::uint8_t>& p = pages_[Key{socket, block, page}];
  if (p.empty()) p.assign(page_bytes_, 0xFF);
  if (offset < p.size()) p[offset] = value;
}

// The callback holds a pointer to this store: the store must outlive it, and later changes show in
// its reads. Words past the page's end keep what the caller put there.
SchemeBench::TableReader PageStore::Reader() const {
  return [this](int block, int page, std::array<std::vector<std::uint16_t>, 4>& pages) {
    for (int s = 0; s < 4; ++s) {
      const std::vector<std::uint8_t> bytes = Get(s, static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(page));
      std::vector<std::uint16_t>& out = pages[s];
      unsigned char* raw = reinterpret_cast<unsigned char*>(out.data());
      const std::size_t words = out.size();
      if (data_width_ == 16) {
        // Two page bytes make one word, and the copy is bounded by the shorter of the two buffers.
        std::memcpy(raw, bytes.data(), std::min(bytes.size(), 2 * words));
      } else {
        for (std::size_t k = 0; k < words && k < bytes.size(); ++k) {
          // At width 8 each byte takes the second byte of its word, the high one on a
          // little-endian host: 0xFF arrives as 0xFF00, not 0xFFFF.
          raw[2 * k] = 0x00;
          raw[2 * k + 1] = bytes[k];
        }
      }
    }
  };
}

}  // namespace bench
