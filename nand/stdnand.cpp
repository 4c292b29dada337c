// StdNand: construction, destruction, placement in the aligned pool, Initialize with the
// special features, and the small members that answer the host about the object.
#include "nand/stdnand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include "board/board_access.h"
#include "frame/LM_Phapi.h"
#include "host/ProgAPI.h"
#include "ose/ose.h"

// Builds the NAND algorithm object in a buffer of the aligned pool, prepares it for a job and
// tears it down again. Each CreateObj hands Place a lambda that runs one constructor; the
// constructors with a pin record meet in CtorWithPins, which copies the record before CtorInit
// derives defaults from it. The engine, the scheme and the host buffers are acquired later, in
// Initialize, whose steps depend on their order: features that feed the scheme are read before it
// is built, those that need the engine's version after the engine is up. The destructor releases
// whatever pointers are set, so it also serves an object that was never initialized. The static
// members are shared by all objects and outlive them.
bool StdNand::bDisable_OV = false;
// Each index is a position in the spare area. Position 0 carries code 2, positions 1 to 5 carry no
// mark and entry 6 ends the map; the 26 entries not listed are zero.
unsigned short StdNand::default_BBmark_16bitsmallpage[DEFAULT_BBMAP_ENTRIES] = {2, 0, 0, 0, 0, 0, BBMAP_END};
std::uint32_t StdNand::s_free_scan_block = 0;

void StdNand::ModuleStateReset() {
  bDisable_OV = false;
  // A second copy of the load-time map, since SpecialFeaturesEarly may have rewritten the live
  // one. It has to stay equal to the definition above. All 33 entries are copied, which also
  // removes an end code that was moved to entry 32.
  static const unsigned short initial[DEFAULT_BBMAP_ENTRIES] = {2, 0, 0, 0, 0, 0, BBMAP_END};
  std::memcpy(default_BBmark_16bitsmallpage, initial, sizeof(initial));
  s_free_scan_block = 0;
}

namespace {

// Engine versions exempt from the limit of 14 error bits per page in SpecialFeaturesScheme.
constexpr std::uint32_t kEngineF116 = 0xF116;
constexpr std::uint32_t kEngineF117 = 0xF117;

// Marks the construction of the algorithm object for the service layer: a raise before the
// host is registered then makes ConstructionEnd answer false. Ends the mark on every way out.
class ConstructionScope {
 public:
  ConstructionScope() { LM_Phapi::ConstructionBegin(); }
  ~ConstructionScope() {
    // Reached with the mark still open only when the build threw. The answer is dropped because
    // the exception already tells the caller that there is no object.
    if (!ended_) LM_Phapi::ConstructionEnd();
  }
  bool End() {
    // Set before the call, so the destructor cannot end the mark a second time, even if
    // ConstructionEnd itself raises.
    ended_ = true;
    return LM_Phapi::ConstructionEnd();
  }

 private:
  bool ended_ = false;
};

// Takes a pool buffer and builds the object in it. A raise through a registered host unwinds
// through the placement delete, which gives the buffer back; a raise without a host marks the
// construction failed, and the object built is then destroyed here.
StdNand* Place(const std::function<StdNand*(void*)>& build) {
  void* buf = LM_Phapi::AlignedBufGet(sizeof(StdNand));
  if (buf == nullptr) return nullptr;
  ConstructionScope scope;
  StdNand* obj = build(buf);
  if (!scope.End()) {
    // Placement new needs an explicit destructor call, and the class's ordinary delete does
    // nothing, so the buffer goes back separately. The order matters: the destructor still reads
    // members that live in this buffer.
    obj->~StdNand();
    LM_Phapi::AlignedBufFree(buf);
    return nullptr;
  }
  return obj;
}

}  // namespace

void StdNand::operator delete(void*, void*) noexcept { LM_Phapi::AlignedBufFree(nullptr); }

// ---------------------------------------------------------------------------------------------
// Construction

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* nand, bool use8bit_marking)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_STDNAND) {
  // This record has no pins, wait states, block offset, scheme key or die limits; those members
  // keep the initial values from the class definition until the fixed pins are set below.
  m_bUse8BitBadBlockMarking = use8bit_marking;
  m_AleStyle = nand->ale_style;
  m_DevBlocks = nand->dev_blocks;
  m_img_blocks = nand->img_blocks;
  m_BlkBadMax = nand->blk_bad_max;
  m_pages_per_blk = nand->pages_per_blk;
  m_main_words = nand->main_words;
  m_spare_words = nand->spare_words;
  m_read_timeout = nand->read_timeout;
  m_reset_timeout = nand->reset_timeout;
  m_DataWidth = parms->data_width;
  // Has to follow the geometry and the data width, from which it computes page sizes and mark
  // defaults, and precede the adapter test, because it is what sets m_legacy_adapter.
  CtorInit();
  if (!m_legacy_adapter) {
    Raise(ERR_CONFIG, __LINE__, "Obsolete ctor used; please use Parameterset with Pins");
    // Without a registered host the raise comes back here. The pins then stay unset, and Place
    // discards the object because the construction was marked failed.
    return;
  }
  m_pinCE = static_cast<PIN_NAME_E>(8);
  m_pinWE = static_cast<PIN_NAME_E>(166);
  m_pinOE = static_cast<PIN_NAME_E>(167);
  m_pinALE = static_cast<PIN_NAME_E>(165);
  m_pinCLE = static_cast<PIN_NAME_E>(164);
  m_pinSE = static_cast<PIN_NAME_E>(PIN_SE_A9);
}

