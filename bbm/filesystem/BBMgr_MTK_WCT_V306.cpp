// BBMgr_MTK_WCT_V306: the V306 variant of the MTK WCT/SE2/CS5 layout.
#include "bbm/filesystem/BBMgr_MTK_WCT_V306.h"

#include <cstring>

BBM_REGISTER_SCHEME("MTK WCT/SE2/CS5 Style V306", 185, "..\\BBMgr_MTK_WCT_V306", BBMgr_MTK_WCT_V306::Construct)

const BBMgr_MTK_WCT::Variant BBMgr_MTK_WCT_V306::kV306{BBMgr_MTK_WCT_V306::FILE_NAME, true};

void BBMgr_MTK_WCT_V306::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_FMDVersion != FMD5_VERSION) return;
  for (mtk::Fmd5RemapRecord* rec : m_fs_remap_rec)
    if (rec != nullptr) std::memset(rec, 0xFF, sizeof(mtk::Fmd5RemapRecord) * m_blk_bad_max);
}
