#include "otap/update_scheduler.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/state_machine.h"
#include "core/task.h"
#include "otap/db_update.h"
#include "otap/flash_steps.h"
#include "otap/incoming_transfers.h"
#include "otap/manifest.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/update_scheduler_test_hooks.h"
#include "otap/outgoing_transfers.h"
#include "otap/update_appliers.h"
#include "otap/update_targets.h"
#include "platform/hal/hal.h"

namespace {

enum SchedStateId : int32_t {
  SCHED_IDLE = 0,
  SCHED_PROCESS_MANIFEST = 1,
  SCHED_DETERMINE = 2,
  SCHED_COMMIT = 3,
  SCHED_RUN_TASK = 4,
  SCHED_STATES = 5,
};
enum SchedEvent : uint32_t {
  SCHED_EV_FILE = 0,
  SCHED_EV_MANIFEST = 1,
  SCHED_EV_GO = 2,
  SCHED_EV_NOTHING = 3,
  SCHED_EV_DONE = 4,
  SCHED_EV_FAILED = 5,
  SCHED_EVENTS = 6,
};

constexpr uint32_t kNone = OTAP_NO_SUFI;
constexpr int32_t kIgn = 5;    // nothing
constexpr int32_t kFatal = 8;  // stops the system
constexpr uint32_t kKeepLength = 7;  // the method record

struct Scheduler {
  SchedContext ctx;
  SchedTaskEntry* list;
  uint16_t capacity;
  uint16_t count;
  uint32_t pending;
  uint32_t received[3];
  FsFile* task_file;
  OtapSchedNotifyFn notify;
  uint32_t running;  // argument of the task now running
  SmCellMachine machine;
  FsRequest write;
  uint8_t bytes[OTAP_SCHED_CONTEXT_SIZE];
  bool writing;
};
Scheduler g_s;
void (*g_observer)(uint32_t value, uint32_t manifest);

void Dispatch(uint32_t event);

void Defaults(SchedContext* c) { *c = {kNone, OTAP_SCHED_NO_TASK, kNone, {0, 0, 0}}; }

// ---- Task list ------------------------------------------------------------------

bool ListAppend(const SchedTaskEntry& e) {
  if (g_s.count == g_s.capacity) {
    const uint16_t grown = static_cast<uint16_t>(g_s.capacity * 2);
    auto* bigger = static_cast<SchedTaskEntry*>(sys_Malloc(grown * sizeof(SchedTaskEntry)));
    if (bigger == nullptr) return false;
    for (uint16_t i = 0; i < g_s.count; i++) bigger[i] = g_s.list[i];
    sys_Free(g_s.list);
    g_s.list = bigger;
    g_s.capacity = grown;
  }
  g_s.list[g_s.count++] = e;
  return true;
}

// Where a listed file is and which target it updates.
SchedTaskEntry Locate(uint32_t sufi) {
  char path[OTAP_PATH_SIZE];
  uint32_t location = OTAP_FILE_COMMITTED;
  otap_CommittedFilePath(sufi, path, sizeof path);
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) {
    location = OTAP_FILE_RECEIVED;
    otap_ReceivedFilePath(sufi, path, sizeof path);
    if (fs_Open(&f, path) != FS_OK) return {sufi, OTAP_FILE_MISSING, 3};
  }
  SchedTaskEntry e = {sufi, location, 3};
  OtapFileHeader* h = otap_CheckFileHeader(f);
  if (h == nullptr) {
    e.location = OTAP_FILE_UNUSABLE;
  } else if (otap_FileHeaderType(h) == 0) {
    OtapMethodRecord* r = otap_MethodRecordRead(f);
    if (r == nullptr || otap_MethodRecordTarget(r) > 2) {
      e.location = OTAP_FILE_UNUSABLE;
    } else {
      e.target = otap_MethodRecordTarget(r);
    }
    otap_MethodRecordFree(r);
  }
  otap_FreeFileHeader(h);
  fs_Close(&f);
  return e;
}

bool BuildList(uint32_t manifest) {
  g_s.count = 0;
  if (manifest == kNone || g_s.list == nullptr) return false;
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(manifest, path, sizeof path);
  OtapManifest* m = otap_ManifestLoad(path);
  if (m == nullptr) return false;
  bool ok = true;
  for (uint8_t i = 0; ok && i < otap_ManifestFileCount(m); i++) ok = ListAppend(Locate(otap_ManifestSufiAt(m, i)));
  otap_ManifestFree(m);
  if (!ok) g_s.count = 0;
  return ok;
}

