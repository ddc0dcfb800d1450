#include "pers/core/indexed_ops.h"

#include <array>

#include "calls/data_support.h"
#include "calls/datalink/link_client.h"
#include "calls/slots/alert_service.h"
#include "calls/slots/channel_requests.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/msg_forms.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/selected_channel.h"
#include "drivers/dio.h"
#include "drivers/uart.h"
#include "packet_data/accessory/acc_connection.h"
#include "pers/core/pers_startup.h"
#include "pers/core/sys_messages.h"
#include "pers/pers_post.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "pers/status/status_listeners.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_zones.h"
#include "ui/lists/zone_lists.h"

namespace {

// Codeplug fields (instance 1).
constexpr uint32_t kFieldNoticesEnabled = 0x13A00;
constexpr uint32_t kFieldSelectorLine = 0x13900;
constexpr uint32_t kFieldPositionKind = 0x14600;
constexpr uint32_t kFieldPositionValue = 0x14601;
constexpr uint32_t kFieldEntryZone = 0x10700;
constexpr uint32_t kFieldEntryItem = 0x10703;
constexpr uint32_t kFieldItemKind = 0x14901;
constexpr uint32_t kFieldItemNext = 0x14902;
constexpr uint32_t kFieldItemPrevious = 0x14903;
constexpr uint32_t kFieldItemValue = 0x14904;
constexpr uint32_t kItemChannel = 2;

constexpr uint32_t kOpMonitoredB = 1;
constexpr uint32_t kOpMonitoredA = 2;
constexpr uint32_t kOpEmergency = 4;
constexpr uint32_t kOpHeldKey1 = 18;
constexpr uint32_t kOpHeldKey2 = 19;
constexpr uint32_t kOpHome = 24;
constexpr uint32_t kOpCpControl1831 = 31;
constexpr uint32_t kOpSerialInput = 33;
constexpr uint32_t kFunctionSerialOutput = 22;
constexpr uint32_t kFunctionPath = 5;
constexpr uint32_t kKeys = 2;

// The serial command protocol's report of the monitored lines.
constexpr uint32_t kReportLines = '&';

struct Selector {
  uint32_t kind[PERS_SELECTOR_POSITIONS];
  uint16_t value[PERS_SELECTOR_POSITIONS];
  uint32_t line[PERS_SELECTOR_LINES];
  uint8_t enabled;
  uint8_t code;
  uint8_t hold;
  uint8_t pending;
  SwTimer* timer;
  SwStartCount starts;
};

struct Emergency {
  uint8_t configured;
  uint32_t line;  // driver line
  uint8_t active;
  uint32_t pending;
  uint32_t reported;
  SwTimer* timer;
};

struct Monitored {
  uint32_t line;  // driver line
  uint32_t state;
};

struct HeldInput {
  SwTimer* release;  // created on first use; its argument is the key
  SwStartCount release_starts;
  SwTimer* hold;     // created at start
  SwStartCount hold_starts;
  uint8_t active;
  uint16_t release_delay;  // ms
  uint32_t key;
  uint8_t expired;
};

// A held input slot as the start finds it: its key and everything else 0.
constexpr HeldInput HeldSlot(uint32_t key) {
  HeldInput h{};
  h.key = key;
  return h;
}

struct State {
  Selector selector;
  Emergency emergency;
  uint16_t home_item = PERS_ITEM_NONE;
  uint16_t current_item = PERS_ITEM_NONE;
  Monitored line_a;
  Monitored line_b;
  HeldInput held[kKeys] = {HeldSlot(1), HeldSlot(2)};
  uint16_t status_seen;
  uint16_t status_value;
};

State g;

// The level of a driver line (1 active); 0 for no line.
uint32_t ReadDriverLine(uint32_t line) {
  return line < IO_DIO_LINES ? io_DioGetInput(static_cast<uint8_t>(line)) : 0;
}

// The driver line of a logical line found for an operation.
uint32_t DriverLine(uint32_t logical) { return io_DioLineFromPinNumber(logical); }

// The line and arguments of the input that runs op; false without one.
bool FindLine(uint32_t op, uint32_t* driver_line, uint16_t* a1) {
  uint32_t logical = 0;
  uint16_t arg1 = 0;
  if (!pers_IoLineFind(op, &logical, &arg1)) return false;
  if (driver_line != nullptr) *driver_line = DriverLine(logical);
  if (a1 != nullptr) *a1 = arg1;
  return true;
}

uint32_t ReadField(uint32_t id, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

// ---- Message building ------------------------------------------------------------

void Head(uint8_t* b, uint16_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
}

void Address(uint8_t* b, uint8_t node, uint8_t port) {
  b[8] = node;
  b[9] = port;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
}

void SendCopy(uint32_t task, const uint8_t* b) { sys_SendCopy(task, reinterpret_cast<const TaskMessage*>(b)); }

// A zeroed heap message of kind 126 with the address (node, 0, node, 0) of
// the local node.
uint8_t* LocalHeap(uint16_t id, uint16_t size) {
  uint8_t* m = pers_ReplyAlloc(id, size, sys_LocalNodeId(), 0);
  m[11] = 0;
  return m;
}

void SendSelectorNotice(uint32_t what) {
  alignas(8) uint8_t b[24] = {};
  Head(b, sizeof b, PERS_MSG_SELECTOR_NOTICE);
  Address(b, 6, 1);
  sys_PutBe32(b + 12, 7);
  sys_PutBe32(b + 20, what);
  SendCopy(TASK_PERS, b);
}

void SendEmergencyIntent(uint32_t action) {
  alignas(8) uint8_t b[16] = {};
  Head(b, sizeof b, PERS_MSG_EMERGENCY_INTENT);
  Address(b, 6, 1);
  sys_PutBe32(b + 12, action);
  SendCopy(TASK_PERS, b);
}

void SendHeldNotice(uint32_t released, uint32_t key) {
  uint8_t* m = LocalHeap(PERS_MSG_HELD_INPUT, HELD_INPUT_BYTES);
  io_HeldInputPut(m, released, key);
  pers_ReplySend(m);
}

// ---- Channel selector -----------------------------------------------------------

void SelectorSettled(void* args) {
  if (!sys_StartCountCurrent(&g.selector.starts, sys_ValueOf<uint32_t>(args))) return;
  pers_SelectorApply();
}

void SelectorTimerFired() { sys_PostValue(TASK_PERS, SelectorSettled, sys_StartCountNow(&g.selector.starts)); }

// ---- Emergency input ---------------------------------------------------------------

// Timer context: the send is a copy into the PERS ring, which the timer
// context may do.
void EmergencyTimerFired() {
  g.emergency.active = 1;
  g.emergency.reported = g.emergency.pending;
  SendEmergencyIntent(g.emergency.reported);
}

uint32_t EmergencyAction(uint16_t a1, uint16_t a2) {
  switch (a1) {
    case 0:
      return a2 == 0 ? 3 : 0;
    case 1:
      return 4;
    case 2:
      return 2;
    default:
      log_Error(PERS_LOG_EMERGENCY_ARG, HAL_HERE(), a1, 0);
      return 0;
  }
}

// ---- Channel stepping -------------------------------------------------------------

bool HasRecord(uint32_t id, uint16_t record) {
  if (cfg_HasRecord(id, record)) return true;
  log_Error(PERS_LOG_STEP_NO_RECORD, HAL_HERE(), id, record);
  return false;
}

bool Eligible(uint16_t item) {
  return cfg_Read(kFieldItemKind, item, 8) == kItemChannel &&
         !cfg_IsEntryChannelExcluded(static_cast<uint16_t>(cfg_Read(kFieldItemValue, item, 16)));
}

// The next candidate from cur towards first, or PERS_ITEM_NONE. At most the
// table's record count of links is followed: a list of n items reaches
// first within n links, so a walk that does not is a broken list.
uint16_t StepCandidate(uint16_t cur, uint16_t first, int32_t direction) {
  const uint32_t link = direction > 0 ? kFieldItemNext : kFieldItemPrevious;
  const uint32_t bound = db_GetRecordCount(nullptr, kFieldItemKind | 0xFF);
  uint16_t x = cur;
  for (uint32_t steps = 0; steps < bound; ++steps) {
    if (direction < 0 && x == first) return PERS_ITEM_NONE;
    x = static_cast<uint16_t>(cfg_Read(link, x, 16));
    if (!HasRecord(link, x)) return PERS_ITEM_NONE;
    if (direction > 0 && x == first) return PERS_ITEM_NONE;
    if (Eligible(x)) return x;
  }
  log_Error(PERS_LOG_STEP_UNBOUNDED, HAL_HERE(), cur, first);
  return PERS_ITEM_NONE;
}

// ---- Monitored lines ---------------------------------------------------------------

uint32_t LineState(uint32_t op, Monitored* m) {
  m->line = PERS_LINE_NONE;
  if (!FindLine(op, &m->line, nullptr)) return PERS_LINE_UNCONFIGURED;
  return ReadDriverLine(m->line) == 1 ? PERS_LINE_ASSERTED : PERS_LINE_RELEASED;
}

// ---- Held inputs ------------------------------------------------------------------

HeldInput& Held(uint32_t op) { return g.held[op == kOpHeldKey2 ? 1 : 0]; }

void StartHold(HeldInput& h, uint32_t ms) {
  sys_StartCountBump(&h.hold_starts);
  sys_TimerStart(h.hold, ms);
}

void StopHold(HeldInput& h) {
  sys_StartCountBump(&h.hold_starts);
  (void)sys_TimerStop(h.hold);
}

bool ReleasePending(const HeldInput& h) { return sys_TimerActive(h.release); }

struct KeyExpiry {
  uint32_t key;
  uint32_t count;
};

void HeldReleaseDue(void* args) {
  const auto e = sys_ValueOf<KeyExpiry>(args);
  HeldInput& h = g.held[e.key == 2 ? 1 : 0];
  if (!sys_StartCountCurrent(&h.release_starts, e.count)) return;
  if (h.active == 0) SendHeldNotice(1, h.key);
}

void ReleaseTimerFired(uint32_t* key) {
  const HeldInput& h = g.held[*key == 2 ? 1 : 0];
  sys_PostValue(TASK_PERS, HeldReleaseDue, KeyExpiry{*key, sys_StartCountNow(&h.release_starts)});
}

void HoldTimeout(uint32_t op, void* args) {
  HeldInput& h = Held(op);
  if (!sys_StartCountCurrent(&h.hold_starts, sys_ValueOf<uint32_t>(args))) return;
  h.expired = 1;
  pers_OpHeldInput(op, 0, 1, 1);
}

void HoldTimeout1(void* args) { HoldTimeout(kOpHeldKey1, args); }
void HoldTimeout2(void* args) { HoldTimeout(kOpHeldKey2, args); }
void HoldTimer1Fired() { sys_PostValue(TASK_PERS, HoldTimeout1, sys_StartCountNow(&g.held[0].hold_starts)); }
void HoldTimer2Fired() { sys_PostValue(TASK_PERS, HoldTimeout2, sys_StartCountNow(&g.held[1].hold_starts)); }

void HeldPressed(HeldInput& h, uint16_t a1, uint16_t a2) {
  h.expired = 0;
  h.release_delay = a2;
  const bool pending = ReleasePending(h);
  if (!pending) SendHeldNotice(0, h.key);
  h.active = 1;
  if (a1 != 0 && !pending) StartHold(h, uint32_t{a1} * 1000);
}

void HeldReleased(HeldInput& h, uint16_t a1) {
  // A physical release after the hold time-out has already released the key
  // finds it inactive: the time-out's released notice was the one.
  const bool released_by_timeout = h.expired != 0 && h.active == 0;
  if (h.expired != 0) {
    if (h.release_delay != 0 && h.release != nullptr) {
      sys_StartCountBump(&h.release_starts);
      sys_TimerStopIfActive(h.release);
    }
  } else if (h.release_delay != 0) {
    if (h.release == nullptr) h.release = sys_TimerCreateArg(ReleaseTimerFired, h.key);
    sys_StartCountBump(&h.release_starts);
    sys_TimerStart(h.release, h.release_delay);
  }
  h.active = 0;
  const bool pending = ReleasePending(h);
  if (!pending && !released_by_timeout) SendHeldNotice(1, h.key);
  if (a1 != 0 && !pending) StopHold(h);
}

// ---- Status bits ------------------------------------------------------------------

constexpr uint32_t kStatusFirstOp = 51;
constexpr std::array<uint8_t, 12> kStatusBit = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7};
static_assert(kStatusFirstOp + kStatusBit.size() == 63, "operations 51..62 are the status bits");

// ---- Path state -------------------------------------------------------------------

void PathStateOnPers(void* args) {
  const auto state = sys_ValueOf<uint32_t>(args);
  if (pers_IsRunning()) pers_IoFunctionDrive(kFunctionPath, state == 1 ? 1 : 0);
}

constexpr PathListenerFn kPathOwner = pers_PathStateListener;

}  // namespace

