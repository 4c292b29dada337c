// Every registered scheme against the registry table kept next to this test: its display
// name, unique id and file name text, with unique ids. The table's rows whose scheme is not
// built yet are listed.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "fs_sweep/fs_registry_rows.h"
#include "support/scheme_bench.h"

namespace {

struct Row {
  std::string name;
  std::string file;
};

std::map<std::uint32_t, Row> ReadTable() {
  std::map<std::uint32_t, Row> rows;
  std::ifstream in(BBM_REGISTRY_TABLE);
  EXPECT_TRUE(in) << "cannot open " << BBM_REGISTRY_TABLE;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string id, name, file;
    std::getline(fields, id, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, file, '\t');
    const auto [it, fresh] = rows.emplace(static_cast<std::uint32_t>(std::stoul(id)), Row{name, file});
    EXPECT_TRUE(fresh) << "id " << id << " appears twice in the table";
  }
  return rows;
}

struct Registered {
  std::uint32_t id;
  std::string name, file;
  bool ctor;
};

std::vector<Registered> ReadRegistry() {
  std::vector<Registered> out;
  for (int i = 0; i < BadBlockMgr::NumBBSchemesGet(); ++i) {
    BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeQueryGet(i);
    EXPECT_NE(q, nullptr) << "entry " << i;
    if (q == nullptr) continue;
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    void* ctor = nullptr;
    EXPECT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &name) && q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) &&
                q(BadBlockMgr::BB_QUERY_FILE_NAME, &file) && q(BadBlockMgr::BB_QUERY_CONSTRUCTOR, &ctor))
        << "entry " << i;
    out.push_back({static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id)),
                   name ? static_cast<const char*>(name) : "", file ? static_cast<const char*>(file) : "",
                   ctor != nullptr});
  }
  return out;
}

// How often `id` is registered; each registration carries `name` and `file`.
std::size_t RegistrationsOf(const std::vector<Registered>& registered, std::uint32_t id, const std::string& name,
                            const std::string& file) {
  std::size_t n = 0;
  for (const Registered& r : registered) {
    if (r.id != id) continue;
    ++n;
    EXPECT_EQ(r.name, name);
    EXPECT_EQ(r.file, file);
  }
  return n;
}

TEST(RegistryTable, HoldsTheSystemsSchemes) {
  const auto rows = ReadTable();
  EXPECT_EQ(rows.size(), 169u);
  // Display names shared by several ids.
  EXPECT_EQ(rows.at(51).name, "Voicemate2");
  EXPECT_EQ(rows.at(65).name, "Voicemate2");
  for (std::uint32_t id : {220u, 289u, 291u, 304u}) EXPECT_EQ(rows.at(id).name, "Generic MPF NFC BBT ECC");
  EXPECT_EQ(rows.at(278).name, "Skip With 3 ByteECC");
}

TEST(RegistryTable, EveryRegisteredSchemeMatchesItsRow) {
  const auto rows = ReadTable();
  std::set<std::uint32_t> seen;
  for (const Registered& r : ReadRegistry()) {
    SCOPED_TRACE(testing::Message() << "id " << r.id << " \"" << r.name << "\"");
    EXPECT_TRUE(seen.insert(r.id).second) << "registered twice";
    EXPECT_TRUE(r.ctor);
    const auto it = rows.find(r.id);
    if (it == rows.end()) {
      ADD_FAILURE() << "registered but not in the table";
      continue;
    }
    EXPECT_EQ(r.name, it->second.name);
    EXPECT_FALSE(it->second.file.empty()) << "fill in the row's file name text: " << r.file;
    if (!it->second.file.empty()) {
      EXPECT_EQ(r.file, it->second.file);
    }
    EXPECT_EQ(r.file.rfind("..\\", 0), 0u);
  }
  std::ostringstream missing;
  std::size_t n = 0;
  for (const auto& [id, row] : rows)
    if (!seen.count(id)) missing << (n++ ? ", " : "") << id;
  std::cout << "registered: " << seen.size() << " of " << rows.size() << " schemes";
  if (n != 0) std::cout << "; not yet registered: " << missing.str();
  std::cout << "\n";
  // Every row of the table is a built scheme.
  EXPECT_EQ(n, 0u) << "not registered: " << missing.str();
  EXPECT_EQ(rows.size(), 169u);
}

