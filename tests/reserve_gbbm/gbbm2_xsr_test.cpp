// "Samsung GBBM2 XSR" (262): the guarded partition entries and the record rule, the PARTI page,
// the locked map's header, the page tables of 512-word pages on both buses and of 1,024-word
// pages with their sector codes, and this device's management pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbm/reserve/BBMgr_Samsung_GBBM2_XSR.h"
#include "ose/ose_sim.h"
#include "reserve_gbbm/gbbm_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using bench::SocketBadBlocks;
using gbbm::Bytes;
using gbbm::BytesAt;
using gbbm::Concat;
using gbbm::Fill;
using gbbm::Text;

constexpr long kId = 262;

BBMgr_Samsung_GBBM2_XSR* Scheme(SchemeBench& b) { return static_cast<BBMgr_Samsung_GBBM2_XSR*>(b.Scheme()); }

void XsrKeys(SchemeBench& b, const gbbm::Plan& p = {}) {
  b.Set("UBA area: Start block", p.uba);
  b.Set("Unlocked area: Start block", p.unlocked);
  b.Set("RBA area: Start block", p.rba_start);
  b.Set("RBA area: Number of blocks", p.rba_size);
  b.Set("Partition Table Format start size", 0);
}

struct Entry {
  std::uint32_t id, attribute, start, length;
};
void Entries(SchemeBench& b, const std::vector<Entry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string k = "Partition " + std::to_string(i + 1) + " ";
    b.Set(k + "ID", entries[i].id);
    b.Set(k + "Attribute", entries[i].attribute);
    b.Set(k + "Start", entries[i].start);
    b.Set(k + "Length", entries[i].length);
  }
}

Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

struct Built {
  explicit Built(const SchemeGeometry& g = {}) : b(g) {}
  SchemeBench b;
  bench::Window w;
  bool Start(const SocketBadBlocks& bad = {}) {
    if (!b.Build(kId) || !b.PowerUp(bad)) return false;
    w = b.MakeWindow(Scheme(b)->m_ImageBlkCount, 3);
    return true;
  }
  BBMgr_Samsung_GBBM2_XSR* S() { return Scheme(b); }
  Bytes Image(int kind, int d) { return BytesAt(S()->PageImageGet(kind, d), b.PageBytes()); }
  std::optional<bench::PageData> Page(std::uint32_t e, std::uint32_t page) {
    return b.Page(S()->m_ImageBlkCount + e, page, w.info);
  }
  Bytes Mgmt(std::uint32_t e, std::uint32_t page, int d = 0) {
    auto pd = Page(e, page);
    EXPECT_TRUE(pd.has_value()) << b.ErrorMessage();
    return pd ? BytesAt(pd->data[d], b.PageBytes()) : Bytes{};
  }
};

// The sector code from its definition: bit j of sector byte o at address 8 (o ^ 1) + j; each
// result bit the complement of the parity of the bits whose address bit k is v.
Bytes SectorCodeReference(const std::uint8_t* sector) {
  int par[12][2] = {};
  for (int o = 0; o < 512; ++o)
    for (int j = 0; j < 8; ++j)
      if ((sector[o] >> j) & 1) {
        const int a = 8 * (o ^ 1) + j;
        for (int k = 0; k < 12; ++k) par[k][(a >> k) & 1] ^= 1;
      }
  auto byte = [&](int hi) {
    std::uint8_t v = 0;
    for (int k = hi; k > hi - 4; --k) {
      v = static_cast<std::uint8_t>(v << 2 | (1 - par[k][1]) << 1 | (1 - par[k][0]));
    }
    return v;
  };
  return {byte(7), byte(11), byte(3)};
}

