// The i.MX28 DBBT pages a socket's boot area holds, built from the layout: the header on the
// image's template (bad-block count and page count, checksum, page parity) and the table page
// of the count and entries; and a DBBT in the power-up search's layout. Header only; the
// checksum and parity come from the boot-page routines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bbm/table/Imx28BootPages.h"

namespace imx28test {

using Bytes = std::vector<std::uint8_t>;

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The header page: the template with the count at 22 and the table's page count at 26.
inline Bytes DbbtHeader(Bytes templ, std::uint32_t count) {
  Le32(templ, 22, count);
  Le32(templ, 26, 4 * count / 2048 + 1);
  imx28::CheckSum(templ.data(), templ.data() + 10, 14, 508);
  imx28::PageParityWrite(templ.data());
  return templ;
}

// The table page: 00 with FF at 1..9 and 2048, the count at 14, the entries from 18.
inline Bytes DbbtTable(const std::vector<std::uint32_t>& bad) {
  Bytes tbl(2112, 0x00);
  std::fill(tbl.begin() + 1, tbl.begin() + 10, 0xFF);
  tbl[2048] = 0xFF;
  Le32(tbl, 14, static_cast<std::uint32_t>(bad.size()));
  for (std::size_t i = 0; i < bad.size(); ++i) Le32(tbl, 18 + 4 * i, bad[i]);
  imx28::PageParityWrite(tbl.data());
  return tbl;
}

// A DBBT in the power-up search's layout: a header (count at byte 18) and the table page (count
// at byte 4, the entries from byte 8).
inline std::pair<Bytes, Bytes> SearchDbbt(const std::vector<std::uint32_t>& listed) {
  Bytes hdr(2112, 0xFF), tbl(2112, 0xFF);
  std::memcpy(hdr.data() + 14, imx28::DBBT_SIGNATURE, 4);
  hdr[18] = static_cast<std::uint8_t>(listed.size());
  tbl[4] = hdr[18];
  for (std::size_t i = 0; i < listed.size(); ++i) Le32(tbl, 8 + 4 * i, listed[i]);
  return {hdr, tbl};
}

}  // namespace imx28test
