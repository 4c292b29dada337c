// A bench reset between cases (as the fuzz targets keep theirs) gives every case exactly what a
// fresh bench gives it: the cases of the fuzz targets' seeds, each run on a fresh bench and then
// all in turn on one reused bench that the case before left dirty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "scheme_fuzz.h"

namespace {

struct Case {
  long id;
  bench::SocketBadBlocks bad;
  std::vector<std::uint8_t> data;  // the image's first bytes, repeated four blocks before the end
  bool large = false;              // the Voicemate2 geometry (2,048 blocks of small pages)
};

bench::SchemeGeometry GeometryOf(const Case& c) {
  if (!c.large) return fuzz::SmallDevice();
  bench::SchemeGeometry g;
  g.dev_blocks = g.img_blocks = 2048;
  g.page_size = 512;
  g.spare_size = 16;
  g.pages_per_blk = 2;
  return g;
}

std::string Hex(const std::vector<std::uint8_t>& v) {
  std::ostringstream os;
  for (std::uint8_t b : v) os << std::hex << unsigned{b} << ' ';
  return os.str();
}

// A page's bytes in short ("-": no data).
std::string PageDigest(const unsigned char* d, std::size_t n) {
  if (d == nullptr) return "-";
  return std::to_string(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(d), n)));
}

// Everything a case shows: the answers, the map, each page's mode and bytes per socket, the
// error, the log, the failure reports and the host's buffers.
std::string Trace(bench::SchemeBench& b, const Case& c) {
  const bench::SchemeGeometry g = b.Geometry();
  std::vector<std::uint8_t> image(b.BlockBytes() * g.img_blocks, 0xFF);
  const std::size_t take = std::min<std::size_t>(c.data.size(), 2 * b.BlockBytes());
  std::copy_n(c.data.begin(), take, image.begin());
  std::copy_n(c.data.begin(), take, image.begin() + static_cast<long>((g.img_blocks - 4) * b.BlockBytes()));
  b.Host().SetImageView(image.data(), image.size());
  if (c.large) b.Set("Voicemate2 - language cnt", 4);

  std::ostringstream os;
  const bool built = b.Build(c.id);
  os << "build " << built << " " << b.Answers().bb_style << " " << b.Answers().prog_blocks << " "
     << b.Answers().pre_prog_blocks << " " << b.Answers().bb_mark_offset << "\n";
  if (built) {
    os << "powerup " << b.PowerUp(c.bad) << " " << Hex(b.BlockMap()) << "\n";
    ImagePageInfo info = fuzz::WholeImageWindow(image, g.img_blocks);
    for (std::uint32_t block : {0u, 1u, g.img_blocks - 4, g.img_blocks - 3})
      for (std::uint32_t page = 0; page < g.pages_per_blk; ++page) {
        const auto p = b.Page(block, page, info);
        if (!p) {
          os << "page " << block << "/" << page << " raised\n";
          break;
        }
        os << "page " << block << "/" << page << " " << p->mode;
        for (unsigned char* d : p->data) os << " " << PageDigest(d, b.PageBytes());
        os << "\n";
      }
  }
  os << "error " << b.ErrorCode() << " " << b.ErrorMessage() << "\n";
  for (const std::string& line : b.Log()) os << "log " << line << "\n";
  for (const host::FailRecord& f : b.Fails()) os << "fail " << f << "\n";
  os << "bufs " << b.Host().OutstandingBufs() << " raises " << b.Host().RaiseCount() << "\n";
  os << "debug " << ose::sim::debug_text();
  return os.str();
}

