/*
 * Supplies a bad block scheme that behaves like the skip scheme except where a test presets its
 * answers. Tests and scheme share one configuration object: the overrides read their answers from
 * it and write back what they were told or found. The found map links the detection steps:
 * BB_InitialHandleBBMark sizes it, the page-check or table analysis fills it, and
 * BB_GetBadBlockInfo copies it out. Initialisation therefore has to come before either analysis,
 * which index the map without checking its size.
 */
#include "stdnand/test_schemes.h"

#include <cstring>

#include "bbm/BBMgr_Skip.h"

namespace stdnand_test {

TestSchemeConfig& TestConfig() {
  static TestSchemeConfig c;
  return c;
}

// Assigns into the one static object, so references to it stay valid, but pointers into its
// vectors, as handed out by GetSpecialBBmark and GetBlocksToMarkBad, do not.
void TestConfigReset() { TestConfig() = TestSchemeConfig{}; }

namespace {

class BBMgr_Test : public BBMgr_Skip {
 public:
  explicit BBMgr_Test(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Test, p); }

  // The skip scheme translates first, then single sockets are overwritten: a none_mask of 0x8
  // leaves phys[0] to phys[2] alone and sets phys[3] to 0xFFFFFFFF.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override {
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    if (static_cast<int>(logical) != TestConfig().none_block) return;
    for (int n = 0; n < 4; ++n)
      if (TestConfig().none_mask & (1u << n)) phys[n] = 0xFFFFFFFF;
  }
  using BBMgr_Skip::BlockNumTranslate;

  std::uint32_t GetBadBlockMarkOffset() override { return TestConfig().mark_offset; }
  int BB_QueryStyle() override { return TestConfig().style; }
  int QueryExpOnChipECCState(int block) override { return block == TestConfig().ecc_block ? 1 : 0; }
  int GetNumBlocksPreProg() override { return TestConfig().preprog; }
  bool BBMDisturbBlankCheck() override { return TestConfig().disturb; }
  int EraseBadBlockBeforeFillWithZeros() override { return TestConfig().erase_before_fill; }
  bool HasSpecialBBmark() override { return !TestConfig().special_map.empty(); }
  unsigned short* GetSpecialBBmark() override { return TestConfig().special_map.data(); }

  bool ReportBadBlock(unsigned short mask, std::uint32_t block) override {
    TestConfig().reported.emplace_back(mask, block);
    return BBMgr_Skip::ReportBadBlock(mask, block);
  }

  bool BB_InitialHandleBBMark() override {
    TestConfig().found.assign(m_dev_blocks, 0);
    return true;
  }

  // ---- page-check style ----
  int BB_MarkGetNumPages(int block) override {
    return static_cast<std::uint32_t>(block) < TestConfig().pc_blocks ? 1 : 0;
  }
  // Expects an erased page but masks out the high byte of each word, so only the low byte can
  // mismatch. Both buffers must hold m_page_sz words.
  bool BB_MarkQueryPage(int, int, int& page, unsigned short* data, unsigned short* mask) override {
    page = TestConfig().pc_page;
    for (std::uint32_t k = 0; k < m_page_sz; ++k) {
      data[k] = 0xFFFF;
      mask[k] = 0xFF00;
    }
    return true;
  }
  // The low four bits carry one bit per socket. A mismatch of 0x4 marks the third socket's block
  // bad and returns 0x4, or 0xF04 at pc_end_block, where 0xF00 ends the walk.
  int BB_MarkAnalyzePageResult(int, int block, unsigned short* mismatch) override {
    TestConfig().pc_checked.push_back(static_cast<std::uint32_t>(block));
    const unsigned bad = mismatch[m_page_size] & 0xF;  // spare byte 0
    TestConfig().found[static_cast<std::size_t>(block)] = static_cast<unsigned char>(bad);
    const int stop = block == TestConfig().pc_end_block ? 0xF00 : 0;
    return stop | static_cast<int>(bad);
  }

  // ---- table style ----
  int BB_TableGetNumPages() override { return 1; }
  bool BB_TableQueryPage(int, int& block, int& page) override {
    block = TestConfig().tbl_block;
    page = TestConfig().tbl_page;
    return true;
  }
  bool BB_TableAnalyzeResult(int, unsigned short** pages) override {
    for (int n = 0; n < 4; ++n) {
      auto* raw = reinterpret_cast<unsigned char*>(pages[n]);
      TestConfig().tbl_raw[n].assign(raw, raw + 8);
      std::vector<unsigned char> bytes(m_page_sz);
      BBTable_Flexmemcpy(bytes.data(), raw, m_page_sz, 8);
      TestConfig().tbl_bytes[n].assign(bytes.begin(), bytes.begin() + 8);
      // A first byte of 0xFF is an erased table and counts as no entries. The bytes 02 00 07 01 F4
      // name blocks 7 and 500, and socket n adds bit n to both. Entries past the buffer or the
      // device are dropped.
      const unsigned count = bytes[0] == 0xFF ? 0 : bytes[0];
      for (unsigned i = 0; i < count && 2 + 2 * i < bytes.size(); ++i) {
        const std::uint32_t b = std::uint32_t{bytes[1 + 2 * i]} << 8 | bytes[2 + 2 * i];
        if (b < m_dev_blocks) TestConfig().found[b] |= static_cast<unsigned char>(1u << n);
      }
    }
    return true;
  }

  bool BB_GetBadBlockInfo(unsigned char* masks) override {
    if (!TestConfig().info_result) return false;
    std::memcpy(masks, TestConfig().found.data(), m_dev_blocks);
    return true;
  }

  // ---- blocks to mark bad ----
  int GetBlocksToMarkBad(int* count, std::uint32_t** blocks, unsigned char* page, int* pages) override {
    TestSchemeConfig& c = TestConfig();
    if (c.mark_answer == 2) return 2;
    for (int n = 0; n < 4; ++n) {
      count[n] = static_cast<int>(c.mark_blocks[n].size());
      blocks[n] = c.mark_blocks[n].data();
    }
    // The new mark: spare byte 0 of the page programmed to 0x00.
    page[m_mainarea_sz_bytes] = 0x00;
    *pages = c.mark_pages;
    return c.mark_answer;
  }
  void CleanUpGetBlocksToMarkBad(int* count, std::uint32_t** blocks) override {
    ++TestConfig().cleanups;
    for (int n = 0; n < 4; ++n) {
      count[n] = 0;
      blocks[n] = nullptr;
    }
  }
};

}  // namespace

BBM_REGISTER_SCHEME("Test scheme", kTestSchemeId, "..\\BBMgr_Test", BBMgr_Test::Construct)

}  // namespace stdnand_test
