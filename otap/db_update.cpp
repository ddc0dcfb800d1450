#include "otap/db_update.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "otap/operation_requests.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/db_update_test_hooks.h"
#include "otap/update_flag.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"

namespace {

constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultFailed = 3;
constexpr uint32_t kResultUndone = 6;
constexpr uint8_t kDbInstances = 4;
constexpr char kNoText[] = "...";

// Fatal stop codes (info1).
enum : uint32_t {
  kFatalOpenAtResume = 1,  // a resumed database step with a codeplug instance open (step, state)
};

// ---- Record ---------------------------------------------------------------------

void RecordPath(char* out) { otap_RecordFilePath("record", out, OTAP_PATH_SIZE); }

// ---- Machine ---------------------------------------------------------------------

constexpr uint32_t kStates = DBU_STATES;
constexpr uint32_t kEvents = DBU_EVENTS;
constexpr int32_t kF = static_cast<int32_t>(kStates) + 3;  // fatal
constexpr int32_t kCells[kStates * kEvents] = {
    // START_UPD  START_OVL_RB          STEP_OK             STEP_FAILED           UNEXP START_DB_RB     START_OVL_UPD
    DBU_BACKUP, DBU_OVERLAY_ROLLBACK, kF,                 kF,                   kF, DBU_DB_ROLLBACK, DBU_OVERLAY_UPDATE,  // IDLE
    kF,         kF,                   DBU_OVERLAY_UPDATE, DBU_FINISH,           kF, kF,              kF,  // BACKUP
    kF,         kF,                   DBU_DB_UPDATE,      DBU_OVERLAY_ROLLBACK, kF, kF,              kF,  // OVERLAY_UPDATE
    kF,         kF,                   DBU_UPDATE_DONE,    DBU_OVERLAY_ROLLBACK, kF, kF,              kF,  // DB_UPDATE
    kF,         kF,                   DBU_FINISH,         kF,                   kF, kF,              kF,  // UPDATE_DONE
    kF,         kF,                   DBU_DB_ROLLBACK,    DBU_FINISH,           kF, kF,              kF,  // OVERLAY_ROLLBACK
    kF,         kF,                   DBU_ROLLBACK_DONE,  DBU_FINISH,           kF, kF,              kF,  // DB_ROLLBACK
    kF,         kF,                   DBU_FINISH,         DBU_FINISH,           kF, kF,              kF,  // ROLLBACK_DONE
    kF,         kF,                   kF,                 kF,                   kF, kF,              kF,  // FINISH
};
static_assert(sizeof kCells / sizeof kCells[0] == kStates * kEvents);

void EnterIdle();
void EnterBackup();
void EnterOverlayUpdate();
void EnterDbUpdate();
void EnterUpdateDone();
void EnterOverlayRollback();
void EnterDbRollback();
void EnterRollbackDone();
void EnterFinish();
constexpr SmEntryFn kEntries[DBU_STATES] = {EnterIdle,           EnterBackup,     EnterOverlayUpdate,
                                            EnterDbUpdate,       EnterUpdateDone, EnterOverlayRollback,
                                            EnterDbRollback,     EnterRollbackDone, EnterFinish};
constexpr SmCellDef kMachine = {DBU_STATES, DBU_EVENTS, kCells, kEntries, 0, SM_DROP_HIGH_EVENTS};

bool RealBackupStart(OtapBackupDone done) { return otap_BackupStart(done); }
bool RealRestoreStart(OtapBackupDone done) { return otap_RestoreStart(done); }
uint32_t RealUpdatePrepare(uint32_t sufi) { return otap_SoftwareUpdatePrepare(sufi); }
uint32_t RealRollbackPrepare() { return otap_SoftwareRollbackPrepare(); }
uint32_t RealPatchBegin(const char* path, OtapPatchDone done) { return otap_DbPatchBegin(path, done); }
constexpr OtapDbStepOps kRealSteps = {RealBackupStart, RealRestoreStart, RealUpdatePrepare, RealRollbackPrepare,
                                      RealPatchBegin};

struct Sequence {
  bool initialised;
  SmCellMachine machine;
  DbUpdateRecord r;      // the working record; written before each step
  uint32_t current;      // the state whose step runs, 0 when none
  OtapUpdateNotice notice;
  char text[OTAP_DB_STRING_FIELD + 1];
  SwTimer* guard;
  SwStartCount guard_run;
  SwTimer* release;
  SwStartCount release_run;
  bool released;
  const OtapDbStepOps* steps;
};

Sequence g = {};

void Seen(uint32_t kind);

const OtapDbStepOps& Steps() { return g.steps != nullptr ? *g.steps : kRealSteps; }

bool AnyInstanceOpen() {
  for (uint8_t i = 0; i < kDbInstances; i++) {
    if (db_IsInstanceOpen(i)) return true;
  }
  return false;
}

void DispatchCall(void* args) { sm_CellDispatch(&g.machine, kMachine, sys_ValueOf<uint32_t>(args)); }

bool Write() { return otap_DbRecordWrite(&g.r) != 0; }

// Starts a step: the current-step word and the persisted step code.
void Begin(uint32_t state, uint32_t step) {
  g.current = state;
  g.r.step = step;
}

void Succeed() { otap_DbStepDone(g.current, 0); }
void Fail() { otap_DbStepDone(g.current, 1); }

// ---- Timers (timer context: only post) ------------------------------------------

template <SwStartCount Sequence::*Run, void (*Fn)()>
void PostCounted() {
  void* args = sys_PostCall(
      TASK_FS_CLIENT,
      [](void* a) {
        if (sys_StartCountCurrent(&(g.*Run), sys_ValueOf<uint32_t>(a))) Fn();
      },
      sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&(g.*Run));
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_FS_CLIENT);
}

