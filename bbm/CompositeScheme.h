// What the composite schemes share: they build other registered schemes by unique id, place
// them in the aligned pool beside themselves (the inner schemes' own operator new) and forward
// each operation to one of them by block number.
//
// - Construct builds an inner scheme through the registry, with the registry's event-log line;
//   its raises go through the parameter record's host interface and name the caller's file.
// - BlockOffsetHostApi is the host interface of an inner scheme that works on a part of the
//   device starting at block `offset`: every call goes to the host unchanged, except that the
//   block of BlockSelectSet and BlockSelectGet is moved up by the offset, so that the inner
//   scheme's selection names the host's blocks.
// - InnerPair is the life of the two inner schemes of a FlashFX composite: building them,
//   starting them, checking they are there, passing device events on and giving them back.
// - MapPageTagWrite puts the eight tag bytes the targets look for at the start of the spare area
//   of a FlashFX block-map page.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "host/ProgAPI.h"

namespace composite {

// Builds the scheme registered with `uniqueId` from `params`: 553 "Unsupported  ID=0x%2X" for an
// id no scheme has, 553 "Error, BBM not contructed" when the scheme has no name or can't be
// built; event-log line "Bad blocking scheme = " and the scheme's display name. Raises name
// `file`. Null only when a raise returned (no host).
BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* params, int uniqueId, const char* file);

// The parameter record of `mgr`'s own 13 values (device, image, geometry, host, die values).
BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const BadBlockMgr& mgr);

// The tag bytes at spare offsets 0 to 7 of page 0 of both FlashFX block-map blocks.
inline constexpr unsigned char kMapPageTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

// Writes the tag at byte `spare_at` of each socket's page (a null page is left out).
void MapPageTagWrite(unsigned char* const data[4], std::uint32_t spare_at);

class BlockOffsetHostApi;

// The two inner schemes of a FlashFX composite, as the owner's members: `front`, the scheme of
// the blocks below the FlashFX volume (over the whole device), and `fx`, the FlashFX Pro 4.1
// scheme of the volume. Made on the fly from the owner's members; raises go through `api` and
// name `file`.
struct InnerPair {
  BadBlockMgr*& front;
  BadBlockMgr*& fx;
  const char* front_missing;  // 553 text when the front scheme is not there
  const char* file;
  FlashProgAPI* api;

  // Builds each one not built yet: front from `params` as given; fx with `outside` fewer device
  // and image blocks and `fx_api` (the owner's host, selection moved up by `fx_offset`) as its
  // host interface.
  void Build(BadBlockMgr::BB_SCHEME_PARAMS params, int front_id, int fx_id, BlockOffsetHostApi& fx_api,
             std::uint32_t fx_offset, std::uint32_t outside);
  // Initialize and NewImageDataNotify of both, front first; false after a raise.
  bool Start();
  // Both there, or 553 naming the missing one ("FX41 not contructed" for fx) and false.
  bool Check() const;
  void NewDevicesNotify();
  // True as soon as one of them stops the power-up.
  bool BadBlocksReadNotify();
  // Gives both back to the pool, the last built first.
  void Delete();
};

class BlockOffsetHostApi final : public FlashProgAPI {
 public:
  BlockOffsetHostApi() = default;
  BlockOffsetHostApi(FlashProgAPI* host, std::uint32_t offset) : m_host(host), m_offset(offset) {}

  void Set(FlashProgAPI* host, std::uint32_t offset) {
    m_host = host;
    m_offset = offset;
  }
  FlashProgAPI* Host() const { return m_host; }
  std::uint32_t Offset() const { return m_offset; }

