// QualcommEfsScheme: the layout of Qualcomm handsets whose image holds a boot/code part at its
// start and an EFS (embedded file system) part further on.
//
//   logical (image) blocks:  [0, boot)            boot/code part, from physical block 0 on
//                            [boot, img_start)    gap: not programmed
//                            [img_start, N)       EFS part, from physical block dev_start on
//
// N is the skip scheme's programmable count. Each part skips the socket's bad blocks; the
// physical blocks between the boot/code part's end and dev_start (the padding) absorb the
// boot/code part's bad blocks. The maps are rebuilt after every bad-block detection that
// passes the checks. A socket whose bad blocks would push a data block past the device is
// failed when its bad blocks are reported, as a socket short of padding is.
//
// The three schemes differ in their per-socket check and in where the gap blocks go:
//
//   constexpr QualcommEfsScheme::Variant kFoo{"..\\BBMgr_Foo", CHECK_PADDING, GAP_UNMAPPED};
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BBMgr_Qualcomm.h"

class QualcommEfsScheme : public BBMgr_Qualcomm {
 public:
  static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;

  // The check of each socket's bad blocks once the base checks have passed.
  enum CHECK_E {
    CHECK_START_AND_PADDING = 0,  // the device start block bad, or more bad blocks at or below it than padding
    CHECK_ALL_BAD_BLOCKS = 1,     // more listed bad blocks in all than padding
    CHECK_PADDING = 2,            // more bad blocks at or below the device start than padding
  };
  // Where the gap's logical blocks go.
  enum GAP_E {
    GAP_UNMAPPED = 0,         // nowhere
    GAP_BELOW_EFS_START = 1,  // behind the boot/code part while below the device start; the rest
                              // leave the erase selection as well
  };
  struct Variant {
    const char* file;  // file name text of the scheme's raises
    CHECK_E check;
    GAP_E gap;
  };

  static constexpr const char* m_spec_func_efs_dev_start = "EFS: Device Start block";
  static constexpr const char* m_spec_func_efs_img_start = "EFS: Image Start block";
  static constexpr const char* m_spec_func_boot_code_size = "EFS: Boot/Code Partition Size";

  ~QualcommEfsScheme() override;

  // Base initialisation, the three keys, the maps, the gap out of the program selection.
  void Initialize() override;
  // phys[s] = socket s's map at `logical`.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  // The base checks, the variant's check and the fit of each socket; MapBlocks when no
  // failure report asked to stop.
  bool BadBlocksReadNotify() override;

  // Rebuilds every socket's map from its bad-block list.
  void MapBlocks();

  std::uint32_t m_efs_img_start = 1023;
  std::uint32_t m_efs_dev_start = 1023;
  std::uint32_t m_efs_padding = 0;  // physical blocks for the boot/code part, its bad blocks included
  std::uint32_t m_boot_code_size = 900;
  const char* m_spec_func_dev_start = m_spec_func_efs_dev_start;
  const char* m_spec_func_img_start = m_spec_func_efs_img_start;
  const char* m_spec_func_boot_size = m_spec_func_boot_code_size;
  std::uint32_t* m_log2phys_p[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket, m_dev_blocks entries

 protected:
  QualcommEfsScheme(BBM_CTOR_PARAMS, const Variant& variant);

 private:
  // Places socket d's logical blocks into `table` (null: only works them out). With
  // `erase_deselect` the gap blocks that get no block leave the erase selection. Answers false
  // when a boot/code or EFS block would lie past the device.
  bool PlaceBlocks(int d, std::uint32_t* table, bool erase_deselect);
  // The variant's check of socket d: its event-log line in `msg`, or an empty text.
  void SocketCheck(int d, char* msg, std::size_t len) const;
  std::uint32_t Listed(int d) const;

  const Variant* m_variant;
};