// Passes no OTP record and no die table. With a null table Initialize makes a single entry that
// spans the whole device, and raises if there is more than one die.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                 std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,
                 std::uint32_t die_data_end, std::uint32_t dev_size_max, bool use8bit_marking)
    : StdNand(parms, pins, sects, nand, nullptr, nullptr, die_avail_start, die_data_start, die_avail_end,
              die_data_end, dev_size_max, use8bit_marking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand, NAND_OTP_Info* otp,
                 std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,
                 std::uint32_t die_data_end, std::uint32_t dev_size_max, bool use8bit_marking)
    : StdNand(parms, pins, sects, nand, otp, nullptr, die_avail_start, die_data_start, die_avail_end, die_data_end,
              dev_size_max, use8bit_marking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand, NAND_OTP_Info* otp,
                 NandDieInfo* dies, std::uint32_t die_avail_start, std::uint32_t die_data_start,
                 std::uint32_t die_avail_end, std::uint32_t die_data_end, std::uint32_t dev_size_max,
                 bool use8bit_marking)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_STDNAND) {
  // The braces follow the member order of DieLimits, not that of the parameters: dev_size_max
  // comes third, ahead of the two end limits. All five are plain integers, so a swapped pair would
  // compile without notice.
  CtorWithPins(nand, otp, dies, {die_avail_start, die_data_start, dev_size_max, die_avail_end, die_data_end},
               use8bit_marking);
}

// Hands the base class sector groups and a 64-bit parameter record in place of a sector table, and
// lets the caller choose the algorithm type. The limits are stored in 64 bits here as in the other
// forms, where they are widened from 32.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E algo_type,
                 std::uint64_t die_avail_start, std::uint64_t die_data_start, std::uint64_t die_avail_end,
                 std::uint64_t die_data_end, std::uint64_t dev_size_max, bool use8bit_marking)
    : FlashAlg64(parms, pins, nullptr, algo_type, groups, parms64) {
  CtorWithPins(nand, otp, dies, {die_avail_start, die_data_start, dev_size_max, die_avail_end, die_data_end},
               use8bit_marking);
}

void StdNand::CtorWithPins(const StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies,
                           const DieLimits& limits, bool use8bit_marking) {
  // The marking choice and the record must be in place before CtorInit, which picks the mark
  // offset from the marking flag and the data width. ParamsTake also clears m_legacy_adapter,
  // which CtorInit can only set.
  m_bUse8BitBadBlockMarking = use8bit_marking;
  m_die_limits = limits;
  ParamsTake(nand, otp, dies);
  CtorInit();
  // Runs after ParamsTake because it tests the pin taken from the record. On any other adapter the
  // SE pin is accepted as given.
  if (m_devparms_p->adapter_num == ADAPTER_Q871 && m_pinSE != PIN_SE_A9)
    Raise(ERR_CONFIG, __LINE__, "m_pinSE must be A9 on adapter Q871");
}

// The OTP record and the die table are kept as pointers, not copied, so they must live as long as
// the object. The data width comes from the device parameters, not from the NAND record.
void StdNand::ParamsTake(const StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies) {
  m_AleStyle = nand->ale_style;
  m_DevBlocks = nand->dev_blocks;
  m_img_blocks = nand->img_blocks;
  m_BlkBadMax = nand->blk_bad_max;
  // Added to a scheme block number when the host is asked whether that block is selected.
  m_blk_offset = nand->blk_offset;
  m_pages_per_blk = nand->pages_per_blk;
  m_main_words = nand->main_words;
  m_spare_words = nand->spare_words;
  m_read_timeout = nand->read_timeout;
  m_reset_timeout = nand->reset_timeout;
  m_wait_states = nand->wait_states;
  m_pinWE = nand->pin_we;
  m_pinOE = nand->pin_oe;
  m_pinALE = nand->pin_ale;
  m_pinCLE = nand->pin_cle;
  m_pinCE = nand->pin_ce;
  m_pinSE = nand->pin_se;
  m_bb_type_key = nand->bb_type_key;
  m_DataWidth = m_devparms_p->data_width;
  m_otp_info_p = otp;
  m_die_info_p = dies;
  m_bb_mgr_p = nullptr;
  m_hw_api_p = nullptr;
  m_PrimaryBadBlockInfo_p = nullptr;
  m_SecondaryBadBlockInfo_p = nullptr;
  m_verify_step = 1;
  m_legacy_adapter = false;
  m_scheme_ready = false;
  m_verify_after_prog = false;
  m_image_marks_seen = false;
}

