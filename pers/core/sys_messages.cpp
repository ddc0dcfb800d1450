#include "pers/core/sys_messages.h"

#include "calls/call_pers_services.h"
#include "calls/data_support.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/cp_pers_services.h"
#include "drivers/radio_inhibit.h"
#include "location/loc_pers_reporting.h"
#include "location/units/tracked_units.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "messages/pers.h"
#include "pers/status/small_services.h"
#include "pers/services/accessory_sessions.h"
#include "pers/services/io_functions.h"
#include "pers/services/pers_hub_modes.h"
#include "core/msg.h"
#include "core/msg_forms.h"
#include "pers/services/pers_posting.h"
#include "pers/services/programmable_actions.h"
#include "pers/status/small_services.h"
#include "pers/status/status_event.h"
#include "pers/trunked/supervision.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/announce_queue.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldAutoOffMinutes = 0x1220D;  // 16 bits, 0 = off
constexpr uint32_t kMsPerMinute = 60000;
constexpr uint32_t kPowerDownOnRequest = 2;
constexpr uint32_t kPowerDownLineA = 3;    // line A configured and released
constexpr uint32_t kPowerDownInactive = 0;
constexpr uint16_t kEmergencyIntent = 0x1C88;
constexpr uint16_t kCursorNone = 0xFFFF;

struct AutoOff {
  uint32_t period;  // ms, 0 = off
  SwTimer* timer;   // created on first use, never deleted
  uint8_t warned;
};
AutoOff g;
void NoticeOwn(const TaskMessage*) {}
PersSysMessageNoticeFn g_notice = NoticeOwn;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t Word(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }

// A copy message to the PERS task: head, address, then the caller's fields.
template <size_t N>
struct Out {
  alignas(8) uint8_t b[N] = {};
  Out(uint16_t id, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3) {
    *reinterpret_cast<TaskMessage*>(b) = {N, id, 0};
    b[8] = a0;
    b[9] = a1;
    b[10] = a2;
    b[11] = a3;
  }
  void Send() { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); }
};

// Timer context: only sends the event; pers_SysMessage decides whether it
// still counts.
void AutoOffTimerExpired() { sys_SendEvent(TASK_PERS, PERS_EVT_AUTO_OFF, 0); }

void StartTimer(uint32_t ms) {
  if (g.timer == nullptr) g.timer = sys_TimerCreate(AutoOffTimerExpired);
  sys_TimerStart(g.timer, ms);
}

void SendWarning() {
  uint8_t* b = pers_ReplyAlloc(PERS_MSG_POWER_OFF_WARNING, PERS_POWER_OFF_WARNING_BYTES, sys_LocalNodeId(), sys_LocalPortId());
  sys_PutBe32(b + PERS_POWER_OFF_WARNING_AT_KIND, 1);
  b[PERS_POWER_OFF_WARNING_AT_FLAG] = 1;
  sys_SendMessage(TASK_PERS, PERS_MSG_POWER_OFF_WARNING, reinterpret_cast<TaskMessage*>(b));
}

// ---- Rows ---------------------------------------------------------------------------

void PowerOffRequest(TaskMessage*) { pers_PostPowerDownRequest(kPowerDownOnRequest); }

// 0x0402: the CP task is told at once; the radio state notice and the
// power-down request wait for the hub's timer unless it already runs.
void PowerOffNotice(TaskMessage*) {
  sys_SendEvent(TASK_CP, PERS_EVT_CP_POWER_OFF, 0);
  if (pers_HubPowerDownTimerRunning()) return;
  const uint8_t node = sys_LocalNodeId();
  Out<PERS_RADIO_STATE_BYTES> o(PERS_MSG_RADIO_STATE, node, 0, node, 0);
  sys_PutBe32(o.b + PERS_RADIO_STATE_AT_STATE, PERS_RADIO_STATE_POWER_OFF);
  o.Send();
  pers_HubPowerDownTimerStart(PERS_HUB_POWER_DOWN_MS);
}

void NodeQuery(TaskMessage* m) {
  if (Bytes(m)[10] != sys_LocalNodeId()) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  Out<16> o(PERS_MSG_NODE_ANSWER, node, port, node, port);
  o.b[12] = 1;
  o.Send();
}

void CursorReset() {
  ui_ChanViewSetSelectedChannel(kCursorNone);
  ui_ChanViewSetSelectedGroup(kCursorNone);
  ui_ChanViewSetGroupFlag(0);
}

void ActionOrCursor(TaskMessage* m) {
  if (Word(m, 20) == 4 && Word(m, 24) == 1) pers_ActionMessage1C80(m);
  if (Word(m, 20) == 1) CursorReset();
}

void SupervisionHold(TaskMessage* m) {
  const uint32_t state = Word(m, 12);
  if (state == 2 || state == 4) {
    sup_Request(3, 3);
  } else if (state <= 3) {
    sup_Request(2, 3);
  }
}

void EmergencyStatus(TaskMessage* m) {
  if (Word(m, 12) == 2) sup_Request(3, 3);
  ui_ChanViewSetMode(m);
  sup_Message1C89(m);
}