  int SFValueGet(const char* key, std::uint32_t* value) override { return m_host->SFValueGet(key, value); }
  int SFStringGet(const char* key, char** text) override { return m_host->SFStringGet(key, text); }
  int EvtLogWrite(const char* text) override { return m_host->EvtLogWrite(text); }
  [[noreturn]] void ExceptionRaise(std::uint32_t code, std::uint16_t line, const char* file,
                                   const char* message) override;
  void* HostBufGet(std::uint32_t bytes) override { return m_host->HostBufGet(bytes); }
  void HostBufFree(void* buf) override { m_host->HostBufFree(buf); }
  std::uint32_t WorkSpaceGet(void** where) override { return m_host->WorkSpaceGet(where); }
  int DUTFailReport(int op, std::uint8_t dut_mask, std::uint32_t address, std::uint16_t value) override {
    return m_host->DUTFailReport(op, dut_mask, address, value);
  }
  int AbortRequestGet() override { return m_host->AbortRequestGet(); }
  void SocketStateSet(int state, std::uint16_t socket) override { m_host->SocketStateSet(state, socket); }
  int SocketStateGet(std::uint16_t socket) override { return m_host->SocketStateGet(socket); }
  const CurrentOpRecord* CurrentOpGet() override { return m_host->CurrentOpGet(); }
  int JobTypeGet() override { return m_host->JobTypeGet(); }
  const char* JobInfoTextGet(int item) override { return m_host->JobInfoTextGet(item); }
  int HostOptionGet(int option) override { return m_host->HostOptionGet(option); }
  std::uint32_t ResourceAddrGet(int id) override { return m_host->ResourceAddrGet(id); }
  std::uint32_t GangPortAddrGet() override { return m_host->GangPortAddrGet(); }
  std::uint32_t ComparePortAddrGet() override { return m_host->ComparePortAddrGet(); }
  std::uint32_t CompareMaskAddrGet() override { return m_host->CompareMaskAddrGet(); }
  std::uint32_t SinglePortAddrGet() override { return m_host->SinglePortAddrGet(); }
  std::uint32_t BasePortAddrGet() override { return m_host->BasePortAddrGet(); }
  void Supply1LevelSet(std::uint32_t level, int apply) override { m_host->Supply1LevelSet(level, apply); }
  void Supply2LevelSet(std::uint32_t level, int apply) override { m_host->Supply2LevelSet(level, apply); }
  void Supply3LevelSet(std::uint32_t level, int apply) override { m_host->Supply3LevelSet(level, apply); }
  void PinLevelSet(int pin, int level, int arg3, int arg4) override { m_host->PinLevelSet(pin, level, arg3, arg4); }
  void PinFunctionSet(int pin, int function, int level) override { m_host->PinFunctionSet(pin, function, level); }
  int PinAvailChk(int pin) override { return m_host->PinAvailChk(pin); }
  int CtrlPinsAssign(int kind, int we, int oe, int ale, int cle) override {
    return m_host->CtrlPinsAssign(kind, we, oe, ale, cle);
  }
  void CtrlPinsModeSet(int mode) override { m_host->CtrlPinsModeSet(mode); }
  void DeviceActiveSet(int active) override { m_host->DeviceActiveSet(active); }
  void DelayWait(std::uint32_t amount) override { m_host->DelayWait(amount); }
  void SettleWait(std::uint32_t amount) override { m_host->SettleWait(amount); }

  std::uint32_t ImageBufGet(std::uint32_t offset, void** data, std::uint32_t length) override {
    return m_host->ImageBufGet(offset, data, length);
  }
  int BlockSelectGet(int kind, std::uint32_t block) override { return m_host->BlockSelectGet(kind, block + m_offset); }
  void BlockSelectSet(int kind, std::uint32_t block, int on) override {
    m_host->BlockSelectSet(kind, block + m_offset, on);
  }
  int BlockSelectApply() override { return m_host->BlockSelectApply(); }
  void BBScanStateSet(int state) override { m_host->BBScanStateSet(state); }
  void ReadPhaseSet(int phase) override { m_host->ReadPhaseSet(phase); }
  bool ImageStreamCtl(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair) override {
    return m_host->ImageStreamCtl(request, state, position, pair);
  }

 private:
  FlashProgAPI* m_host = nullptr;
  std::uint32_t m_offset = 0;
};

}  // namespace composite
