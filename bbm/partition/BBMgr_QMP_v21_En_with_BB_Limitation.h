// BBMgr_QMP_v21_En_with_BB_Limitation: "QMP v21 En with BB Limitation", the QMP 2.1 partition
// scheme with, for partition indexes 0 to 15, a special area of blocks ("BBL Partition n Start"
// / "End", n = index + 1) and the largest number of listed bad blocks it may hold ("BBL
// Partition n Maximum Num of BB Allowed"). A socket over the limit in a used partition's area
// is reported and failed at power-up; nothing is remapped because of it.
#pragma once

#include <cstdint>

#include "bbm/partition/BBMgr_QualcommMPF_21.h"

class BBMgr_QMP_v21_En_with_BB_Limitation : public BBMgr_QualcommMPF_21 {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_QMP_v21_En_with_BB_Limitation";
  static constexpr QmpVariant VARIANT = Qmp21Variant(FILE_NAME, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n");
  static constexpr std::uint32_t AREAS = 16;
  static constexpr std::uint32_t NONE = 0xFFFFFFFF;  // a value the job does not set

  explicit BBMgr_QMP_v21_En_with_BB_Limitation(BBM_CTOR_PARAMS) : BBMgr_QualcommMPF_21(BBM_CTOR_ARGS, VARIANT) {}
  ~BBMgr_QMP_v21_En_with_BB_Limitation() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return BBM_CONSTRUCT(BBMgr_QMP_v21_En_with_BB_Limitation, p);
  }

  void Initialize() override;

  std::uint32_t m_bbl_start[AREAS] = {};
  std::uint32_t m_bbl_end[AREAS] = {};
  std::uint32_t m_bbl_max[AREAS] = {};
  std::uint32_t* m_bbl_bad_cnt[4] = {nullptr, nullptr, nullptr, nullptr};  // per socket, m_num_partitions
  const char* m_spec_func_bbl_start[AREAS] = {};
  const char* m_spec_func_bbl_end[AREAS] = {};
  const char* m_spec_func_bbl_max[AREAS] = {};

 protected:
  void MapSocket(int d) override;
  // The special-area limit, then the shortage check.
  void PartitionChecks(int d, std::uint32_t i) override;

 private:
  void CountsFree();
  std::uint32_t* m_bbl_store = nullptr;
};
