// BBMgr_HarmanMPF: "Harman Multiple Partition style", the QMP partition layout without the
// page-size test and with a mark map of a fixed 64 entries built from the job's keys.
#pragma once

#include "bbm/partition/QmpPartitionScheme.h"

// The Harman family's map: 64 entries (a 128-byte buffer, the end code in entry 63) whatever
// the spare size.
inline constexpr QmpKeyMapSize kHarmanMapSize[] = {{0, 64}};

// The walk's variant of the Harman layout: the literal key table, any page size, the 64-entry
// map from the job's keys, a short socket named by its DUT number. The Harman schemes differ
// only in their file name text and destructor line.
constexpr QmpVariant HarmanVariant(const char* file, const char* dtor_line) {
  return QmpVariant{
      .file = file,
      .keys = QMP_KEYS_LITERAL,
      .deselect = QmpVariant::DESELECT_QMP,
      .page_rule = QmpVariant::PAGES_ANY,
      .mark_map = QmpVariant::MAP_FROM_KEYS,
      .special_mark = QmpVariant::SPECIAL_MARK_YES,
      .not_enough_fmt = "Not enough blocks in partition %d on DUT%d \n",
      .dtor_line = dtor_line,
      .key_map_sizes = kHarmanMapSize,
      .num_key_map_sizes = 1,
  };
}

class BBMgr_HarmanMPF : public QmpPartitionScheme16 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_HarmanMPF";
  static const QmpVariant VARIANT;

  explicit BBMgr_HarmanMPF(BBM_CTOR_PARAMS) : QmpPartitionScheme16(BBM_CTOR_ARGS, VARIANT) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_HarmanMPF, p); }
};