// ---- The table ------------------------------------------------------------------------

constexpr IndexedOpHandler IndexedOpTable[PERS_INDEXED_OPS] = {
    pers_OpNone,            // 0
    pers_OpMonitoredLine,   // 1 line B
    pers_OpMonitoredLine,   // 2 line A
    pers_OpForwardAction,   // 3
    pers_OpEmergencyInput,  // 4
    pers_OpForwardAction,   // 5
    pers_OpForwardAction,   // 6
    pers_OpForwardAction,   // 7
    pers_OpForwardAction,   // 8
    pers_OpNotifyUi,        // 9
    pers_OpNotifyUi,        // 10
    pers_OpNotifyUi,        // 11
    pers_OpNotifyUi,        // 12
    pers_OpNotifyUi,        // 13
    pers_OpNotifyUi,        // 14
    pers_OpNotifyUi,        // 15
    pers_OpNotifyUi,        // 16
    pers_OpNone,            // 17
    pers_OpHeldInput,       // 18 key 1
    pers_OpHeldInput,       // 19 key 2
    pers_OpAlertCommand2,   // 20
    pers_OpEntryDown,       // 21
    pers_OpEntryUp,         // 22
    pers_OpForwardAction,   // 23
    pers_OpHomeEntry,       // 24
    pers_OpSelectorBit,     // 25
    pers_OpSelectorBit,     // 26
    pers_OpSelectorBit,     // 27
    pers_OpSelectorBit,     // 28
    pers_OpSelectorBit,     // 29
    pers_OpAlertCommand1,   // 30
    pers_OpCpControl1831,   // 31
    pers_OpCpControl1830,   // 32
    pers_OpNone,            // 33 the serial port's input line
    pers_OpForwardAction,   // 34
    pers_OpNone,            // 35
    pers_OpForwardAction,   // 36
    pers_OpForwardAction,   // 37
    pers_OpNotifyUi,        // 38
    pers_OpNone,            // 39
    pers_OpHeldInput,       // 40 changes nothing
    pers_OpLinkControl,     // 41
    pers_OpLinkControl,     // 42
    pers_OpLinkControl,     // 43
    pers_OpNotifyUi,        // 44
    pers_OpNotifyUi,        // 45
    pers_OpNotifyUi,        // 46
    pers_OpNotifyUi,        // 47
    pers_OpNone,            // 48
    pers_OpPacketService,   // 49
    pers_OpNone,            // 50
    pers_OpStatusBit,       // 51
    pers_OpStatusBit,       // 52
    pers_OpStatusBit,       // 53
    pers_OpStatusBit,       // 54
    pers_OpStatusBit,       // 55
    pers_OpStatusBit,       // 56
    pers_OpStatusBit,       // 57
    pers_OpStatusBit,       // 58
    pers_OpStatusBit,       // 59
    pers_OpStatusBit,       // 60
    pers_OpStatusBit,       // 61
    pers_OpStatusBit,       // 62
    pers_OpIntervalInput,   // 63
};
static_assert(sizeof IndexedOpTable / sizeof IndexedOpTable[0] == PERS_INDEXED_OPS);
static_assert(IndexedOpTable[kOpEmergency] == pers_OpEmergencyInput && IndexedOpTable[kOpHome] == pers_OpHomeEntry &&
                  IndexedOpTable[63] == pers_OpIntervalInput,
              "rows in operation order");


