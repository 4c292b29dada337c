#include "nand/DevRecords.h"

namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::array<std::uint8_t, DEVPARMS_IMAGE_BYTES> DevParmsImage(const DEVPARMS& r) {
  std::array<std::uint8_t, DEVPARMS_IMAGE_BYTES> img{};
  std::uint8_t* p = img.data();
  Put32(p + 0, r.record_word0);
  Put32(p + 4, r.adapter_num);
  Put16(p + 8, r.record_half8);
  Put16(p + 10, r.maker_id);
  Put16(p + 12, r.device_id);
  p[14] = r.data_width;
  p[15] = r.zero15;
  Put16(p + 16, r.page_bytes);
  Put16(p + 18, r.zero18);
  Put32(p + 20, r.sector_count);
  Put16(p + 24, r.record_half24);
  Put16(p + 26, r.supply1_level);
  Put16(p + 28, r.supply2_level);
  Put16(p + 30, r.supply3_level);
  Put32(p + 32, r.zero32);
  Put32(p + 36, r.erase_timeout);
  Put32(p + 40, r.status_polls);
  Put32(p + 44, r.record_word44);
  Put32(p + 48, r.bb_mark);
  Put32(p + 52, r.flags1);
  Put32(p + 56, r.flags2);
  Put32(p + 60, r.flags3);
  for (int i = 0; i < 5; ++i) Put32(p + 64 + 4 * i, r.zero64[i]);
  return img;
}
