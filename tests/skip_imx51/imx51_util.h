// Helpers of the i.MX51 scheme tests: the controller's BCH bit order undone into a code
// polynomial for the test decoder, little-endian words, sparse image files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bbm/ecc/BinaryBch.h"
#include "ecc/ecc_decoders.h"

namespace imx51test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Le32(const unsigned char* p, std::size_t off) {
  return p[off] | std::uint32_t{p[off + 1]} << 8 | std::uint32_t{p[off + 2]} << 16 | std::uint32_t{p[off + 3]} << 24;
}
inline void PutLe32(unsigned char* p, std::size_t off, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[off + k] = static_cast<unsigned char>(v >> (8 * k));
}

// The controller's streams: 16-bit little-endian units, bit 15 first, every bit inverted; the
// first message bit is the highest power, the parity runs from x^(D-1) down.
inline std::vector<std::uint8_t> InvertedStream(const std::uint8_t* d, std::size_t bytes) {
  auto s = ecc_test::StreamBits(d, bytes, ecc_test::BitOrder::kHalfwordMsbFirst);
  for (auto& b : s) b ^= 1;
  return s;
}

// The code polynomial of a sector as stored: message bytes and parity bytes.
inline ecc_test::BitPoly SectorPoly(const std::uint8_t* msg, std::size_t msg_bytes, const std::uint8_t* parity,
                                    std::size_t parity_bytes, int d) {
  auto p = InvertedStream(parity, parity_bytes);
  p.resize(static_cast<std::size_t>(d));
  return ecc_test::CodePoly(InvertedStream(msg, msg_bytes), p, static_cast<std::size_t>(d), true);
}

// True when the stored sector decodes without an error under the t-error decoder.
inline bool SectorClean(const std::uint8_t* msg, std::size_t msg_bytes, const std::uint8_t* parity,
                        std::size_t parity_bytes, int t) {
  ecc_test::BitPoly c = SectorPoly(msg, msg_bytes, parity, parity_bytes, 13 * t);
  return ecc_test::BchDecoder(13, BCH_POLY_GF13, t).Decode(c) == 0;
}

// A file holding `chunks` (offset, bytes), sparse elsewhere, `size` bytes long.
inline std::string ImageFile(const std::string& tag, const std::vector<std::pair<std::uint64_t, Bytes>>& chunks,
                             std::uint64_t size) {
  static int serial = 0;
  const std::string path = testing::TempDir() + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial) +
                           ".bin";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (const auto& [at, bytes] : chunks) {
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  f.seekp(static_cast<std::streamoff>(size - 1));
  f.put('\0');
  return path;
}

}  // namespace imx51test
