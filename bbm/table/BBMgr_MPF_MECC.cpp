// BBMgr_MPF_MECC: the family's table pair in 528-byte sectors with a 4-byte Hamming code in the
// ECC fields of sectors 0 and 1, and the table read-back.
#include "bbm/table/BBMgr_MPF_MECC.h"

#include <cstring>

#include "bbm/ecc/HammingLayouts.h"
#include "frame/AlgorithmTypes.h"

BBM_REGISTER_SCHEME("MPF MECC", 234, "..\\BBMgr_MPF_MECC", BBMgr_MPF_MECC::Construct)

namespace {

constexpr std::size_t kField0 = 519;   // ECC field of sector 0
constexpr std::size_t kField1 = 1047;  // ECC field of sector 1
constexpr std::size_t kFieldBytes = 9;
constexpr int kSector1 = 528;          // page byte of sector 1's data

// Page bytes outside the map: the record and sector 0's field, sector 1's spare group.
constexpr Bbt2BitRange kReserved[] = {{512, 16}, {1040, 16}};

constexpr GmpfReadBack kReadBack{.prefix = "BBMgr_MPF_MECC- "};

}  // namespace

const GmpfBbtVariant BBMgr_MPF_MECC::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .placement = BBT_PLACEMENT_SECOND_SECTOR,
    .signature_offset = 512,
    .signature_bytes = 7,
    .reserved = kReserved,
    .num_reserved = 2,
    .not_used_line = GmpfBbtVariant::NOT_USED_NEVER,
    .pre_prog_blocks = 1,
    .read_back = &kReadBack,
};

void BBMgr_MPF_MECC::ComputeECC_V1(const unsigned char* data, unsigned char* ecc, int offset) {
  EccMeccV1Sector(data + offset, ecc);
}

void BBMgr_MPF_MECC::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                 unsigned char* data[4], ImagePageInfo& info) {
  if (m_bbt_enabled != 0) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    return;
  }
  GmpfBbtScheme::PageDataGet(block, page, mode, data, info);
}

void BBMgr_MPF_MECC::TablePageBuild(unsigned s, Bbt2BitPage::COPY_E copy) {
  std::uint8_t* buf = m_bbt_page_p[s];
  if (!m_bbt.SignatureWrite(buf, m_page_size_bytes, copy)) return;
  // Self-check of the signed, still empty sector 0: its code must be that of an erased sector.
  unsigned char check[4];
  ComputeECC_V1(buf, check, 0);
  if (m_debug_level != 0)
    Log("ecc-SanityChk %X %X %X %X %X %X %X %X %X", check[0], check[1], check[2], check[3], buf[kField0 + 4],
        buf[kField0 + 5], buf[kField0 + 6], buf[kField0 + 7], buf[kField0 + 8]);
  for (unsigned k = 0; k < 4; ++k) {
    if (check[k] == 0xFF) continue;
    Log("BB-TABLE ECC Calculation Error! %X %X %X ", k, 0xFFu, check[k]);
    ErrorRaise(ERR_CONFIG, __LINE__, FILE_NAME, "Bbt0 Signature has wrong ECC value.");
    return;
  }
  // The map and the byte-pair swap; this member's codes follow.
  GmpfBbtScheme::TablePageBuild(s, copy);
  ComputeECC_V1(buf, buf + kField0, 0);
  ComputeECC_V1(buf, buf + kField1, kSector1);
  const std::uint8_t* e = buf + kField0;
  if (m_debug_level > 1)
    Log("ecc-tbl0Check %X %X %X %X %X %X %X %X %X", e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
  e = buf + kField1;
  if (m_debug_level != 0)
    Log("ecc-tbl1Check %X %X %X %X %X %X %X %X %X", e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
  static_assert(kFieldBytes == 9);
}