TEST(Gbbm2Xsr, ListEndsAtTheFirstMissingKey) {
  SchemeGeometry g;
  Built t(g);
  XsrKeys(t.b);
  t.b.Set("Partition Table Format start size", 1);
  Entries(t.b, {{1, 0x11, 0, 0x100000}, {2, 0x12, 1048576, 0x100000}, {3, 0x13, 3145728, 0x100000}});
  ose::sim::debug_clear();
  ASSERT_TRUE(t.Start()) << t.b.ErrorMessage();
  EXPECT_FALSE(t.b.Error().has_value());  // the caught raise is no job error
  EXPECT_TRUE(t.b.Logged("Partition info number is 3 \n"));
  EXPECT_TRUE(t.b.Logged("Last partition info = 3, ID =    3, Attribute =   13, Start = 300000, m_Length = 100000, \n"));
  EXPECT_EQ(t.S()->m_partition_num, 3u);
  const std::string dbg = ose::sim::debug_text();
  EXPECT_NE(dbg.find("OK1\nm_Partition = 0, m_dwDevicePartitionID =    1, m_dwDevicePartitionAttribute =   11, "
                     "m_dwDevicePartitionStart =    0, m_dwDevicePartitionLength = 100000, \n"),
            std::string::npos);
  EXPECT_NE(dbg.find("OK1\nm_partition_num = 3\n"), std::string::npos);
  // Bytes to blocks of 64 x 2,048 main bytes: Starts 0, 8, 24, Lengths 8.
  const Bytes page = t.Image(1, 2);
  EXPECT_EQ(page, Concat({Text("PARTI"), Fill(3, 0), {0x00, 0x10, 0x01, 0x00}, Le32(3),
                          Le32(1), Le32(0x11), Le32(0), Le32(8), Le32(2), Le32(0x12), Le32(8), Le32(8),
                          Le32(3), Le32(0x13), Le32(24), Le32(8), Fill(2048 - 64, 0x00),
                          Concat({Fill(5, 0xFF), {0xFE}, Fill(58, 0xFF)})}));
}

TEST(Gbbm2Xsr, RecordRuleCases) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* clear;  // a key of the last entry left unset
    std::uint32_t records;
    bool lines;
  };
  std::vector<Entry> all31, all31_nonzero;
  for (std::uint32_t i = 0; i < 31; ++i) {
    all31.push_back({i, i, i * 10, 5});
    all31_nonzero.push_back({i, i, i * 10 + 1, 5});
  }
  const Case cases[] = {
      {"first ID missing", {}, nullptr, 1, true},
      {"all 31, the first at 0", all31, nullptr, 31, false},
      // 32 records by the rule: capped at 31.
      {"all 31 above 0", all31_nonzero, nullptr, 31, false},
      // Entry 2 stops at its Length; its three words read go into the second record.
      {"entry 2 incomplete", {{7, 8, 9, 10}, {11, 12, 13, 14}}, "Partition 2 Length", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built t;
    XsrKeys(t.b);
    Entries(t.b, c.entries);
    if (c.clear != nullptr) t.b.Host().ClearFeature(c.clear);
    ASSERT_TRUE(t.Start()) << t.b.ErrorMessage();
    EXPECT_FALSE(t.b.Error().has_value());
    EXPECT_EQ(t.S()->m_partition_num, c.records);
    EXPECT_EQ(t.b.Logged("Partition info number is 0 \n"), c.entries.empty());
    bool any_line = false;
    for (const std::string& l : t.b.Log()) any_line |= l.rfind("Partition info number", 0) == 0;
    EXPECT_EQ(any_line, c.lines);
    const Bytes page = t.Image(1, 0);
    EXPECT_EQ(BytesAt(page.data() + 12, 4), Le32(c.records));
    EXPECT_EQ(BytesAt(page.data() + 16 + 16 * c.records, 2048 - 16 - 16 * c.records),
              Fill(2048 - 16 - 16 * c.records, 0x00));
    if (c.entries.empty()) {
      EXPECT_TRUE(t.b.Logged("Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"));
      EXPECT_EQ(BytesAt(page.data() + 16, 16), Fill(16, 0x00));
    }
    if (c.clear != nullptr) {
      EXPECT_TRUE(t.b.Logged("Partition info number is 1 \n"));
      EXPECT_TRUE(t.b.Logged("Last partition info = 1, ID =    7, Attribute =    8, Start =    9, m_Length =    A, \n"));
      EXPECT_EQ(BytesAt(page.data() + 32, 16), Concat({Le32(11), Le32(12), Le32(13), Le32(0)}));
    }
  }
}

TEST(Gbbm2Xsr, FormatKeyRequiredAtPowerUp) {
  SchemeBench b;
  XsrKeys(b);
  b.Host().ClearFeature("Partition Table Format start size");
  ASSERT_TRUE(b.Build(kId)) << b.ErrorMessage();
  EXPECT_FALSE(b.PowerUp({}));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: Partition Table Format start size");
}

