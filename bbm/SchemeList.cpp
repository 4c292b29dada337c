// The registry's C entry for host tools (declared and described in include/SchemeList.h).
#include "include/SchemeList.h"

#include <cstdint>

#include "bbm/BadBlockMgr.h"

extern "C" int NandSchemeEntryGet(int index, NandSchemeEntry* entry) {
  if (index < 0 || index >= BadBlockMgr::BBQ_ENTRIES_MAX) return 0;
  const BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeQueryGet(index);
  if (q == nullptr) return 0;
  if (entry == nullptr) return -1;
  void* name = nullptr;
  void* id = nullptr;
  void* file = nullptr;
  if (!q(BadBlockMgr::BB_QUERY_NAME, &name) || !q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) ||
      !q(BadBlockMgr::BB_QUERY_FILE_NAME, &file) || name == nullptr || file == nullptr)
    return -1;
  entry->id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id));
  entry->name = static_cast<const char*>(name);
  entry->file_name = static_cast<const char*>(file);
  return 1;
}
