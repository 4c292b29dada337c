// The bad-block-table schemes on this device, one case each: the scheme keys of a job, the
// image the layout needs, the bad blocks of the four sockets (where the layout absorbs them),
// whether the scheme reads its tables back at power-up, and for the layouts this device cannot
// hold the 553 message that refuses it; and the hook that checks the device files against the
// layout's reference models. The job table and the pool test both use it.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tablecases {

using Keys = std::vector<std::pair<std::string, std::uint32_t>>;
using BadLists = std::array<std::vector<std::uint32_t>, 4>;

// A case's own check of the device files and outputs, run after each of its jobs.
struct CaseRun;
using Check = void (*)(const CaseRun&);

namespace checks {
void Zimg(const CaseRun&);
void Gxo(const CaseRun&);
void L5000(const CaseRun&);
void Icera(const CaseRun&);
void Mbbs(const CaseRun&);
void Sony(const CaseRun&);
void Mixed(const CaseRun&);
void MixedReverse(const CaseRun&);
void Uboot(const CaseRun&);
void Lin(const CaseRun&);
void Mecc(const CaseRun&);
void Imx35(const CaseRun&);
void Imx25(const CaseRun&);
void Imx173(const CaseRun&);
void Imx270(const CaseRun&);
void Imx28(const CaseRun&);
void Sg(const CaseRun&);
void Techsonic(const CaseRun&);
void PalmOne(const CaseRun&);
void Btss(const CaseRun&);
}  // namespace checks

struct Case {
  std::uint32_t id;
  std::string name;                   // the display name, as the job's event log shows it
  Keys keys;                          // besides "Bad block handling type"
  std::uint32_t image_blocks;         // the image's length in blocks (the whole device where the
                                      // table blocks at its top are programmed from the image)
  BadLists bad;                       // per socket, DUT 1 first
  std::vector<std::uint32_t> probes;  // data blocks found on good blocks and read back
  bool reads_table = false;           // runs a second job with "bad block detection" 2
  std::uint32_t mark = 0;             // a second spare column of the factory marks (the devices carry
                                      // them there too, the image leaves it erased)
  std::string refusal;                // the 553 message on this device, empty when the layout fits
  std::string file;                   // the file name text (refusals only)
  std::string engine = "standard";    // the job's engine
  Keys again_keys;                    // further keys of the second job
  bool read = true;                   // the job has a read step (every image block translates)
  std::string variant;                // names a second case of the same id
  Check check = nullptr;
};

// gtest names a case by its id (and variant).
inline void PrintTo(const Case& c, std::ostream* os) { *os << "scheme " << c.id << c.variant; }
inline std::string CaseName(const Case& c) { return "Id" + std::to_string(c.id) + c.variant; }

struct Part {
  std::uint32_t start, end, length;
};

// `prefix` Partition 1..16 Start/End/Length (unused ones 0xFFFFFFFF), with an Attribute key
// when `attribute` is set (attr(n) for partition n).
inline Keys Partitions(const std::string& prefix, const std::vector<Part>& parts, bool attribute = false,
                       std::uint32_t (*attr)(std::size_t) = nullptr) {
  Keys k;
  for (std::size_t n = 1; n <= 16; ++n) {
    const bool used = n <= parts.size();
    const Part p = used ? parts[n - 1] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const std::string base = prefix + " Partition " + std::to_string(n) + " ";
    k.emplace_back(base + "Start", p.start);
    k.emplace_back(base + "End", p.end);
    k.emplace_back(base + "Length", p.length);
    if (attribute) k.emplace_back(base + "Attribute", attr ? attr(n) : 0u);
  }
  return k;
}

inline Keys Plus(Keys k, const Keys& more) {
  k.insert(k.end(), more.begin(), more.end());
  return k;
}

inline Keys Gxo() {
  // MB, IPL, SO, RO, the SBT partition and a last one: start, end, size, id.
  const std::uint32_t parts[6][4] = {{0, 3, 2, 0x4D42},   {4, 7, 2, 0x4950},   {8, 15, 6, 0x534F},
                                     {16, 19, 3, 0x524F}, {20, 27, 0, 0x5342}, {28, 39, 8, 0}};
  Keys k;
  for (std::size_t n = 1; n <= 16; ++n) {
    const std::string base = "GXO Partition " + std::to_string(n) + " ";
    for (int f = 0; f < 4; ++f) {
      static const char* const names[4] = {"Start", "End", "Size", "ID"};
      k.emplace_back(base + names[f], n <= 6 ? parts[n - 1][f] : 0xFFFFFFFFu);
    }
  }
  return k;
}