// ---- Start-up -------------------------------------------------------------------------

void pers_IndexedOpsStart() {
  pers_IoLineCountersClear();
  pers_IoLinesClear();
  pers_IoOutputsConfigure();
  pers_SelectorInit();
  pers_HomeEntryInit();
  pers_EmergencyInputInit();
  pers_MonitoredLinesInit();
  // The serial port driver's flow lines: the CTS input is the line of
  // operation 33, the RTS output the line of I/O function 22 (driver lines,
  // 21 none).
  const uint32_t out_line = pers_IoFunctionLine(kFunctionSerialOutput);
  uint32_t in_line = PERS_LINE_NONE;
  (void)FindLine(kOpSerialInput, &in_line, nullptr);
  io_UartSetFlowLines(in_line, out_line != 0 ? DriverLine(out_line) : PERS_LINE_NONE);
  path_RegisterOwner(&kPathOwner);
  if (g.held[0].hold == nullptr) g.held[0].hold = sys_TimerCreateFn(HoldTimer1Fired);
  if (g.held[1].hold == nullptr) g.held[1].hold = sys_TimerCreateFn(HoldTimer2Fired);
}

// ---- Operations -------------------------------------------------------------------------

void pers_OpNone(uint32_t, uint8_t, uint16_t, uint16_t) {}