// Sets all that both kinds of constructor share. It needs m_devparms_p, m_DataWidth, the word
// counts and m_bUse8BitBadBlockMarking to be valid already; it acquires nothing.
void StdNand::CtorInit() {
  ose::dbgprintf("StdNand CtorInit\n");
  m_algo_type |= ALGO_TYPE_IN_POOL;

  // Special-feature state; Initialize reads the features.
  m_first_op_flags = 0;
  m_bb_handling_type = 1;
  m_fill00_initial_bb = false;
  // Null has a meaning for the buffer pointers: Initialize allocates where it finds null, and the
  // destructor frees where it does not.
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_skip_free_pages = false;
  m_skip_last_free_space = false;
  m_bb_mark_style = BBMARK_DEFAULT;
  m_bb_detection = 0;
  m_preprog_deselected = nullptr;
  m_hardware_ecc = false;
  m_safety_id_check_off = false;
  m_check_bb_in_image = true;
  m_force_otp_blank_check = false;
  m_chip_ecc = 0xF0;

  // Bad-block mark defaults.
  const std::uint32_t bb_mark = m_devparms_p->bb_mark;
  // Bit 15 says that the device record gives its own mark position, held in the low 15 bits:
  // 0x8003 puts the mark at 3. Without that bit the low bits are ignored and the position follows
  // from the bus width: 5 on an 8-bit bus; on a wider one 2 with 8-bit marking and 0 without.
  if (bb_mark & 0x8000) {
    m_BadBlkmarkOffset = bb_mark & 0x7FFF;
    m_data_cmp_mask = m_DataWidth == 8 ? 0xFF00 : 0;
  } else if (m_DataWidth == 8) {
    m_BadBlkmarkOffset = 5;
    m_data_cmp_mask = 0xFF00;
  } else if (m_bUse8BitBadBlockMarking) {
    m_BadBlkmarkOffset = 2;
    m_data_cmp_mask = 0;
  } else {
    m_BadBlkmarkOffset = 0;
    m_data_cmp_mask = 0;
  }
  // Starts out equal to the data mask. SpecialFeaturesEarly sets it back to this value before it
  // looks for a mask chosen by the job.
  m_BBMarkCompMask = m_data_cmp_mask;

  m_reset_before_prog = (m_devparms_p->flags2 & 0x1) != 0;
  m_reset_before_read = (m_devparms_p->flags2 & 0x4) != 0;

  // Only ever sets the flag; a flag left true from before would survive when no adapter matches.
  for (std::uint32_t a : LEGACY_ADAPTERS)
    if (m_devparms_p->adapter_num == a) m_legacy_adapter = true;

  m_PrimaryBadBlockInfo_p = nullptr;
  m_SecondaryBadBlockInfo_p = nullptr;
  m_page_err_allowed = 0;
  m_page_err_allowed_sf = 0;
  // Stands for no limit in practice. The same value is used when the job gives no allowance per
  // chip or gives 0, and it still fits the signed counters kept per chip.
  m_err_bits_per_chip = 0x0FFFFFFF;
  for (int i = 0; i < 4; ++i) {
    m_mark_bad_counts[i] = 0;
    m_mark_bad_lists[i] = nullptr;
  }
  // Word counts are in bus words. 2,048 + 64 words on an 8-bit bus make 2,112 bytes; 1,024 + 32
  // words on a 16-bit bus make 1,056 words and again 2,112 bytes.
  m_page_words = m_main_words + m_spare_words;
  m_page_bytes = m_page_words * m_DataWidth / 8;
  m_read_done = false;
  m_power_up_bb_copy = nullptr;
  m_uSdelayBusyPoll = 0;
  m_extra_id_count = 0;
}

StdNand::~StdNand() {
  ose::dbgprintf("StdNand dtor\n");
  if (m_hw_api_p != nullptr) {
    NANDHardwareAPI* engine = m_hw_api_p;
    // Cleared before the call, so code that runs during a raise from DeleteObj finds no engine
    // instead of one that is being taken down.
    m_hw_api_p = nullptr;
    // Restoring the engine's defaults may raise (through the host, which records the error
    // before it throws). A destructor cannot pass the raise on, so it ends here and the
    // teardown goes on: the scheme's pool buffer and the host buffers still come back.
    try {
      engine->DeleteObj();
    } catch (...) {
      ose::dbgprintf("StdNand dtor: the engine raised while restoring its defaults\n");
    }
  }
  if (m_bb_mgr_p != nullptr) {
    m_bb_mgr_p->DeleteObj();
    m_bb_mgr_p = nullptr;
  }
  FlashProgAPI* host = Host();
  // All these buffers come from HostBufGet, so without a host there is none to return. Null
  // entries are skipped, which covers an Initialize that stopped halfway. A new host buffer held
  // by the object belongs in this list.
  if (host != nullptr) {
    for (void* p : {static_cast<void*>(m_PrimaryBadBlockInfo_p), static_cast<void*>(m_SecondaryBadBlockInfo_p),
                    static_cast<void*>(m_page_buf), static_cast<void*>(m_pPageFreeStatus),
                    static_cast<void*>(m_pBlockLastFreeSpaceBgnPage), static_cast<void*>(m_preprog_deselected),
                    static_cast<void*>(m_power_up_bb_copy)})
      if (p != nullptr) host->HostBufFree(p);
  }
  m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_page_buf = nullptr;
  m_pPageFreeStatus = m_preprog_deselected = m_power_up_bb_copy = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
}