void GuardExpired() { otap_DbUpdateEvent(DBU_EV_UNEXPECTED); }
void ReleaseExpired() { otap_RequestRestart(); }

// The end of every sequence: the log closed, then the restart 1 s later.
void Release() {
  if (g.released) return;
  g.released = true;
  otap_LogStop();
  if (g.release == nullptr) g.release = sys_TimerCreateFn(PostCounted<&Sequence::release_run, ReleaseExpired>);
  sys_StartCountBump(&g.release_run);
  sys_TimerStart(g.release, OTAP_DBU_RELEASE_MS);
}

// ---- Identification texts and the notice ---------------------------------------------

void StringsPath(char* out) { otap_RecordFilePath("string", out, OTAP_PATH_SIZE); }

void ReadText(uint16_t record, uint8_t* field) {
  char text[OTAP_DB_STRING_FIELD] = {};
  uint16_t n = 0;
  (void)db_ReadStringIfOpen(OTAP_DB_TEXT_FIELD, record, 0, OTAP_DB_STRING_FIELD - 1, text, &n);
  if (!db_IsInstanceOpen(2)) {
    std::memcpy(text, kNoText, sizeof kNoText - 1);
    n = sizeof kNoText - 1;
  }
  std::memcpy(field, text, n);
}

void SaveStrings() {
  uint8_t b[OTAP_DB_STRINGS_SIZE] = {};
  ReadText(OTAP_DB_TEXT_CURRENT, b);
  ReadText(OTAP_DB_TEXT_PREVIOUS, b + OTAP_DB_STRING_FIELD);
  char path[OTAP_PATH_SIZE];
  StringsPath(path);
  FsFile* f = nullptr;
  const uint32_t opened = otap_FileOpenOrCreateSync(&f, path);
  if (opened != FS_OK || f == nullptr) {
    log_Error(OTAP_LOG_DBU_STRING_CREATE, HAL_HERE(), opened, 0);
    return;
  }
  fs_Seek(f, 0);
  const uint32_t written = otap_FileWriteSync(f, b, sizeof b);
  if (written != FS_OK) log_Error(OTAP_LOG_DBU_STRING_WRITE, HAL_HERE(), written, 0);
  if (fs_GetSize(f) < sizeof b) log_Error(OTAP_LOG_DBU_STRING_SHORT, HAL_HERE(), fs_GetSize(f), 0);
  fs_Close(&f);
  if (f != nullptr) log_Error(OTAP_LOG_DBU_STRING_CLOSE, HAL_HERE(), 0, 0);
}

