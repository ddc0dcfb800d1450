#include "cp/scan/scan_router.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/cp_messages.h"
#include "cp/network/network_record.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_list.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_scan.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "messages/cp.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldResumeRule = 0x1101C;

// The conventional machine's events the router raises.
enum : uint32_t {
  kEvHold = 3,
  kEvActivity = 7,
  kEvNoActivity = 8,
  kEvCallRequest = 9,
  kEvCallRequestHold = 10,
  kEvCallHoldReleased = 11,
  kEvConfigApplied = 16,
  kEvContinue = 19,
  kEvPriorityDue = 20,
  kEvStop = 22,
  kEvSuspend = 23,
  kEvNuisance = 24,
  kEvSelection = 28,
};
constexpr uint32_t kTuningState = 3;

struct VoteEventQueue {
  VoteEvent ring[CP_VOTE_QUEUE_ENTRIES];
  uint32_t write;
  uint32_t read;
  uint8_t full;
  uint8_t non_empty;
  VoteEvent next;
  uint8_t next_pending;
  uint8_t running;
};

struct Router {
  ScanRxConfig rx = CP_SCAN_RX_DEFAULT;
  ScanTuneHints hints;
  uint8_t priority_return;
  VoteEventQueue* queue;
  bool started;
};
Router g;

const PathListenerFn kPathOwner = cp_ScanPathStatePost;

// Raises an event of the conventional machine, or keeps it as the deferred
// event while a priority measurement is outstanding.
void Raise(uint32_t event) {
  if (cp_ConvScanDeferring() != 0) {
    cp_ConvScanDeferredSet(event);
    return;
  }
  cp_ConvScanEvent(event);
}

bool Busy() { return cp_ConvScanCallHoldGet() != 0 || cp_IsChannelModeBusy(); }

void Refuse(uint16_t list, uint32_t reason) {
  cp_ScanReportSend(CP_MSG_SCAN_REFUSED, {.list = list, .word = reason});
}

void Start(uint16_t id, uint16_t list, uint16_t selected) {
  if (Busy()) {
    Refuse(list, CP_SCAN_REFUSED_BUSY);
    return;
  }
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, list);
  // A list the table does not hold has no fields to start on; the failed
  // lookup still answers a type, so the failure alone decides.
  uint32_t type = 0;
  if (!cfg_GetListField11002(list, &type)) {
    log_Error(CP_LOG_SCAN_LIST_LOOKUP, HAL_HERE(), list, id);
    Refuse(list, CP_SCAN_REFUSED_UNREADABLE);
    return;
  }
  if (type != CFG_LIST_VOTE) {
    cp_ConvScanStart(id == CP_MSG_SCAN_START, list, selected);
    return;
  }
  if (id == CP_MSG_SCAN_START && cp_ScanVoteExpandEnabled() && cp_ConvScanActive() != 0) {
    cp_ConvScanNewVoteListSet(list);
    cp_ConvScanEvent(kEvSelection);
    return;
  }
  // A vote session already runs: starting again would rebuild its list and
  // restart its sample machine under the running sweep. Refused as busy;
  // the running scan goes on.
  if (cp_VoteScanActive() != 0) {
    Refuse(list, CP_SCAN_REFUSED_BUSY);
    return;
  }
  if (id == CP_MSG_SCAN_START_HELD) {
    cp_VoteScanStartHeld(list);
  } else {
    cp_VoteScanStartScan(list);
  }
}

// 0x1829 (variant 0) and 0x182a (variant 1).
void ResumeFromHold(uint32_t variant) {
  const uint16_t list = cp_ConvScanListGet();
  if (!db_FieldExists(nullptr, kFieldResumeRule, list)) {
    log_Error(CP_LOG_SCAN_RESUME_FIELD, HAL_HERE(), list, 0);
    cp_ConvScanHoldSet(0);
    Raise(kEvStop);
    return;
  }
  const uint32_t rule = db_ReadField(nullptr, kFieldResumeRule, list, 0, 16, 0, 0);
  cp_ConvScanHoldSet(0);
  if (cp_ConvScanSuspendedGet() != 0) return;
  if (cp_ConvScanHasActivityMember() == 0 || rule == 0 || cp_ConvScanHangExpiredGet() != 0 || variant == 1) {
    cp_ConvScanHangExpiredClear();
    Raise(kEvContinue);
  }
}

// The call hold ends: the priority timer resumes and event ev follows,
// unless the channel mode is busy.
void CallHoldEnds(uint32_t ev) {
  cp_ConvScanCallHoldSet(0);
  if (cp_IsChannelModeBusy()) return;
  if (cp_ScanPriorityCountGet() != 0) cp_ConvScanPriorityResume();
  Raise(ev);
}

