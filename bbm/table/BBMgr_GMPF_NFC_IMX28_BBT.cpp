// BBMgr_GMPF_NFC_IMX28_BBT: the family core with the i.MX28 boot-ROM structures (FCB check, DBBT
// pages, chip-ID page) in place of a table page, and the DBBT search at power-up.
#include "bbm/table/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/table/Imx28BootPages.h"
#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

// Prepares the boot structures of an i.MX28 device and reads its DBBT back. Initialize loads a
// DBBT header template from the image; BadBlocksReadNotify maps the blocks and has CreateDBBTPage
// build a header and a table page per socket, which PageDataGet hands out. PageDataGet also has
// the FCB page checked, and that check sets the file flag programming, without which no chip-ID
// page is built. The search is a separate path: BB_InitialHandleBBMark resets it,
// BB_TableQueryPage names pages, BB_TableAnalyzeResult gathers blocks in m_bbt_info_p and
// BB_GetBadBlockInfo delivers them.
BBM_REGISTER_SCHEME("Generic MPF NFC IMX28 BBT", 281, "..\\BBMgr_GMPF_NFC_IMX28_BBT",
                    BBMgr_GMPF_NFC_IMX28_BBT::Construct)

namespace {

constexpr const char* kKeyDebug = "Debug Messages in Eventlog";
constexpr const char* kKeyFwStart = "iMX FW Starting Block #";
constexpr const char* kKeyCreate = "iMX DBBT Create?";
constexpr const char* kKeyFcbCopies = "iMX FCB Copies";
constexpr const char* kKeyDbbtCopies = "iMX DBBT Copies (if enabled)";
constexpr const char* kKeyLastPart = "iMX DBBT last partition included in DBBT";
constexpr const char* kKeyChipIdProg = "ChipID-Programming";
constexpr const char* kKeyChipIdBlk = "ChipID-Sector";
constexpr const char* kKeySignature = "SIGNATURE";

constexpr std::uint32_t kHeaderPage = 0;
constexpr std::uint32_t kTablePage = 4;
constexpr std::uint32_t kChipIdAt = 10;  // the chip-ID bytes' page offset once relocated

// Mask bits of the destructor line: the encoder memory given back there.
constexpr unsigned kFreedDataBits = 1u << 0;
constexpr unsigned kFreedAntilog = 1u << 1;
constexpr unsigned kFreedLog = 1u << 2;
constexpr unsigned kFreedCompanion = 1u << 3;
constexpr unsigned kFreedProduct = 1u << 4;
constexpr unsigned kFreedPower = 1u << 5;
// Set in each destructor line, so the mask is nonzero even when no table was held.
constexpr unsigned kFreedAlways = 1u << 6;

// This file's flags: kept across objects, cleared at every mapping.
int programming = 0;
// While 0, CreateDBBTPage still logs its header line, which keeps that line to one socket per
// mapping; ChipIdPageBuild counts it up for each page it builds.
int once = 0;

// Sockets count from 0 inside and are shown downwards from 4: socket 0 appears as 4, socket 3 as
// 1.
constexpr unsigned Shown(unsigned s) { return 4 - s; }

}  // namespace

const GmpfBbtVariant BBMgr_GMPF_NFC_IMX28_BBT::VARIANT{
    .engine = GmpfEngineVariant(FILE_NAME),
    .build_fmt = "",
    .writes_tables = false,
    .table_partition = GmpfBbtVariant::TABLE_PART_NONE,
    .not_used_line = GmpfBbtVariant::NOT_USED_ALWAYS,
    .pre_prog_blocks = 0,
};

int& BBMgr_GMPF_NFC_IMX28_BBT::Programming() { return programming; }
int& BBMgr_GMPF_NFC_IMX28_BBT::Once() { return once; }

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(BBM_CTOR_PARAMS) : GmpfBbtScheme(BBM_CTOR_ARGS, VARIANT) {
  std::memset(m_chipid_sig, 0xFF, sizeof m_chipid_sig);
}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
  if (m_api_p == nullptr) return;
  // Clearing the pointer along with the release keeps a buffer from being given back twice.
  auto give_back = [this](auto*& p) {
    if (p != nullptr) m_api_p->HostBufFree(p);
    p = nullptr;
  };
  for (auto& p : m_dbbt_hdr_page_p) give_back(p);
  for (auto& p : m_dbbt_tbl_page_p) give_back(p);
  give_back(m_dbbt_image_page_p);
  // After a BchSetUp without failures the antilog, companion and product tables are already gone.
  // Data bits, log and power tables give 1 + 4 + 32, and with the fixed 64 the line shows 65 in
  // hex.
  unsigned mask = kFreedAlways;
  auto table = [&](void*& p, unsigned bit) {
    if (p != nullptr) mask |= bit;
    give_back(p);
  };
  table(m_dataBits, kFreedDataBits);
  table(m_alpah_to, kFreedAntilog);
  table(m_index_of, kFreedLog);
  table(m_TG, kFreedCompanion);
  table(m_TGR_Temp, kFreedProduct);
  table(m_TGR, kFreedPower);
  for (auto& p : m_dataP) give_back(p);
  Log("IMX28 dtor %x", mask);
}