// Leaves the host as unlike a fresh one as its controls allow.
void Dirty(bench::SchemeBench& b) {
  b.Set("Bad block handling type", 1);
  b.Set("Number of spare blocks", 7);
  b.SetString("some text", "x");
  b.SetActiveDuts(0x5);
  b.SetListOnBuild(false);
  host::SimHost& h = b.Host();
  h.RefuseAllocs(1, 3);
  h.SetWorkSpaceSize(64);
  h.WorkSpace().assign(64, 0xA5);
  (void)b.MakeWindow(3, 2);
  h.SetFailPolicy(host::FailPolicy::Stop);
  h.SetReadDut(3);
  h.SetBlockSelected(0, 2, false);
  h.SelectAll(1, false);
  h.AbortAfterPolls(0);
  h.SetCurrentOp(9);
  h.SetJobType(2);
  h.SetJobInfoText(18, std::nullopt);
  h.SetHostOption(1, 1);
  h.SetPinAvailable(3, false);
  h.EvtLogWrite("left over");
  h.DUTFailReport(1, 0x2, 5, 6);
  (void)h.HostBufGet(100);
  (void)h.Call([&] { h.ExceptionRaise(553, 1, "x", "left over"); });
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<Case> Cases() {
  const char* src = std::getenv("NAND_SOURCE_DIR");
  const std::filesystem::path corpus = std::filesystem::path(src != nullptr ? src : ".") / "tests/fuzz/corpus";
  const std::vector<std::pair<std::string, std::vector<long>>> targets = {
      {"fuzz_dps_boot", {84, 134}},
      {"fuzz_boot_pages", {166, 228, 247, 285, 305, 307}},
      {"fuzz_image_ecc", {1, 192, 242, 254, 278, 295, 299}}};
  std::vector<Case> cases;
  for (const auto& [target, ids] : targets) {
    std::vector<std::filesystem::path> seeds;
    for (const auto& e : std::filesystem::directory_iterator(corpus / target)) seeds.push_back(e.path());
    std::sort(seeds.begin(), seeds.end());
    for (const auto& seed : seeds) {
      const std::vector<std::uint8_t> in = ReadFile(seed);
      if (in.size() < fuzz::kHeader) continue;
      // Every scheme of the target on each seed, with the seed's bad blocks.
      for (long id : ids)
        cases.push_back({id, fuzz::BadBlocksOf(in.data()), std::vector<std::uint8_t>(in.begin() + fuzz::kHeader, in.end())});
    }
  }
  cases.push_back({51, {{{8}, {}, {16}, {}}}, std::vector<std::uint8_t>(600, 0x11), true});
  cases.push_back({65, {}, {}, true});
  return cases;
}

TEST(FuzzBenchReuse, AResetBenchGivesEachCaseWhatAFreshOneGives) {
  const std::vector<Case> cases = Cases();
  ASSERT_GT(cases.size(), 50u);
  std::vector<std::string> fresh;
  for (const Case& c : cases) {
    ose::sim::debug_clear();
    bench::SchemeBench b(GeometryOf(c));
    fresh.push_back(Trace(b, c));
  }
  // The cases differ among themselves, so equal traces are no accident.
  EXPECT_NE(fresh.front(), fresh.back());
  bench::SchemeBench reused(fuzz::SmallDevice());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Dirty(reused);
    reused.Reset(GeometryOf(cases[i]));
    // The scheme the reset destroyed wrote its last lines; the case's own start after them.
    ose::sim::debug_clear();
    EXPECT_EQ(Trace(reused, cases[i]), fresh[i]) << "case " << i << ": scheme " << cases[i].id;
  }
}

// The work space, written through the pointer the module gets, reads zero after a reset, at
// its default size; so does one written by a test or resized.
TEST(FuzzBenchReuse, AResetZeroesTheWorkSpaceTheModuleWrote) {
  host::SimHost h;
  const std::vector<std::uint8_t> zero(host::SimHost::kDefaultWorkSpace, 0);
  void* where = nullptr;
  ASSERT_EQ(h.WorkSpaceGet(&where), host::SimHost::kDefaultWorkSpace);
  static_cast<std::uint8_t*>(where)[0] = 1;
  static_cast<std::uint8_t*>(where)[host::SimHost::kDefaultWorkSpace - 1] = 2;
  h.Reset();
  EXPECT_EQ(h.WorkSpace(), zero);
  // Once more: the reset before did not leave the work space unwatched.
  ASSERT_EQ(h.WorkSpaceGet(&where), host::SimHost::kDefaultWorkSpace);
  static_cast<std::uint8_t*>(where)[7] = 3;
  h.Reset();
  EXPECT_EQ(h.WorkSpace(), zero);
  h.WorkSpace()[5] = 4;
  h.Reset();
  EXPECT_EQ(h.WorkSpace(), zero);
  h.SetWorkSpaceSize(16);
  h.Reset();
  EXPECT_EQ(h.WorkSpace(), zero);
  // A size asked without the pointer.
  EXPECT_EQ(h.WorkSpaceGet(nullptr), host::SimHost::kDefaultWorkSpace);
  h.Reset();
  EXPECT_EQ(h.WorkSpace(), zero);
}