void pers_OpForwardAction(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2) {
  uint8_t* m = pers_ReplyAlloc(PERS_MSG_FORWARD_ACTION, PERS_FORWARD_ACTION_BYTES, 0, 0);
  sys_PutBe32(m + PERS_FORWARD_ACTION_AT_OP, op);
  m[PERS_FORWARD_ACTION_AT_ASSERTED] = asserted;
  sys_PutBe16(m + PERS_FORWARD_ACTION_AT_ARG1, a1);
  sys_PutBe16(m + PERS_FORWARD_ACTION_AT_ARG2, a2);
  pers_ReplySend(m);
}

void pers_OpNotifyUi(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t) {
  uint8_t* m = pers_ReplyAlloc(PERS_MSG_INPUT_NOTICE, 20, 6, 1);
  sys_PutBe32(m + 12, op);
  m[16] = asserted;
  sys_PutBe16(m + 18, a1);
  pers_ReplySend(m);
}

void pers_AlertCommandPost(uint32_t command, uint8_t asserted) {
  uint8_t* m = LocalHeap(PERS_MSG_ALERT_REQUEST, ALERT_REQUEST_SIZE);
  sys_PutBe32(m + ALERT_REQUEST_AT_COMMAND, command);
  m[ALERT_REQUEST_AT_ON] = asserted;
  sys_PutBe32(m + ALERT_REQUEST_AT_SLOT, 3);
  m[ALERT_REQUEST_AT_ORIGIN] = sys_LocalNodeId();
  pers_ReplySend(m);
}