bool Listed(uint32_t sufi) {
  for (uint16_t i = 0; i < g_s.count; i++)
    if (g_s.list[i].sufi == sufi) return true;
  return false;
}

// ---- States ---------------------------------------------------------------------

uint32_t StateOf(uint32_t sufi) {
  if (!sm_CellStarted(&g_s.machine)) return OTAP_SCHED_NOT_CURRENT;
  if (sufi == g_s.pending) return OTAP_SCHED_NOT_READY;
  if (sufi != g_s.ctx.manifest) return OTAP_SCHED_NOT_CURRENT;
  if (g_s.ctx.task != OTAP_SCHED_NO_TASK) return OTAP_SCHED_NOT_READY;
  if (g_s.ctx.argument != kNone) return OTAP_SCHED_FAILED;
  for (uint32_t t : g_s.ctx.targets) {
    if (t == OTAP_TARGET_FAILED) return OTAP_SCHED_FAILED;
    if (t != OTAP_TARGET_NOTHING && t != OTAP_TARGET_FINISHED) return OTAP_SCHED_NOT_READY;
  }
  return OTAP_SCHED_READY;
}

void Notify(uint32_t value) {
  if (g_s.notify != nullptr) g_s.notify(value);
  if (g_observer != nullptr) g_observer(value, g_s.ctx.manifest);
}

void IdleEntry() {
  otap_Log(2, "Sched: Idle (for manifest %08X)", static_cast<unsigned>(g_s.ctx.manifest));
  if (g_s.ctx.manifest == kNone) return;
  if (!BuildList(g_s.ctx.manifest)) {
    g_s.ctx.manifest = kNone;
    return;
  }
  const uint32_t state = StateOf(g_s.ctx.manifest);
  if (g_s.notify == nullptr) return;
  if (state == OTAP_SCHED_READY) Notify(0);
  if (state == OTAP_SCHED_FAILED) Notify(1);
}

// Deletes every "ru/t/" file that belongs neither to the manifest, nor to
// its list, nor to a transfer.
void DeleteStrays() {
  char dir[OTAP_PATH_SIZE];
  otap_TransferDirPath(dir, sizeof dir);
  FsDirCursor c;
  if (fs_DirOpen(&c, dir) != FS_OK) return;
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) {
    const uint32_t sufi = otap_SufiFromTransferPath(e.name);
    if (sufi == kNone || sufi == g_s.ctx.manifest || Listed(sufi) || otap_IncomingExists(sufi) ||
        otap_OutgoingExists(sufi))
      continue;
    otap_FileDeleteAsync(e.name);
  }
  fs_DirClose(&c);
}

void ProcessEntry() {
  otap_Log(2, "Sched: Processing manifest %08X", static_cast<unsigned>(g_s.pending));
  g_s.ctx.manifest = g_s.pending;
  g_s.pending = kNone;
  g_s.ctx.targets[0] = g_s.ctx.targets[1] = g_s.ctx.targets[2] = OTAP_TARGET_UNKNOWN;
  g_s.ctx.argument = kNone;
  g_s.ctx.task = OTAP_SCHED_NO_TASK;
  if (!BuildList(g_s.ctx.manifest) || !otap_SlotTransition(0, 3) || !otap_SlotTransition(1, 3)) {
    g_s.ctx.manifest = kNone;
    Dispatch(SCHED_EV_FAILED);
    return;
  }
  otap_DbUpdateCleanFiles(false);
  DeleteStrays();
  Dispatch(SCHED_EV_DONE);
}