// The bad-block-table schemes: each registered once, with its row's display name and file name
// text (several share a display name), the file text naming the scheme's source file.
TEST(RegistryTable, TheTableSchemesAreRegisteredOnceEach) {
  struct Expect {
    std::uint32_t id;
    const char* name;
    const char* file;
  };
  const Expect table_schemes[] = {
      {39, "Skip PalmOne", "..\\BBMgr_Skip_PalmOne"},
      {51, "Voicemate2", "..\\BBMgr_Voicemate2"},
      {53, "Techsonic Mode4 style", "..\\BBMgr_MODE4"},
      {65, "Voicemate2", "..\\BBMgr_Voicemate2_1_27"},
      {72, "Techsonic Mode5 style", "..\\BBMgr_MODE5"},
      {75, "BBM ZIMG", "..\\BBMgr_BBM_ZIMG"},
      {117, "L5000 Multiple Partition style", "..\\BBMgr_L5000_MPF_BBT"},
      {152, "BBM ICERA", "..\\BBMgr_ICERA"},
      {156, "Mixed style Multiple Partition", "..\\BBMgr_MixedStyleMPF"},
      {160, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT"},
      {173, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT"},
      {183, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table"},
      {184, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot"},
      {220, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
      {227, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT"},
      {234, "MPF MECC", "..\\BBMgr_MPF_MECC"},
      {237, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS"},
      {240, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC"},
      {244, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF"},
      {249, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF_BCH4"},
      {252, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT"},
      {270, "Generic MPF IMX27 BBT", "..\\BBMgr_GMPF_NFC_IMX27_BBT"},
      {272, "Skip SG BBT MPF V2", "..\\BBMgr_Skip_SG_BBT_MPF_V2"},
      {281, "Generic MPF NFC IMX28 BBT", "..\\BBMgr_GMPF_NFC_IMX28_BBT"},
      {284, "MPF - Davinci", "..\\BBMgr_MPF_DaVinci"},
      {289, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
      {291, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_MPC8313_ECC_BBT"},
      {300, "BBM GXO", "..\\BBMgr_BBM_GXO"},
      {303, "Skip SG BBT MPF V2 2PBBT", "..\\BBMgr_Skip_SG_BBT_MPF_V2_2PBBT"},
      {304, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
      {308, "SONY Multiple Partition style", "..\\BBMgr_SONY_MPF_BBT2"},
      {309, "Skip SG BBT MPF BCH4", "..\\BBMgr_Skip_SG_BBT_MPF_BCH4"},
  };
  ASSERT_EQ(std::size(table_schemes), 32u);
  const auto rows = ReadTable();
  const std::vector<Registered> registered = ReadRegistry();
  for (const Expect& e : table_schemes) {
    SCOPED_TRACE(testing::Message() << "id " << e.id);
    ASSERT_TRUE(rows.count(e.id));
    EXPECT_EQ(rows.at(e.id).name, e.name);
    EXPECT_EQ(rows.at(e.id).file, e.file);
    EXPECT_EQ(RegistrationsOf(registered, e.id, e.name, e.file), 1u);
  }
}

// The flash-file-system and translation-layer schemes: each row as the table holds it, each
// registered one once with its row's display name and file name text; the rows not registered
// yet are named. (213 and 214 share a display name; the HiFFS tests find them apart by id.)
TEST(RegistryTable, TheFileSystemSchemesAreRegisteredOnceEach) {
  const auto rows = ReadTable();
  const std::vector<Registered> registered = ReadRegistry();
  std::ostringstream missing;
  std::size_t found = 0, absent = 0;
  for (const fssweep::RegistryRow& e : fssweep::kRegistryRows) {
    SCOPED_TRACE(testing::Message() << "id " << e.id);
    ASSERT_TRUE(rows.count(e.id));
    EXPECT_EQ(rows.at(e.id).name, e.name);
    EXPECT_EQ(rows.at(e.id).file, e.file);
    const std::size_t n = RegistrationsOf(registered, e.id, e.name, e.file);
    EXPECT_LE(n, 1u);
    if (n == 0) missing << (absent++ ? ", " : "") << e.id;
    found += n;
  }
  std::cout << "file-system and translation-layer schemes registered: " << found << " of "
            << std::size(fssweep::kRegistryRows);
  if (absent != 0) std::cout << "; not yet registered: " << missing.str();
  std::cout << "\n";
  EXPECT_EQ(absent, 0u) << "not registered: " << missing.str();
}

TEST(RegistryTable, BaseSchemesAreRegistered) {
  std::set<std::uint32_t> ids;
  for (const Registered& r : ReadRegistry()) ids.insert(r.id);
  for (std::uint32_t id : {0u, 1u, 6u}) EXPECT_TRUE(ids.count(id)) << id;
}

// Every registered scheme, built as StdNand builds it with no scheme keys set: a build either
// succeeds and the scheme takes a power-up and a translation, or raises; either way the
// scheme's pool buffers all come back when it is destroyed.
TEST(RegisteredSchemes, EachBuildsOrRefusesAndGivesItsPoolBuffersBack) {
  std::size_t built = 0, largest = 0;
  std::uint32_t largest_id = 0;
  std::ostringstream refused;
  for (const Registered& r : ReadRegistry()) {
    SCOPED_TRACE(testing::Message() << "id " << r.id << " \"" << r.name << "\"");
    bench::SchemeBench b;
    const std::uint32_t base = LM_Phapi::pKQCurPtrNum;
    if (b.Build(r.id)) {
      ++built;
      const auto bytes = static_cast<std::size_t>(LM_Phapi::pKqElements[LM_Phapi::pKQCurPtrNum] -
                                                  LM_Phapi::pKqElements[base]);
      if (bytes > largest) {
        largest = bytes;
        largest_id = r.id;
      }
      b.PowerUp({});
      b.Translate(0);
    } else {
      refused << "  " << r.id << ": " << b.ErrorCode() << " " << b.ErrorMessage() << "\n";
    }
    b.Destroy();
    EXPECT_EQ(LM_Phapi::pKQCurPtrNum, base);
  }
  std::cout << "built " << built << " schemes with no scheme keys; largest pool share " << largest
            << " bytes (id " << largest_id << ")\n";
  if (!refused.str().empty()) std::cout << "refused without their keys:\n" << refused.str();
}

}  // namespace
