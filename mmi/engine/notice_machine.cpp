#include "mmi/engine/notice_machine.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "mmi/low/event_records.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t S = MMI_NOTICE_STATES;
constexpr int32_t N = sm_Ignore(S);   // nothing
constexpr int32_t I = sm_Invalid(S);  // invalid, logged

// Rows: states 0..7; columns: events 0..8 (counted, continuous, timed,
// proceed, timer, stop, suspend, resume, again).
constexpr int32_t kNoticeCells[uint32_t{MMI_NOTICE_STATES} * MMI_NOTICE_EVENTS] = {
    1, 2, 3, N, N, 5, 6, N, I,  // 0 idle
    5, 5, 5, 0, N, 5, 5, N, 4,  // 1 first count
    5, 5, 5, N, 5, 5, 5, N, I,  // 2 running
    I, I, I, 2, I, I, I, I, I,  // 3 timed start
    5, 5, 5, 0, N, 5, 5, I, 4,  // 4 next count
    I, I, I, 0, I, I, I, I, I,  // 5 stop
    N, N, N, I, N, N, N, 7, I,  // 6 suspended
    N, N, N, I, 0, N, 6, N, I,  // 7 resume wait
};
static_assert(sizeof kNoticeCells / sizeof kNoticeCells[0] == 72);

struct State {
  bool initialised;
  NoticeRequest current;
  NoticeRequest waiting;
  NoticeRequest saved;
  uint32_t lastId;
  uint8_t suspended;
  SwTimer* timer;
  SmCellMachine sm;
};

State g;
SwStartCount g_run;

void EnterIdle();
void EnterFirstCount();
void EnterRunning();
void EnterTimedStart();
void EnterNextCount();
void EnterStop();
void EnterSuspended();
void EnterResumeWait();

constexpr SmEntryFn kEntries[MMI_NOTICE_STATES] = {EnterIdle,      EnterFirstCount, EnterRunning,    EnterTimedStart,
                                                   EnterNextCount, EnterStop,       EnterSuspended,  EnterResumeWait};
constexpr SmCellDef kDef = {MMI_NOTICE_STATES, MMI_NOTICE_EVENTS, kNoticeCells, kEntries, MMI_LOG_NOTICE_INVALID, 0};

bool Empty(const NoticeRequest& r) { return r.kind == MMI_NOTICE_NONE; }

void Raise(uint32_t event) { sm_CellDispatch(&g.sm, kDef, event); }

uint32_t EventOf(uint32_t kind) {
  switch (kind) {
    case MMI_NOTICE_COUNTED:
      return MMI_NOTICE_EV_COUNTED;
    case MMI_NOTICE_CONTINUOUS:
      return MMI_NOTICE_EV_CONTINUOUS;
    default:
      return MMI_NOTICE_EV_TIMED;
  }
}

void Announce() { mmi_PostStateNotice(1, g.current.id, 0, MMI_NOTICE_TYPE, 0); }

// Timer context: the expiry runs on the engine with the count it was posted with.
void PostExpiry() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&g_run, *static_cast<uint32_t*>(args))) Raise(MMI_NOTICE_EV_TIMER);
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&g_run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void TimerStart(uint32_t ms) {
  sys_StartCountBump(&g_run);
  sys_TimerStart(sys_TimerEnsureFn(&g.timer, PostExpiry), ms);
}

void TimerStop() {
  sys_StartCountBump(&g_run);
  sys_TimerStopIfActive(g.timer);
}

// Moves saved (else waiting) into an empty current; lastId follows current.
void TakeNext() {
  if (Empty(g.current)) {
    NoticeRequest& from = Empty(g.saved) ? g.waiting : g.saved;
    g.current = from;
    from = {};
  }
  g.lastId = g.current.id;
}

void EnterIdle() {
  TimerStop();
  g.current = {};
  if (g.suspended != 0) {
    Raise(MMI_NOTICE_EV_SUSPEND);
    return;
  }
  if (!Empty(g.saved) && !Empty(g.waiting) && g.saved.interruptible != 0) g.saved = {};
  const NoticeRequest& next = Empty(g.saved) ? g.waiting : g.saved;
  if (!Empty(next)) Raise(EventOf(next.kind));
}

void EnterFirstCount() {
  TakeNext();
  if (g.current.kind != MMI_NOTICE_COUNTED) {
    log_Error(MMI_LOG_NOTICE_FIRST_KIND, HAL_HERE(), g.current.kind, 0);
    Raise(MMI_NOTICE_EV_PROCEED);
    return;
  }
  if (g.current.remaining == 0) return;
  Announce();
  g.current.remaining--;
  if (g.current.remaining > 0) Raise(MMI_NOTICE_EV_AGAIN);
}

void EnterRunning() {
  TakeNext();
  if (g.current.kind != MMI_NOTICE_CONTINUOUS && g.current.kind != MMI_NOTICE_TIMED) {
    log_Error(MMI_LOG_NOTICE_RUN_KIND, HAL_HERE(), g.current.kind, 0);
    Raise(MMI_NOTICE_EV_STOP);
    return;
  }
  Announce();
}

void EnterTimedStart() {
  TakeNext();
  if (g.current.kind != MMI_NOTICE_TIMED) {
    log_Error(MMI_LOG_NOTICE_TIMED_KIND, HAL_HERE(), g.current.kind, 0);
    Raise(MMI_NOTICE_EV_STOP);
    return;
  }
  g.current.startMs = sys_NowMs();
  TimerStart(uint32_t{g.current.amount} * 1000);
  Raise(MMI_NOTICE_EV_PROCEED);
}

