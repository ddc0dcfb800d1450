// Manifest bodies written by the kr5100-otap tool read back by the firmware,
// unreadable bodies, and the patch lists built from a manifest and the
// received files it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "otap/manifest.h"
#include "otap/otap_files.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using ManifestBytes = kr_otap_file::Bytes;

constexpr const char* kManifestPath = "ru/t/00000042.dat";

class ManifestTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    otap_test::StartLog(0);
  }
  static void WriteManifest(const ManifestBytes& body, uint8_t type = 2) {
    otap_test::WriteFile(kManifestPath, kr_otap_file::Wrap(0x42, type, {}, body));
  }
  // The body read back on FS_CLIENT after the header (null: unreadable).
  static OtapManifest* Read(const ManifestBytes& body) {
    WriteManifest(body);
    OtapManifest* m = nullptr;
    RunOnTask(TASK_FS_CLIENT, [&m] {
      FsFile* f = nullptr;
      ASSERT_EQ(fs_Open(&f, kManifestPath), FS_OK);
      OtapFileHeader* h = otap_CheckFileHeader(f);
      ASSERT_NE(h, nullptr);
      otap_FreeFileHeader(h);
      m = otap_ManifestRead(f);
      fs_Close(&f);
    });
    return m;
  }
  // Path, committed flag and payload length of each entry of the list.
  struct Row {
    std::string path;
    uint8_t committed;
    uint32_t length;
    bool operator==(const Row&) const = default;
  };
  static bool Build(uint32_t type, uint8_t variant, std::vector<Row>* rows) {
    bool built = false;
    RunOnTask(TASK_FS_CLIENT, [type, variant, rows, &built] {
      PatchList* list = patch_list_build(kManifestPath, type, variant);
      built = list != nullptr;
      for (PatchListEntry* e = otap_PatchListNext(list, nullptr); e != nullptr; e = otap_PatchListNext(list, nullptr)) {
        EXPECT_EQ(e->payload_offset, OTAP_HEADER_FIXED);
        rows->push_back({e->path, e->committed, e->payload_length});
      }
      if (list != nullptr) {
        EXPECT_EQ(otap_PatchListCount(list), rows->size());
      }
      otap_PatchListFree(list);
    });
    return built;
  }
};