// ---------------------------------------------------------------------------------------------
// Initialize

void BBMgr_GMPF_NFC_IMX28_BBT::SettingsRead() {
  // The defaults are stored before the keys are read over them. m_dbbt_last_blk has no key:
  // Initialize derives it once the partition table is known.
  m_debug_level = 1;
  m_fw_start_blk = 8;
  m_dbbt_create = 0;
  m_fcb_copies = 4;
  m_dbbt_copies = 4;
  m_dbbt_last_part = 0;
  m_dbbt_last_blk = 0;
  m_chipid_prog = 0;
  m_chipid_blk = 4096;
  m_api_p->SFValueGet(kKeyDebug, &m_debug_level);
  m_api_p->SFValueGet(kKeyFwStart, &m_fw_start_blk);
  m_api_p->SFValueGet(kKeyCreate, &m_dbbt_create);
  m_api_p->SFValueGet(kKeyFcbCopies, &m_fcb_copies);
  m_api_p->SFValueGet(kKeyDbbtCopies, &m_dbbt_copies);
  m_api_p->SFValueGet(kKeyLastPart, &m_dbbt_last_part);
  // The partition number counts from 1, and 0 means no limit. Initialize uses it less one as an
  // index into m_part_end, so it must not exceed PARTITIONS.
  if (m_dbbt_last_part > PARTITIONS) {
    ErrorRaiseF(ERR_SETTING, __LINE__, File(), "\"%s\" %u is above %u", kKeyLastPart,
                static_cast<unsigned>(m_dbbt_last_part), static_cast<unsigned>(PARTITIONS));
    return;
  }
  m_api_p->SFValueGet(kKeyChipIdProg, &m_chipid_prog);
  m_api_p->SFValueGet(kKeyChipIdBlk, &m_chipid_blk);

  std::memset(m_chipid_sig, 0xFF, sizeof m_chipid_sig);
  char* text = nullptr;
  if (m_api_p->SFStringGet(kKeySignature, &text) != 0 && text != nullptr) {
    // The text up to its end, at most 32 bytes; the rest stays FF.
    const std::size_t length = strnlen(text, SIG_BYTES);
    // Positions past the text read as FF, so the log line can show byte 30 of a short text without
    // reading beyond its end.
    const auto at = [&](std::size_t i) { return i < length ? static_cast<unsigned char>(text[i]) : 0xFFu; };
    if (at(0) != 0xFF)
      Log("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", static_cast<int>(m_chipid_blk), at(0), at(1),
          at(2), at(30));
    std::memcpy(m_chipid_sig, text, length);
    m_api_p->HostBufFree(text);
    // A signature does not switch chip-ID programming on. It turns a nonzero setting into 2, which
    // is logged and otherwise handled here like any other nonzero value.
    if (m_chipid_prog != 0) m_chipid_prog = 2;
  }
}

void* BBMgr_GMPF_NFC_IMX28_BBT::BchBufTake(void*& buf, std::uint32_t bytes, const char* msg) {
  // A buffer already held is kept, so a second Initialize takes just the ones that are missing.
  if (buf == nullptr) {
    buf = m_api_p->HostBufGet(bytes);
    if (buf == nullptr) ErrorRaise(ERR_SETTING, __LINE__, File(), msg);
  }
  return buf;
}

