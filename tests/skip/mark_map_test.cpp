// The special bad-block mark map builder: the maps the job keys give on 8- and 16-bit buses,
// the refused offsets, a host without memory, and the map's life.
#include <gtest/gtest.h>

#include <optional>

#include "bbm/SpecialBBmarkMap.h"
#include "skip/skip_test_util.h"

namespace {

using bench::SchemeBench;
using bench::SchemeGeometry;
using skiptest::MapCodes;
using skiptest::MapWith;
using skiptest::MarkMap;
using Map = SpecialBBmarkMap;

constexpr const char* kFile = "..\\BBMgr_TestScheme";

// The map of the partition schemes: N = the spare bytes.
Map::BuildSpec SpecFor(const SchemeGeometry& g) {
  return Map::BuildSpec{g.spare_size * (g.data_width / 8u), Map::READ_OFFSET_FIRST, Map::MSG_BAD_WIDTH, kFile};
}

struct Keys {
  std::optional<std::uint32_t> valid, offset, masks;
};

void SetKeys(SchemeBench& b, const Keys& k) {
  if (k.valid) b.Set(Map::m_spec_func_BB_mark_valid, *k.valid);
  if (k.offset) b.Set(Map::m_spec_func_BB_marker_offset, *k.offset);
  if (k.masks) b.Set(Map::m_spec_func_BB_mark_masks, *k.masks);
}

SchemeGeometry Geometry(std::uint8_t width, std::uint32_t main_bytes) {
  SchemeGeometry g;
  g.data_width = width;
  g.page_size = main_bytes / (width / 8u);
  g.spare_size = main_bytes / 32 / (width / 8u);  // 64 spare bytes on 2,048-byte pages, 16 on 512
  return g;
}

TEST(SpecialBBmarkMapBuild, MapsFromTheJobKeys) {
  struct Case {
    const char* what;
    std::uint8_t width;
    std::uint32_t main_bytes;
    Keys keys;
    std::initializer_list<std::pair<std::uint32_t, unsigned short>> marked;
  };
  const Case cases[] = {
      {"x8, no keys", 8, 2048, {}, {{0, 3}}},
      {"x8, offset 5", 8, 2048, {1, 5, {}}, {{0, 3}, {5, 3}}},
      {"x8, masks have no effect", 8, 2048, {1, 7, 2}, {{0, 3}, {7, 3}}},
      {"x8, offset without valid is not used", 8, 2048, {0, 9, {}}, {{0, 3}}},
      {"x8, 512-byte pages mark bytes 0 and 5", 8, 512, {}, {{0, 3}, {5, 3}}},
      {"x8, offset 0 rewrites entry 0", 8, 2048, {1, 0, {}}, {{0, 3}}},
      {"x16, no keys", 16, 2048, {}, {{0, 1}}},
      {"x16, masks without valid have no effect", 16, 2048, {0, 4, 2}, {{0, 1}}},
      {"x16, offset 9 whole words", 16, 2048, {1, 9, 0}, {{0, 1}, {9, 1}}},
      {"x16, masks 1 low bytes", 16, 2048, {1, 9, 1}, {{0, 3}, {9, 3}}},
      {"x16, masks 7 whole words", 16, 2048, {1, 9, 7}, {{0, 1}, {9, 1}}},
      {"x16, 512-byte pages, offset 3, masks 2", 16, 512, {1, 3, 2}, {{0, 5}, {3, 5}, {5, 5}}},
      {"x16, offset 0, masks 1", 16, 2048, {1, 0, 1}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SchemeGeometry g = Geometry(c.width, c.main_bytes);
    SchemeBench b(g);
    ASSERT_TRUE(b.Build(1));
    SetKeys(b, c.keys);
    const Map::BuildSpec spec = SpecFor(g);
    unsigned short* map = nullptr;
    ASSERT_TRUE(b.Run([&] { Map::Build(*b.Scheme(), map, spec); })) << b.ErrorMessage();
    ASSERT_NE(map, nullptr);
    MarkMap want = MapWith(spec.entries, c.marked);
    want.back() = 15;
    EXPECT_EQ(MapCodes(map, spec.entries), want);
    b.Run([&] { Map::Free(*b.Scheme(), map); });
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(b.Host().OutstandingBufs(), 0u);
  }
}

TEST(SpecialBBmarkMapBuild, ThisDevicesDefaultMapIsKnown) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(1));
  unsigned short* map = nullptr;
  ASSERT_TRUE(b.Run([&] { Map::Build(*b.Scheme(), map, SpecFor(b.Geometry())); }));
  // Entry 0 = 3, entries 1 to 62 = 0, entry 63 = 15: a 128-byte buffer.
  EXPECT_EQ(b.Host().OutstandingBytes(), 128u);
  EXPECT_EQ(map[0], 3);
  for (int i = 1; i <= 62; ++i) EXPECT_EQ(map[i], 0) << i;
  EXPECT_EQ(map[63], 15);
  b.Run([&] { Map::Free(*b.Scheme(), map); });
}

