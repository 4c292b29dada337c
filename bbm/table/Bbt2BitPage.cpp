// Bbt2BitPage: building, checking and decoding the 2-bit bad-block table page, and the
// table-style read-back of its schemes.
#include "bbm/table/Bbt2BitPage.h"

#include <cstdio>
#include <cstring>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace {

// Message text of a raise; the host copies it before the raise ends the call.
char g_msg[160];

void Raise(unsigned code, int line, const char* file) {
  ExcErrorMsg(code, static_cast<unsigned short>(line), file, g_msg);
}

}  // namespace

bool Bbt2BitPage::PageBytesCheck(std::size_t page_bytes) const {
  if (page_bytes >= m_layout.page_bytes) return true;
  std::snprintf(g_msg, sizeof g_msg, "BB table page buffer of %zu bytes, the layout needs %zu", page_bytes,
                m_layout.page_bytes);
  Raise(ERR_SETTING, __LINE__, m_layout.file);
  return false;
}

bool Bbt2BitPage::LayoutCheck() const {
  const Layout& l = m_layout;
  bool fits = l.signature_offset <= l.page_bytes && l.signature_bytes <= l.page_bytes - l.signature_offset &&
              l.signature_bytes >= 5;
  for (const Bbt2BitRange& r : l.reserved) fits = fits && r.offset <= l.page_bytes && r.bytes <= l.page_bytes - r.offset;
  const Bbt2BitRange record{l.signature_offset, l.signature_bytes};
  for (std::uint32_t i = 0; fits && i < MapBytesGet(); ++i) {
    const std::size_t at = l.placement.PageByte(i);
    fits = at < l.page_bytes && !Overlaps(at, record);
    for (const Bbt2BitRange& r : l.reserved) fits = fits && !Overlaps(at, r);
  }
  if (fits) return true;
  std::snprintf(g_msg, sizeof g_msg, "BB table of %u blocks does not fit the page layout",
                static_cast<unsigned>(l.dev_blocks));
  Raise(ERR_SETTING, __LINE__, l.file);
  return false;
}

bool Bbt2BitPage::SignatureWrite(std::uint8_t* page, std::size_t page_bytes, COPY_E copy) const {
  if (!PageBytesCheck(page_bytes) || !LayoutCheck()) return false;
  std::uint8_t* rec = page + m_layout.signature_offset;
  std::memcpy(rec, copy == COPY_MAIN ? SIGNATURE_MAIN : SIGNATURE_MIRROR, 4);
  rec[4] = VERSION;
  for (std::size_t k = 5; k < m_layout.signature_bytes; ++k) rec[k] = 0xFF;
  return true;
}

bool Bbt2BitPage::MapWrite(std::uint8_t* page, std::size_t page_bytes, const BadBlockMgr::BadBlkTable* list,
                           std::uint32_t count) const {
  if (!PageBytesCheck(page_bytes) || !LayoutCheck()) return false;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t b = list[k].bad_blk_num;
    if (b >= m_layout.dev_blocks) {
      std::snprintf(g_msg, sizeof g_msg, "Bad block %u lies beyond the %u blocks of the BB table",
                    static_cast<unsigned>(b), static_cast<unsigned>(m_layout.dev_blocks));
      Raise(ERR_ADDRESS_RANGE, __LINE__, m_layout.file);
      return false;
    }
    page[m_layout.placement.PageByte(b / 4)] &= FieldClearMask(b);
  }
  return true;
}

bool Bbt2BitPage::PageBuild(std::uint8_t* page, std::size_t page_bytes, COPY_E copy,
                            const BadBlockMgr::BadBlkTable* list, std::uint32_t count) const {
  if (!PageBytesCheck(page_bytes) || !LayoutCheck()) return false;
  std::memset(page, 0xFF, m_layout.page_bytes);
  return SignatureWrite(page, page_bytes, copy) && MapWrite(page, page_bytes, list, count);
}

bool Bbt2BitPage::SignatureFound(const std::uint8_t* page, std::size_t page_bytes) const {
  const std::size_t at = m_layout.signature_offset;
  if (at > page_bytes || page_bytes - at < 6) return false;
  return std::memcmp(page + at, SIGNATURE_MAIN, 4) == 0 && page[at + 4] == VERSION && page[at + 5] == 0xFF;
}