// The overloads differ only in the constructor they run. The lambda may capture its arguments by
// reference because Place calls it before it returns.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* nand,
                            bool use8bit_marking) {
  return Place([&](void* buf) { return new (buf) StdNand(parms, pins, sects, nand, use8bit_marking); });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,
                            std::uint32_t die_data_end, std::uint32_t dev_size_max, bool use8bit_marking) {
  return Place([&](void* buf) {
    return new (buf) StdNand(parms, pins, sects, nand, die_avail_start, die_data_start, die_avail_end, die_data_end,
                             dev_size_max, use8bit_marking);
  });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, std::uint32_t die_avail_start, std::uint32_t die_data_start,
                            std::uint32_t die_avail_end, std::uint32_t die_data_end, std::uint32_t dev_size_max,
                            bool use8bit_marking) {
  return Place([&](void* buf) {
    return new (buf) StdNand(parms, pins, sects, nand, otp, die_avail_start, die_data_start, die_avail_end,
                             die_data_end, dev_size_max, use8bit_marking);
  });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, std::uint32_t die_avail_start,
                            std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
                            std::uint32_t dev_size_max, bool use8bit_marking) {
  return Place([&](void* buf) {
    return new (buf) StdNand(parms, pins, sects, nand, otp, dies, die_avail_start, die_data_start, die_avail_end,
                             die_data_end, dev_size_max, use8bit_marking);
  });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E algo_type,
                            std::uint64_t die_avail_start, std::uint64_t die_data_start, std::uint64_t die_avail_end,
                            std::uint64_t die_data_end, std::uint64_t dev_size_max, bool use8bit_marking) {
  return Place([&](void* buf) {
    return new (buf) StdNand(parms, pins, groups, nand, otp, dies, parms64, algo_type, die_avail_start,
                             die_data_start, die_avail_end, die_data_end, dev_size_max, use8bit_marking);
  });
}

// ---------------------------------------------------------------------------------------------
// Raising and logging

void StdNand::Raise(std::uint32_t code, unsigned short line, const char* msg) {
  // With a host registered, control is expected to leave here by an exception. Without one, as
  // during early construction, the service layer's raise can return, so code after a Raise must
  // cope with being reached.
  if (Host() != nullptr) Host()->ExceptionRaise(code, line, kFile, msg);
  LM_Phapi::ExceptionThrow(code, line, kFile, msg);
}

void StdNand::RaiseF(std::uint32_t code, unsigned short line, const char* fmt, ...) {
  // Text beyond 255 characters is cut off, not overrun. The argument list is closed before Raise,
  // which may leave by an exception.
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Raise(code, line, text);
}

void StdNand::EvtLogF(const char* fmt, ...) {
  // Cuts long text as RaiseF does. It uses the host without a test, so it may be called only once
  // a host is registered.
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Host()->EvtLogWrite(text);
}

// ---------------------------------------------------------------------------------------------
// Small members

std::uint32_t StdNand::AlgoTypeGet() { return m_algo_type & ALGO_TYPE_MASK; }

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
  // Cleared for every query, supported or not, so the caller never reads a stale pointer.
  if (out != nullptr) *out = nullptr;
  if (query == ALG_SUPPORT_IMAGE_PAGING) return true;
  if (query == ALG_SUPPORT_OV) {
    // The answer depends on the engine, so this query is valid only after Initialize has created
    // it. The test comes before bDisable_OV: asking too early raises even when streaming is
    // already ruled out.
    if (m_hw_api_p == nullptr) {
      Raise(ERR_CONFIG, __LINE__);
      return false;
    }
    return !bDisable_OV && m_hw_api_p->IsOVSupported();
  }
  return false;
}

int StdNand::QueryExpOnChipECCState(int block) {
  int state = m_bb_mgr_p->QueryExpOnChipECCState(block);
  // The Hardware ECC feature forces the low four bits on whatever the scheme says: 0x00 becomes
  // 0x0F and 0x10 becomes 0x1F. The result is then cut to one byte, so callers get 0 to 255.
  if (m_hardware_ecc) state |= 0x0F;
  return static_cast<unsigned char>(state);
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
  // Full page in bus words, spare area included. The scheme's parameter record, by contrast, gets
  // main and spare words separately.
  p->page_size = m_page_words;
  // Styles 0 to 7 map to 3, 4, 4, 5, 4, 5, 5 and 5 address bytes. An unknown style raises; the
  // value 4 set after it counts only if the raise returns.
  switch (m_AleStyle) {
    case 0:
      p->num_addr_bytes = 3;
      break;
    case 1:
    case 2:
    case 4:
      p->num_addr_bytes = 4;
      break;
    case 3:
    case 5:
    case 6:
    case 7:
      p->num_addr_bytes = 5;
      break;
    default:
      Raise(ERR_CONFIG, __LINE__, "m_AleStyle invalid");
      p->num_addr_bytes = 4;
      break;
  }
  p->data_width = m_DataWidth;
  p->wait_states = m_wait_states;
  // Either of the flag bits 0 and 4 is enough to ask for the two-byte read command.
  p->two_byte_read_cmd = (m_devparms_p->flags1 & 0x11) != 0 ? 1 : 0;
  p->us_delay_busy_poll = m_uSdelayBusyPoll;
}

// Does no protection work on the device: it selects die 0 and reports success whatever SwitchToDie
// answers. VerifySecProt and ReadSecProt behave the same way.
int StdNand::Protect() {
  ose::dbgprintf("StdNand::Protect()\n");
  SwitchToDie(0);
  return 0;
}

int StdNand::VerifySecProt() {
  SwitchToDie(0);
  return 0;
}