// The next task and its argument for the present files and target states.
void DetermineEntry() {
  SchedContext& c = g_s.ctx;
  otap_Log(0, "Sched: Determining task (for manifest %08X)", static_cast<unsigned>(c.manifest));
  if (g_s.pending != kNone && g_s.pending != c.manifest) {
    Dispatch(SCHED_EV_MANIFEST);
    return;
  }
  if (!BuildList(c.manifest) || (c.task == OTAP_SCHED_NO_TASK && c.argument != kNone)) {
    Dispatch(SCHED_EV_NOTHING);
    return;
  }
  uint32_t task = OTAP_SCHED_NO_TASK;
  uint32_t argument = c.argument;
  bool decided = false;
  bool all_present = true;
  g_s.received[0] = g_s.received[1] = g_s.received[2] = kNone;
  for (uint16_t i = 0; i < g_s.count && !decided; i++) {
    const SchedTaskEntry& e = g_s.list[i];
    if (e.location == OTAP_FILE_RECEIVED && e.target <= 2) g_s.received[e.target] = e.sufi;
    if (e.location == OTAP_FILE_UNUSABLE) decided = true;
    if (e.location == OTAP_FILE_MISSING) all_present = false;
  }
  for (uint32_t t = 0; t < 3 && !decided; t++) {
    if (c.targets[t] == OTAP_TARGET_FAILED) {
      decided = true;
    } else if (g_s.received[t] != kNone) {
      c.targets[t] = OTAP_TARGET_RECEIVED;
    } else if (all_present && c.targets[t] == OTAP_TARGET_RECEIVED) {
      c.targets[t] = OTAP_TARGET_APPLIED;
    }
  }
  uint32_t* t = c.targets;
  if (!decided) {
    if (all_present) {
      if (t[0] == OTAP_TARGET_UNKNOWN) t[0] = OTAP_TARGET_NOTHING;
      if (t[1] == OTAP_TARGET_UNKNOWN && t[2] == OTAP_TARGET_UNKNOWN) t[1] = t[2] = OTAP_TARGET_NOTHING;
      const auto busy = [](uint32_t s) { return s == OTAP_TARGET_RECEIVED || s == OTAP_TARGET_APPLIED; };
      if (t[1] == OTAP_TARGET_UNKNOWN && busy(t[2])) t[1] = OTAP_TARGET_TAKES_OTHER;
      if (t[2] == OTAP_TARGET_UNKNOWN && busy(t[1])) t[2] = OTAP_TARGET_TAKES_OTHER;
    }
    argument = c.manifest;
    if (c.task == 2) {
      task = 3;
      argument = c.argument;
    } else if (c.task == 5) {
      task = 7;
    } else if (c.task == 4) {
      task = 8;
    } else if (t[0] == OTAP_TARGET_RECEIVED && !otap_SlotIsL(1)) {
      task = 0;
    } else if ((t[1] == OTAP_TARGET_RECEIVED || t[2] == OTAP_TARGET_RECEIVED) && !otap_SlotIsL(0)) {
      task = 1;
    } else {
      for (uint32_t k = 0; k < 3 && task == OTAP_SCHED_NO_TASK; k++) {
        if (t[k] == OTAP_TARGET_RECEIVED && g_s.received[k] != kNone) {
          task = 2;
          argument = g_s.received[k];
        }
      }
      if (task != OTAP_SCHED_NO_TASK) {
      } else if (t[1] == OTAP_TARGET_TAKES_OTHER) {
        task = 5;
      } else if (t[2] == OTAP_TARGET_TAKES_OTHER) {
        task = 4;
      } else {
        for (uint32_t k = 0; k < 3 && task == OTAP_SCHED_NO_TASK; k++)
          if (t[k] == OTAP_TARGET_APPLIED) task = 6 + k;
      }
      if (task == OTAP_SCHED_NO_TASK) argument = kNone;
    }
  }
  if (c.task == OTAP_SCHED_NO_TASK && task == OTAP_SCHED_NO_TASK && c.argument == kNone && argument == kNone) {
    Dispatch(SCHED_EV_NOTHING);
    return;
  }
  c.task = task;
  c.argument = argument;
  Dispatch(SCHED_EV_GO);
}

void ContextWrittenStep(void* args) {
  g_s.writing = false;
  // Stopped meanwhile: the stop left the task file to this write.
  if (!sm_CellStarted(&g_s.machine)) {
    if (g_s.list == nullptr && g_s.task_file != nullptr) fs_Close(&g_s.task_file);
    return;
  }
  if (sys_ValueOf<uint32_t>(args) != FS_OK) {
    g_s.ctx.task = OTAP_SCHED_NO_TASK;
    Dispatch(SCHED_EV_FAILED);
    return;
  }
  Dispatch(g_s.ctx.task == OTAP_SCHED_NO_TASK ? SCHED_EV_NOTHING : SCHED_EV_GO);
}
void ContextWritten(uint32_t status, FsRequest*, void*) { sys_PostValue(TASK_FS_CLIENT, ContextWrittenStep, status); }

