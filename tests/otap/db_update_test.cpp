// Database update and activation: partition images over the real block
// manager, the database backups, the update record and the update sequence
// with fakes of its step services, console command 594, and the activation
// and rollback decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "drivers/battery_gauge.h"
#include "otap/activation.h"
#include "otap/db_backup.h"
#include "otap/db_update.h"
#include "otap/operation_requests.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_log.h"
#include "otap/partition_image.h"
#include "otap/update_flag.h"
#include "otap/update_scheduler.h"
#include "storage/upcalls.h"
#include "platform/board/nor_flash.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/flash_fs.h"
#include "storage/flash_fs_test_hooks.h"
#include "storage/nv_store.h"
#include "test_console/command_parser.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kPart = 2;  // 220 blocks

// ---- Partition contents through the block manager (callbacks on DATABASE) ----

struct Filler {
  static inline std::vector<uint16_t> blocks;
  static inline size_t next;
  static inline bool done;
  static inline LbmVersion* version;
  static inline LbmRequest request;
};

// A block's bytes: by its number and the fill's generation.
uint8_t g_generation = 0;
uint8_t BlockPattern(uint16_t block, uint32_t i, uint8_t generation = g_generation) {
  return static_cast<uint8_t>(block * 7 + i + generation * 101);
}

void FillNext();
void FillGot(uint32_t status, LbmBlockRef* ref, void*) {
  ASSERT_EQ(status, LBM_STATUS_OK);
  uint8_t* d = fs_LbmBlockData(ref);
  const uint16_t b = fs_LbmBlockNumber(ref);
  for (uint32_t i = 0; i < LBM_BLOCK_SIZE; i++) d[i] = BlockPattern(b, i);
  fs_LbmReleaseBlock(&ref);
  FillNext();
}
void FillNext() {
  if (Filler::next < Filler::blocks.size()) {
    fs_LbmGetBlockForWrite(Filler::version, Filler::blocks[Filler::next++], nullptr, FillGot);
    return;
  }
  fs_LbmCommitVersion(Filler::version, [](void*) { Filler::done = true; }, nullptr);
  fs_LbmRelease(&Filler::version);
}

