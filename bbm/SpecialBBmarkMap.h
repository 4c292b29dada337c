// SpecialBBmarkMap: tells StdNand where the factory bad-block mark sits in a page's spare area
// and which bits of it count. One unsigned 16-bit code per spare bus word (spare byte i on an
// 8-bit bus, spare word i on a 16-bit bus); the walk stops at the first BBMARK_END. A position
// shows the mark when its examined bits differ from the erased value (all ones); odd codes
// combine by AND, even codes by OR.
//
// The map lives in a host buffer that belongs to the scheme: built once, at the scheme's first
// Initialize, and given back by its destructor. These helpers are the one builder every scheme
// uses: Alloc (zeros and the end code, never writing through a missing buffer), OffsetCheck (a
// job's mark offset must leave the end code alone), Build (the map from the three job keys, as
// the partition schemes take it) and Free.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class SpecialBBmarkMap {
 public:
  enum CODE_E : unsigned short {
    BBMARK_NONE = 0,      // the word is read and passed over
    BBMARK_WORD_AND = 1,  // the whole 16-bit word must show the mark
    BBMARK_WORD_OR = 2,   // the whole word may show the mark
    BBMARK_LOW_AND = 3,   // the low byte (the byte itself on an 8-bit bus)
    BBMARK_LOW_OR = 4,
    BBMARK_HIGH_AND = 5,  // the high byte, bits 15 to 8
    BBMARK_HIGH_OR = 6,
    BBMARK_END = 15,      // end of the map
  };

  // What Alloc does when the host has no memory for the map.
  enum NO_BUFFER_E {
    NO_BUFFER_RAISE = 0,   // 553 MSG_NO_MEMORY
    NO_BUFFER_NO_MAP = 1,  // answers null: the scheme goes on without a map
  };

  // Order in which Build reads the offset and masks keys.
  enum READ_ORDER_E {
    READ_OFFSET_FIRST = 0,  // "Bad Block Marker Offset", then "Bad Block Mark Masks"
    READ_MASKS_FIRST = 1,
  };

  static constexpr const char* m_spec_func_BB_mark_valid = "Special BB Mark Valid";
  static constexpr const char* m_spec_func_BB_marker_offset = "Bad Block Marker Offset";
  static constexpr const char* m_spec_func_BB_mark_masks = "Bad Block Mark Masks";

  static constexpr const char* MSG_NO_MEMORY = "Malloc is not successful.";
  static constexpr const char* MSG_BAD_WIDTH = "device data width specified niether 16 nor 8!?";

  // How a scheme builds its map from the job keys.
  struct BuildSpec {
    std::uint32_t entries;        // N: codes in the map, the end code in entry N - 1
    READ_ORDER_E order;
    const char* width_msg;        // the message of a bus width other than 8 or 16 bits
    const char* file;             // the scheme's file name text for its raises
    NO_BUFFER_E no_buffer = NO_BUFFER_RAISE;  // without host memory: 553, or no map
    // On an 8-bit bus with 512-byte pages: byte 5 besides byte 0, or (set) byte 5 alone.
    bool x8_small_page_only_5 = false;
  };

  // Takes `entries` codes (entries x 2 bytes) with HostBufGet and fills them with BBMARK_NONE
  // and the end code in the last entry. Without a buffer: raises 553 MSG_NO_MEMORY, or answers
  // null for NO_BUFFER_NO_MAP. `entries` must be at least 1.
  static unsigned short* Alloc(BadBlockMgr& scheme, std::uint32_t entries, NO_BUFFER_E noBuffer, const char* file,
                               unsigned short line);

  // Refuses a mark offset from the job that would overwrite the end code or lie outside the
  // map (offset >= entries - 1) with 553, naming the key and the value.
  static void OffsetCheck(BadBlockMgr& scheme, std::uint32_t offset, std::uint32_t entries, const char* key,
                          const char* file, unsigned short line);

  // The map from "Special BB Mark Valid", "Bad Block Marker Offset" and "Bad Block Mark Masks"
  // (all optional, default 0). Does nothing when `map` is already built. On an 8-bit bus byte 0
  // (and byte 5 on 512-byte pages) and, when the job names one, the offset byte carry the mark
  // (BBMARK_LOW_AND); the masks are not used. On a 16-bit bus the same words carry
  // BBMARK_WORD_AND, or with a named position the masks' code (1 low byte, 2 high byte, other
  // values the whole word). Any other width raises 553 spec.width_msg after the map is taken.
  // spec.no_buffer and spec.x8_small_page_only_5 select the forms of the schemes that differ.
  static void Build(BadBlockMgr& scheme, unsigned short*& map, const BuildSpec& spec);

  // The code of a marked word on a 16-bit bus for a "Bad Block Mark Masks" value.
  static unsigned short WordCodeForMasks(std::uint32_t masks);

  // Gives the map back to the host and clears the pointer; nothing when it is null.
  static void Free(BadBlockMgr& scheme, unsigned short*& map);

  // Raises `code` through the scheme's host; without a host the service layer logs it and the
  // call returns.
  static void Raise(BadBlockMgr& scheme, std::uint32_t code, unsigned short line, const char* file, const char* msg);
};
