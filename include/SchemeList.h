/* The module's scheme registry as host tools list it: one C entry, exported by the load module
 * under its plain C name, so that a host finds it with dlsym("NandSchemeEntryGet") and needs no
 * C++ type of the module.
 *
 *   int NandSchemeEntryGet(int index, NandSchemeEntry* entry);
 *
 * Fills *entry with registry entry `index` (0, 1, ... in registration order) and returns 1.
 * Returns 0, leaving *entry untouched, when `index` is negative or past the last entry, and
 * -1 when the entry does not answer its queries (or `entry` is null). The texts are the
 * module's own and live as long as the module stays loaded. */
#ifndef NAND_SCHEME_LIST_H
#define NAND_SCHEME_LIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NandSchemeEntry {
  uint32_t id;           /* the scheme's unique id ("Bad block handling type") */
  const char* name;      /* display name */
  const char* file_name; /* file-name text of its raises */
} NandSchemeEntry;

#define NAND_SCHEME_ENTRY_GET_SYMBOL "NandSchemeEntryGet"

typedef int (*NandSchemeEntryGetFn)(int index, NandSchemeEntry* entry);

__attribute__((visibility("default"))) int NandSchemeEntryGet(int index, NandSchemeEntry* entry);

#ifdef __cplusplus
}
#endif

#endif
