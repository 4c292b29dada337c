/*
 * Answers the questions about blocks, page data and error limits from one shared configuration
 * object, so a test steers the scheme without holding a pointer to it. The overrides read that
 * object at each call, and a setting changed between two operations therefore counts from the next
 * question on. What the scheme records goes into the same object, which is why it has to be reset
 * between tests.
 */
#include "stdnand_ops/ops_scheme.h"

#include <cstring>

#include "bbm/BBMgr_Skip.h"

namespace ops_test {

OpsSchemeConfig& OpsConfig() {
  static OpsSchemeConfig c;
  return c;
}

// Overwrites the object in place: references from OpsConfig() stay valid, and the records and
// socket buffers are cleared with the settings.
void OpsConfigReset() { OpsConfig() = OpsSchemeConfig{}; }

namespace {

class BBMgr_OpsTest : public BBMgr_Skip {
 public:
  explicit BBMgr_OpsTest(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_OpsTest, p); }

  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override {
    OpsConfig().translated.push_back(logical);
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    // With none_block 1 and none_mask 0x2, block 1 keeps its skip translation except phys[1],
    // which becomes 0xFFFFFFFF.
    if (static_cast<int>(logical) != OpsConfig().none_block) return;
    for (int n = 0; n < 4; ++n)
      if (OpsConfig().none_mask & (1u << n)) phys[n] = 0xFFFFFFFF;
  }
  using BBMgr_Skip::BlockNumTranslate;

  std::uint32_t NumBlocksProgGet() override {
    // Zero means not set, so a test cannot ask for a scheme with no blocks.
    return OpsConfig().prog_blocks != 0 ? OpsConfig().prog_blocks : BBMgr_Skip::NumBlocksProgGet();
  }
  std::uint32_t NumBlocksReadGet() override {
    return OpsConfig().read_blocks != 0 ? OpsConfig().read_blocks : BBMgr_Skip::NumBlocksReadGet();
  }

  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    const OpsSchemeConfig& c = OpsConfig();
    if (c.disturb && info.beg_addr64 == ~std::uint64_t{0} && c.preprog.empty()) {
      // The blank check asks which sockets to check in the block.
      mode = DATA_MODE_PER_DUT;
      const auto it = c.check_mask.find(block);
      const unsigned mask = it == c.check_mask.end() ? 0xF : it->second;
      for (int n = 0; n < 4; ++n) data[n] = (mask >> n & 1) ? info.beg_data_p : nullptr;
      return;
    }
    if (c.null_pages.count({block, page}) != 0) {
      mode = c.per_dut ? DATA_MODE_PER_DUT : DATA_MODE_COMMON;
      for (int n = 0; n < 4; ++n) data[n] = nullptr;
      return;
    }
    DefaultPageDataGet(block, page, mode, data, info);
    if (!c.per_dut) return;
    mode = DATA_MODE_PER_DUT;
    const auto it = c.null_sockets.find({block, page});
    const unsigned nulls = it == c.null_sockets.end() ? 0 : it->second;
    for (int n = 0; n < 4; ++n) {
      // The buffers are reused for the next page, so the pointers handed out hold this page's
      // bytes only until the next per-socket call.
      auto& buf = OpsConfig().bufs[n];
      std::memcpy(buf.data(), data[n], buf.size() < m_page_sz_bytes ? buf.size() : m_page_sz_bytes);
      buf[0] = static_cast<unsigned char>(n);
      data[n] = (nulls >> n & 1) ? nullptr : buf.data();
    }
  }

  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override {
    const OpsSchemeConfig& c = OpsConfig();
    if (c.read_null_pages.count({block, page}) != 0) {
      data = nullptr;
      return;
    }
    if (c.read_tail != 0) {
      data = info.end_data_p - c.read_tail;
      return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
  }

  void NewImageDataNotify() override {
    // The flag belongs to the scheme object, so a newly built scheme leaves out its own first call
    // while the count carries on in the configuration.
    if (initialised_) ++OpsConfig().notified;
    initialised_ = true;
  }
  int GetNumBlocksPreProg() override { return static_cast<int>(OpsConfig().preprog.size()); }
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override {
    const std::uint32_t l = OpsConfig().preprog.at(index);
    // Calls the base directly, so a pre-program lookup is neither recorded in translated nor
    // masked by none_mask.
    BBMgr_Skip::BlockNumTranslate(l, phys);
    return static_cast<int>(l);
  }
  int ErrorBitsAllowedPerPage(int) override { return OpsConfig().page_err_allowed; }
  int TotallyErrorBitsAllowedInBlock(int) override { return OpsConfig().block_err_allowed; }
  bool BBMDisturbBlankCheck() override { return OpsConfig().disturb; }
  bool NeedBBMStyleErase() override { return OpsConfig().bbm_erase; }

 private:
  bool initialised_ = false;
};

}  // namespace

BBM_REGISTER_SCHEME("Ops test scheme", kOpsSchemeId, "..\\BBMgr_OpsTest", BBMgr_OpsTest::Construct)

}  // namespace ops_test
