// BBMgr_QMP_v21_En_with_BB_Limitation: the QMP 2.1 scheme with a bad-block limit per partition
// in a special area of blocks.
#include "bbm/partition/BBMgr_QMP_v21_En_with_BB_Limitation.h"

#include <cstdio>
#include <new>

#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("QMP v21 En with BB Limitation", 298, "..\\BBMgr_QMP_v21_En_with_BB_Limitation",
                    BBMgr_QMP_v21_En_with_BB_Limitation::Construct)

namespace {
const char* const kBblStartKeys[16] = {QMP_PARTITION_KEY_TEXTS("BBL", "Start")};
const char* const kBblEndKeys[16] = {QMP_PARTITION_KEY_TEXTS("BBL", "End")};
const char* const kBblMaxKeys[16] = {QMP_PARTITION_KEY_TEXTS("BBL", "Maximum Num of BB Allowed")};
}  // namespace

BBMgr_QMP_v21_En_with_BB_Limitation::~BBMgr_QMP_v21_En_with_BB_Limitation() { CountsFree(); }

void BBMgr_QMP_v21_En_with_BB_Limitation::CountsFree() {
  delete[] m_bbl_store;
  m_bbl_store = nullptr;
  for (auto& counts : m_bbl_bad_cnt) counts = nullptr;
}

void BBMgr_QMP_v21_En_with_BB_Limitation::Initialize() {
  BadBlockMgr::Initialize();
  for (std::uint32_t n = 0; n < AREAS; ++n) {
    m_spec_func_bbl_start[n] = kBblStartKeys[n];
    m_spec_func_bbl_end[n] = kBblEndKeys[n];
    m_spec_func_bbl_max[n] = kBblMaxKeys[n];
  }
  for (std::uint32_t n = 0; n < AREAS; ++n) {
    m_bbl_start[n] = m_bbl_end[n] = m_bbl_max[n] = NONE;
    m_api_p->SFValueGet(m_spec_func_bbl_start[n], &m_bbl_start[n]);
    m_api_p->SFValueGet(m_spec_func_bbl_end[n], &m_bbl_end[n]);
    m_api_p->SFValueGet(m_spec_func_bbl_max[n], &m_bbl_max[n]);
    if (m_bbl_end[n] != NONE && m_bbl_end[n] > m_dev_blocks) {
      ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "BBL Partition End Address exceeds device size.");
      return;
    }
  }
  Qmp21Initialize();

  // The special-area counts, sized and kept like the partition counts.
  CountsFree();
  const std::size_t n = m_num_partitions;
  m_bbl_store = new (std::nothrow) std::uint32_t[4 * n]();
  if (m_bbl_store == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, FILE_NAME, "Malloc is not successful.");
    return;
  }
  for (int d = 0; d < 4; ++d) m_bbl_bad_cnt[d] = m_bbl_store + std::size_t(d) * n;
}

void BBMgr_QMP_v21_En_with_BB_Limitation::MapSocket(int d) {
  if (m_bbl_bad_cnt[d] != nullptr)
    for (std::uint32_t i = 0; i < m_num_partitions; ++i) m_bbl_bad_cnt[d][i] = 0;
  BBMgr_QualcommMPF_21::MapSocket(d);
}

void BBMgr_QMP_v21_En_with_BB_Limitation::PartitionChecks(int d, std::uint32_t i) {
  if (i < AREAS && m_bbl_bad_cnt[d] != nullptr) {
    const std::uint32_t bad = ListedBadBlocksIn(d, m_bbl_start[i], m_bbl_end[i]);
    m_bbl_bad_cnt[d][i] = bad;
    if (bad > m_bbl_max[i]) {
      char msg[128];
      std::snprintf(msg, sizeof msg,
                    "Actual numbers of BB are over max number of BB allowed in the Special Area  %d on DUT%d \n",
                    static_cast<int>(i + 1), static_cast<int>(SocketNumChange(static_cast<std::uint32_t>(d) + 1)));
      m_api_p->EvtLogWrite(msg);
      m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
    }
  }
  ShortageCheck(d, i);
}