// The host memory of the table-driven encoder, taken and given back in the host's order. The
// shared BCH library computes the parity itself and uses none of it.
void BBMgr_GMPF_NFC_IMX28_BBT::BchSetUp() {
  BchBufTake(m_index_of, GF_TABLE_BYTES, "Malloc for index_of is not successful.");
  BchBufTake(m_alpah_to, GF_TABLE_BYTES, "Malloc for alpah_to is not successful.");
  BchBufTake(m_TG, MATRIX_BYTES, "Malloc for TG is not successful.");
  BchBufTake(m_TGR_Temp, MATRIX_BYTES, "Malloc for TGR_Temp is not successful.");
  BchBufTake(m_TGR, MATRIX_BYTES, "Malloc for TGR is not successful.");
  void* roots = m_api_p->HostBufGet(GF_TABLE_BYTES);
  if (roots == nullptr) {
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Malloc for gen_roots is not successful.");
    return;
  }
  void* roots_true = m_api_p->HostBufGet(GF_TABLE_BYTES);
  if (roots_true == nullptr) {
    // No member holds this buffer, so the destructor could not give it back; it has to go before
    // the early return.
    m_api_p->HostBufFree(roots);
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Malloc for gen_roots_true is not successful.");
    return;
  }
  m_api_p->HostBufFree(roots);
  m_api_p->HostBufFree(roots_true);
  // These pointers are cleared as well, so that the destructor leaves them alone and a later
  // BchSetUp takes the buffers anew.
  for (void** p : {&m_alpah_to, &m_TG, &m_TGR_Temp}) {
    m_api_p->HostBufFree(*p);
    *p = nullptr;
  }
  BchBufTake(m_dataBits, DATA_BITS_BYTES, "Malloc for dataBits is not successful.");
  for (void*& slice : m_dataP) BchBufTake(slice, DATA_SLICE_BYTES, "Malloc for dataP[j] is not successful.");
  m_bch_first_use = true;
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageTake(std::uint8_t*& page) {
  if (page != nullptr) return;
  page = static_cast<std::uint8_t*>(m_api_p->HostBufGet(m_page_size_bytes));
  if (page == nullptr) ErrorRaise(ERR_SETTING, __LINE__, File(), MSG_NO_MEMORY);
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
  // The settings come first because the log line, the page size check and the template load below
  // depend on them.
  SettingsRead();
  Log("BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", __DATE__, __TIME__,
      static_cast<int>(m_fw_start_blk), static_cast<unsigned>(m_fcb_copies), static_cast<unsigned>(m_dbbt_copies),
      static_cast<unsigned>(m_dbbt_create), static_cast<int>(m_chipid_prog), static_cast<int>(m_chipid_blk),
      static_cast<int>(m_debug_level));
  // This calls BadBlockMgr directly, not GmpfBbtScheme::Initialize, so the page buffers,
  // partitions, block selection and block maps are set up in the steps that follow here.
  BadBlockMgr::Initialize();
  BchSetUp();

  // The pages built here span the page code's 2,110 bytes.
  if ((m_dbbt_create != 0 || m_chipid_prog != 0) && m_page_size_bytes < imx28::PAGE_CODE_BYTES) {
    ErrorRaiseF(ERR_SETTING, __LINE__, File(), "Page of %u bytes cannot hold the %u bytes of the boot page code",
                static_cast<unsigned>(m_page_size_bytes), static_cast<unsigned>(imx28::PAGE_CODE_BYTES));
    return;
  }
  for (unsigned s = 0; s < 4; ++s) {
    PageTake(m_bbt_page_p[s]);
    PageTake(m_dbbt_hdr_page_p[s]);
    PageTake(m_dbbt_tbl_page_p[s]);
  }
  PageTake(m_dbbt_image_page_p);
  std::memset(m_dbbt_image_page_p, 0, m_page_size_bytes);

  if (m_dbbt_create != 0) {
    // The template is the first page of the block after the FCB copies. With 4 copies, 64 pages a
    // block and 2,112 bytes a page, the offset is 540,672, or 84000 in hex.
    const std::uint64_t offset = std::uint64_t{m_fcb_copies} * m_pages_per_blk * m_page_sz_bytes;
    const std::uint32_t want = std::min(m_page_sz_bytes, m_page_size_bytes);
    LM_Phapi::fc_printf("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n",
                        static_cast<int>(want), static_cast<unsigned>(offset));
    void* into = m_dbbt_image_page_p;
    // The offset is worked out in 64 bits and refused if it does not fit the 32 bits of the call.
    // Fewer bytes than wanted count as a failure too.
    if (offset > UINT32_MAX || m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &into, want) < want) {
      ErrorRaise(ERR_SETTING, __LINE__, File(), "ImageBufGet failed");
      return;
    }
    if (std::memcmp(m_dbbt_image_page_p + 14, imx28::DBBT_SIGNATURE, 4) != 0) {
      ErrorRaise(ERR_SETTING, __LINE__, File(), "Image: DBBT signature incorrect");
      return;
    }
  }

  if (!ReadBackInfoAndPartitionsSet()) return;
  // This has to wait until the partition table is read. A last partition of 2 takes m_part_end[1];
  // 0 leaves m_dbbt_last_blk at 0, which SocketCount reads as no limit.
  if (m_dbbt_last_part != 0) m_dbbt_last_blk = m_part_end[m_dbbt_last_part - 1];

  if (m_chipid_prog != 0) {
    // The chip-ID block is selected on its own because it may lie past the device's blocks;
    // NumBlocksProgGet then extends the range to reach it.
    m_api_p->BlockSelectSet(1, m_chipid_blk, 1);
    Log("iMX28 - Enabled CHIP_ID Block: %d", static_cast<int>(m_chipid_blk));
  }
  m_api_p->BlockSelectApply();

  BlockTablesAlloc();
  // Until BadBlocksReadNotify maps the sockets, each block stands for itself.
  for (std::uint32_t* map : m_block_map)
    if (map != nullptr)
      for (std::uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  FamilyMarkMapBuild();
}

// Comparisons unsigned, in this order; a partition not used passes.
void BBMgr_GMPF_NFC_IMX28_BBT::PartitionKeysReadNotify(std::uint32_t i) {
  const std::uint32_t start = m_part_start[i];
  const std::uint32_t end = m_part_end[i];
  if (end == PART_UNUSED) return;
  const int n = static_cast<int>(i);
  const int dev = static_cast<int>(m_dev_blocks);
  // Each test relies on those before it: the size end - start + 1 is unsigned and is formed once
  // end is known not to lie below start. Blocks 8 to 15 make eight, so a length of 9 is refused.
  if (end >= m_dev_blocks) {
    Log("Partition Table Error: Partition End Address exceeds device size %x  %d %d ", static_cast<unsigned>(n), dev,
        static_cast<int>(end));
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Partition End Address exceeds device size.");
  } else if (end < start) {
    Log("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d", static_cast<unsigned>(n),
        dev, static_cast<int>(start), static_cast<int>(end));
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Partition Start address exceeds end address.");
  } else if (end - start + 1 < m_part_length[i]) {
    Log("Partition Table Error: Partition length exceeds partition size %x  %d %d %d", static_cast<unsigned>(n), dev,
        static_cast<int>(start), static_cast<int>(end));
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Partition length exceeds partition size.");
  } else if (i > 0 && start <= m_part_end[i - 1]) {
    ErrorRaise(ERR_SETTING, __LINE__, File(), "Partition overlap.");
  }
}

std::uint32_t BBMgr_GMPF_NFC_IMX28_BBT::NumBlocksProgGet() {
  // With 4,096 blocks and chip-ID block 4096 the answer is 4097, so that the extra block is
  // counted in.
  if (m_chipid_prog != 0 && m_chipid_blk >= m_dev_blocks) return m_chipid_blk + 1;
  return m_dev_blocks;
}

// ---------------------------------------------------------------------------------------------
// Mapping

void BBMgr_GMPF_NFC_IMX28_BBT::PartitionChecks(int d, std::uint32_t i) {
  // From index 2 on the family's shortage check applies. The first two partitions fail once the
  // bad blocks reach the partition's size: with size 8, seven bad blocks pass and eight fail.
  if (i >= 2) {
    ShortageCheck(d, i);
    return;
  }
  if (m_part_bad_count[d][i] < m_part_size[i]) return;
  Log("Not enough good blocks in partition %d on DUT%d \n", static_cast<int>(i), static_cast<int>(Shown(d)));
  m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << d), 0, 1);
}

