// BBMgr_ReadBack: a chosen range of device blocks read back into the image.
#include "bbm/skip/BBMgr_ReadBack.h"

#include <cstdio>
#include <string>

#include "bbm/SpecialBBmarkMap.h"
#include "frame/AlgorithmTypes.h"
#include "ose/ose.h"

BBM_REGISTER_SCHEME("BBM_ReadBack", 140, "..\\BBMgr_ReadBack", BBMgr_ReadBack::Construct)

namespace {

constexpr const char* kMarkLocationMissed = "'BBM RB: BB Mark Location' missed";
constexpr const char* kMarkLocationBad = "'BBM RB: BB Mark Location' has bad value";

}  // namespace

BBMgr_ReadBack::~BBMgr_ReadBack() {
  ose::dbgprintf("BBMgr_ReadBack: dtor\n");
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);
}

void BBMgr_ReadBack::Initialize() {
  const std::string bangs(58, '!');
  m_api_p->EvtLogWrite("BBMgr_ReadBack::Initialize()\n");
  m_api_p->EvtLogWrite(("\n" + bangs + "\n").c_str());
  m_api_p->EvtLogWrite("This BBM can only be used for 'Load Master' or 'Read Job'\n");
  m_api_p->EvtLogWrite("If you machine get dead while read or verify, Please ask Ortwell Algo Engineer\n");
  m_api_p->EvtLogWrite(
      "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
  m_api_p->EvtLogWrite("\nAnd, it's prefered to close the 'partial download' feature\n");
  m_api_p->EvtLogWrite((bangs + "\n\n").c_str());

  BadBlockMgr::Initialize();

  m_rb_read_bad = 0;
  m_rb_move = 0;
  m_rb_first_blk = 0;
  m_rb_num_blks = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
  m_rb_default_mark = 1;
  // A map of an earlier Initialize goes back before the keys are read again.
  SpecialBBmarkMap::Free(*this, m_bbmark_map_p);

  RangeKeysRead();
  MarkMapBuild();
  SummaryWrite();
}

void BBMgr_ReadBack::RangeKeysRead() {
  std::uint32_t v = 0;
  if (m_api_p->SFValueGet(m_spec_func_read_bad, &v) != 0 && v != 0) m_rb_read_bad = 1;
  if (m_api_p->SFValueGet(m_spec_func_move, &v) != 0 && v != 0) m_rb_move = 1;

  if (m_api_p->SFValueGet(m_spec_func_first_blk, &v) != 0) {
    const std::uint32_t limit = m_rb_move != 0 ? m_dev_blocks : m_rb_num_blks;
    m_rb_first_blk = v < limit ? v : 0;
  }

  // Sums are taken wide so that a huge count can't wrap into the accepted range. Without the
  // count key the range still ends at the device (moved) or at the readable blocks: a first
  // block above 0 would otherwise carry the range past the device's last block.
  const std::uint64_t first = m_rb_first_blk;
  std::uint32_t total = 0;
  const bool total_set = m_api_p->SFValueGet(m_spec_func_num_blks, &total) != 0;
  if (!total_set) total = 0;
  if (m_rb_move != 0) {
    if (total != 0 && total <= m_img_blocks && total + first <= m_dev_blocks) {
      m_rb_num_blks = total;
    } else {
      m_rb_num_blks = m_dev_blocks - m_rb_first_blk;
    }
    if (m_rb_num_blks > m_img_blocks) m_rb_num_blks = m_img_blocks;
  } else if (!(total != 0 && total + first <= m_rb_num_blks)) {
    m_rb_num_blks -= m_rb_first_blk;
  } else {
    m_rb_num_blks = total;
  }
}

void BBMgr_ReadBack::MarkMapBuild() {
  std::uint32_t style = 0;
  if (m_api_p->SFValueGet(m_spec_func_mark_style, &style) == 0) return;
  m_rb_default_mark = style == 0 ? 1 : 0;
  if (style == 0) return;

  std::uint32_t loc = 0;
  if (m_api_p->SFValueGet(m_spec_func_mark_location, &loc) == 0) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMarkLocationMissed);
    return;
  }
  if (loc >= m_spare_sz) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, kMarkLocationBad);
    return;
  }
  // spare words x 2 + 20 bytes: codes for every spare word and the end code behind them.
  using Map = SpecialBBmarkMap;
  const std::uint32_t entries = m_spare_sz + 10;
  m_bbmark_map_p = Map::Alloc(*this, entries, Map::NO_BUFFER_RAISE, FILE_NAME, __LINE__);
  if (m_bbmark_map_p == nullptr) return;
  for (std::uint32_t i = 0; i < entries; ++i) {
    m_bbmark_map_p[i] = i < loc ? Map::BBMARK_NONE : Map::BBMARK_END;
  }
  m_bbmark_map_p[loc] = static_cast<unsigned short>(style);

  char line[96];
  std::snprintf(line, sizeof line, "BB mark located at #%uth of spare area, style is 0x%X\n",
                static_cast<unsigned>(loc), static_cast<unsigned>(style));
  m_api_p->EvtLogWrite(line);
}

