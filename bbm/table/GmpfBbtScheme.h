// GmpfBbtScheme: the generic multiple-partition table family (GMPF-BBT). Up to 16 QMP
// partitions from the job, each socket's logical blocks mapped onto the good blocks of each
// partition, and a Bbt2BitPage pair ("Bbt0" in logical block dev_blocks - 1, "1tbB" in
// dev_blocks - 2) built per socket from its bad-block list, in the page layout of the target's
// NAND controller.
//
// The family sits on the QMP engine (its keys, columns, block tables and skip walk) and changes
// what differs:
//   - partition checks in the family's order and texts, at the read of each partition;
//   - the program selection: every block out, each used partition's data blocks in; the table
//     partition (the last used partition, while "BBT Enabled" is 0) from its End downwards;
//   - maps that start as the identity; in the table partition only the main table block moves,
//     onto the highest unlisted block of the partition;
//   - a 64-entry special mark map from the three mark keys;
//   - the table page, built at PageDataGet of page 0 of the two table blocks.
//
// A member is a GmpfBbtVariant (texts, signature place, page ECC, byte-pair swap rule, table
// partition rule, reports) and, where it differs further, overrides of the hooks below
// (SettingsRead, ProgramSelect, MapPartition, TablePartitionMap, TablePageBuild,
// BB_TableAnalyzeResult):
//
//   constexpr GmpfBbtVariant kFoo{.engine = GmpfEngineVariant("..\\BBMgr_Foo"),
//                                 .build_fmt = "BBMgr_Foo was built on ...", ...};
//   class BBMgr_Foo : public GmpfBbtScheme {
//    public:
//     explicit BBMgr_Foo(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, kFoo) {}
//     static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Foo, p); }
//   };
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/partition/QmpPartitionScheme.h"
#include "bbm/table/Bbt2BitPage.h"

// 3 ECC bytes of the 512 bytes at page + offset.
using GmpfEcc512 = void (*)(const unsigned char* page, unsigned char* ecc, int offset);

// The QMP engine's part of a member: its keys and file text, the family's shortage line; the
// selection, the layout checks and the mark map are the family's own.
constexpr QmpVariant GmpfEngineVariant(const char* file) {
  QmpVariant e{.file = file, .keys = QMP_KEYS_LITERAL};
  e.page_rule = QmpVariant::PAGES_ANY;
  e.mark_map = QmpVariant::MAP_NONE;
  e.special_mark = QmpVariant::SPECIAL_MARK_YES;
  e.not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n";
  return e;
}

// The family's table read-back (BB_TableAnalyzeResult): per active socket the page read is
// unpacked (Flexmemcpy, then the byte pairs swapped on a 16-bit bus); a page with "Bbt0" 01 FF at
// the signature offset is a table, and every 00 field of its map (the variant's placement) sets
// the socket's bit in m_bbt_info_p, except the field of the block being read, which goes to the
// member's own-block rule; the socket's found block and the found index are recorded. Index 4
// and above end the reading.
struct GmpfReadBack {
  enum OWN_BLOCK_E {
    // With a debug level above 0: the line "BBmark found: ... Enabling Erase & Program for
    // BBTABLE block." and block dev_blocks - 1 selected for erase and program; at 0 nothing.
    OWN_SELECT_LAST_WHEN_DEBUG = 0,
    // At debug level 1 "BBmark found: ... ofst:%x, Disabling Erase & Program for BBTABLE block."
    // and block dev_blocks - 1 taken out of erase and program; above 1 "... ofst:%x, Enabling
    // ..." and the block put into both (ofst: 16 x (table byte / 512)).
    OWN_DESELECT_AT_1_SELECT_ABOVE = 1,
    // The block being read (dev_blocks - 4 + index) selected for erase and program, then the
    // line "BBmark found: ... Enabling Erase & Program for BBTABLE block.\n".
    OWN_SELECT_SELF = 2,
  };
  const char* prefix;  // of the "Searching BB-tbl" and "Hello=>" lines
  OWN_BLOCK_E own_block = OWN_SELECT_LAST_WHEN_DEBUG;
  // The lines go to the debug channel whatever the debug level, with no "Searching" line.
  bool debug_channel = false;
};

