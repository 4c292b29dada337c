// The base of the NAND algorithm: image paging, the flash operations and the 64-bit records,
// joined. In the AlgImagePaging part ReadSecProt follows IsSupported as the last slot; in
// the FlashAlg part the slots keep FlashAlg's order. Every default raises ERR_NOT_SUPPORTED
// through the host; the value returned is what a caller sees only if that raise comes back.
#pragma once

#include "frame/Alg64.h"
#include "frame/AlgImagePaging.h"
#include "include/FlashAlg.h"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
 public:
  // The Alg64 records stay null.
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors) : FlashAlg(parms, pins, sectors) {}
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type)
      : FlashAlg(parms, pins, sectors, algo_type) {}
  // The 64-bit form: the two Alg64 records kept.
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E algo_type, DEVSECTORGROUPS* groups,
             DEVPARMS_64* parms64)
      : FlashAlg(parms, pins, sectors, algo_type), Alg64(groups, parms64) {}

  // AlgImagePaging part.
  ~FlashAlg64() override = default;
  int Program(ImagePageInfo&) override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int Verify(ImagePageInfo&) override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int VerifySecProt() override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int Read(ImagePageInfo&) override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  using AlgImagePaging::IsSupported;
  virtual int ReadSecProt() {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }

  // FlashAlg part. Program(), Verify() and Read() without arguments stay FlashAlg's.
  using FlashAlg::Program;
  using FlashAlg::Read;
  using FlashAlg::Verify;
  int PowerUp() override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int PowerDown() override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int IDCheck() override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int BlankCheck() override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int Erase() override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int Protect() override {
    NotSupportedRaise(__LINE__, kFile);
    return 2;
  }
  int Function1(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int Function2(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int Function3(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int Op1(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int Op2(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int Op3(void*, int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int EraseBlock(int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int ProgramBlock(int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }
  int ProtectBlock(int) override {
    NotSupportedRaise(__LINE__, kFile);
    return 0;
  }

 private:
  static constexpr const char* kFile = "include\\FlashAlg64";
};