// The conventional side of every routed message.
void Conventional(uint16_t id, const uint8_t* b, uint32_t n) {
  switch (id) {
    case 0x1013:
    case 0x1014: {
      const uint32_t latch = id == 0x1013 ? 1 : 2;
      if (cp_ConvScanStateGet() == kTuningState) {
        cp_ConvScanLatchSet(latch);
      } else {
        cp_ConvScanEvent(id == 0x1013 ? kEvActivity : kEvNoActivity);
      }
      return;
    }
    case 0x1017:
      if (cp_ConvScanHangExpiredGet() == 0) return;
      cp_ConvScanHangExpiredClear();
      Raise(kEvContinue);
      return;
    case 0x1018:
      cp_ConvScanEvent(kEvPriorityDue);
      return;
    case 0x1028: {
      const uint32_t word = n >= 4 ? sys_GetBe32(b) : 0;
      if (word != 0) SYS_FATAL(word, CP_MSG_SCAN_RETUNE);
      cp_ConvScanRetuneRequest();
      return;
    }
    case 0x1029:
      cp_ConvScanTuneComplete(n >= 1 ? b[0] : 0);
      return;
    case 0x1076:
      cp_ConvScanPriorityResult(b, n);
      return;
    case MSG_ID_SCAN_HANG_HOLD:
      cp_ConvScanHangHoldSet(1);
      return;
    case MSG_ID_SCAN_HANG_RELEASE:
      cp_ConvScanHangHoldSet(0);
      cp_ConvScanHangRestart();
      return;
    case MSG_ID_SCAN_STOP:
      cp_ConvScanStopRequest(nullptr);
      return;
    case MSG_ID_SCAN_SELECTION:
      cp_ConvScanNewSelectionSet(sys_GetBe16(b));
      cp_ConvScanEvent(kEvSelection);
      return;
    case MSG_ID_SCAN_VOTE_LIST:
      if (!cp_ScanVoteExpandEnabled()) return;
      cp_ConvScanNewVoteListSet(sys_GetBe16(b));
      cp_ConvScanEvent(kEvSelection);
      return;
    case MSG_ID_SCAN_NUISANCE:
      Raise(kEvNuisance);
      return;
    case MSG_ID_SCAN_HOLD:
      cp_ConvScanHoldSet(1);
      Raise(kEvHold);
      return;
    case MSG_ID_SCAN_HOLD_END:
    case MSG_ID_SCAN_HOLD_END_HANG:
      ResumeFromHold(id == MSG_ID_SCAN_HOLD_END_HANG ? 1 : 0);
      return;
    case MSG_ID_SCAN_SUSPEND:
      Raise(kEvSuspend);
      return;
    case MSG_ID_SCAN_RESUME:
      cp_ConvScanResume();
      return;
    case MSG_ID_SCAN_CALL_HOLD_RELEASED:
      CallHoldEnds(kEvCallHoldReleased);
      return;
    default:
      return;
  }
}

// Bytes of body each message needs.
uint32_t BodyNeeded(uint16_t id) {
  switch (id) {
    case MSG_ID_ENTRY_SELECT:
    case MSG_ID_ENTRY_SELECT_HELD:
      return 4;
    case MSG_ID_SCAN_SELECTION:
    case MSG_ID_SCAN_VOTE_LIST:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void cp_ScanEventMessage(TaskMessage* m) {
  const uint16_t id = m->id;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m + 1);
  const uint32_t n = m->size > sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
  if (n < BodyNeeded(id)) {
    log_Error(CP_LOG_SCAN_SHORT, HAL_HERE(), id, n);
    return;
  }
  if (id == CP_MSG_SCAN_START || id == CP_MSG_SCAN_START_HELD) {
    Start(id, sys_GetBe16(b), sys_GetBe16(b + 2));
    return;
  }
  // 0x1018 and 0x1076 have no vote branch.
  const bool vote = id != 0x1018 && id != 0x1076 && cp_VoteScanActive() != 0;
  if (!vote) {
    Conventional(id, b, n);
    return;
  }
  switch (id) {
    case 0x1017:
      cp_VoteHangExpired();
      return;
    case MSG_ID_SCAN_HANG_HOLD:
      cp_VoteUserHoldOn();
      return;
    case MSG_ID_SCAN_HANG_RELEASE:
      cp_VoteUserHoldOff();
      return;
    case MSG_ID_SCAN_STOP:
      if (cp_ConvScanVoteHandoverGet() != 0) cp_VoteHandBackFlagSet();
      cp_VoteScanRoute(id, 0);
      return;
    case MSG_ID_SCAN_SELECTION:
      if (cp_ConvScanVoteHandoverGet() != 0) Conventional(id, b, n);
      return;
    case MSG_ID_SCAN_VOTE_LIST:
      return;
    default:
      cp_VoteScanRoute(id, n >= 4 ? sys_GetBe32(b) : 0, b, n);
      return;
  }
}

void cp_ScanCallRequestPost(uint16_t entry) {
  auto* a = static_cast<uint16_t*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const uint16_t e = *static_cast<uint16_t*>(p);
        if (cp_VoteScanActive() != 0) {
          cp_VoteScanRoute(CP_VOTE_ROUTE_CALL_REQUEST, e);
          return;
        }
        if (cp_ConvScanActive() == 0) return;
        cp_ConvScanCallLandingSet(1);
        cp_ConvScanCallHoldSet(1);
        cp_ConvScanRequestedSet(cp_ScanMemberFind(e));
        cp_ConvScanHangStop();
        cp_ConvScanPriorityPause();
        Raise(kEvCallRequest);
      },
      sizeof(uint16_t)));
  *a = entry;
  sys_PostCommit(TASK_CP);
}

