// Imx28BootPages: the i.MX28 boot ROM's page code and the boot-structure fields that the i.MX28
// table scheme builds and checks.
//
// Page code (BCH-8): the binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting 8
// bits per chunk, D = 104 parity bits, in a 2,112-byte page of 10 metadata bytes and four chunks
// of 512 data and 13 parity bytes:
//
//   page bytes 0 .. 9                  metadata (part of chunk 0's message)
//   10 + 525k .. 521 + 525k            data of chunk k, k = 0..3
//   522 + 525k .. 534 + 525k           the 13 parity bytes of chunk k
//   2110 .. 2111                       not touched
//
// A chunk's message is its bytes in order, each from bit 0 to bit 7, the first bit the highest
// power; parity byte j holds r(96 - 8j) in bit 7 down to r(103 - 8j) in bit 0 (the shared BCH
// library's LSB-first layout).
//
// FCB parity: a Hamming (13,8) byte per FCB byte (bits 5 to 7 clear). Checksum: the ones'
// complement of the 32-bit sum of the bytes, least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imx28 {

constexpr std::size_t META_BYTES = 10;
constexpr std::size_t CHUNK_DATA_BYTES = 512;
constexpr std::size_t CHUNK_PARITY_BYTES = 13;
constexpr std::size_t CHUNK_BYTES = CHUNK_DATA_BYTES + CHUNK_PARITY_BYTES;  // 525
constexpr std::size_t CHUNKS = 4;
// Bytes the four chunks and the metadata span: 2,110.
constexpr std::size_t PAGE_CODE_BYTES = META_BYTES + CHUNKS * CHUNK_BYTES;

// Page byte of chunk k's data and of its parity.
constexpr std::size_t ChunkDataOffset(std::size_t k) { return META_BYTES + k * CHUNK_BYTES; }
constexpr std::size_t ChunkParityOffset(std::size_t k) { return ChunkDataOffset(k) + CHUNK_DATA_BYTES; }

// The 13 parity bytes of `bytes` message bytes.
void Bch8Parity(const std::uint8_t* message, std::size_t bytes, std::uint8_t parity[CHUNK_PARITY_BYTES]);
// Chunk k's parity over the page (chunk 0: the metadata and its data, 522 bytes; the others
// their 512 data bytes), written to its parity bytes. page holds PAGE_CODE_BYTES bytes at least.
void ChunkParityWrite(std::uint8_t* page, std::size_t k);
// All four chunks.
void PageParityWrite(std::uint8_t* page);

// The FCB parity byte of data byte d.
std::uint8_t FcbParity(std::uint8_t d);

// out[0..3] = ~(sum of the count bytes at page + pos), least significant byte first.
void CheckSum(const std::uint8_t* page, std::uint8_t out[4], std::size_t pos, std::size_t count);

// ---------------------------------------------------------------------------------------------
// FCB page check (page 0 of block 0 of the image): bytes 12 .. 15 the CheckSum of bytes
// 16 .. 523, bytes 12 .. 523 the 512 FCB bytes, byte 524 + i the FCB parity of byte 12 + i.

constexpr std::size_t FCB_PAGE_BYTES = 1036;  // the bytes the check reads

enum FCB_RESULT_E {
  FCB_OK = 0,
  FCB_CHECKSUM_MISS = 1,  // not an FCB page as far as the check goes
  FCB_PARITY_MISS = 2,    // the checksum matched, a parity byte did not
};

struct FcbCheckResult {
  FCB_RESULT_E result = FCB_OK;
  std::uint8_t checksum[4] = {};  // the recomputed checksum
  std::size_t at = 0;             // FCB_PARITY_MISS: the first FCB byte index whose parity differs
  std::uint8_t stored = 0;        // its stored and computed parity bytes
  std::uint8_t computed = 0;
};

// page holds FCB_PAGE_BYTES bytes at least.
FcbCheckResult FcbCheck(const std::uint8_t* page);

// ---------------------------------------------------------------------------------------------
// DBBT pages (the boot ROM's discovered-bad-block table), in the page code's layout. The byte
// pairs of a 16-bit bus are the caller's.
//
// Header page, built on the image's template page:
//   0 .. 9 template; 10 .. 13 CheckSum of bytes 14 .. 521; 14 .. 17 "DBBT" (the template's);
//   18 .. 21 template; 22 .. 25 count; 26 .. 29 pages = 4 count / 2048 + 1; the rest template;
//   then the parity of the four chunks. Numbers are 32 bits, least significant byte first.
// Table page: 00 with bytes 1 .. 9 FF, byte main_bytes FF, count at 14 .. 17, block i of the
//   list at 18 + 4i, then the parity of the four chunks.

constexpr std::uint8_t DBBT_SIGNATURE[4] = {0x44, 0x42, 0x42, 0x54};  // "DBBT"

enum DBBT_RESULT_E {
  DBBT_OK = 0,
  DBBT_NO_SIGNATURE = 1,  // the template lacks "DBBT" at 14 .. 17
  DBBT_SELF_TEST = 2,     // chunk 3's parity is not that of a chunk of 00 with FF at page byte 2048
};

// The entries of an ascending list of `listed` blocks at or below last_block; last_block 0:
// all of them.
std::uint32_t DbbtCount(const std::uint32_t* blocks, std::uint32_t listed, std::uint32_t last_block);

// The header page from the template (both page_bytes bytes, at least PAGE_CODE_BYTES). On
// DBBT_NO_SIGNATURE the page holds the template copy only.
DBBT_RESULT_E DbbtHeaderBuild(std::uint8_t* page, const std::uint8_t* tmpl, std::size_t page_bytes,
                              std::uint32_t count);

// The table page (page_bytes bytes, at least PAGE_CODE_BYTES; main_bytes below page_bytes) of
// the first `count` blocks; entries that would pass the page's end are left out.
void DbbtTableBuild(std::uint8_t* page, std::size_t page_bytes, std::size_t main_bytes, const std::uint32_t* blocks,
                    std::uint32_t count);

}  // namespace imx28
