#include "pers/trunked/activity_rows.h"

#include <cstring>

#include "calls/emergency/emergency_machine.h"
#include "calls/indications.h"
#include "calls/service_requests.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "cp/netscan/group_call.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/interconnect_call.h"
#include "pers/trunked/trunked_call_steps.h"
#include "pers/trunked/unit_call.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"

namespace {

struct Row {
  uint32_t state;
  uint32_t kind;
  ActivityOps ops;
  uint32_t priority;
  ArbiterClient client;
  uint32_t handler_index;
  ServiceSlot slots[ACTIVITY_SLOTS];
  uint8_t handed[ACTIVITY_SLOTS];  // the slot's requester was handed to the activity
  ActivityRequest request;
  uint8_t incoming;
  SwTimer* timer;
  SwStartCount timer_starts;
  uint8_t start_flag;
};

// The call-party memory of the last 0x2C49.
struct PartyMemory {
  uint32_t mode = 4;
  uint8_t emergency;
  uint32_t unit;
};

struct State {
  Row* rows[ACTIVITY_KINDS];
  ActivityHookFn hook;
  uint8_t scan_boost;
  PartyMemory party;
  const ActivityOps* test_ops[ACTIVITY_KINDS];
};
State g;

constexpr IndicationRecord kBusy = {7, 30, 0};
constexpr IndicationRecord kEnded = {1, 5, 0};
constexpr IndicationRecord kEndedDuringMessage = {1, 34, 0};

/// The kinds' operations ///

// The group call takes the client's slot byte as its argument.
uint32_t ScanInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming,
                  uint32_t kind) {
  pers_GroupCallActivate(ended, connected, incoming, kind, g.rows[kind]->client.slot);
  return kind;
}

constexpr ActivityOps kOps[ACTIVITY_KINDS] = {
    {ScanInit, pers_ScanRowStart, pers_ScanRowStop, nullptr, pers_ScanRowSlot, nullptr},
    {pers_UnitCallInit, pers_UnitCallStart, pers_UnitCallStop, pers_UnitCallAux, pers_UnitCallSlotHandover,
     pers_UnitCallOnGrant},
    {pers_PhoneInit, pers_PhoneStart, pers_PhoneStop, pers_PhoneAux, pers_PhoneSlotHandover, nullptr},
};
constexpr uint32_t kPriority[ACTIVITY_KINDS] = {ACTIVITY_PRIORITY_SCAN, ACTIVITY_PRIORITY_UNIT_CALL,
                                                ACTIVITY_PRIORITY_INTERCONNECT};

Row& R(uint32_t kind) {
  if (kind >= ACTIVITY_KINDS || g.rows[kind] == nullptr) SYS_FATAL(ACTIVITY_FATAL_KIND, kind);
  Row& r = *g.rows[kind];
  if (r.state > ACTIVITY_ABORTING) SYS_FATAL(ACTIVITY_FATAL_STATE, r.state);
  return r;
}

bool Idle(uint32_t kind) { return g.rows[kind] == nullptr || g.rows[kind]->state == ACTIVITY_IDLE; }

void LogState(const Row& r, uint32_t entry) { log_Error(ACTIVITY_LOG_STATE, HAL_HERE(), r.kind << 8 | entry, r.state); }

uint32_t ScanPriority() { return g.scan_boost != 0 ? ACTIVITY_PRIORITY_SCAN_BOOST : ACTIVITY_PRIORITY_SCAN; }

/// Supervision timer ///

void OnTimeout(void* args);

struct Expiry {
  uint32_t kind;
  uint32_t count;
};

// Timer context: reads the row's count and posts it with the kind.
void TimerExpired(uint32_t* kind) {
  pers_PostCopy(OnTimeout, Expiry{*kind, sys_StartCountNow(&g.rows[*kind]->timer_starts)});
}

void StopTimer(Row& r) {
  sys_StartCountBump(&r.timer_starts);
  if (r.timer != nullptr) sys_TimerStopIfActive(r.timer);
}