int StdNand::ReadSecProt() {
  SwitchToDie(0);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void StdNand::FreePageStateReset() {
  // The free-page state belongs to the image being programmed: a new job starts from nothing,
  // so that no page of a new image is skipped because of what an earlier one held.
  const std::uint32_t bits_bytes = (m_img_blocks * m_pages_per_blk + 7) / 8;
  // One bit per image page, rounded up to whole bytes: 1,024 blocks of 64 pages give 65,536 bits,
  // or 8,192 bytes. Both buffers must exist before this method is called.
  std::memset(m_pPageFreeStatus, 0, bits_bytes);
  // Filling with 0xFF bytes sets each 16-bit entry to 0xFFFF, at two bytes per image block.
  std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, std::size_t{m_img_blocks} * 2);
  s_free_scan_block = 0;
}

// Special features 1 to 3: bad-block limit and mark.
void StdNand::SpecialFeaturesEarly() {
  // Has to run before the scheme is built, because the scheme's parameters take m_BlkBadMax from
  // here.
  FlashProgAPI* host = Host();
  const bool small16 = m_DataWidth == 16 && m_main_words < 1024;
  std::uint32_t v = 0;

  // A limit equal to or above the number of device blocks is ignored without a message, and the
  // value from the device record stays.
  if (host->SFValueGet("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;

  if (host->SFValueGet("BB: mark position", &v) && v < m_spare_words) {
    if (small16) {
      // Entry 32 holds the end code of the map; a position there or beyond has no entry.
      if (v >= DEFAULT_BBMAP_ENTRIES - 1) {
        RaiseF(ERR_SETTING, __LINE__, "BB: mark position = %u beyond the bad block mark map", v);
        return;
      }
      // The old map goes entirely and the end code moves to the last entry, so that any position
      // from 0 to 31 lies before it. With position 5, entry 5 holds code 2, the other entries
      // before the end hold 0, and entry 32 ends the map.
      for (std::size_t i = 0; i < DEFAULT_BBMAP_ENTRIES - 1; ++i) default_BBmark_16bitsmallpage[i] = 0;
      default_BBmark_16bitsmallpage[DEFAULT_BBMAP_ENTRIES - 1] = BBMAP_END;
      default_BBmark_16bitsmallpage[v] = 2;
    }
    // Applies to every device, not just the small-page 16-bit ones. The scheme may still replace
    // it later in Initialize.
    m_BadBlkmarkOffset = v;
  }

  // Drops a mask left from an earlier Initialize. The job's own mask counts only on a bus wider
  // than 8 bits without 8-bit marking, and 0xFFFF is treated as not set.
  m_BBMarkCompMask = m_data_cmp_mask;
  if (host->SFValueGet("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
    m_BBMarkCompMask = static_cast<std::uint16_t>(v);
    if (small16) {
      // The mask chooses which pair of codes the map uses: 1 and 2 for mask 0, 3 and 4 for 0xFF00,
      // 5 and 6 for 0x00FF. Any other mask leaves the map as it is.
      unsigned short even = 0;
      if (m_BBMarkCompMask == 0)
        even = 2;
      else if (m_BBMarkCompMask == 0xFF00)
        even = 4;
      else if (m_BBMarkCompMask == 0x00FF)
        even = 6;
      if (even != 0) {
        // Odd codes stay odd and even ones stay even: with mask 0x00FF, code 2 becomes 6 and code
        // 1 becomes 5. Codes 0 and 15 are untouched, so neither the gaps nor the end of the map
        // move.
        for (unsigned short& code : default_BBmark_16bitsmallpage) {
          if (code == 2 || code == 4 || code == 6)
            code = even;
          else if (code == 1 || code == 3 || code == 5)
            code = static_cast<unsigned short>(even - 1);
        }
      }
    }
  }
  ose::dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                 static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset),
                 static_cast<unsigned>(m_BBMarkCompMask));
}

// Special features 4 to 11: image check, bit-error allowances, OTP, handling type, fill,
// verify settings.
void StdNand::SpecialFeaturesScheme() {
  // Needs an initialized engine, since the error allowance is checked against its version. Each
  // member gets its default before its feature is looked up, so a repeated Initialize does not
  // keep an old job's setting.
  FlashProgAPI* host = Host();
  std::uint32_t v = 0;

  m_check_bb_in_image = true;
  if (host->SFValueGet("Check BB Marker In DataFile", &v) && v == 0) m_check_bb_in_image = false;

  m_page_err_allowed = m_page_err_allowed_sf = 0;
  if (host->SFValueGet("Error bits allowed in one page", &v)) {
    m_page_err_allowed = m_page_err_allowed_sf = v;
    EvtLogF("Error bits allowed in one page=#%d", static_cast<int>(v));
    // An allowance of 20 raises on most engines but passes on the two exempt versions. On those,
    // 300 raises as well, unless the engine has a nonzero m_err_bits_per_sector; then it is only
    // logged as not checked.
    const std::uint32_t ver = m_hw_api_p->m_fpga_version;
    if (v > 14 && ver != kEngineF116 && ver != kEngineF117)
      Raise(ERR_SETTING, __LINE__, "Error bits allowed per page exceeds maximum of 14");
    if (v > 254) {
      if (m_hw_api_p->m_err_bits_per_sector != 0)
        host->EvtLogWrite("We don't check SF <Error bits allowed in one page>");
      else
        Raise(ERR_SETTING, __LINE__, "Error bits allowed per page exceeds maximum of 254");
    }
  }

  m_err_bits_per_chip = 0x0FFFFFFF;
  if (host->SFValueGet("Error bits allowed per chip", &v) && v != 0) {
    m_err_bits_per_chip = v;
    EvtLogF("Error bits allowed per chip=#%d", static_cast<int>(v));
  }

  m_force_otp_blank_check = false;
  if (host->SFValueGet("Force OTP Blank Check", &v) && v != 0) {
    m_force_otp_blank_check = true;
    ose::dbgprintf("Force OTP Blank Check Enabled \n");
  }

  m_bb_handling_type = 1;
  // The key belongs to BadBlockMgr, so both classes read the same job setting. The value is taken
  // without a range check.
  if (host->SFValueGet(BadBlockMgr::m_spec_func_BB_type, &v)) m_bb_handling_type = v;
  if (m_bb_handling_type == 0)
    ose::dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

  m_fill00_initial_bb = false;
  if (host->SFValueGet("Fill00 to Initial BB", &v) && v != 0) {
    if (host->JobTypeGet() != 1) Raise(ERR_SETTING, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
    m_fill00_initial_bb = true;
    ose::dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
  }

  static const char* const kVerifyAfter = "Verify After Programming";
  m_verify_after_prog = false;
  if (host->SFValueGet(kVerifyAfter, &v)) {
    EvtLogF("%s=%d", kVerifyAfter, static_cast<int>(v));
    if (v > 1) RaiseF(ERR_SETTING, __LINE__, "Unexpected setting for %s", kVerifyAfter);
    m_verify_after_prog = v == 1;
  }

  static const char* const kVerifyLevel = "Verify Level";
  // The step is 100 divided by the chosen percentage: 25 gives 4 and 10 gives 10. Only these four
  // levels are accepted; any other raises.
  m_verify_step = 1;
  if (host->SFValueGet(kVerifyLevel, &v)) {
    EvtLogF("%s=%d", kVerifyLevel, static_cast<int>(v));
    switch (v) {
      case 10:
        m_verify_step = 10;
        break;
      case 25:
        m_verify_step = 4;
        break;
      case 50:
        m_verify_step = 2;
        break;
      case 100:
        m_verify_step = 1;
        break;
      default:
        RaiseF(ERR_SETTING, __LINE__, "Unexpected setting for %s", kVerifyLevel);
        break;
    }
  }
}

// May run again on the same object: the maps, the page buffer, the engine and the scheme are
// created only where their pointer is still null, while settings are read afresh. A scheme that
// already exists is kept, not rebuilt from new parameters.
void StdNand::Initialize() {
  ose::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  FlashProgAPI* host = Host();

  // Bad-block maps of power-up and power-down.
  if (m_PrimaryBadBlockInfo_p == nullptr) {
    // One byte per device block, with one bit in it for each socket.
    m_PrimaryBadBlockInfo_p = static_cast<unsigned char*>(host->HostBufGet(m_DevBlocks));
    if (m_PrimaryBadBlockInfo_p == nullptr) Raise(ERR_SETTING, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
  }
  if (m_SecondaryBadBlockInfo_p == nullptr) {
    m_SecondaryBadBlockInfo_p = static_cast<unsigned char*>(host->HostBufGet(m_DevBlocks));
    if (m_SecondaryBadBlockInfo_p == nullptr)
      Raise(ERR_SETTING, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
  }

  VNAlgorithm::Initialize();

  // The engine.
  if (m_hw_api_p == nullptr) m_hw_api_p = NANDHardwareAPI::CreateObj();
  if (m_hw_api_p->Initialize(host, m_legacy_adapter) != 0) Raise(ERR_CONFIG, __LINE__, "NandAPI initialize failed");

  // Placed ahead of the scheme on purpose: the bad-block limit read here goes into the scheme's
  // parameters below.
  SpecialFeaturesEarly();

  // Bits 8 to 11 of flags2 hold a code n, and the delay is 50 * 2^n - 50 microseconds: code 1
  // gives 50, code 3 gives 350, code 0 gives none. It must be known before InitAPIParams copies it
  // for the engine.
  const std::uint32_t delay_code = (m_devparms_p->flags2 >> 8) & 0xF;
  m_uSdelayBusyPoll = delay_code != 0 ? 50u * (1u << delay_code) - 50u : 0;
  ose::dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

  if (m_hw_api_p->SpeedUpInstalled()) {
    NAND_API_PARMS p{};
    InitAPIParams(&p);
    m_hw_api_p->SetFPGADefaults();
    m_hw_api_p->SM_InitNandParameters(&p);
  }
  m_hw_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

  BadBlockMgr::GetAllBBSchemes();

  // The scheme the job selects.
  if (m_bb_mgr_p == nullptr) {
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    params.dev_blocks = m_DevBlocks;
    params.img_blocks = m_img_blocks;
    params.pages_per_blk = m_pages_per_blk;
    params.blk_bad_max = m_BlkBadMax;
    // Main area only; the spare words go in the next field.
    params.page_size = m_main_words;
    params.spare_size = m_spare_words;
    params.api_p = host;
    params.data_width = m_devparms_p->data_width;
    // The limits are kept in 64 bits but the scheme takes 32, so values handed over here have to
    // fit.
    params.die_avail_start = static_cast<std::uint32_t>(m_die_limits.die_avail_start);
    params.die_data_start = static_cast<std::uint32_t>(m_die_limits.die_data_start);
    params.die_avail_end = static_cast<std::uint32_t>(m_die_limits.die_avail_end);
    params.die_data_end = static_cast<std::uint32_t>(m_die_limits.die_data_end);
    params.dev_size_max = static_cast<std::uint32_t>(m_die_limits.dev_size_max);
    m_bb_mgr_p = BadBlockMgr::Construct(&params, m_bb_type_key);
    if (m_bb_mgr_p != nullptr) {
      // A nonzero offset from the scheme outranks both the device record and the job's mark
      // position. Only its low byte is used: 0x0105 gives 5. Zero leaves the position already
      // chosen.
      const std::uint32_t offset = m_bb_mgr_p->GetBadBlockMarkOffset();
      if (offset != 0) m_BadBlkmarkOffset = offset & 0xFF;
      m_bb_mgr_p->Initialize();
      m_bb_mgr_p->NewImageDataNotify();
      m_scheme_ready = true;
    }
  }
  // Stops here if no scheme could be constructed; the steps below use m_bb_mgr_p without testing
  // it.
  if (!m_scheme_ready) Raise(ERR_SETTING, __LINE__, "Initialization failed");

  SpecialFeaturesScheme();

  // Resources 13 to 16 are the read-back registers of the four sockets, in socket order.
  for (int i = 0; i < 4; ++i) m_readback_reg_p[i] = host->ResourceAddrGet(13 + i);

  // Status bit 6 signals ready unless bit 23 of flags1 is set; then bits 20 to 22 give the bit
  // number. For flags1 = 0x00D00000 that field is 5 and the mask becomes 0x20.
  m_ready_status = 0x40;
  if (m_devparms_p->flags1 & (1u << 23)) {
    m_ready_status = static_cast<std::uint16_t>(1u << ((m_devparms_p->flags1 >> 20) & 0x7));
    ose::dbgprintf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_ready_status));
  }

  if (m_page_buf == nullptr) {
    m_page_buf = static_cast<unsigned char*>(host->HostBufGet(m_page_bytes));
    if (m_page_buf == nullptr) Raise(ERR_SETTING, __LINE__, "No enough memory m_page_buf");
  }
  // Refilled on each Initialize, even when the buffer is reused, so that no bytes of earlier marks
  // remain.
  std::memset(m_page_buf, 0xFF, m_page_bytes);

  // Free-page skipping of the program path.
  std::uint32_t v = 0;
  m_skip_free_pages = host->SFValueGet("Skip Free Pages", &v) && v != 0;
  m_skip_last_free_space = host->SFValueGet("Skip Last Free Space", &v) && v != 0;
  if (m_skip_free_pages)
    ose::dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
  if (m_skip_last_free_space)
    ose::dbgprintf(
        "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
  // Allocated even when both skip features are off, because FreePageStateReset writes to both
  // buffers unconditionally.
  if (m_pPageFreeStatus == nullptr) {
    m_pPageFreeStatus = static_cast<unsigned char*>(host->HostBufGet((m_img_blocks * m_pages_per_blk + 7) / 8));
    if (m_pPageFreeStatus == nullptr) Raise(ERR_SETTING, __LINE__, "No enough space for m_pPageFreeStatus");
  }
  if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
    m_pBlockLastFreeSpaceBgnPage = static_cast<std::uint16_t*>(host->HostBufGet(m_img_blocks * 2));
    if (m_pBlockLastFreeSpaceBgnPage == nullptr)
      Raise(ERR_SETTING, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
  }
  FreePageStateReset();

  // Bad-block detection style.
  m_bb_detection = 0;
  // Zero, or no setting, leaves the mark style as it was set at construction. Any other value
  // takes the style from the scheme, and a style other than the three known ones raises.
  if (host->SFValueGet("bad block detection", &v)) m_bb_detection = v;
  if (m_bb_detection != 0) {
    m_bb_mark_style = m_bb_mgr_p->BB_QueryStyle();
    host->EvtLogWrite("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    host->EvtLogWrite("Please NOT insert programmed chips and blank chips together!\n");
    switch (m_bb_mark_style) {
      case BBMARK_DEFAULT:
        host->EvtLogWrite("BBM Use BBMARK_DEFAULT BB mark style\n");
        if (m_devparms_p->flags3 & (1u << 7))
          host->EvtLogWrite("value 0x00 of BB mark means bad block, otherwise good block\n");
        break;
      case BBMARK_PAGECHECK:
        host->EvtLogWrite("BBM Use BBMARK_PAGECHECK BB mark style\n");
        break;
      case BBMARK_TABLE:
        host->EvtLogWrite("BBM Use BBMARK_TABLE BB mark style\n");
        break;
      default:
        Raise(ERR_SETTING, __LINE__, "Error: Unknown BB MARK STYLE");
        break;
    }
  }

  // Die table.
  if (m_die_info_p == nullptr) {
    // The entry made below can describe only one die, so a device with several must bring its own
    // table.
    if (DieCount() > 1) Raise(ERR_SETTING, __LINE__, "Error: No die info while die numbers > 1");
    // Covers blocks 0 to m_DevBlocks - 1, which is 0 to 1,023 for 1,024 blocks. The table pointer
    // then refers to a member of this object, which works because the object cannot be copied and
    // stays in its pool buffer.
    m_single_die = NandDieInfo{m_devparms_p->device_id, m_pinCE, 0, m_DevBlocks - 1, {0, 0, 0, 0}};
    m_die_info_p = &m_single_die;
  }

  ose::dbgprintf("bad block detection is #%d\n", static_cast<int>(m_bb_detection));
  ose::dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(DieCount()));
  if (m_devparms_p->flags3 & (1u << 12)) ose::dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
  if (m_devparms_p->flags3 & (1u << 2)) ose::dbgprintf("Force ZEVII to use std mode\n");
  if (m_page_bytes % 4 != 0)
    ose::dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_page_bytes));

  if (m_bb_mgr_p->BBMDisturbBlankCheck())
    ose::dbgprintf(
        "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die supportted!\n");

  const int preprog = m_bb_mgr_p->GetNumBlocksPreProg();
  if (preprog > 0) {
    // Unlike the other buffers this one is replaced on each Initialize, since its size follows the
    // scheme's current count of blocks to pre-program.
    if (m_preprog_deselected != nullptr) host->HostBufFree(m_preprog_deselected);
    m_preprog_deselected = static_cast<unsigned char*>(host->HostBufGet(static_cast<std::uint32_t>(preprog) + 5));
    if (m_preprog_deselected == nullptr) Raise(ERR_SETTING, __LINE__, "No enough memory m_preprog_deselected");
    std::memset(m_preprog_deselected, 0, static_cast<std::size_t>(preprog) + 5);
    ose::dbgprintf("#%d blocks needs to be pre-programmed!\n", preprog);
  }

  host->EvtLogWrite("While an addressed error report, The address is formatted as:\n");
  host->EvtLogWrite("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

  m_safety_id_check_off = false;
  if (host->SFValueGet("forcely close safety ID check", &v) && v != 0) {
    m_safety_id_check_off = true;
    host->EvtLogWrite(
        "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
        "forcely closed, NOT recommend!\n");
  }
  // Only the value 1 switches it on. It has to be read before the block loop below, because
  // QueryExpOnChipECCState then answers nonzero for every block.
  m_hardware_ecc = host->SFValueGet("Hardware ECC", &v) && v == 1;

  // Streaming path: every reason that rules it out disables it for the module's life.
  if (m_skip_free_pages || m_skip_last_free_space) {
    host->EvtLogWrite("Disable OV as Skip Free Pages enabled.\n");
    bDisable_OV = true;
  }
  // One selected block with on-chip ECC is enough to rule streaming out, so the loop stops at the
  // first. The host is asked with the block offset added, the scheme without: with an offset of
  // 100, block 3 is looked up as 103 in the host's selection.
  const std::uint32_t prog_blocks = m_bb_mgr_p->NumBlocksProgGet();
  for (std::uint32_t b = 0; b < prog_blocks; ++b) {
    if (host->BlockSelectGet(1, static_cast<std::uint32_t>(b + m_blk_offset)) &&
        QueryExpOnChipECCState(static_cast<int>(b)) != 0) {
      host->EvtLogWrite("Disable OV as On-Chip ECC enabled.\n");
      bDisable_OV = true;
      break;
    }
  }
  if (DieCount() > 1) {
    host->EvtLogWrite("Disable OV as Multi-Dies not supported yet\n");
    bDisable_OV = true;
  }
  if (host->SFValueGet("Disable Orvane", &v) && v != 0) {
    host->EvtLogWrite("Disable OV as special feature disabled it\n");
    bDisable_OV = true;
  }
  // Asked only after all the reasons above have been weighed, so the warnings appear only if
  // streaming can still be used. The engine exists by now, so the query does not raise.
  if (IsSupported(ALG_SUPPORT_OV, nullptr)) {
    host->EvtLogWrite("WARNNING: Orvane can't fully support checking BB mark within data file\n");
    host->EvtLogWrite("Orvane can be disabled via speical feature [Disable Orvane]\n");
  }

  // Extra ID bytes of the ID check.
  m_extra_id_count = 0;
  // The upper bound of 10 is the size of m_extra_ids; a count outside 1 to 10 switches the check
  // off.
  if (host->SFValueGet("extra ID: check extra IDs", &v) && v >= 1 && v <= 10) m_extra_id_count = v;
  if (m_extra_id_count > 0) {
    // The longest text is 21 characters of heading and ten values of 7 characters such as _0xFFFF,
    // 91 in all, so len stays inside the buffer. A larger maximum count would need this worked out
    // again.
    char line[200];
    int len = std::snprintf(line, sizeof(line), "check #%d extra IDs: ", static_cast<int>(m_extra_id_count));
    for (std::uint32_t i = 1; i <= m_extra_id_count; ++i) {
      char key[40];
      // The number is always followed by "th", also for 1, 2 and 3; the key must match the name of
      // the job setting exactly.
      std::snprintf(key, sizeof(key), "extra ID: %dth ID value", static_cast<int>(i));
      std::uint32_t id = 0xFFFF;
      // Set again in case the failed lookup changed id. An ID without a setting is therefore
      // stored as 0xFFFF.
      if (!host->SFValueGet(key, &id)) id = 0xFFFF;
      // Only the low 16 bits are kept: a setting of 0x12345 is stored as 0x2345.
      m_extra_ids[i - 1] = static_cast<std::uint16_t>(id);
      len += std::snprintf(line + len, sizeof(line) - static_cast<std::size_t>(len), "_0x%X",
                           static_cast<unsigned>(m_extra_ids[i - 1]));
    }
    host->EvtLogWrite(line);
  }
}
