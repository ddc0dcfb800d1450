#include "otap/otap_entity.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/boot_identity.h"
#include "drivers/battery_gauge.h"
#include "drivers/radio_inhibit.h"
#include "otap/activation.h"
#include "otap/db_backup.h"
#include "otap/db_update.h"
#include "otap/incoming_transfers.h"
#include "otap/operation_requests.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_entity_test_hooks.h"
#include "otap/outgoing_transfers.h"
#include "otap/registration.h"
#include "otap/update_flag.h"
#include "otap/update_scheduler.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "storage/upcalls.h"

namespace {

struct EntityState {
  OtapEntity* entity;
  bool stopped;  // set once, never cleared
  SwTimer* retry;
  SwStartCount retry_starts;
  uint32_t bearer_in_use;  // 0 none
};
EntityState g;

// Shared with DATABASE: under the scheduler lock.
struct ResetCache {
  bool valid;
  bool needed;
};
ResetCache g_cache;

// The storage reset's one delete request and its path (FILESYSTEM holds them
// until the completion).
FsRequest g_delete;
char g_delete_path[FS_NAME_SIZE + 1];
NvWaiter g_reset_waiter;

// The asynchronous entity save: one write in flight at most.
struct Save {
  bool in_flight;
  uint8_t bytes[OTAP_ENTITY_FILE_SIZE];
  FsRequest request;
};
Save g_save;

void Encode(const OtapEntity* e, uint8_t* b) {
  std::memset(b, 0, OTAP_ENTITY_FILE_SIZE);
  b[0] = e->lastNs;
  for (int i = 0; i < 4; ++i) {
    b[4 + i] = static_cast<uint8_t>(e->manifestSufi >> (24 - 8 * i));
    b[8 + i] = static_cast<uint8_t>(e->windowSeconds >> (24 - 8 * i));
  }
}

uint32_t Word(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
         b[3];
}

/// Storage reset ///

void ResetStep(void*) { otap_StorageReset(); }
void ResetDeleted(uint32_t, FsRequest*, void*) { sys_PostCallNoArgs(TASK_FS_CLIENT, ResetStep); }
void ResetFinishCall(void*) { otap_StorageResetFinish(); }
void ResetCommitted(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  sys_PostCallNoArgs(TASK_DATABASE, ResetFinishCall);
}

// Posts the deletion of the first "ru/" file whose request can be posted;
// false when none is left.
bool DeleteNextFile() {
  FsDirCursor c;
  if (fs_DirOpen(&c, "ru/") != FS_OK) return false;
  FsDirEntry e;
  bool posted = false;
  while (!posted && fs_DirNext(&c, &e)) {
    std::snprintf(g_delete_path, sizeof g_delete_path, "%s", e.name);
    g_delete = {};
    g_delete.path = g_delete_path;
    g_delete.done = ResetDeleted;
    posted = fs_RequestDelete(&g_delete) == FS_OK;
  }
  fs_DirClose(&c);
  return posted;
}

/// Entity start ///

void StartCall(void*) { otap_EntityStart(); }
void RetryExpired(void* args) {
  if (!sys_StartCountCurrent(&g.retry_starts, sys_ValueOf<uint32_t>(args))) return;
  otap_EntityStart();
}
void RetryTimer() { sys_PostValue(TASK_FS_CLIENT, RetryExpired, sys_StartCountNow(&g.retry_starts)); }
void StopCall(void*) { otap_EntityStop(); }
void InitCall(void*) { otap_Init(); }

void BearerUpCall(void* args) {
  const auto r = sys_ValueOf<OtapBearerRecord>(args);
  otap_OnBearerUp(&r);
}
void BearerDownCall(void* args) { otap_OnBearerDown(sys_ValueOf<uint32_t>(args)); }

// Logs a finished outcome once; requests a deferred operation when allowed.
// False when a pending operation was started instead of the entity.
bool HandleRecord() {
  DbUpdateRecord r;
  if (!otap_DbRecordGet(&r)) return true;
  const bool finished = r.state == OTAP_UPDATE_ACTIVATED || r.state == OTAP_UPDATE_ROLLED_BACK;
  if (r.outcomeLogged == 0 && finished) {
    // The log opens only further on in the start: opened here, so that the
    // line the record marks as logged is in it.
    otap_LogStart();
    otap_Log(2, "%s %08X result=%d", r.state == OTAP_UPDATE_ACTIVATED ? "Activation" : "Rollback",
             static_cast<unsigned>(r.sufi), static_cast<int>(r.result));
    r.outcomeLogged = 1;
    (void)otap_DbRecordSet(&r);
    otap_UpdateFlagClear();
  }
  const bool deferred = r.state == OTAP_UPDATE_ACTIVATE_DEFERRED || r.state == OTAP_UPDATE_ROLLBACK_DEFERRED;
  if (deferred && otap_OperationPermission() != 0 && otap_OperationConditionsOk()) {
    if (otap_RequestOperation(r.state == OTAP_UPDATE_ROLLBACK_DEFERRED, r.forced != 0, r.sufi)) {
      otap_Log(2, "Pending operation %08X", static_cast<unsigned>(r.sufi));
      return false;
    }
    otap_Log(2, "Could not start operation %08X", static_cast<unsigned>(r.sufi));
  }
  return true;
}

uint32_t ReadEntityId() {
  uint32_t id = 0;
  const bool open = db_IsInstanceOpen(1);
  const uint16_t got = open ? db_ReadArray(nullptr, OTAP_ENTITY_ID_FIELD, 0, 1, DB_ARRAY_U32, &id, 0) : 0;
  if (got == 0) {
    log_Error(OTAP_LOG_ENTITY_ID, HAL_HERE(), open ? 1 : 0, got);
    return 0;  // registration is then not needed
  }
  return id;
}

/// Entity file ///

void SaveDone(uint32_t, FsRequest*, void*);

void SaveCheck(void*) {
  g_save.in_flight = false;
  if (g.entity == nullptr) return;
  uint8_t now[OTAP_ENTITY_FILE_SIZE];
  Encode(g.entity, now);
  if (std::memcmp(now, g_save.bytes, sizeof now) != 0) otap_EntitySave(g.entity, false);
}

void SaveDone(uint32_t, FsRequest*, void*) { sys_PostCallNoArgs(TASK_FS_CLIENT, SaveCheck); }

void DeferredActivationCheck(void*) {
  uint32_t sufi = OTAP_NO_SUFI;
  uint32_t extra = 0;
  uint32_t type = 0;
  otap_PendingActivationRead(&sufi, &extra, &type);
  if (sufi == OTAP_NO_SUFI || g.entity == nullptr) return;
  if (otap_Activate(sufi, g.entity->manifestSufi, extra, type) != 0) otap_PendingActivationClear();
}
void DeferredActivationPost(uint32_t) { sys_PostCallNoArgs(TASK_FS_CLIENT, DeferredActivationCheck); }

}  // namespace