void StartTimer(Row& r) {
  if (r.timer == nullptr) r.timer = sys_TimerCreateArg(TimerExpired, r.kind);
  sys_StartCountBump(&r.timer_starts);
  sys_TimerStart(r.timer, ACTIVITY_SUPERVISION_MS);
}

/// Service slots ///

void NotifySlots(Row& r, uint32_t value) {
  for (ServiceSlot& s : r.slots) {
    const ServiceResultFn cb = s.callback;
    if (cb == nullptr) continue;
    s.callback = nullptr;
    const ServiceResult result = {value, s.slot};
    cb(&result);
  }
}

// Hands every waiting requester to the activity; false when none waited.
bool HandOverSlots(Row& r) {
  bool any = false;
  for (uint32_t i = 0; i < ACTIVITY_SLOTS; ++i) {
    ServiceSlot& s = r.slots[i];
    if (s.callback == nullptr) continue;
    any = true;
    const ServiceSlot copy = s;
    s.callback = nullptr;
    r.handed[i] = 1;
    r.ops.slot_handover(&copy, 1);
  }
  return any;
}

bool SlotsInUse(const Row& r) {
  for (const ServiceSlot& s : r.slots)
    if (s.callback != nullptr) return true;
  return false;
}

/// Steps ///

void Abort(Row& r) {
  r.state = ACTIVITY_ABORTING;
  StopTimer(r);
  r.ops.stop(1);
}

void Request(Row& r) {
  r.state = ACTIVITY_REQUESTING;
  if (g.hook == nullptr) {
    pers_ActivityStop(r.kind, 1);
    return;
  }
  uint32_t priority = r.priority;
  if (r.kind == ACTIVITY_KIND_SCAN) priority = call_SessionBlocksScan() ? 0 : r.request.words[0];
  if (priority == 0) {
    pers_PostCopy(
        [](void* a) {
          const uint32_t kind = pers_PostedCopy<uint32_t>(a);
          g.rows[kind]->client.ended(kind);
        },
        r.kind);
  } else {
    call_ArbiterRequest(&r.client, priority);
  }
  StartTimer(r);
}

void Hook(const Row& r) {
  if (g.hook != nullptr) g.hook(r.kind);
}

void OnGranted(void* args) {
  Row& r = R(pers_PostedCopy<uint32_t>(args));
  if (r.state == ACTIVITY_IDLE || r.state == ACTIVITY_ENDING || r.state == ACTIVITY_ABORTING) {
    call_ArbiterRelease(&r.client);
    return;
  }
  r.state = ACTIVITY_GRANTED;
  StopTimer(r);
  Hook(r);
  if (r.kind != ACTIVITY_KIND_SCAN) call_ArbiterEnableHandler(r.handler_index, r.priority);
  if (r.ops.on_grant != nullptr && r.start_flag != 0) r.ops.on_grant();
  if (HandOverSlots(r)) return;
  const ActivityRequest copy = r.request;
  (void)r.ops.start(&copy);
}

void OnPreempted(void* args) {
  Row& r = R(pers_PostedCopy<uint32_t>(args));
  if (r.state == ACTIVITY_GRANTED || r.state == ACTIVITY_CONNECTED) Abort(r);
  else if (r.state == ACTIVITY_REQUESTING) LogState(r, ACTIVITY_ENTRY_PREEMPTED);
}

void OnDenied(void* args) {
  Row& r = R(pers_PostedCopy<uint32_t>(args));
  if (r.state == ACTIVITY_REQUESTING) pers_ActivityStop(r.kind, 1);
  else if (r.state == ACTIVITY_GRANTED || r.state == ACTIVITY_CONNECTED) LogState(r, ACTIVITY_ENTRY_DENIED);
}

void OnTimeout(void* args) {
  const Expiry e = pers_PostedCopy<Expiry>(args);
  Row& r = R(e.kind);
  if (!sys_StartCountCurrent(&r.timer_starts, e.count)) return;
  NotifySlots(r, 1);
  pers_ActivityStop(r.kind, 0);
}

