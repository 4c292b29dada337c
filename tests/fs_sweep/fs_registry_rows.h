// The registry rows of the flash-file-system and translation-layer schemes: unique id, display
// name and file name text. The registry table test and the `nandjob schemes` test check every
// registered one against them and name the ones not registered yet.
#pragma once

#include <cstdint>

namespace fssweep {

struct RegistryRow {
  std::uint32_t id;
  const char* name;
  const char* file;
};

inline constexpr RegistryRow kRegistryRows[] = {
    {76, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3"},
    {210, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41"},
    {212, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP"},
    {142, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC"},
    {141, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3"},
    {206, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33"},
    {208, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892"},
    {263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera"},
    {279, "Qualcomm V2.1 FlashFXPro 4", "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4"},
    {99, "MTK File Trans format", "..\\BBMgr_MTK"},
    {157, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45"},
    {178, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT"},
    {185, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306"},
    {232, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310"},
    {282, "UBIFS Multiple Partition Style", "..\\BBMgr_UBIFS"},
    {260, "H4XX UBIFS Style", "..\\BBMgr_H4XX_UBIFS"},
    {250, "HUMAX UBI Style", "..\\BBMgr_HUMAX_UBI"},
    {253, "HUMAX IP8855E Ubi Style", "..\\BBMgr_IP8850E_MICRON_UBI"},
    {276, "BBM_Visteon_UBI", "..\\BBMgr_Visteon_UBI"},
    {214, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS"},
    {163, "ADI With HiFFS System", "..\\BBMgr_HiFFS_ADI"},
    {111, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory"},
    {118, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip"},
    {267, "Skip Avaya", "..\\BBMgr_Skip_Avaya"},
};

}  // namespace fssweep
