// BBMgrDatalight_v33: "Datalight FlashFX Pro 3.3". Every image block goes to its own block
// number; a bad block is replaced per socket by a block of the reserved area, the top R = Mx + 2
// blocks of the device (Mx = 24 per 1,024 blocks, or "BB: max allowed"). Two good reserved
// blocks per socket are header blocks; one of them receives the "dBBM5.00" header, which names
// the reserved area and the other header block and maps every used reserved block.
//
// Header, HS = 48 + 4 x R bytes, values little-endian:
//   0   8   "dBBM5.00"                   24  4   first reserved block, D - R
//   8   4   serial number                28  4   R
//   12  4   12                           32  4   1
//   16  2   pages per block              36  4   the other header block (low 24 bits)
//   18  1   log2 of the main bytes       40  4   0
//   19  1   0                            44  4   CRC-32 (zlib) of bytes 0..HS-1, taken with 44-47 zero
//   20  2   R, 22 2 zero                 44+4k   entry k for block D - k (k = 1..R)
// Entries: FFFFFFFF free, B a block this reserved block replaces (or a bad reserved block's own
// number), 10000000 | block for the two header blocks. On a 16-bit bus the bytes of every
// 16-bit unit are exchanged. Page p of the programmed header block carries header bytes
// p x main .. (p + 1) x main - 1 in its main area, the image page's spare bytes after them.
//
// FlashFx33Layout holds the members and operations of the layout; BBMgrDatalight_v33 (and the
// BCM5892 variant derived from it) and the FlashFX Tera scheme share it, each stating the
// differences in its Variant: the default reserve, which logical block carries the header,
// where the upper header block's search starts and which header block is programmed. The
// functions of namespace flashfx33 know lists, buffers and values only.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace flashfx33 {

inline constexpr std::uint32_t kEntryFree = 0xFFFFFFFF;
inline constexpr std::uint32_t kHeaderBlockFlag = 0x10000000;
inline constexpr std::uint32_t kBlockMask = 0x0FFFFFFF;
inline constexpr std::uint32_t kCrcOffset = 44;
inline constexpr std::uint32_t kFixedBytes = 48;

// HS for a reserve of `reserved` blocks.
std::uint32_t HeaderSize(std::uint32_t reserved);

// The smallest n >= 1 with 2^n >= main_bytes.
std::uint32_t MainBytesLog2(std::uint32_t main_bytes);

// The header's values besides its entries.
struct HeaderValues {
  std::uint32_t serial;
  std::uint32_t pages_per_blk;
  std::uint32_t main_bytes;
  std::uint32_t dev_blocks;
  std::uint32_t reserved;     // R
  std::uint32_t named_block;  // the header block written at offset 36
};

// Writes the HS header bytes of a socket into `buf` (HS bytes, HS = HeaderSize(v.reserved)):
// fixed fields, the entries of the n listed blocks (entry D - bad_blk_aux = bad_blk_num), the
// two header blocks (lower, then upper) and the CRC. Entries whose block lies outside the
// reserved area are not written. The byte order of the bus is left to the caller.
void HeaderWrite(unsigned char* buf, const HeaderValues& v, const BadBlockMgr::BadBlkTable* list, std::uint32_t n,
                 std::uint32_t lower, std::uint32_t upper);

// The header-block search over a socket's list: from `start`, pass by pass, each listed block
// equal to the candidate lowers it by one, until a pass finds no match (found) or a pass with
// matches leaves the candidate below `fail_below` (not found; block is where it got to).
struct SearchResult {
  std::int64_t block;
  bool found;
};
SearchResult HeaderBlockSearch(const BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::int64_t start,
                               std::int64_t fail_below);

// The first candidate of the upper header block: D - 1, or (highest_from_list) D - 2 when the
// socket's highest listed block is D - 1 and D - 3 when it is D - 2.
std::int64_t UpperSearchStart(const BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                              bool highest_from_list);