// The first text while an activation proceeds without failure, else the second.
void LoadNoticeText(bool first) {
  std::memset(g.text, 0, sizeof g.text);
  char path[OTAP_PATH_SIZE];
  StringsPath(path);
  FsFile* f = nullptr;
  uint8_t b[OTAP_DB_STRINGS_SIZE] = {};
  bool read = false;
  if (fs_Open(&f, path) == FS_OK) {
    read = fs_GetSize(f) >= sizeof b && fs_Read(f, 0, sizeof b, b) == FS_OK;
    fs_Close(&f);
  }
  if (!read) {
    std::memcpy(g.text, kNoText, sizeof kNoText - 1);
    return;
  }
  const uint8_t* field = b + (first ? 0 : OTAP_DB_STRING_FIELD);
  for (uint32_t i = 0; i < OTAP_DB_STRING_FIELD && field[i] != 0; i++) g.text[i] = static_cast<char>(field[i]);
}

void SendNotice() {
  g.notice.text = g.text;
  otap_SendUpdateNotice(g.notice);
}

// ---- Step completions (FS_CLIENT) ---------------------------------------------------

void BackupDone(bool ok) {
  if (ok) {
    otap_Log(1, "DB backup okay");
    return otap_DbStepDone(DBU_BACKUP, 0);
  }
  otap_Log(1, "DB backup failed");
  otap_DbUpdateCleanFiles(false);
  g.r.result = kResultFailed;
  otap_DbStepDone(DBU_BACKUP, 1);
}

void PatchDone(uint32_t code) {
  if (code == OTAP_PATCH_OK) {
    otap_Log(1, "DB update okay");
    return otap_DbStepDone(DBU_DB_UPDATE, 0);
  }
  if (code == OTAP_PATCH_NOT_FOR_ME) {
    otap_Log(1, "DB update not required");
    return otap_DbStepDone(DBU_DB_UPDATE, 0);
  }
  g.r.result = kResultFailed;
  otap_Log(1, "DB update error (%u)", static_cast<unsigned>(code));
  otap_DbStepDone(DBU_DB_UPDATE, 1);
}

void RestoreDone(bool ok) {
  if (ok) {
    otap_Log(1, "DB rollback okay");
    return otap_DbStepDone(DBU_DB_ROLLBACK, 0);
  }
  g.r.result = kResultFailed;
  otap_Log(1, "DB rollback failed");
  otap_DbStepDone(DBU_DB_ROLLBACK, 1);
}

// ---- Entry actions ----------------------------------------------------------------

void EnterIdle() { g.current = 0; }

void EnterBackup() {
  g.current = DBU_BACKUP;
  if (g.r.result != kResultOk) return Fail();
  Begin(DBU_BACKUP, OTAP_DBSTEP_BACKUP);
  if (!Write()) return Fail();
  if (!Steps().backupStart(BackupDone)) return Fail();
  otap_Log(1, "DB backup started");
}

void OverlayUpdateFailed() {
  otap_Log(1, "Overlay update finished");
  g.r.result = kResultFailed;
  Fail();
}

void EnterOverlayUpdate() {
  g.current = DBU_OVERLAY_UPDATE;
  if (g.r.result != kResultOk) return OverlayUpdateFailed();
  Begin(DBU_OVERLAY_UPDATE, OTAP_DBSTEP_OVERLAY_UPDATE);
  if (!Write()) return OverlayUpdateFailed();
  switch (Steps().updatePrepare(g.r.sufi)) {
    case 0:
      otap_Log(1, "Overlay update not required");
      return Succeed();
    case 1: return Release();  // the step completes when the sequence resumes after the restart
    default: return OverlayUpdateFailed();
  }
}

void EnterDbUpdate() {
  g.current = DBU_DB_UPDATE;
  SendNotice();
  if (g.r.result != kResultOk) return PatchDone(OTAP_PATCH_NO_FILE);
  Begin(DBU_DB_UPDATE, OTAP_DBSTEP_DB_UPDATE);
  if (!Write()) return PatchDone(OTAP_PATCH_NO_FILE);
  otap_UpdateFlagMarkInProgress();
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(g.r.sufi, path, sizeof path);
  const uint32_t code = Steps().patchBegin(path, PatchDone);
  if (code == OTAP_PATCH_OK) {
    otap_Log(1, "DB update started");
    Seen(OTAP_DBU_SEEN_PATCHING);
    return;
  }
  PatchDone(code);
}

void EnterUpdateDone() {
  g.current = DBU_UPDATE_DONE;
  g.r.state = OTAP_UPDATE_ACTIVATED;
  otap_DbUpdateEvent(DBU_EV_STEP_OK);
}

void OverlayRollbackFailed() {
  otap_Log(1, "Overlay rollback finished");
  g.r.result = kResultFailed;
  Fail();
}

