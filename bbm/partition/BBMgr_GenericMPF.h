// BBMgr_GenericMPF: "Generic Multiple Partition", the QMP partition walk with partitions in
// any order. Up to 16 partitions from the "QMP Partition n Start/End/Length" keys; each used
// partition's Start and Start + Length are checked against the device; the program selection
// is rebuilt as a whole (every block out, then exactly each used partition's Length data
// blocks in); a build stamp goes to the event log; the special mark map is a fixed nine-entry
// table (spare word 0 and 5) that is announced only for main areas of at most 512 words.
//
// The base of "X-Loader Skip", "NFC MPF" and of table schemes that keep a bad-block table
// beside the partitions. A derived scheme extends it through the virtual operations, each
// calling this class's first:
//   Initialize          the keys, checks, selection, block tables and mark map (the steps are
//                       protected members, for a scheme that runs them in another order);
//   BadBlocksReadNotify the base checks, then MapBlocks (public: re-run it after changing the
//                       bad-block lists);
//   BlockNumTranslate   m_log2phys_p[d][logical] per socket; a derived scheme may answer
//                       blocks of its own (tables) itself and pass the rest here.
// The partition columns (m_part_start ... m_part_bad_cnt) and the four block tables are
// public, as the family's schemes read them.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_GenericMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GenericMPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_GenericMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GenericMPF, p); }

  void Initialize() override;
  // True for main areas of at most 512 words, once a map exists.
  bool HasSpecialBBmark() override;

  // The Start and Length checks of one used partition, for this class and for schemes outside
  // its tree: Start negative (signed) or beyond the device raises 553 "Partition Start Address
  // is invalid value.", Start + Length negative (signed) or beyond the device 553 "Partition
  // Length is invalid value." (through mgr's host, with `file`). True when both pass.
  static bool PartitionStartLengthCheck(const BadBlockMgr& mgr, std::uint32_t start, std::uint32_t length,
                                        const char* file);
  // The program selection of a partition table, for this class and for schemes outside its
  // tree: every device block out, then block `also_selected` in (NO_BLOCK: none), then each
  // used partition's data blocks in, after the Start and Length checks and the refusal of
  // layouts the walk can't place; one BlockSelectApply. Raises go through mgr's host with `file`.
  static void PartitionSelectionBuild(BadBlockMgr& mgr, const QmpPartitionTable& parts, const char* file,
                                      std::uint32_t also_selected = NO_BLOCK);

 protected:
  // Derived schemes built on another variant (their own file name text or messages).
  BBMgr_GenericMPF(BBM_CTOR_PARAMS, const QmpVariant& variant) : QmpPartitionScheme16(BBM_CTOR_ARGS, variant) {}

  // The build stamp line.
  void BuildStampLog();
  // Every block out of the program selection, then each used partition's data blocks in,
  // after checking its Start and Length; one BlockSelectApply.
  void PartitionSelectionSet();
};