void pers_OpAlertCommand2(uint32_t, uint8_t asserted, uint16_t, uint16_t) { pers_AlertCommandPost(2, asserted); }
void pers_OpAlertCommand1(uint32_t, uint8_t asserted, uint16_t, uint16_t) { pers_AlertCommandPost(1, asserted); }

namespace {
void CpControl(uint32_t op, uint8_t asserted) {
  const bool is1831 = op == kOpCpControl1831;
  uint8_t* m = pers_ReplyAlloc(PERS_MSG_CP_CONTROL_NOTICE, 20, 6, 0);
  sys_PutBe32(m + 12, is1831 ? 1 : 0);
  m[16] = asserted;
  pers_ReplySend(m);
  alignas(8) uint8_t b[PERS_CP_CONTROL_BYTES] = {};
  Head(b, sizeof b, is1831 ? PERS_MSG_CP_CONTROL_1831 : PERS_MSG_CP_CONTROL_1830);
  Address(b, 6, 0);
  b[MSG_ADDRESSED_AT_ADDRESS + 3] = 0;
  b[PERS_CP_CONTROL_AT_ASSERTED] = asserted;
  SendCopy(TASK_CP, b);
}
}  // namespace

void pers_OpCpControl1831(uint32_t op, uint8_t asserted, uint16_t, uint16_t) { CpControl(op, asserted); }
void pers_OpCpControl1830(uint32_t op, uint8_t asserted, uint16_t, uint16_t) { CpControl(op, asserted); }

void pers_OpLinkControl(uint32_t op, uint8_t asserted, uint16_t, uint16_t) { linkc_Control(op, asserted); }

void pers_OpPacketService(uint32_t, uint8_t asserted, uint16_t, uint16_t) {
  if (asserted == 0) {
    pd_AccRestartCommandPost();
    return;
  }
  const uint16_t value = 3;
  pd_AccConnRequestPost(&value);
}

void pers_OpIntervalInput(uint32_t, uint8_t asserted, uint16_t a1, uint16_t) {
  const PersSwitchRequest request = {asserted, 0, static_cast<int16_t>(a1)};
  sys_IntervalServiceInputPost(&request);
}

void pers_OpStatusBit(uint32_t op, uint8_t asserted, uint16_t, uint16_t) {
  if (op < kStatusFirstOp || op >= kStatusFirstOp + kStatusBit.size()) SYS_FATAL(op, 0);
  const uint8_t b = kStatusBit[op - kStatusFirstOp];
  const auto mask = static_cast<uint16_t>(1u << b);
  if ((g.status_seen & mask) == 0) {
    g.status_seen = static_cast<uint16_t>(g.status_seen | mask);
    if (asserted != 0) g.status_value = static_cast<uint16_t>(g.status_value | mask);
    pers_StatusListenersNotify(0, 0, g.status_value);
    return;
  }
  const auto next = static_cast<uint16_t>(asserted != 0 ? g.status_value | mask : g.status_value & ~mask);
  if (next == g.status_value) return;
  g.status_value = next;
  pers_StatusListenersNotify(static_cast<uint8_t>(b + 1), asserted, next);
}

// ---- Channel selector -------------------------------------------------------------------

