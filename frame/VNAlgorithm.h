// The host's first interface to an algorithm: handshake, device records and supplies.
// The order of the virtual operations is the order of their slots, which the host relies on.
#pragma once

#include <cstdint>

#include "frame/AlgorithmTypes.h"
#include "frame/DeviceRecords.h"
#include "host/ProgAPI.h"
#include "ose/ose.h"

class VNAlgorithm : public AlgorithmTypes {
 public:
  // Bit 31 of m_algo_type: the object lives in the service layer's aligned buffer pool.
  static constexpr std::uint32_t ALGO_TYPE_IN_POOL = 0x80000000u;
  static constexpr std::uint32_t ALGO_TYPE_MASK = 0x0000FFFFu;

  VNAlgorithm(DEVPARMS* parms, DEVPINS* pins);
  VNAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E algo_type, PROG_API_TYPE_E api_type);

  // Slots, in order.
  virtual void ProgApiPtrSet(ProgAPI* api);
  virtual void Initialize();
  virtual DEVPARMS* GetDevParms();
  virtual DEVPINS* GetDevPins();
  virtual std::uint32_t AlgoTypeGet();
  virtual std::uint32_t APITypeGet();
  virtual int PowerUp();
  virtual int PowerDown();

  // Destroys an algorithm object the way its family and placement ask (signal 4). Null does
  // nothing.
  static void AlgorithmDestruct(VNAlgorithm* alg);

 protected:
  // Objects are destroyed through AlgorithmDestruct (or a family's own interface).
  ~VNAlgorithm() = default;

  // Raises ERR_NOT_SUPPORTED through the object's host for an unsupported default operation.
  // Before a host is set it writes the raise's debug line and returns; the caller then
  // returns its result. Inline, and reaching only the host and the OS, because the host
  // compiles these defaults too (calls through the interfaces may be devirtualised there).
  void NotSupportedRaise(std::uint16_t line, const char* file) {
    if (m_progapi_p != nullptr) m_progapi_p->ExceptionRaise(ERR_NOT_SUPPORTED, line, file, nullptr);
    ose::dbgprintf("Error at %s line %d\n", file, line);
  }

 public:
  ProgAPI* m_progapi_p = nullptr;  // host interface from the handshake; null until then
  DEVPARMS* m_devparms_p = nullptr;
  DEVPINS* m_devpins_p = nullptr;
  std::uint32_t m_algo_type = 0;  // ALGO_TYPE_E in bits 0-15; bit 31 ALGO_TYPE_IN_POOL
  std::uint32_t m_api_type = 0;   // PROG_API_TYPE_E
  // BasePortAddrGet and GangPortAddrGet, three consecutive pairs.
  std::uint32_t m_host_values[6] = {};
  std::uint32_t m_cmp_reg_p = 0;   // compare register (bus address): expected value of gang reads
  std::uint32_t m_mask_reg_p = 0;  // compare-mask register (bus address)
};
