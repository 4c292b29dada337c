// The UBI image schemes end to end through nandjob and the module: a generated UBI image with
// two UBI partitions around a plain one, bad blocks inside the partitions on four sockets,
// program, verify and read. A reader then walks each device file as the target's UBI layer
// would: every good block of a UBI partition holds its data or begins with an erase-counter
// header whose magic and CRC are right and whose spare ECC passes the BCH decoder.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filesystem_ubi/ubi_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using ubiref::Bytes;
using ubiref::Part;

constexpr std::uint32_t kImageBlocks = 40;
// m_tot_real = 13; padding of partition 0 at 13..18, of partition 2 at 19..23.
const std::vector<Part> kParts = {{0, 4, 2, 10, 1}, {4, 3, 14, 5, 0}, {7, 5, 20, 10, 1}};
// Bad blocks inside every partition, and one socket without any.
const std::vector<std::uint32_t> kBad[4] = {{3, 24}, {15, 22, 29}, {}, {2, 16, 20, 21}};

std::string Job(int scheme) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(scheme) + "\n\"Skip Free Pages\" = 1\n";
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = kBad[dut - 1];
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

// The image: header and (for the schemes that read them) template pages in block 0, generated
// data in the partitions' data blocks with a sequence number at byte 24 of each UBI
// partition's first block, erased padding positions.
std::vector<std::uint8_t> MakeUbiImage(std::uint32_t seed) {
  std::vector<std::uint8_t> img = GenerateImage(kImageBlocks * kImagePagesPerBlock, seed);
  std::fill_n(img.begin(), kImageBlockBytes, 0xFF);
  for (std::uint32_t l = 13; l < kImageBlocks; ++l)
    std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(std::size_t{l} * kImageBlockBytes), kImageBlockBytes, 0xFF);
  ubiref::WriteHeader(img, kParts, 3);
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    const std::uint8_t seq[4] = {0xA0, static_cast<std::uint8_t>(i), 0x5C, 0x01};
    std::memcpy(&img[(kParts[i].lstart + 1) * std::size_t{kImageBlockBytes} + 24], seq, 4);
    // A template page as the target's tools make it: the header and the controller's ECC.
    std::uint8_t* t = &img[(i + 1) * std::size_t{kImagePageBytes}];
    std::fill_n(t, kImagePageBytes, 0xFF);
    const Bytes h = ubiref::EcHeaderBig(seq);
    std::copy(h.begin(), h.end(), t);
    for (int k = 0; k < 4; ++k) {
      const Bytes ecc = ubiref::Ip8855eSectorEcc(t + 512 * k);
      std::copy(ecc.begin(), ecc.end(), t + kImageMainBytes + 12 + 13 * k);
    }
  }
  return img;
}

class UbiJob : public NandjobRun {
 protected:
  // little: the headers' 4-byte groups reversed; humax: the HUMAX spare code, else IP8855E's.
  void Runs(int scheme, bool little, bool humax, bool boot_page);
};

void UbiJob::Runs(int scheme, bool little, bool humax, bool boot_page) {
  const std::vector<std::uint8_t> img = MakeUbiImage(static_cast<std::uint32_t>(scheme));
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(scheme));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));

  const Bytes erased(kImagePageBytes, 0xFF);
  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    const auto& bad = kBad[dut - 1];
    for (std::size_t i = 0; i < kParts.size(); ++i) {
      SCOPED_TRACE(i);
      const Part& p = kParts[i];
      std::uint32_t data = 0, headers = 0;
      for (std::uint32_t b = p.pstart; b < p.pstart + p.psize; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        const Bytes page0 = DevicePage(dev, b, 0);
        if (data < p.lsize) {
          // The partition's data blocks, in order, on its good blocks.
          const std::uint32_t l = p.lstart + 1 + data++;
          ASSERT_EQ(page0, ImagePage(img, l, 0)) << "block " << b;
          ASSERT_EQ(DevicePage(dev, b, 63), ImagePage(img, l, 63)) << "block " << b;
          continue;
        }
        if (p.flag != 1) {
          ASSERT_EQ(page0, erased) << "block " << b;
          continue;
        }
        // Every other good block begins with a valid erase-counter header, and only with it.
        ++headers;
        ASSERT_TRUE(ubiref::EcHeaderValid(page0.data(), little)) << "block " << b;
        ASSERT_TRUE(ubiref::SpareEccValid(page0.data(), humax)) << "block " << b;
        const std::uint8_t seq[4] = {0xA0, static_cast<std::uint8_t>(i), 0x5C, 0x01};
        ASSERT_EQ(std::memcmp(&page0[24], seq, 4), 0) << "block " << b;
        ASSERT_EQ(DevicePage(dev, b, 1), erased) << "block " << b;
      }
      EXPECT_EQ(data, p.lsize);
      EXPECT_EQ(headers > 0, p.flag == 1);
    }
    if (boot_page) {
      const Bytes boot = DevicePage(dev, 0, 0);
      EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 4), (Bytes{'S', '4', '5', '3'}));
      EXPECT_TRUE(ubiref::SpareEccValid(boot.data(), false));
      EXPECT_EQ(DevicePage(dev, 0, 1), erased);
    } else {
      EXPECT_EQ(DevicePage(dev, 0, 0), erased);  // the header block is not programmed
    }
  }
  // The read step gives the data blocks back (from DUT 1).
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{13} * kImageBlockBytes);
  for (std::uint32_t l = 1; l < 13; ++l)
    ASSERT_EQ(std::memcmp(read.data() + std::size_t{l} * kImageBlockBytes, img.data() + std::size_t{l} * kImageBlockBytes,
                          kImageBlockBytes),
              0)
        << l;
}

TEST_F(UbiJob, UbifsMultiplePartition282) { Runs(282, false, false, false); }
TEST_F(UbiJob, H4xxUbifs260) { Runs(260, false, false, false); }
TEST_F(UbiJob, HumaxUbi250) { Runs(250, true, true, false); }
TEST_F(UbiJob, Ip8855eUbi253) { Runs(253, false, false, true); }

}  // namespace
}  // namespace nandjob::e2e
