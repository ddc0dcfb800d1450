#include "cp/audio/audio_units.h"

#include <cstring>

#include "core/bit_set.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kStates = 5;
constexpr uint32_t kEvents = 6;
constexpr int32_t kIgnore = sm_Ignore(kStates);
constexpr int32_t kFatal = sm_Invalid(kStates) + 1;
constexpr uint32_t kIdleEvent = kEvents + 1;  // the last-event word between dispatches

constexpr int32_t kCells[kStates * kEvents] = {
    // 0 switched off, 1 on, 2 acked, 3 ack time-out, 4 off, 5 hold over
    kFatal, 1,       kIgnore, kIgnore, kIgnore, kIgnore,  // 0 off
    kFatal, kIgnore, 2,       2,       kIgnore, kIgnore,  // 1 starting
    kFatal, kIgnore, kIgnore, kIgnore, 3,       kIgnore,  // 2 on
    kFatal, 2,       kIgnore, kIgnore, kIgnore, 4,        // 3 holding
    0,      kFatal,  kFatal,  kFatal,  kFatal,  kFatal,   // 4 stopping
};

struct Unit {
  uint32_t index;
  uint32_t request_kind;
  uint8_t ack_required;
  uint8_t ack_count;
  uint32_t duration_ms;
  SmCellMachine machine;
  SwTimer* timer;
};

struct Node {
  uint8_t used;
  uint8_t id;
};

struct Units {
  Unit units[CP_AUDIO_UNITS];
  uint8_t enabled;
  uint16_t request_bits;
  Node nodes[CP_AUDIO_NODES];
  uint8_t node_count;
  uint32_t last_event = kIdleEvent;  // shared by the five machines
  Unit* current;                     // the unit whose machine is dispatching
};
Units g;
void ReportToCp(const TaskMessage* report) { sys_SendCopy(TASK_CP, report); }
CpAudioUnitReportFn g_report_send = ReportToCp;

void EnterOff();
void EnterStarting();
void EnterOn();
void EnterHolding();
void EnterStopping();
constexpr SmEntryFn kEntry[kStates] = {EnterOff, EnterStarting, EnterOn, EnterHolding, EnterStopping};
constexpr SmCellDef kDef = {kStates, kEvents, kCells, kEntry, CP_LOG_AUDIO_UNIT_INVALID, 0};

Unit& At(uint32_t unit) {
  if (unit >= CP_AUDIO_UNITS) SYS_FATAL(unit, CP_AUDIO_UNITS);
  return g.units[unit];
}

void Dispatch(Unit& u, uint32_t event) {
  if (!sm_CellStarted(&u.machine)) return;
  if (event >= kEvents) SYS_FATAL(u.machine.state, event);
  Unit* const outer = g.current;
  g.current = &u;
  g.last_event = event;
  sm_CellDispatch(&u.machine, kDef, event);
  g.last_event = kIdleEvent;
  g.current = outer;
}

// ---- Timers and posts ---------------------------------------------------------------

void EventOnCp(void* args) {
  uint32_t word = 0;
  std::memcpy(&word, args, sizeof word);
  Dispatch(At(word & 0xFF), word >> 8);
}

void PostEvent(uint32_t unit, uint32_t event) {
  const uint32_t word = unit | event << 8;
  void* args = sys_PostCall(TASK_CP, EventOnCp, sizeof word);
  std::memcpy(args, &word, sizeof word);
  sys_PostCommit(TASK_CP);
}

// Timer context: only posts.
void TimerExpired(uint32_t* arg) { PostEvent(*arg & 0xFF, *arg >> 8); }

void StartTimer(Unit& u, uint32_t event, uint32_t ms) {
  if (u.timer == nullptr) u.timer = sys_TimerCreateArg(TimerExpired, u.index | event << 8);
  sys_TimerStart(u.timer, ms);
}

void DeleteTimer(Unit& u) {
  if (u.timer != nullptr) sys_TimerDelete(&u.timer);
}