void BBMgr_ReadBack::SummaryWrite() {
  m_api_p->EvtLogWrite("\nAccording the default settings and/or the special feature settings, \n");
  m_api_p->EvtLogWrite("This BBM will work as below information: \n");
  if (m_rb_read_bad != 0) {
    m_api_p->EvtLogWrite("As enabled to read the bad block, Please pay attention to the below settings:\n");
    m_api_p->EvtLogWrite("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
    m_api_p->EvtLogWrite("___2nd, Verify may have errors because of the error-bits;\n\n");
  }
  // The lines go to the event log whole, whatever their length.
  const int first = static_cast<int>(m_rb_first_blk);
  const int last = static_cast<int>(m_rb_first_blk + m_rb_num_blks - 1);
  char line[256];
  std::snprintf(line, sizeof line,
                "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                "meaningless\n",
                first, last);
  m_api_p->EvtLogWrite(line);
  if (m_rb_move != 0) {
    std::snprintf(line, sizeof line,
                  "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n", first,
                  last, static_cast<int>(m_rb_num_blks - 1));
  } else {
    std::snprintf(line, sizeof line,
                  "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first,
                  last);
  }
  m_api_p->EvtLogWrite(line);
  m_api_p->EvtLogWrite(
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
      "range!\n");
}

int BBMgr_ReadBack::SocketWithBadBlock(std::uint32_t block) const {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (ListedBadBlocksIn(i, block, block) != 0) return i;
  }
  return -1;
}

void BBMgr_ReadBack::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) {
  const std::uint32_t device_blk = DeviceBlockOf(logical);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    phys[i] = device_blk;
    // The lists hold device blocks, so the moved form looks up the device block, not the
    // image position.
    if (m_rb_read_bad == 0 && ListedBadBlocksIn(i, device_blk, device_blk) != 0) {
      phys[i] = 0;
      ose::dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", i, static_cast<int>(device_blk));
    }
  }
}

std::uint32_t BBMgr_ReadBack::NumBlocksProgGet() {
  if (m_rb_move != 0) return m_rb_num_blks;
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

std::uint32_t BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ReadBack::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  unsigned char* p = nullptr;
  PageDataGetRead(block, page, p, info);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BBMgr_ReadBack::PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data,
                                     ImagePageInfo& info) {
  // The page's place in the host's window, as the default page source finds it; the distance
  // is taken in 32 bits, so a page before the window wraps far past its end and is refused.
  const std::uint64_t stride = m_page_sz_bytes;
  const std::uint64_t offset = (std::uint64_t{block} * m_pages_per_blk + page) * stride;
  const std::uint64_t delta = static_cast<std::uint32_t>(static_cast<std::uint32_t>(offset) - info.beg_addr);
  if (info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p || stride == 0 ||
      delta + stride - 1 > static_cast<std::uint64_t>(info.end_data_p - info.beg_data_p)) {
    ErrorRaise(ERR_ADDRESS_RANGE, __LINE__, FILE_NAME);
    return;
  }
  data = info.beg_data_p + delta;

  if (m_rb_move == 0) {
    if (block < m_rb_first_blk || std::uint64_t{block} >= std::uint64_t{m_rb_first_blk} + m_rb_num_blks) {
      data = nullptr;
      if (page == 0) ose::dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
      return;
    }
  } else if (block >= m_rb_num_blks) {
    data = nullptr;
    if (page == 0) ose::dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
    return;
  }

  if (m_rb_read_bad == 0) {
    const std::uint32_t device_blk = DeviceBlockOf(block);
    const int socket = SocketWithBadBlock(device_blk);
    if (socket >= 0) {
      data = nullptr;
      if (page == 0) {
        ose::dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", socket, static_cast<int>(device_blk));
      }
    }
  }
}