// ---- Start-up and storage reset -------------------------------------------------------

void otap_InitPost() { sys_PostCallNoArgs(TASK_FS_CLIENT, InitCall); }

void otap_Init() {
  if (!otap_StorageResetNeeded()) return;
  otap_SendStatusMessage(0, 0, 0);
  otap_StorageReset();
}

bool otap_StorageResetNeeded() {
  {
    const KernSchedLockGuard lock;
    if (g_cache.valid) return g_cache.needed;
  }
  uint8_t ready = 0;
  const bool needed = otap_SlotEraseRequested(1) || otap_SlotEraseRequested(0) ||
                      !nv_Read(OTAP_NV_STORAGE_READY, &ready, sizeof ready);
  const KernSchedLockGuard lock;
  g_cache = {true, needed};
  return needed;
}

void otap_StorageReset() {
  if (DeleteNextFile()) return;
  otap_PendingActivationClear();
  otap_LastResponseClear();
  if (!nv_BeginUpdate()) {
    log_Error(OTAP_LOG_RESET_SESSION, HAL_HERE(), 0, 0);
    return;
  }
  const uint8_t one = 1;
  nv_Write(OTAP_NV_STORAGE_READY, &one, sizeof one);
  g_reset_waiter = {nullptr, nullptr, ResetCommitted};
  nv_EndUpdate(&g_reset_waiter);
}

void otap_StorageResetFinish() {
  otap_UpdateFlagErase();
  (void)otap_SlotTransition(0, 4);
  (void)otap_SlotTransition(1, 4);
  const KernSchedLockGuard lock;
  g_cache = {};
}

// ---- Entity start and stop ------------------------------------------------------------

void otap_EntityStartPost() {
  sys_PostCallNoArgs(TASK_FS_CLIENT, StartCall);
}