std::uint32_t Bbt2BitPage::MapDecode(const std::uint8_t* page, std::size_t page_bytes, unsigned socket,
                                     std::uint8_t* info, std::uint32_t info_bytes, std::uint32_t own_block,
                                     const OwnBlockHook& own_hook) const {
  std::uint32_t entered = 0;
  const std::uint32_t table_bytes = MapBytesGet() < m_layout.main_bytes ? MapBytesGet() : m_layout.main_bytes;
  for (std::uint32_t i = 0; i < table_bytes; ++i) {
    const std::size_t at = m_layout.placement.PageByte(i);
    if (at >= page_bytes) break;
    const std::uint8_t v = page[at];
    if (v == 0xFF) continue;
    for (std::uint32_t j = 0; j < 4; ++j) {
      const std::uint32_t b = 4 * i + j;
      if (b >= m_layout.dev_blocks || !FieldIsBad(v, b)) continue;
      if (b == own_block) {
        if (own_hook) own_hook(socket, b, i);
        continue;
      }
      if (b >= info_bytes) continue;
      info[b] = static_cast<std::uint8_t>(info[b] | (1u << socket));
      ++entered;
    }
  }
  return entered;
}

// ---------------------------------------------------------------------------------------------
// Read-back

bool Bbt2BitReadBack::TableQueryPage(std::uint32_t dev_blocks, int index, int& block, int& page) {
  if (index < 0 || index >= TABLE_PAGES || dev_blocks < static_cast<std::uint32_t>(TABLE_PAGES)) return false;
  block = static_cast<int>(dev_blocks - TABLE_PAGES + static_cast<std::uint32_t>(index));
  page = 0;
  return true;
}

bool Bbt2BitReadBack::InitialHandle() {
  m_bbt_found_index = -1;
  for (std::uint32_t& b : m_bbt_found_blk) b = 0;
  if (m_bbt_info_p != nullptr) std::memset(m_bbt_info_p, 0, m_dev_blocks);
  return true;
}

bool Bbt2BitReadBack::SocketPageAnalyze(BadBlockMgr& mgr, const Bbt2BitPage& page, int index, unsigned socket,
                                        unsigned short* read, std::uint8_t* buffer,
                                        const Bbt2BitPage::OwnBlockHook& own_hook) {
  const std::size_t bytes = page.LayoutGet().page_bytes;
  if (bytes < mgr.m_page_size_bytes) {
    std::snprintf(g_msg, sizeof g_msg, "BB table page buffer of %zu bytes, the page has %u", bytes,
                  static_cast<unsigned>(mgr.m_page_size_bytes));
    Raise(ERR_SETTING, __LINE__, page.LayoutGet().file);
    return false;
  }
  if (index < 0 || index >= TABLE_PAGES || socket > 3 || m_dev_blocks < static_cast<std::uint32_t>(TABLE_PAGES))
    return false;
  std::memset(buffer, 0xFF, bytes);
  mgr.BBTable_Flexmemcpy(buffer, reinterpret_cast<unsigned char*>(read), 0, 0);
  mgr.BBMgr_SwapEndian(buffer, 0, nullptr, 0);
  if (!page.SignatureFound(buffer, bytes)) return false;
  const std::uint32_t own = m_dev_blocks - TABLE_PAGES + static_cast<std::uint32_t>(index);
  if (m_bbt_info_p != nullptr) page.MapDecode(buffer, bytes, socket, m_bbt_info_p, m_dev_blocks, own, own_hook);
  m_bbt_found_blk[socket] = own;
  m_bbt_found_index = index;
  return true;
}

bool Bbt2BitReadBack::PageAnalyze(BadBlockMgr& mgr, const Bbt2BitPage& page, int index, unsigned short** read,
                                  std::uint8_t* const* buffers, const Bbt2BitPage::OwnBlockHook& own_hook) {
  if (index < 0 || index >= TABLE_PAGES) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    if (((active >> s) & 1) == 0 || read[s] == nullptr || buffers[s] == nullptr) continue;
    SocketPageAnalyze(mgr, page, index, s, read[s], buffers[s], own_hook);
  }
  return true;
}

bool Bbt2BitReadBack::GetBadBlockInfo(FlashProgAPI* api, std::uint8_t* info) const {
  if (info == nullptr || m_bbt_found_index == -1 || m_bbt_info_p == nullptr) return false;
  const unsigned active = ActiveDUTMaskGet();
  for (unsigned s = 0; s < 4; ++s) {
    if (((active >> s) & 1) == 0 || m_bbt_found_blk[s] != 0) continue;
    char line[64];
    std::snprintf(line, sizeof line, "Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_bbt_found_index));
    api->EvtLogWrite(line);
    api->DUTFailReport(6, static_cast<std::uint8_t>(1u << s), 0x4242, 1);
  }
  std::memcpy(info, m_bbt_info_p, m_dev_blocks);
  return true;
}

std::uint32_t Bbt2BitReadBack::PreProgBlock(BadBlockMgr& mgr, std::uint32_t* phys) {
  const std::uint32_t block = mgr.m_dev_blocks - 1;
  mgr.BlockNumTranslate(block, phys);
  char line[64];
  std::snprintf(line, sizeof line, "PreProgram (BB-table) Block # %d ", static_cast<int>(block));
  mgr.m_api_p->EvtLogWrite(line);
  return block;
}