void CommitEntry() {
  otap_Log(0, "Sched: Committing task (for manifest %08X)", static_cast<unsigned>(g_s.ctx.manifest));
  if (g_s.task_file == nullptr || g_s.writing) SYS_FATAL(g_s.ctx.task, g_s.writing ? 1 : 0);
  const SchedContext& c = g_s.ctx;
  const uint32_t words[6] = {c.manifest, c.task, c.argument, c.targets[0], c.targets[1], c.targets[2]};
  for (uint32_t i = 0; i < 6; i++) sys_PutBe32(g_s.bytes + 4 * i, words[i]);
  g_s.write = FsRequest{};
  g_s.write.done = ContextWritten;
  g_s.write.file = g_s.task_file;
  g_s.write.offset = 0;
  g_s.write.length = OTAP_SCHED_CONTEXT_SIZE;
  g_s.write.data = g_s.bytes;
  if (fs_RequestWrite(&g_s.write) != FS_OK) {
    Dispatch(SCHED_EV_FAILED);
    return;
  }
  g_s.writing = true;
}

// ---- Tasks ----------------------------------------------------------------------

void TaskDone(bool ok) {
  if (!sm_CellStarted(&g_s.machine)) {
    log_Error(OTAP_LOG_SCHED_EARLY_DONE, HAL_CALLER(), g_s.ctx.task, ok ? 1 : 0);
    return;
  }
  SchedContext& c = g_s.ctx;
  g_s.running = kNone;
  if (!ok) {
    otap_Log(2, "Sched: SUFI %08X{T%d} Failed", static_cast<unsigned>(c.argument), static_cast<int>(c.task));
    c.task = OTAP_SCHED_NO_TASK;
    Dispatch(SCHED_EV_FAILED);
    return;
  }
  otap_Log(2, "Sched: SUFI %08X{T%d} Done", static_cast<unsigned>(c.argument), static_cast<int>(c.task));
  switch (c.task) {
    case 0:
    case 1:
      if (!otap_SlotIsL(c.task == 0 ? 1 : 0)) SYS_FATAL(c.task, c.argument);
      break;
    case 3: {
      char path[OTAP_PATH_SIZE];
      otap_CommittedFilePath(c.argument, path, sizeof path);
      const bool committed = fs_Exists(path);
      otap_ReceivedFilePath(c.argument, path, sizeof path);
      if (!committed || fs_Exists(path)) SYS_FATAL(c.task, c.argument);
      break;
    }
    case 6:
    case 7:
    case 8:
      c.targets[c.task - 6] = OTAP_TARGET_FINISHED;
      break;
    default:
      break;
  }
  Dispatch(SCHED_EV_DONE);
}
void StepDone(uint8_t ok) { TaskDone(ok != 0); }

bool StartTask(uint32_t task, uint32_t argument) {
  char path[OTAP_PATH_SIZE];
  switch (task) {
    case 0:
      return otap_EraseStart(1, StepDone);
    case 1:
      return otap_EraseStart(0, StepDone);
    case 2:
      otap_ReceivedFilePath(argument, path, sizeof path);
      return otap_ApplyStart(path, TaskDone);
    case 3:
      return otap_CommitReceivedFile(argument, kKeepLength, TaskDone);
    case 4:
      return otap_CopyStart(2, StepDone);
    case 5:
      return otap_CopyStart(1, StepDone);
    default:
      return otap_CheckStart(static_cast<uint8_t>(task - 6), StepDone);
  }
}

void RunEntry() {
  SchedContext& c = g_s.ctx;
  otap_Log(2, "Sched: SUFI %08X{T%d} Start", static_cast<unsigned>(c.argument), static_cast<int>(c.task));
  if (c.task > 8) {
    c.task = OTAP_SCHED_NO_TASK;
    Dispatch(SCHED_EV_FAILED);
    return;
  }
  if (g_s.running != kNone) SYS_FATAL(c.task, g_s.running);
  g_s.running = c.argument;
  if (!StartTask(c.task, c.argument)) TaskDone(false);
}

// ---- Machine --------------------------------------------------------------------

// clang-format off
constexpr int32_t kCells[30] = {  // 5 states x 6 events
    //           FILE             MANIFEST                GO               NOTHING          DONE             FAILED
    /* IDLE    */ SCHED_DETERMINE, SCHED_PROCESS_MANIFEST, SCHED_RUN_TASK,  kFatal,          kFatal,          kFatal,
    /* PROCESS */ kFatal,          kFatal,                 kFatal,          kFatal,          SCHED_COMMIT,    SCHED_IDLE,
    /* DETERM. */ kFatal,          SCHED_PROCESS_MANIFEST, SCHED_COMMIT,    SCHED_IDLE,      kFatal,          kFatal,
    /* COMMIT  */ kIgn,            kIgn,                   SCHED_RUN_TASK,  SCHED_DETERMINE, kFatal,          SCHED_IDLE,
    /* RUN     */ kIgn,            kIgn,                   kFatal,          kFatal,          SCHED_DETERMINE, SCHED_COMMIT,
};
// clang-format on
constexpr SmEntryFn kEntries[SCHED_STATES] = {IdleEntry, ProcessEntry, DetermineEntry, CommitEntry, RunEntry};
constexpr SmCellDef kMachine = {SCHED_STATES, SCHED_EVENTS, kCells, kEntries, 0, 0};