void pers_SelectorInit() {
  Selector& s = g.selector;
  if (s.timer != nullptr) SYS_FATAL(PERS_SELECTOR_SETTLE_MS, 0);
  s.timer = sys_TimerCreateFn(SelectorTimerFired);
  for (uint32_t n = 0; n < PERS_SELECTOR_POSITIONS; ++n) {
    s.kind[n] = PERS_SELECTOR_NONE;
    s.value[n] = 0;
  }
  s.enabled = 0;
  for (uint32_t& line : s.line) line = PERS_LINE_NONE;
  s.hold = 0;
  s.pending = 0;
  if (db_IsInstanceOpen(1)) {
    s.enabled = ReadField(kFieldNoticesEnabled, 0, 1) != 0 ? 1 : 0;
    for (uint16_t i = 0; i < PERS_SELECTOR_LINES; ++i) s.line[i] = io_DioLineFromPinNumber(ReadField(kFieldSelectorLine, i, 8));
    for (uint16_t n = 0; n < PERS_SELECTOR_POSITIONS; ++n) {
      s.kind[n] = ReadField(kFieldPositionKind, n, 8);
      s.value[n] = static_cast<uint16_t>(ReadField(kFieldPositionValue, n, 8));
    }
  }
  s.code = 0;
}

uint8_t pers_SelectorReadCode() {
  uint8_t code = 0;
  for (uint32_t i = 0; i < PERS_SELECTOR_LINES; ++i) {
    const uint32_t line = g.selector.line[i];
    if (line != PERS_LINE_NONE && ReadDriverLine(line) == 1) code = static_cast<uint8_t>(code | 1u << i);
  }
  return code;
}

void pers_OpSelectorBit(uint32_t, uint8_t, uint16_t, uint16_t) {
  Selector& s = g.selector;
  const uint8_t code = pers_SelectorReadCode();
  if (code == s.code) return;
  KernSchedLockGuard lock;
  s.code = code;
  sys_StartCountBump(&s.starts);
  sys_TimerStart(s.timer, PERS_SELECTOR_SETTLE_MS);
}

void pers_SelectorApply() {
  const Selector& s = g.selector;
  switch (s.kind[s.code]) {
    case PERS_SELECTOR_CHANNEL:
      if (s.hold != 0) {
        g.selector.pending = 1;
        return;
      }
      pers_SelectorRequestChannel();
      return;
    case PERS_SELECTOR_NONE:
      if (s.enabled != 0) SendSelectorNotice(2);
      return;
    case PERS_SELECTOR_VALUE: {
      if (s.enabled != 0) SendSelectorNotice(2);
      alignas(8) uint8_t b[MSG_SELECTOR_VALUE_BYTES] = {};
      Head(b, sizeof b, PERS_MSG_SELECTOR_VALUE);
      sys_PutBe16(b + MSG_SELECTOR_VALUE_AT_CHANNEL, cp_SelectedChannelGet());
      b[MSG_SELECTOR_VALUE_AT_NUMBER] = static_cast<uint8_t>(s.value[s.code]);
      SendCopy(TASK_PERS, b);
      return;
    }
    default:
      log_Error(PERS_LOG_SELECTOR_KIND, HAL_HERE(), s.code, s.kind[s.code]);
      return;
  }
}

void pers_SelectorRequestChannel() {
  const Selector& s = g.selector;
  if (s.enabled != 0) SendSelectorNotice(1);
  call_PostChannelRequest(s.value[s.code], 6, 1, 0, 0, 0);
}

void pers_SelectorHoldSet(uint8_t hold) {
  bool send = false;
  {
    KernSchedLockGuard lock;
    g.selector.hold = hold;
    if (hold == 0 && g.selector.pending != 0) {
      g.selector.pending = 0;
      send = true;
    }
  }
  if (send) pers_SelectorRequestChannel();
}

void pers_SelectorApplyNow() {
  KernSchedLockGuard lock;
  g.selector.code = pers_SelectorReadCode();
  pers_SelectorApply();
}

bool pers_SelectorChannel(uint16_t* entry) {
  const uint8_t code = pers_SelectorReadCode();
  if (code == 0 || g.selector.kind[code] != PERS_SELECTOR_CHANNEL) return false;
  *entry = g.selector.value[code];
  return true;
}

// ---- Start-up channel -------------------------------------------------------------------

