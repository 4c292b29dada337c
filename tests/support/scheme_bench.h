// A bench that drives a bad-block scheme the way StdNand does, on the simulated host: the
// scheme is built through the registry and initialised, power-up reports each socket's bad
// blocks, and then the test asks for translations and page data. A scheme test is a few lines:
//
//   bench::SchemeBench b;                       // this device: 1,024 x 64 x (2,048 + 64), x8
//   ASSERT_TRUE(b.Build(1));                    // "Bad block handling type" = 1, Initialize, ...
//   ASSERT_TRUE(b.PowerUp({{{2, 3, 7}, {}, {}, {}}}));   // bad blocks of DUT 1 to 4
//   EXPECT_EQ(b.Translate(2)[0], 4u);
//
// Every call into the scheme runs inside SimHost::Call: a raise ends that call, is recorded as
// the job's error (Error()) and makes the bench call answer false (or an empty result).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/ImagePageInfo.h"
#include "host/sim_host.h"

namespace bench {

// Bad blocks per socket: index 0 is DUT 1. Order within a socket does not matter.
using SocketBadBlocks = std::array<std::vector<std::uint32_t>, 4>;
using PhysBlocks = std::array<std::uint32_t, 4>;

// The device and image as StdNand hands them to the scheme; the defaults are this device's.
struct SchemeGeometry {
  std::uint32_t dev_blocks = 1024;
  std::uint32_t img_blocks = 1024;
  std::uint32_t pages_per_blk = 64;
  std::uint32_t blk_bad_max = 20;
  std::uint32_t page_size = 2048;  // main words
  std::uint32_t spare_size = 64;   // spare words
  std::uint8_t data_width = 8;
  std::uint32_t die_avail_start = 0;
  std::uint32_t die_data_start = 0;
  std::uint32_t die_avail_end = 0;
  std::uint32_t die_data_end = 0;
  std::uint32_t dev_size_max = 0;
};

// What the scheme answered at Build, in StdNand's calling order.
struct BuildAnswers {
  std::uint32_t bb_mark_offset = 0;
  int bb_style = 0;
  bool disturb_blank_check = false;
  int pre_prog_blocks = 0;
  std::uint32_t prog_blocks = 0;
};

// One page as the scheme delivers it.
struct PageData {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  std::array<unsigned char*, 4> data{};
};

// A host image window: a buffer of image bytes from `first_block` on.
struct Window {
  std::vector<std::uint8_t> bytes;
  ImagePageInfo info;
};

class PageStore;

class SchemeBench {
 public:
  explicit SchemeBench(const SchemeGeometry& g = {});
  ~SchemeBench();
  SchemeBench(const SchemeBench&) = delete;
  SchemeBench& operator=(const SchemeBench&) = delete;

  // Makes this bench what a fresh SchemeBench(g) is: the scheme destroyed, the host reset (its
  // work space and image memory kept for reuse), the service layer bound anew. For drivers that
  // run many independent cases, without allocating a bench's memory per case.
  void Reset(const SchemeGeometry& g = {});

  host::SimHost& Host() { return host_; }
  BadBlockMgr::BB_SCHEME_PARAMS& Params() { return params_; }
  const SchemeGeometry& Geometry() const { return geometry_; }
  // Bytes of one page (main plus spare) and of one block in the image.
  std::uint32_t PageBytes() const;
  std::uint64_t BlockBytes() const;

  // Special features of the job.
  void Set(const std::string& key, std::uint32_t value) { host_.SetValue(key, value); }
  void SetString(const std::string& key, const std::string& text) { host_.SetString(key, text); }
  // Sockets in the job (bit n-1 = DUT n); all four by default.
  void SetActiveDuts(unsigned mask) { host_.SetActiveDuts(mask); }

  // StdNand::Initialize's part: "Bad block handling type" = id (unless id is negative: the
  // key is left as the test set it), the registry listing, Construct with `key` (null: the
  // default key), GetBadBlockMarkOffset, Initialize, NewImageDataNotify, BB_QueryStyle,
  // BBMDisturbBlankCheck, GetNumBlocksPreProg, NumBlocksProgGet. A scheme built before is
  // destroyed first. False when a raise ended it.
  bool Build(long id, const char* key = nullptr);
  // Whether Build lists the registry first (GetAllBBSchemes), as StdNand does: on in a fresh
  // bench. The listing only writes the debug channel and is the same for every build, so a
  // driver that builds a scheme per input may leave it out.
  void SetListOnBuild(bool on) { list_on_build_ = on; }
  BadBlockMgr* Scheme() { return scheme_; }
  const BuildAnswers& Answers() const { return answers_; }