// Partition 1 keeps every block in place, partition 2 skips its bad blocks only while the
// scheme does not build the DBBT (the boot ROM then skips them itself), the others always.
void BBMgr_GMPF_NFC_IMX28_BBT::MapPartition(int d, std::uint32_t j) {
  // j counts from 0. With DBBT creation on, partitions 0 and 1 stay in place and those from 2 on
  // are walked; with it off, just partition 0 stays in place.
  if (j >= 2 || (j == 1 && m_dbbt_create == 0)) {
    PartitionWalk(d, j);
    return;
  }
  PartitionBadCount(d, j);
  PartitionChecks(d, j);
  if (!PartitionAsserts(j) || m_debug_level == 0) return;
  const BadBlkTable* list = m_bb_table_p[d];
  const std::uint32_t listed = ListedCount(d);
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b < m_part_start[j] || b > m_part_end[j]) continue;
    Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", static_cast<int>(Shown(d)),
        static_cast<int>(j), static_cast<int>(k), static_cast<int>(b), static_cast<int>(m_block_map[d][b]),
        static_cast<int>(m_part_end[j]));
  }
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  // Both flags belong to one mapping. They are cleared before CreateDBBTPage tests once, and
  // programming then stays 0 until an FCB page with a matching checksum is requested.
  once = 0;
  programming = 0;
  MapBlocks();
  CreateDBBTPage();
  if (m_debug_level > 1) {
    const unsigned active = ActiveDUTMaskGet();
    for (int s = 3; s >= 0; --s) {
      if (((active >> s) & 1) == 0) continue;
      for (std::int32_t j = 0; j < m_num_partitions; ++j) PrintPartitionTable(s, j);
    }
    for (int s = 3; s >= 0; --s) PrintMappedBlocks(s);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Page code and boot pages

void BBMgr_GMPF_NFC_IMX28_BBT::ComputeCheckSum_IMX28(unsigned char* page, unsigned char* out, int pos, int count) {
  imx28::CheckSum(page, out, static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
  if (m_debug_level > 1) {
    // out holds the lowest byte first: 78 56 34 12 is shown as 12345678.
    const std::uint32_t v = out[0] | (out[1] << 8) | (out[2] << 16) | (std::uint32_t{out[3]} << 24);
    Log("CheckSum32 : %4x %2x %2x %2x %2x ", v, out[0], out[1], out[2], out[3]);
  }
  if (m_debug_level > 2) {
    for (int k = 0; k < count; k += 10) {
      // The 16 bytes shown stay inside the page.
      if (static_cast<std::uint64_t>(pos) + k + 16 > m_page_size_bytes) break;
      unsigned p[16];
      for (int i = 0; i < 16; ++i) p[i] = imx28::FcbParity(page[pos + k + i]);
      Log("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", 0u, p[0], p[1], p[2],
          p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    }
  }
}

void BBMgr_GMPF_NFC_IMX28_BBT::BCH_8bits_m13(unsigned char* data, unsigned char* parity, int offset) {
  // The buffers are checked at the first call after BchSetUp. If one is missing the flag stays
  // set, so later calls check again and write no parity either.
  if (m_bch_first_use) {
    if (m_dataBits == nullptr || m_dataP[0] == nullptr || m_TGR == nullptr) {
      ErrorRaise(ERR_SETTING, __LINE__, File(), "Malloc for dataBits/dataP/TGR was not successful.");
      return;
    }
    m_bch_first_use = false;
  }
  // offset serves just to tell chunk 0 from the others. There the metadata lies directly before
  // the data and shares its parity, so the message starts META_BYTES earlier.
  if (offset == 0)
    imx28::Bch8Parity(data - imx28::META_BYTES, imx28::META_BYTES + imx28::CHUNK_DATA_BYTES, parity);
  else
    imx28::Bch8Parity(data, imx28::CHUNK_DATA_BYTES, parity);
}

// The parity covers the bytes as they stand, so this must follow the last change to the page's
// data and precede a 16-bit swap. CreateDBBTPage and ChipIdPageBuild keep to that order.
void BBMgr_GMPF_NFC_IMX28_BBT::PageParityWrite(unsigned char* page) {
  for (std::size_t k = 0; k < imx28::CHUNKS; ++k)
    BCH_8bits_m13(page + imx28::ChunkDataOffset(k), page + imx28::ChunkParityOffset(k),
                  static_cast<int>(imx28::CHUNK_DATA_BYTES * k));
}

std::uint32_t BBMgr_GMPF_NFC_IMX28_BBT::SocketCount(unsigned s) const {
  const BadBlkTable* list = m_bb_table_p[s];
  const std::uint32_t listed = list != nullptr ? ListedCount(static_cast<int>(s)) : 0;
  std::uint32_t count = 0;
  // A limit of 0 counts the whole list. With 5, 900 and 2000 listed and a limit of 1023 the count
  // is 2. CreateDBBTPage then takes the first two entries, which relies on the list being sorted
  // upwards.
  for (std::uint32_t k = 0; k < listed; ++k)
    if (m_dbbt_last_blk == 0 || list[k].bad_blk_num <= m_dbbt_last_blk) ++count;
  return count;
}

void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() {
  if (m_dbbt_create == 0) return;
  const std::uint32_t t0 = LM_Phapi::ClockMS();
  const std::size_t bytes = m_page_size_bytes;
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* hdr = m_dbbt_hdr_page_p[s];
    std::uint8_t* tbl = m_dbbt_tbl_page_p[s];
    if (hdr == nullptr || tbl == nullptr || m_dbbt_image_page_p == nullptr) continue;
    const std::uint32_t count = SocketCount(s);

    // Each build starts from the template, since the buffer may still hold an earlier header that
    // has already been filled in and swapped.
    std::memcpy(hdr, m_dbbt_image_page_p, bytes);
    if (std::memcmp(hdr + 14, imx28::DBBT_SIGNATURE, 4) != 0) {
      ErrorRaise(ERR_CONFIG, __LINE__, File(), "DBBT->ECC Signature error!");
      return;
    }
    // Both numbers are stored lowest byte first. For 300 bad blocks, bytes 22 to 25 become 2C 01
    // 00 00, and the second number is 1200 / 2048 + 1 = 1; 512 bad blocks make it 2.
    for (int i = 0; i < 4; ++i) {
      hdr[22 + i] = static_cast<std::uint8_t>(count >> (8 * i));
      hdr[26 + i] = static_cast<std::uint8_t>(((4 * count) / 2048 + 1) >> (8 * i));
    }
    // The checksum covers bytes 14 to 521 and goes into 10 to 13. It must follow the count fields,
    // which it covers, and precede the parity, which covers the checksum in turn.
    ComputeCheckSum_IMX28(hdr, hdr + 10, 14, 508);
    PageParityWrite(hdr);
    // The count and checksum fields lie far before chunk 3, so its parity does not depend on the
    // socket and can be compared with fixed bytes.
    const std::uint8_t* e = hdr + imx28::ChunkParityOffset(3);
    if (once == 0) {
      once = 1;
      Log("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0, hdr[10],
          hdr[11], hdr[12], hdr[13], e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12]);
    }
    // Chunk 3 of the template is the boot ROM's: 00 with FF at page byte 2048.
    if (e[0] != 0x92 || e[1] != 0x2A || e[2] != 0xBD || e[10] != 0x22 || e[11] != 0x28 || e[12] != 0x92) {
      ErrorRaise(ERR_CONFIG, __LINE__, File(), "DBBT->ECC Generation error!");
      return;
    }
    // The swap waits until the comparison above is done, as that reads the parity in its computed
    // order.
    if (m_dev_word_size == 2) SwapEndianBuff(hdr, m_page_size_bytes);

    // A missing or empty list gives a count of 0; then no entry is read, and the table page is
    // still built.
    std::vector<std::uint32_t> blocks(count);
    for (std::uint32_t k = 0; k < count; ++k) blocks[k] = m_bb_table_p[s][k].bad_blk_num;
    imx28::DbbtTableBuild(tbl, bytes, m_page_size, blocks.data(), count);
    PageParityWrite(tbl);
    if (m_dev_word_size == 2) SwapEndianBuff(tbl, m_page_size_bytes);
  }
  LM_Phapi::fc_printf("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
                      static_cast<int>(LM_Phapi::ClockMS() - t0));
}

void BBMgr_GMPF_NFC_IMX28_BBT::FcbPageCheck(std::uint32_t block, std::uint32_t page, const std::uint8_t* image) {
  if (image == nullptr || m_page_size_bytes < imx28::FCB_PAGE_BYTES) return;
  std::uint8_t out[4];
  // The checksum of bytes 16 to 523 is compared with the one stored at 12 to 15. A mismatch raises
  // no error: the function returns with programming unchanged, and while that is 0 no chip-ID page
  // is built.
  ComputeCheckSum_IMX28(const_cast<std::uint8_t*>(image), out, 16, 508);
  if (std::memcmp(out, image + 12, 4) != 0) return;
  programming = 1;
  const int b = static_cast<int>(block);
  const int p = static_cast<int>(page);
  const unsigned size = m_page_size_bytes;
  Log("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", b, p, size, out[0], out[1], out[2],
      out[3]);
  // Each byte from 12 to 523 has its own parity byte 512 places further on: byte 12 is checked
  // against 524, byte 523 against 1035. The first mismatch raises the error and ends the check.
  for (std::size_t i = 0; i < 512; ++i) {
    const std::uint8_t computed = imx28::FcbParity(image[12 + i]);
    if (computed == image[524 + i]) continue;
    Log("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", b, p, size, image[524 + i], computed);
    ErrorRaise(ERR_CONFIG, __LINE__, File(), "FCB ECC error in Image!");
    return;
  }
  Log("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", b, p, size);
}

void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPageBuild(std::uint32_t block, std::uint32_t page, std::uint8_t* buf) {
  // The configured signature replaces the start of the image data unless its first two bytes are
  // both FF; in that case the image's own bytes are used.
  if (m_chipid_sig[0] != 0xFF || m_chipid_sig[1] != 0xFF) std::memcpy(buf, m_chipid_sig, SIG_BYTES);
  // If the first 32 bytes are still FF there is no chip ID to place: nothing is moved and no
  // parity is written.
  const bool blank = std::all_of(buf, buf + SIG_BYTES, [](std::uint8_t v) { return v == 0xFF; });
  if (!blank) {
    Log("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", static_cast<int>(block),
        static_cast<int>(page), static_cast<int>(kChipIdAt), buf[0], buf[1], buf[2], buf[3]);
    // Source bytes 0 to 31 and target bytes 10 to 41 overlap, hence memmove. Erasing the first ten
    // bytes has to follow the move, and the parity comes last because it covers the new positions.
    std::memmove(buf + kChipIdAt, buf, SIG_BYTES);
    std::memset(buf, 0xFF, kChipIdAt);
    PageParityWrite(buf);
    ++once;
    const std::uint8_t* d = buf + kChipIdAt;
    const std::uint8_t* e = buf + imx28::ChunkParityOffset(3);
    Log("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
        static_cast<int>(block), static_cast<int>(page), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9],
        d[10], d[11], e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12]);
  }
  if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_size_bytes);
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  std::uint64_t request_bytes = 0;
  // This block's data comes straight from info without the base call, so the request is checked
  // here. end_data_p points at the last byte, so a 2,112-byte request has a difference of 2111,
  // and 1 is added.
  if (block == m_chipid_blk) {
    // The chip-ID block's request is one page of data for one block.
    if (info.beg_data_p != nullptr && info.end_data_p >= info.beg_data_p)
      request_bytes = static_cast<std::uint64_t>(info.end_data_p - info.beg_data_p) + 1;
    if (info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p || request_bytes > m_page_size_bytes) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, File(), "assert failed: img_page_sz <= m_page_sz_bytes");
      return;
    }
    if (info.num_sectors != 1) {
      ExcErrorMsg(ERR_ASSERT, __LINE__, File(), "assert failed: img_page_info.num_sectors == 1");
      return;
    }
    for (int s = 0; s < 4; ++s) data[s] = info.beg_data_p;
  } else {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
  }
  mode = DATA_MODE_COMMON;

  // With the default settings blocks 0 to 3 carry the FCB image, and with DBBT creation on, blocks
  // 4 to 7 take the built header at page 0 and the built table at page 4. Their other pages keep
  // the image data.
  if (block < m_fw_start_blk) {
    if (block < m_fcb_copies) {
      if (block == 0 && page == 0) FcbPageCheck(block, page, data[0]);
    } else if (m_dbbt_create != 0 && (page == kHeaderPage || page == kTablePage)) {
      mode = DATA_MODE_PER_DUT;
      for (int s = 0; s < 4; ++s) data[s] = page == kHeaderPage ? m_dbbt_hdr_page_p[s] : m_dbbt_tbl_page_p[s];
    }
    // This comes after the DBBT pages are set, so that a listed block loses its page on that
    // socket whatever it was to carry. The other sockets keep theirs through the per-DUT mode.
    for (int s = 0; s < 4; ++s) {
      if (!Listed(s, block)) continue;
      mode = DATA_MODE_PER_DUT;
      data[s] = nullptr;
      if (page == 0 && m_debug_level != 0)
        Log("PageDataGet-Device bad block igored DUT %x block: %x", Shown(s), static_cast<unsigned>(block));
    }
    return;
  }

  // Page 0 of the chip-ID block is built once programming is 1, so block 0, page 0 must have been
  // requested since the last mapping and its checksum must have matched. Otherwise the request's
  // own data goes out in common mode.
  if (block != m_chipid_blk || page != 0 || programming != 1 || m_chipid_prog == 0) return;
  Log("CHIP-ID - blk: %d %d %x %x %x", static_cast<int>(block), static_cast<int>(m_chipid_prog), m_chipid_sig[0],
      m_chipid_sig[1], m_chipid_sig[2]);
  mode = DATA_MODE_PER_DUT;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* buf = m_bbt_page_p[s];
    if (buf == nullptr) continue;
    // The request may be shorter than a page: the rest is erased.
    std::memset(buf, 0xFF, m_page_size_bytes);
    std::memcpy(buf, info.beg_data_p, static_cast<std::size_t>(request_bytes));
    // An inactive socket keeps the pointer to the request's own data set above.
    if (((active >> s) & 1) == 0) continue;
    ChipIdPageBuild(block, page, buf);
    data[s] = buf;
  }
}