bool pers_InputsChooseChannel() {
  uint16_t entry = PERS_ITEM_NONE;
  if (pers_HomeInputAsserted(&entry)) {
    pers_OpHomeEntry(kOpHome, 1, entry, 0);
    return true;
  }
  if (pers_SelectorChannel(&entry)) {
    pers_SelectorApplyNow();
    return true;
  }
  return false;
}

// ---- Emergency input --------------------------------------------------------------------

void pers_EmergencyInputInit() {
  Emergency& e = g.emergency;
  e.configured = 0;
  e.active = 0;
  e.reported = 2;
  e.line = PERS_LINE_NONE;
  uint16_t a = 0;
  if (FindLine(kOpEmergency, &e.line, &a)) {
    e.configured = 1;
    if (ReadDriverLine(e.line) == 1) {
      e.active = 1;
      if (a == 0) e.reported = 0;
      if (a == 1) e.reported = 4;
    }
  }
  if (e.timer != nullptr) SYS_FATAL(PERS_EMERGENCY_INPUT_MS, 0);
  e.timer = sys_TimerCreateFn(EmergencyTimerFired);
}

void pers_OpEmergencyInput(uint32_t, uint8_t asserted, uint16_t a1, uint16_t a2) {
  Emergency& e = g.emergency;
  if (asserted == 0) {
    (void)sys_TimerStop(e.timer);
    return;
  }
  // Pending first: the expiry reads it in the timer context.
  e.pending = EmergencyAction(a1, a2);
  sys_TimerStart(e.timer, PERS_EMERGENCY_INPUT_MS);
}

bool pers_EmergencyInputConfigured() { return g.emergency.configured != 0; }
bool pers_EmergencyInputAsserted() {
  return g.emergency.configured != 0 && ReadDriverLine(g.emergency.line) == 1;
}
bool pers_EmergencyInputActive() { return g.emergency.active != 0; }
uint32_t pers_EmergencyInputAction() { return g.emergency.reported; }
bool pers_EmergencyInputAltAction() { return g.emergency.pending == 1 || g.emergency.pending == 4; }

void pers_EmergencyInputEnded() {
  if (g.emergency.pending == 0 || g.emergency.pending == 3) g.emergency.active = 0;
}

// ---- Channel stepping and home ------------------------------------------------------------

void pers_HomeEntryInit() {
  g.home_item = PERS_ITEM_NONE;
  g.current_item = PERS_ITEM_NONE;
  uint16_t entry = 0;
  if (!db_IsInstanceOpen(1) || !FindLine(kOpHome, nullptr, &entry)) return;
  if (!HasRecord(kFieldEntryItem, entry)) return;
  g.home_item = static_cast<uint16_t>(cfg_Read(kFieldEntryItem, entry, 16));
}

void pers_EntryStep(int32_t direction) {
  const uint16_t e = ui_ChanViewListStart();
  if (e == PERS_ITEM_NONE) return;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(1, kFieldEntryItem);
  if (!HasRecord(kFieldEntryItem, e)) return;
  const auto cur = static_cast<uint16_t>(cfg_Read(kFieldEntryItem, e, 16));
  const auto zone = static_cast<uint16_t>(cfg_Read(kFieldEntryZone, e, 16));
  if (!HasRecord(kFieldItemValue, cur) || !HasRecord(kFieldItemValue, zone)) return;
  const auto first = static_cast<uint16_t>(cfg_Read(kFieldItemValue, zone, 16));
  const uint16_t candidate = StepCandidate(cur, first, direction);
  const uint16_t result = candidate != PERS_ITEM_NONE ? candidate : cur;
  g.current_item = result;
  call_PostChannelRequest(cfg_Read(kFieldItemValue, result, 16), 6, 1, 0, 0xFFFF, 0);
}

void pers_OpEntryDown(uint32_t, uint8_t asserted, uint16_t, uint16_t) {
  if (asserted != 0) pers_EntryStep(-1);
}

void pers_OpEntryUp(uint32_t, uint8_t asserted, uint16_t, uint16_t) {
  if (asserted != 0) pers_EntryStep(+1);
}

void pers_OpHomeEntry(uint32_t, uint8_t asserted, uint16_t a1, uint16_t) {
  if (asserted == 0) return;
  g.current_item = g.home_item;
  call_PostChannelRequest(a1, 6, 1, 0, 0xFFFF, 0);
}

bool pers_HomeInputAsserted(uint16_t* entry) {
  *entry = PERS_ITEM_NONE;
  uint32_t line = PERS_LINE_NONE;
  if (!FindLine(kOpHome, &line, entry)) return false;
  return ReadDriverLine(line) == 1;
}

// ---- Monitored lines ----------------------------------------------------------------------

