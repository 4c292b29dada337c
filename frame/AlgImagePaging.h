// Program, verify and read of an image window described by an ImagePageInfo.
// The order of the virtual operations is the order of their slots.
#pragma once

#include "frame/AlgorithmTypes.h"
#include "frame/ImagePageInfo.h"

class AlgImagePaging : public AlgorithmTypes {
 public:
  virtual ~AlgImagePaging() = default;
  virtual int Program(ImagePageInfo& info) = 0;
  virtual int Verify(ImagePageInfo& info) = 0;
  virtual int VerifySecProt() = 0;
  virtual int Read(ImagePageInfo& info) = 0;
  // Stores null through `out` when given; true for ALG_SUPPORT_IMAGE_PAGING only.
  virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
  }
};