void SendReport(const Unit& u, uint8_t on, uint8_t ack) {
  struct {
    TaskMessage head;
    uint8_t body[12];
  } r{};
  static_assert(sizeof r == 20);
  r.head.size = sizeof r;
  r.head.id = CP_MSG_AUDIO_UNIT_REPORT;
  r.head.kind = 0;
  r.body[0] = 4;  // sender node and port of the unit machines
  r.body[1] = 2;
  r.body[2] = sys_LocalNodeId();
  r.body[3] = sys_LocalPortId();
  sys_PutBe32(&r.body[4], u.index);
  r.body[8] = on;
  r.body[9] = ack;
  g_report_send(&r.head);
}

// ---- Entry handlers -----------------------------------------------------------------

void EnterOff() {
  Unit& u = *g.current;
  DeleteTimer(u);
  u.ack_count = 0;
}

void EnterStarting() {
  Unit& u = *g.current;
  DeleteTimer(u);
  u.ack_count = 0;
  SendReport(u, 1, u.ack_required);
  if (u.ack_required != 0) {
    StartTimer(u, CP_UNIT_EV_ACK_TIMEOUT, CP_AUDIO_ACK_TIMEOUT_MS);
  } else {
    Dispatch(u, CP_UNIT_EV_ACKED);
  }
}

void EnterOn() {
  Unit& u = *g.current;
  DeleteTimer(u);
  cp_AudioUnitReadyPost(u.index);
  if (u.request_kind != CP_UNIT_REQ_ON) Dispatch(u, CP_UNIT_EV_OFF);
}

void EnterHolding() {
  Unit& u = *g.current;
  DeleteTimer(u);
  if (u.request_kind == CP_UNIT_REQ_TIMED && u.duration_ms != 0) {
    StartTimer(u, CP_UNIT_EV_HOLD_OVER, u.duration_ms);
  } else {
    PostEvent(u.index, CP_UNIT_EV_HOLD_OVER);
  }
}

void EnterStopping() {
  Unit& u = *g.current;
  DeleteTimer(u);
  SendReport(u, 0, 0);
  Dispatch(u, CP_UNIT_EV_SWITCHED_OFF);
}

void TimedRequestOnCp(void* args) {
  uint32_t w[2];
  std::memcpy(w, args, sizeof w);
  cp_AudioUnitTimedRequest(w[0], w[1]);
}

}  // namespace

void cp_AudioUnitsInit() {
  for (uint32_t i = 0; i < CP_AUDIO_UNITS; ++i) {
    Unit& u = g.units[i];
    u.index = i;
    u.ack_required = i == 0 ? 1 : 0;
    Unit* const outer = g.current;
    g.current = &u;
    if (!sm_CellStarted(&u.machine)) {
      sm_CellStart(&u.machine, kDef);  // runs the off entry
    } else {
      EnterOff();
    }
    g.current = outer;
  }
  std::memset(g.nodes, 0, sizeof g.nodes);
  g.node_count = 0;
  g.request_bits = 0;
  g.enabled = 1;
}

void cp_AudioUnitOn(uint32_t unit) {
  Unit& u = At(unit);
  if (g.enabled == 0) return;
  sys_BitSet(&g.request_bits, unit);
  u.request_kind = CP_UNIT_REQ_ON;
  Dispatch(u, CP_UNIT_EV_ON);
}

void cp_AudioUnitOff(uint32_t unit) {
  Unit& u = At(unit);
  if (g.enabled == 0) return;
  sys_BitClear(&g.request_bits, unit);
  u.request_kind = CP_UNIT_REQ_OFF;
  Dispatch(u, CP_UNIT_EV_OFF);
}

void cp_AudioUnitTimedRequest(uint32_t unit, uint32_t ms) {
  Unit& u = At(unit);
  if (!sm_CellStarted(&u.machine) || u.request_kind == CP_UNIT_REQ_ON) return;
  u.duration_ms = ms;
  u.request_kind = CP_UNIT_REQ_TIMED;
  Dispatch(u, CP_UNIT_EV_ON);
}

void cp_AudioUnitBurst(uint32_t unit) {
  if (g.enabled == 0) return;
  cp_AudioUnitTimedRequest(unit, 0);
}

