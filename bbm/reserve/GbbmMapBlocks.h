// GbbmMapBlocks: the GBBM family base. The image goes from the UBA start upwards; every bad
// block of the user area is replaced by a block of the reserved block area (RBA) at the end of
// the device, and management blocks at the RBA's edges record the replacements for the
// target's boot code and flash driver. The host sees the image's blocks followed by the
// management blocks as extra logical blocks.
//
//   UBA start .. unlocked start - 1   locked area    replaced from the RBA's top downwards
//   unlocked start .. RBA start - 1   unlocked area  replaced from the RBA's start upwards
//   RBA start .. device end           management blocks and replacement blocks
//
// Block plan of the three-block layout, per socket (logical block L = image blocks + e):
//   e 0  UPCB 1      first good block at or above the RBA start
//   e 1  UPCB 2      the next good block
//   e 2  LPCB block  the last good block of the device
// Schemes with more management blocks override MgmtBlockCount, the walk counts and MgmtBlk.
//
// PCB page (main area, little-endian; bytes 20 to the main area's end 0xFF):
//   0  8 bytes "ULOCKPCH" or "LOCKPCHD"   8  1 (16 bits)   10  a block (low 16 bits)   12  8 x 00
// Block-map page, one 512-byte sector (the rest of the main area 0xFF):
//   0  FE FC 01 00; then per entry: 16-bit bad block, 16-bit replacement - RBA start
//
// Page images are kept per socket and by kind (the spare writers' numbering):
//   0 ULOCKPCH   1 (partition table of the XSR schemes)   2 LOCKPCHD
//   3 unlocked-area map   4 locked-area map   5, 6 further pages of later schemes
// On a 16-bit bus with the host's byte-order option 8 clear, each finished page image is
// swapped pair by pair over its whole length.
//
// Partition-table page of the XSR targets (main area, little-endian; 0xFF or 0x00 after the
// records, as the layout says):
//   0  8-byte signature   8  version (32 bits)   12  record count (32 bits)
//   16 + 16i  record i: ID, Attribute, Start, Length (32 bits each); 31 records end at byte 511
//
// Management pages are assembled from the page images by per-geometry tables: on 512-word
// pages one page image (or the shared 0xFF page, or the image's own page) per page; on large
// pages four 512-byte sectors at bytes 0, 512, 1,024, 1,536 and four 16-byte spare pieces at
// 2,048, 2,064, 2,080, 2,096, built in the socket's build buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class GbbmMapBlocks : public BadBlockMgr {
 public:
  static constexpr int PAGE_KINDS = 7;          // page-image kinds the family uses
  static constexpr int MGMT_BLOCKS_MAX = 6;     // management blocks of the largest layout
  static constexpr std::uint32_t SECTOR_BYTES = 512;
  static constexpr std::uint32_t PIECE_BYTES = 16;
  static constexpr std::uint32_t LARGE_MAIN_BYTES = 2048;  // page of the large-page tables
  static constexpr std::uint32_t LARGE_SPARE_BYTES = 64;
  static constexpr std::uint32_t MAP_ENTRIES_PER_SECTOR = 127;

  enum PAGE_KIND_E {
    KIND_ULOCKPCH = 0,
    KIND_PARTITION = 1,
    KIND_LOCKPCHD = 2,
    KIND_UNLOCKED_MAP = 3,
    KIND_LOCKED_MAP = 4,
  };

  static constexpr const char* m_spec_func_unlocked_start = "Unlocked area: Start block";

  // Partition entries of the XSR partition-table page.
  static constexpr int PART_ENTRIES_MAX = 31;
  static constexpr const char* m_spec_func_part_count = "NumOfPartEntry";
  // Entry N's keys at index N - 1: "Partition N ID", "... Attribute", "... Start", "... Length".
  static const char* const m_part_id_keys[PART_ENTRIES_MAX];
  static const char* const m_part_attribute_keys[PART_ENTRIES_MAX];
  static const char* const m_part_start_keys[PART_ENTRIES_MAX];
  static const char* const m_part_length_keys[PART_ENTRIES_MAX];
  struct PartRecord {
    std::uint32_t id, attribute, start, length;
  };

  GbbmMapBlocks(BBM_CTOR_PARAMS, const char* file_name);
  ~GbbmMapBlocks() override;

  // ---- BadBlockMgr operations ----
  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_ImageBlkCount + MgmtBlockCount(); }
  std::uint32_t NumBlocksReadGet() override { return m_ImageBlkCount; }
  std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page) override;
  std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page) override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}

  // ---- the family's own slots ----
  // Replacements and management blocks of every socket, then the page images. Both answer 1
  // when the host answered a socket report with 0, else 0.
  virtual int PCBBufferGenerate();
  virtual int CalculateReplacementBlks();
  // Spare values of a page image of `kind` on 512-word and on large pages.
  virtual void SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char kind);
  virtual void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char kind);

  static std::uint32_t SwapEndian(std::uint32_t value);
  // Exchanges the two bytes of every whole pair of the first `length` bytes.
  static void SwapEndianBuff(unsigned char* buffer, std::uint32_t length);

  // Socket d's management block e (0 .. MgmtBlockCount() - 1), as translated.
  std::uint32_t MgmtBlockGet(unsigned e, int d) { return MgmtBlk(e, d); }
  // Read access to socket d's page image of `kind` (null where the scheme keeps none).
  const unsigned char* PageImageGet(int kind, int d) const { return m_page_img[kind][d]; }

  // ---- data ----
  std::uint32_t m_usRBAStartNo = 0;
  std::uint32_t m_usRBABlkAmount = 0;
  std::uint32_t m_usUBAStartNo = 0;
  std::uint32_t m_ImageBlkCount = 0;
  std::uint32_t m_UnlockedAreaStartBlk = 0;
  std::uint32_t m_LPCB_blk[MAX_SOCKET_NUM] = {};
  std::uint32_t m_UPCB_blk[2][MAX_SOCKET_NUM] = {};
  std::uint32_t m_page_img_bytes = 0;

  // Partition entries as read (index N - 1 for entry N) and the records the page carries.
  std::uint32_t m_part_entry_count = 0;
  std::uint32_t m_dwDevicePartitionID[PART_ENTRIES_MAX] = {};
  std::uint32_t m_dwDevicePartitionAttribute[PART_ENTRIES_MAX] = {};
  std::uint32_t m_dwDevicePartitionStart[PART_ENTRIES_MAX] = {};
  std::uint32_t m_dwDevicePartitionLength[PART_ENTRIES_MAX] = {};
  std::uint8_t m_partition_num = 0;              // records of the page, at most 31
  PartRecord* m_part_records = nullptr;          // PART_ENTRIES_MAX records, free store

  // Reads "NumOfPartEntry" and, for N = 1 to that count, entry N's ID, Attribute, Start and
  // Length (all required); a count above 31 is refused before any entry key is read.
  void InitializePartInfo();
  // Reads entries N = 1 to 31 until the first key that is not set: the host's raise for it is
  // caught, the count (complete entries) and the last complete entry are logged, and reading
  // stops; the values read for the stopped entry stay. Answers the count (31: none missing).
  // `entry_line`: a debug line per complete entry.
  std::uint32_t PartInfoReadGuarded(bool entry_line);
  // The XSR record count: 1 plus the complete entries with a Start other than 0, at most 31.
  void PartitionNumFromStarts();

 protected:
  // ---- extension points of the family's layouts ----
  virtual std::uint32_t MgmtBlockCount() const { return 3; }
  // Management blocks found upwards from the RBA start and downwards from the device end;
  // logical order: the upward ones, then the downward ones.
  virtual unsigned MgmtBlocksUp() const { return 2; }
  virtual unsigned MgmtBlocksDown() const { return 1; }
  virtual std::uint32_t& MgmtBlk(unsigned e, int d);
  // Called per socket once its management blocks and replacements are set.
  virtual void AssignmentDone(int /*d*/) {}
  // Listed blocks below this one get no replacement (a boot area of its own).
  virtual std::uint32_t ReplacedFrom() const { return 0; }
  // Keys read before the common ones, after the UBA line and after the unlocked-area line.
  virtual void KeysFirstRead() {}
  virtual void KeysAfterUbaRead() {}
  virtual void KeysAfterUnlockedRead() {}
  // The page images and buffers, allocated once and filled with 0xFF.
  virtual void PageImagesAlloc();
  // Puts the management blocks into the host's selections and applies them.
  virtual void MgmtBlocksSelect();
  // Whether the management pages of this geometry are built by the large-page table.
  virtual bool UsesLargePageTable() const { return m_page_size == 1024; }
  // Spare of a 512-word page image on a 16-bit bus (default: all 0xFF).
  virtual void SpareValues512x16(unsigned char* page, unsigned char* spare, unsigned char kind);
  // Largest kind SetSpareAreaValuesLargeDW accepts.
  virtual unsigned SpecialKindMax() const { return 4; }
  // A page of management block e; the range checks are done.
  virtual void MgmtPageGet(std::uint32_t e, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                           ImagePageInfo& info) = 0;
  // The image's page that a built page of management block e starts from.
  virtual const unsigned char* ImagePageFetch(std::uint32_t e, std::uint32_t page, ImagePageInfo& info);

  // ---- shared pieces of the layouts ----
  // Refuses the geometries whose pages the layout cannot hold.
  void GeometryCheck();
  // Reads the keys, sets the bad-block maximum from the RBA size less the management blocks
  // (raising 553 when the RBA is smaller), checks the geometry, allocates the page images and
  // reads the RBA start and size again. `rba_size`: the size of the first read. False after a raise.
  bool ReserveAreaSet(std::uint32_t& rba_size);
  void PlanCheck();
  bool Listed(int d, std::uint32_t block) const;
  // Reports socket d failed with `line` in the event log; true when the host answered 0.
  bool SocketFail(int d, const char* line);
  void PcbPageWrite(unsigned char* img, const char* signature, std::uint32_t block) const;
  // One map sector of the socket's entries with lower <= bad block < upper, from the
  // `skip`-th on, at most MAP_ENTRIES_PER_SECTOR.
  void MapSectorWrite(unsigned char* sector, int d, std::uint32_t lower, std::uint32_t upper,
                      std::uint32_t skip = 0) const;
  // Spare values for the geometry, then the byte order of the bus.
  void SpareValuesWrite(unsigned char* img, unsigned char kind);
  void ByteOrderApply(unsigned char* img);
  void UnderDevelopment(unsigned short line) const;
  void SpareAreaUndefined(unsigned short line) const;
  // 512-word spare on a 16-bit bus of the XSR layouts: FE at bytes 5 and 21, the rest 0xFF.
  void SpareMarks512x16(unsigned char* spare) const;
  // Raises what SpareValuesWrite raises for a geometry without spare values; run before page
  // images are written, so that nothing goes beyond a page image of such a geometry.
  void SpareGeometryCheck() const;

  // The record list from the entries, in entry order (allocated on first use).
  virtual void PartRecordsBuild();
  // The same, with "Partition Table Format start size" read once per record: when it is not
  // 0, Start and Length are bytes and go into the records in blocks (main bytes of a block).
  void PartRecordsBuildFormatted();
  static constexpr const char* m_spec_func_part_format = "Partition Table Format start size";
  // The partition-table page into the main area of `img`: `signature`, `version`, the record
  // count and the records, the rest of the main area `rest`; the spare is left alone.
  void PartitionPageWrite(unsigned char* img, const unsigned char signature[8], std::uint32_t version,
                          unsigned char rest) const;

  // The page tables of the schemes.
 public:
  // Small pages: one source per page.
  enum SMALL_SRC_E : std::uint8_t {
    SMALL_KIND,       // the socket's page image of `kind`
    SMALL_FF,         // the shared 0xFF page, per socket
    SMALL_FF_COMMON,  // the shared 0xFF page, one pointer for all sockets
    SMALL_IMAGE,      // the image's page of this logical block, one pointer for all sockets
    SMALL_KIND_TWICE, // built per socket: the first 512 bytes of the page image of `kind` in
                      // every 512 bytes of the main area, then that page image's spare
  };
  struct SmallRow {
    std::uint8_t e;
    std::uint32_t first_page, last_page;  // last_page ~0u: to the block's end
    SMALL_SRC_E src;
    std::uint8_t kind;
  };
  // Large pages: sectors and pieces of the socket's build buffer.
  enum SECTOR_SRC_E : std::uint8_t {
    SEC_FF,      // 512 bytes 0xFF
    SEC_IMAGE,   // the image page's sector (the page starts as a copy of it)
    SEC_KIND,    // sector `sector` of the page image of `kind`
    SEC_HEADER,  // the first 4 bytes of the page image of `kind`, then 0xFF
  };
  struct SectorSrc {
    SECTOR_SRC_E src;
    std::uint8_t kind;
    std::uint8_t sector;
  };
  enum PIECE_SRC_E : std::uint8_t {
    PIECE_FF,     // 16 bytes 0xFF
    PIECE_IMAGE,  // the image page's piece
    PIECE_KIND,   // the first 16 spare bytes of the page image of `kind`
    PIECE_ECC,    // as PIECE_KIND, bytes 8-10 the inverted EccGen3 of sector `ecc_sector` of `ecc_kind`
  };
  struct PieceSrc {
    PIECE_SRC_E src;
    std::uint8_t kind;
    std::uint8_t ecc_kind;
    std::uint8_t ecc_sector;
  };
  enum LARGE_PAGE_E : std::uint8_t {
    LARGE_BUILT,      // assembled in the build buffer, per socket
    LARGE_FF,         // the shared 0xFF page, per socket
    LARGE_FF_COMMON,  // the shared 0xFF page, one pointer for all sockets
  };
  struct LargeRow {
    std::uint8_t e;
    std::uint32_t first_page, last_page;
    LARGE_PAGE_E form;
    bool from_image;  // the build buffer starts as a copy of the image's page
    SectorSrc sectors[4];
    PieceSrc pieces[4];
  };
  static constexpr std::uint32_t TO_END = ~0u;

 protected:
  void SmallPageServe(const SmallRow* rows, std::size_t count, std::uint32_t e, std::uint32_t page,
                      DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info);
  // Answers the row used (null when none matched and the page went out as 0xFF per socket).
  const LargeRow* LargePageServe(const LargeRow* rows, std::size_t count, std::uint32_t e, std::uint32_t page,
                                 DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info);

  const char* m_file_name;
  unsigned char* m_page_img[PAGE_KINDS][MAX_SOCKET_NUM] = {};
  unsigned char* m_build_buf[MAX_SOCKET_NUM] = {};
  unsigned char* m_ff_page_p = nullptr;

 private:
  void FreeAll();
};

