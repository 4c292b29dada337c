// BBMgr_MTK6516: "MTK Android Nand Writer 6516", the linear skip plus the re-mark block in the
// device's last block on every socket (logical block NumBlocksProgGet() - 1 stands for it).
//
// Re-mark block (2,048 + 64-byte pages):
//   pages 0, 1, P-4, P-2  "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its 0 byte at offset 0,
//                         0 at main bytes + 2 x mark position (spare byte 48 for position 24),
//                         0xFF elsewhere; on a 16-bit bus the first 42 bytes word-swapped
//   page P-1              per socket: the listed bad blocks, big-endian 32-bit, then 0 bytes
//   other pages           0xFF
// (P pages per block.)
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_MTK_Android_NAND_6516";
  static constexpr const char* m_spec_func_mark_pos = "BB: mark position";
  static constexpr const char* m_spec_func_fill00 = "Fill00 to Initial BB";
  static constexpr const char* REMARK_TEXT = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
  static constexpr std::uint32_t MARK_POS_DEFAULT = 24;
  static constexpr std::uint32_t MARK_POS_DEFAULT_CODE = 0x0FFFFFFF;  // the job's way to say 24
  static constexpr std::uint32_t TEXT_SWAP_BYTES = 42;
  static constexpr std::uint32_t MAIN_BYTES = 2048;
  static constexpr std::uint32_t SPARE_BYTES = 64;

  explicit BBMgr_MTK6516(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
  ~BBMgr_MTK6516() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_MTK6516, p); }

  // Base initialisation, the mark position, the pages and the re-mark block's selection.
  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image blocks beside the bad-block maximum, and the re-mark block.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks; a socket whose last image block would land on the re-mark block fails.
  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override { return true; }
  // The re-mark block on the device's last block; other blocks the linear skip (40 past the
  // device).
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start) override;
  // Added behind: swaps the bytes of each 16-bit word of `bytes` bytes.
  virtual void SwapBuff(unsigned char* buffer, std::uint32_t bytes);

  std::uint16_t m_remark_blk = 0;
  std::uint8_t m_bSetBBTable = 0;
  std::uint32_t m_mark_pos = MARK_POS_DEFAULT;
  unsigned char* m_list_page_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_text_page_p = nullptr;   // the text pages, the same for every socket
  unsigned char* m_blank_page_p = nullptr;  // the erased pages of the re-mark block

 private:
  unsigned char* PageMake();
  void ListPageBuild(int socket);
};