  // Power-up's part: BB_InitialHandleBBMark, GetBlocksToMarkBad, NewDevicesNotify, one
  // ReportBadBlock per bad block in ascending order with the mask of the sockets it is bad
  // on, ReportBackBadBlock with the block map, PostBadBlockInfo, BadBlocksReadNotify. Its
  // raises are StdNand's ("Unknown error calling ReportBadBlock", "unexpected number or
  // position of bad blocks see eventlog"). False when a raise ended it.
  bool PowerUp(const SocketBadBlocks& bad);
  // The same from a block map (one byte per device block, bit n-1 = bad on DUT n).
  bool PowerUpMap(const std::vector<std::uint8_t>& map);
  // The map handed to ReportBackBadBlock by the last power-up.
  const std::vector<std::uint8_t>& BlockMap() const { return map_; }
  static std::vector<std::uint8_t> MapOf(const SocketBadBlocks& bad, std::uint32_t dev_blocks);

  // Detection walks of the scheme styles (StdNand reads the pages; here `read` fills them).
  // Table style: for each table page the scheme names, read(block, page, pages) fills the four
  // sockets' buffers of page words (16-bit entries, big-endian bytes as the engine delivers
  // them), BB_TableAnalyzeResult judges them; then BB_GetBadBlockInfo. Answers the filled map,
  // or nullopt when the scheme answered false or raised.
  using TableReader = std::function<void(int block, int page, std::array<std::vector<std::uint16_t>, 4>& pages)>;
  std::optional<std::vector<std::uint8_t>> TableScan(const TableReader& read);
  // Page-check style: for each block and each check the scheme names, read(block, page,
  // expected, masks, results) sets results[k] to the mask of sockets whose word k differs
  // from expected[k] outside masks[k]; BB_MarkAnalyzePageResult judges it (a high byte holding
  // an active socket ends the walk); then BB_GetBadBlockInfo. Answers as TableScan.
  using PageCheckReader = std::function<void(int block, int page, const std::uint16_t* expected,
                                             const std::uint16_t* masks, std::uint16_t* results)>;
  std::optional<std::vector<std::uint8_t>> PageCheckScan(const PageCheckReader& read);

  // Program's part, into a page store: for each logical block of `blocks` that the host's program
  // selection holds, BlockNumTranslate, then PageDataGet for pages 0 .. pages - 1 (0: all pages
  // of a block), each active socket's data stored at its physical block (a socket translated to
  // 0xFFFFFFFF or given no data is left out). ProgramPreProg does the same for the blocks the
  // scheme names to pre-program (GetNumBlocksPreProg, GetPreProgBlock with its physical blocks).
  // False when a raise ended it.
  bool ProgramBlocks(PageStore& store, const std::vector<std::uint32_t>& blocks, std::uint32_t pages = 0);
  bool ProgramPreProg(PageStore& store, std::uint32_t pages = 0);

  // Translation and page data; each runs inside SimHost::Call.
  std::optional<PhysBlocks> Translate(std::uint32_t logical);
  std::optional<PhysBlocks> TranslateFrom(std::uint32_t logical, std::uint32_t start);  // BlockNumTranslate_Skip
  std::optional<PageData> Page(std::uint32_t block, std::uint32_t page, ImagePageInfo& info);
  std::optional<unsigned char*> PageRead(std::uint32_t block, std::uint32_t page, ImagePageInfo& info);
  // Runs any call into the scheme the host's way; false when it raised.
  bool Run(const std::function<void()>& fn) { return host_.Call(fn); }

  // A window of `blocks` image blocks from `first_block` on, filled with ImageByte(offset).
  Window MakeWindow(std::uint32_t first_block, std::uint32_t blocks) const;
  // The same into `w`, reusing its memory (for drivers that make windows input after input).
  void MakeWindow(Window& w, std::uint32_t first_block, std::uint32_t blocks) const;
  // The bench's image pattern: byte at image offset `offset`.
  static std::uint8_t ImageByte(std::uint64_t offset);
  // The whole image in the pattern, handed to the host (for schemes that read it with ImageBufGet).
  void SetPatternImage();

