// BBMgr_QualcommMultiFormat_21: the QMP 2.1 scheme that logs its settings and takes each
// Length without bit 31.
#include "bbm/partition/BBMgr_QualcommMultiFormat_21.h"

#include <cstdio>

BBM_REGISTER_SCHEME("Qualcomm Multi PartFormat 2.1", 306, "..\\BBMgr_QualcommMultiFormat_21",
                    BBMgr_QualcommMultiFormat_21::Construct)

namespace {
void LogLine(FlashProgAPI* api, const char* fmt, unsigned value) {
  char line[64];
  std::snprintf(line, sizeof line, fmt, value);
  api->EvtLogWrite(line);
}
}  // namespace

void BBMgr_QualcommMultiFormat_21::MaxPartitionsReadNotify() {
  LogLine(m_api_p, "m_num_partitions = %d\n", m_num_partitions);
}

void BBMgr_QualcommMultiFormat_21::DataOffsetReadNotify() { LogLine(m_api_p, "m_data_offset = %d\n", m_data_offset); }

void BBMgr_QualcommMultiFormat_21::PartitionKeysReadNotify(std::uint32_t i) {
  m_part_length[i] &= 0x7FFFFFFF;
  char line[64];
  std::snprintf(line, sizeof line, "QMP Partition %d Length = 0x%x\n", static_cast<int>(i),
                static_cast<unsigned>(m_part_length[i]));
  m_api_p->EvtLogWrite(line);
}