TEST(SpecialBBmarkMapBuild, OffsetsThatReachTheEndCodeAreRefused) {
  struct Case {
    std::uint32_t offset;
    bool ok;
  };
  for (const Case& c : {Case{62, true}, Case{63, false}, Case{64, false}, Case{0xFFFFFFFFu, false}}) {
    SCOPED_TRACE(c.offset);
    SchemeBench b;
    ASSERT_TRUE(b.Build(1));
    SetKeys(b, {1, c.offset, {}});
    unsigned short* map = nullptr;
    EXPECT_EQ(b.Run([&] { Map::Build(*b.Scheme(), map, SpecFor(b.Geometry())); }), c.ok);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[63], 15);  // the end code stays where it is
    if (c.ok) {
      EXPECT_EQ(map[c.offset], 3);
    } else {
      EXPECT_EQ(b.ErrorCode(), 553u);
      EXPECT_EQ(b.Error()->file, kFile);
      EXPECT_NE(b.ErrorMessage().find("\"Bad Block Marker Offset\""), std::string::npos) << b.ErrorMessage();
      EXPECT_NE(b.ErrorMessage().find(std::to_string(c.offset)), std::string::npos) << b.ErrorMessage();
    }
    b.Run([&] { Map::Free(*b.Scheme(), map); });
  }
}

TEST(SpecialBBmarkMapBuild, OtherBusWidthsRaiseAfterTheMapIsTaken) {
  SchemeGeometry g;
  g.data_width = 32;
  g.page_size = 512;
  g.spare_size = 16;
  SchemeBench b(g);
  ASSERT_TRUE(b.Build(1));
  unsigned short* map = nullptr;
  const Map::BuildSpec spec{64, Map::READ_MASKS_FIRST, "width?", kFile};
  EXPECT_FALSE(b.Run([&] { Map::Build(*b.Scheme(), map, spec); }));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "width?");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(MapCodes(map, 64), MapWith(64, {{63, 15}}));
  EXPECT_EQ(std::string(Map::MSG_BAD_WIDTH), "device data width specified niether 16 nor 8!?");
  b.Run([&] { Map::Free(*b.Scheme(), map); });
}

TEST(SpecialBBmarkMapBuild, NoHostMemoryRaisesInsteadOfWritingThroughNull) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(1));
  b.Host().RefuseAllocs();
  unsigned short* map = nullptr;
  EXPECT_FALSE(b.Run([&] { Map::Build(*b.Scheme(), map, SpecFor(b.Geometry())); }));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Malloc is not successful.");
  EXPECT_EQ(map, nullptr);
}

TEST(SpecialBBmarkMapBuild, AllocWithoutMemoryMayAnswerNoMap) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(1));
  b.Host().RefuseAllocs();
  unsigned short* map = reinterpret_cast<unsigned short*>(1);
  EXPECT_TRUE(b.Run([&] { map = Map::Alloc(*b.Scheme(), 9, Map::NO_BUFFER_NO_MAP, kFile, __LINE__); }));
  EXPECT_EQ(map, nullptr);
  EXPECT_FALSE(b.Error());
}

TEST(SpecialBBmarkMapBuild, ABuiltMapIsKeptWhateverTheJobSaysLater) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(1));
  SetKeys(b, {1, 5, {}});
  unsigned short* map = nullptr;
  ASSERT_TRUE(b.Run([&] { Map::Build(*b.Scheme(), map, SpecFor(b.Geometry())); }));
  unsigned short* first = map;
  SetKeys(b, {1, 7, {}});
  ASSERT_TRUE(b.Run([&] { Map::Build(*b.Scheme(), map, SpecFor(b.Geometry())); }));
  EXPECT_EQ(map, first);
  EXPECT_EQ(b.Host().OutstandingBufs(), 1u);
  EXPECT_EQ(MapCodes(map, 64), MapWith(64, {{0, 3}, {5, 3}, {63, 15}}));
  b.Run([&] { Map::Free(*b.Scheme(), map); });
}

}  // namespace
