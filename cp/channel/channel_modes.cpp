#include "cp/channel/channel_modes.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "pers/status/request_answers.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kMsgNoEventOp = PERS_ANSWER_REFUSED;
constexpr uint16_t kEvtNoAbort = 0x0C06;
constexpr uint32_t kNoEventOpFlags = 0x40;

constexpr InsertionEntry kEntries[CP_INSERT_ENTRIES] = {
    {0, 2, 0, 2, 0, 3},      {1, 1, 1, 3, 0xFFFF, 0}, {0, 2, 0, 2, 1, 3},
    {0, 1, 0, 3, 0xFFFF, 0}, {2, 1, 1, 3, 0xFFFF, 0}, {0, 2, 0, 3, 1, 4},
    {1, 1, 0, 4, 0xFFFF, 0}, {1, 1, 1, 4, 0xFFFF, 0}, {1, 2, 0, 4, 1, 4},
};

struct Client {
  uint8_t type;  // 0 empty
  InsertionParticipateFn participate;
  uint8_t taking_part;
  InsertionProducerFn producer;
};

struct State {
  const ChannelModeOps* table[CP_MODES];
  uint32_t active = CP_MODE_NONE;
  uint32_t suspended = CP_MODE_NONE;
  uint32_t phase;
  uint32_t work;
  uint8_t chain;
  void* arg;
  uint32_t chained;
  ChannelModeDoneFn done;
  ChannelLinkUpcall upcall;
  Client clients[2];
  const InsertionEntry* schedule;
  uint16_t step;
  SwTimer* timer;
};
State g_s;

// Above 3 there is no table: never a read past the four entries.
const ChannelModeOps* TableOf(uint32_t mode) { return mode < CP_MODES ? g_s.table[mode] : nullptr; }

const ChannelModeOps* LinkedOf(const ChannelModeOps* t) { return t != nullptr ? TableOf(t->linked) : nullptr; }

void CallDone() {
  const ChannelModeDoneFn done = g_s.done;
  g_s.done = nullptr;
  if (done != nullptr) done();
}

void StepOnCp(void*);
void StepExpired() { sys_PostCallNoArgs(TASK_CP, &StepOnCp); }

void StartStepTimer(uint32_t units) { sys_TimerStart(g_s.timer, units * CP_INSERT_UNIT_MS); }

void StepOnCp(void*) {
  const InsertionEntry* e = g_s.schedule;
  if (e == nullptr) return;
  const bool second = g_s.step == 1;
  const uint16_t slot = second ? e->slot2 : e->slot1;
  const int8_t duration = second ? e->duration2 : e->duration1;
  const ChannelModeOps* t = TableOf(g_s.active);
  if (slot < 2 && g_s.clients[slot].producer != nullptr && t != nullptr && t->periodic != nullptr) {
    const uint8_t* item = g_s.clients[slot].producer();
    if (item != nullptr) t->periodic(item);
  }
  StartStepTimer(static_cast<uint32_t>(duration));
  g_s.step = static_cast<uint16_t>((g_s.step + 1) % e->steps);
}

// 0x0C0A {slot, refusal flags} (pers/status/request_answers.h).
void SendRefusal(uint8_t code, uint32_t flags) { pers_RequestAnswerSend(kMsgNoEventOp, code, flags); }

}  // namespace

const InsertionEntry& cp_InsertionEntry(uint32_t index) { return kEntries[index % CP_INSERT_ENTRIES]; }

ChannelModesState cp_ChannelModesView() { return {g_s.phase, g_s.active, g_s.suspended}; }

void cp_ChannelModesReset() {
  g_s.phase = 0;
  g_s.active = CP_MODE_NONE;
  g_s.suspended = CP_MODE_NONE;
}

uint32_t cp_SetChannelModeOps(uint32_t index, const ChannelModeOps* ops) {
  if (index >= CP_MODES) return 2;
  g_s.table[index] = ops;
  return 0;
}

uint32_t cp_SetLinkUpcall(ChannelLinkUpcall fn) {
  g_s.upcall = fn;
  return 0;
}

uint32_t cp_GetActiveChannelMode() { return g_s.active; }

const ChannelModeOps* cp_GetChannelModeOps(uint32_t index) {
  if (index < CP_MODES) return g_s.table[index];
  if (index == 6) return TableOf(g_s.active);
  if (index == 7) return TableOf(g_s.active != CP_MODE_NONE ? g_s.active : g_s.suspended);
  return nullptr;
}

