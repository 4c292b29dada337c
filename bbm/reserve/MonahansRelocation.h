// MonahansRelocation: the "N" "R" relocation layout shared by the Monahans schemes and the boot-ROM
// scheme. The image goes onto the device block for block; the top R blocks of the device stay
// out of the program selection; every listed bad block of a socket takes the k-th unlisted block
// counted down from N - 1 (or, for a scheme that says so, up from S), k being its rank in the
// socket's list. The list of pairs goes into the last page of block 0 of each socket:
//
//   bytes 0-1    "N" "R"
//   bytes 2-3    number of entries (low 16 bits)
//   4 + 4j       entry j: bad block (low 16 bits)
//   6 + 4j       entry j: replacement (low 16 bits), 0xFFFF for a bad block at or above N - R
//   ... 4R + 3   0xFF
//   4R + 4 ..    the image's own bytes of that page (spare included), then the scheme's ECC
//
// 16-bit words are little-endian; on a 16-bit bus the two bytes of every word are exchanged in
// the buffer, so that the device stores the same 16-bit values.
//
// A scheme file gives its class name and file text, and its table-page ECC (TablePageEcc).
// The reserve checks are static so that other schemes that keep an "N" "R" table can call them.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"

class MonahansRelocation : public BadBlockMgr {
 public:
  static constexpr const char* KEY_RSV_COUNT = "MON: Number of Reserved blocks";
  static constexpr const char* KEY_RSV_NEXT = "MON: Next Block of Reserved Area";
  static constexpr const char* KEY_FORCE_FF = "MON: Force filling FF to reserved bad block tables";
  static constexpr std::uint32_t SPARE_BYTES = 64;       // the only spare size served
  static constexpr std::uint32_t SECTOR_BYTES = 512;     // sector of the table page's ECC
  static constexpr std::uint32_t ECC6_SPARE_AT = 40;     // spare offset of sector 0's 6-byte code
  static constexpr std::uint32_t FORCE_FF_PAGES = 23;    // pages below the table page left erased
  static constexpr std::uint32_t NO_REPLACEMENT = 0xFFFFFFFF;

  ~MonahansRelocation() override;

  void Initialize() override;
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  // The image up to the reserve.
  std::uint32_t NumBlocksProgGet() override;
  std::uint32_t NumBlocksReadGet() override;
  // The image page; block 0's last page per socket with the socket's table; with m_force_ff the
  // 23 pages below it stay erased.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image page (the table is not read back).
  void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base checks, the scheme's own checks, then per socket the replacements and the table.
  bool BadBlocksReadNotify() override;
  // Per socket the replacement of the first list entry naming `logical`, else `logical`; a
  // socket without valid replacements (failed, or before the first power-up) keeps `logical`.
  // `start` is not used. A result past the device raises 40 on any socket.
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

  // ---- reserve checks, callable by any scheme ----
  // 553 "Only Large page devices supportted by this BBM now" unless the spare area is 64 bytes.
  static void SpareSizeCheck(const BadBlockMgr& mgr, unsigned short line, const char* file);
  // The required reserve size `key`: unset 553 "Missed Special Feature '<key>'", above the
  // device 553 "the value of '<key>' is over range!".
  static std::uint32_t ReserveCountRead(const BadBlockMgr& mgr, const char* key, unsigned short line,
                                        const char* file);
  // The same with the line of each raise.
  static std::uint32_t ReserveCountRead(const BadBlockMgr& mgr, const char* key, unsigned short missed_line,
                                        unsigned short over_line, const char* file);
  // 553 "Missed Special Feature '<key>'".
  static void MissedFeatureRaise(const BadBlockMgr& mgr, const char* key, unsigned short line, const char* file);
  // 553 "the value of '<key>' is over range!".
  static void OverRangeRaise(const BadBlockMgr& mgr, const char* key, unsigned short line, const char* file);
  // 553 "No Enough space for the BB table\n" when the table of R entries (4R + 4 bytes) is longer
  // than `max_bytes`.
  static void TableSpaceCheck(const BadBlockMgr& mgr, std::uint32_t rsv, std::uint64_t max_bytes,
                              unsigned short line, const char* file);

