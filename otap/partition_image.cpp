#include "otap/partition_image.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/partition_image_test_hooks.h"
#include "platform/hal/hal.h"
#include "storage/block_manager.h"

namespace {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr uint32_t kBufferSize = OTAP_IMAGE_RECORD_SIZE * OTAP_IMAGE_RECORDS_PER_APPEND;  // 2,064

// Fatal stop codes (info1).
enum : uint32_t {
  kFatalSaveBusy = 1,
  kFatalRestoreBusy = 2,
  kFatalGrantWithoutVersion = 3,
  kFatalSecondGrant = 4,
  kFatalBlockRead = 5,
  kFatalNoContext = 6,
};

struct Save {
  bool busy;
  OtapImageDone done;
  LbmVersion* version;  // one counted reference while busy
  FsRequest request;
  uint8_t partition;
  uint32_t next_block;
  uint8_t buffer[kBufferSize];
};

struct Restore {
  bool busy;
  FsFile* file;
  uint8_t partition;
  OtapImageDone done;
  LbmRequest request;
  LbmVersion* version;  // the writable version while held
  uint8_t erase_first;
};

Save g_save;
Restore g_restore;

// ---- Save ----------------------------------------------------------------------

struct SaveStep {
  uint32_t status;
  FsRequest* request;
};

void SaveEnd(uint8_t ok) {
  fs_LbmRelease(&g_save.version);
  const OtapImageDone done = g_save.done;
  g_save.busy = false;
  g_save.done = nullptr;
  done(ok);
}

void SaveStepCall(void* args) {
  const auto step = sys_ValueOf<SaveStep>(args);
  if (!g_save.busy) SYS_FATAL(kFatalNoContext, 0);
  if (step.request != &g_save.request) {
    log_Error(OTAP_LOG_IMAGE_FOREIGN_REQUEST, HAL_HERE(), hal_DataAddr32(step.request), hal_DataAddr32(&g_save));
  }
  if (step.status != FS_OK) return SaveEnd(0);
  const uint32_t count = fs_LbmGetBlockCount(g_save.partition);
  uint32_t filled = 0;
  while (filled < OTAP_IMAGE_RECORDS_PER_APPEND && g_save.next_block < count) {
    const auto block = static_cast<uint16_t>(g_save.next_block++);
    if (!fs_LbmIsBlockWritten(g_save.version, block)) continue;
    uint8_t* record = g_save.buffer + filled * OTAP_IMAGE_RECORD_SIZE;
    sys_PutBe32(record, block);
    fs_LbmRead(g_save.version, block, 0, LBM_BLOCK_SIZE, record + 4);
    filled++;
  }
  if (filled == 0) return SaveEnd(1);  // the partition is exhausted
  FsRequest* r = &g_save.request;
  r->offset = FS_AT_POSITION;
  r->length = filled * OTAP_IMAGE_RECORD_SIZE;
  r->data = g_save.buffer;
  if (fs_RequestWrite(r) != FS_OK) SaveEnd(0);
}

// FILESYSTEM task: only posts.
void AppendDone(uint32_t status, FsRequest* request, void*) {
  sys_PostValue(TASK_FS_CLIENT, SaveStepCall, SaveStep{status, request});
}

// ---- Restore -------------------------------------------------------------------

struct Grant {
  uint32_t status;
  LbmVersion* version;
};

struct BlockGot {
  uint32_t status;
  LbmBlockRef* ref;
};

void RestoreEnd(uint8_t ok) {
  const OtapImageDone done = g_restore.done;
  g_restore = {};
  done(ok);
}

void RestoreFail() {
  if (g_restore.version != nullptr) fs_LbmDiscardVersion(&g_restore.version);
  RestoreEnd(0);
}

void CommittedCall(void*) { RestoreEnd(1); }
// DATABASE task: only posts.
void Committed(void*) { sys_PostCallNoArgs(TASK_FS_CLIENT, CommittedCall); }

void BlockGotCall(void* args);
void BlockGotPost(uint32_t status, LbmBlockRef* ref, void*) {
  sys_PostValue(TASK_FS_CLIENT, BlockGotCall, BlockGot{status, ref});
}

// One record per step: its number read and checked, then the block's buffer
// asked for; the data goes from the file straight into that buffer.
void CopyStep() {
  FsFile* f = g_restore.file;
  const uint32_t at = fs_Tell(f);
  const uint32_t size = fs_GetSize(f);
  if (at == size) {
    fs_LbmCommitVersion(g_restore.version, Committed, nullptr);
    fs_LbmRelease(&g_restore.version);
    return;
  }
  if (at > size || size - at < OTAP_IMAGE_RECORD_SIZE) return RestoreFail();
  uint8_t b[4];
  if (fs_Read(f, at, sizeof b, b) != FS_OK) return RestoreFail();
  const uint32_t block = sys_GetBe32(b);
  if (block == kNoBlock || block >= fs_LbmGetBlockCount(g_restore.partition)) return RestoreFail();
  fs_Seek(f, at + 4);
  fs_LbmGetBlockForWrite(g_restore.version, static_cast<uint16_t>(block), nullptr, BlockGotPost);
}

void BlockGotCall(void* args) {
  auto got = sys_ValueOf<BlockGot>(args);
  if (!g_restore.busy) SYS_FATAL(kFatalNoContext, 1);
  if (got.status != LBM_STATUS_OK || got.ref == nullptr) return RestoreFail();
  FsFile* f = g_restore.file;
  const uint32_t at = fs_Tell(f);
  // The record's size was checked before its number was read.
  if (fs_Read(f, at, LBM_BLOCK_SIZE, fs_LbmBlockData(got.ref)) != FS_OK) SYS_FATAL(kFatalBlockRead, at);
  fs_Seek(f, at + LBM_BLOCK_SIZE);
  fs_LbmReleaseBlock(&got.ref);
  CopyStep();
}

void GrantCall(void* args) {
  const auto grant = sys_ValueOf<Grant>(args);
  if (!g_restore.busy) SYS_FATAL(kFatalNoContext, 2);
  if (grant.status != LBM_STATUS_OK) return RestoreFail();
  if (grant.version == nullptr) SYS_FATAL(kFatalGrantWithoutVersion, g_restore.partition);
  if (g_restore.version != nullptr) SYS_FATAL(kFatalSecondGrant, g_restore.partition);
  LbmVersion* v = grant.version;
  fs_LbmMarkAllBlocksFree(v);
  if (g_restore.erase_first != 0) {
    // The empty version reaches flash before the copy's version is granted.
    g_restore.erase_first = 0;
    fs_LbmCommitAndRequest(v, nullptr, nullptr, &g_restore.request);
    fs_LbmRelease(&v);
    return;
  }
  g_restore.version = v;
  CopyStep();
}

// DATABASE task: only posts.
void Granted(LbmRequest*, uint32_t status, LbmVersion* version) {
  sys_PostValue(TASK_FS_CLIENT, GrantCall, Grant{status, version});
}

}  // namespace

