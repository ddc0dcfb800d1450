// Manifest verification against the boot information entries of the radio
// and the files the manifest lists: the answer and the event-log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/identity.h"
#include "core/port_channel.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "cp/core/boot_identity.h"
#include "otap/manifest_verify.h"
#include "platform/board/factory_image.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using kr_otap_file::ManifestContents;

class ManifestVerifyTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    otap_test::StartLog(0);
    cp_NodeTableTestReset();
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
    sys_PlatformEntrySet(1, 0x41, "ABC_12", "APP_1.02.03.0045");
    sys_PlatformEntrySet(2, 0x42, "ABC", "APP_1.02.03.0045x");
    sys_PlatformEntrySet(3, 0x43, "ABCD_12", "OTHER_1.00.00.0000");
    sys_PlatformEntrySet(4, 0x44, "", "");
    // 31 characters: the first 31 of the text a 19-letter name with 1.2.3.45 builds.
    sys_PlatformEntrySet(0, 0x45, "X_1", (std::string(19, 'A') + "_1.02.03.004").c_str());
  }
  // Writes the manifest 0x42 and verifies it: the answer and the log lines
  // it wrote.
  static uint8_t Verify(const ManifestContents& plan, uint8_t check_files, std::vector<std::string>* lines) {
    otap_test::WriteFile("ru/t/00000042.dat", kr_otap_file::Wrap(0x42, 2, {}, kr_otap_file::ManifestBody(plan)));
    const size_t mark = otap_test::LogTexts().size();
    uint8_t result = 0xFF;
    RunOnTask(TASK_FS_CLIENT, [&result, check_files] { result = otap_VerifyManifest(0x42, check_files); });
    const std::vector<std::string> all = otap_test::LogTexts();
    lines->assign(all.begin() + static_cast<long>(mark), all.end());
    return result;
  }
  static uint8_t OnFsClientUsable() {
    uint8_t usable = 0xFF;
    RunOnTask(TASK_FS_CLIENT, [&usable] { usable = otap_ManifestUsable(0x42); });
    return usable;
  }
};