void Dispatch(uint32_t event) { sm_CellDispatch(&g_s.machine, kMachine, event); }

bool ReadContext(FsFile* f, SchedContext* c) {
  uint8_t b[OTAP_SCHED_CONTEXT_SIZE];
  if (fs_GetSize(f) < OTAP_SCHED_CONTEXT_SIZE || fs_Read(f, 0, sizeof b, b) != FS_OK) return false;
  *c = {sys_GetBe32(b), sys_GetBe32(b + 4), sys_GetBe32(b + 8), {sys_GetBe32(b + 12), sys_GetBe32(b + 16), sys_GetBe32(b + 20)}};
  return true;
}

void TaskFilePath(char* path) { otap_RecordFilePath("task", path, OTAP_PATH_SIZE); }

}  // namespace

void otap_SchedStart(OtapSchedNotifyFn notify) {
  g_s.pending = kNone;
  if (g_s.task_file == nullptr) {
    char path[OTAP_PATH_SIZE];
    TaskFilePath(path);
    const uint32_t status = otap_FileOpenOrCreateSync(&g_s.task_file, path);
    if (status != FS_OK) {
      log_Error(OTAP_LOG_SCHED_TASK_FILE, HAL_CALLER(), status, 0);
      return;
    }
  }
  if (!ReadContext(g_s.task_file, &g_s.ctx)) Defaults(&g_s.ctx);
  if (g_s.list == nullptr) {
    g_s.list = static_cast<SchedTaskEntry*>(sys_Malloc(2 * sizeof(SchedTaskEntry)));
    g_s.capacity = g_s.list != nullptr ? 2 : 0;
    g_s.count = 0;
  }
  g_s.notify = notify;
  g_s.running = kNone;
  if (!sm_CellStarted(&g_s.machine)) sm_CellStart(&g_s.machine, kMachine);
  if (g_s.ctx.task != OTAP_SCHED_NO_TASK) Dispatch(SCHED_EV_GO);
}

void otap_SchedStop() {
  if (g_s.list == nullptr) log_Error(OTAP_LOG_SCHED_NO_LIST, HAL_CALLER(), 0, 0);
  sys_Free(g_s.list);
  g_s.list = nullptr;
  g_s.capacity = g_s.count = 0;
  // A task-file write in flight keeps the handle until it reports back.
  if (g_s.task_file != nullptr && !g_s.writing) fs_Close(&g_s.task_file);
  sm_CellStop(&g_s.machine);
}

uint8_t otap_SchedNotify(uint8_t is_manifest, uint32_t sufi) {
  if (!sm_CellStarted(&g_s.machine)) return is_manifest;
  if (is_manifest != 0) {
    if (sufi != g_s.ctx.manifest) {
      g_s.pending = sufi;
      Dispatch(SCHED_EV_MANIFEST);
      return 1;
    }
    Dispatch(SCHED_EV_FILE);
    return 0;
  }
  if (Listed(sufi)) Dispatch(SCHED_EV_FILE);
  return 0;
}

uint32_t otap_SchedState(uint32_t sufi) { return StateOf(sufi); }

uint8_t otap_SchedHasFile(uint32_t sufi) { return Listed(sufi) ? 1 : 0; }

void otap_SchedDeleteTaskFile() {
  if (g_s.task_file != nullptr) log_Error(OTAP_LOG_SCHED_DELETE_OPEN, HAL_CALLER(), 0, 0);
  char path[OTAP_PATH_SIZE];
  TaskFilePath(path);
  (void)otap_FileDeleteSync(path);
}

SchedContext otap_SchedContext() { return g_s.ctx; }
void otap_SchedSetObserver(void (*fn)(uint32_t value, uint32_t manifest)) { g_observer = fn; }

void otap_SchedTestDispatch(uint32_t state, uint32_t event) {
  g_s.machine.state = state;
  Dispatch(event);
}

void otap_SchedTestPowerUp() {
  g_s = {};
  g_s.pending = kNone;
  g_s.running = kNone;
  Defaults(&g_s.ctx);
}
