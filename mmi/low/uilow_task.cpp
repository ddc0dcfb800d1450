#include "mmi/low/uilow_task.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/stack_watch.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/pers_hub_modes.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

struct StartKind {
  char letter;
  uint32_t kind;
  uint32_t detail;
};

constexpr StartKind kStartKinds[] = {
    {'%', 1, 0}, {'!', 2, 11}, {'#', 2, 0}, {'$', 3, 0}, {'^', 5, 0},
};
constexpr uint32_t kKindNormal = 0;
constexpr uint32_t kKindStartError = 2;
constexpr uint32_t kDetailCodeplug = 3;

// The one start message, rewritten by each start and copied to the engine.
alignas(8) uint8_t g_start[UI_START_SIZE];
void StartOwn() { sys_SendEvent(TASK_UILOW, MSG_ID_UILOW_START, 0); }
void SyncDoneOwn() { sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_UILOW_SYNC_DONE, 0); }
constexpr UilowSignals kOwnSignals = {StartOwn, SyncDoneOwn};
const UilowSignals* g_signals = &kOwnSignals;

void PutHead(uint8_t* msg, uint32_t size, uint16_t id) {
  auto* head = reinterpret_cast<TaskMessage*>(msg);
  head->size = static_cast<uint16_t>(size);
  head->id = id;
  head->kind = 0;
}

}  // namespace

void mmi_UilowTaskStart() {
  if (log_CrashDumpPending() != 0) return;
  g_signals->start();
}

const UilowSignals* mmi_UilowSignalsOwn() { return &kOwnSignals; }

const UilowSignals* mmi_UilowSignalsTestSet(const UilowSignals* signals) {
  return sys_HookSet(g_signals, signals, &kOwnSignals);
}

void mmi_UilowStart() {
  uint32_t kind = kKindNormal;
  uint32_t detail = 0;
  const char letter = sys_BootReasonChar();
  bool listed = false;
  for (const StartKind& k : kStartKinds) {
    if (k.letter != letter) continue;
    kind = k.kind;
    detail = k.detail;
    listed = true;
  }
  if (!listed) {
    if (db_AreAllInstancesOpen()) {
      db_MarkValidated();
    } else {
      kind = kKindStartError;
      detail = kDetailCodeplug;
    }
  }
  std::memset(g_start, 0, sizeof g_start);
  PutHead(g_start, UI_START_SIZE, MSG_ID_UI_START);
  g_start[8] = 1;
  sys_PutBe32(g_start + 12, kind);
  sys_PutBe32(g_start + 16, detail);
  g_start[20] = sys_BootModeIsM() != 0 ? 1 : 0;
  g_start[21] = 1;

  alignas(8) uint8_t ready[UI_READY_SIZE] = {};
  PutHead(ready, UI_READY_SIZE, MSG_ID_UI_READY);
  ready[8] = sys_LocalNodeId();
  ready[9] = sys_LocalPortId();
  ready[10] = sys_LocalNodeId();
  ready[11] = sys_LocalPortId();
  sys_PutBe32(ready + 12, UI_READY_VALUE);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(ready));
  sys_SendCopy(TASK_UIMMI_ENGINE, reinterpret_cast<TaskMessage*>(g_start));
}

void mmi_UilowMessage(TaskMessage* m) {
  const uint16_t id = m->id;
  switch (id) {
    case MSG_ID_UILOW_START:
      mmi_UilowStart();
      return;
    case MSG_ID_STACK_WATCH:
      sys_StackWatchStep();
      return;
    case MSG_ID_UILOW_SYNC:
      g_signals->syncDone();
      return;
    default:
      break;
  }
  if ((id >= 0x7800 && id <= 0x7BFF) || (id >= 0x8800 && id <= 0x8BFF)) {
    log_Error(UILOW_LOG_UNKNOWN_ID, HAL_CALLER(), id, 0);
  } else if (id >= 0x1C00 && id <= 0x1FFF) {
    sys_SendCopy(pers_MessageTaskFor(id), m);
  } else if (id >= 0x2400 && id <= 0x27FF) {
    pers_HubPreHandler(m);
  } else {
    log_Error(UILOW_LOG_UNKNOWN_CLASS, HAL_CALLER(), id, 0);
  }
}