// Builders of the layouts' page-table rows, shared by the schemes' tables.
namespace gbbm_rows {

inline constexpr GbbmMapBlocks::SectorSrc kSecFF{GbbmMapBlocks::SEC_FF, 0, 0};
inline constexpr GbbmMapBlocks::PieceSrc kPieceFF{GbbmMapBlocks::PIECE_FF, 0, 0, 0};
// The sector `sector` of the page image of `kind`.
constexpr GbbmMapBlocks::SectorSrc Sec(std::uint8_t kind, std::uint8_t sector = 0) {
  return {GbbmMapBlocks::SEC_KIND, kind, sector};
}
constexpr GbbmMapBlocks::SectorSrc Head(std::uint8_t kind) { return {GbbmMapBlocks::SEC_HEADER, kind, 0}; }
constexpr GbbmMapBlocks::PieceSrc Piece(std::uint8_t kind) { return {GbbmMapBlocks::PIECE_KIND, kind, 0, 0}; }
// Management block e's lead page range: all 0xFF from page 0 to the end.
constexpr GbbmMapBlocks::LargeRow Lead(std::uint8_t e) {
  return {e, 0, GbbmMapBlocks::TO_END, GbbmMapBlocks::LARGE_FF_COMMON, false, {}, {}};
}

}  // namespace gbbm_rows
