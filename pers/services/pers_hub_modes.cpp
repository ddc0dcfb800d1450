#include "pers/services/pers_hub_modes.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "messages/pers.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/network/zone_memory.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "test_console/console_dispatch.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/store_lists.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kTableEntries = 0x107FF;
constexpr uint32_t kTableLists = 0x110FF;
constexpr uint16_t kCursorNone = 0xFFFF;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t Word(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }
uint16_t Half(const TaskMessage* m, uint32_t at) { return sys_GetBe16(Bytes(m) + at); }

// ---- Hub mode step -----------------------------------------------------------------

constexpr uint32_t kUnchanged = 0xFF;
constexpr uint32_t kHubModeOf[] = {1, kUnchanged, 2, 4, 5, 3};  // by word 12 of 0x1C6A
static_assert(sizeof kHubModeOf / sizeof kHubModeOf[0] == 6);

void HubModeStep(TaskMessage* m) {
  if (m->id != PERS_MSG_HUB_MODE || !pers_MessageHas(m, 16)) return;
  const uint32_t word = Word(m, 12);
  if (word < 6 && kHubModeOf[word] != kUnchanged) pers_HubModeSet(kHubModeOf[word]);
}

// ---- Own steps of hub modes 1 and 2 ------------------------------------------------

// A step that reads the codeplug (the zone memory) needs instance 1; an index
// from the message must name a record of its table.
bool CodeplugIndex(const TaskMessage* m, uint32_t table, uint16_t index) {
  if (!db_IsInstanceOpen(kInstance)) {
    log_Error(PERS_LOG_HUB_DB_CLOSED, HAL_CALLER(), m->id, index);
    return false;
  }
  if (table == 0 || index < db_GetRecordCount(nullptr, table)) return true;
  log_Error(PERS_LOG_HUB_NO_RECORD, HAL_CALLER(), table, index);
  return false;
}

void Own1C7E(TaskMessage* m) {
  switch (Word(m, 12)) {
    case 0:
      call_RequestByNumber(m, ui_CurrentZone());
      return;
    case 1:
      if (pers_MessageHas(m, 18)) call_OnMsg1C7E(Half(m, 16) != 0, Bytes(m)[8], Bytes(m)[9]);
      return;
    case 2:
      call_OnTable1DARequest(m, ui_CurrentZone());
      return;
    case 3:
      if (pers_MessageHas(m, 20) && CodeplugIndex(m, 0, 0))
        cp_ZoneMemoryActivate(Half(m, 16) != 0 ? 1 : 0, Half(m, 18) != 0 ? 1 : 0);
      return;
    default:
      return;
  }
}

void Own1CED(TaskMessage* m) {
  if (Word(m, PAIRING_REQUEST_AT_WHAT) == PAIRING_REQUEST_CURRENT) ui_PairingRequestCurrent(m);
}

void Own1C27(TaskMessage* m) {
  const uint32_t word = Word(m, FEATURE_ANSWER_AT_WORD);
  if (word != 2) log_Error(PERS_LOG_HUB_1C27_WORD, HAL_HERE(), word, 0);
}

void Own2C00(TaskMessage* m) {
  ui_ChanViewSetSelectedChannel(kCursorNone);
  ui_ChanViewSetSelectedGroup(kCursorNone);
  ui_ChanViewSetGroupFlag(0);
  ui_ChanViewSetCurrent(m);
  ui_ListSlotsOnEvent(m);
  const uint16_t entry = Half(m, 14);
  if (CodeplugIndex(m, kTableEntries, entry)) cp_ZoneMemoryStoreEntry(entry);
}

void Own2C16(TaskMessage* m) {
  ui_ChanViewEnterSpecial(m);
  const uint16_t list = Half(m, 12);
  if (CodeplugIndex(m, kTableLists, list)) cp_ZoneMemoryStoreList(list);
}

using Handler = void (*)(TaskMessage* m);
struct OwnStep {
  uint16_t id;
  uint16_t size;  // bytes the step reads, head included
  Handler fn;
};
// Sorted by id; other ids of the 0x2C00 class have no own step.
constexpr OwnStep kOwnSteps[] = {
    {MSG_ID_FEATURE_ANSWER, FEATURE_ANSWER_AT_WORD + 4, Own1C27},
    {MSG_ID_KEY_REQUEST, KEY_REQUEST_AT_FIRST, Own1C7E},
    {MSG_ID_PAIRING_REQUEST, PAIRING_REQUEST_NEEDS_WHAT, Own1CED},
    {0x2C00, 16, Own2C00},
    {0x2C0F, 8, [](TaskMessage* m) { ui_ChanViewSetLevel(m); }},
    {0x2C16, 14, Own2C16},
    {0x2C17, 8, [](TaskMessage*) { ui_ChanViewLeaveSpecial(); }},
    {0x2C19, 8, [](TaskMessage* m) { ui_ChanViewSetPending(m); }},
    {0x2C1D, 8, [](TaskMessage* m) { ui_ChanViewSetListStart(m); }},
    {MSG_ID_PAIRING_NOTICE, 8, ui_PairingSet},
};
constexpr bool OwnStepsSorted() {
  for (size_t i = 1; i < sizeof kOwnSteps / sizeof kOwnSteps[0]; ++i)
    if (kOwnSteps[i - 1].id >= kOwnSteps[i].id) return false;
  return true;
}
static_assert(sizeof kOwnSteps / sizeof kOwnSteps[0] == 10);
static_assert(OwnStepsSorted());

void OwnStepOf(TaskMessage* m) {
  for (const OwnStep& s : kOwnSteps) {
    if (s.id != m->id) continue;
    if (pers_MessageHas(m, s.size)) s.fn(m);
    return;
  }
}