  // The error of the last bench call that raised (the job's error).
  const std::optional<host::HostError>& Error() const { return host_.JobError(); }
  std::uint32_t ErrorCode() const { return Error() ? Error()->code : 0; }
  std::string ErrorMessage() const { return Error() ? Error()->message : std::string(); }
  // Event-log lines since the last ClearLog.
  const std::vector<std::string>& Log() const { return host_.EventLog(); }
  void ClearLog() { host_.ClearEventLog(); }
  // True when some event-log line equals `line`.
  bool Logged(const std::string& line) const;
  const std::vector<host::FailRecord>& Fails() const { return host_.FailReports(); }
  // The answer of the last BadBlocksReadNotify.
  bool StopAsked() const { return stop_asked_; }

  // Destroys the scheme (DeleteObj), as the algorithm's destructor does.
  void Destroy();

 private:
  // Binds the service layer to the host and sets the scheme parameters from the geometry.
  void Bind();
  // Stores the pages of one logical block at the physical blocks phys.
  void StorePages(PageStore& store, std::uint32_t logical, const PhysBlocks& phys, std::uint32_t pages);

  SchemeGeometry geometry_;
  // The pattern's bytes of windows made before, by image offset: a window made again is a copy
  // of them (drivers that ask for the same blocks input after input spend no time on the
  // pattern). Only small windows are kept; the pattern does not depend on the geometry, so the
  // cache outlives Reset.
  mutable std::map<std::uint64_t, std::vector<std::uint8_t>> pattern_cache_;
  mutable std::size_t pattern_cache_bytes_ = 0;
  host::SimHost host_;
  BadBlockMgr::BB_SCHEME_PARAMS params_{};
  BadBlockMgr* scheme_ = nullptr;
  BuildAnswers answers_;
  std::vector<std::uint8_t> map_;
  bool stop_asked_ = false;
  bool list_on_build_ = true;
};

// The devices' pages, per socket: what a scheme handed out for programming, kept by physical
// block and page, for write-then-read-back tests. A page never stored (or stored all FF) reads
// erased.
//
//   bench::PageStore store(b);
//   ASSERT_TRUE(b.ProgramBlocks(store, {1022, 1023}, 1));    // page 0 of the table blocks
//   auto map = b.TableScan(store.Reader());                  // power-up's table read-back
class PageStore {
 public:
  // Pages of bench.PageBytes() bytes on a bus of bench's data width.
  explicit PageStore(const SchemeBench& bench);
  PageStore(std::uint32_t page_bytes, std::uint8_t data_width);

  std::uint32_t PageBytesGet() const { return page_bytes_; }
  // Stores page_bytes bytes of data for socket (0..3, DUT socket + 1), physical block and page.
  void Put(int socket, std::uint32_t block, std::uint32_t page, const unsigned char* data);
  // The page's bytes; all FF when never stored.
  std::vector<std::uint8_t> Get(int socket, std::uint32_t block, std::uint32_t page) const;
  bool Has(int socket, std::uint32_t block, std::uint32_t page) const;
  // Forgets every page of the block on that socket (it reads erased).
  void EraseBlock(int socket, std::uint32_t block);
  // Changes one stored byte (a page never stored is stored erased first).
  void Poke(int socket, std::uint32_t block, std::uint32_t page, std::uint32_t offset, std::uint8_t value);
  std::size_t PagesStored() const { return pages_.size(); }

  // The table-style reader over the store for SchemeBench::TableScan: the page of each socket
  // as the engine delivers it, one 16-bit entry per bus word with its bytes high first in
  // memory; on an 8-bit bus 00 and the data byte, on a 16-bit bus the page's byte pair in page
  // order. The reader refers to this store, which must outlive it.
  SchemeBench::TableReader Reader() const;

 private:
  using Key = std::tuple<int, std::uint32_t, std::uint32_t>;
  std::uint32_t page_bytes_;
  std::uint8_t data_width_;
  std::map<Key, std::vector<std::uint8_t>> pages_;
};

}  // namespace bench