struct GmpfBbtVariant {
  // How the table partition is chosen.
  enum TABLE_PART_E {
    TABLE_PART_UNLESS_BBT_ENABLED = 0,  // the last used partition while "BBT Enabled" is 0
    TABLE_PART_LAST_USED = 1,           // always the last used partition
    TABLE_PART_NONE = 2,                // every partition is a data partition
  };
  // When the built table page has its byte pairs swapped (before the page ECC).
  enum SWAP_E {
    SWAP_X16 = 0,              // on a 16-bit bus
    SWAP_X16_HOST_ORDER = 1,   // on a 16-bit bus while host option 8 (16-bit byte order) answers 0
    SWAP_NONE = 2,             // never here (a member that swaps after its own page code)
  };
  // What PrintMappedBlocks writes for a listed bad block the map leaves in place.
  enum NOT_USED_E {
    NOT_USED_ALWAYS = 0,       // "SKT:%d, Blocks mapped %d --> Not used"
    NOT_USED_DEBUG = 1,        // that line only above debug level 1, nothing otherwise
    NOT_USED_NEVER = 2,        // every listed block gets the "--> %d" line
  };

  QmpVariant engine;      // GmpfEngineVariant(file name text of the raises)
  const char* build_fmt;  // first event-log line: build date, time, flag value, debug level (null: none)
  // The flag key read before the debug level: its member value when the job does not set it.
  const char* flag_key = "BBT Enabled";
  std::uint32_t flag_default = 0;

  // Table page: the signature record, the page ECC (3 bytes per 512-byte step from ecc_offset;
  // null = none) and its steps (0 = every whole 512-byte step of the page).
  bool writes_tables = true;
  Bbt2BitPlacement placement = BBT_PLACEMENT_LINEAR;  // where table byte i lies in the page
  std::size_t signature_offset = 0;
  std::size_t signature_bytes = 7;
  // Further page bytes the member's own page steps fill (sector ECC fields), kept clear of the map.
  const Bbt2BitRange* reserved = nullptr;
  std::uint32_t num_reserved = 0;
  // The map is kept within the main area (false: a sector layout spreads it over the page).
  bool map_in_main_area = true;
  GmpfEcc512 page_ecc = nullptr;
  std::size_t ecc_offset = 0;
  std::uint32_t ecc_steps = 0;
  SWAP_E swap = SWAP_X16;

  TABLE_PART_E table_partition = TABLE_PART_UNLESS_BBT_ENABLED;
  NOT_USED_E not_used_line = NOT_USED_ALWAYS;
  int pre_prog_blocks = 0;  // GetNumBlocksPreProg
  const GmpfReadBack* read_back = nullptr;  // null: no table is read back
};

class GmpfBbtScheme : public QmpPartitionScheme16 {
 public:
  static constexpr const char* MSG_NO_MEMORY = "Malloc is not successful.";
  static constexpr const char* MSG_BAD_WIDTH = "device data width specified nither 16 nor 8!?";
  static constexpr std::uint32_t MARK_MAP_ENTRIES = 64;
  static constexpr int NO_TABLE_PARTITION = -1;

  ~GmpfBbtScheme() override;

  void Initialize() override;
  // 552 "Wrong Block # Passed In" above the device; phys[s] = m_block_map[s][logical].
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  using QmpPartitionScheme16::BlockNumTranslate;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base checks (a stop is answered at once), MapBlocks and the two reports; false.
  bool BadBlocksReadNotify() override;
  int GetNumBlocksPreProg() override { return m_gmpf->pre_prog_blocks; }
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override;
  int BB_QueryStyle() override { return BBMARK_TABLE; }
  bool BB_InitialHandleBBMark() override;
  bool BB_TableQueryPage(int index, int& block, int& page) override;
  // The variant's read-back; without one, 0 at once.
  bool BB_TableAnalyzeResult(int index, unsigned short** pages) override;
  int BB_TableGetNumPages() override { return Bbt2BitReadBack::TABLE_PAGES; }
  bool BB_GetBadBlockInfo(unsigned char* info) override;