  // Bytes of the table of R entries, "N" "R" and count included.
  static std::uint64_t TableBytes(std::uint32_t rsv) { return 4 * std::uint64_t{rsv} + 4; }

  std::uint32_t m_rsv_blk_cnt;   // R
  std::uint32_t m_rsv_next_blk;  // N: replacements counted down from N - 1
  std::uint8_t m_update_ecc;     // the table page carries its ECC
  std::uint8_t m_force_ff;       // the 23 pages below the table page stay erased
  std::uint32_t* m_rsv_map_p[MAX_SOCKET_NUM];     // per socket, R replacement blocks (host)
  unsigned char* m_tbl_page_p[MAX_SOCKET_NUM];    // per socket, the table page (host)

 protected:
  // `class_name` opens the debug lines; `file` names the raises.
  MonahansRelocation(BBM_CTOR_PARAMS, const char* class_name, const char* file);

  // ---- hooks of the schemes ----
  // Right after the base initialisation.
  virtual void AfterBaseInitialize() {}
  // Right after "Spare area" is read.
  virtual void ReadSchemeKeys() {}
  // The table page's ECC over the finished page, with m_update_ecc set. Default: the 6-byte
  // code of each sector (SectorEcc6), in the bus's byte order.
  virtual void TablePageEcc(unsigned char* page);
  // The 6-byte code of one sector. Default: the library's, at the bus width.
  virtual void SectorEcc6(const unsigned char* sector, unsigned char* ecc);
  // Refuses a page whose main area the scheme's ECC can't cover (553).
  virtual void EccLayoutCheck();
  // Checks of all sockets between the base checks and the tables; true when the host answered a
  // socket failure with 0.
  virtual bool SocketsPreCheck() { return false; }
  // Replacements of ranks 1 .. count of the ascending listed blocks `sorted` (NO_REPLACEMENT
  // where none lies inside the device above block 0). Default: counted down from N - 1.
  virtual void Replacements(const std::vector<std::uint32_t>& sorted, std::uint32_t count, std::uint32_t* out);
  // A bus word other than 1 or 2 bytes. Default: a debug line; the table stays 0xFF.
  virtual void WordSizeUnsupported();

  // ---- shared steps ----
  // The top R blocks out of the program selection, then BlockSelectApply.
  void ReserveDeselect();
  // The eight host buffers, each table page empty; 553 "No Enough memory allocated\n".
  void BuffersGet();
  // Blocks counted down from `top` - 1 or up from `bottom`, passing over `sorted`.
  static void UnlistedDown(const std::vector<std::uint32_t>& sorted, std::uint32_t top, std::uint32_t count,
                           std::uint32_t dev_blocks, std::uint32_t* out);
  static void UnlistedUp(const std::vector<std::uint32_t>& sorted, std::uint32_t bottom, std::uint32_t count,
                         std::uint32_t dev_blocks, std::uint32_t* out);
  // The 6-byte codes of each main-area sector at spare offset 40 + 6j; `exchange` stores each
  // code in the order 1, 0, 3, 2, 5, 4.
  void StoreSectorCodes(unsigned char* page, bool exchange);
  // 0xFF into spare bytes 8 + 16j .. 15 + 16j of each sector, for the device's on-chip ECC.
  void OnChipEccBytesClear(unsigned char* page) const;
  // The boot-ROM BCH code over the first 2,080 bytes of `input`, reversed into spare bytes 32 to
  // 61 of `page` (each pair exchanged on a 16-bit bus).
  void BootRomEccStore(const unsigned char* input, unsigned char* page) const;
  // Refuses, with m_update_ecc, a main area other than 2,048 bytes (the BCH code's input).
  void BootRomLayoutCheck() const;
  // Socket index `s`'s page buffer: 0xFF, then the table of the list's first `entries` entries
  // (0: the empty table).
  void TableFill(int s, std::uint32_t entries);
  // The event-log line and the socket's failure; true when the host answered 0.
  bool SocketFail(int s, const char* line);

  std::uint32_t MainBytes() const { return m_page_size * m_dev_word_size; }
  std::uint32_t ListedCount(int s) const;

  const char* m_class_name;
  const char* m_file;
  bool m_rsv_valid[MAX_SOCKET_NUM];  // the socket's replacements hold for its list
};