TEST_F(ManifestTest, ToolBodyReadsBack) {
  kr_otap_file::ManifestContents plan;
  plan.versions.push_back({"APP", 1, 2, 3, 45, 7});
  plan.files.push_back({0x10, {}});
  EXPECT_EQ(kr_otap_file::ManifestBody(plan), (ManifestBytes{0x00, 0x01, 0x01, 0x03, 'A', 'P', 'P', 0x01, 0x02, 0x03, 0x00,
                                                     0x2D, 0x07, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00}));

  std::string out, error;
  const std::string path = ::testing::TempDir() + "otap_manifest_tool";
  ASSERT_EQ(kr_otap_file::Run({"manifest", "--sufi", "42", "--hw", "KR:5:9:3", "--version", "APP:1.2.3.45:7",
                               "--file", "10", "--file", "ABCDEF01:3,4", path},
                              &out, &error),
            0)
      << error;
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } bad[] = {
      {{"manifest", path}, "manifest needs --sufi"},
      {{"manifest", "--sufi", "42"}, "manifest needs <out>"},
      {{"manifest", "--sufi", "42", "--hw", "KR:5:9", path}, "--hw needs <name>:<min>:<max>:<id>"},
      {{"manifest", "--sufi", "42", "--hw", "KR:5:9:256", path}, "--hw needs <name>:<min>:<max>:<id>"},
      {{"manifest", "--sufi", "42", "--version", "APP:1.2.3:7", path},
       "--version needs <name>:<maj>.<min>.<patch>.<build>:<id>"},
      {{"manifest", "--sufi", "42", "--version", "APP:1.2.3.65536:7", path},
       "--version needs <name>:<maj>.<min>.<patch>.<build>:<id>"},
      {{"manifest", "--sufi", "42", "--file", "10:", path}, "--file needs <sufi hex>[:<variant>,...]"},
      {{"manifest", "--sufi", "42", "--file", "10:1,,2", path}, "--file needs <sufi hex>[:<variant>,...]"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(kr_otap_file::Run(b.args, &out, &error), 2) << b.reason;
    EXPECT_EQ(error, b.reason);
  }

  ManifestBytes file;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) file.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  otap_test::WriteFile(kManifestPath, file);
  OtapManifest* m = nullptr;
  RunOnTask(TASK_FS_CLIENT, [&m] {
    FsFile* f = nullptr;
    ASSERT_EQ(fs_Open(&f, kManifestPath), FS_OK);
    OtapFileHeader* h = otap_CheckFileHeader(f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(otap_FileHeaderType(h), 2u);
    otap_FreeFileHeader(h);
    m = otap_ManifestRead(f);
    fs_Close(&f);
  });
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(otap_ManifestRecordCount(m), 2);
  ManifestRecord* records[2];
  ASSERT_EQ(otap_ManifestRecords(m, records), 2);
  ManifestHardwareRecord hw{};
  ManifestVersionRecord ver{};
  ASSERT_TRUE(otap_ManifestGetHardwareRecord(records[0], &hw));
  EXPECT_STREQ(hw.text, "KR");
  EXPECT_EQ(hw.minimum, 5u);
  EXPECT_EQ(hw.maximum, 9u);
  EXPECT_EQ(hw.identity_id, 3);
  EXPECT_FALSE(otap_ManifestGetVersionRecord(records[0], &ver));
  EXPECT_EQ(ver.text, nullptr);
  ASSERT_TRUE(otap_ManifestGetVersionRecord(records[1], &ver));
  EXPECT_STREQ(ver.text, "APP");
  EXPECT_EQ(ver.major, 1);
  EXPECT_EQ(ver.minor, 2);
  EXPECT_EQ(ver.patch, 3);
  EXPECT_EQ(ver.build, 45);
  EXPECT_EQ(ver.identity_id, 7);

  ASSERT_EQ(otap_ManifestFileCount(m), 2);
  uint32_t sufis[2];
  ASSERT_EQ(otap_ManifestSufis(m, sufis), 2);
  EXPECT_EQ(sufis[0], 0x10u);
  EXPECT_EQ(sufis[1], 0xABCDEF01u);
  EXPECT_EQ(otap_ManifestSufiAt(m, 1), 0xABCDEF01u);
  EXPECT_EQ(otap_ManifestSufiAt(m, 2), OTAP_NO_SUFI);
  uint8_t variants[2] = {};
  EXPECT_EQ(otap_ManifestVariantCount(m, 0xABCDEF01), 2);
  EXPECT_EQ(otap_ManifestVariants(m, 0xABCDEF01, variants), 2);
  EXPECT_EQ(variants[1], 4);
  EXPECT_EQ(otap_ManifestVariantCount(m, 0x99), 0);
  // No variant bytes: every variant; with bytes: only those listed.
  EXPECT_TRUE(otap_ManifestSufiAppliesTo(m, 0x10, 200));
  EXPECT_TRUE(otap_ManifestSufiAppliesTo(m, 0xABCDEF01, 3));
  EXPECT_FALSE(otap_ManifestSufiAppliesTo(m, 0xABCDEF01, 5));
  EXPECT_FALSE(otap_ManifestSufiAppliesTo(m, 0x99, 3));
  otap_ManifestFree(m);
}

TEST_F(ManifestTest, UnreadableBodies) {
  const struct {
    const char* what;
    ManifestBytes body;
  } cases[] = {
      {"no body", {}},
      {"body version 1", {0x01, 0x00, 0x00}},
      {"record type 2", {0x00, 0x01, 0x02, 0x01, 'A', 0, 0, 0, 0, 0, 0}},
      {"text longer than the file", {0x00, 0x01, 0x01, 0xFF, 'A', 'B'}},
      {"record short by one byte", {0x00, 0x01, 0x01, 0x01, 'A', 1, 2, 3, 0, 45, 0x00}},
      {"more records than the file holds", {0x00, 0x02, 0x01, 0x00, 1, 2, 3, 0, 45, 7}},
      {"no SUFI count", {0x00, 0x00}},
      {"SUFI count beyond the file", {0x00, 0x00, 0x02, 0, 0, 0, 1, 0}},
      {"variants beyond the file", {0x00, 0x00, 0x01, 0, 0, 0, 1, 0x03, 1, 2}},
  };
  for (const auto& c : cases) {
    OtapManifest* m = Read(c.body);
    EXPECT_EQ(m, nullptr) << c.what;
    if (m != nullptr) otap_ManifestFree(m);
  }
  // Trailing bytes after the entries are not read.
  OtapManifest* m = Read({0x00, 0x00, 0x01, 0, 0, 0, 1, 0x00, 0xEE, 0xEE});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(otap_ManifestSufiAt(m, 0), 1u);
  otap_ManifestFree(m);
}

