// The user's image as the host hands it to the module: pages of 2,112 bytes (2,048 data bytes
// then 64 spare bytes) in order, a whole number of 64-page blocks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nandjob {

inline constexpr std::uint32_t kImagePageBytes = 2112;
inline constexpr std::uint32_t kImageMainBytes = 2048;
inline constexpr std::uint32_t kImagePagesPerBlock = 64;
inline constexpr std::uint32_t kImageBlockBytes = kImagePageBytes * kImagePagesPerBlock;  // 135,168
inline constexpr std::uint32_t kDeviceBlocks = 1024;

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Image {
  std::vector<std::uint8_t> bytes;  // padded to whole blocks
  std::uint64_t file_bytes = 0;     // as the file held them
  std::uint32_t Blocks() const { return static_cast<std::uint32_t>(bytes.size() / kImageBlockBytes); }
  std::uint32_t PaddedPages() const {
    return static_cast<std::uint32_t>((bytes.size() - file_bytes) / kImagePageBytes);
  }
};

// Makes the raw bytes an image: refuses an empty image and one that is not a whole number of
// pages, and pads a partial last block with erased (0xFF) pages. `name` names it in messages.
Image ImageFromBytes(std::vector<std::uint8_t> bytes, const std::string& name);
// Reads an image file (ImageError when it can't be read or is refused as above).
Image LoadImage(const std::string& path);

// A generated image of `blocks` blocks (`pages` pages in all when given, else whole blocks):
// every page distinct, led by its block and page numbers, and spare byte 0 of pages 0 and 1 of
// every block erased (0xFF), so that the image carries no bad-block mark.
std::vector<std::uint8_t> GenerateImage(std::uint32_t pages, std::uint32_t seed = 0);

}  // namespace nandjob