void otap_EntityStart() {
  if (g.stopped) return;
  // The bearer list comes from the PERS task's start; like an unfinished
  // storage reset, its absence only delays the start.
  if (otap_StorageResetNeeded() || cp_BootInfoValid() == 0 || !otap_BearerListExists()) {
    sys_StartCountBump(&g.retry_starts);
    sys_TimerStart(sys_TimerEnsureFn(&g.retry, RetryTimer), OTAP_START_RETRY_MS);
    return;
  }
  if (g.retry != nullptr) {
    sys_StartCountBump(&g.retry_starts);
    sys_TimerDelete(&g.retry);
  }
  if (!HandleRecord()) return;
  otap_SendStatusToPers(false);
  if (!db_IsInstanceOpen(1)) SYS_FATAL(OTAP_ENABLE_FIELD, 1);
  if (db_ReadField(nullptr, OTAP_ENABLE_FIELD, 0, 0, 8, 0, 0) == 0) return;
  if (g.entity != nullptr) {
    otap_Log(1, "Entity already started");
    return;
  }
  otap_LogStart();
  const uint32_t id = ReadEntityId();
  otap_Log(1, "Starting OTAP Entity %u", static_cast<unsigned>(id));
  (void)otap_EntityCreate(id);
  otap_BearerSelect(otap_BearerListEnable());
}

void otap_EntityStopPost() { sys_PostCallNoArgs(TASK_FS_CLIENT, StopCall); }

void otap_EntityStop() {
  otap_Log(1, "Shutting down OTAP Entity");
  g.stopped = true;
  if (g.retry != nullptr) {
    sys_StartCountBump(&g.retry_starts);
    sys_TimerDelete(&g.retry);
  }
  if (g.entity != nullptr) otap_EntityDestroy(g.entity);
  otap_BearerListDestroy();
  g.bearer_in_use = 0;
  otap_LogStop();
}

// ---- Bearers -------------------------------------------------------------------------

void otap_BearerUpPost(uint32_t id, const OtapBearerInfo* info) {
  const OtapBearerRecord r = {id, *info};
  sys_PostValue(TASK_FS_CLIENT, BearerUpCall, r);
}

void otap_BearerDownPost(uint32_t id) {
  sys_PostValue(TASK_FS_CLIENT, BearerDownCall, id);
}

void otap_OnBearerUp(const OtapBearerRecord* record) {
  otap_Log(1, "Bearer %x is up using profile %d metric %u", static_cast<unsigned>(record->id),
           static_cast<int>(record->info.profile), static_cast<unsigned>(record->info.metric));
  otap_BearerSelect(otap_BearerListAdd(record));
}

void otap_OnBearerDown(uint32_t id) {
  otap_Log(1, "Bearer %x is down", static_cast<unsigned>(id));
  otap_BearerSelect(otap_BearerListRemove(id));
}

void otap_BearerSelect(const OtapBearerRecord* record) {
  if (g.entity == nullptr) return;
  if (record == nullptr) {
    otap_UdpBearerClose();
    g.bearer_in_use = 0;
    return;
  }
  if (record->id == g.bearer_in_use) return;
  otap_UdpBearerClose();
  if (otap_UdpBearerConfigure(g.entity->entityId, record->id, record->info.profile, record->info.kind,
                              record->info.mtu, record->info.rate) == 0) {
    log_Error(OTAP_LOG_CONFIGURE_FAILED, HAL_HERE(), record->id, record->info.profile);
    return;
  }
  g.bearer_in_use = record->id;
  otap_Log(1, "Bearer %x is active using profile %d", static_cast<unsigned>(record->id),
           static_cast<int>(record->info.profile));
}

uint32_t otap_BearerInUse() { return g.bearer_in_use; }

// ---- Entity ------------------------------------------------------------------------------

OtapEntity* otap_EntityCreate(uint32_t entity_id) {
  auto* e = static_cast<OtapEntity*>(sys_Malloc(sizeof(OtapEntity)));
  *e = {entity_id, 0xFF, OTAP_NO_SUFI, 0, {nullptr, 0}, nullptr};
  if (g.entity != nullptr) {
    otap_EntityDestroy(e);
    return nullptr;
  }
  char path[OTAP_PATH_SIZE];
  otap_RecordFilePath("entity", path, sizeof path);
  uint8_t b[OTAP_ENTITY_FILE_SIZE];
  if (otap_FileOpenOrCreateSync(&e->file, path) == FS_OK && fs_GetSize(e->file) == OTAP_ENTITY_FILE_SIZE &&
      fs_Read(e->file, 0, sizeof b, b) == FS_OK) {
    e->lastNs = b[0];
    e->manifestSufi = Word(b + 4);
    e->windowSeconds = Word(b + 8);
  } else {
    e->lastNs = 0;
    e->manifestSufi = OTAP_NO_SUFI;
    e->windowSeconds = 0;
    otap_PendingActivationClear();
    otap_LastResponseClear();
  }
  g.entity = e;
  DbUpdateRecord r;
  if (otap_DbRecordGet(&r) && r.outcomeReported == 0 &&
      (r.state == OTAP_UPDATE_ACTIVATED || r.state == OTAP_UPDATE_ROLLED_BACK)) {
    otap_RegistrationSetFirstDelay(e->windowSeconds * 1000);
    e->manifestSufi = OTAP_NO_SUFI;
    otap_PendingActivationClear();
    otap_LastResponseClear();
    otap_EntitySave(e, false);
  } else {
    otap_RegistrationSetFirstDelay(0);
  }
  otap_SchedStart(DeferredActivationPost);
  if (e->manifestSufi != OTAP_NO_SUFI) {
    otap_ReceivedFilePath(e->manifestSufi, path, sizeof path);
    if (fs_Exists(path)) (void)otap_SchedNotify(1, e->manifestSufi);
  }
  return e;
}

