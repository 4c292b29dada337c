/*
 * Builds page images, either from a file or from a generated pattern. LoadImage reads the whole
 * file and hands the bytes to ImageFromBytes, which checks them and pads them to whole blocks.
 * GenerateImage returns raw, unpadded bytes.
 */
#include "image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace nandjob {

Image ImageFromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
  if (bytes.empty()) throw ImageError("image " + name + " is empty");
  if (bytes.size() % kImagePageBytes != 0) {
    throw ImageError("image " + name + " holds " + std::to_string(bytes.size()) +
                     " bytes, not a whole number of 2112-byte pages (" +
                     std::to_string(bytes.size() / kImagePageBytes) + " pages and " +
                     std::to_string(bytes.size() % kImagePageBytes) + " bytes)");
  }
  // Image offsets are 32-bit on the host interface.
  const std::uint64_t blocks = (bytes.size() + kImageBlockBytes - 1) / kImageBlockBytes;
  // The limit applies to the padded size, so 31,775 blocks (4,294,963,200 bytes) is the largest
  // image accepted.
  if (blocks * kImageBlockBytes > 0xFFFFFFFFull)
    throw ImageError("image " + name + " holds " + std::to_string(bytes.size()) + " bytes, more than the host's 4 GiB");
  Image img;
  // Taken before the move empties `bytes`; PaddedPages() needs the unpadded size.
  img.file_bytes = bytes.size();
  img.bytes = std::move(bytes);
  // 65 pages (137,280 bytes) grow to 2 blocks (270,336 bytes), which makes 63 padded pages.
  img.bytes.resize(static_cast<std::size_t>(blocks * kImageBlockBytes), 0xFF);
  return img;
}

Image LoadImage(const std::string& path) {
  // A folder opens as a stream of no end: its "size" would be the largest offset.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw ImageError("image " + path + " is a folder, not a file");
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) throw ImageError("cannot open image " + path + ": " + std::strerror(errno));
  // The stream was opened at its end, so the position is the size.
  const std::streamoff size = f.tellg();
  if (size < 0) throw ImageError("cannot read image " + path);
  if (static_cast<std::uint64_t>(size) > 0xFFFFFFFFull)
    throw ImageError("image " + path + " holds " + std::to_string(size) + " bytes, more than the host's 4 GiB");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  f.seekg(0);
  // An empty file skips the read and is refused by ImageFromBytes.
  if (size > 0 && !f.read(reinterpret_cast<char*>(bytes.data()), size)) throw ImageError("cannot read image " + path);
  return ImageFromBytes(std::move(bytes), path);
}

std::vector<std::uint8_t> GenerateImage(std::uint32_t pages, std::uint32_t seed) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pages) * kImagePageBytes);
  for (std::uint32_t g = 0; g < pages; ++g) {
    std::uint8_t* p = out.data() + static_cast<std::size_t>(g) * kImagePageBytes;
    const std::uint32_t block = g / kImagePagesPerBlock;
    const std::uint32_t page = g % kImagePagesPerBlock;
    const std::uint32_t phase = g * 13u + seed * 101u;
    for (std::uint32_t i = 0; i < kImagePageBytes; ++i) p[i] = static_cast<std::uint8_t>(i * 7u + phase);
    // The page number overwrites the pattern's start: page 70 of the image begins 0, 1, 6.
    p[0] = static_cast<std::uint8_t>(block >> 8);
    p[1] = static_cast<std::uint8_t>(block);
    p[2] = static_cast<std::uint8_t>(page);
    p[3] = static_cast<std::uint8_t>(seed);
    // The pattern alone would put 0x00 here for page 0 with seed 0.
    if (page < 2) p[kImageMainBytes] = 0xFF;  // no bad-block mark in the image
  }
  return out;
}

}  // namespace nandjob