  // The event-log reports after mapping.
  void PrintPartitionTable(int socket, int partition);
  void PrintMappedBlocks(int socket);
  // Swaps the two bytes of every pair of the first `bytes` bytes (an odd last byte stays).
  void SwapEndianBuff(unsigned char* buf, std::uint32_t bytes);
  // BBTable_Flexmemcpy under this scheme's file and "Flexmemcpy Error\n".
  void Flexmemcpy(unsigned char* dst, unsigned char* src, std::uint32_t words, unsigned char width);

  // The table partition's index, or NO_TABLE_PARTITION.
  int TablePartitionGet() const;
  const GmpfBbtVariant& GmpfVariant() const { return *m_gmpf; }
  const Bbt2BitPage& TablePage() const { return m_bbt; }

  // ---- the family's members, under their names ----
  std::uint32_t (&m_part_bad_count)[4][PARTITIONS];  // the engine's per-socket counts
  std::uint32_t* (&m_block_map)[4];                   // the engine's block tables
  unsigned short*& m_special_bbmark_p;                // the engine's mark map
  std::uint8_t* m_bbt_page_p[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket, m_page_size_bytes
  Bbt2BitReadBack m_read_back;                        // read-back state and answers
  std::uint8_t*& m_bbt_info_p;                        // m_dev_blocks bytes of host memory
  int& m_bbt_found_index;
  std::uint32_t (&m_bbt_found_blk)[4];                // cleared at construction only
  std::int32_t m_num_partitions = 0;
  std::uint32_t m_bbt_enabled = 0;  // 0: the scheme writes its tables
  std::uint32_t m_debug_level = 1;
  char m_msg_buf[100] = {};
  // The buffer the event-log lines are formatted in (100 bytes): m_msg_buf unless a member
  // keeps a module-wide one.
  char* m_log_buf_p = m_msg_buf;

 protected:
  GmpfBbtScheme(BBM_CTOR_PARAMS, const GmpfBbtVariant& variant);

  // The read-back's per-block information buffer (host memory, cleared when first taken), then
  // the partition keys and m_num_partitions; false after a raise that returned.
  bool ReadBackInfoAndPartitionsSet();

  // Hooks of the members.
  // The flag key and "Debug Messages in Eventlog" (default 1).
  virtual void SettingsRead();
  // Partition i's three keys are read: the family's checks.
  void PartitionKeysReadNotify(std::uint32_t i) override;
  // Every block out of the program selection, the data blocks in, BlockSelectApply.
  virtual void ProgramSelect();
  // The special mark map from the three mark keys (64 entries; none without host memory).
  virtual void FamilyMarkMapBuild();
  // One socket: the identity map, then MapPartition for each used partition.
  void MapSocket(int d) override;
  // Partition j on socket d: its bad blocks counted and checked, then TablePartitionMap or the
  // skip walk of a data partition.
  virtual void MapPartition(int d, std::uint32_t j);
  // The table partition on socket d: the main table block onto the highest unlisted block.
  virtual void TablePartitionMap(int d, std::uint32_t j);
  // Builds socket s's page of `copy` into its buffer: record, map, swap, page ECC.
  virtual void TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy);
  // The page ECC steps of the variant over socket s's buffer.
  void PageEccWrite(unsigned s);

  // Socket d's listed bad blocks in partition j, stored in m_part_bad_count.
  std::uint32_t PartitionBadCount(int d, std::uint32_t j);
  // The data partition's two assertions (error 32); false when one fired.
  bool PartitionAsserts(std::uint32_t j);
  // True when socket d lists block b.
  bool Listed(int d, std::uint32_t b) const;
  // One event-log line formatted into m_log_buf_p.
  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The layout of the table page on this device.
  Bbt2BitPage::Layout TableLayout() const;

  const char* File() const { return m_gmpf->engine.file; }

  const GmpfBbtVariant* m_gmpf;
  Bbt2BitPage m_bbt;
};