// The arbiter's call-backs (tag = kind) post to the PERS task.
void ArbGranted(uint32_t kind) { pers_PostCopy(OnGranted, kind); }
void ArbPreempted(uint32_t kind) { pers_PostCopy(OnPreempted, kind); }
void ArbDenied(uint32_t kind) { pers_PostCopy(OnDenied, kind); }

void OnAux(void* args) {
  const Row& r = R(pers_PostedCopy<uint32_t>(args));
  if (r.ops.aux != nullptr) r.ops.aux();
}

}  // namespace

uint32_t pers_ActivityRowCreate(uint32_t kind) {
  if (kind >= ACTIVITY_KINDS) SYS_FATAL(ACTIVITY_FATAL_KIND, kind);
  if (g.rows[kind] == nullptr) {
    auto* r = static_cast<Row*>(sys_Calloc(1, sizeof(Row)));
    r->kind = kind;
    for (uint32_t i = 0; i < ACTIVITY_SLOTS; ++i) r->slots[i].slot = i;
    call_ArbiterClientInit(&r->client, ArbGranted, ArbPreempted, ArbDenied, kind);
    r->handler_index = call_ArbiterAddHandler(pers_ActivityServiceHandler, kind, 0xFFFFFFFFu);
    g.rows[kind] = r;
  }
  Row& r = *g.rows[kind];
  r.priority = kind == ACTIVITY_KIND_SCAN ? ScanPriority() : kPriority[kind];
  r.ops = g.test_ops[kind] != nullptr ? *g.test_ops[kind] : kOps[kind];
  if (kind == ACTIVITY_KIND_SCAN) call_ArbiterEnableHandler(r.handler_index, r.priority);
  return r.ops.init(pers_ActivityEnded, pers_ActivityConnected, pers_ActivityIncoming, kind);
}

void pers_ActivitySetHook(ActivityHookFn hook) {
  g.hook = hook;
  g.party = PartyMemory{};
  pers_UnitCallAttachEvent58();
}

void pers_ActivityClearHook() {
  pers_UnitCallDetachEvent58();
  g.hook = nullptr;
  g.party = PartyMemory{};
  pers_CallMarkDetach();
}

void pers_ActivitySetScanBoost(uint32_t on) {
  g.scan_boost = on != 0 ? 1 : 0;
  // Emergency mode boosts on any channel, also before the trunking side has
  // made the rows (a conventional start, the location reporting mode): the
  // scan row made later takes the boosted priority from the flag.
  if (g.rows[ACTIVITY_KIND_SCAN] == nullptr) return;
  Row& r = R(ACTIVITY_KIND_SCAN);
  r.priority = ScanPriority();
  call_ArbiterEnableHandler(r.handler_index, r.priority);
}

void pers_ActivityStartOutgoing(uint32_t kind, const ActivityRequest* request, uint8_t start_flag) {
  Row& r = R(kind);
  if (r.state != ACTIVITY_IDLE) {
    if (kind == ACTIVITY_KIND_UNIT_CALL) call_PostIndication(&kBusy, 0, 0);
    else LogState(r, ACTIVITY_ENTRY_START);
    return;
  }
  r.request = *request;
  r.incoming = 0;
  r.start_flag = start_flag;
  if (kind == ACTIVITY_KIND_SCAN) {
    r.request.words[0] = ScanPriority();
  } else if (kind == ACTIVITY_KIND_UNIT_CALL) {
    // An interconnect call in progress keeps the radio; a scan gives way only
    // in its hang.
    if (!Idle(ACTIVITY_KIND_INTERCONNECT)) {
      call_PostIndication(&kBusy, 0, 0);
      return;
    }
    if (!Idle(ACTIVITY_KIND_SCAN)) {
      if (!pers_GroupCallIsHang()) {
        call_PostIndication(&kBusy, 0, 0);
        return;
      }
      Abort(R(ACTIVITY_KIND_SCAN));
    }
  }
  Request(r);
}