void cp_ScanCallHoldPost(uint16_t entry) {
  auto* a = static_cast<uint16_t*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const uint16_t e = *static_cast<uint16_t*>(p);
        if (cp_VoteScanActive() != 0) {
          cp_VoteScanRoute(CP_VOTE_ROUTE_CALL_HOLD, e);
          return;
        }
        cp_ConvScanCallHold2Set(1);
        cp_ConvScanRequestedSet(cp_ScanMemberFind(e));
        cp_ConvScanEvent(kEvCallRequestHold);
      },
      sizeof(uint16_t)));
  *a = entry;
  sys_PostCommit(TASK_CP);
}

void cp_ScanPathStatePost(const uint32_t* state) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const uint32_t s = *static_cast<uint32_t*>(p);
        if (cp_VoteScanActive() != 0) {
          cp_VotePathState(s);
          return;
        }
        if (s == 0) {
          cp_ConvScanHangStartOrResume();
        } else if (s == 1 && cp_ConvScanActive() != 0 && cp_ConvScanSuspendedGet() == 0) {
          cp_ConvScanHangStop();
        }
      },
      sizeof(uint32_t)));
  *a = *state;
  sys_PostCommit(TASK_CP);
}

void cp_ScanChannelConfigHook() {
  if (cp_VoteScanActive() != 0) {
    cp_VoteScanRoute(CP_VOTE_ROUTE_CONFIG_HOOK, 0);
    return;
  }
  CallHoldEnds(kEvConfigApplied);
}

uint32_t cp_ScanModeGet() { return cp_ConvScanActive() != 0 || cp_VoteScanActive() != 0 ? 1 : 0; }

uint32_t cp_ScanSuspendedGet() {
  if (cp_ConvScanSuspendedGet() != 0) return 1;
  return cp_VoteScanBusy();
}

uint32_t cp_ScanActivityGet() {
  if (cp_ConvScanHasActivityMember() != 0 || cp_ConvScanHasHomeActivity() != 0) return 1;
  return cp_VoteChannelHeld();
}

uint32_t cp_ConvScanRoaming() {
  if (cp_ConvScanValid() == 0) return 1;
  const uint32_t state = cp_ConvScanStateGet();
  if (state == 0 || state == 2) return 0;
  if (state == 10) return cp_ConvScanSuspendedGet() == 0 ? 1 : 0;
  return 1;
}

void cp_ScanTuneHintsGet(ScanTuneHints* out) {
  if (cp_ScanModeGet() != 0) {
    cp_ScanTuneHintsTake(out);
    return;
  }
  out->resume_set = 0;
  out->check_set = 0;
}

void cp_ScanRxConfigSet(const ScanRxConfig* config) { g.rx = *config; }
void cp_ScanRxConfigTake(ScanRxConfig* out) {
  *out = g.rx;
  g.rx = CP_SCAN_RX_DEFAULT;
}
void cp_ScanRxConfigDefault() { g.rx = CP_SCAN_RX_DEFAULT; }