void EnterNextCount() {
  if (g.current.kind != MMI_NOTICE_COUNTED) {
    log_Error(MMI_LOG_NOTICE_NEXT_KIND, HAL_HERE(), g.current.kind, 0);
    Raise(MMI_NOTICE_EV_STOP);
    return;
  }
  if (g.current.remaining == 0) return;
  Announce();
  g.current.remaining--;
}

void EnterStop() {
  mmi_PostStateNotice(0, g.lastId, 0, MMI_NOTICE_TYPE, 1);
  Raise(MMI_NOTICE_EV_PROCEED);
}

void EnterSuspended() { TimerStop(); }

void EnterResumeWait() { TimerStart(MMI_NOTICE_RESUME_MS); }

void Start() {
  g.current = {};
  g.saved = {};
  g.initialised = true;
  sm_CellStart(&g.sm, kDef);
}

void EnsureStarted() {
  if (!g.initialised) Start();
}

// The request a notice's record asks for (kind none when it asks for none).
NoticeRequest Configured(uint32_t id) {
  const auto record = static_cast<uint16_t>(id);
  const uint32_t continuous = db_ReadField(nullptr, MMI_FIELD_NOTICE_CONTINUOUS, record, 0, 1, 0, 0);
  const uint32_t count = db_ReadField(nullptr, MMI_FIELD_NOTICE_COUNT, record, 0, 16, 0, 0);
  const uint32_t seconds = db_ReadField(nullptr, MMI_FIELD_NOTICE_SECONDS, record, 0, 16, 0, 0);
  const uint32_t fixed = db_ReadField(nullptr, MMI_FIELD_NOTICE_NOT_INTERRUPTIBLE, record, 0, 16, 0, 0);
  NoticeRequest r{};
  r.id = id;
  r.interruptible = fixed == 0 ? 1 : 0;
  if (count != 0) {
    if (seconds != 0 || continuous != 0) log_Error(MMI_LOG_NOTICE_COUNT_AND, HAL_HERE(), id, count);
    r.kind = MMI_NOTICE_COUNTED;
    r.amount = r.remaining = static_cast<uint8_t>(count);
  } else if (seconds != 0) {
    if (continuous != 0) log_Error(MMI_LOG_NOTICE_SECONDS_AND, HAL_HERE(), id, seconds);
    r.kind = MMI_NOTICE_TIMED;
    r.amount = static_cast<uint8_t>(seconds);
  } else if (continuous != 0) {
    r.kind = MMI_NOTICE_CONTINUOUS;
  } else {
    log_Error(MMI_LOG_NOTICE_NONE, HAL_HERE(), id, 0);
  }
  return r;
}

}  // namespace

void mmi_NoticeMachineInit() {
  // The state a start finds: a restart's earlier timer is forgotten with its heap.
  sys_StartCountBump(&g_run);
  g = State{};
  Start();
}

void mmi_NoticeRequest(uint32_t id) {
  EnsureStarted();
  const NoticeRequest r = Configured(id);
  if (Empty(r)) return;
  g.lastId = g.current.id;
  g.waiting = r;
  // A running notice that may be interrupted is stopped first; idle then
  // starts the waiting one.
  if (Empty(g.current) || g.current.interruptible != 0) Raise(EventOf(r.kind));
}

void mmi_NoticeCancel(uint32_t id) {
  EnsureStarted();
  if (g.suspended != 0 && !Empty(g.saved) && g.saved.id == id) {
    g.saved = {};
  } else if (!Empty(g.current) && g.current.id == id) {
    Raise(MMI_NOTICE_EV_STOP);
  } else if (!Empty(g.waiting) && g.waiting.id == id) {
    g.waiting = {};
  }
}

void mmi_NoticeCancelAll() {
  EnsureStarted();
  g.saved = {};
  g.waiting = {};
  Raise(MMI_NOTICE_EV_STOP);
}

void mmi_NoticeAnnounced(uint32_t id) {
  EnsureStarted();
  if (g.current.kind != MMI_NOTICE_COUNTED || g.current.id != id) return;
  g.current.announced++;
  Raise(g.current.announced < g.current.amount ? MMI_NOTICE_EV_AGAIN : MMI_NOTICE_EV_PROCEED);
}

void mmi_NoticeSuspend() {
  EnsureStarted();
  g.suspended = 1;
  const NoticeRequest& c = g.current;
  if (c.kind == MMI_NOTICE_COUNTED && c.announced < c.amount) {
    g.saved = c;
    g.saved.remaining = static_cast<uint8_t>(c.amount - c.announced);
    g.saved.announced = 0;
  } else if (c.kind == MMI_NOTICE_TIMED) {
    // The expiry is posted to this task, so a suspend can run after the whole
    // time has passed but before the expiry: then the notice is over and
    // nothing is kept (the seconds left would wrap).
    const uint64_t whole = uint64_t{c.amount} * 1000;
    const uint64_t elapsed = sys_NowMs() - c.startMs;
    if (elapsed < whole) {
      g.saved = c;
      g.saved.amount = static_cast<uint8_t>((whole - elapsed) / 1000 + 1);
      g.saved.startMs = 0;
    }
  } else if (c.kind == MMI_NOTICE_CONTINUOUS) {
    g.saved = c;
  }
  Raise(MMI_NOTICE_EV_SUSPEND);
}

void mmi_NoticeResume() {
  EnsureStarted();
  g.suspended = 0;
  Raise(MMI_NOTICE_EV_RESUME);
}

NoticeMachineView mmi_NoticeMachineView() {
  return {g.current, g.waiting, g.saved, g.lastId, g.suspended, g.sm.state};
}

int32_t mmi_NoticeCell(uint32_t state, uint32_t event) { return kNoticeCells[state * MMI_NOTICE_EVENTS + event]; }

void mmi_NoticeMachineTestReset() {
  sys_StartCountBump(&g_run);
  g = State{};
}
