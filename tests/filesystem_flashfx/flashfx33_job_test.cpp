// The FlashFX Pro 3.3 family end to end through nandjob and the module (3.3, 3.3 with BCM5892,
// Tera): four sockets with bad blocks in the image area and the reserve, program, verify and
// read; the device files then hold each socket's replacements and the header page in its
// programmed header block, with the spare bytes each scheme adds.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "filesystem_flashfx/flashfx33_ref.h"
#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

using flashfx33ref::Bytes;
using flashfx33ref::kHeaderBlock;

// The image's first 40 blocks hold data, the rest is erased (and skipped as free pages).
constexpr std::uint32_t kDataBlocks = 40;

struct Socket {
  std::vector<std::uint32_t> bad;
  std::map<std::uint32_t, std::uint32_t> replaced;  // image block -> its reserved block
  std::uint32_t programmed;                          // the header block holding the header
  flashfx33ref::Header header;
};

struct Scheme {
  int id;
  std::uint32_t h;  // logical header block
  std::string features;
  Socket sockets[4];
};

// DUT 1: the top block bad and an image block; DUT 2: two image blocks; DUT 3: the block below
// the top bad; DUT 4: two image blocks and a reserved one above D - Mx (it names itself).
Scheme V33(int id, std::string features) {
  return {id,
          1022,
          std::move(features),
          {{{3, 1023}, {{3, 1020}}, 1021,
            {.named = 1022, .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}, {1020, 3}}}},
           {{5, 9}, {{5, 1021}, {9, 1020}}, 1022,
            {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 5}, {1020, 9}}}},
           {{1022}, {}, 1021, {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022}, {1021, 1021 | kHeaderBlock}}}},
           {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1022,
            {.entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 2}, {1020, 7}, {1010, 1010}}}}}};
}

// The Tera: Mx = 20, the header in the upper header block, the lower one named.
Scheme Tera() {
  return {263,
          1023,
          "\"ECC store from\" = 32\n",
          {{{3, 1023}, {{3, 1020}}, 1022,
            {.reserved = 22, .named = 1021,
             .entry = {{1023, 1023}, {1022, 1022 | kHeaderBlock}, {1021, 1021 | kHeaderBlock}, {1020, 3}}}},
           {{5, 9}, {{5, 1021}, {9, 1020}}, 1023,
            {.reserved = 22, .named = 1022,
             .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 5}, {1020, 9}}}},
           {{1022}, {}, 1021,
            {.reserved = 22, .named = 1020,
             .entry = {{1022, 1022}, {1021, 1021 | kHeaderBlock}, {1020, 1020 | kHeaderBlock}}}},
           {{2, 7, 1010}, {{2, 1021}, {7, 1020}}, 1023,
            {.reserved = 22, .named = 1022,
             .entry = {{1023, 1023 | kHeaderBlock}, {1022, 1022 | kHeaderBlock}, {1021, 2}, {1020, 7}, {1010, 1010}}}}}};
}

std::string Job(const Scheme& sc) {
  std::string t =
      "image = \"image.img\"\nsteps = [\"powerup\", \"idcheck\", \"erase\", \"program\", \"verify\", \"read\", "
      "\"powerdown\"]\nengine = \"standard\"\n\n[features]\n\"Bad block handling type\" = " +
      std::to_string(sc.id) + "\n\"Skip Free Pages\" = 1\n" + sc.features;
  for (int dut = 1; dut <= 4; ++dut) {
    t += "\n[[socket]]\ndut = " + std::to_string(dut) + "\nbad_blocks = [";
    const auto& bad = sc.sockets[dut - 1].bad;
    for (std::size_t i = 0; i < bad.size(); ++i) t += (i ? ", " : "") + std::to_string(bad[i]);
    t += "]\n";
  }
  return t;
}

void Put(Bytes& page, std::size_t at, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) page[at + i] = bytes[i];
}

