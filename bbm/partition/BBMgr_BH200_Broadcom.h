// BBMgr_BH200_Broadcom: "BroadCom XOR Remapping", QMP partitions in the address view of a
// Broadcom processor that sees the flash through a window with address bits 22 to 28 inverted.
// Image block m is the block the processor sees at window offset m x block bytes; bad blocks
// are skipped in that view and each image block is written to the device block behind it:
//
//   device block = ((m x B + m_dwStartOffset) XOR 0x1FC00000) / B
//   view block   = (((b x B) XOR 0x1FC00000) - m_dwStartOffset) / B
//
// with B the main-area bytes of a block, in unsigned 32-bit arithmetic. On this device (B =
// 128 KiB, window at 0x18000000) the 4 MiB groups of 32 blocks appear in reverse order: view
// blocks 0 to 31 are device blocks 992 to 1023, view block 32 is device block 960.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_BH200_Broadcom : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_BH200_Broadcom";
  static constexpr std::uint32_t XOR_MASK = 0x1FC00000;
  static constexpr std::uint32_t WINDOW_BYTES = 0x20000000;  // what the processor's view spans
  static const QmpVariant VARIANT;

  explicit BBMgr_BH200_Broadcom(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_BH200_Broadcom() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_BH200_Broadcom, p); }

  // The QMP keys, checks and deselection (in view blocks, as the host numbers image blocks),
  // the window start, the block tables and the view lists.
  void Initialize() override;
  // The base checks; when they pass, each socket's bad blocks in the view, sorted, and the walk
  // in the view. Answers the base's result.
  bool BadBlocksReadNotify() override;

  std::uint32_t ViewToDevice(std::uint32_t view_block) const;
  std::uint32_t DeviceToView(std::uint32_t device_block) const;

  // Per socket: its listed bad blocks in the view, ascending (rebuilt at every mapping). Room
  // for as many entries as the socket's bad-block list.
  BadBlkTable* m_bb_view_p[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint32_t m_dwStartOffset = 0;  // the window start, a byte address

 private:
  std::uint32_t BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
  // 0x18000000 for main areas up to 128 MiB, 0x10000000 up to 256 MiB, else 0.
  void StartOffsetSet();
  // Partitions starting beyond the window have no device block behind them.
  void WindowCheck();
};
