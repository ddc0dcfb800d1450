#include "core/power_down.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/power_down_test_hooks.h"
#include "core/upcalls.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kModeSize = 16;
constexpr uint32_t kCpSize = 12;
constexpr uint8_t kEventSenderNode = 3;
constexpr uint8_t kModePort = 2;

struct PowerDown {
  uint32_t state;
  uint32_t mode;
  PathShutdownHook hooks[PATH_HOOKS];
  uint16_t finished;
  SwTimer* timer;
  bool long_wait;
  uint32_t node_bits;  // one bit per platform variant that reported
  bool own_report;
};
constexpr PowerDown kFresh = {};
PowerDown g = kFresh;
bool g_event_sent;
bool g_event_disabled;
void (*g_test_final)(uint32_t mode);

uint32_t HookCount() {
  uint32_t n = 0;
  for (PathShutdownHook h : g.hooks) n += h != nullptr ? 1 : 0;
  return n;
}

TaskMessage* NewMessage(uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  auto* b = reinterpret_cast<uint8_t*>(m);
  for (uint32_t i = 0; i < size; i++) b[i] = 0;
  m->size = static_cast<uint16_t>(size);
  m->kind = MSG_KIND_HEAP_BUILT;  // the post takes only a built heap message
  return m;
}

uint8_t* Body(TaskMessage* m) { return reinterpret_cast<uint8_t*>(m + 1); }

void TimerStart(uint32_t ms);

/// Step 10 ///

void FinalStep() {
  if (g.state != 1 && g.state != 5 && g.state != 6) SYS_FATAL(g.state, g.mode);
  g.state = 6;
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  if (g_test_final != nullptr) {
    g_test_final(g.mode);
    return;
  }
  switch (g.mode) {
    case 1:
      sys_RebootNow();
    case 2:
    case 3:
      sys_Shutdown(0);
    case 4:
      sys_Shutdown(1);
    default:
      sys_Shutdown(0);
  }
}

/// Steps 5 to 7 ///

void Flushed(void*) {
  if (g.state != 4) return;
  g.state = 5;
  FinalStep();
}

// In the task of the flush's last completion: on to the PERS task.
void FlushedPost() { sys_PostCallNoArgs(TASK_PERS, Flushed); }

void CommitTrigger() {
  if (g.state != 3) return;
  g.state = 4;
  nv_PowerDownCommit(FlushedPost);
}

/// Step 8 ///

void Expired(void*) {
  if (g.state == 4) {
    if (!g.long_wait) {
      g.long_wait = true;
      TimerStart(PATH_LONG_WAIT_MS);
      return;
    }
    // The last 500 ms wait for a node report; the next expiry ends it.
    TimerStart(PATH_STEP_MS);
    g.state = 5;
    return;
  }
  FinalStep();
}

void ExpiredPost() { sys_PostCallNoArgs(TASK_PERS, Expired); }

// The timer is made on first use wherever it is started: mode 3 reaches
// step 4 without the start that makes it.
void TimerStart(uint32_t ms) {
  if (g.timer == nullptr) g.timer = sys_TimerCreate(ExpiredPost);
  sys_TimerStart(g.timer, ms);
}

/// Steps 3 and 4 ///

void Deregistered(void*) {
  if (g.state != 2) {
    log_Error(PATH_LOG_DEREGISTER_STATE, HAL_HERE(), g.state, 0);
    return;
  }
  TimerStart(PATH_STEP_MS);
  pers_PostIndicatorEvent(PATH_INDICATOR_EVENT, 0);
  path_SendPowerMode(g.mode == 1 ? 2 : g.mode == 2 ? 3 : 0);
  pd_PortShutdown();
  TaskMessage* m = NewMessage(kCpSize);
  Body(m)[0] = g.mode == 0 ? 1 : 0;
  sys_SendMessage(TASK_CP, PATH_MSG_CP_SHUTDOWN, m);
  g.state = 3;
  pers_SetPowerDownMode();
  if (g.mode == 0) nv_PowerDownItem73Clear();
  if (g.mode != 3) pers_ClearNv58();
}

void DeregisteredPost() { sys_PostCallNoArgs(TASK_PERS, Deregistered); }

void Deregister() {
  g.state = 2;
  const TrkDeregisterRequest req = {static_cast<uint8_t>(g.mode == 3 ? 1 : 0), DeregisteredPost};
  trk_DeregisterPost(&req);
}