void EnterOverlayRollback() {
  Begin(DBU_OVERLAY_ROLLBACK, OTAP_DBSTEP_OVERLAY_ROLLBACK);
  if (!Write()) return OverlayRollbackFailed();
  otap_UpdateFlagMarkInProgress();
  // An open database cannot be rolled back under its own feet: restart,
  // and the flag word keeps it closed at the next start.
  if (AnyInstanceOpen()) return Release();
  switch (Steps().rollbackPrepare()) {
    case 0:
      otap_Log(1, "Overlay rollback not required");
      return Succeed();
    case 1: return Release();
    default: return OverlayRollbackFailed();
  }
}

void EnterDbRollback() {
  Begin(DBU_DB_ROLLBACK, OTAP_DBSTEP_DB_ROLLBACK);
  if (!Write()) return Fail();
  if (!Steps().restoreStart(RestoreDone)) return Fail();
  otap_Log(1, "DB rollback started");
}

void EnterRollbackDone() {
  g.current = DBU_ROLLBACK_DONE;
  if (g.r.state == OTAP_UPDATE_ROLLBACK_REQUESTED) {
    g.r.state = OTAP_UPDATE_ROLLED_BACK;
    return otap_DbUpdateEvent(DBU_EV_STEP_OK);
  }
  if (g.r.result != kResultOk) {
    g.r.state = OTAP_UPDATE_ACTIVATED;
    return otap_DbUpdateEvent(DBU_EV_STEP_OK);
  }
  // An interrupted (not refused) activation: apply it again from the
  // overlay step after the restart.
  g.r.step = OTAP_DBSTEP_OVERLAY_UPDATE;
  if (!Write()) return otap_DbUpdateEvent(DBU_EV_STEP_FAILED);
  otap_UpdateFlagClear();
  Release();
}

void EnterFinish() {
  g.current = DBU_FINISH;
  DbUpdateRecord& r = g.r;
  r.step = OTAP_DBSTEP_NONE;
  if (r.result != kResultOk) {
    if (r.state == OTAP_UPDATE_ACTIVATE_REQUESTED) r.state = OTAP_UPDATE_ACTIVATED;
    if (r.state == OTAP_UPDATE_ROLLBACK_REQUESTED) r.state = OTAP_UPDATE_ROLLED_BACK;
  }
  const bool rolled_back = r.state == OTAP_UPDATE_ROLLED_BACK;
  if (rolled_back) {
    otap_UpdateFlagClear();
    otap_DbUpdateCleanFiles(true);
    r.currentSufi = r.previousSufi;
    r.previousSufi = OTAP_NO_SUFI;
    if (r.result == kResultUndone) r.state = OTAP_UPDATE_ACTIVATED;
  } else if (r.state == OTAP_UPDATE_ACTIVATED && r.result == kResultOk) {
    r.previousSufi = r.currentSufi;
    r.currentSufi = r.sufi;
    otap_UpdateFlagMarkCommitted();
  } else if (r.state == OTAP_UPDATE_ACTIVATED) {
    otap_UpdateFlagClear();
    otap_DbUpdateCleanFiles(true);
  }
  (void)Write();
  Seen(rolled_back ? OTAP_DBU_SEEN_ROLLED_BACK : OTAP_DBU_SEEN_UPDATED);
  Release();
}

void DeleteAllUnder(void (*dir_of)(char*, uint32_t)) {
  char dir[OTAP_PATH_SIZE];
  dir_of(dir, sizeof dir);
  FsDirCursor c;
  if (fs_DirOpen(&c, dir) != FS_OK) return;
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) otap_FileDeleteAsync(e.name);
  fs_DirClose(&c);
}

void Raise(uint32_t event) { otap_DbUpdateEvent(event); }

// Tests only; kept across power-ups (a test watches a run of several starts).
void (*g_record_observer)(const DbUpdateRecord& written) = nullptr;
void (*g_progress_observer)(uint32_t kind, const DbUpdateRecord& record) = nullptr;

void Seen(uint32_t kind) {
  if (g_progress_observer != nullptr) g_progress_observer(kind, g.r);
}

}  // namespace

// ---- Record ---------------------------------------------------------------------

DbUpdateRecord otap_DbRecordDefaults() {
  return {OTAP_UPDATE_NONE, OTAP_NO_SUFI, 1, OTAP_NO_SUFI, OTAP_NO_SUFI, 1, 1, 0, 0, OTAP_DBSTEP_NONE};
}

