#include "otap/db_backup.h"

#include "core/fatal.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/db_backup_test_hooks.h"
#include "otap/otap_entity.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/partition_image.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"

namespace {

struct Row {
  uint8_t partition;
  uint8_t erase_first;
};
constexpr Row kRows[OTAP_BACKUP_PARTITIONS] = {{3, 0}, {0, 0}, {1, 1}, {2, 1}};

// Every "ru/b/" file is deleted in one pass of at most this many files (the
// directory holds the four backups; the bound covers strays).
constexpr uint32_t kMaxDeletes = 64;

// Fatal stop codes (info1).
enum : uint32_t {
  kFatalBusy = 1,     // a start while a backup or restore runs (cursor, file open)
  kFatalFileOpen = 2, // finishing with a backup file still open
  kFatalNvSession = 3,
};

struct BackupState {
  uint32_t cursor;  // next row; OTAP_BACKUP_PARTITIONS when idle
  FsFile* file;
  OtapBackupDone done;
  NvWaiter waiter;
};

BackupState g = {OTAP_BACKUP_PARTITIONS, nullptr, nullptr, {}};

void CheckIdle() {
  if (g.done != nullptr || g.cursor < OTAP_BACKUP_PARTITIONS || g.file != nullptr) {
    SYS_FATAL(kFatalBusy, g.cursor);
  }
}

bool BackupExists(uint8_t partition) {
  char path[OTAP_PATH_SIZE];
  otap_BackupFilePath(partition, path, sizeof path);
  return fs_Exists(path);
}

void Finish(bool ok) {
  if (g.file != nullptr) SYS_FATAL(kFatalFileOpen, g.cursor);
  const OtapBackupDone done = g.done;
  g.done = nullptr;
  g.cursor = OTAP_BACKUP_PARTITIONS;
  done(ok);
}

void BackupStep(void* args);
void RestoreStep(void* args);

void PostBackupStep(uint8_t ok) { sys_PostValue(TASK_FS_CLIENT, BackupStep, ok); }
void PostRestoreStep(uint8_t ok) { sys_PostValue(TASK_FS_CLIENT, RestoreStep, ok); }

void BackupStep(void* args) {
  const auto ok = sys_ValueOf<uint8_t>(args);
  if (g.file != nullptr) fs_Close(&g.file);
  if (ok == 0) {
    otap_BackupsDelete();
    return Finish(false);
  }
  if (g.cursor >= OTAP_BACKUP_PARTITIONS) return Finish(true);
  const Row& row = kRows[g.cursor];
  char path[OTAP_PATH_SIZE];
  otap_BackupFilePath(row.partition, path, sizeof path);
  if (otap_FileOpenOrCreateSync(&g.file, path) != FS_OK) {
    g.file = nullptr;
    otap_BackupsDelete();
    return Finish(false);
  }
  if (otap_PartitionSave(row.partition, g.file, PostBackupStep) == 0) {
    fs_Close(&g.file);
    otap_BackupsDelete();
    return Finish(false);
  }
  g.cursor++;
}

void RestoreStep(void* args) {
  const auto ok = sys_ValueOf<uint8_t>(args);
  if (g.file != nullptr) fs_Close(&g.file);
  if (ok == 0) return Finish(false);
  if (g.cursor >= OTAP_BACKUP_PARTITIONS) return Finish(true);
  const Row& row = kRows[g.cursor];
  char path[OTAP_PATH_SIZE];
  otap_BackupFilePath(row.partition, path, sizeof path);
  if (fs_Open(&g.file, path) != FS_OK) {
    g.file = nullptr;
    return Finish(false);
  }
  (void)otap_PartitionRestore(row.partition, g.file, PostRestoreStep, row.erase_first);
  g.cursor++;
}

// DATABASE task (the store's commit): only posts.
void NvCommitted(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) { PostRestoreStep(1); }

}  // namespace

bool otap_BackupStart(OtapBackupDone done) {
  CheckIdle();
  otap_BackupsDelete();
  if (otap_BackupsComplete()) return false;
  g.cursor = 0;
  g.done = done;
  PostBackupStep(1);
  return true;
}

bool otap_RestoreStart(OtapBackupDone done) {
  CheckIdle();
  if (!otap_BackupsComplete()) return false;
  g.cursor = 0;
  g.done = done;
  if (!nv_BeginUpdate()) SYS_FATAL(kFatalNvSession, 0);
  nv_ResetCodeplugDependent();
  const uint8_t one = 1;
  nv_Write(OTAP_NV_STORAGE_READY, &one, sizeof one);
  g.waiter = {nullptr, nullptr, NvCommitted};
  nv_EndUpdate(&g.waiter);
  return true;
}

bool otap_BackupsComplete() {
  for (const Row& row : kRows) {
    if (!BackupExists(row.partition)) return false;
  }
  return true;
}

void otap_BackupsDelete() {
  char path[OTAP_PATH_SIZE];
  otap_RecordFilePath("backup", path, sizeof path);
  (void)otap_FileDeleteSync(path);
  char dir[OTAP_PATH_SIZE];
  otap_BackupDirPath(dir, sizeof dir);
  // One name per directory walk: the deletion changes the directory, so no
  // cursor is kept across it.
  for (uint32_t i = 0; i < kMaxDeletes; i++) {
    FsDirCursor c;
    if (fs_DirOpen(&c, dir) != FS_OK) return;
    FsDirEntry e;
    const bool any = fs_DirNext(&c, &e);
    fs_DirClose(&c);
    if (!any || otap_FileDeleteSync(e.name) != FS_OK) return;
  }
}

void otap_BackupTestPowerUp() { g = {OTAP_BACKUP_PARTITIONS, nullptr, nullptr, {}}; }