/// Step 2 ///

void HookFinished(void*) {
  const uint32_t n = HookCount();
  if (n != 0) g.finished++;
  if (g.finished != n) return;
  if (g.state == 1) {
    Deregister();
  } else {
    log_Error(PATH_LOG_HOOKS_OUT_OF_ORDER, HAL_HERE(), g.state, g.finished);
  }
}

void HookDone() { sys_PostCallNoArgs(TASK_PERS, HookFinished); }

/// Step 9 ///

void NodeReport(const TaskMessage* m) {
  if (m->size >= sizeof(TaskMessage) + sizeof(MessageAddress)) {
    const uint8_t node = reinterpret_cast<const uint8_t*>(m + 1)[0];
    if (sys_IsLocalNode(node) != 0) {
      g.own_report = true;
    } else {
      const uint32_t variant = sys_VariantFromNodeId(node);
      if (variant < 32) g.node_bits |= 1u << variant;
    }
  }
  if (g.state == 5) FinalStep();
}

}  // namespace

void path_AddShutdownHook(PathShutdownHook fn) {
  if (g.state != 0) log_Error(PATH_LOG_LATE_HOOK, HAL_HERE(), g.state, 0);
  for (PathShutdownHook& h : g.hooks) {
    if (h == nullptr) {
      h = fn;
      return;
    }
  }
  SYS_FATAL(0, 0);
}

uint32_t path_IsShuttingDown() { return g.state != 0 ? 1 : 0; }

void path_PowerDownStart(uint32_t mode) {
  if (g.state != 0) return;
  g.mode = mode;
  if (mode == 3 || mode > 4) {
    Deregister();
    return;
  }
  otap_PowerDownNotify();
  log_SmlogStop();
  g.state = 1;
  TimerStart(PATH_HOOK_MS);
  if (g.hooks[0] == nullptr) {
    HookFinished(nullptr);
    return;
  }
  for (PathShutdownHook h : g.hooks) {
    if (h != nullptr) h(HookDone);
  }
}

bool path_PowerMessageFilter(const TaskMessage* m) {
  if (m->id == 0 || m->id >= PATH_MSG_IGNORED_FROM) return false;
  if (m->id == PATH_MSG_NODE_REPORT) {
    NodeReport(m);
    return true;
  }
  if (m->id == PATH_MSG_COMMIT_TRIGGER) {
    CommitTrigger();
    return true;
  }
  return false;
}

void path_PostPowerEventOnce() {
  if (g_event_sent || g_event_disabled) return;
  g_event_sent = true;
  TaskMessage* m = NewMessage(PATH_POWER_EVENT_BYTES);
  sys_AddressedPut(reinterpret_cast<uint8_t*>(m), PATH_POWER_EVENT_BYTES, PATH_MSG_POWER_EVENT, MSG_KIND_HEAP_BUILT,
                   {kEventSenderNode, 0, sys_LocalNodeId(), sys_LocalPortId()});
  sys_SendMessage(TASK_PERS, PATH_MSG_POWER_EVENT, m);
}

void path_PowerEventDisable(uint32_t flag) { g_event_disabled = flag != 0; }

void path_SendPowerMode(uint32_t code) {
  TaskMessage* m = NewMessage(kModeSize);
  uint8_t* b = Body(m);
  b[0] = sys_LocalNodeId();
  b[1] = kModePort;
  b[2] = sys_LocalNodeId();
  b[3] = kModePort;
  sys_PutBe32(b + 4, code);
  sys_SendMessage(TASK_PERS, PATH_MSG_POWER_MODE, m);
}

const uint32_t* path_PowerDownStateWord() { return &g.state; }
uint32_t path_PowerDownMode() { return g.mode; }
uint32_t path_PowerDownLongWait() { return g.long_wait ? 1 : 0; }
uint32_t path_PowerDownNodeBits() { return g.node_bits; }
uint32_t path_PowerDownOwnReport() { return g.own_report ? 1 : 0; }
uint32_t path_PowerEventSent() { return g_event_sent ? 1 : 0; }

void path_PowerDownTestFinal(void (*fn)(uint32_t mode)) { g_test_final = fn; }

void path_PowerDownTestReset() {
  g = kFresh;
  g_event_sent = false;
  g_event_disabled = false;
  g_test_final = nullptr;
}