// ---- Class table -------------------------------------------------------------------

enum Step : uint8_t { kEnd, kIndexed, kAlerts, kOperating, kOwn, kModeStep };
constexpr uint32_t kStepsMax = 4;
struct ClassRow {
  uint16_t first;
  uint16_t last;
  Step startup[kStepsMax];     // hub mode 0
  Step restricted[kStepsMax];  // hub modes 1 and 2
};
// The first row whose range holds the id applies; an id in none runs the
// operating handler alone.
constexpr ClassRow kClasses[] = {
    {0x1C27, 0x1C27, {kModeStep, kAlerts, kIndexed, kOperating}, {kOwn, kAlerts, kIndexed, kEnd}},
    {0x1C7E, 0x1C7E, {kModeStep, kAlerts, kIndexed, kOperating}, {kOwn, kAlerts, kIndexed, kEnd}},
    {MSG_ID_PAIRING_REQUEST, MSG_ID_PAIRING_REQUEST, {kModeStep, kAlerts, kIndexed, kOperating}, {kOwn, kAlerts, kIndexed, kEnd}},
    {0x1C00, 0x1FFF, {kModeStep, kAlerts, kIndexed, kOperating}, {kOperating, kAlerts, kIndexed, kEnd}},
    {0x2000, 0x23FF, {kIndexed, kAlerts, kOperating, kEnd}, {kIndexed, kAlerts, kOperating, kEnd}},
    {0x2C00, 0x2FFF, {kAlerts, kOperating, kEnd, kEnd}, {kIndexed, kOwn, kAlerts, kOperating}},
};
constexpr bool ClassesWellFormed() {
  for (const ClassRow& r : kClasses) {
    if (r.first == 0 || r.first > r.last) return false;
    // Every road ends at the operating handler or, for the three own ids of
    // the restricted modes, leaves it out.
    bool operating = false;
    for (Step s : r.restricted) operating = operating || s == kOperating;
    const bool own_id = r.first == r.last;
    if (operating == own_id) return false;
  }
  return true;
}
static_assert(sizeof kClasses / sizeof kClasses[0] == 6);
static_assert(ClassesWellFormed());

constexpr Step kOperatingAlone[kStepsMax] = {kOperating, kEnd, kEnd, kEnd};

void RunSteps(const Step (&steps)[kStepsMax], TaskMessage* m) {
  for (Step s : steps) {
    switch (s) {
      case kIndexed:
        pers_IndexedOpDispatch(m);
        break;
      case kAlerts:
        pers_AlertsOnMessage(m);
        break;
      case kOperating:
        pers_HubOperating(m);
        break;
      case kOwn:
        OwnStepOf(m);
        break;
      case kModeStep:
        HubModeStep(m);
        break;
      case kEnd:
        return;
    }
  }
}

const ClassRow* ClassOf(uint16_t id) {
  for (const ClassRow& r : kClasses)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

// ---- Activity notice ---------------------------------------------------------------

struct Notice {
  SwTimer* timer;     // none until the first pers_HubRepeatStart
  uint32_t pending;   // 0: nothing pending
  uint16_t event_id;  // 0: no notification
  uint32_t task;
};
Notice g_notice;

void SendNotice(uint32_t kind) {
  alignas(8) uint8_t b[PERS_ACTIVITY_NOTICE_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(b) = {PERS_ACTIVITY_NOTICE_BYTES, PERS_MSG_ACTIVITY_NOTICE, 0};
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = sys_LocalPortId();
  sys_PutBe32(b + 12, kind);
  sys_SendCopy(TASK_UILOW, reinterpret_cast<TaskMessage*>(b));
}

}  // namespace

void pers_HubPreHandler(TaskMessage* m) {
  if (m->id == CCTM_MSG_REPLY) {
    cctm_ReplyDeliver(m);
    return;
  }
  pers_HubPreDispatch(m);
}

void pers_HubModeStartup(TaskMessage* m) {
  const ClassRow* r = ClassOf(m->id);
  RunSteps(r != nullptr ? r->startup : kOperatingAlone, m);
}

void pers_HubModeRestricted(TaskMessage* m) {
  const ClassRow* r = ClassOf(m->id);
  RunSteps(r != nullptr ? r->restricted : kOperatingAlone, m);
}

void pers_HubRepeatStart(uint16_t timer_event, uint16_t event_id, uint32_t task) {
  KernSchedLockGuard lock;
  if (sys_TimerIsValid(g_notice.timer) == 0) g_notice.timer = sys_TimerCreateEventSelf(timer_event);
  if (event_id == 0) return;
  g_notice.event_id = event_id;
  g_notice.task = task;
}

void pers_ActivityNotice(uint32_t kind) {
  KernSchedLockGuard lock;
  if (sys_TimerIsValid(g_notice.timer) == 0) return;
  if (sys_TimerIsRunning(g_notice.timer) != 0) {
    g_notice.pending = kind;
    return;
  }
  SendNotice(kind);
  if (g_notice.event_id != 0) sys_SendEvent(g_notice.task, g_notice.event_id, 0);
  g_notice.pending = 0;
  sys_TimerStart(g_notice.timer, PERS_ACTIVITY_PERIOD_MS);
}

void pers_ActivityNotice1() { pers_ActivityNotice(1); }
void pers_ActivityNotice2() { pers_ActivityNotice(2); }

void pers_HubRepeatTick() {
  KernSchedLockGuard lock;
  if (g_notice.pending != 0) pers_ActivityNotice(g_notice.pending);
}

void pers_ActivityNoticeTestReset() { g_notice = Notice{}; }
