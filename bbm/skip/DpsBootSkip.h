// DpsBootSkip: the linear skip of the i.MX boot layouts with their DPS boot structure. The last
// four blocks hold the structure that the image supplies once (the first pages of logical block
// D - 4, D the device blocks); the scheme keeps a copy per socket, which the concrete class
// completes with that socket's physical blocks and protects with its controller's ECC. Below
// them the linear skip from block 0 fills logical blocks 0 to D - M - 1 (M the bad-block
// maximum); the concrete class picks which blocks are programmed.
//
//   logical 0 .. D-M-1      linear skip from block 0
//   logical D-4 .. D-1      counted back from the device end past bad blocks
//
// Work space: the image's structure bytes, then one copy per socket. DPS entry j sits at
// structure offset 96 + 48j (word +4 kind, 255 unused; word +8 block), moved past the first
// sector's spare bytes when above 512; words are little-endian.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class DpsBootSkip : public BBMgr_Skip {
 public:
  static constexpr std::uint32_t DPS_ENTRIES = 16;
  static constexpr std::uint32_t DPS_KIND_UNUSED = 255;

  struct DpsEntry {
    std::uint32_t kind;
    std::uint32_t block;
  };

  // Where a concrete layout puts the structure.
  struct DpsLayout {
    std::uint32_t dps_pages;     // pages of each reserved block taken from the image
    std::uint32_t copy_bytes;    // their bytes: one copy
    std::uint32_t sector_spare;  // spare bytes of the first sector, skipped above offset 512
  };

  ~DpsBootSkip() override;

  using BBMgr_Skip::BlockNumTranslate;

  // The socket tables of the last power-up; no block outside them.
  void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
  std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
  std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The structure's pages of the reserved blocks: each socket's copy; other pages the image.
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // Lists cleared; the socket copies back to the image's bytes.
  void NewDevicesNotify() override;
  // The base checks, then the tables and the completed copies for the devices just scanned.
  bool BadBlocksReadNotify() override;

  // Page offset of DPS entry j when the first sector has `sector_spare` spare bytes.
  static constexpr std::uint32_t DpsFieldOffset(std::uint32_t j, std::uint32_t sector_spare) {
    const std::uint32_t o = 96 + 48 * j;
    return o > 512 ? o + sector_spare : o;
  }
  // The socket copy of the reserved blocks' pages.
  unsigned char* SocketCopy(int socket) const { return m_work_p + (socket + 1) * m_layout.copy_bytes; }

  std::uint32_t m_main_bytes;
  std::uint32_t m_spare_bytes;
  std::uint32_t m_page_bytes;
  std::uint32_t m_block_bytes;
  std::uint32_t* m_blk_map_p[MAX_SOCKET_NUM] = {};
  std::uint32_t m_phys_tmp[MAX_SOCKET_NUM] = {};
  DpsEntry m_dps_entry[DPS_ENTRIES] = {};
  unsigned char* m_work_p = nullptr;

 protected:
  DpsBootSkip(BBM_CTOR_PARAMS, const DpsLayout& layout, const char* file);

  // The steps of Initialize; each answers false after its raise.
  // A device with room for the reserved blocks and the band below them (553 naming `scheme`).
  bool DeviceRoomCheck(const char* scheme);
  // Each socket's table from the host, once (553 "Malloc is not successful." without memory).
  bool TablesAlloc();
  // The image's structure into the work space (545 when it is too small, 553 when the image is
  // short), its signature (40) and the DPS entries, each entry's block within the device (553).
  bool DpsRead();
  // Called when the image's structure lacks the signature, before the raise.
  virtual void DpsSignatureWrong() {}
  // Completes each socket's copy from its tables.
  virtual void CopiesPatch() = 0;

  static std::uint32_t Le32(const unsigned char* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  }
  static void PutLe32(unsigned char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
  }

 private:
  void TablesBuild();

  DpsLayout m_layout;
  const char* m_file;
};
