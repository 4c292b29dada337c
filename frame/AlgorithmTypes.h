// Enumerations shared by the algorithm interfaces, the service layer and the host.
#pragma once

#include <cstdint>

// Error codes: the first argument of every raise in the module.
enum ALG_ERROR_CODE_E : std::uint32_t {
  ERR_ALIGNED_BUF_FULL = 31,  // aligned buffer pool exhausted
  ERR_ASSERT = 32,            // failed internal assertion, engine self-test failure
  ERR_NOT_SUPPORTED = 33,     // operation or pin setting not supported
  ERR_BOARD_TYPE = 37,        // controller board type not recognised
  ERR_OUT_OF_RANGE = 39,      // argument out of range
  ERR_ADDRESS_RANGE = 40,     // block or page index outside the scheme's range
  ERR_IMAGE_TOO_LARGE = 41,   // image larger than the area the scheme can use
  ERR_BBT_NO_MEMORY = 545,    // memory or work space too small for a table scheme
  ERR_CONFIG = 552,           // configuration or usage error
  ERR_SETTING = 553,          // special-feature, image-layout or resource error
  ERR_OV_SEEK = 689,          // seek failure of the streaming path
};

// An empty class that holds the enumerations of the algorithm interfaces.
class AlgorithmTypes {
 public:
  // Operation that a failure or a wait belongs to.
  enum DEV_OP_E : int {
    IDCHECK = 0,
    BLANKCHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    VERIFY = 5,
    READ = 6,
    BADBLOCK_READ = 7,
    NO_OPERATION = 23,  // no failure recorded
  };

  // Algorithm family; 3, 4, 6, 8 and 9 are families of other modules.
  enum ALGO_TYPE_E : std::uint32_t {
    ALGO_TYPE_DEFAULT = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_STDNAND = 5,
  };

  // Kind of host interface an algorithm expects.
  enum PROG_API_TYPE_E : std::uint32_t {
    PROG_API_PLAIN = 1,  // ProgAPI
    PROG_API_FLASH = 2,  // the same host object used as FlashProgAPI
  };

  // Capability queries of IsSupported.
  enum ALG_SUPPORT_QUERY_E : int {
    ALG_SUPPORT_IMAGE_PAGING = 0,
    ALG_SUPPORT_OV = 2,  // the streaming path is available
  };

  // Oscillator frequency code of the service layer's oscillator control (bits 16 to 23 of the
  // oscillator register). No value is used by this module.
  enum OSC_FREQ_E : std::uint32_t {
    OSC_FREQ_NONE = 0,
  };

  using enum ALG_ERROR_CODE_E;
};