void cp_ScanTuneHintResumeSet(uint32_t value) {
  g.hints.resume_set = 1;
  g.hints.resume = value;
}
void cp_ScanTuneHintResumeClear() {
  g.hints.resume_set = 0;
  g.hints.resume = 0;
}
void cp_ScanTuneHintCheckSet(uint32_t value) {
  g.hints.check_set = 1;
  g.hints.check = value;
}
void cp_ScanTuneHintCheckClear() {
  g.hints.check_set = 0;
  g.hints.check = 0;
}
void cp_ScanTuneHintsClear() { g.hints = {}; }
void cp_ScanTuneHintsTake(ScanTuneHints* out) {
  *out = g.hints;
  g.hints = {};
}
void cp_ScanPriorityReturnSet(uint8_t value) { g.priority_return = value; }
void cp_ScanPriorityReturnTake(uint8_t* out) {
  *out = g.priority_return;
  g.priority_return = 0;
}

void cp_ScanRouterReset() {
  cp_ScanTuneHintsClear();
  cp_ScanHandoverClear();
  cp_ScanRxConfigDefault();
  g.priority_return = 0;
}

void cp_ScanRouterInit() {
  if (g.started) return;
  g.started = true;
  cp_ScanRouterReset();
  cp_ConvScanInit();
  path_RegisterOwner(&kPathOwner);
  cp_ConvNotifyCallbackSet(cp_ScanChannelConfigHook);
}

void cp_ScanRouterRestart() {
  cp_ScanTuneHintsClear();
  cp_ScanHandoverReset();
  cp_ScanRxConfigDefault();
  g.priority_return = 0;
}

void cp_VoteEventQueueCreate() {
  if (g.queue == nullptr) g.queue = static_cast<VoteEventQueue*>(sys_Malloc(sizeof(VoteEventQueue)));
  std::memset(g.queue, 0, sizeof(VoteEventQueue));
}

void cp_VoteEventQueueFree() {
  sys_Free(g.queue);
  g.queue = nullptr;
}

uint32_t cp_VoteEventPost(uint32_t machine, uint32_t event) {
  VoteEventQueue* q = g.queue;
  if (q == nullptr || q->full != 0) return 0;
  q->ring[q->write] = {machine, event};
  q->non_empty = 1;
  q->write = (q->write + 1) % CP_VOTE_QUEUE_ENTRIES;
  if (q->write == q->read) q->full = 1;
  return 1;
}

uint32_t cp_VoteEventPostNext(uint32_t machine, uint32_t event) {
  VoteEventQueue* q = g.queue;
  if (q == nullptr || q->next_pending != 0) return 0;
  q->next = {machine, event};
  q->next_pending = 1;
  return 1;
}

void cp_VoteEventDispatch(VoteEvent e) {
  switch (e.machine) {
    case 0:
      cp_VoteSessionEvent(e.event);
      return;
    case 1:
      cp_VoteSampleEvent(e.event);
      return;
    case 2:
      cp_VoteChannelEvent(e.event);
      return;
    default:
      return;
  }
}

namespace {
VoteDispatchFn g_dispatch = cp_VoteEventDispatch;
}  // namespace

void cp_VoteDispatchSet(VoteDispatchFn fn) { g_dispatch = fn != nullptr ? fn : cp_VoteEventDispatch; }

void cp_VoteEventRun() {
  if (g.queue == nullptr || g.queue->running != 0) return;
  g.queue->next_pending = 0;
  g.queue->running = 1;
  // A dispatched event may stop the session and free the queue: the queue
  // is looked up again after every dispatch.
  while (g.queue != nullptr && g.queue->non_empty != 0) {
    g_dispatch(g.queue->ring[g.queue->read]);
    VoteEventQueue* q = g.queue;
    if (q == nullptr) break;
    q->full = 0;
    q->read = (q->read + 1) % CP_VOTE_QUEUE_ENTRIES;
    if (q->read == q->write) q->non_empty = 0;
    while (g.queue != nullptr && g.queue->next_pending != 0) {
      g.queue->next_pending = 0;
      g_dispatch(g.queue->next);
    }
  }
  if (cp_VoteScanCanFinish() != 0) {
    cp_VoteScanStop();
    cp_VoteDoneCallbackRun();
  }
  if (g.queue != nullptr) g.queue->running = 0;
}

VoteQueueView cp_VoteEventQueueView() {
  if (g.queue == nullptr) return {};
  const VoteEventQueue& q = *g.queue;
  return {1, q.write, q.read, q.full, q.non_empty, q.next_pending, q.running};
}

// The heap and the path arbiter start fresh with the machine: nothing is
// freed or unregistered here.
void cp_ScanRouterTestReset() {
  g = {};
  g_dispatch = cp_VoteEventDispatch;
}