// Makes kPart hold exactly the given blocks (each with its pattern).
void FillPartition(const std::vector<uint16_t>& blocks, uint8_t partition = kPart) {
  Filler::blocks = blocks;
  Filler::next = 0;
  Filler::done = false;
  Filler::request = {nullptr, nullptr, partition, [](LbmRequest*, uint32_t status, LbmVersion* v) {
                       ASSERT_EQ(status, LBM_STATUS_OK);
                       Filler::version = v;
                       fs_LbmMarkAllBlocksFree(v);
                       FillNext();
                     }};
  fs_LbmRequestVersion(&Filler::request);
  ASSERT_EQ(tk::RunUntil([] { return Filler::done; }, 20'000), KERN_RUN_CONDITION);
}

// The generation block b of kPart was filled in (0xFF: free).
uint8_t GenerationOf(uint16_t b, uint8_t partition = kPart) {
  LbmVersion* v = fs_LbmOpenPartition(partition);
  uint8_t d[2] = {};
  const bool used = fs_LbmIsBlockWritten(v, b);
  if (used) fs_LbmRead(v, b, 0, 2, d);
  fs_LbmRelease(&v);
  if (!used) return 0xFF;
  for (uint8_t g = 0; g < 4; g++) {
    if (d[0] == BlockPattern(b, 0, g) && d[1] == BlockPattern(b, 1, g)) return g;
  }
  return 0xFE;
}

// The partition's used blocks, each checked against its pattern.
std::vector<uint16_t> UsedBlocks(bool check = true) {
  std::vector<uint16_t> out;
  LbmVersion* v = fs_LbmOpenPartition(kPart);
  for (uint16_t b = 0; b < fs_LbmGetBlockCount(kPart); b++) {
    if (!fs_LbmIsBlockWritten(v, b)) continue;
    out.push_back(b);
    if (!check) continue;
    uint8_t d[LBM_BLOCK_SIZE];
    fs_LbmRead(v, b, 0, sizeof d, d);
    EXPECT_EQ(d[5], BlockPattern(b, 5)) << b;
  }
  fs_LbmRelease(&v);
  return out;
}

using ImageDone = otap_test::Recorded<uint8_t, 1>;

// Saves kPart into "ru/b/test"; the file's bytes.
Bytes SavePartition() {
  otap_test::WriteVolumeFile("ru/b/test", {});
  ImageDone::calls = 0;
  static FsFile* f;
  RunOnTask(TASK_FS_CLIENT, [] {
    ASSERT_EQ(fs_Open(&f, "ru/b/test"), FS_OK);
    EXPECT_EQ(otap_PartitionSave(kPart, f, ImageDone::Record), 1u);
  });
  EXPECT_EQ(tk::RunUntil([] { return ImageDone::calls > 0; }, 20'000), KERN_RUN_CONDITION);
  fs_Close(&f);
  EXPECT_EQ(ImageDone::calls, 1);
  EXPECT_EQ(ImageDone::value, 1);
  return otap_test::ReadVolumeFile("ru/b/test").value_or(Bytes{});
}

// Restores kPart from the image bytes; done's ok.
uint8_t RestorePartition(const Bytes& image, uint8_t erase_first) {
  otap_test::WriteVolumeFile("ru/b/test", image);
  ImageDone::calls = 0;
  static FsFile* f;
  static uint8_t erase;
  erase = erase_first;
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_EQ(fs_Open(&f, "ru/b/test"), FS_OK);
    EXPECT_EQ(otap_PartitionRestore(kPart, f, ImageDone::Record, erase), 1u);
  });
  EXPECT_EQ(tk::RunUntil([] { return ImageDone::calls > 0; }, 20'000), KERN_RUN_CONDITION);
  tk::RunFor(100);
  fs_Close(&f);
  EXPECT_EQ(ImageDone::calls, 1);
  return ImageDone::value;
}

Bytes ImageRecord(uint32_t block, uint8_t fill) {
  Bytes r(OTAP_IMAGE_RECORD_SIZE, fill);
  sys_PutBe32(r.data(), block);
  return r;
}

using PartitionImageTest = BootedTest;

TEST_F(PartitionImageTest, SaveWritesTheUsedBlocksInRecordsOfFour) {
  const struct {
    std::vector<uint16_t> blocks;
  } cases[] = {{{}}, {{2}}, {{2, 5, 219}}, {{0, 1, 2, 3}}, {{0, 1, 2, 3, 4}}, {{1, 2, 3, 4, 5, 6, 7, 8, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks.size());
    FillPartition(c.blocks);
    const Bytes image = SavePartition();
    ASSERT_EQ(image.size(), OTAP_IMAGE_RECORD_SIZE * c.blocks.size());
    for (size_t i = 0; i < c.blocks.size(); i++) {
      const uint8_t* r = image.data() + i * OTAP_IMAGE_RECORD_SIZE;
      EXPECT_EQ(sys_GetBe32(r), c.blocks[i]);
      for (uint32_t k = 0; k < LBM_BLOCK_SIZE; k++) ASSERT_EQ(r[4 + k], BlockPattern(c.blocks[i], k));
    }
  }
  // Golden first record: block 2.
  FillPartition({2});
  const Bytes image = SavePartition();
  ASSERT_EQ(image.size(), 516u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x02, BlockPattern(2, 0), BlockPattern(2, 1)}));
}

TEST_F(PartitionImageTest, RestoreReplacesOrLeavesThePartition) {
  FillPartition({1, 4, 9});
  const Bytes good = SavePartition();
  Bytes cut = good;
  cut.resize(good.size() - 1);  // the last record 515 bytes
  Bytes at_count = good;
  const Bytes beyond = ImageRecord(fs_LbmGetBlockCount(kPart), 0);
  at_count.insert(at_count.end(), beyond.begin(), beyond.end());
  Bytes none = good;
  const Bytes no_block = ImageRecord(0xFFFFFFFF, 0);
  none.insert(none.begin(), no_block.begin(), no_block.end());
  const struct {
    const char* name;
    const Bytes* image;
    uint8_t erase_first;
    uint8_t ok;
    std::vector<uint16_t> after;
  } cases[] = {
      {"good image, blocks not saved freed", &good, 0, 1, {1, 4, 9}},
      {"tail cut to 515 bytes", &cut, 0, 0, {3, 5, 7, 8}},
      {"block number = count", &at_count, 0, 0, {3, 5, 7, 8}},
      {"block 0xFFFFFFFF", &none, 0, 0, {3, 5, 7, 8}},
      {"erase first, failing", &cut, 1, 0, {}},
      {"erase first, good", &good, 1, 1, {1, 4, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FillPartition({3, 5, 7, 8});
    EXPECT_EQ(RestorePartition(*c.image, c.erase_first), c.ok);
    EXPECT_EQ(UsedBlocks(), c.after);
  }
}

// A faithful backup of an empty partition restores it: every block free.
TEST_F(PartitionImageTest, EmptyImageRestoresAnEmptyPartition) {
  FillPartition({});
  const Bytes image = SavePartition();
  ASSERT_TRUE(image.empty());
  FillPartition({0, 6});
  EXPECT_EQ(RestorePartition(image, 0), 1);
  EXPECT_TRUE(UsedBlocks().empty());
}

// A power cut at every flash operation of a restore: after the next start
// every block of the image holds its old contents (all of them) or its new
// ones (all of them). A block the restore frees may come back with its old
// data after a cut in the commit's second pass: the block manager keeps no
// trace of freed blocks on flash (its documented limit).
TEST_F(PartitionImageTest, PowerCutDuringARestoreGivesOldOrNew) {
  const std::vector<uint16_t> old_blocks = {1, 3, 5, 7, 8};  // generation 1
  const std::vector<uint16_t> new_blocks = {1, 4, 9};        // generation 2
  g_generation = 2;
  FillPartition(new_blocks);
  const Bytes image = SavePartition();
  g_generation = 1;
  FillPartition(old_blocks);
  g_generation = 0;
  otap_test::WriteVolumeFile("ru/b/test", image);
  tk::RunFor(500);
  NorSnapshot* snap = board_NorSnapshot();
  static FsFile* f;
  auto start = [] {
    ImageDone::calls = 0;
    RunOnTask(TASK_FS_CLIENT, [] {
      ASSERT_EQ(fs_Open(&f, "ru/b/test"), FS_OK);
      (void)otap_PartitionRestore(kPart, f, ImageDone::Record, 0);
    });
    (void)tk::RunUntil([] { return ImageDone::calls > 0 || board_NorIsCut(); }, 20'000);
    tk::RunFor(200);
  };
  const uint64_t first = board_NorOpCount();
  start();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GT(ops, 3u);
  uint32_t came_back = 0;
  for (uint64_t n = 1; n <= ops + 1; n++) {
    SCOPED_TRACE(n);
    tk::MachineReset();
    board_NorRestore(snap);
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    board_NorCutAt(n, (n & 1) != 0, false, static_cast<uint32_t>(n));
    start();
    const bool cut = board_NorIsCut();
    board_NorCutAt(0, false, false, 0);
    otap_test::PowerCutAndBoot();
    uint8_t image_gen[3];
    for (size_t i = 0; i < 3; i++) image_gen[i] = GenerationOf(new_blocks[i]);
    const bool is_old = image_gen[0] == 1 && image_gen[1] == 0xFF && image_gen[2] == 0xFF;
    const bool is_new = image_gen[0] == 2 && image_gen[1] == 2 && image_gen[2] == 2;
    ASSERT_TRUE(is_old || is_new) << "cut at " << n << ": " << int(image_gen[0]) << " " << int(image_gen[1]) << " "
                                  << int(image_gen[2]);
    for (const uint16_t b : {3, 5, 7, 8}) {
      const uint8_t g = GenerationOf(b);
      ASSERT_TRUE(g == 1 || (is_new && g == 0xFF)) << "cut at " << n << ", block " << b << ": " << int(g);
      came_back += is_new && g == 1;
    }
    if (!cut) {
      EXPECT_EQ(UsedBlocks(false), new_blocks);
    }
  }
  EXPECT_LT(came_back, 4u * 16) << "only cuts in the commit's second pass";
  board_NorSnapshotFree(snap);
}

TEST_F(PartitionImageTest, SecondStartWhileBusyIsFatal) {
  static FsFile* f;
  otap_test::WriteVolumeFile("ru/b/test", {});
  EXPECT_FATAL(RunOnTask(TASK_FS_CLIENT,
                         [] {
                           ASSERT_EQ(fs_Open(&f, "ru/b/test"), FS_OK);
                           (void)otap_PartitionSave(kPart, f, ImageDone::Record);
                           (void)otap_PartitionSave(kPart, f, ImageDone::Record);
                         }),
               1u, kPart);
}

// ---- Backups ------------------------------------------------------------------

using BackupDone = otap_test::Recorded<bool, 2>;

std::vector<std::string> BackupFiles() {
  std::vector<std::string> out;
  for (const char* p : {"ru/b/00", "ru/b/01", "ru/b/02", "ru/b/03"}) {
    if (fs_Exists(p)) out.emplace_back(p);
  }
  return out;
}

bool RunBackup() {
  BackupDone::calls = 0;
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_TRUE(otap_BackupStart(BackupDone::Record)); });
  EXPECT_EQ(tk::RunUntil([] { return BackupDone::calls > 0; }, 60'000), KERN_RUN_CONDITION);
  return BackupDone::value;
}

using BackupTest = BootedTest;

uint32_t RuBlocksFree() {
  const FsQuotaClass q = fs_QuotaClass(0);  // "ru/"
  return q.limit - q.used;
}

TEST_F(BackupTest, BackupIsCompleteOrAbsent) {
  const uint32_t free_before = RuBlocksFree();
  EXPECT_TRUE(RunBackup());
  EXPECT_EQ(BackupFiles().size(), 4u);
  EXPECT_TRUE(otap_BackupsComplete());
  // Room for the first two backups (partitions 3 and 0) and the third's
  // entry, not for its data: the third save fails.
  RunOnTask(TASK_FS_CLIENT, [] {
    (void)otap_FileDeleteSync("ru/b/01");
    (void)otap_FileDeleteSync("ru/b/02");
  });
  const uint32_t room = free_before - RuBlocksFree() + 1;
  RunOnTask(TASK_FS_CLIENT, [] { otap_BackupsDelete(); });
  ASSERT_EQ(RuBlocksFree(), free_before);
  ASSERT_GT(free_before, room + 16);
  otap_test::WriteVolumeFile("ru/t/filler", Bytes((free_before - room - 16) * 512, 0x5A));
  for (int i = 0; RuBlocksFree() > room && i < 64; i++) {
    otap_test::WriteVolumeFile("ru/t/pad" + std::to_string(i), Bytes(8, 1));  // one entry block each
  }
  ASSERT_EQ(RuBlocksFree(), room);
  EXPECT_FALSE(RunBackup());
  EXPECT_TRUE(BackupFiles().empty());
  EXPECT_FALSE(otap_BackupsComplete());
}

// A restore that fails on the third partition keeps every backup file and
// leaves partitions 3 and 0 restored.
TEST_F(BackupTest, RestoreStopsAtTheFirstFailingPartition) {
  g_generation = 1;
  FillPartition({0, 2}, 3);
  FillPartition({5}, 1);
  ASSERT_TRUE(RunBackup());
  g_generation = 2;
  FillPartition({1, 2}, 3);  // changed after the backup
  g_generation = 0;
  // Partition 1's backup loses its last byte: a record cut short.
  Bytes cut = otap_test::ReadVolumeFile("ru/b/01").value_or(Bytes{});
  ASSERT_GE(cut.size(), OTAP_IMAGE_RECORD_SIZE);
  cut.pop_back();
  otap_test::WriteVolumeFile("ru/b/01", cut);
  BackupDone::calls = 0;
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_TRUE(otap_RestoreStart(BackupDone::Record)); });
  ASSERT_EQ(tk::RunUntil([] { return BackupDone::calls > 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_FALSE(BackupDone::value);
  EXPECT_EQ(BackupFiles().size(), 4u);
  EXPECT_EQ(GenerationOf(0, 3), 1);  // partition 3 back as backed up
  EXPECT_EQ(GenerationOf(1, 3), 0xFF);
  EXPECT_EQ(GenerationOf(2, 3), 1);
}

TEST_F(BackupTest, RestoreNeedsEveryFileAndMarksTheChange) {
  ASSERT_TRUE(RunBackup());
  RunOnTask(TASK_FS_CLIENT, [] { ASSERT_EQ(otap_FileDeleteSync("ru/b/01"), FS_OK); });
  EXPECT_FALSE(otap_BackupsComplete());
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_FALSE(otap_RestoreStart(BackupDone::Record)); });
  ASSERT_TRUE(RunBackup());
  BackupDone::calls = 0;
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_TRUE(otap_RestoreStart(BackupDone::Record)); });
  uint8_t v50 = 0;
  EXPECT_TRUE(nv_Read(50, &v50, 1));
  EXPECT_EQ(v50, 1);
  ASSERT_EQ(tk::RunUntil([] { return BackupDone::calls > 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(BackupDone::value);
  EXPECT_EQ(BackupFiles().size(), 4u);  // a restore keeps the backups
}

// ---- Update record ------------------------------------------------------------

TEST(DbRecordTest, DefaultsEncodeAsTheGoldenBytes) {
  uint8_t b[OTAP_DB_RECORD_SIZE];
  otap_DbRecordEncode(otap_DbRecordDefaults(), b);
  const Bytes want = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0, 0, 0, 0, 0, 4};
  EXPECT_EQ(Bytes(b, b + sizeof b), want);
  const DbUpdateRecord back = otap_DbRecordDecode(b);
  EXPECT_EQ(back.step, OTAP_DBSTEP_NONE);
  EXPECT_EQ(back.result, 1u);
}

using DbRecordFileTest = BootedTest;

TEST_F(DbRecordFileTest, OtherSizesReadAsDefaults) {
  for (const size_t size : {27u, 29u, 28u}) {
    SCOPED_TRACE(size);
    Bytes b(size, 0x11);
    otap_test::WriteVolumeFile("ru/u/record", b);
    RunOnTask(TASK_FS_CLIENT, [size] {
      DbUpdateRecord r;
      EXPECT_EQ(otap_DbRecordRead(&r), size == 28 ? 1 : 0);
      EXPECT_EQ(r.state, size == 28 ? 0x11111111u : 0u);
    });
  }
}

// ---- Update sequence with fake steps ---------------------------------------------

struct Fakes {
  static inline std::vector<std::string> calls;
  static inline bool backup_ok, restore_ok;
  static inline uint32_t prepare, rollback_prepare, patch_code;
};

void DoneLater(OtapBackupDone done, bool ok) {
  static OtapBackupDone d;
  static bool v;
  d = done;
  v = ok;
  sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) { d(v); });
}

constexpr OtapDbStepOps kFakeSteps = {
    [](OtapBackupDone done) {
      Fakes::calls.push_back("backup");
      DoneLater(done, Fakes::backup_ok);
      return true;
    },
    [](OtapBackupDone done) {
      Fakes::calls.push_back("restore");
      DoneLater(done, Fakes::restore_ok);
      return true;
    },
    [](uint32_t) {
      Fakes::calls.push_back("overlay");
      return Fakes::prepare;
    },
    [] {
      Fakes::calls.push_back("overlay rollback");
      return Fakes::rollback_prepare;
    },
    [](const char*, OtapPatchDone done) -> uint32_t {
      Fakes::calls.push_back("patch");
      if (Fakes::patch_code == OTAP_PATCH_NOT_FOR_ME) return OTAP_PATCH_NOT_FOR_ME;
      static OtapPatchDone d;
      d = done;
      sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) { d(Fakes::patch_code); });
      return 0;
    },
};

class DbSequenceTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    otap_DbUpdateTestSteps(&kFakeSteps);
    Fakes::calls.clear();
    Fakes::backup_ok = Fakes::restore_ok = true;
    Fakes::prepare = Fakes::rollback_prepare = 0;
    Fakes::patch_code = 0;
  }
  void TearDown() override {
    otap_DbUpdateTestSteps(nullptr);
    BootedTest::TearDown();
  }
};

