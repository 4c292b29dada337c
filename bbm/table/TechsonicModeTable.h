// TechsonicModeTable: the Techsonic table layouts on the linear skip. Every socket's first good
// block holds, in every page, a one-page list of the socket's bad blocks; the image follows it
// block by block on the next good blocks. "device blocks offset" n > 0 moves the image onto
// good block n + 1 on and writes no table.
//
// Table page (byte offsets, main area then spare area; c = the count field's width):
//   0..13            the variant's 13-character signature and a zero byte
//   14..15           FF FF
//   16..16 + c - 1   listed bad blocks + 1, low byte first
//   next two bytes   00 00
//   then 2 per entry bits 7..0, then bits 15..8 of each listed block, in list order
//   rest             FF
//
// A variant is a short record of what differs (TechsonicVariant); BBMgr_MODE4 and BBMgr_MODE5
// are its two users.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

struct TechsonicVariant {
  const char* file;           // file name text of the scheme's raises
  const char* signature;      // 13 characters
  std::uint32_t count_bytes;  // width of the count field: 1 or 2
  bool select_table_block;    // Initialize puts the table block into the program and erase selections
  const char* dtor_line;
};

class TechsonicModeTable : public BBMgr_Skip {
 public:
  static constexpr const char* m_spec_func_offset = "device blocks offset";

  ~TechsonicModeTable() override;

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  const TechsonicVariant& Variant() const { return *m_variant; }
  // First list byte of the page: after the signature, FF FF, the count and 00 00.
  std::uint32_t ListOffset() const { return 16 + m_variant->count_bytes + 2; }
  std::uint32_t PageBytes() const { return m_dev_word_size * (m_page_size + m_spare_sz); }

  // ---- data, after the base ----
  unsigned char* m_bbt_page_p[4];  // PageBytes() each
  std::uint32_t m_dev_blocks_offset;

 protected:
  TechsonicModeTable(BBM_CTOR_PARAMS, const TechsonicVariant& variant);

 private:
  void TablePageBuild(int s);

  const TechsonicVariant* m_variant;
};
