// SpecialBBmarkMap: the one builder of the schemes' special bad-block mark maps.
#include "bbm/SpecialBBmarkMap.h"

#include <cstdio>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

// Writes a code into the map unless the entry is the end code's or lies outside the map.
void Mark(unsigned short* map, std::uint32_t entries, std::uint32_t index, unsigned short code) {
  if (index + 1 < entries) map[index] = code;
}

}  // namespace

void SpecialBBmarkMap::Raise(BadBlockMgr& scheme, std::uint32_t code, unsigned short line, const char* file,
                             const char* msg) {
  if (scheme.m_api_p != nullptr) scheme.m_api_p->ExceptionRaise(code, line, file, msg);
  ExcErrorMsg(code, line, file, msg);
}

unsigned short* SpecialBBmarkMap::Alloc(BadBlockMgr& scheme, std::uint32_t entries, NO_BUFFER_E noBuffer,
                                        const char* file, unsigned short line) {
  if (entries == 0) return nullptr;
  auto* map = scheme.m_api_p != nullptr
                  ? static_cast<unsigned short*>(scheme.m_api_p->HostBufGet(entries * 2))
                  : nullptr;
  if (map == nullptr) {
    if (noBuffer == NO_BUFFER_RAISE) Raise(scheme, ERR_SETTING, line, file, MSG_NO_MEMORY);
    return nullptr;
  }
  for (std::uint32_t i = 0; i + 1 < entries; ++i) map[i] = BBMARK_NONE;
  map[entries - 1] = BBMARK_END;
  return map;
}

void SpecialBBmarkMap::OffsetCheck(BadBlockMgr& scheme, std::uint32_t offset, std::uint32_t entries, const char* key,
                                   const char* file, unsigned short line) {
  if (std::uint64_t{offset} + 1 < entries) return;
  char msg[160];
  std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\": %u (the mark map takes 0 to %u)", key,
                static_cast<unsigned>(offset), static_cast<unsigned>(entries >= 2 ? entries - 2 : 0));
  Raise(scheme, ERR_SETTING, line, file, msg);
}

unsigned short SpecialBBmarkMap::WordCodeForMasks(std::uint32_t masks) {
  switch (masks) {
    case 1: return BBMARK_LOW_AND;
    case 2: return BBMARK_HIGH_AND;
    default: return BBMARK_WORD_AND;
  }
}

void SpecialBBmarkMap::Build(BadBlockMgr& scheme, unsigned short*& map, const BuildSpec& spec) {
  if (map != nullptr) return;  // built once for the life of the scheme
  map = Alloc(scheme, spec.entries, spec.no_buffer, spec.file, __LINE__);
  if (map == nullptr) return;

  std::uint32_t valid = 0, offset = 0, masks = 0;
  FlashProgAPI* api = scheme.m_api_p;
  if (api->SFValueGet(m_spec_func_BB_mark_valid, &valid) == 0) valid = 0;
  if (spec.order == READ_OFFSET_FIRST) {
    if (api->SFValueGet(m_spec_func_BB_marker_offset, &offset) == 0) offset = 0;
    if (api->SFValueGet(m_spec_func_BB_mark_masks, &masks) == 0) masks = 0;
  } else {
    if (api->SFValueGet(m_spec_func_BB_mark_masks, &masks) == 0) masks = 0;
    if (api->SFValueGet(m_spec_func_BB_marker_offset, &offset) == 0) offset = 0;
  }

  unsigned short code;
  bool small_page;
  switch (scheme.m_dev_word_size) {
    case 1:
      code = BBMARK_LOW_AND;
      small_page = scheme.m_page_size == 512;
      break;
    case 2:
      code = valid != 0 ? WordCodeForMasks(masks) : static_cast<unsigned short>(BBMARK_WORD_AND);
      small_page = scheme.m_page_size == 256;
      break;
    default:
      Raise(scheme, ERR_SETTING, __LINE__, spec.file, spec.width_msg);
      return;
  }
  // The offset is only used when the job names a position; only then can it be out of range.
  if (valid != 0) OffsetCheck(scheme, offset, spec.entries, m_spec_func_BB_marker_offset, spec.file, __LINE__);
  if (!(small_page && spec.x8_small_page_only_5 && scheme.m_dev_word_size == 1)) Mark(map, spec.entries, 0, code);
  if (small_page) Mark(map, spec.entries, 5, code);
  if (valid != 0) Mark(map, spec.entries, offset, code);
}

void SpecialBBmarkMap::Free(BadBlockMgr& scheme, unsigned short*& map) {
  if (map == nullptr) return;
  if (scheme.m_api_p != nullptr) scheme.m_api_p->HostBufFree(map);
  map = nullptr;
}
