// The device this module serves: Toshiba TC58NVG0S3ETA00, TSOP48, 1,024 blocks of 64 pages of
// 2,048 + 64 bytes, 8-bit bus. Its records, and AlgoCreate (frame/LM_Main.h), which builds the
// algorithm object from them.
#pragma once

#include "nand/DevRecords.h"

extern DEVPARMS _parms;  // device_id follows the selected die
extern DEVPINS _pins[DEVPINS_COUNT];
extern DEVSECTORS _sects;
extern StdNandParamsPins alg_params;

// Catalogue number of the socket adapter the device sits in (the Q871 TSOP48 adapter).
inline constexpr std::uint32_t TC58NVG0S3ETA00_ADAPTER = 871;
