// The update scheduler on a booted radio: manifests and their files placed
// in the volume, the tasks it runs in order (erase, apply, commit, copy,
// check) on the real flash steps and appliers, the task file across
// restarts, failures and the machine's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "otap/otap_files.h"
#include "otap/update_scheduler_test_hooks.h"
#include "otap/update_scheduler.h"
#include "otap/update_targets.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using SchBytes = std::vector<uint8_t>;

constexpr uint32_t kManifest = 0x42;
constexpr uint32_t kSoftware = 0x10;  // for target 1
constexpr uint32_t kOther = 0x11;     // a file of type 1
constexpr uint32_t kSchedRegion8 = 0x360000;

std::vector<uint32_t> g_notified;
void Notified(uint32_t value) { g_notified.push_back(value); }

std::string ReceivedPath(uint32_t sufi) {
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(sufi, path, sizeof path);
  return path;
}

class SchedulerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    otap_test::StartLog(0);
    g_notified.clear();
  }
  // A checkable image in target 2's first copy (what task 4 copies); the
  // boot's DSP load reads there, so no restart follows.
  static void PokeTarget2() {
    const SchBytes image2 = kr_otap_file::TargetImage(2, 4096, 3);
    board_NorPoke(kSchedRegion8, image2.data(), static_cast<uint32_t>(image2.size()));
  }
  static void PutManifest(const std::vector<uint32_t>& files, uint32_t sufi = kManifest) {
    kr_otap_file::ManifestContents c;
    for (uint32_t f : files) c.files.push_back({f, {}});
    otap_test::WriteFile(ReceivedPath(sufi).c_str(), kr_otap_file::Wrap(sufi, 2, {}, kr_otap_file::ManifestBody(c)));
  }
  static void PutSoftware(uint32_t sufi, uint8_t method = 0) {
    SchBytes payload = kr_otap_file::MethodRecord(method, 1, 0);
    const SchBytes image = kr_otap_file::TargetImage(1, 4096, 7);
    payload.insert(payload.end(), image.begin(), image.end());
    otap_test::WriteFile(ReceivedPath(sufi).c_str(), kr_otap_file::Wrap(sufi, 0, {}, payload));
  }
  static void Start() { RunOnTask(TASK_FS_CLIENT, [] { otap_SchedStart(Notified); }); }
  static uint8_t Notify(uint8_t is_manifest, uint32_t sufi) {
    uint8_t r = 0;
    RunOnTask(TASK_FS_CLIENT, [&] { r = otap_SchedNotify(is_manifest, sufi); });
    return r;
  }
  // The tasks started since the log position, in order.
  static std::vector<int> TasksSince(size_t from) {
    std::vector<int> tasks;
    const auto lines = otap_test::LogTexts();
    for (size_t i = from; i < lines.size(); i++) {
      unsigned sufi = 0;
      int task = 0;
      const std::string& l = lines[i];
      const bool start = l.size() > 6 && l.compare(l.size() - 6, 6, " Start") == 0;
      if (start && std::sscanf(l.c_str(), "Sched: SUFI %8X{T%d}", &sufi, &task) == 2) tasks.push_back(task);
    }
    return tasks;
  }
  static bool Idle() {
    const auto lines = otap_test::LogTexts();
    return !lines.empty() && lines.back().rfind("Sched: Idle", 0) == 0;
  }
};