// The header page a scheme programs (the image's spare there is erased).
Bytes HeaderPage(int id, const flashfx33ref::Header& h) {
  Bytes p = flashfx33ref::MainArea(flashfx33ref::HeaderBytes(h), 0, kImageMainBytes);
  p.resize(kImagePageBytes, 0xFF);
  const std::size_t m = kImageMainBytes;
  if (id == 208) Put(p, m + 1, {0x0F, 0x42, 0x64, 0xD9, 0x12});
  if (id == 263) {
    Put(p, m, {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12});
    Put(p, m + 44, {0xC2, 0xC2});
  }
  if (id != 206)
    for (std::size_t j = 0; j < 4; ++j) Put(p, m + 32 + 3 * j, flashfx33ref::RefSectorBytes(p.data() + 512 * j));
  if (id == 208) Put(p, m + 44, flashfx33ref::RefTagBytes(p.data() + m, 32));
  return p;
}

class FlashFx33Job : public NandjobRun {
 protected:
  void ProgramsReplacementsAndTheHeaderPerSocket(const Scheme& sc);
};

void FlashFx33Job::ProgramsReplacementsAndTheHeaderPerSocket(const Scheme& sc) {
  std::vector<std::uint8_t> img = GenerateImage(kDataBlocks * kImagePagesPerBlock, static_cast<unsigned>(sc.id));
  img.resize(std::size_t{kDeviceBlocks} * kImageBlockBytes, 0xFF);
  std::ofstream(dir_ / "image.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  WriteJob("job.toml", Job(sc));
  const fs::path out = dir_ / "out";
  const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.out, "DUT "),
            (std::vector<std::string>{"DUT 1: PASS", "DUT 2: PASS", "DUT 3: PASS", "DUT 4: PASS"}));
  EXPECT_NE(r.out.find("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"), std::string::npos)
      << r.out;

  for (int dut = 1; dut <= 4; ++dut) {
    SCOPED_TRACE(dut);
    const Socket& s = sc.sockets[dut - 1];
    const fs::path dev = out / ("dut" + std::to_string(dut) + ".nand");
    for (std::uint32_t l = 0; l < kDataBlocks; ++l) {
      const auto it = s.replaced.find(l);
      const std::uint32_t phys = it == s.replaced.end() ? l : it->second;
      for (std::uint32_t pg : {0u, 1u, 63u}) ASSERT_EQ(DevicePage(dev, phys, pg), ImagePage(img, l, pg)) << l;
    }
    const Bytes header = DevicePage(dev, s.programmed, 0);
    EXPECT_EQ(header, HeaderPage(sc.id, s.header));
    // The codes read back from the device pass the Hamming check.
    if (sc.id != 206) {
      const std::uint8_t* spare = header.data() + kImageMainBytes;
      for (std::size_t j = 0; j < 4; ++j)
        EXPECT_EQ(flashfx33ref::SectorCheck(spare + 32 + 3 * j, header.data() + 512 * j).result,
                  ecc_test::HammingResult::kNoError);
      if (sc.id == 208) {
        EXPECT_EQ(flashfx33ref::TagCheck(spare + 44, spare).result, ecc_test::HammingResult::kNoError);
      }
    }
    EXPECT_EQ(DevicePage(dev, s.programmed, 1), Bytes(kImagePageBytes, 0xFF));
    // The named header block stays erased.
    EXPECT_EQ(DevicePage(dev, s.header.named, 0), Bytes(kImagePageBytes, 0xFF));
  }
  // The read step gives the image back (from DUT 1, its block 3 from the reserve) and the header
  // page of DUT 1 in place of block H's first page.
  const std::string read = Slurp(out / "read.bin");
  ASSERT_GE(read.size(), std::size_t{sc.h} * kImageBlockBytes + kImagePageBytes);
  EXPECT_EQ(std::memcmp(read.data(), img.data(), std::size_t{kDataBlocks} * kImageBlockBytes), 0);
  const Bytes h0(read.begin() + static_cast<std::ptrdiff_t>(std::size_t{sc.h} * kImageBlockBytes),
                 read.begin() + static_cast<std::ptrdiff_t>(std::size_t{sc.h} * kImageBlockBytes + kImagePageBytes));
  EXPECT_EQ(h0, HeaderPage(sc.id, sc.sockets[0].header));
}

TEST_F(FlashFx33Job, Pro33) { ProgramsReplacementsAndTheHeaderPerSocket(V33(206, "")); }
TEST_F(FlashFx33Job, Pro33WithBcm5892) { ProgramsReplacementsAndTheHeaderPerSocket(V33(208, "")); }
TEST_F(FlashFx33Job, Tera) { ProgramsReplacementsAndTheHeaderPerSocket(Tera()); }

}  // namespace
}  // namespace nandjob::e2e