void ListEvent1CAA(TaskMessage* m) {
  if (Word(m, 20) != 1) return;
  ui_ChanViewSetSelectedGroup(kCursorNone);
  ui_ChanViewSetGroupFlag(0);
  ui_ChanViewSetSelectedChannel(kCursorNone);
}

void ListProvider1CAD(TaskMessage* m) {
  if (Word(m, 16) <= 5) ui_ListSlotsOnEvent(m);
  call_Message1CAD(m);
}

// The services start on the mode notice 0x2C2D.
void ServicesStart(TaskMessage*) {
  sys_SendEvent(TASK_PERS, PERS_EVT_SERVICES_STARTED, 0);
  InhibitState inhibit = IO_INHIBIT_NORMAL;
  if (io_ReadInhibitState(&inhibit)) {
    Out<MSG_INHIBIT_NOTICE_BYTES> o(PERS_MSG_INHIBIT_NOTICE, 4, 2, 0, 0);
    sys_PutBe32(o.b + MSG_INHIBIT_NOTICE_AT_STATE, inhibit);
    o.Send();
  } else if (pers_EmergencyInputActive()) {
    Out<16> o(kEmergencyIntent, 3, 0, sys_LocalNodeId(), sys_LocalPortId());
    sys_PutBe32(o.b + 12, pers_EmergencyInputAction());
    o.Send();
  }
  pers_IoFunctionsRefresh();
  sup_Reset(0, 0);
  pers_PostPing1C6C(sys_LocalNodeId());
  if (pers_HubFlag() != 0) pers_PostCategory11Event(sys_LocalNodeId());
  pers_AutoOffInit();
  pers_HubRepeatStart(PERS_EVT_HUB_REPEAT, 0, 0);
  pers_BatteryReportEnable();
}