TEST_F(SchedulerTest, FilesArrivingOneByOnePrepareTheManifest) {
  PokeTarget2();
  PutManifest({kSoftware, kOther});
  PutSoftware(kSoftware);
  Start();
  EXPECT_EQ(Notify(1, kManifest), 1u);
  ASSERT_EQ(tk::RunUntil([] { return Idle() && TasksSince(0).size() >= 3; }, 300'000), KERN_RUN_CONDITION);
  // Applied and committed, but no copy or check before every file is there.
  EXPECT_EQ(TasksSince(0), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(g_notified.empty());
  EXPECT_FALSE(fs_Exists(ReceivedPath(kSoftware).c_str()));
  EXPECT_TRUE(fs_Exists("ru/c/00000010.dat"));
  EXPECT_EQ(otap_SchedState(kManifest), OTAP_SCHED_NOT_READY);
  EXPECT_EQ(otap_SchedHasFile(kOther), 1u);
  EXPECT_EQ(otap_SchedHasFile(0x99), 0u);

  otap_test::WriteFile(ReceivedPath(kOther).c_str(), kr_otap_file::Wrap(kOther, 1, {}, SchBytes(40, 1)));
  const size_t from = otap_test::LogTexts().size();
  EXPECT_EQ(Notify(0, kOther), 0u);
  ASSERT_EQ(tk::RunUntil([] { return !g_notified.empty(); }, 300'000), KERN_RUN_CONDITION);
  tk::RunFor(1'000);
  EXPECT_EQ(TasksSince(from), (std::vector<int>{4, 8, 7}));
  EXPECT_EQ(g_notified, (std::vector<uint32_t>{0}));
  EXPECT_EQ(otap_SchedState(kManifest), OTAP_SCHED_READY);
  const SchedContext c = otap_SchedContext();
  EXPECT_EQ(c.task, OTAP_SCHED_NO_TASK);
  EXPECT_EQ((std::vector<uint32_t>{c.targets[0], c.targets[1], c.targets[2]}), (std::vector<uint32_t>{1, 5, 5}));
  // The task file holds the context.
  EXPECT_EQ(otap_test::StoredWord("ru/u/task", 0), kManifest);
  EXPECT_EQ(otap_test::StoredWord("ru/u/task", 4), OTAP_SCHED_NO_TASK);
  EXPECT_EQ(otap_test::StoredWord("ru/u/task", 16), 5u);
}

TEST_F(SchedulerTest, TaskFileRestartsTheRecordedTaskOrGivesTheDefaults) {
  otap_test::WriteFile("ru/u/task", SchBytes(23, 0));
  Start();
  SchedContext c = otap_SchedContext();
  EXPECT_EQ(c.manifest, OTAP_NO_SUFI);
  EXPECT_EQ(c.task, OTAP_SCHED_NO_TASK);
  EXPECT_EQ(c.argument, OTAP_NO_SUFI);
  EXPECT_EQ(otap_SchedState(kManifest), OTAP_SCHED_NOT_CURRENT);

  // After a restart in task 7 (check target 1) the task runs again.
  PutManifest({kSoftware});
  const SchBytes image1 = kr_otap_file::TargetImage(1, 4096, 7);
  board_SpiFlashPoke(otap_TargetCopyBase(1, 1), image1.data(), static_cast<uint32_t>(image1.size()));
  otap_test::WriteFile("ru/c/00000010.dat", kr_otap_file::Wrap(kSoftware, 0, {}, kr_otap_file::MethodRecord(0, 1, 0)));
  otap_test::WriteFile("ru/u/task", {0, 0, 0, 0x42, 0, 0, 0, 7, 0, 0, 0, 0x42, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5});
  otap_test::PowerCutAndBoot();
  otap_test::StartLog(0);
  Start();
  ASSERT_EQ(tk::RunUntil([] { return !g_notified.empty(); }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(TasksSince(0), (std::vector<int>{7}));
  EXPECT_EQ(g_notified, (std::vector<uint32_t>{0}));
}

TEST_F(SchedulerTest, FailedTaskIsRecordedWithItsArgument) {
  PutManifest({kSoftware});
  PutSoftware(kSoftware, 1);  // "compressed", but not a zlib stream
  Start();
  Notify(1, kManifest);
  ASSERT_EQ(tk::RunUntil([] { return !g_notified.empty(); }, 300'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_notified, (std::vector<uint32_t>{1}));
  const SchedContext c = otap_SchedContext();
  EXPECT_EQ(c.task, OTAP_SCHED_NO_TASK);
  EXPECT_EQ(c.argument, kSoftware);
  EXPECT_EQ(otap_SchedState(kManifest), OTAP_SCHED_FAILED);
  bool failed_line = false;
  for (const std::string& l : otap_test::LogTexts()) failed_line = failed_line || l == "Sched: SUFI 00000010{T2} Failed";
  EXPECT_TRUE(failed_line);
}

TEST_F(SchedulerTest, SecondManifestWhileBusyIsTakenUpAtTheNextChoice) {
  // The second manifest is listed by the first, so taking up the first
  // keeps its file.
  PutManifest({kSoftware, 0x43});
  PutSoftware(kSoftware);
  PutManifest({kOther}, 0x43);
  Start();
  // Offered while the first one's context is being written: only recorded.
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_EQ(otap_SchedNotify(1, kManifest), 1u);
    EXPECT_EQ(otap_SchedNotify(1, 0x43), 1u);
    EXPECT_EQ(otap_SchedState(0x43), OTAP_SCHED_NOT_READY);
    EXPECT_EQ(otap_SchedContext().manifest, kManifest);
  });
  ASSERT_EQ(tk::RunUntil([] { return otap_SchedContext().manifest == 0x43; }, 300'000), KERN_RUN_CONDITION);
  tk::RunFor(100);
  EXPECT_EQ(TasksSince(0), (std::vector<int>{})) << "0x43 waits for its file";
  EXPECT_FALSE(fs_Exists(ReceivedPath(kSoftware).c_str())) << "the files of the old manifest are deleted";
}

TEST_F(SchedulerTest, FatalCellsStopTheRadio) {
  Start();
  const struct {
    uint32_t state;
    std::vector<uint32_t> events;
  } fatal[] = {{0, {3, 4, 5}}, {1, {0, 1, 2, 3}}, {2, {0, 4, 5}}, {3, {4}}, {4, {2, 3}}};
  for (const auto& f : fatal) {
    for (uint32_t e : f.events) {
      SCOPED_TRACE(std::to_string(f.state) + "/" + std::to_string(e));
      EXPECT_FATAL(otap_SchedTestDispatch(f.state, e), f.state, e);
    }
  }
}

}  // namespace