uint8_t otap_PartitionSave(uint8_t partition, FsFile* file, OtapImageDone done) {
  if (g_save.busy) SYS_FATAL(kFatalSaveBusy, partition);
  LbmVersion* v = fs_LbmOpenPartition(partition);
  if (v == nullptr) return 0;
  g_save.busy = true;
  g_save.done = done;
  g_save.version = v;
  g_save.partition = partition;
  g_save.next_block = 0;
  fs_Seek(file, 0);
  g_save.request = {};
  g_save.request.arg = &g_save;
  g_save.request.done = AppendDone;
  g_save.request.file = file;
  sys_PostValue(TASK_FS_CLIENT, SaveStepCall, SaveStep{FS_OK, &g_save.request});
  return 1;
}

uint8_t otap_PartitionRestore(uint8_t partition, FsFile* file, OtapImageDone done, uint8_t erase_first) {
  if (g_restore.busy) SYS_FATAL(kFatalRestoreBusy, partition);
  g_restore = {true, file, partition, done, {}, nullptr, erase_first};
  fs_Seek(file, 0);
  g_restore.request = {nullptr, &g_restore, partition, Granted};
  fs_LbmRequestVersion(&g_restore.request);
  return 1;
}

void otap_PartitionImageTestPowerUp() {
  g_save = {};
  g_restore = {};
}