void SelectionReport(TaskMessage* m) {
  const uint8_t* b = Bytes(m);
  const uint8_t* f = b + PERS_SELECTION_REPORT_AT_CODE;
  pers_PostWords1C6A(b[MSG_ADDRESSED_AT_ADDRESS], f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

// The mode report 0x2C30: in the radio and test modes the start-up channel
// comes from the inputs, or else from the call services (0x2814, once per
// start since the report is).
void ModeReport(TaskMessage* m) {
  const uint32_t mode = Word(m, PERS_MODE_REPORT_AT_MODE);
  pers_PostState1C6B(mode, Word(m, PERS_MODE_REPORT_AT_REASON), Bytes(m)[PERS_MODE_REPORT_AT_NODE]);
  if (mode != PERS_MODE_RADIO && mode != PERS_MODE_RADIO_LOCATION && mode != PERS_MODE_TEST) return;
  if (!pers_InputsChooseChannel()) pers_PostShortMessage(PERS_MSG_POWER_UP_SELECTION);
  pers_IoFunctionsStart();
  cp_RadioModeStep();
  pers_Category12Restore();
}

// Event 0x2004 of the timer: one queued before a 0x1C04 restarted the timer
// finds it running and is dropped.
void AutoOffEvent(TaskMessage*) {
  if (sys_TimerActive(g.timer)) return;
  pers_AutoOffExpired();
}

using Handler = void (*)(TaskMessage* m);
struct Row {
  uint16_t id;
  uint16_t size;  // bytes the row reads, head included
  Handler fn;
};

// Sorted by id.
constexpr Row kRows[] = {
    {0x0401, 8, PowerOffRequest},
    {0x0402, 8, PowerOffNotice},
    {0x0403, 8, PowerOffRequest},
    {0x1C04, 8, [](TaskMessage*) { pers_AutoOffRestart(); }},
    {0x1C3D, 20, [](TaskMessage* m) { if (Word(m, 16) == 10) sup_Message1C3D(); }},
    {0x1C5D, 16, sup_Message1C5D},
    {0x1C5E, 20, sup_Message1C5E},
    {PERS_MSG_NODE_QUERY, 11, NodeQuery},
    {0x1C72, 20,
     [](TaskMessage* m) {
       if (Word(m, 16) == 0) sup_Message1C72Off();
       if (Word(m, 16) == 1) sup_Message1C72On();
     }},
    {0x1C80, 28, ActionOrCursor},
    {0x1C87, 16, SupervisionHold},
    {0x1C89, 16, EmergencyStatus},
    {0x1CA2, 20, [](TaskMessage* m) { if (Word(m, 16) != 8) zone_Message1CA2(m); }},
    {0x1CAA, 24, ListEvent1CAA},
    {0x1CAD, 20, ListProvider1CAD},
    {0x1CAE, 16, [](TaskMessage* m) { if (Word(m, 12) == 0) ui_ChanViewClearPending(); }},
    {0x2000, 8, zone_Event2000},
    {0x2001, 9, [](TaskMessage* m) { sup_Event2001(sys_EventValue(m)); }},
    {0x2002, 8, [](TaskMessage*) { sup_Event2002(); }},
    {PERS_EVT_AUTO_OFF, 8, AutoOffEvent},
    {PERS_EVT_HUB_REPEAT, 8, [](TaskMessage*) { pers_HubRepeatTick(); }},
    {0x2C03, 8, pers_ActionMessage2C03},
    {0x2C26, 14, [](TaskMessage* m) { sup_Message2C26(Bytes(m)[12], Bytes(m)[13]); }},
    {0x2C27, 14, [](TaskMessage* m) { sup_Message2C27(Bytes(m)[12], Bytes(m)[13]); }},
    {0x2C28, 14, [](TaskMessage* m) { sup_Message2C28(Bytes(m)[12], Bytes(m)[13]); }},
    {PERS_MSG_MODE_NOTICE, 8, ServicesStart},
    {PERS_MSG_SELECTION_REPORT, PERS_SELECTION_REPORT_AT_CODE + PERS_SELECTION_REPORT_FIELDS, SelectionReport},
    {PERS_MSG_MODE_REPORT, PERS_MODE_REPORT_AT_NODE + 1, ModeReport},
    {0x2C31, 12, [](TaskMessage* m) { pers_AccessorySessionMessage(sys_WordValue(m)); }},
    {MSG_ID_POWER_LIMIT_STARTED, 8, [](TaskMessage*) { pers_HubFlagSet(); }},
    {0x2C3E, 9, [](TaskMessage* m) { pers_IoFunctionSet(1, sys_EventValue(m) != 0); }},
    {0x2C3F, 9, [](TaskMessage* m) { pers_IoFunctionSet(0, sys_EventValue(m) != 0); }},
    {0x2C40, 8, [](TaskMessage*) { pers_IoFunctionReport(); }},
    {0x2C41, 8, loc_UnitTextNotice},
    {0x2C5D, 9, [](TaskMessage* m) { sup_Message2C5D(sys_EventValue(m)); }},
};

constexpr bool SortedById() {
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(sizeof kRows / sizeof kRows[0] == 35);
static_assert(SortedById(), "the rows are searched by id in order");

const Row* Find(uint16_t id) {
  size_t low = 0, high = sizeof kRows / sizeof kRows[0];
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (kRows[mid].id == id) return &kRows[mid];
    if (kRows[mid].id < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}

}  // namespace

void pers_SysMessage(TaskMessage* m) {
  g_notice(m);
  const Row* r = Find(m->id);
  if (r != nullptr && pers_MessageHas(m, r->size)) r->fn(m);
}

void pers_AutoOffInit() {
  g.warned = 0;
  if (!db_IsInstanceOpen(kInstance)) {
    log_Error(PERS_LOG_AUTO_OFF_DB_CLOSED, HAL_HERE(), 0, 0);
    g.period = 0;
    return;
  }
  const uint32_t minutes = db_ReadField(nullptr, kFieldAutoOffMinutes, 0, 0, 16, 0, 0);
  if (minutes == 0) {
    g.period = 0;
    return;
  }
  g.period = minutes * kMsPerMinute - PERS_AUTO_OFF_WARNING_MS;
  pers_AutoOffRestart();
}

void pers_AutoOffRestart() {
  if (!pers_AutoOffAllowed()) return;
  g.warned = 0;
  StartTimer(g.period);
}

void pers_AutoOffExpired() {
  if (!pers_AutoOffAllowed()) return;
  if (g.warned == 0) {
    SendWarning();
    g.warned = 1;
    StartTimer(PERS_AUTO_OFF_WARNING_MS);
    return;
  }
  const bool line_a_released = pers_LineAConfigured() && !pers_LineAAsserted();
  pers_PostPowerDownRequest(line_a_released ? kPowerDownLineA : kPowerDownInactive);
}

bool pers_AutoOffAllowed() {
  if (g.period == 0 || ui_ChanViewModeIsOther()) return false;
  if (pers_LineAConfigured() && pers_LineAAsserted()) return false;
  return !(pers_LineBConfigured() && pers_LineBAsserted());
}

bool pers_AutoOffEnabled() { return g.period != 0; }

void pers_PostCategory11Event(uint8_t node) {
  uint8_t* b = pers_ReplyAlloc(PERS_MSG_STATUS_EVENT, PERS_STATUS_EVENT_SIZE, node, 0);
  sys_PutBe32(b + 12, 11);
  b[21] = 1;
  sys_SendMessage(TASK_PERS, PERS_MSG_STATUS_EVENT, reinterpret_cast<TaskMessage*>(b));
}

void pers_SysMessagesTestReset() {
  g = AutoOff{};
  g_notice = NoticeOwn;
}
PersSysMessageNoticeFn pers_SysMessageNoticeOwn() { return NoticeOwn; }

PersSysMessageNoticeFn pers_SysMessageNoticeTestSet(PersSysMessageNoticeFn fn) {
  return sys_HookSet(g_notice, fn, NoticeOwn);
}
uint32_t pers_AutoOffTestPeriod() { return g.period; }
bool pers_AutoOffTestRunning() { return sys_TimerActive(g.timer); }
