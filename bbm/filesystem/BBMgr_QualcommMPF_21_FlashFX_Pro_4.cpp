// Qualcomm v2.1 partitions with a FlashFX Pro 4.1 volume in the last one: the partition scheme
// and the FlashFX scheme built by id, and the requests forwarded to them.
#include "bbm/filesystem/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("Qualcomm V2.1 FlashFXPro 4", 279, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4",
                    BBMgr_QualcommMPF_21_FX4::Construct)

namespace {
constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kLeftOut = 0xFFFFFFFF;
}  // namespace

BBMgr_QualcommMPF_21_FX4::BBMgr_QualcommMPF_21_FX4(BBM_CTOR_PARAMS)
    : BadBlockMgr(BBM_CTOR_ARGS),
      m_qmpf21_p(nullptr),
      m_fx41_p(nullptr),
      m_FXstartBlock(0),
      m_data_offset(0),
      m_data_offset_blks(0),
      m_fx_api(api_p, 0) {}

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4() {
  ose::dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n");
  Inners().Delete();
}

composite::InnerPair BBMgr_QualcommMPF_21_FX4::Inners() {
  return {m_qmpf21_p, m_fx41_p, "QualcommMPF V2.1 not contructed", FILE_NAME, m_api_p};
}

void BBMgr_QualcommMPF_21_FX4::Initialize() {
  ose::dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
                 static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Only 2048 page devices supportted by this BBM now");
    return;
  }

  std::uint32_t partitions = 0;
  SFValueGetPrivate(m_spec_func_max_partitions, &partitions, __LINE__, FILE_NAME);
  // F is the last partition's start: without partitions there is none.
  if (partitions == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Image Error: Number of Partitions set to 0.");
    return;
  }
  char start_key[48];
  std::snprintf(start_key, sizeof start_key, m_spec_func_partition_start, static_cast<int>(partitions - 1));
  m_FXstartBlock = 0;
  SFValueGetPrivate(start_key, &m_FXstartBlock, __LINE__, FILE_NAME);
  // The FlashFX scheme gets the blocks from F to the device's end (and the image's): an F at or
  // past either end (0xFFFFFFFF, an unused partition, included) would wrap its block counts.
  if (m_FXstartBlock >= m_dev_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"%s\": %u (the device has %u blocks)",
                start_key, m_FXstartBlock, m_dev_blocks);
    return;
  }
  if (m_FXstartBlock >= m_img_blocks) {
    ErrorRaiseF(ERR_SETTING, __LINE__, FILE_NAME, "Invalid setting for \"%s\": %u (the image has %u blocks)",
                start_key, m_FXstartBlock, m_img_blocks);
    return;
  }
  m_data_offset = 0;
  SFValueGetPrivate(m_spec_func_data_offset, &m_data_offset, __LINE__, FILE_NAME);
  const std::uint64_t block_words = std::uint64_t{m_pages_per_blk} * (std::uint64_t{m_page_size} + m_spare_sz);
  m_data_offset_blks = block_words == 0 ? 0 : static_cast<std::uint32_t>(m_data_offset / block_words);

  char line[64];
  std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
  m_api_p->EvtLogWrite(line);
  ose::dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));

  composite::InnerPair inners = Inners();
  inners.Build(composite::ParamsOf(*this), QMPF21_ID, FX41_ID, m_fx_api, m_FXstartBlock, m_FXstartBlock);
  if (!inners.Start()) return;

  const std::uint32_t p = MapBlockGet();
  m_api_p->BlockSelectSet(1, p, 1);
  m_api_p->BlockSelectSet(1, p + 1, 1);
  m_api_p->BlockSelectApply();
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::MapBlockGet() { return m_FXstartBlock + m_fx41_p->NumBlocksProgGet() - 2; }

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = logical;
  if (!Inners().Check()) return;
  if (logical < std::uint64_t{m_FXstartBlock} + m_data_offset_blks) {
    m_qmpf21_p->BlockNumTranslate(logical, phys);
    return;
  }
  if (logical >= m_dev_blocks) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BlockNumTranslate() blk over range!");
    return;
  }
  const std::uint32_t p = MapBlockGet();
  const std::uint32_t fx_logical = logical < p ? logical - m_data_offset_blks : logical;
  m_fx41_p->BlockNumTranslate(fx_logical - m_FXstartBlock, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (phys[s] != kLeftOut) phys[s] += m_FXstartBlock;
  if (fx_logical >= p)
    ose::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(fx_logical),
                   static_cast<int>(phys[0]));
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::NumBlocksProgGet() {
  if (m_fx41_p == nullptr) return 0;
  std::uint64_t n = std::uint64_t{m_FXstartBlock} + m_fx41_p->NumBlocksProgGet();
  if (n > m_dev_blocks) n = m_dev_blocks;
  if (n > m_img_blocks) n = m_img_blocks;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_QualcommMPF_21_FX4::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (!Inners().Check()) return;
  const std::uint32_t p = MapBlockGet();
  if (block < p || page != 0) {
    m_qmpf21_p->PageDataGet(block, page, mode, data, info);
    return;
  }
  m_fx41_p->PageDataGet(block - m_FXstartBlock, 0, mode, data, info);
  composite::MapPageTagWrite(data, m_mainarea_sz_bytes);
}

void BBMgr_QualcommMPF_21_FX4::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                               ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_QualcommMPF_21_FX4::ReportBadBlock(unsigned short socketMask, std::uint32_t block) {
  if (BadBlockMgr::ReportBadBlock(socketMask, block)) return true;
  if (block < m_FXstartBlock) return m_qmpf21_p != nullptr && m_qmpf21_p->ReportBadBlock(socketMask, block);
  if (block < m_dev_blocks) return m_fx41_p != nullptr && m_fx41_p->ReportBadBlock(socketMask, block - m_FXstartBlock);
  return false;
}

void BBMgr_QualcommMPF_21_FX4::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  Inners().NewDevicesNotify();
}

bool BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return Inners().BadBlocksReadNotify();
}

int BBMgr_QualcommMPF_21_FX4::QueryExpOnChipECCState(int) { return 0; }