bool otap_GroupListContains(const OtapGroupList* list, uint32_t address) {
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->addresses[i] == address) return true;
  return false;
}

void otap_GroupListFree(OtapGroupList* list) {
  if (list->addresses != nullptr) sys_Free(list->addresses);
  list->addresses = nullptr;
  list->count = 0;
}

void otap_EntityDestroy(OtapEntity* entity) {
  if (entity == nullptr) return;
  if (entity == g.entity) {
    g.entity = nullptr;
    otap_EntitySave(entity, true);
    if (entity->file != nullptr) fs_Close(&entity->file);
    otap_IncomingEndAll();
    otap_OutgoingEndAll();
    otap_SchedStop();
  }
  otap_GroupListFree(&entity->groups);
  sys_Free(entity);
}

void otap_EntitySave(OtapEntity* entity, bool synchronous) {
  if (entity == nullptr) return;
  if (entity->file == nullptr) {
    log_Error(OTAP_LOG_ENTITY_SAVE, HAL_CALLER(), 0, 0);
    return;
  }
  if (synchronous) {
    uint8_t b[OTAP_ENTITY_FILE_SIZE];
    Encode(entity, b);
    // Behind any write in flight: FILESYSTEM serves its requests in order.
    const uint32_t status = otap_FileWriteSync(entity->file, b, sizeof b);
    if (status != FS_OK) log_Error(OTAP_LOG_ENTITY_SAVE, HAL_CALLER(), status, 1);
    return;
  }
  if (g_save.in_flight) return;  // the completion check writes the newer values
  Encode(entity, g_save.bytes);
  g_save.request = {};
  g_save.request.file = entity->file;
  g_save.request.offset = 0;
  g_save.request.length = OTAP_ENTITY_FILE_SIZE;
  g_save.request.data = g_save.bytes;
  g_save.request.done = SaveDone;
  const uint32_t status = fs_RequestWrite(&g_save.request);
  if (status != FS_OK) {
    log_Error(OTAP_LOG_ENTITY_SAVE, HAL_CALLER(), status, 0);
    return;
  }
  g_save.in_flight = true;
}

uint32_t otap_EntityId(const OtapEntity* entity) { return entity == nullptr ? 0xFFFFFFFFu : entity->entityId; }

OtapEntity* otap_CurrentEntity() { return g.entity; }

// ---- Operations ----------------------------------------------------------------------

bool otap_OperationConditionsOk() {
  BatteryRecord b = {};
  if (io_BatteryRead(&b) == 0) return false;
  return b.percent >= OTAP_BATTERY_MIN && !io_IsKilled();
}

void otap_UserOperationRequest(uint32_t kind) {
  OtapUpdateNotice n = {kind, 0, 2, 2, nullptr};
  if (!otap_OperationConditionsOk()) {
    n.status = 3;
  } else {
    DbUpdateRecord r;
    (void)otap_DbRecordGet(&r);
    bool started = false;
    if (kind == 0 && (r.state == OTAP_UPDATE_ACTIVATE_REQUESTED || r.state == OTAP_UPDATE_ACTIVATE_AWAITING ||
                      r.state == OTAP_UPDATE_ACTIVATE_DEFERRED)) {
      started = otap_RequestOperation(false, false, r.sufi);
    } else if (kind == 1 && otap_BackupsComplete()) {
      started = otap_RequestOperation(true, false, r.currentSufi);
    }
    if (started) {
      n.progress = 0;
      n.status = 0;
    }
  }
  otap_SendUpdateNotice(n);
}

uint32_t otap_EntityTestStartCount() { return sys_StartCountNow(&g.retry_starts); }

void otap_EntityTestPowerUp() {
  g = {};
  g_cache = {};
  g_save = {};
}
