// The 64-bit device records of an algorithm. The order of the virtual operations is the
// order of their slots.
#pragma once

#include "frame/DeviceRecords.h"

class Alg64 {
 public:
  Alg64() = default;
  Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_devsectorgroups_p(groups), m_devparms64_p(parms64) {}

  virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_devsectorgroups_p; }
  virtual DEVPARMS_64* GetDevParms64() { return m_devparms64_p; }
  virtual ~Alg64() = default;

  // Null unless a 64-bit constructor of the derived class sets them.
  DEVSECTORGROUPS* m_devsectorgroups_p = nullptr;
  DEVPARMS_64* m_devparms64_p = nullptr;
};