TEST_F(ManifestTest, PatchLists) {
  auto manifest = [](std::vector<kr_otap_file::ManifestFile> files) {
    kr_otap_file::ManifestContents plan;
    plan.files = std::move(files);
    WriteManifest(kr_otap_file::ManifestBody(plan));
  };
  otap_test::WriteFile("ru/t/00000001.dat", kr_otap_file::Wrap(1, 1, {}, ManifestBytes(5, 1)));  // database, variant 3
  otap_test::WriteFile("ru/t/00000002.dat", kr_otap_file::Wrap(2, 0, {}, ManifestBytes(6, 2)));  // software
  otap_test::WriteFile("ru/c/00000003.dat", kr_otap_file::Wrap(3, 1, {}, ManifestBytes(7, 3)));  // committed only
  otap_test::WriteFile("ru/t/00000004.dat", kr_otap_file::Wrap(4, 1, {}, ManifestBytes(8, 4)));  // variant 9 only
  otap_test::WriteFile("ru/t/00000005.dat", kr_otap_file::Wrap(5, 2, {}, ManifestBytes(2, 0)));  // a manifest
  manifest({{1, {3}}, {2, {}}, {3, {}}, {4, {9}}});

  std::vector<Row> rows;
  ASSERT_TRUE(Build(1, 3, &rows));
  EXPECT_EQ(rows, (std::vector<Row>{{"ru/t/00000001.dat", 0, 5}, {"ru/c/00000003.dat", 1, 7}}));
  rows.clear();
  ASSERT_TRUE(Build(OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT, &rows));
  EXPECT_EQ(rows, (std::vector<Row>{{"ru/t/00000001.dat", 0, 5},
                                    {"ru/t/00000002.dat", 0, 6},
                                    {"ru/c/00000003.dat", 1, 7},
                                    {"ru/t/00000004.dat", 0, 8}}));

  // The cursor: an index hands out that entry and moves the cursor after it.
  RunOnTask(TASK_FS_CLIENT, [] {
    PatchList* list = patch_list_build(kManifestPath, OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT);
    ASSERT_NE(list, nullptr);
    const uint32_t zero = 0, four = 4;
    EXPECT_STREQ(otap_PatchListNext(list, &zero)->path, "ru/t/00000001.dat");
    EXPECT_STREQ(otap_PatchListNext(list, nullptr)->path, "ru/t/00000002.dat");
    EXPECT_EQ(otap_PatchListNext(list, &four), nullptr);
    otap_PatchListFree(list);
  });

  // A missing file fails the build even when its type would be filtered out;
  // so does a listed manifest. A filtered file does not.
  manifest({{2, {}}, {6, {}}});
  rows.clear();
  EXPECT_FALSE(Build(1, OTAP_ANY_VARIANT, &rows));
  EXPECT_EQ(otap_test::LogTexts().back(), "PatchList: Couldn't add ru/c/00000006.dat to patch list");
  manifest({{5, {}}});
  EXPECT_FALSE(Build(OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT, &rows));
  manifest({{2, {}}, {4, {9}}});
  rows.clear();
  ASSERT_TRUE(Build(1, 3, &rows));
  EXPECT_TRUE(rows.empty());
  const std::vector<std::string> log = otap_test::LogTexts();
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{"PatchList: Reading ru/t/00000042.dat for sufis",
                                      "PatchList: checking SUFI 00000002 for network ID 3",
                                      "PatchList: Adding ru/t/00000002.dat to patch list",
                                      "PatchList: checking SUFI 00000004 for network ID 3"}));

  // A manifest file of another type, and an unreadable body: no list.
  WriteManifest({0x00, 0x00, 0x00}, 1);
  EXPECT_FALSE(Build(OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT, &rows));
  WriteManifest({0x00, 0x01, 0x05});
  EXPECT_FALSE(Build(OTAP_ANY_FILE_TYPE, OTAP_ANY_VARIANT, &rows));
}

}  // namespace