uint32_t FlagWord() {
  uint32_t w = 0;
  RunOnTask(TASK_FS_CLIENT, [&w] { w = otap_UpdateFlagRead(); });
  return w;
}

DbUpdateRecord StoredRecord() {
  DbUpdateRecord r;
  RunOnTask(TASK_FS_CLIENT, [&r] { (void)otap_DbRecordRead(&r); });
  return r;
}

// Resumes with the record and runs until the sequence releases (FINISH or a
// restart request): the step services called.
void Resume(const DbUpdateRecord& r, uint8_t want = 1) {
  RunOnTask(TASK_FS_CLIENT, [r, want] {
    ASSERT_EQ(otap_DbRecordWrite(&r), 1u);
    EXPECT_EQ(otap_DbUpdateResume(), want);
  });
  tk::RunFor(500);  // less than the release's 1 s
}

DbUpdateRecord Req(uint32_t state, uint32_t step, uint32_t result = 1) {
  DbUpdateRecord r = otap_DbRecordDefaults();
  r.state = state;
  r.sufi = 0xA1;
  r.result = result;
  r.currentSufi = 0xC0;
  r.previousSufi = 0xB0;
  r.step = step;
  return r;
}

TEST_F(DbSequenceTest, EdgeCasesRunTheirSteps) {
  const struct {
    const char* name;
    DbUpdateRecord before;
    uint32_t flag;
    uint32_t patch_code;
    std::vector<std::string> calls;
    uint32_t state, result, step, current, previous;
    uint32_t machine;
  } cases[] = {
      {"fresh activation", Req(1, 4), 0xFFFFFFFF, 0, {"backup", "overlay", "patch"}, 4, 0, 4, 0xA1, 0xC0, DBU_FINISH},
      {"no database file for me", Req(1, 4), 0xFFFFFFFF, OTAP_PATCH_NOT_FOR_ME, {"backup", "overlay", "patch"}, 4, 0, 4,
       0xA1, 0xC0, DBU_FINISH},
      {"patch refused", Req(1, 4), 0xFFFFFFFF, 7, {"backup", "overlay", "patch", "overlay rollback", "restore"}, 4, 3, 4,
       0xC0, 0xB0, DBU_FINISH},
      {"interrupted patch", Req(1, OTAP_DBSTEP_DB_UPDATE, 0), 0xFFFFFFFF, 0, {"restore"}, 1, 0,
       OTAP_DBSTEP_OVERLAY_UPDATE, 0xC0, 0xB0, DBU_ROLLBACK_DONE},
      {"trials exhausted", Req(4, 4, 0), 1, 0, {"overlay rollback", "restore"}, 4, 6, 4, 0xB0, 0xFFFFFFFF, DBU_FINISH},
      {"requested rollback", Req(3, 4), 0, 0, {"overlay rollback", "restore"}, 5, 0, 4, 0xB0, 0xFFFFFFFF, DBU_FINISH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tk::MachineTest::TearDown();
    SetUp();
    Fakes::patch_code = c.patch_code;
    if (c.flag == 1) {
      RunOnTask(TASK_FS_CLIENT, [] {
        otap_UpdateFlagMarkInProgress();
        otap_UpdateFlagMarkCommitted();
      });
      for (int i = 0; i < 4; i++) RunOnTask(TASK_DATABASE, [] { (void)otap_DatabaseStartCheck(); });
      ASSERT_TRUE(otap_UpdateFlagAsksRollback());
    }
    Resume(c.before);
    EXPECT_EQ(Fakes::calls, c.calls);
    EXPECT_EQ(otap_DbUpdateState(), c.machine);
    const DbUpdateRecord r = StoredRecord();
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.currentSufi, c.current);
    EXPECT_EQ(r.previousSufi, c.previous);
  }
}

