// The flash operations of an algorithm, with their defaults. The order of the virtual
// operations is the order of their slots: VNAlgorithm's eight, then the table below.
// Every default but GetDevSectors and GetNumSectors raises ERR_NOT_SUPPORTED through the
// host; the value returned is what a caller sees only if that raise comes back.
#pragma once

#include <cstdint>

#include "frame/VNAlgorithm.h"

class FlashProgAPI;

class FlashAlg : public VNAlgorithm {
 public:
  FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
      : VNAlgorithm(parms, pins, ALGO_TYPE_FLASH, PROG_API_FLASH), m_devsectors_p(sectors) {}
  // For derived algorithms of another family on the flash interface.
  FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type)
      : VNAlgorithm(parms, pins, algo_type, PROG_API_FLASH), m_devsectors_p(sectors) {}

  // Keeps the host as the flash interface, then the base's registration.
  void ProgApiPtrSet(ProgAPI* api) override;
  int PowerUp() override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int PowerDown() override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }

  virtual int IDCheck() {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int BlankCheck() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual int Erase() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual int Program() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual int Protect() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual int Verify() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual DEVSECTORS* GetDevSectors() { return m_devsectors_p; }
  virtual std::uint32_t GetNumSectors() { return m_devparms_p != nullptr ? m_devparms_p->sector_count : 0; }
  virtual int Read() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  virtual int Function1(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int Function2(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int Function3(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int Op1(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int Op2(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int Op3(void*, int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int EraseBlock(int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int ProgramBlock(int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  virtual int ProtectBlock(int) {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }

  FlashProgAPI* m_flash_prog_api_p = nullptr;  // the host again, as the flash interface
  DEVSECTORS* m_devsectors_p = nullptr;

 protected:
  ~FlashAlg() = default;

 private:
  static constexpr const char* kFile = "include\\FlashAlg";
};
