// Imx28BootPages: the boot ROM's BCH-8 page code on the shared BCH library, the FCB parity and
// the checksum.
#include "bbm/table/Imx28BootPages.h"

#include "bbm/ecc/BinaryBch.h"

#include <cstring>

namespace imx28 {

void Bch8Parity(const std::uint8_t* message, std::size_t bytes, std::uint8_t parity[CHUNK_PARITY_BYTES]) {
  // Over GF(2^13) a codeword has at most 8,191 bits, 104 of them parity. Chunk 0's 522 message
  // bytes are 4,176 bits, so a shortened code carries them.
  BchCodeGet(13, BCH_POLY_GF13, 8).Encode(message, bytes, parity, BCH_LAYOUT_LSB_FIRST);
}

void ChunkParityWrite(std::uint8_t* page, std::size_t k) {
  // Chunk 0 starts at byte 0 rather than at ChunkDataOffset(0) = 10, which brings the metadata
  // under its parity. Chunk 1 covers bytes 535 to 1046 and stores its parity from 1047.
  const std::size_t from = k == 0 ? 0 : ChunkDataOffset(k);
  const std::size_t bytes = k == 0 ? META_BYTES + CHUNK_DATA_BYTES : CHUNK_DATA_BYTES;
  Bch8Parity(page + from, bytes, page + ChunkParityOffset(k));
}

void PageParityWrite(std::uint8_t* page) {
  for (std::size_t k = 0; k < CHUNKS; ++k) ChunkParityWrite(page, k);
}

std::uint8_t FcbParity(std::uint8_t d) {
  // Data bits of each parity bit, bit 0 first.
  static constexpr std::uint8_t kMasks[5] = {
      0x6C,  // 6 5 3 2
      0xB6,  // 7 5 4 2 1
      0xE3,  // 7 6 5 1 0
      0x99,  // 7 4 3 0
      0x5F,  // 6 4 3 2 1 0
  };
  std::uint8_t p = 0;
  // Parity bit b is the XOR of the data bits its mask selects. For d = 0x01 only masks 2, 3 and 4
  // contain bit 0, so p = 0x1C.
  for (int b = 0; b < 5; ++b) p = static_cast<std::uint8_t>(p | (__builtin_parity(d & kMasks[b]) << b));
  return p;
}

void CheckSum(const std::uint8_t* page, std::uint8_t out[4], std::size_t pos, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += page[pos + i];
  sum = ~sum;
  for (int b = 0; b < 4; ++b) out[b] = static_cast<std::uint8_t>(sum >> (8 * b));
}

namespace {

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// Chunk 3's parity of a chunk of 00 with FF at page byte 2048, bytes 0 to 2 and 10 to 12.
constexpr std::uint8_t kSelfTestHead[3] = {0x92, 0x2A, 0xBD};
constexpr std::uint8_t kSelfTestTail[3] = {0x22, 0x28, 0x92};

}  // namespace

FcbCheckResult FcbCheck(const std::uint8_t* page) {
  FcbCheckResult r;
  CheckSum(page, r.checksum, 16, 508);
  if (std::memcmp(r.checksum, page + 12, 4) != 0) {
    r.result = FCB_CHECKSUM_MISS;
    return r;
  }
  // The walk starts at byte 12, so the stored checksum bytes are under parity too. Its last pair
  // is byte 523 with parity byte 1035.
  for (std::size_t i = 0; i < 512; ++i) {
    const std::uint8_t computed = FcbParity(page[12 + i]);
    if (computed == page[524 + i]) continue;
    r.result = FCB_PARITY_MISS;
    r.at = i;
    r.stored = page[524 + i];
    r.computed = computed;
    return r;
  }
  return r;
}

std::uint32_t DbbtCount(const std::uint32_t* blocks, std::uint32_t listed, std::uint32_t last_block) {
  if (last_block == 0) return listed;
  // Counting stops at the first block above last_block, so the list must ascend.
  std::uint32_t count = 0;
  while (count < listed && blocks[count] <= last_block) ++count;
  return count;
}

DBBT_RESULT_E DbbtHeaderBuild(std::uint8_t* page, const std::uint8_t* tmpl, std::size_t page_bytes,
                              std::uint32_t count) {
  std::memcpy(page, tmpl, page_bytes);
  if (std::memcmp(page + 14, DBBT_SIGNATURE, sizeof DBBT_SIGNATURE) != 0) return DBBT_NO_SIGNATURE;
  PutLe32(page + 22, count);
  // 511 entries give 2044 / 2048 + 1 = 1 page and 512 give 2. The 64-bit product cannot wrap for a
  // large count.
  PutLe32(page + 26, static_cast<std::uint32_t>((std::uint64_t{4} * count) / 2048 + 1));
  // The checksum covers the count and page fields just written, and chunk 0's parity covers the
  // checksum, so these steps must stay in this order.
  CheckSum(page, page + 10, 14, 508);
  PageParityWrite(page);
  const std::uint8_t* p3 = page + ChunkParityOffset(3);
  if (std::memcmp(p3, kSelfTestHead, 3) != 0 || std::memcmp(p3 + 10, kSelfTestTail, 3) != 0) return DBBT_SELF_TEST;
  return DBBT_OK;
}

void DbbtTableBuild(std::uint8_t* page, std::size_t page_bytes, std::size_t main_bytes, const std::uint32_t* blocks,
                    std::uint32_t count) {
  std::memset(page, 0x00, page_bytes);
  std::memset(page + 1, 0xFF, 9);
  // With 2,048 main bytes this byte lies in chunk 3, so it must be set before the parity is
  // computed.
  if (main_bytes < page_bytes) page[main_bytes] = 0xFF;
  PutLe32(page + 14, count);
  for (std::uint32_t i = 0; i < count && 22 + std::size_t{4} * i <= page_bytes; ++i)
    PutLe32(page + 18 + 4 * std::size_t{i}, blocks[i]);
  PageParityWrite(page);
}

}  // namespace imx28