// The replacement walk: a listed block above D - Mx keeps itself in bad_blk_aux; every other
// block, in list order, gets the next candidate below the previous one (from D down), passing
// over the two header blocks and every listed block. False when the candidates ran out below
// block 0: the blocks left keep their own number.
bool ReplacementsAssign(BadBlockMgr::BadBlkTable* list, std::uint32_t n, std::uint32_t dev_blocks,
                        std::uint32_t max_bad, std::uint32_t upper, std::uint32_t lower);

// Header-page spare bytes of the BCM5892 and FlashFX Tera targets (spare = the page's spare
// area of spare_bytes bytes, main = its main area; writes past the spare are dropped):
// NANDCalcSwEcc of each 512-byte sector j, its three stored bytes at ecc_from + 3j.
void SectorEccsWrite(const unsigned char* main, std::uint32_t main_bytes, unsigned char* spare,
                     std::uint32_t spare_bytes, std::uint32_t ecc_from);
// `count` bytes of `bytes` from spare offset `at`.
void SpareBytesWrite(unsigned char* spare, std::uint32_t spare_bytes, std::uint32_t at, const unsigned char* bytes,
                     std::uint32_t count);
// The BCM5892 tag ECC: NANDCalcSwEcc over the first `tag_len` spare bytes followed by 0xFF up
// to 512 bytes, its two stored bytes at `at`.
void TagEccWrite(unsigned char* spare, std::uint32_t spare_bytes, std::uint32_t tag_len, std::uint32_t at);

}  // namespace flashfx33

class FlashFx33Layout : public BadBlockMgr {
 public:
  ~FlashFx33Layout() override;

  void Initialize() override;
  // Logical H to each socket's programmed header block, every other block to its own number or
  // the socket's replacement.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override;  // m_img_blocks
  std::uint32_t NumBlocksReadGet() override;
  // The image page; the header pages of block H per socket with the main area from the
  // socket's header buffer.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, the header blocks and replacements of every socket, then the headers.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override;
  // Slot 44: the header of every socket into its header buffer. 0, or 15 after a raise.
  virtual int BMPBufferGenerate();

  // ---- members, in the layout's order ----
  std::uint32_t m_hdr_size;                            // HS
  unsigned char* m_hdr_buf[MAX_SOCKET_NUM];            // per socket HS + page bytes (free store)
  unsigned char* m_page_buf[MAX_SOCKET_NUM];           // per socket one page image (free store)
  std::uint32_t m_ReservedAreaBlocks;                  // R = Mx + 2
  std::uint32_t m_serial;                              // "Serial Number"
  std::uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM];      // per socket the lower header block
  std::uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // per socket the upper header block

 protected:
  // What the schemes of the layout differ in.
  struct Variant {
    const char* file;              // file name text of the layout's raises
    std::uint32_t mx_per_1024;     // default Mx per 1,024 device blocks
    std::uint32_t h_from_end;      // H = m_img_blocks - h_from_end
    bool upper_from_highest_bad;   // the upper search starts below a bad top block
    bool program_upper;            // the upper header block carries the header, the lower is named
  };

  FlashFx33Layout(BBM_CTOR_PARAMS, const Variant& variant);

  // Keys a scheme reads after "Serial Number", before its debug line.
  virtual void KeysAfterSerialRead() {}

  std::uint32_t HeaderLogical() const { return m_img_blocks - m_variant.h_from_end; }
  std::uint32_t ProgrammedHeaderBlock(int socket) const;
  std::uint32_t NamedHeaderBlock(int socket) const;
  // True for the pages of block H that carry header bytes (0 .. HS / main).
  bool HeaderPageIs(std::uint32_t block, std::uint32_t page) const;
  Variant m_variant;

 private:
  std::uint32_t m_hdr_buf_bytes;  // size of each header buffer, for a second Initialize
  // The header blocks and replacements of socket s. True when the host answered a failure with 0.
  bool SocketLayoutChoose(int socket);
};

class BBMgrDatalight_v33 : public FlashFx33Layout {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_Datalight_v33";

  explicit BBMgrDatalight_v33(BBM_CTOR_PARAMS);
  ~BBMgrDatalight_v33() override;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgrDatalight_v33, p); }
};
