// Fuzz target: a device whose pages hold arbitrary bytes, as the detection walk of a scheme
// reads them at power-up (the table pages of the table schemes, the checked words of the
// page-check schemes, the factory marks of the others). Any scheme of the registry.
#include "bbm/BadBlockMgr.h"
#include "scheme_fuzz.h"

namespace {

// The input's data, cycled: what the devices return.
class DeviceBytes {
 public:
  DeviceBytes(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::uint8_t Next() {
    if (n_ == 0) return 0xFF;
    const std::uint8_t v = p_[at_];
    at_ = (at_ + 1) % n_;
    return v;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::kHeader) return 0;
  const int schemes = BadBlockMgr::NumBBSchemesGet();
  if (schemes <= 0) return 0;
  const BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeQueryGet(data[0] % schemes);
  void* id = nullptr;
  if (q == nullptr || !q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id)) return 0;
  DeviceBytes dev(data + fuzz::kHeader, size - fuzz::kHeader);

  ose::sim::debug_clear();
  bench::SchemeBench& b = fuzz::FreshBench(fuzz::SmallDevice());
  const fuzz::ResetAtEnd end(b, fuzz::SmallDevice());
  if (!b.Build(static_cast<long>(reinterpret_cast<std::uintptr_t>(id)))) return 0;
  std::optional<std::vector<std::uint8_t>> map;
  switch (b.Answers().bb_style) {
    case BBMARK_TABLE:
      map = b.TableScan([&](int, int, std::array<std::vector<std::uint16_t>, 4>& pages) {
        // A short input fills the first words only; the rest reads erased.
        const std::size_t words = std::min<std::size_t>(pages[0].size(), 2 * (size - fuzz::kHeader) + 8);
        for (auto& p : pages)
          for (std::size_t w = 0; w < words; ++w) p[w] = static_cast<std::uint16_t>(dev.Next() << 8 | dev.Next());
      });
      break;
    case BBMARK_PAGECHECK:
      map = b.PageCheckScan([&](int, int, const std::uint16_t*, const std::uint16_t*, std::uint16_t* results) {
        for (int k = 0; k < 4; ++k) results[k] = dev.Next();
      });
      break;
    default: map = b.MapOf(fuzz::BadBlocksOf(data), fuzz::kBlocks); break;
  }
  if (!map) return 0;
  if (!b.PowerUpMap(*map)) return 0;
  // The bench's image pattern, made once: the window a scheme pages from.
  static bench::Window w = b.MakeWindow(0, 2);
  ImagePageInfo info = w.info;
  for (std::uint32_t page = 0; page < 64; ++page)
    if (!b.Page(0, page, info)) return 0;
  return 0;
}
