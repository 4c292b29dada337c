// BBMgr_QualcommMPF_21_FX4: "Qualcomm V2.1 FlashFXPro 4". Qualcomm v2.1 partitions whose last
// one holds a FlashFX Pro 4.1 volume. No layout of its own: at Initialize it builds the
// partition scheme (115) over the whole device and the FlashFX Pro 4.1 scheme (210) over the
// blocks from F, the last partition's start, to the device's end, and forwards each request to
// one of them.
//
// Numbering: host block L; below F + D (D the data offset in blocks) the partition scheme's own.
// The FlashFX scheme sees L - F for its map blocks and L - F - D for its user blocks, and its
// answers move back up by F. With U' its user blocks, the map blocks are the host's P = F + U'
// and P + 1; the FlashFX scheme's own host interface adds F to the blocks it selects, so that its
// selection names P and P + 1 too. Page 0 of a map block carries the FlashFX map page, its spare
// starting with the tag FF FF 8A 0C 13 0F BB BB; every other page is the image's.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/CompositeScheme.h"

class BBMgr_QualcommMPF_21_FX4 : public BadBlockMgr {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4";
  static constexpr int QMPF21_ID = 115;
  static constexpr int FX41_ID = 210;
  static constexpr const char* m_spec_func_max_partitions = "QMP Max Partitions";
  static constexpr const char* m_spec_func_partition_start = "QMP Partition %d Start";
  static constexpr const char* m_spec_func_data_offset = "QMP Data Offset";

  explicit BBMgr_QualcommMPF_21_FX4(BBM_CTOR_PARAMS);
  ~BBMgr_QualcommMPF_21_FX4() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_QualcommMPF_21_FX4, p); }
  // An inner scheme by unique id, its raises naming this scheme's file.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int uniqueId) {
    return composite::Construct(params, uniqueId, FILE_NAME);
  }

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool ReportBadBlock(unsigned short socketMask, std::uint32_t block) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int block) override;

  // ---- members, in the layout's order ----
  BadBlockMgr* m_qmpf21_p;      // the partition scheme (115), owned
  BadBlockMgr* m_fx41_p;        // the FlashFX Pro 4.1 scheme (210), owned
  std::uint32_t m_FXstartBlock; // F
  std::uint32_t m_data_offset;  // "QMP Data Offset", in bus words
  std::uint32_t m_data_offset_blks;  // D
  // The FlashFX scheme's host interface: the host's, selection moved up by F.
  composite::BlockOffsetHostApi m_fx_api;

 private:
  // P: the host block of the FlashFX scheme's lower map block.
  std::uint32_t MapBlockGet();
  // The inner schemes' life, over m_qmpf21_p and m_fx41_p.
  composite::InnerPair Inners();
};
