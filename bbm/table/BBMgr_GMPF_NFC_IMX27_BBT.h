// BBMgr_GMPF_NFC_IMX27_BBT: "Generic MPF IMX27 BBT" (270), the i.MX NFC table scheme for targets
// that keep a main and a mirror table in the four highest blocks. Every partition is a data
// partition and must end below dev_blocks - 4; per socket the first two unlisted blocks of the
// four, from the top down, carry the main copy (logical dev_blocks - 1, "Bbt0") and the mirror
// (logical dev_blocks - 2, "1tbB"). Both pages are built here in the i.MX NFC layout, 0xFF past
// the spare ECC; pages 1 and up of both blocks stay erased. The read-back takes a main page
// always and a mirror page for a socket without a table yet, and stops once every active
// socket has one.
//
// File-level state as the i.MX NFC ECC table scheme's, in this file's own ImxNfcFileState; the
// event-log lines are formatted in the object's m_msg_buf.
#pragma once

#include "bbm/table/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

class BBMgr_GMPF_NFC_IMX27_BBT : public BBMgr_GMPF_NFC_IMX_ECC_BBT {
 public:
  static constexpr const char* FILE_NAME = "..\\BBMgr_GMPF_NFC_IMX27_BBT";
  static const GmpfBbtVariant VARIANT;
  static constexpr std::uint16_t RESERVED_FAIL_VALUE = 0x5555;

  explicit BBMgr_GMPF_NFC_IMX27_BBT(BBM_CTOR_PARAMS);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_GMPF_NFC_IMX27_BBT, p); }

  // This file's state (tests reset it for a known start).
  static ImxNfcFileState& FileState();

  std::uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
  // The base's device change, then every socket's table record forgotten.
  void NewDevicesNotify() override;
  // Index 0: the main table block, 1: the mirror table block.
  int GetPreProgBlock(std::uint32_t index, std::uint32_t* phys) override;
  void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;

 protected:
  // The room check for the tables, the partitions and both table blocks selected.
  void ProgramSelect() override;
  // The data partitions, then the two table blocks in the reserved area.
  void MapSocket(int d) override;
  // A main record always; a mirror record while the socket has no table.
  bool RecordTaken(unsigned s, const std::uint8_t* rec) const override;
  // True while an active socket has no table.
  bool ReadOnAfter() const override;
};