void pers_ActivityStop(uint32_t kind, uint32_t abort) {
  Row& r = R(kind);
  switch (r.state) {
    case ACTIVITY_REQUESTING:
      if (r.incoming != 0) r.ops.stop(0);
      else pers_ActivityRelease(kind);
      return;
    case ACTIVITY_GRANTED:
    case ACTIVITY_CONNECTED:
      if (abort != 0) {
        Abort(r);
        return;
      }
      r.state = ACTIVITY_ENDING;
      StopTimer(r);
      r.ops.stop(0);
      return;
    default:
      return;
  }
}

uint32_t pers_ActivityRowState(uint32_t kind) {
  return kind < ACTIVITY_KINDS && g.rows[kind] != nullptr ? g.rows[kind]->state : ACTIVITY_IDLE;
}

void pers_ActivityPostAux(const uint32_t* kind) { pers_PostCopy(OnAux, *kind); }

void pers_ActivityIncoming(uint32_t kind, const ActivityRequest* request) {
  Row& r = R(kind);
  if (r.state == ACTIVITY_IDLE) {
    r.request = *request;
    r.incoming = 1;
    Request(r);
    return;
  }
  if (r.state != ACTIVITY_CONNECTED || kind != ACTIVITY_KIND_SCAN) return;
  if (request->words[0] == 0) SYS_FATAL(ACTIVITY_FATAL_PRIORITY, kind);
  call_ArbiterRequest(&r.client, request->words[0]);
  const ActivityRequest copy = *request;
  (void)r.ops.start(&copy);
}

void pers_ActivityConnected(uint32_t kind, const ActivityRequest* data) {
  Row& r = R(kind);
  if (r.state != ACTIVITY_GRANTED) {
    if (r.state != ACTIVITY_CONNECTED) LogState(r, ACTIVITY_ENTRY_CONNECTED);
    return;
  }
  r.request = *data;
  r.state = ACTIVITY_CONNECTED;
  StopTimer(r);
  Hook(r);
  if (kind == ACTIVITY_KIND_INTERCONNECT) pers_PhoneConnected(r.incoming);
  pers_CallMarkConnected(r.incoming ^ 1u);
}

void pers_ActivityEnded(uint32_t kind, const ActivityRequest*) { pers_ActivityRelease(kind); }

void pers_ActivityRelease(uint32_t kind) {
  Row& r = R(kind);
  const uint32_t old = r.state;
  r.state = ACTIVITY_IDLE;
  StopTimer(r);
  NotifySlots(r, 5);
  std::memset(r.handed, 0, sizeof r.handed);
  call_ArbiterRelease(&r.client);
  if (kind != ACTIVITY_KIND_SCAN) call_ArbiterDisableHandler(r.handler_index);
  if (old < ACTIVITY_GRANTED) return;
  g.party = PartyMemory{};
  call_PostIndication(call_MsgRequestActive() ? &kEndedDuringMessage : &kEnded, 0, 0);
}

void pers_ActivityServiceHandler(const ServiceRequest* request, uint32_t kind, uint32_t on) {
  Row& r = R(kind);
  const uint32_t n = request->slot;
  if (n >= ACTIVITY_SLOTS) SYS_FATAL(ARBITER_FATAL_SERVICE, n);
  ServiceSlot& s = r.slots[n];
  if (on != 0) {
    s.callback = request->callback;
    s.tag = request->tag;
    if (r.state == ACTIVITY_IDLE) {
      const ActivityRequest none = {};
      pers_ActivityStartOutgoing(kind, &none, 0);
    } else if (r.state == ACTIVITY_GRANTED || r.state == ACTIVITY_CONNECTED) {
      (void)HandOverSlots(r);
    }
    return;
  }
  if (s.callback != nullptr) {
    const ServiceResultFn cb = s.callback;
    s.callback = nullptr;
    const ServiceResult withdrawn = {3, n};
    cb(&withdrawn);
  } else if (r.handed[n] != 0) {
    r.handed[n] = 0;
    r.ops.slot_handover(&s, 0);
  }
  if (!SlotsInUse(r) && r.state == ACTIVITY_REQUESTING) pers_ActivityEnded(kind, nullptr);
}