// ---------------------------------------------------------------------------------------------
// DBBT search

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark() {
  // -1 stands for no header seen. Each header adds one, so the first makes it 0, and
  // BB_GetBadBlockInfo can tell the two cases apart.
  m_dbbt_hdr_found = -1;
  for (unsigned s = 0; s < 4; ++s) {
    m_dbbt_bb_count[s] = 0;
    m_dbbt_table_found[s] = false;
  }
  if (m_bbt_info_p != nullptr) std::memset(m_bbt_info_p, 0, m_dev_blocks);
  return true;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page) {
  // An index out of range is answered with false and leaves block and page as they were.
  if (index < 0 || index >= SEARCH_PAGES) return false;
  block = 4 + index / 4;
  page = index % 5;
  if (m_debug_level > 2) Log("TableQuery  pI, bchkI, pchkI  %d %d %d", index, block, page);
  return true;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, unsigned short** pages) {
  if (m_debug_level != 0 && index == 0)
    Log("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", 0, SEARCH_PAGES, static_cast<unsigned>(m_page_size));
  if (m_debug_level > 2 && index >= 0 && index < 10)
    Log("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", index, static_cast<unsigned>(m_dev_blocks),
        static_cast<unsigned>(m_page_size));
  if (index < 0 || index >= SEARCH_PAGES) return false;
  const unsigned active = ActiveDUTMaskGet();
  const std::size_t bytes = m_page_size_bytes;
  for (unsigned s = 0; s < 4; ++s) {
    std::uint8_t* buf = m_bbt_page_p[s];
    if (((active >> s) & 1) == 0 || pages == nullptr || pages[s] == nullptr || buf == nullptr || bytes < 19) continue;
    std::memset(buf, 0xFF, bytes);
    Flexmemcpy(buf, reinterpret_cast<unsigned char*>(pages[s]), m_page_size + m_spare_sz, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    const int shown = static_cast<int>(Shown(s));
    if (m_debug_level > 1)
      Log("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x", shown, index,
          static_cast<unsigned>(m_page_size), active, s, 14u, buf[14], buf[15], buf[16], buf[17]);

    // Each socket passes through two stages: while its count is 0 its pages are tried as a header,
    // afterwards as the table. The header page itself is not tried as a table, and a header with
    // count 0 leaves the socket in the first stage.
    if (m_dbbt_bb_count[s] == 0) {
      if (std::memcmp(buf + 14, imx28::DBBT_SIGNATURE, 4) == 0) {
        m_dbbt_bb_count[s] = buf[18];
        ++m_dbbt_hdr_found;
        if (m_debug_level != 0 && index < 5)
          Log("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x", shown, index, 18u, buf[18]);
      }
      continue;
    }
    const std::uint32_t count = m_dbbt_bb_count[s];
    if (m_debug_level > 1)
      Log("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ", shown, index,
          static_cast<unsigned>(count), buf[4], buf[5], buf[6], buf[7]);
    // The table page is known by its count byte, which must equal the header's; pages with another
    // value there are passed over.
    if (buf[4] != count) continue;
    Log("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", shown, index, static_cast<unsigned>(count));
    m_dbbt_table_found[s] = true;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Entries take four bytes each from byte 8, and the low two are used: entry 2 starts at byte
      // 16, where 2C 01 gives block 300. The test below ends the loop if the count would lead past
      // the page.
      const std::size_t at = 8 + std::size_t{4} * i;
      if (at + 1 >= bytes) break;
      const std::uint32_t b = buf[at] + 256u * buf[at + 1];
      // The line has room for the entry's low byte only.
      if (m_debug_level > 1)
        Log("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d", static_cast<unsigned>(shown),
            static_cast<unsigned>(i), static_cast<int>(count), static_cast<int>(b), buf[at]);
      // A block past the device has no place in the answer.
      if (b < m_dev_blocks && m_bbt_info_p != nullptr) m_bbt_info_p[b] |= static_cast<std::uint8_t>(1u << s);
    }
  }
  return true;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(unsigned char* info) {
  if (info == nullptr || m_dbbt_hdr_found == -1 || m_bbt_info_p == nullptr) return false;
  // A header whose table page the search did not see counts as no DBBT.
  bool any_table = false;
  for (unsigned s = 0; s < 4; ++s) {
    if (!m_dbbt_table_found[s]) m_dbbt_bb_count[s] = 0;
    if (m_dbbt_bb_count[s] != 0) any_table = true;
  }
  // With no table on any socket there is nothing to deliver, and no device is failed for it.
  if (!any_table) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    // Once one socket has a table, an active socket without one is reported as failed, because its
    // blocks would otherwise look good for lack of a table. The other sockets' result is still
    // delivered.
    if (((active >> s) & 1) == 0 || m_dbbt_bb_count[s] != 0) continue;
    Log("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x", Shown(s), 1u << s,
        static_cast<unsigned>(m_dbbt_hdr_found));
    m_api_p->DUTFailReport(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), MIXED_FAIL_VALUE, 1);
  }
  // The answer has one byte per block with bit s for socket s: 5 marks a block bad on sockets 0
  // and 2. info needs room for m_dev_blocks bytes.
  std::memcpy(info, m_bbt_info_p, m_dev_blocks);
  return true;
}