void otap_DbRecordEncode(const DbUpdateRecord& r, uint8_t b[OTAP_DB_RECORD_SIZE]) {
  sys_PutBe32(b, r.state);
  sys_PutBe32(b + 4, r.sufi);
  sys_PutBe32(b + 8, r.result);
  sys_PutBe32(b + 12, r.currentSufi);
  sys_PutBe32(b + 16, r.previousSufi);
  b[20] = r.outcomeLogged;
  b[21] = r.outcomeReported;
  b[22] = r.forced;
  b[23] = 0;
  sys_PutBe32(b + 24, r.step);
}

DbUpdateRecord otap_DbRecordDecode(const uint8_t b[OTAP_DB_RECORD_SIZE]) {
  return {sys_GetBe32(b),      sys_GetBe32(b + 4), sys_GetBe32(b + 8), sys_GetBe32(b + 12), sys_GetBe32(b + 16),
          b[20],               b[21],              b[22],              0,                   sys_GetBe32(b + 24)};
}

uint8_t otap_DbRecordRead(DbUpdateRecord* out) {
  *out = otap_DbRecordDefaults();
  char path[OTAP_PATH_SIZE];
  RecordPath(path);
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return 0;
  uint8_t b[OTAP_DB_RECORD_SIZE];
  const bool ok = fs_GetSize(f) == OTAP_DB_RECORD_SIZE && fs_Read(f, 0, sizeof b, b) == FS_OK;
  fs_Close(&f);
  if (!ok) return 0;
  *out = otap_DbRecordDecode(b);
  return 1;
}

uint8_t otap_DbRecordWrite(const DbUpdateRecord* record) {
  char path[OTAP_PATH_SIZE];
  RecordPath(path);
  uint8_t b[OTAP_DB_RECORD_SIZE];
  otap_DbRecordEncode(*record, b);
  FsFile* f = nullptr;
  if (otap_FileOpenOrCreateSync(&f, path) != FS_OK) return 0;
  if (fs_GetSize(f) > OTAP_DB_RECORD_SIZE) {
    // A longer file would keep reading as the defaults: start it anew.
    fs_Close(&f);
    if (otap_FileDeleteSync(path) != FS_OK || otap_FileOpenOrCreateSync(&f, path) != FS_OK) return 0;
  }
  fs_Seek(f, 0);
  const uint32_t status = otap_FileWriteSync(f, b, sizeof b);
  fs_Close(&f);
  if (status == FS_OK && g_record_observer != nullptr) g_record_observer(*record);
  return status == FS_OK ? 1 : 0;
}

bool otap_DbRecordGet(DbUpdateRecord* out) { return otap_DbRecordRead(out) != 0; }

uint8_t otap_DbRecordSet(const DbUpdateRecord* record) {
  DbUpdateRecord stored;
  if (otap_DbRecordRead(&stored) != 0 && stored.step != OTAP_DBSTEP_NONE) return 0;
  DbUpdateRecord next = *record;
  next.step = stored.step;
  return otap_DbRecordWrite(&next);
}

uint8_t otap_DbUpdatePending() {
  DbUpdateRecord r;
  if (otap_DbRecordRead(&r) == 0) return 0;
  const bool requested = r.state == OTAP_UPDATE_ACTIVATE_REQUESTED || r.state == OTAP_UPDATE_ROLLBACK_REQUESTED;
  return requested || otap_UpdateFlagAsksRollback() ? 1 : 0;
}

// ---- Sequence ---------------------------------------------------------------------

