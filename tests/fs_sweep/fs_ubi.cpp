// The UBI image rows (282, 260, 250, 253): a generated UBI image with two UBI partitions around
// a plain one, bad blocks inside every partition on three sockets and none on the fourth. A
// reader then walks each device file as the target's UBI layer would: every good block of a
// UBI partition holds its data or begins with an erase-counter header whose magic and CRC are
// right and whose spare ECC passes the BCH decoder. On a header count of 0 the job is refused.
#include <algorithm>

#include "filesystem_ubi/ubi_ref.h"
#include "fs_sweep/fs_check.h"

namespace fssweep {
namespace {

using ubiref::Part;

constexpr std::uint32_t kImageBlocks = 40;
// m_tot_real = 13; padding of partition 0 at 13..18, of partition 2 at 19..23.
const std::vector<Part> kParts = {{0, 4, 2, 10, 1}, {4, 3, 14, 5, 0}, {7, 5, 20, 10, 1}};

// The image: header and (for the schemes that read them) template pages in block 0, generated
// data in the partitions' data blocks with a sequence number at byte 24 of each UBI
// partition's first block, erased padding positions; `count` partitions in the header.
Bytes UbiImageOf(std::uint32_t seed, std::uint32_t count) {
  Bytes img = GenerateImage(kImageBlocks * kImagePagesPerBlock, seed);
  std::fill_n(img.begin(), kImageBlockBytes, 0xFF);
  for (std::uint32_t l = 13; l < kImageBlocks; ++l)
    std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{l} * kImageBlockBytes), kImageBlockBytes, 0xFF);
  ubiref::WriteHeader(img, kParts, count);
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    const std::uint8_t seq[4] = {0xA0, static_cast<std::uint8_t>(i), 0x5C, 0x01};
    std::memcpy(&img[(kParts[i].lstart + 1) * std::size_t{kImageBlockBytes} + 24], seq, 4);
    // A template page as the target's tools make it: the header and the controller's ECC.
    std::uint8_t* t = &img[(i + 1) * std::size_t{kImagePageBytes}];
    std::fill_n(t, kImagePageBytes, 0xFF);
    const Bytes h = ubiref::EcHeaderBig(seq);
    std::copy(h.begin(), h.end(), t);
    for (std::size_t k = 0; k < 4; ++k) {
      const Bytes ecc = ubiref::Ip8855eSectorEcc(t + 512 * k);
      std::copy(ecc.begin(), ecc.end(), t + kImageMainBytes + 12 + 13 * k);
    }
  }
  return img;
}

Bytes UbiImage(std::uint32_t id) { return UbiImageOf(id, 3); }
Bytes NoPartitionImage(std::uint32_t id) { return UbiImageOf(id, 0); }

void Check(const JobRun& r) {
  const bool little = r.c.id == 250;  // the headers' 4-byte groups reversed
  const bool humax = r.c.id == 250;   // the HUMAX spare code, else IP8855E's
  const bool boot_page = r.c.id == 253;
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE("DUT " + std::to_string(dut));
    const auto& bad = r.c.bad[static_cast<std::size_t>(dut - 1)];
    for (std::size_t i = 0; i < kParts.size(); ++i) {
      SCOPED_TRACE(i);
      const Part& p = kParts[i];
      std::uint32_t data = 0, headers = 0;
      for (std::uint32_t b = p.pstart; b < p.pstart + p.psize; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        const Bytes page0 = DevicePage(r.Device(dut), b, 0);
        if (data < p.lsize) {
          // The partition's data blocks, in order, on its good blocks.
          const std::uint32_t l = p.lstart + 1 + data++;
          ASSERT_EQ(page0, ImagePage(r.img, l, 0)) << "block " << b;
          ASSERT_EQ(DevicePage(r.Device(dut), b, 63), ImagePage(r.img, l, 63)) << "block " << b;
          continue;
        }
        if (p.flag != 1) {
          ASSERT_EQ(page0, kErasedPage) << "block " << b;
          continue;
        }
        // Every other good block begins with a valid erase-counter header, and only with it.
        ++headers;
        ASSERT_TRUE(ubiref::EcHeaderValid(page0.data(), little)) << "block " << b;
        ASSERT_TRUE(ubiref::SpareEccValid(page0.data(), humax)) << "block " << b;
        const std::uint8_t seq[4] = {0xA0, static_cast<std::uint8_t>(i), 0x5C, 0x01};
        ASSERT_EQ(std::memcmp(&page0[24], seq, 4), 0) << "block " << b;
        ASSERT_EQ(DevicePage(r.Device(dut), b, 1), kErasedPage) << "block " << b;
      }
      EXPECT_EQ(data, p.lsize);
      EXPECT_EQ(headers > 0, p.flag == 1);
    }
    if (boot_page) {
      const Bytes boot = DevicePage(r.Device(dut), 0, 0);
      EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 4), (Bytes{'S', '4', '5', '3'}));
      EXPECT_TRUE(ubiref::SpareEccValid(boot.data(), false));
      EXPECT_EQ(DevicePage(r.Device(dut), 0, 1), kErasedPage);
    } else {
      EXPECT_EQ(DevicePage(r.Device(dut), 0, 0), kErasedPage);  // the header block is not programmed
    }
  }
  // The read step gives the data blocks back (from DUT 1).
  for (std::uint32_t l = 1; l < 13; ++l) ExpectReadBlock(r, l);
}

// Bad blocks inside every partition, and one socket without any.
const BadLists kBad = {{{3, 24}, {15, 22, 29}, {}, {2, 16, 20, 21}}};
const Features kSkipFree = {{"Skip Free Pages", 1}};

struct Scheme {
  std::uint32_t id;
  const char* name;
  const char* file;
};
const Scheme kSchemes[] = {{282, "UBIFS Multiple Partition Style", "..\\BBMgr_UBIFS"},
                           {260, "H4XX UBIFS Style", "..\\BBMgr_H4XX_UBIFS"},
                           {250, "HUMAX UBI Style", "..\\BBMgr_HUMAX_UBI"},
                           {253, "HUMAX IP8855E Ubi Style", "..\\BBMgr_IP8850E_MICRON_UBI"}};

}  // namespace

std::vector<Case> UbiCases() {
  std::vector<Case> v;
  for (const Scheme& s : kSchemes) v.push_back({s.id, s.name, kSkipFree, UbiImage, kBad, Check});
  return v;
}

std::vector<Refusal> UbiRefusals() {
  std::vector<Refusal> v;
  for (const Scheme& s : kSchemes)
    v.push_back({s.id, s.name, s.file, kSkipFree, NoPartitionImage, 553, "Image Error: Number of Partitions set to 0.",
                 "NoPartitionInTheHeader"});
  return v;
}

}  // namespace fssweep