TEST_F(DbSequenceTest, RefusedCombinationRunsNothing) {
  Resume(Req(3, OTAP_DBSTEP_OVERLAY_UPDATE), 0);
  EXPECT_TRUE(Fakes::calls.empty());
  EXPECT_EQ(otap_DbUpdateState(), DBU_IDLE);
}

TEST_F(DbSequenceTest, SuccessCommitsTheFlagWordAndRestarts) {
  Resume(Req(1, 4));
  EXPECT_EQ(FlagWord(), OTAP_FLAG_COMMITTED);
  EXPECT_FALSE(otap_LogIsOpen());  // closed before the restart
}

// Every cell of the 9 x 7 table: the state an event leads to, or a fatal
// stop (state, event).
TEST_F(DbSequenceTest, EveryTableCell) {
  constexpr uint32_t F = 0xFF;
  constexpr uint32_t kNext[DBU_STATES][DBU_EVENTS] = {
      // START_UPD   START_OVL_RB          STEP_OK             STEP_FAILED           UNEXP START_DB_RB      START_OVL_UPD
      {DBU_BACKUP, DBU_OVERLAY_ROLLBACK, F, F, F, DBU_DB_ROLLBACK, DBU_OVERLAY_UPDATE},  // IDLE
      {F, F, DBU_OVERLAY_UPDATE, DBU_FINISH, F, F, F},                                  // BACKUP
      {F, F, DBU_DB_UPDATE, DBU_OVERLAY_ROLLBACK, F, F, F},                             // OVERLAY_UPDATE
      {F, F, DBU_UPDATE_DONE, DBU_OVERLAY_ROLLBACK, F, F, F},                           // DB_UPDATE
      {F, F, DBU_FINISH, F, F, F, F},                                                   // UPDATE_DONE
      {F, F, DBU_DB_ROLLBACK, DBU_FINISH, F, F, F},                                     // OVERLAY_ROLLBACK
      {F, F, DBU_ROLLBACK_DONE, DBU_FINISH, F, F, F},                                   // DB_ROLLBACK
      {F, F, DBU_FINISH, DBU_FINISH, F, F, F},                                          // ROLLBACK_DONE
      {F, F, F, F, F, F, F},                                                            // FINISH
  };
  for (uint32_t state = 0; state < DBU_STATES; state++) {
    for (uint32_t event = 0; event < DBU_EVENTS; event++) {
      SCOPED_TRACE(testing::Message() << "state " << state << " event " << event);
      tk::MachineTest::TearDown();
      SetUp();
      if (kNext[state][event] == F) {
        EXPECT_FATAL(RunOnTask(TASK_FS_CLIENT, [state, event] { otap_DbUpdateTestDispatch(state, event); }), state,
                     event);
        continue;
      }
      // The flag word in progress, so that a finish may mark it committed.
      RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagMarkInProgress(); });
      static uint32_t entered;
      RunOnTask(TASK_FS_CLIENT, [state, event] {
        otap_DbUpdateTestDispatch(state, event);
        entered = otap_DbUpdateState();  // before any event the entry posted
      });
      EXPECT_EQ(entered, kNext[state][event]);
    }
  }
  // Events above 6 are ignored.
  tk::MachineTest::TearDown();
  SetUp();
  RunOnTask(TASK_FS_CLIENT, [] { otap_DbUpdateEvent(DBU_EVENTS); });
  tk::RunFor(10);
}

