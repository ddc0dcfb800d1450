#include "otap/state_files.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/text.h"
#include "core/task.h"
#include "core/time_base.h"
#include "otap/otap_file_ops.h"
#include "platform/hal/hal.h"

namespace {

struct SaveBlock {
  FsRequest request;
  StateFile* owner;
  uint8_t value[OTAP_STATE_VALUE_MAX];
};

struct SaveResult {
  SaveBlock* block;
  uint32_t status;
};

void SaveFinish(void* args) {
  const auto r = sys_ValueOf<SaveResult>(args);
  const OtapSavedFn saved = r.block->owner->saved;
  sys_Free(r.block);
  if (saved != nullptr) saved(r.status == FS_OK);
}

void OnSaveWritten(uint32_t status, FsRequest*, void* arg) {
  sys_PostValue(TASK_FS_CLIENT, SaveFinish, SaveResult{static_cast<SaveBlock*>(arg), status});
}

}  // namespace

StateFile* otap_StateFileOpen(const char* path, void* value, uint32_t length, OtapSavedFn saved) {
  if (path == nullptr || value == nullptr || length == 0 || length > OTAP_STATE_VALUE_MAX) return nullptr;
  FsFile* file = nullptr;
  if (otap_FileOpenOrCreateSync(&file, path) != FS_OK) return nullptr;
  bool ok = false;
  if (fs_GetSize(file) == length) {
    ok = fs_Read(file, 0, length, value) == FS_OK;
  } else {
    fs_Seek(file, 0);
    ok = otap_FileWriteSync(file, value, length) == FS_OK;
  }
  if (!ok) {
    fs_Close(&file);
    return nullptr;
  }
  auto* sf = static_cast<StateFile*>(sys_Malloc(sizeof(StateFile)));
  sf->file = file;
  sys_StrlCpy(sf->path, path, sizeof sf->path);
  sf->last_write_ms = sys_NowMs();
  sf->saved = saved;
  return sf;
}

void otap_StateFileSave(StateFile* file, const void* value, uint32_t length) {
  if (file == nullptr) SYS_FATAL(0, 0);
  const uint64_t now = sys_NowMs();
  if (now - file->last_write_ms <= OTAP_STATE_SAVE_MS) {
    if (file->saved != nullptr) file->saved(true);
    return;
  }
  if (length > OTAP_STATE_VALUE_MAX) SYS_FATAL(length, OTAP_STATE_VALUE_MAX);
  auto* b = static_cast<SaveBlock*>(sys_Malloc(sizeof(SaveBlock)));
  std::memset(b, 0, sizeof *b);
  std::memcpy(b->value, value, length);
  b->owner = file;
  b->request.file = file->file;
  b->request.offset = 0;
  b->request.length = length;
  b->request.data = b->value;
  b->request.done = OnSaveWritten;
  b->request.arg = b;
  file->last_write_ms = now;
  if (fs_RequestWrite(&b->request) != FS_OK) {
    sys_Free(b);
    if (file->saved != nullptr) file->saved(false);
  }
}

bool otap_StateFileClose(StateFile** file) {
  if (file == nullptr || *file == nullptr) return false;
  StateFile* sf = *file;
  *file = nullptr;
  fs_Close(&sf->file);
  const bool deleted = otap_FileDeleteSync(sf->path) == FS_OK;
  sys_Free(sf);
  return deleted;
}
