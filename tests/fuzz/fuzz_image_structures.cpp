// Fuzz target: a structure a scheme parses from the image. The input's data go to the image's
// first blocks and to the blocks the DPS boot schemes read (four before the device's end); the
// scheme is built, powered up and asked for the pages of those blocks.
//
// FUZZ_SCHEMES names the schemes of the target (a compile definition): the DPS boot structure,
// the boot and special pages, or the image's bad-block marks and stored ECC.
#include "scheme_fuzz.h"

namespace {

const std::vector<long> kSchemes = {FUZZ_SCHEMES};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  long id = 0;
  if (!fuzz::Pick(data, size, kSchemes, id)) return 0;
  const bench::SocketBadBlocks bad = fuzz::BadBlocksOf(data);
  const std::uint8_t* body = data + fuzz::kHeader;
  const std::size_t n = size - fuzz::kHeader;

  const std::size_t block_bytes = fuzz::kBlockBytes;
  // Erased but for the data; only the places the last input wrote are erased again.
  static std::vector<std::uint8_t> image(block_bytes * fuzz::kBlocks, 0xFF);
  static std::size_t written = 0;
  std::memset(image.data(), 0xFF, written);
  std::memset(image.data() + (fuzz::kBlocks - 4) * block_bytes, 0xFF, written);
  // The same data at block 0 and at block D - 4, at most two blocks each.
  const std::size_t take = n < 2 * block_bytes ? n : 2 * block_bytes;
  std::memcpy(image.data(), body, take);
  std::memcpy(image.data() + (fuzz::kBlocks - 4) * block_bytes, body, take);
  written = take;
  // The second block of each pair holds data only when the input fills more than one block.
  static_assert(fuzz::kBlockBytes == fuzz::kPagesPerBlock * fuzz::kPageBytes);
  fuzz::DriveImage(id, bad, image, {0, 1, fuzz::kBlocks - 4, fuzz::kBlocks - 3},
                   fuzz::PagesToAsk(take > block_bytes ? block_bytes : take));
  return 0;
}