TEST_F(DbSequenceTest, GuardExpiryAndLateCompletionsAreFatal) {
  Fakes::backup_ok = true;
  // A backup that never completes: the guard ends it.
  static constexpr OtapDbStepOps kHang = {[](OtapBackupDone) { return true; }, nullptr, nullptr, nullptr, nullptr};
  otap_DbUpdateTestSteps(&kHang);
  Resume(Req(1, 4));
  tk::RunFor(OTAP_DBU_GUARD_MS - 2'000);
  EXPECT_EQ(otap_DbUpdateState(), DBU_BACKUP);
  EXPECT_FATAL(tk::RunFor(3'000), DBU_BACKUP, DBU_EV_UNEXPECTED);
  tk::MachineTest::TearDown();
  SetUp();
  otap_DbUpdateTestSteps(&kHang);
  Resume(Req(1, 4));
  EXPECT_FATAL((RunOnTask(TASK_FS_CLIENT, [] { otap_DbStepDone(DBU_DB_UPDATE, 0); }), tk::RunFor(10)), DBU_BACKUP,
               DBU_EV_UNEXPECTED);
}

// ---- Console command 594 and the PERS status -------------------------------------

std::pair<uint32_t, std::string> Run594(const char* line) {
  static ConsoleCommand command;
  static ConsoleReply reply;
  static std::pair<uint32_t, std::string> out;
  EXPECT_EQ(cctm_CommandParse(line, &command), 0u) << line;
  RunOnTask(TASK_PERS, [] {
    reply = {};
    cctm_Cmd594(&command, &reply);
    out = {reply.status, cctm_TextGet(&reply.value)};
  });
  return out;
}

using Console594Test = BootedTest;

TEST_F(Console594Test, KeywordsArgumentsAndLevels) {
  RunOnTask(TASK_FS_CLIENT, [] { otap_LogLevelSet(2); });
  const struct {
    const char* line;
    uint32_t status;
    std::string text;
  } cases[] = {
      {"594", 0, "OTAP commands: \ractivate <sufi>, rollback <sufi>\rlog [0-3] (0=Verbose, 3=None)\roverlay"},
      {"594 activate", 3, ""},
      {"594 activate 1 2", 3, ""},
      {"594 bogus", 3, ""},
      {"594 log 4", 3, ""},
      {"594 log", 0, "Log level: 2"},
      {"594 log 1", 0, "Log level: 1"},
      {"594 log 1 2", 3, ""},
      {"594 overlay", 0, "P-Flash: blp, S-Flash: blp"},
      {"594 overlay x", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto [status, text] = Run594(c.line);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(Console594Test, RollbackWhileAStepRunsIsRefusedWithoutALogLine) {
  otap_test::StartLog(0);
  DbUpdateRecord r = otap_DbRecordDefaults();
  r.step = OTAP_DBSTEP_BACKUP;
  RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
  const size_t lines = otap_test::LogTexts().size();
  EXPECT_EQ(Run594("594 rollback 1234ABCD").first, 4u);
  EXPECT_EQ(otap_test::LogTexts().size(), lines);
  // Accepted: the record asks for the activation (the SUFI read up to the
  // first character that is no hex digit) and the radio restarts.
  r.step = OTAP_DBSTEP_NONE;
  RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
  // The restart's power-down finds every flash write out and waits its full
  // 5.5 s for a flush that never comes.
  EXPECT_BOARD_RESET((Run594("594 activate 12abxyz"), tk::RunFor(6'000)), HAL_RESET_SOFTWARE);
  const std::vector<std::string> texts = otap_test::LogTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Activating 000012AB (forced)"), texts.end());
  otap_test::PowerCutAndBoot();
  const DbUpdateRecord after = StoredRecord();
  EXPECT_EQ(after.state, OTAP_UPDATE_ACTIVATE_REQUESTED);
  EXPECT_EQ(after.sufi, 0x12ABu);
  EXPECT_EQ(after.forced, 1);
}

TEST(UpdateNoticeTest, GoldenBytes) {
  uint8_t m[OTAP_MSG_UPDATE_NOTICE_SIZE];
  otap_UpdateNoticeEncode({1, 1, 2, 1, "FACTORY DB"}, m);
  const Bytes tail(m + 12, m + 44);
  Bytes want = {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 10, 'F', 'A', 'C', 'T', 'O', 'R', 'Y', ' ', 'D', 'B'};
  want.resize(32, 0);
  EXPECT_EQ(tail, want);
  EXPECT_EQ(sys_GetLe16(m), 44);
  uint8_t s[OTAP_MSG_STATUS_SIZE];
  otap_StatusMessageEncode(1, 0, 1, s);
  EXPECT_EQ(Bytes(s + 12, s + 16), (Bytes{1, 0, 1, 0}));
}

// The PERS status for each record state: 0x1D15 first when a finished
// outcome was not logged yet, then 0x1D13 (no backups here: rollback 0).
TEST_F(Console594Test, StatusToPersByRecordState) {
  static std::vector<std::pair<uint16_t, Bytes>> heard;
  const struct {
    uint32_t state, result;
    Bytes status;  // 0x1D13 bytes 12..15
    Bytes notice;  // 0x1D15 bytes 12..31 (empty: none)
  } cases[] = {
      {1, 1, {0, 0, 0, 0}, {}},
      {2, 1, {1, 1, 0, 0}, {}},  // ready; start allowed: asked for, and the operating conditions hold
      {3, 1, {0, 0, 0, 0}, {}},
      {4, 0, {0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 3, {0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0}},
      {5, 0, {0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {5, 6, {0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0}},
      {6, 1, {0, 0, 0, 0}, {}},
      {7, 1, {0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " result " << c.result);
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.state = c.state;
    r.result = c.result;
    r.outcomeLogged = 0;
    r.forced = 1;
    RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
    heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (id == OTAP_MSG_STATUS || id == OTAP_MSG_UPDATE_NOTICE) heard.push_back({id, Bytes(body, body + size)});
    });
    RunOnTask(TASK_FS_CLIENT, [] { otap_SendStatusToPers(true); });
    tk::RunFor(20);
    pers_MessageTap(nullptr);
    ASSERT_EQ(heard.size(), c.notice.empty() ? 1u : 2u);
    if (!c.notice.empty()) {
      EXPECT_EQ(heard[0].first, OTAP_MSG_UPDATE_NOTICE);
      EXPECT_EQ(Bytes(heard[0].second.begin() + 4, heard[0].second.begin() + 24), c.notice);
    }
    EXPECT_EQ(heard.back().first, OTAP_MSG_STATUS);
    EXPECT_EQ(Bytes(heard.back().second.begin() + 4, heard.back().second.begin() + 8), c.status);
  }
}

// ---- Activation and rollback -----------------------------------------------------

using ActivationTest = BootedTest;

TEST_F(ActivationTest, ChecksByRecordAndCommand) {
  DbUpdateRecord r = otap_DbRecordDefaults();
  r.sufi = 0x55;
  r.state = OTAP_UPDATE_ACTIVATED;
  r.currentSufi = 0x55;
  RunOnTask(TASK_FS_CLIENT, [&r] {
    EXPECT_EQ(otap_ActivationCheck(r, 0x55, 0x55), 3u);  // already activated
    EXPECT_EQ(otap_ActivationCheck(r, 0x66, 0x77), 4u);  // another manifest
    EXPECT_EQ(otap_ActivationCheck(r, 0x77, 0x77), 1u);  // no such manifest: file content problems
    EXPECT_EQ(otap_RollbackCheck(r, 0x55), 1u);          // current, no backup
    EXPECT_EQ(otap_RollbackCheck(r, 0x66), 4u);          // not active
    r.state = OTAP_UPDATE_ROLLED_BACK;
    EXPECT_EQ(otap_RollbackCheck(r, 0x55), 3u);
  });
}

// Rollback decisions: record x backups x type -> log line, record, the
// reported result (variable 52).
TEST_F(ActivationTest, RollbackDecisions) {
  otap_test::StartLog(0);
  const struct {
    const char* name;
    uint32_t state, sufi, current;
    bool backups;
    uint32_t type;
    std::string line;
    uint32_t state_after, result;
  } cases[] = {
      {"not the update in force", 4, 0x10, 0x20, true, 2, "Cannot rollback 00000030 (not active)", 4, 5},
      {"no backup", 4, 0x30, 0x30, false, 2, "No backup for 00000030", 4, 3},
      {"already rolled back", 5, 0x30, 0x20, true, 2, "Already rolled back 00000030", 5, 0},
      {"deferred (type 2)", 4, 0x30, 0x30, true, 2, "Pending rollback for 00000030", 7, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.backups) {
      ASSERT_TRUE(RunBackup());
    } else {
      RunOnTask(TASK_FS_CLIENT, [] { otap_BackupsDelete(); });
    }
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.state = c.state;
    r.sufi = c.sufi;
    r.result = 0;
    r.currentSufi = c.current;
    RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
    static uint32_t type;
    type = c.type;
    RunOnTask(TASK_FS_CLIENT, [] { otap_Rollback(0x30, 0, type); });
    tk::RunFor(2'000);
    const std::vector<std::string> texts = otap_test::LogTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Rollback type 2 for 00000030");
    EXPECT_EQ(texts.back(), c.line);
    EXPECT_EQ(StoredRecord().state, c.state_after);
    uint32_t sufi = 0, result = 0;
    otap_LastResponseRead(&sufi, &result);
    EXPECT_EQ(sufi, 0x30u);
    EXPECT_EQ(result, c.result);
  }
}

// Activation refusals: record x manifest on the volume x the manifest the
// command names -> log line, the record left as it was, the reported result
// (variable 52).
TEST_F(ActivationTest, ActivationRefusals) {
  namespace of = kr_otap_file;
  otap_test::StartLog(0);
  const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
  const auto manifest = [](uint8_t variant) {
    of::ManifestContents m;
    m.files.push_back({0x77, {variant}});
    return of::Wrap(0x30, 2, {}, of::ManifestBody(m));
  };
  const struct {
    const char* name;
    uint32_t state, sufi, result;  // the record
    uint32_t named;                // the command's manifest
    Bytes file;                    // ru/t/00000030.dat (empty: none)
    bool listed;                   // the file it lists (0x77) received
    std::string line;
    uint32_t reported;
  } cases[] = {
      {"already activated", 4, 0x30, 3, 0x30, {}, false, "Already activated 00000030", 3},
      {"already rolled back", 5, 0x30, 0, 0x30, {}, false, "Already activated 00000030", 7},
      {"another manifest", 4, 0x10, 0, 0x40, {}, false, "Cannot activate 00000030 (manifest is 00000040)", 5},
      {"no manifest", 4, 0x10, 0, 0x30, {}, false, "Cannot activate 00000030 (file content problems)", 2},
      {"a file for another radio", 4, 0x10, 0, 0x30, manifest(static_cast<uint8_t>(me + 1)), true,
       "Cannot activate 00000030 (system check failed)", 4},
      {"a file missing", 4, 0x10, 0, 0x30, manifest(me), false, "Cannot activate 00000030 (file content problems)", 2},
      // Verified, but the transfers of another manifest run: not current.
      {"not the scheduler's manifest", 4, 0x10, 0, 0x30, manifest(me), true,
       "Cannot activate 00000030 (manifest is 00000030)", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_FS_CLIENT, [] {
      (void)otap_FileDeleteSync("ru/t/00000030.dat");
      (void)otap_FileDeleteSync("ru/t/00000077.dat");
    });
    if (!c.file.empty()) otap_test::WriteVolumeFile("ru/t/00000030.dat", c.file);
    if (c.listed) otap_test::WriteVolumeFile("ru/t/00000077.dat", of::Wrap(0x77, 1, {}, {0}));
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.state = c.state;
    r.sufi = c.sufi;
    r.result = c.result;
    RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
    static uint32_t named;
    named = c.named;
    RunOnTask(TASK_FS_CLIENT, [] { (void)otap_Activate(0x30, named, 0, 0); });
    tk::RunFor(2'000);
    const std::vector<std::string> texts = otap_test::LogTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Activation type 0 for 00000030");
    EXPECT_EQ(texts.back(), c.line);
    EXPECT_EQ(StoredRecord().state, c.state);
    EXPECT_EQ(StoredRecord().sufi, c.sufi);
    uint8_t raw[OTAP_LAST_RESPONSE_SIZE];
    ASSERT_TRUE(nv_Read(OTAP_NV_LAST_RESPONSE, raw, sizeof raw));
    EXPECT_EQ(Bytes(raw, raw + 8), (Bytes{0, 0, 0, 0x30, 0, 0, 0, static_cast<uint8_t>(c.reported)}));
  }
}

// A manifest the scheduler has made ready, by activation type (the radio
// not ready to restart: no battery reading; type 0 would restart at once
// otherwise): each is stored for later, with
// the record's state and forced flag of its type, and reported pending (8).
TEST_F(ActivationTest, ReadyManifestIsStoredForLaterByType) {
  namespace of = kr_otap_file;
  otap_test::StartLog(0);
  of::ManifestContents m;
  m.files.push_back({0x77, {static_cast<uint8_t>(io_GetPlatformVariant())}});
  otap_test::WriteVolumeFile("ru/t/00000030.dat", of::Wrap(0x30, 2, {}, of::ManifestBody(m)));
  otap_test::WriteVolumeFile("ru/t/00000077.dat", of::Wrap(0x77, 1, {}, Bytes(40, 1)));
  // A checkable image in target 2's first copy, as the scheduler's copy task
  // leaves it: the boot's DSP load reads there, so no restart follows.
  const Bytes image2 = of::TargetImage(2, 4096, 3);
  board_NorPoke(0x360000, image2.data(), static_cast<uint32_t>(image2.size()));
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_SchedStart(nullptr);
    (void)otap_SchedNotify(1, 0x30);
  });
  ASSERT_EQ(tk::RunUntil([] { return otap_SchedState(0x30) == OTAP_SCHED_READY; }, 300'000), KERN_RUN_CONDITION);
  io_BatteryTestReset();  // no battery reading: not ready to restart
  const struct {
    uint32_t type;
    uint32_t state, forced;
  } cases[] = {
      {0, OTAP_UPDATE_ACTIVATE_DEFERRED, 1},
      {1, OTAP_UPDATE_ACTIVATE_AWAITING, 0},
      {2, OTAP_UPDATE_ACTIVATE_DEFERRED, 1},
      {3, OTAP_UPDATE_ACTIVATE_AWAITING, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.state = OTAP_UPDATE_ACTIVATED;
    r.sufi = 0x10;
    RunOnTask(TASK_FS_CLIENT, [r] { ASSERT_EQ(otap_DbRecordWrite(&r), 1u); });
    static uint32_t type;
    type = c.type;
    RunOnTask(TASK_FS_CLIENT, [] { EXPECT_EQ(otap_Activate(0x30, 0x30, 0, type), 1u); });
    tk::RunFor(2'000);
    EXPECT_EQ(otap_test::LogTexts().back(), "Pending activation 00000030");
    const DbUpdateRecord after = StoredRecord();
    EXPECT_EQ(after.state, c.state);
    EXPECT_EQ(after.forced, c.forced);
    EXPECT_EQ(after.sufi, 0x30u);
    EXPECT_EQ(after.result, 1u);
    uint32_t sufi = 0, result = 0;
    otap_LastResponseRead(&sufi, &result);
    EXPECT_EQ(sufi, 0x30u);
    EXPECT_EQ(result, 8u);
  }
}

TEST_F(ActivationTest, ReportsAreStoredOneAtATime) {
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_ReportResult(5, 0x1234ABCD, 13);
    otap_ReportResult(7, 0x1111, 13);  // dropped: the first is being stored
  });
  tk::RunFor(2'000);
  uint32_t sufi = 0, result = 0;
  otap_LastResponseRead(&sufi, &result);
  EXPECT_EQ(sufi, 0x1234ABCDu);
  EXPECT_EQ(result, 5u);
  uint8_t raw[OTAP_LAST_RESPONSE_SIZE];
  ASSERT_TRUE(nv_Read(OTAP_NV_LAST_RESPONSE, raw, sizeof raw));
  EXPECT_EQ(Bytes(raw, raw + 8), (Bytes{0x12, 0x34, 0xAB, 0xCD, 0, 0, 0, 5}));
  RunOnTask(TASK_FS_CLIENT, [] { otap_PendingActivationStore(0x1234ABCD, 7, 1, nullptr); });
  tk::RunFor(2'000);
  uint8_t pending[OTAP_PENDING_ACTIVATION_SIZE];
  ASSERT_TRUE(nv_Read(OTAP_NV_PENDING_ACTIVATION, pending, sizeof pending));
  EXPECT_EQ(Bytes(pending, pending + 12), (Bytes{0, 0, 0, 7, 0x12, 0x34, 0xAB, 0xCD, 0, 0, 0, 1}));
}

}  // namespace