TEST(Gbbm2Xsr, MapHeadersAndRefusals) {
  {
    Built t(gbbm::SmallPages(8));
    XsrKeys(t.b);
    ASSERT_TRUE(t.Start({{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
    EXPECT_EQ(BytesAt(t.Image(4, 0).data(), 9), (Bytes{0xFE, 0xFC, 0x00, 0x00, 0x05, 0x00, 0x16, 0x00, 0xFF}));
    EXPECT_EQ(BytesAt(t.Image(4, 1).data(), 6), (Bytes{0xFE, 0xFC, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(BytesAt(t.Image(3, 1).data(), 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x02, 0x00, 0xFF}));
    EXPECT_EQ(BytesAt(t.Image(3, 0).data(), 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));
  }
  SchemeGeometry x8k1024;
  x8k1024.page_size = 1024;
  x8k1024.spare_size = 32;
  struct Case {
    const char* name;
    SchemeGeometry g;
    gbbm::Plan plan;
    std::uint32_t code;
    const char* msg;
  };
  const Case cases[] = {
      {"RBA below three", {}, {0, 100, 1022, 2}, 553, "RBA area: Number of blocks = 2 is below 3"},
      {"1,024 words on 8 bits", x8k1024, {}, 552, "Not defined spare area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeBench b(c.g);
    XsrKeys(b, c.plan);
    EXPECT_FALSE(b.Build(kId));
    EXPECT_EQ(b.ErrorCode(), c.code);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
    EXPECT_EQ(b.Error()->file, "..\\BBMgr_Samsung_GBBM2_XSR");
  }
  // No OS keys are needed.
  SchemeBench b;
  XsrKeys(b);
  EXPECT_TRUE(b.Build(kId)) << b.ErrorMessage();
}

TEST(Gbbm2Xsr, SmallPagesOn8Bits) {
  Built t(gbbm::SmallPages(8));
  XsrKeys(t.b);
  Entries(t.b, {{1, 2, 3, 4}});
  ASSERT_TRUE(t.Start({{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
  for (std::uint32_t page : {2u, 3u}) {
    auto pd = t.Page(2, page);
    ASSERT_TRUE(pd.has_value());
    EXPECT_EQ(pd->mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(pd->data[d], t.S()->PageImageGet(1, d));
  }
  const Bytes part = t.Image(1, 3);
  EXPECT_EQ(part, t.Image(1, 0));
  EXPECT_EQ(BytesAt(part.data() + 16, 16), Concat({Le32(1), Le32(2), Le32(3), Le32(4)}));
  EXPECT_EQ(BytesAt(part.data() + 512, 16), Fill(16, 0xFF));
  EXPECT_EQ(t.Mgmt(0, 0), t.Image(0, 0));
  EXPECT_EQ(t.Mgmt(2, 4), t.Image(4, 0));
  EXPECT_EQ(t.Mgmt(0, 2), Fill(528, 0xFF));
}

TEST(Gbbm2Xsr, SmallPagesOn16Bits) {
  Built t(gbbm::SmallPages(16));
  t.b.Host().SetHostOption(8, 1);
  XsrKeys(t.b);
  ASSERT_TRUE(t.Start({{{5}, {200}, {}, {}}})) << t.b.ErrorMessage();
  auto source = [](std::uint32_t e, std::uint32_t page) {
    if (e == 0) return page == 0 ? 0 : page == 1 ? -1 : page < 4 ? 3 : -2;
    if (e == 2) return page == 0 ? 2 : page == 1 ? 1 : page < 4 ? 4 : -2;
    return -1;
  };
  for (std::uint32_t e = 0; e < 3; ++e)
    for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 63u}) {
      SCOPED_TRACE(testing::Message() << e << "/" << page);
      auto pd = t.Page(e, page);
      ASSERT_TRUE(pd.has_value());
      const int src = source(e, page);
      EXPECT_EQ(pd->mode, src == -2 ? BadBlockMgr::DATA_MODE_COMMON : BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d) {
        const Bytes got = BytesAt(pd->data[d], 1056);
        if (src < 0) {
          EXPECT_EQ(got, Fill(1056, 0xFF));
        } else {
          const Bytes img = t.Image(src, d);
          const Bytes first(img.begin(), img.begin() + 512), spare(img.begin() + 1024, img.end());
          EXPECT_EQ(got, Concat({first, first, spare}));
        }
      }
    }
  const Bytes marks = Concat({Fill(5, 0xFF), {0xFE}, Fill(15, 0xFF), {0xFE}, Fill(10, 0xFF)});
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(BytesAt(t.Image(kind, 1).data() + 1024, 32), marks) << kind;
}

TEST(Gbbm2Xsr, LargePagesCarryTheSectorCodes) {
  Built t(gbbm::LargePages16());
  t.b.Host().SetHostOption(8, 1);
  XsrKeys(t.b);
  Entries(t.b, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  ASSERT_TRUE(t.Start({{{5}, {200}, {1001}, {}}})) << t.b.ErrorMessage();
  auto sec = [&](int kind, int d) { return BytesAt(t.Image(kind, d).data(), 512); };
  auto piece = [&](int kind, int d) { return BytesAt(t.Image(kind, d).data() + 2048, 16); };
  const Bytes marked = Concat({Fill(4, 0xFF), {0x01, 0xF8, 0x00, 0x00}, Fill(504, 0xFF)});
  const Bytes marked_piece = Concat({Fill(4, 0xFF), {0xFE}, Fill(11, 0xFF)});
  // Bytes 8-11 of each piece: e1 e0 FF e2 of its sector.
  auto coded = [](const Bytes& sectors, Bytes pieces) {
    for (int s = 0; s < 4; ++s) {
      const Bytes e = SectorCodeReference(sectors.data() + 512 * s);
      pieces[16 * s + 8] = e[1];
      pieces[16 * s + 9] = e[0];
      pieces[16 * s + 10] = 0xFF;
      pieces[16 * s + 11] = e[2];
    }
    return Concat({sectors, pieces});
  };
  for (int d : {0, 1, 2}) {
    SCOPED_TRACE(d);
    Bytes s = Concat({sec(0, d), sec(0, d), marked, marked});
    EXPECT_EQ(t.Mgmt(0, 0, d), coded(s, Concat({piece(0, d), piece(0, d), marked_piece, marked_piece})));
    s = Concat({sec(2, d), sec(2, d), sec(1, d), sec(1, d)});
    EXPECT_EQ(t.Mgmt(2, 0, d), coded(s, Concat({piece(2, d), piece(2, d), piece(1, d), piece(1, d)})));
    for (auto [e, kind] : {std::pair<std::uint32_t, int>{0, 3}, {2, 4}}) {
      const Bytes head = Concat({BytesAt(t.Image(kind, d).data(), 4), Fill(508, 0xFF)});
      s = Concat({sec(kind, d), sec(kind, d), head, head});
      EXPECT_EQ(t.Mgmt(e, 1, d), coded(s, Concat({piece(kind, d), piece(kind, d), piece(kind, d), piece(kind, d)})));
    }
    for (auto [e, page] : {std::pair<std::uint32_t, std::uint32_t>{1, 0}, {0, 2}, {2, 63}})
      EXPECT_EQ(t.Mgmt(e, page, d), Fill(2112, 0xFF));
  }
  // The partition page's records and the shared 0xFF page untouched by the codes.
  EXPECT_EQ(BytesAt(t.Image(1, 0).data(), 48), Concat({Text("PARTI"), Fill(3, 0), {0x00, 0x10, 0x01, 0x00}, Le32(3),
                                                      Le32(1), Le32(2), Le32(3), Le32(4), Le32(5), Le32(6), Le32(7),
                                                      Le32(8)}));
  EXPECT_EQ(t.Mgmt(1, 5), Fill(2112, 0xFF));
}

TEST(Gbbm2Xsr, ThisDevicesManagementPagesAreUnderDevelopment) {
  Built t;
  XsrKeys(t.b);
  ASSERT_TRUE(t.Start({{{5}, {}, {}, {}}})) << t.b.ErrorMessage();
  bench::Window img = t.b.MakeWindow(998, 2);
  EXPECT_TRUE(t.b.Page(999, 63, img.info).has_value()) << t.b.ErrorMessage();
  EXPECT_FALSE(t.Page(0, 0).has_value());
  EXPECT_EQ(t.b.ErrorCode(), 552u);
  EXPECT_EQ(t.b.ErrorMessage(), "Under development.");
  ose::sim::debug_clear();
  t.b.Destroy();
  EXPECT_NE(ose::sim::debug_text().find("BBMgr_Samsung_GBBM2_XSR: dtor\n"), std::string::npos);
}

}  // namespace
