// The host interface the programmer's control software hands the module at the handshake.
// ProgAPI holds the operations of every algorithm; FlashProgAPI (the same object, when the
// algorithm asks for the flash interface) adds those of flash devices. Every call is
// synchronous on the caller's thread. The target's `unsigned long` is std::uint32_t here.
#pragma once

#include <cstdint>

// Record of the running job step (CurrentOpGet); the first word is the step code:
// 3 program, 10 the verify step of a program job, 13 a verify using the read block count.
struct CurrentOpRecord {
  std::uint32_t step_code;
  std::uint32_t reserved[3];
};

class ProgAPI {
 public:
  // Job parameters (special features): non-zero when the job sets the key; only then is the
  // output written. Keys match exactly.
  virtual int SFValueGet(const char* key, std::uint32_t* value) = 0;
  virtual int SFStringGet(const char* key, char** text) = 0;

  // One line of the job's event log.
  virtual int EvtLogWrite(const char* text) = 0;

  // Raises a job error (code, source line, source file, message or null). Never returns.
  [[noreturn]] virtual void ExceptionRaise(std::uint32_t code, std::uint16_t line, const char* file,
                                           const char* message) = 0;

  // Host memory (not cleared); null when refused.
  virtual void* HostBufGet(std::uint32_t bytes) = 0;
  virtual void HostBufFree(void* buf) = 0;
  // The host's work space: *where receives its address; returns its size in bytes.
  virtual std::uint32_t WorkSpaceGet(void** where) = 0;

  // Socket failure: op is an AlgorithmTypes::DEV_OP_E, dut_mask bit n-1 = DUT n, address =
  // block << 12 | page. The host takes the masked sockets out. Non-zero: the other sockets go
  // on; 0: end the operation as failed.
  virtual int DUTFailReport(int op, std::uint8_t dut_mask, std::uint32_t address, std::uint16_t value) = 0;

  // Non-zero: the operator asked to stop.
  virtual int AbortRequestGet() = 0;

  // Socket enabling: state 1 enables, 4 disables; socket 1-4 is DUT 5 - socket.
  virtual void SocketStateSet(int state, std::uint16_t socket) = 0;
  virtual int SocketStateGet(std::uint16_t socket) = 0;

  // Job state.
  virtual const CurrentOpRecord* CurrentOpGet() = 0;
  virtual int JobTypeGet() = 0;
  // Item 18: the image size in bytes as decimal text. Null when the host has no such text.
  virtual const char* JobInfoTextGet(int item) = 0;
  // Non-zero when the option is on (option 8: 16-bit data low byte first).
  virtual int HostOptionGet(int option) = 0;

  // Bus addresses of the engine's registers and ports.
  virtual std::uint32_t ResourceAddrGet(int id) = 0;
  virtual std::uint32_t GangPortAddrGet() = 0;
  virtual std::uint32_t ComparePortAddrGet() = 0;
  virtual std::uint32_t CompareMaskAddrGet() = 0;
  virtual std::uint32_t SinglePortAddrGet() = 0;
  virtual std::uint32_t BasePortAddrGet() = 0;

  // Supplies (level in 10 mV; 0 = off); `apply` non-zero applies the levels set so far.
  virtual void Supply1LevelSet(std::uint32_t level, int apply) = 0;
  virtual void Supply2LevelSet(std::uint32_t level, int apply) = 0;
  virtual void Supply3LevelSet(std::uint32_t level, int apply) = 0;

  // Programmer lines.
  virtual void PinLevelSet(int pin, int level, int arg3, int arg4) = 0;
  virtual void PinFunctionSet(int pin, int function, int level) = 0;
  virtual int PinAvailChk(int pin) = 0;
  virtual int CtrlPinsAssign(int kind, int we, int oe, int ale, int cle) = 0;
  virtual void CtrlPinsModeSet(int mode) = 0;
  virtual void DeviceActiveSet(int active) = 0;

  // Host delay services.
  virtual void DelayWait(std::uint32_t amount) = 0;
  virtual void SettleWait(std::uint32_t amount) = 0;

 protected:
  ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
 public:
  // Copies `length` image bytes from image byte `offset` to the address held in *data;
  // returns the bytes delivered (fewer than asked is an error for the caller).
  virtual std::uint32_t ImageBufGet(std::uint32_t offset, void** data, std::uint32_t length) = 0;

  // Block selection: kind 0 erase, kind 1 program, verify and blank check. A Set is visible to
  // BlockSelectGet at once; Apply makes a run of Sets take effect on the host's side.
  virtual int BlockSelectGet(int kind, std::uint32_t block) = 0;
  virtual void BlockSelectSet(int kind, std::uint32_t block, int on) = 0;
  virtual int BlockSelectApply() = 0;

  // Before (0) and after (1) a bad-block scan.
  virtual void BBScanStateSet(int state) = 0;
  // Read path: 1 before a read's command and address cycles, 2 after them (single socket).
  virtual void ReadPhaseSet(int phase) = 0;

  // Image stream of the streaming engine: request 1 reads state and position, 3 seeks to
  // *position, 2 reports the position a run reached. state and pair are two words each.
  virtual bool ImageStreamCtl(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair) = 0;

 protected:
  ~FlashProgAPI() = default;
};