// A window made into a window used before, or made again after its bytes were changed, is the
// image pattern of its blocks, as a window made the first time; small windows and large ones.
TEST(FuzzBenchReuse, AWindowMadeAgainIsThePattern) {
  bench::SchemeBench b(fuzz::SmallDevice());
  const std::uint64_t block = b.BlockBytes();
  auto expect_pattern = [&](const bench::Window& w, std::uint32_t first, std::uint32_t blocks) {
    const std::uint64_t start = first * block;
    ASSERT_EQ(w.bytes.size(), blocks * block);
    for (std::size_t k = 0; k < w.bytes.size(); ++k)
      ASSERT_EQ(w.bytes[k], bench::SchemeBench::ImageByte(start + k)) << first << "+" << blocks << " at " << k;
    EXPECT_EQ(w.info.beg_data_p, w.bytes.data());
    EXPECT_EQ(w.info.end_data_p, w.bytes.data() + w.bytes.size() - 1);
    EXPECT_EQ(w.info.beg_addr64, start);
    EXPECT_EQ(w.info.beg_addr, static_cast<std::uint32_t>(start));
    EXPECT_EQ(w.info.beg_sector, first);
    EXPECT_EQ(w.info.num_sectors, blocks);
  };
  bench::Window reused;
  const std::pair<std::uint32_t, std::uint32_t> windows[] = {{0, 1}, {5, 1}, {0, 2}, {0, 1}, {2, 40}, {7, 1}, {2, 40}};
  for (const auto& [first, blocks] : windows) {
    bench::Window w = b.MakeWindow(first, blocks);
    expect_pattern(w, first, blocks);
    std::fill(w.bytes.begin(), w.bytes.end(), 0x5A);  // as a scheme might write into it
    b.MakeWindow(reused, first, blocks);
    expect_pattern(reused, first, blocks);
    reused.info.beg_addr_hi = 9;
    std::fill(reused.bytes.begin(), reused.bytes.end(), 0xA5);
  }
  // A window of another geometry at the same image offset.
  bench::SchemeGeometry small_pages = fuzz::SmallDevice();
  small_pages.page_size = 512;
  small_pages.spare_size = 16;
  b.Reset(small_pages);
  bench::Window w = b.MakeWindow(0, 3);
  ASSERT_EQ(w.bytes.size(), 3 * b.BlockBytes());
  for (std::size_t k = 0; k < w.bytes.size(); ++k) ASSERT_EQ(w.bytes[k], bench::SchemeBench::ImageByte(k)) << k;
}

TEST(FuzzBenchReuse, AResetHostIsAFreshHost) {
  host::SimHost h;
  host::SimHost fresh;
  h.SetValue("k", 1);
  h.SetImage(std::vector<std::uint8_t>(10, 1));
  h.SetWorkSpaceSize(8);
  h.EvtLogWrite("line");
  (void)h.HostBufGet(16);
  h.SetBlockSelected(0, 2, false);
  h.AbortAfterPolls(0);
  h.SetJobType(2);
  h.SetCurrentOp(9);
  h.Reset();
  std::uint32_t v = 0;
  EXPECT_EQ(h.SFValueGet("k", &v), 0);
  EXPECT_EQ(h.ImageSize(), 0u);
  EXPECT_EQ(h.WorkSpace(), fresh.WorkSpace());
  EXPECT_TRUE(h.EventLog().empty());
  EXPECT_EQ(h.OutstandingBufs(), 0u);
  EXPECT_EQ(h.RaiseCount(), 0);
  EXPECT_FALSE(h.JobError().has_value());
  EXPECT_EQ(h.BlockSelected(0, 2), fresh.BlockSelected(0, 2));
  EXPECT_EQ(h.AbortRequestGet(), fresh.AbortRequestGet());
  EXPECT_EQ(h.JobTypeGet(), fresh.JobTypeGet());
  EXPECT_EQ(h.CurrentOpGet()->step_code, fresh.CurrentOpGet()->step_code);
  // A view set after a reset reads as given.
  const std::uint8_t bytes[3] = {1, 2, 3};
  h.SetImageView(bytes, 3);
  EXPECT_EQ(h.ImageSize(), 3u);
  h.Reset();
  EXPECT_EQ(h.ImageSize(), 0u);
}

}  // namespace
