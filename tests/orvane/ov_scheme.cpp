/*
 * Supplies a skip-type bad-block scheme whose answers a test can bend through one shared
 * configuration. A test fills OvConfig(), and the registered scheme reads it on each callback. The
 * block, word-count and page-data overrides take the base result first and alter it only for
 * listed entries. The configuration outlives any scheme object and also holds page buffers and a
 * call counter, so OvConfigReset() has to run between tests.
 */
#include "orvane/ov_scheme.h"

#include <cstring>

#include "bbm/BBMgr_Skip.h"

namespace ov_test {

OvSchemeConfig& OvConfig() {
  static OvSchemeConfig c;
  return c;
}

void OvConfigReset() { OvConfig() = OvSchemeConfig{}; }

std::array<unsigned char, kPageBytes> OwnPage(std::uint32_t block, std::uint32_t page, int n,
                                              const unsigned char* window) {
  const OvSchemeConfig& c = OvConfig();
  std::array<unsigned char, kPageBytes> out{};
  // The sum is cut to a byte: block 1, page 2, n 3, i 0 gives 7 + 26 + 87 + 1 = 121.
  for (std::uint32_t i = 0; i < kPageBytes; ++i)
    out[i] = static_cast<unsigned char>(block * 7 + page * 13 + static_cast<std::uint32_t>(n) * 29 + i * 3 + 1);
  out[2048] = 0xFF;  // never a bad-block mark
  // The head and tail are copied after the pattern so the window's bytes win. Neither count may
  // exceed kPageBytes.
  for (std::uint32_t i = 0; i < c.keep_head; ++i) out[i] = window[i];
  for (std::uint32_t i = 0; i < c.keep_tail; ++i) out[kPageBytes - 1 - i] = window[kPageBytes - 1 - i];
  return out;
}

namespace {

class BBMgr_OvTest : public BBMgr_Skip {
 public:
  explicit BBMgr_OvTest(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_OvTest, p); }

  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override {
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    // The mapped value is a mask by device: 5 leaves devices 0 and 2 without a block.
    const auto it = OvConfig().none.find(logical);
    if (it == OvConfig().none.end()) return;
    for (int n = 0; n < 4; ++n)
      if (it->second & (1u << n)) phys[n] = 0xFFFFFFFF;
  }
  using BBMgr_Skip::BlockNumTranslate;

  std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override {
    const std::uint32_t words = BBMgr_Skip::NumWordsProgPerPageGet(block, page);
    return OvConfig().short_pages.count({block, page}) != 0 ? words - 1 : words;
  }

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    OvSchemeConfig& c = OvConfig();
    ++c.page_data_calls;
    DefaultPageDataGet(block, page, mode, data, info);
    // A shift takes precedence over an own page: it moves data[0] alone and leaves the mode as the
    // default set it.
    const auto sh = c.shifted.find({block, page});
    if (sh != c.shifted.end()) {
      data[0] += sh->second;
      return;
    }
    if (c.own_pages.count({block, page}) == 0) return;
    // Saved before the loop, which overwrites data[0] on its first pass while later passes still
    // need the window.
    unsigned char* window = data[0];
    mode = DATA_MODE_PER_DUT;
    const auto ns = c.null_sockets.find({block, page});
    const unsigned nulls = ns == c.null_sockets.end() ? 0 : ns->second;
    for (int n = 0; n < 4; ++n) {
      // With window_pointer set, null_sockets has no effect.
      if (c.window_pointer) {
        data[n] = window;
        continue;
      }
      // The pages live in the configuration, so the pointers stay valid after the return, until
      // the next own page overwrites them.
      c.bufs[n] = OwnPage(block, page, n, window);
      data[n] = (nulls >> n & 1) ? nullptr : c.bufs[n].data();
    }
  }

  int QueryExpOnChipECCState(int block) override {
    return OvConfig().ecc_blocks.count(static_cast<std::uint32_t>(block)) != 0 ? 15 : 0;
  }
};

}  // namespace

BBM_REGISTER_SCHEME("Orvane test scheme", kOvSchemeId, "..\\BBMgr_OvTest", BBMgr_OvTest::Construct)

}  // namespace ov_test
