// Scheme selection through the registry: Construct's key and errors, the query functions, the
// lookups that composite schemes use, the listing and an alias registration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbm/BBMgr_Skip.h"
#include "include/SchemeList.h"
#include "ose/ose_sim.h"
#include "support/scheme_bench.h"

namespace {

using bench::SchemeBench;

constexpr std::uint32_t kAliasId = 0xFFF0;

TEST(Construct, MissingKeyIsASettingError) {
  SchemeBench b;
  EXPECT_FALSE(b.Build(-1));
  EXPECT_EQ(b.ErrorCode(), 553u);
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: Bad block handling type");
  EXPECT_EQ(b.Error()->file, "..\\BadBlockMgr");
}

TEST(Construct, UnknownIdsNameTheKeyAndTheIdInHex) {
  struct Case {
    std::uint32_t id;
    const char* msg;
  };
  for (const Case& c : {Case{123, "Unsupported Bad block handling type ID=0x7B"},
                        Case{5, "Unsupported Bad block handling type ID=0x 5"},
                        Case{0x12345, "Unsupported Bad block handling type ID=0x12345"}}) {
    SchemeBench b;
    EXPECT_FALSE(b.Build(c.id));
    EXPECT_EQ(b.ErrorCode(), 553u);
    EXPECT_EQ(b.ErrorMessage(), c.msg);
  }
}

TEST(Construct, AKeyArgumentReplacesTheDefaultKey) {
  SchemeBench b;
  const char* key = "Device BB handling";
  b.Set("Bad block handling type", 0);
  EXPECT_TRUE(b.Build(1, key));
  EXPECT_NE(dynamic_cast<BBMgr_Skip*>(b.Scheme()), nullptr);

  SchemeBench missing;
  missing.Set("Bad block handling type", 1);
  EXPECT_FALSE(missing.Build(-1, key));
  EXPECT_EQ(missing.ErrorMessage(), "Missing parameter: Device BB handling");
  // 78: an id no scheme of the registry table has.
  EXPECT_FALSE(missing.Build(78, key));
  EXPECT_EQ(missing.ErrorMessage(), "Unsupported Device BB handling ID=0x4E");
}

TEST(Construct, AKeyLongerThanItsTextIsCutToFit) {
  SchemeBench b;
  const std::string key(150, 'k');
  EXPECT_FALSE(b.Build(-1, key.c_str()));
  EXPECT_EQ(b.ErrorMessage(), "Missing parameter: " + key.substr(0, 99));
  b.Set(key.substr(0, 99), 6);
  EXPECT_TRUE(b.Build(-1, key.c_str()));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Qualcomm MSM6100 style"));
}

TEST(Construct, AnAliasBuildsItsTargetUnderItsOwnName) {
  SchemeBench b;
  ASSERT_TRUE(b.Build(kAliasId));
  EXPECT_TRUE(b.Logged("Bad blocking scheme = Test alias of Skip Bad Blocks"));
  auto* skip = dynamic_cast<BBMgr_Skip*>(b.Scheme());
  ASSERT_NE(skip, nullptr);
  ASSERT_TRUE(b.PowerUp({{{2, 3, 7}, {}, {}, {}}}));
  auto phys = b.Translate(5);
  ASSERT_TRUE(phys);
  EXPECT_EQ((*phys)[0], 8u);
}

TEST(Registry, QueryFunctionsAnswerTheFourQueriesOnly) {
  BadBlockMgr::BBSchemeQuery q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kAliasId, &q));
  ASSERT_NE(q, nullptr);
  void* answer = nullptr;
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &answer));
  EXPECT_STREQ(static_cast<const char*>(answer), "Test alias of Skip Bad Blocks");
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &answer));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(answer), kAliasId);
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE_NAME, &answer));
  EXPECT_STREQ(static_cast<const char*>(answer), "..\\BBMgr_TestAlias");
  ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_CONSTRUCTOR, &answer));
  EXPECT_EQ(answer, reinterpret_cast<void*>(&BBMgr_Skip::Construct));
  void* untouched = &answer;
  EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
  EXPECT_EQ(untouched, &answer);
}

TEST(Registry, LookupsForCompositeSchemes) {
  SchemeBench b;  // a host for the construct function
  BadBlockMgr::BBSchemeQuery q = reinterpret_cast<BadBlockMgr::BBSchemeQuery>(1);
  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(123, &q));
  EXPECT_EQ(q, nullptr);
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &q));
  const char* name = "x";
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
  EXPECT_STREQ(name, "Qualcomm MSM6100 style");
  name = "x";
  EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(nullptr, &name));
  EXPECT_EQ(name, nullptr);

  BadBlockMgr* inner = nullptr;
  ASSERT_TRUE(b.Run([&] { ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &b.Params(), &inner)); }));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->m_dev_blocks, 1024u);
  EXPECT_EQ(inner->m_api_p, &b.Host());
  inner->DeleteObj();
  BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&q);
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(nullptr, &b.Params(), &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&q));
}

TEST(Registry, ListingNamesEveryScheme) {
  ose::sim::debug_clear();
  const int n = BadBlockMgr::GetAllBBSchemes();
  EXPECT_EQ(n, BadBlockMgr::NumBBSchemesGet());
  const std::string text = ose::sim::debug_text();
  EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
  EXPECT_NE(text.find("    Skip Bad Blocks               \tID=0x 1  FileName=..\\BBMgr_Skip       \n"),
            std::string::npos);
  EXPECT_NE(text.find("    Test alias of Skip Bad Blocks \tID=0xFFF0  FileName=..\\BBMgr_TestAlias  \n"),
            std::string::npos);
  std::size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, static_cast<std::size_t>(n) + 1);
}

// The C entry host tools list the registry with: every entry in registration order, as the
// query functions answer, then the end.
TEST(Registry, CEntryListsEveryEntryAndEnds) {
  const int n = BadBlockMgr::NumBBSchemesGet();
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    NandSchemeEntry e{};
    ASSERT_EQ(NandSchemeEntryGet(i, &e), 1) << i;
    const BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeQueryGet(i);
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &name) && q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) &&
                q(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    EXPECT_EQ(e.id, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id))) << i;
    EXPECT_STREQ(e.name, static_cast<const char*>(name)) << i;
    EXPECT_STREQ(e.file_name, static_cast<const char*>(file)) << i;
  }
  NandSchemeEntry untouched{7, "x", "y"};
  EXPECT_EQ(NandSchemeEntryGet(n, &untouched), 0);
  EXPECT_EQ(NandSchemeEntryGet(-1, &untouched), 0);
  EXPECT_EQ(NandSchemeEntryGet(BadBlockMgr::BBQ_ENTRIES_MAX, &untouched), 0);
  EXPECT_EQ(untouched.id, 7u);
  EXPECT_EQ(NandSchemeEntryGet(0, nullptr), -1);
}

}  // namespace