inline Keys Mbbs() {
  const std::uint32_t parts[2][3] = {{0, 3, 6}, {6, 6, 10}};
  Keys k;
  for (std::uint32_t n = 0; n < 2; ++n) {
    const std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
    k.emplace_back(base + "Start", parts[n][0]);
    k.emplace_back(base + "Length", parts[n][1]);
    k.emplace_back(base + "Size", parts[n][2]);
  }
  return k;
}

inline std::uint32_t MixedAttr(std::size_t n) {
  static const std::uint32_t a[3] = {0xFFFF0001, 0xFFFF0002, 0x00020003};
  return n <= 3 ? a[n - 1] : 0u;
}
inline std::uint32_t MixedReverseAttr(std::size_t n) {
  static const std::uint32_t a[3] = {0xFFFF0001, 0xFFFF0002, 0xFFFF0003};
  return n <= 3 ? a[n - 1] : 0u;
}
inline std::uint32_t BtssAttr(std::size_t n) { return static_cast<std::uint32_t>(n); }

inline Case Fits(std::uint32_t id, std::string name, Keys keys, std::uint32_t blocks, BadLists bad,
                 std::vector<std::uint32_t> probes, bool reads_table = false, std::uint32_t mark = 0) {
  Case c;
  c.id = id;
  c.name = std::move(name);
  c.keys = std::move(keys);
  c.image_blocks = blocks;
  c.bad = std::move(bad);
  c.probes = std::move(probes);
  c.reads_table = reads_table;
  c.mark = mark;
  return c;
}
inline Case Refused(std::uint32_t id, std::string name, Keys keys, std::string message, std::string file) {
  Case c = Fits(id, std::move(name), std::move(keys), 4, BadLists{}, {});
  c.refusal = std::move(message);
  c.file = std::move(file);
  return c;
}
inline Case With(Case c, Check check, std::string engine = "standard") {
  c.check = check;
  c.engine = std::move(engine);
  return c;
}

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    const std::vector<Part> two_low = {{0, 29, 20}, {1020, 1023, 2}};
    const std::vector<Part> three_small = {{0, 4, 3}, {5, 14, 6}, {15, 24, 5}};
    const std::vector<Part> nfc_top2 = {{0, 499, 400}, {1020, 1023, 2}};
    const std::vector<Part> sg_parts = {{0, 299, 290}, {300, 1009, 700}};
    const BadLists spread = {{{3}, {5, 6}, {}, {11, 700}}};
    // The list-page layouts: a bad block inside the data on three sockets, one past it.
    const BadLists lists = {{{}, {7, 300, 1000}, {1, 2}, {5, 1023}}};
    // The sector-layout and i.MX tables: DUT 1's block 350 lies in the data, so the second job
    // shows the table (not the factory mark) naming it; none in the last four blocks.
    const BadLists nfc = {{{3, 350}, {1, 7, 700}, {}, {15, 600, 1001}}};
    // Main and mirror tables of 270 pushed down by bad blocks at the top.
    const BadLists imx_top = {{{3, 350}, {1, 7, 1023}, {}, {15, 600, 1021}}};
    // The SG tables: no socket with a bad block among its last two.
    const BadLists sg = {{{3, 350}, {1, 7, 1020}, {}, {15, 600, 1021}}};
    const char* const acc = "accelerated";
    std::vector<Case> c;
    const std::vector<std::uint32_t> first16 = {0, 7, 15};
    c.push_back(With(Fits(39, "Skip PalmOne", {}, 12, lists, {1, 6, 11}), checks::PalmOne));
    c.push_back(Refused(51, "Voicemate2", {},
                        "Device of 1024 blocks: the Voicemate2 layout of 3 areas needs at least 2037 blocks.",
                        "..\\BBMgr_Voicemate2"));
    // The list block is the last of the 1,005 logical blocks the scheme programs.
    c.push_back(With(Fits(53, "Techsonic Mode4 style", {}, 1005, lists, {0, 500, 1003}), checks::Techsonic));
    c.push_back(Refused(65, "Voicemate2", {{"Voicemate2 - language cnt", 4}},
                        "Device of 1024 blocks: the Voicemate2 layout of 4 areas needs at least 2041 blocks.",
                        "..\\BBMgr_Voicemate2_1_27"));
    c.push_back(With(Fits(72, "Techsonic Mode5 style", {}, 1005, lists, {0, 500, 1003}), checks::Techsonic));
    // Three partitions with the KFS0 and KFS1 heads in 5..7 and 15..17; the second job prints
    // where it found each socket's table.
    c.push_back(With(Fits(75, "BBM ZIMG",
                          Plus(Partitions("QMP", three_small), {{"ZIMG: SwVersion", 0x00010203}, {"ZIMG: TotalBlocks", 3}}),
                          20, {{{1}, {6, 1023}, {}, {16, 1021, 1022}}}, {0, 1, 2, 8, 10, 18, 19}, true),
                     checks::Zimg));
    c.back().again_keys = {{"Debug Messages in Eventlog", 2}};
    // The table block is programmed from the image's last block: the image covers the device.
    c.push_back(With(Fits(117, "L5000 Multiple Partition style", Partitions("SMP", three_small), 1024,
                          {{{1}, {6, 1023}, {}, {16, 1021, 1022}}}, {0, 2, 5, 10, 15, 19}),
                     checks::L5000));
    // Header copies 0..3, boot code 4..15, the file system from 16.
    c.push_back(With(Fits(152, "BBM ICERA", {}, 24, {{{5}, {17, 600}, {}, {9, 10, 30}}}, {4, 7, 16, 23}, true),
                     checks::Icera));
    // Styles 1, 2 and 3; the bad blocks lie in partition 3 or past the image.
    c.push_back(With(Fits(156, "Mixed style Multiple Partition",
                          Partitions("QMP", {{0, 5, 6}, {6, 9, 4}, {10, 13, 4}}, true, MixedAttr), 14,
                          {{{500}, {11}, {10, 13}, {12, 900}}}, {1, 5}, true),
                     checks::Mixed));
    // Style 2 written from the partition end down over its bad blocks, style 3 with bad blocks:
    // image blocks 6 and 7 belong to no partition, so the job has no read step.
    c.push_back(With(Fits(156, "Mixed style Multiple Partition",
                          Partitions("QMP", {{0, 5, 6}, {6, 11, 4}, {12, 15, 4}}, true, MixedReverseAttr), 16,
                          {{{}, {10}, {13}, {9, 11, 14}}}, {1, 5}, true),
                     checks::MixedReverse));
    c.back().read = false;
    c.back().variant = "ReverseSkip";
    c.push_back(With(Fits(160, "Multi-Partition w NFC an BBT", Partitions("QMP", {{0, 1019, 1000}, {1020, 1023, 2}}),
                          1024, nfc, first16, false, 53),
                     checks::Lin, acc));
    // The record in page 0 of the last block; the table block 1023 in partition 2 at the top,
    // which holds no bad block.
    c.push_back(With(Fits(173, "Generic MPF NFC_IMX_ECC & BBT", Partitions("QMP", {{0, 399, 390}, {1020, 1023, 4}}),
                          1024, {{{3, 350}, {1, 7}, {}, {15, 600}}}, {0, 2, 200, 389}, true),
                     checks::Imx173, acc));
    c.push_back(Refused(183, "Skip in Partitions with Table", {},
                        "Main area of 2048 bytes: the table fields need 3292.", "..\\BBMgr_Skip_Partition_Table"));
    // No bad block in the last four blocks, which hold the tables.
    c.push_back(With(Fits(184, "Multiple Partition Uboot", Partitions("QMP", {{0, 499, 400}, {500, 1019, 400}}), 1024,
                          nfc, first16, false, 53),
                     checks::Uboot, acc));
    // The image covers the device: page 1 of the main table block is the image's.
    c.push_back(With(Fits(220, "Generic MPF NFC BBT ECC", Partitions("QMP", nfc_top2), 1024, nfc, first16, true, 53),
                     checks::Imx35, acc));
    c.push_back(With(Fits(227, "Skip_SG_BBT", {{"Hardware ECC", 0}}, 1024, sg, first16, false, 48), checks::Sg, acc));
    c.push_back(With(Fits(234, "MPF MECC", Partitions("QMP", nfc_top2), 1024, nfc, first16, true, 53), checks::Mecc,
                     acc));
    c.push_back(With(Fits(237, "Skip MPF BTSS", Partitions("QMP", {{0, 9, 6}, {10, 19, 7}}, true, BtssAttr), 20,
                          {{{3}, {12, 13}, {}, {1, 15, 700}}}, {1, 5, 10, 16}),
                     checks::Btss));
    c.push_back(With(Fits(240, "BBM ICERA 4bit ECC", {}, 24, {{{5}, {17, 600}, {}, {9, 10, 30}}}, {4, 7, 16, 23}, true),
                     checks::Icera));
    c.push_back(With(
        Fits(244, "Skip_SG_BBT_MPF", Plus(Partitions("QMP", sg_parts, true), {{"Hardware ECC", 1}}), 1024, sg, first16,
             false, 48),
        checks::Sg, acc));
    // Table blocks at logical 1022 and 1023: the image covers the device.
    c.push_back(With(Fits(249, "Multi bad block scheme multi partition style", Mbbs(), 1024,
                          {{{1}, {7, 1023}, {}, {2, 8, 9, 1021, 1022}}}, {0, 6, 11}, true),
                     checks::Mbbs));
    c.push_back(With(Fits(252, "Generic MPF NFC IMX25 BBT", Partitions("QMP", {{0, 499, 400}, {1000, 1023, 4}}), 1024,
                          nfc, first16, true, 53),
                     checks::Imx25, acc));
    // The second partition reaches the top: the image covers the device.
    c.push_back(With(Fits(270, "Generic MPF IMX27 BBT", Partitions("QMP", {{0, 399, 390}, {400, 1019, 600}}), 1024,
                          imx_top, first16, true),
                     checks::Imx270, acc));
    c.push_back(With(Fits(272, "Skip SG BBT MPF V2", Partitions("QMP", sg_parts, true), 1024, sg, first16, true, 48),
                     checks::Sg, acc));
    // Boot area 0..7 (FCB, DBBT); no bad block among the DBBT blocks 4..7.
    c.push_back(With(Fits(281, "Generic MPF NFC IMX28 BBT",
                          Plus(Partitions("QMP", {{0, 7, 8}, {8, 11, 4}, {12, 15, 2}}), {{"iMX DBBT Create?", 1}}), 16,
                          {{{13}, {5}, {}, {2, 600}}}, {8, 11, 12}),
                     checks::Imx28, acc));
    // The kernel signature in block 1; partition 1 starts at block 1.
    c.push_back(Fits(284, "MPF - Davinci", Partitions("QMP", {{1, 29, 20}, {30, 59, 20}, {60, 99, 30}}), 90,
                     {{{3}, {10, 70}, {}, {45, 65}}}, {1, 20, 30, 49, 60, 89}));
    c.push_back(Fits(289, "Generic MPF NFC BBT ECC", Partitions("QMP", two_low), 1024,
                     {{{3, 1021}, {5, 6}, {}, {25, 1020}}}, first16));
    c.push_back(Fits(291, "Generic MPF NFC BBT ECC", Partitions("QMP", two_low), 1024,
                     {{{3, 1021}, {5, 6}, {}, {25, 1020}}}, first16));
    c.push_back(With(Fits(300, "BBM GXO", Gxo(), 36, {{{9}, {1}, {}, {17, 21, 30}}}, {4, 8, 13, 16, 28, 35}),
                     checks::Gxo));
    c.push_back(With(
        Fits(303, "Skip SG BBT MPF V2 2PBBT", Partitions("QMP", sg_parts, true), 1024, sg, first16, true, 48),
        checks::Sg, acc));
    c.push_back(Fits(304, "Generic MPF NFC BBT ECC", Partitions("QMP", two_low), 1024,
                     {{{3, 1021}, {5, 6}, {}, {25, 1020}}}, first16));
    c.push_back(With(Fits(308, "SONY Multiple Partition style", Partitions("QMP", three_small), 1024,
                          {{{1}, {6, 1023}, {}, {16, 1021, 1022}}}, {0, 2, 5, 10, 15, 19}),
                     checks::Sony));
    // The partitions reach block 1009: the image covers the device.
    c.push_back(With(Fits(309, "Skip SG BBT MPF BCH4", Partitions("QMP", sg_parts, true), 1024, sg, first16, false, 48),
                     checks::Sg, acc));
    return c;
  }();
  return cases;
}

}  // namespace tablecases