uint8_t otap_DbUpdateResume() {
  if (!g.initialised) {
    g.initialised = true;
    otap_LogStart();
    sm_CellStart(&g.machine, kMachine);
  }
  if (otap_DbRecordRead(&g.r) == 0) {
    log_Error(OTAP_LOG_DBU_NO_RECORD, HAL_HERE(), 0, 0);
    return 0;
  }
  DbUpdateRecord& r = g.r;
  g.notice = {};
  if (g.guard == nullptr) g.guard = sys_TimerCreateFn(PostCounted<&Sequence::guard_run, GuardExpired>);
  sys_StartCountBump(&g.guard_run);
  sys_TimerStart(g.guard, OTAP_DBU_GUARD_MS);
  if (r.step == OTAP_DBSTEP_NONE) {
    if (otap_UpdateFlagAsksRollback()) {
      r.state = OTAP_UPDATE_ROLLBACK_REQUESTED;
      r.result = kResultUndone;
    } else {
      r.result = kResultOk;
    }
  }
  if (r.state == OTAP_UPDATE_ACTIVATE_REQUESTED) {
    if (r.step == OTAP_DBSTEP_NONE) SaveStrings();
    if (log_ErrorDumpSaved() != 0) r.result = kResultFailed;
    LoadNoticeText(r.result == kResultOk);
    g.notice.operation = 0;
    SendNotice();
    switch (r.step) {
      case OTAP_DBSTEP_BACKUP:
      case OTAP_DBSTEP_NONE: Raise(DBU_EV_START_UPDATE); break;
      case OTAP_DBSTEP_DB_UPDATE:
      case OTAP_DBSTEP_DB_ROLLBACK:
        if (AnyInstanceOpen()) SYS_FATAL(kFatalOpenAtResume, r.step);
        Raise(r.result == kResultOk ? DBU_EV_START_DB_ROLLBACK : DBU_EV_START_OVERLAY_ROLLBACK);
        break;
      case OTAP_DBSTEP_OVERLAY_UPDATE: Raise(DBU_EV_START_OVERLAY_UPDATE); break;
      case OTAP_DBSTEP_OVERLAY_ROLLBACK:
        if (AnyInstanceOpen()) log_Error(OTAP_LOG_DBU_OPEN_AT_OVERLAY, HAL_HERE(), 0, 0);
        Raise(DBU_EV_START_OVERLAY_ROLLBACK);
        break;
      default: log_Error(OTAP_LOG_DBU_UPDATE_STEP, HAL_HERE(), r.step, 0); return 0;
    }
    return 1;
  }
  if (r.state == OTAP_UPDATE_ROLLBACK_REQUESTED) {
    LoadNoticeText(false);
    g.notice.operation = 1;
    SendNotice();
    switch (r.step) {
      case OTAP_DBSTEP_NONE: Raise(DBU_EV_START_OVERLAY_ROLLBACK); break;
      case OTAP_DBSTEP_DB_ROLLBACK:
      case OTAP_DBSTEP_OVERLAY_ROLLBACK:
        if (AnyInstanceOpen()) SYS_FATAL(kFatalOpenAtResume, r.step);
        Raise(DBU_EV_START_OVERLAY_ROLLBACK);
        break;
      default: log_Error(OTAP_LOG_DBU_ROLLBACK_STEP, HAL_HERE(), r.step, 0); return 0;
    }
  }
  return 1;
}

void otap_DbUpdateEvent(uint32_t event) {
  if (event >= DBU_EVENTS) return;
  sys_PostValue(TASK_FS_CLIENT, DispatchCall, event);
}

void otap_DbStepDone(uint32_t step, uint8_t failed) {
  if (step != g.current) return otap_DbUpdateEvent(DBU_EV_UNEXPECTED);
  g.current = 0;
  otap_DbUpdateEvent(failed != 0 ? DBU_EV_STEP_FAILED : DBU_EV_STEP_OK);
}

void otap_DbUpdateCleanFiles(bool transfer_area) {
  otap_BackupsDelete();
  DeleteAllUnder(otap_CommittedDirPath);
  if (transfer_area) DeleteAllUnder(otap_TransferDirPath);
}

void otap_DbUpdateTestSteps(const OtapDbStepOps* ops) { g.steps = ops; }
void otap_DbRecordTestObserver(void (*fn)(const DbUpdateRecord& written)) { g_record_observer = fn; }
void otap_DbUpdateSetObserver(void (*fn)(uint32_t kind, const DbUpdateRecord& record)) { g_progress_observer = fn; }
uint32_t otap_DbUpdateState() { return g.machine.state; }
uint32_t otap_DbUpdateCurrentStep() { return g.current; }

void otap_DbUpdateTestDispatch(uint32_t state, uint32_t event) {
  if (!sm_CellStarted(&g.machine)) sm_CellStart(&g.machine, kMachine);
  g.machine.state = state;
  sm_CellDispatch(&g.machine, kMachine, event);
}

void otap_DbUpdateTestPowerUp() {
  const OtapDbStepOps* steps = g.steps;
  g = {};
  g.steps = steps;
}