uint32_t cp_SelectChannelMode(uint32_t mode, void* arg, ChannelModeDoneFn done) {
  const bool continuation =
      mode == CP_MODE_NONE && arg == nullptr && done == nullptr && g_s.phase == 1 && g_s.chain != 0;
  if (!continuation) {
    const ChannelModeOps* t = TableOf(mode);
    if (t == nullptr) return 2;
    g_s.phase = 1;
    g_s.work = mode;
    g_s.chain = 0;
    if (arg == nullptr) SYS_FATAL(mode, 0);
    g_s.arg = arg;
    g_s.done = done;
    const ChannelModeOps* linked = LinkedOf(t);
    if (linked != nullptr && linked->select != nullptr) {
      g_s.chain = 1;
      linked->select(arg);
      return 1;
    }
  }
  const ChannelModeOps* own = TableOf(g_s.work);
  if (own != nullptr && own->select != nullptr) own->select(g_s.arg);
  return 1;
}

uint32_t cp_ReleaseChannelMode(ChannelModeDoneFn done) {
  if (done == nullptr && g_s.phase == 2 && g_s.chain != 0) {
    const ChannelModeOps* t = TableOf(g_s.chained);
    if (t == nullptr || t->release == nullptr) return 2;
    t->release();
    return 1;
  }
  g_s.work = g_s.active;
  g_s.chained = g_s.active;
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t == nullptr) return 2;
  g_s.phase = 2;
  g_s.chain = 0;
  g_s.done = done;
  const ChannelModeOps* linked = LinkedOf(t);
  if (linked != nullptr && linked->release != nullptr) {
    g_s.chain = 1;
    g_s.chained = t->linked;
  }
  if (t->release == nullptr) return 2;
  t->release();
  return 1;
}

uint32_t cp_SuspendChannelMode(uint32_t mode) {
  const ChannelModeOps* t = TableOf(mode);
  if (t == nullptr) return 2;
  g_s.phase = 3;
  g_s.work = mode;
  g_s.suspended = mode;
  const ChannelModeOps* linked = LinkedOf(t);
  if (linked != nullptr && linked->suspend != nullptr) linked->suspend();
  if (t->suspend != nullptr) t->suspend();
  g_s.phase = 0;
  return 0;
}

uint32_t cp_ResumeChannelMode(uint32_t mode) {
  const ChannelModeOps* t = TableOf(mode);
  if (t == nullptr) return 2;
  g_s.phase = 4;
  g_s.work = mode;
  if (t->resume != nullptr) t->resume();
  const ChannelModeOps* linked = LinkedOf(t);
  if (linked != nullptr && linked->resume != nullptr) linked->resume();
  g_s.phase = 0;
  g_s.suspended = CP_MODE_NONE;
  return 0;
}

void cp_OnChannelModeEvent(uint32_t context, uint32_t kind, uint32_t data) {
  const uint32_t m = context & 0xFFFF;
  if (kind == CP_MODE_SELECTED) {
    if (g_s.phase == 1 && g_s.chain != 0 && m != g_s.work) {
      (void)cp_SelectChannelMode(CP_MODE_NONE, nullptr, nullptr);
    } else {
      if (g_s.active != CP_MODE_NONE && m != g_s.active) log_Error(CP_LINE_MODE_UNEXPECTED, HAL_HERE(), m, g_s.active);
      if (m >= CP_MODES) log_Error(CP_LINE_MODE_RANGE, HAL_HERE(), m, kind);
      g_s.active = m;
      g_s.phase = 0;
      CallDone();
    }
  } else if (kind == CP_MODE_RELEASED) {
    if (g_s.phase == 2 && g_s.chain != 0 && m == g_s.work) {
      (void)cp_ReleaseChannelMode(nullptr);
      g_s.chain = 0;
    } else {
      if (m != g_s.chained && g_s.active != CP_MODE_NONE) log_Error(CP_LINE_MODE_UNEXPECTED, HAL_HERE(), m, g_s.active);
      if (m >= CP_MODES) log_Error(CP_LINE_MODE_RANGE, HAL_HERE(), m, kind);
      g_s.phase = 0;
      g_s.active = CP_MODE_NONE;
      CallDone();
    }
  }
  if (g_s.upcall != nullptr) g_s.upcall(context, kind, data);
}

void cp_ForwardChannelEvent(const uint8_t* body) {
  ChannelEventRecord r{};
  std::memcpy(&r.word, body, 4);
  r.code = body[4];
  r.flags = body[5];
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t != nullptr && t->event != nullptr) {
    t->event(&r);
    cp_UpdateInsertionSchedule((r.flags & CP_EVENT_INSERT_FLAG) != 0 ? 1 : 0);
    return;
  }
  if (cp_IsChannelLinkBusy()) {
    SendRefusal(r.code, kNoEventOpFlags);
    return;
  }
  // A session command with no mode to take it (no mode selected on the
  // channel): refused like one no mode handles, never a stop.
  log_Error(CP_LINE_EVENT_NO_MODE, HAL_HERE(), g_s.active, r.code);
  cp_RefuseSessionCommand(r.code);
}