void pers_MonitoredLinesInit() {
  g.line_a.state = LineState(kOpMonitoredA, &g.line_a);
  g.line_b.state = LineState(kOpMonitoredB, &g.line_b);
}

void pers_OpMonitoredLine(uint32_t op, uint8_t asserted, uint16_t, uint16_t) {
  {
    KernSchedLockGuard lock;
    const uint32_t state = asserted != 0 ? PERS_LINE_ASSERTED : PERS_LINE_RELEASED;
    if (op == kOpMonitoredA) {
      g.line_a.state = state;
      sys_SendEvent(TASK_PERS, PERS_EVT_LINE_A, asserted);
      pers_AlertsCancelLineChecked(asserted);
    } else {
      g.line_b.state = state;
    }
  }
  if (pers_MonitoredLinesReport()) return;
  if (pers_EmergencyInputActive()) return;
  if (pers_AutoOffEnabled()) {
    pers_ActivityNotice(1);
    return;
  }
  pers_PostPowerDownRequest(3);
}

bool pers_MonitoredLinesReport() {
  KernSchedLockGuard lock;
  scp_SendEventReport(kReportLines, 1, g.line_a.state);
  scp_SendEventReport(kReportLines, 2, g.line_b.state);
  return g.line_a.state == PERS_LINE_ASSERTED || g.line_b.state == PERS_LINE_ASSERTED ||
         (g.line_a.state == PERS_LINE_UNCONFIGURED && g.line_b.state == PERS_LINE_UNCONFIGURED);
}

bool pers_LineAConfigured() { return g.line_a.state != PERS_LINE_UNCONFIGURED; }
bool pers_LineBConfigured() { return g.line_b.state != PERS_LINE_UNCONFIGURED; }
bool pers_LineAAsserted() { return pers_LineAConfigured() && ReadDriverLine(g.line_a.line) == 1; }
bool pers_LineBAsserted() { return pers_LineBConfigured() && ReadDriverLine(g.line_b.line) == 1; }

// ---- Held inputs ------------------------------------------------------------------------

void pers_OpHeldInput(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2) {
  // Operation 40 shares the handler and changes nothing.
  if (op != kOpHeldKey1 && op != kOpHeldKey2) return;
  HeldInput& h = Held(op);
  if (asserted != 0) {
    HeldPressed(h, a1, a2);
  } else {
    HeldReleased(h, a1);
  }
}

bool pers_HeldReleasePending(uint32_t key) { return key >= 1 && key <= kKeys && ReleasePending(g.held[key - 1]); }

// ---- Path state ---------------------------------------------------------------------------

void pers_PathStateListener(const uint32_t* state) { sys_PostValue(TASK_PERS, PathStateOnPers, *state); }

// ---- Tests ----------------------------------------------------------------------------------

IndexedOpsView pers_IndexedOpsView() {
  IndexedOpsView v{};
  const Selector& s = g.selector;
  v.code = s.code;
  v.hold = s.hold;
  v.pending = s.pending;
  v.enabled = s.enabled;
  for (uint32_t n = 0; n < PERS_SELECTOR_POSITIONS; ++n) {
    v.selector_kind[n] = s.kind[n];
    v.selector_value[n] = s.value[n];
  }
  for (uint32_t i = 0; i < PERS_SELECTOR_LINES; ++i) v.selector_line[i] = s.line[i];
  v.emergency_configured = g.emergency.configured;
  v.emergency_active = g.emergency.active;
  v.emergency_pending = g.emergency.pending;
  v.emergency_reported = g.emergency.reported;
  v.home_item = g.home_item;
  v.current_item = g.current_item;
  v.line_a_state = g.line_a.state;
  v.line_b_state = g.line_b.state;
  v.status_seen = g.status_seen;
  v.status_value = g.status_value;
  v.stale_expiries = s.starts.stale + g.held[0].hold_starts.stale + g.held[1].hold_starts.stale +
                     g.held[0].release_starts.stale + g.held[1].release_starts.stale;
  return v;
}

void pers_EmergencyInputTestSet(uint8_t active, uint32_t pending, uint32_t reported) {
  g.emergency.active = active;
  g.emergency.pending = pending;
  g.emergency.reported = reported;
}

void pers_IndexedOpsTestExpireNow(uint32_t timer) {
  if (timer == 0) SelectorTimerFired();
  if (timer == 1) HoldTimer1Fired();
  if (timer == 2) HoldTimer2Fired();
}

void pers_IndexedOpsTestReset() {
  g = State{};
}