TEST_F(ManifestVerifyTest, Checks) {
  const std::string failed = "Verify: Manifest Checks Failed!";
  const std::string hwid = "Verify: HWID Check Failed";
  const std::string version = "Verify: File Version Check Failed";
  const struct {
    const char* what;
    ManifestContents plan;
    uint8_t result;
    std::vector<std::string> lines;
  } cases[] = {
      {"hardware ABC 10..12 against ABC_12", {{{"ABC", 10, 12, 0x41}}, {}, {}}, 0, {}},
      {"hardware against ABC", {{{"ABC", 10, 12, 0x42}}, {}, {}}, 2, {"Verify: strlen was too big 3 (3)", hwid, failed}},
      {"hardware against ABCD_12", {{{"ABC", 10, 12, 0x43}}, {}, {}}, 2,
       {"Verify: Couldn't find '_' in D_12", hwid, failed}},
      {"hardware other name", {{{"ABD", 10, 12, 0x41}}, {}, {}}, 2,
       {"Verify: HWID Comparison Failed ABD (ABC_12)", hwid, failed}},
      {"hardware number above the range", {{{"ABC", 10, 11, 0x41}}, {}, {}}, 2,
       {"Verify: Version check failed", hwid, failed}},
      {"hardware number below the range", {{{"ABC", 13, 99, 0x41}}, {}, {}}, 2,
       {"Verify: Version check failed", hwid, failed}},
      {"hardware entry missing", {{{"ABC", 10, 12, 0x50}}, {}, {}}, 2, {hwid, failed}},
      {"hardware entry with an empty text", {{{"ABC", 10, 12, 0x44}}, {}, {}}, 2, {hwid, failed}},
      {"version APP 1.2.3.45", {{}, {{"APP", 1, 2, 3, 45, 0x41}}, {}}, 0, {}},
      {"version build 46", {{}, {{"APP", 1, 2, 3, 46, 0x41}}, {}}, 2, {version, failed}},
      {"version against a longer text", {{}, {{"APP", 1, 2, 3, 45, 0x42}}, {}}, 2, {version, failed}},
      {"version entry missing", {{}, {{"APP", 9, 9, 9, 9, 0x50}}, {}}, 0, {}},
      {"version name not the radio's", {{}, {{"APP", 9, 9, 9, 9, 0x43}}, {}}, 0, {}},
      {"version text too long to build", {{}, {{std::string(19, 'A'), 1, 2, 3, 45, 0x45}}, {}}, 2, {version, failed}},
      {"both kinds, the second failing",
       {{{"ABC", 10, 12, 0x41}}, {{"APP", 1, 2, 3, 44, 0x41}}, {}}, 2, {version, failed}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(Verify(c.plan, 0, &lines), c.result) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// The factory radio's own texts: the hardware id "TKR5100UA1SB1_1" and the
// instance text the factory version gives, "Qinstance_KR5100_1.00.00.0001",
// as the boot information's entry of this unit carries them.
TEST_F(ManifestVerifyTest, FactoryTexts) {
  sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  sys_IdentitySet("Q", FACTORY_VERSION);
  ASSERT_STREQ(sys_InstanceName(), "Qinstance_KR5100_1.00.00.0001");
  sys_PlatformEntrySet(1, 0x41, sys_PlatformName(), sys_InstanceName());
  const std::string failed = "Verify: Manifest Checks Failed!";
  const std::string hwid = "Verify: HWID Check Failed";
  const std::string version = "Verify: File Version Check Failed";
  const struct {
    const char* what;
    ManifestContents plan;
    uint8_t result;
    std::vector<std::string> lines;
  } cases[] = {
      {"hardware number 1 in 1..1", {{{"TKR5100UA1SB1", 1, 1, 0x41}}, {}, {}}, 0, {}},
      {"hardware number 1 in 0..9", {{{"TKR5100UA1SB1", 0, 9, 0x41}}, {}, {}}, 0, {}},
      {"hardware number 1 not in 2..9", {{{"TKR5100UA1SB1", 2, 9, 0x41}}, {}, {}}, 2,
       {"Verify: Version check failed", hwid, failed}},
      {"hardware name the whole text", {{{"TKR5100UA1SB1_1", 1, 1, 0x41}}, {}, {}}, 2,
       {"Verify: strlen was too big 15 (15)", hwid, failed}},
      {"hardware name one letter short", {{{"TKR5100UA1SB", 1, 1, 0x41}}, {}, {}}, 2,
       {"Verify: Couldn't find '_' in 1_1", hwid, failed}},
      {"hardware of another band", {{{"TKR5100SA1SB1", 1, 1, 0x41}}, {}, {}}, 2,
       {"Verify: HWID Comparison Failed TKR5100SA1SB1 (TKR5100UA1SB1_1)", hwid, failed}},
      {"version 1.0.0.1", {{}, {{"Qinstance_KR5100", 1, 0, 0, 1, 0x41}}, {}}, 0, {}},
      {"version 1.0.0.2", {{}, {{"Qinstance_KR5100", 1, 0, 0, 2, 0x41}}, {}}, 2, {version, failed}},
      {"version of another name", {{}, {{"KR5100", 9, 9, 9, 9, 0x41}}, {}}, 0, {}},
      {"one passing check of each kind",
       {{{"TKR5100UA1SB1", 1, 1, 0x41}}, {{"Qinstance_KR5100", 1, 0, 0, 1, 0x41}}, {}}, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(Verify(c.plan, 0, &lines), c.result) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(ManifestVerifyTest, FilesAndUnreadableManifests) {
  const uint8_t own = static_cast<uint8_t>(io_GetPlatformVariant());
  otap_test::WriteFile("ru/t/00000010.dat", kr_otap_file::Wrap(0x10, 0, {}, {1}));
  otap_test::WriteFile("ru/c/00000011.dat", kr_otap_file::Wrap(0x11, 1, {}, {1}));
  const struct {
    const char* what;
    std::vector<kr_otap_file::ManifestFile> files;
    uint8_t with_files, without_files;
  } cases[] = {
      {"no files", {}, 1, 0},
      {"received and committed files", {{0x10, {}}, {0x11, {own}}}, 0, 0},
      {"a file missing", {{0x10, {}}, {0x12, {}}}, 1, 0},
      {"this variant and another", {{0x10, {own, static_cast<uint8_t>(own + 1)}}}, 2, 0},
      {"another variant only", {{0x11, {static_cast<uint8_t>(own + 1)}}}, 2, 0},
  };
  for (const auto& c : cases) {
    ManifestContents plan;
    plan.files = c.files;
    std::vector<std::string> lines;
    EXPECT_EQ(Verify(plan, 1, &lines), c.with_files) << c.what;
    EXPECT_EQ(Verify(plan, 0, &lines), c.without_files) << c.what;
  }
  ManifestContents fits;
  fits.files = {{0x10, {}}};
  otap_test::WriteFile("ru/t/00000042.dat", kr_otap_file::Wrap(0x42, 2, {}, kr_otap_file::ManifestBody(fits)));
  EXPECT_EQ(OnFsClientUsable(), 1);
  // Not a manifest, no body, an unreadable body, no file at all: 1.
  for (const auto& file : {kr_otap_file::Wrap(0x42, 0, {}, kr_otap_file::ManifestBody(fits)),
                           kr_otap_file::Wrap(0x42, 2, {}, {}), kr_otap_file::Wrap(0x42, 2, {}, {0x00, 0x01, 0x07})}) {
    otap_test::WriteFile("ru/t/00000042.dat", file);
    uint8_t result = 0;
    RunOnTask(TASK_FS_CLIENT, [&result] { result = otap_VerifyManifest(0x42, 0); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(OnFsClientUsable(), 0);
  }
  uint8_t result = 0;
  RunOnTask(TASK_FS_CLIENT, [&result] { result = otap_VerifyManifest(0x77, 1); });
  EXPECT_EQ(result, 1);
}

}  // namespace