void cp_RefuseSessionCommand(uint8_t code) { SendRefusal(code, CP_SESSION_REFUSED_FLAGS); }
void cp_SessionRefusalSend(uint8_t code, uint32_t flags) { SendRefusal(code, flags); }

void cp_StopActiveChannelMode(const void* arg) {
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t == nullptr || t->stop == nullptr) SYS_FATAL(g_s.active, 0);
  t->stop(arg);
  cp_StopInsertionSchedule();
}

void cp_StopActiveChannelModeRecord(const uint8_t* record) {
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t != nullptr && t->stop != nullptr) return cp_StopActiveChannelMode(record);
  const uint8_t slot = record[4];
  log_Error(CP_LOG_MODE_STOP_NONE, HAL_HERE(), g_s.active, slot);
  pers_RequestAnswerSend(PERS_ANSWER_DONE_A, slot, 0);
}

void cp_AbortChannelModes() {
  bool any = false;
  uint32_t mode = g_s.active;
  // Each mode once: a table linked back to itself ends the walk.
  for (uint32_t n = 0; n < CP_MODES; n++) {
    const ChannelModeOps* t = TableOf(mode);
    if (t == nullptr) break;
    if (t->abort != nullptr) {
      t->abort();
      cp_StopInsertionSchedule();
      any = true;
    }
    mode = t->linked;
  }
  if (!any) sys_SendEvent(TASK_PERS, kEvtNoAbort, 0);
}

bool cp_IsChannelModeBusy() {
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t == nullptr) return false;
  if (t->busy != nullptr && t->busy() != 0) return true;
  const ChannelModeOps* linked = LinkedOf(t);
  return linked != nullptr && linked->busy != nullptr && linked->busy() != 0;
}

void cp_NotifyActiveModeScan(uint32_t code) {
  const ChannelModeOps* t = TableOf(g_s.active);
  if (t != nullptr && t->scan_notice != nullptr) t->scan_notice(code);
}

void cp_NotifyChannelModes(uint32_t kind, bool flag) {
  const ChannelModeOps* active = TableOf(g_s.active);
  const uint32_t linked = active != nullptr ? active->linked : CP_MODE_NONE;
  for (uint32_t i = 0; i < CP_MODES; i++) {
    const ChannelModeOps* t = g_s.table[i];
    if (t == nullptr || t->notify == nullptr) continue;
    t->notify(i == g_s.active || i == linked, kind, flag);
  }
}

uint32_t cp_RegisterInsertionClient(uint32_t type, InsertionParticipateFn fn) {
  if (type != 1 && type != 2) return type;
  if (fn == nullptr) SYS_FATAL(type, 0);
  Client& c = g_s.clients[type - 1];
  c.type = static_cast<uint8_t>(type);
  c.participate = fn;
  return type;
}

void cp_UpdateInsertionSchedule(uint8_t flag) {
  const InsertionContext context{g_s.active, flag};
  uint32_t set = 0;
  for (uint32_t i = 0; i < 2; i++) {
    Client& c = g_s.clients[i];
    if (c.type == 0) continue;
    if (c.participate(&context, &c.producer) != 0) {
      if (c.producer == nullptr) SYS_FATAL(i, 0);
      c.taking_part = 1;
      set |= 1u << i;
    } else {
      c.taking_part = 0;
      c.producer = nullptr;
    }
  }
  if (set == 0) {
    g_s.clients[0].producer = nullptr;
    g_s.clients[1].producer = nullptr;
    return;
  }
  uint32_t entry;
  if (g_s.active == 1) {
    entry = cp_SharedStateRoaming() ? set + 2 : set - 1;
  } else if (g_s.active == 2) {
    entry = set + 5;
  } else {
    return;
  }
  const InsertionEntry& e = kEntries[entry];
  if (e.initial < 0) return;
  g_s.schedule = &e;
  g_s.step = 0;
  if (g_s.timer == nullptr) g_s.timer = sys_TimerCreate(&StepExpired);
  if (e.initial == 0) {
    sys_PostCallNoArgs(TASK_CP, &StepOnCp);
  } else {
    StartStepTimer(static_cast<uint32_t>(e.initial));
  }
}

void cp_StopInsertionSchedule() {
  if (g_s.schedule == nullptr) return;
  if (g_s.timer != nullptr && sys_TimerIsRunning(g_s.timer)) (void)sys_TimerStop(g_s.timer);
  g_s.schedule = nullptr;
}

int32_t cp_InsertionScheduleEntry() {
  return g_s.schedule == nullptr ? -1 : static_cast<int32_t>(g_s.schedule - kEntries);
}

void cp_ChannelModesTestReset() { g_s = State{}; }