// 0x2C49, 420 bytes, big-endian; the sender sets no byte but these:
//   0  u16 size 420, 2 u16 id 0x2C49, 4 u32 kind 126 (the message head)
//   8  u32 4
//  16  u32 2 with the emergency flag, else 0
//  20  u32 mode (0 unit call or interconnect, 2 network scan)
//  28  u8 0, 0, 0, 6 (the length of the text that follows)
//  32  six upper-case hex digits of the unit ID, no terminator
//  48  u32 unit ID
// 416  u16 current network index
// Example: unit 0x00A1B2, emergency, mode 0: bytes 16..23 = 00 00 00 02 00 00 00 00,
// 28..37 = 00 00 00 06 '0' '0' 'A' '1' 'B' '2', 48..51 = 00 00 A1 B2.
void pers_ReportCallParty(uint32_t mode, uint8_t emergency, uint32_t unit_id) {
  const PartyMemory& m = g.party;
  if (mode == m.mode && unit_id == m.unit && (emergency != 0) == (m.emergency != 0)) return;
  g.party = {mode, emergency, unit_id};
  TaskMessage* msg = pers_CallPartyReportAlloc(0, mode);
  auto* b = reinterpret_cast<uint8_t*>(msg);
  sys_PutBe32(b + PERS_CALL_PARTY_AT_DIRECTION, emergency != 0 ? 2 : 0);
  b[PERS_CALL_PARTY_AT_SOURCE_LENGTH] = 6;
  (void)sys_FormatHexN(unit_id, 6, reinterpret_cast<char*>(b + PERS_CALL_PARTY_AT_SOURCE));
  sys_PutBe32(b + PERS_CALL_PARTY_AT_UNIT, unit_id);
  sys_SendMessage(TASK_PERS, PERS_MSG_CALL_PARTY, msg);
}

TaskMessage* pers_CallPartyReportAlloc(uint32_t type, uint32_t mode) {
  auto* msg = static_cast<TaskMessage*>(sys_Malloc(PERS_CALL_PARTY_SIZE));
  std::memset(msg, 0, PERS_CALL_PARTY_SIZE);
  *msg = {PERS_CALL_PARTY_SIZE, PERS_MSG_CALL_PARTY, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(msg);
  sys_PutBe32(b + PERS_CALL_PARTY_AT_CALL_TYPE, 4);
  sys_PutBe32(b + PERS_CALL_PARTY_AT_ACTIVITY, type);
  sys_PutBe32(b + PERS_CALL_PARTY_AT_CLASS, mode);
  sys_PutBe16(b + PERS_CALL_PARTY_AT_NETWORK, trk_GetCurrentNetworkIndex());
  return msg;
}

ActivityRowView pers_ActivityRowTestView(uint32_t kind) {
  ActivityRowView v = {};
  if (kind >= ACTIVITY_KINDS || g.rows[kind] == nullptr) return v;
  const Row& r = *g.rows[kind];
  v.exists = true;
  v.state = r.state;
  v.priority = r.priority;
  v.incoming = r.incoming;
  v.start_flag = r.start_flag;
  v.handler_index = r.handler_index;
  v.client = &r.client;
  std::memcpy(v.slots, r.slots, sizeof v.slots);
  v.request = r.request;
  v.timer_running = r.timer != nullptr && sys_TimerActive(r.timer);
  v.stale_expiries = r.timer_starts.stale;
  return v;
}

ActivityHookFn pers_ActivityHookGet() { return g.hook; }

void pers_ActivityRowsTestOps(uint32_t kind, const ActivityOps* ops) {
  if (kind < ACTIVITY_KINDS) g.test_ops[kind] = ops;
}

void pers_ActivityRowsTestReset() { g = State{}; }