void cp_AudioUnitTimedRequestPost(uint32_t unit, uint32_t ms) {
  const uint32_t w[2] = {unit, ms};
  void* args = sys_PostCall(TASK_CP, TimedRequestOnCp, sizeof w);
  std::memcpy(args, w, sizeof w);
  sys_PostCommit(TASK_CP);
}

bool cp_AudioUnitIsOn(uint32_t unit) {
  const Unit& u = At(unit);
  return sm_CellStarted(&u.machine) && u.machine.state == CP_UNIT_ON;
}

bool cp_AudioUnitRequested() { return g.request_bits != 0; }

void cp_AudioNodeAnnounce() {
  alignas(8) uint8_t m[CP_AUDIO_NODE_REGISTER_BYTES];
  auto* head = reinterpret_cast<TaskMessage*>(m);
  *head = {CP_AUDIO_NODE_REGISTER_BYTES, CP_MSG_AUDIO_NODE_REGISTER, MSG_KIND_PLAIN};
  cp_AudioNodeRegisterPut(m, sys_LocalNodeId());
  sys_SendCopy(TASK_CP, head);
}

void cp_AudioUnitAckSend(uint8_t key, uint32_t unit) {
  alignas(8) uint8_t m[CP_AUDIO_UNIT_ACK_BYTES];
  auto* head = reinterpret_cast<TaskMessage*>(m);
  *head = {CP_AUDIO_UNIT_ACK_BYTES, CP_MSG_AUDIO_UNIT_ACK, MSG_KIND_PLAIN};
  cp_AudioUnitAckPut(m, {key, sys_LocalNodeId(), unit});
  sys_SendCopy(TASK_CP, head);
}

void cp_AudioNodeRegister(uint8_t node) {
  if (g.enabled == 0) log_Error(CP_LOG_AUDIO_UNITS_DISABLED, HAL_HERE(), CP_MSG_AUDIO_NODE_REGISTER, node);
  for (const Node& n : g.nodes) {
    if (n.used != 0 && n.id == node) return;
  }
  for (Node& n : g.nodes) {
    if (n.used == 0) {
      n = {1, node};
      ++g.node_count;
      return;
    }
  }
  log_Error(CP_LOG_AUDIO_NODE_TABLE_FULL, HAL_HERE(), node, g.node_count);
}

void cp_AudioUnitAck(TaskMessage* m) {
  if (m->size < CP_AUDIO_UNIT_ACK_BYTES) {
    log_Error(CP_LOG_AUDIO_ACK_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const AudioUnitAck ack = cp_AudioUnitAckGet(reinterpret_cast<const uint8_t*>(m));
  const uint8_t node = ack.node;
  Unit& u = At(ack.unit);
  if (g.enabled == 0) log_Error(CP_LOG_AUDIO_UNITS_DISABLED, HAL_HERE(), CP_MSG_AUDIO_UNIT_ACK, node);
  for (const Node& n : g.nodes) {
    if (n.used == 0 || n.id != node) continue;
    ++u.ack_count;
    if (u.ack_count >= g.node_count) Dispatch(u, CP_UNIT_EV_ACKED);
    return;
  }
}

/// Test view ///

CpAudioUnitView cp_AudioUnitView(uint32_t unit) {
  const Unit& u = At(unit);
  return {sm_CellStarted(&u.machine) ? u.machine.state : 0xFFFFFFFFu,
          u.machine.previous,
          u.request_kind,
          u.ack_required,
          u.ack_count,
          u.duration_ms,
          u.timer != nullptr};
}
uint16_t cp_AudioUnitRequestBits() { return g.request_bits; }
uint32_t cp_AudioUnitsLastEvent() { return g.last_event; }
uint32_t cp_AudioNodeCount() { return g.node_count; }

// The timers went with the previous machine's heap: nothing to delete.
void cp_AudioUnitsTestReset() { g = Units{}; }
CpAudioUnitReportFn cp_AudioUnitReportSendOwn() { return ReportToCp; }

CpAudioUnitReportFn cp_AudioUnitReportSendTestSet(CpAudioUnitReportFn send) {
  return sys_HookSet(g_report_send, send, ReportToCp);
}
void cp_AudioUnitTestDispatch(uint32_t unit, uint32_t event) { Dispatch(At(unit), event); }
