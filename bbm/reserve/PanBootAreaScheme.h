// PanBootAreaScheme: the PAN no-map boot-area layout shared by "PAN No Map style" and "PAN No
// Map Config style". The image goes into the boot area at the bottom of the device; each bad
// block of the usable area (below the reserve) is replaced by a good block counted down from the
// top of the boot area. Nothing but the image is written: the target finds the replacements by
// the same rule. Blocks from the reserve upwards are out of the program selection.
//
//   0 ............ boot - rsv - 1 | boot - rsv ...... boot - 1 | boot ..... dev - 1
//   usable area (image)           | reserve (replacements)     | unused
//
// A scheme file gives its own geometry table and its excess check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class PanBootAreaScheme : public BadBlockMgr {
 public:
  // A geometry row: main-area words per page, pages per block, boot-area blocks, reserved blocks.
  using BootRow = std::uint32_t[4];

  ~PanBootAreaScheme() override;

  // The base initialisation, the scheme's settings, then the reserve and everything above the
  // boot area out of the program selection (the erase selection is left alone).
  void Initialize() override;
  // Entry `logical` of each socket's map.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image, cut at the usable area.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The base checks, then per socket the excess check and the map (built for a failed socket
  // too). True when the base asked to stop or the host answered a report with 0.
  bool BadBlocksReadNotify() override;

  std::uint32_t m_boot_blks;  // blocks of the boot area
  std::uint32_t m_rsv_blks;   // blocks of the reserve at the top of the boot area
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM];  // per socket, m_boot_blks physical blocks (free store)

 protected:
  // Takes the first row of `table` matching the page size and pages per block (error 40 "Device
  // with these parameters is not found in table" naming `file` when none does), then the maps.
  PanBootAreaScheme(BBM_CTOR_PARAMS, const BootRow* table, std::size_t rows, const char* file);

  // The scheme's own job parameters, read after the base initialisation.
  virtual void ReadSettings() {}
  // The scheme's excess check of socket index `s`; true when the host answered its report with 0.
  virtual bool ExcessCheck(int s) = 0;
  // Writes the event-log line (fmt with socket number and count) and fails socket index `s`;
  // true when the host answered 0.
  bool SocketFail(int s, const char* fmt, std::uint32_t count);
  // Fills socket index `s`'s map from its list; raises 40 when a replacement falls below the
  // reserve.
  void MapBuild(int s);

  std::uint32_t UsableBlocks() const { return m_boot_blks - m_rsv_blks; }

  const char* m_file;  // file name text of the scheme's raises
};
