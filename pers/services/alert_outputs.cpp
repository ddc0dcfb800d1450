#include "pers/services/alert_outputs.h"

#include "calls/indications.h"
#include "core/bitfield.h"
#include "messages/pers.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "messages/pers.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_routing.h"
#include "pers/services/io_functions.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_hooks.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kObjects = 2;

// Codeplug instance 1.
constexpr uint32_t kTimesTable = 0x134FF;
constexpr uint32_t kFieldTimesOutput = 0x13400;
constexpr uint32_t kFieldTimesDelay = 0x13401;     // s
constexpr uint32_t kFieldTimesDuration = 0x13402;  // s
constexpr uint32_t kPatternTable = 0x147FF;
constexpr uint32_t kFieldPatternOutput = 0x14700;
constexpr uint32_t kFieldPatternId = 0x14701;
constexpr uint32_t kFieldPatternOn = 0x14702;     // x 10 ms
constexpr uint32_t kFieldPatternOff = 0x14703;    // x 10 ms
constexpr uint32_t kFieldPatternRepeat = 0x14704;
constexpr uint32_t kFieldPatternPause = 0x14705;  // x 10 ms
constexpr uint32_t kFieldLineCheck = 0x12216;
constexpr uint32_t kNetworkTable = 0x115FF;
constexpr uint32_t kProfileTable = 0x133FF;
constexpr uint32_t kFieldProfileId[kObjects] = {0x13302, 0x13303};
constexpr uint32_t kFieldEvent1Id[kObjects] = {0x11563, 0x11564};
constexpr uint32_t kFieldEvent2Id[kObjects] = {0x11565, 0x11566};

constexpr uint32_t kDelayExtraMs = 500;
constexpr uint32_t kDefaultDelayMs = 500;
constexpr uint32_t kDefaultDurationMs = 1000;
constexpr uint32_t kPatternTickMs = 10;
constexpr uint16_t kDefaultPriority = 5;
// A start is reported as an alert (indication raised) when it alerts until
// stopped or for longer than this.
constexpr uint32_t kShortDurationMs = 1000;

enum : uint32_t { kStageIdle, kStageDelay, kStageAlerting };
enum : uint32_t { kPhaseOff, kPhaseOn, kPhaseGap, kPhasePause };

struct AlertPattern {
  uint16_t magic;
  SwTimer* stage_timer;
  SwTimer* blink_timer;
  SwStartCount stage_starts;  // the stage timer's posted steps
  SwStartCount blink_starts;  // the blink timer's posted steps
  uint32_t stage;
  uint32_t phase;
  uint32_t output;            // I/O function 25 or 29
  void (*done)();
  uint32_t delay;             // ms
  uint32_t duration;          // ms, 0 until stopped
  uint16_t on, off;           // ms
  uint16_t reload, counter;
  uint16_t pause;             // ms
  uint16_t priority;          // the pattern id: lower is more important
  uint8_t line_check;
};

struct State {
  AlertPattern objects[kObjects];
  uint8_t enabled;
  uint8_t flag_a;  // an activity notice since the trigger
  uint8_t flag_b;  // a call indication since the trigger
};
State g;
void NoticeOwn(const TaskMessage*) {}
PersAlertsMessageNoticeFn g_notice = NoticeOwn;

// A posted step: the object and the start count of the timer it came from.
struct Step {
  uint32_t index;
  uint32_t count;
};

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t Word(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }

uint32_t IndexOf(const AlertPattern* o) { return static_cast<uint32_t>(o - g.objects); }

bool Valid(const AlertPattern* o) {
  if (o->magic == ALERT_PATTERN_MAGIC) return true;
  log_Error(PERS_LOG_ALERT_MAGIC, HAL_CALLER(), IndexOf(o), o->magic);
  return false;
}

bool Active(const AlertPattern* o) { return o->magic == ALERT_PATTERN_MAGIC && o->stage != kStageIdle; }

// ---- Timers -------------------------------------------------------------------------

void StartTimer(AlertPattern* o, bool blink, uint32_t ms) {
  SwTimer* t = blink ? o->blink_timer : o->stage_timer;
  if (t == nullptr) {
    log_Error(PERS_LOG_ALERT_NO_TIMER, HAL_CALLER(), IndexOf(o), blink ? 1 : 0);
    return;
  }
  sys_StartCountBump(blink ? &o->blink_starts : &o->stage_starts);
  sys_TimerStart(t, ms);
}

void StopTimer(AlertPattern* o, bool blink) {
  SwTimer* t = blink ? o->blink_timer : o->stage_timer;
  if (t == nullptr) {
    log_Error(PERS_LOG_ALERT_NO_TIMER, HAL_CALLER(), IndexOf(o), blink ? 1 : 0);
    return;
  }
  sys_StartCountBump(blink ? &o->blink_starts : &o->stage_starts);
  (void)sys_TimerStop(t);
}

// ---- Phases and stages --------------------------------------------------------------

void PhaseSet(AlertPattern* o, uint32_t phase) {
  o->phase = phase;
  switch (phase) {
    case kPhaseOff:
      StopTimer(o, true);
      pers_IoFunctionDrive(o->output, 0);
      break;
    case kPhaseOn:
      StartTimer(o, true, o->on);
      pers_IoFunctionDrive(o->output, 1);
      break;
    case kPhaseGap:
      StartTimer(o, true, o->off);
      pers_IoFunctionDrive(o->output, 0);
      break;
    default:  // pause: the output is already off
      StartTimer(o, true, o->pause);
      break;
  }
}

void StageSet(AlertPattern* o, uint32_t stage, uint32_t ms) {
  switch (stage) {
    case kStageIdle:
      StopTimer(o, false);
      PhaseSet(o, kPhaseOff);
      o->stage = kStageIdle;
      break;
    case kStageDelay:
      StartTimer(o, false, ms);
      o->stage = kStageDelay;
      break;
    default:
      if (o->duration != 0) {
        StartTimer(o, false, o->duration);
      } else {
        StopTimer(o, false);
      }
      o->stage = kStageAlerting;
      o->counter = o->reload;
      PhaseSet(o, kPhaseOn);
      break;
  }
}

// The delay has ended, or there was none: a line-checked alert with line A
// asserted ends before it switches on.
void DelayEnded(AlertPattern* o) {
  if (o->line_check != 0 && pers_LineAAsserted()) {
    StageSet(o, kStageIdle, 0);
    o->done();
    return;
  }
  StageSet(o, kStageAlerting, 0);
}

void StageStep(AlertPattern* o) {
  switch (o->stage) {
    case kStageDelay:
      DelayEnded(o);
      break;
    case kStageAlerting:
      StageSet(o, kStageIdle, 0);
      o->done();
      break;
    default:
      break;
  }
}

void BlinkStep(AlertPattern* o) {
  switch (o->phase) {
    case kPhaseOn:
      if (o->off != 0) PhaseSet(o, kPhaseGap);
      break;
    case kPhaseGap:
      if (o->counter == 0) log_Error(PERS_LOG_ALERT_COUNTER, HAL_HERE(), IndexOf(o), 0);
      --o->counter;  // from 0 it counts on from 65535
      PhaseSet(o, o->counter == 0 ? kPhasePause : kPhaseOn);
      break;
    case kPhasePause:
      o->counter = o->reload;
      PhaseSet(o, kPhaseOn);
      break;
    default:
      break;
  }
}

// PERS task: a step posted by a timer, taken only while its count is current.
void StageStepOnPers(void* args) {
  const Step s = sys_ValueOf<Step>(args);
  AlertPattern* o = &g.objects[s.index];
  if (!Valid(o) || !sys_StartCountCurrent(&o->stage_starts, s.count)) return;
  StageStep(o);
}

void BlinkStepOnPers(void* args) {
  const Step s = sys_ValueOf<Step>(args);
  AlertPattern* o = &g.objects[s.index];
  if (!Valid(o) || !sys_StartCountCurrent(&o->blink_starts, s.count)) return;
  BlinkStep(o);
}

// Timer context: only posts, with the count the expiry belongs to.
void StageExpired(uint32_t* arg) {
  const uint32_t index = *arg;
  sys_PostValue(TASK_PERS, StageStepOnPers, Step{index, sys_StartCountNow(&g.objects[index].stage_starts)});
}

void BlinkExpired(uint32_t* arg) {
  const uint32_t index = *arg;
  sys_PostValue(TASK_PERS, BlinkStepOnPers, Step{index, sys_StartCountNow(&g.objects[index].blink_starts)});
}

// ---- Start, stop, trigger -----------------------------------------------------------

struct Pattern {
  uint16_t on, off, repeat, pause, priority;
};

// 1 when the start alerts (until stopped, or for longer than a second).
uint32_t Start(AlertPattern* o, const Pattern& p, uint32_t delay) {
  if (!Valid(o)) return 0;
  if (o->stage != kStageIdle && o->priority < p.priority) return 0;
  StopTimer(o, false);
  StopTimer(o, true);
  o->on = p.on;
  o->off = p.off;
  o->reload = p.repeat;
  o->pause = p.pause;
  o->priority = p.priority;
  if (delay != 0) {
    StageSet(o, kStageDelay, delay);
    return 1;
  }
  DelayEnded(o);
  return o->duration == 0 || o->duration > kShortDurationMs ? 1 : 0;
}

void StopBoth() {
  for (AlertPattern& o : g.objects)
    if (Valid(&o)) StageSet(&o, kStageIdle, 0);
}

bool DbOpen() { return db_IsInstanceOpen(kInstance); }

uint32_t Read(uint32_t field, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, field, record, 0, width, 0, 0);
}

bool HasRecord(uint32_t table, uint32_t field, uint16_t record) {
  if (record < db_GetRecordCount(nullptr, table)) return true;
  log_Error(PERS_LOG_ALERT_NO_RECORD, HAL_CALLER(), field, record);
  return false;
}

// The network record field that names the profile record of an event.
uint32_t ProfileField(uint32_t event) {
  switch (event) {
    case 3:
    case 18:
      return 0x11531;
    case 4:
    case 6:
      return 0x1152E;
    case 5:
      return 0x11530;
    case 11:
      return 0x1152D;
    case 12:
      return 0x1152F;
    default:
      return 0x1152C;
  }
}

uint16_t PatternId(uint32_t output, uint32_t event, uint16_t record) {
  if (event >= 14 && event <= 16) return 1;
  const uint32_t field =
      event == 1 ? kFieldEvent1Id[output] : event == 2 ? kFieldEvent2Id[output] : ProfileField(event);
  if (!HasRecord(kNetworkTable, field, record)) return 0;
  const auto value = static_cast<uint16_t>(Read(field, record, 16));
  if (event == 1 || event == 2) return value;
  if (!HasRecord(kProfileTable, kFieldProfileId[output], value)) return 0;
  return static_cast<uint16_t>(Read(kFieldProfileId[output], value, 16));
}

// The pattern of an output for an event; false for id 0 or none in the table.
bool ReadPattern(uint32_t output, uint32_t event, uint16_t record, Pattern* out) {
  if (!DbOpen()) {
    log_Error(PERS_LOG_ALERT_DB_CLOSED, HAL_HERE(), event, 0);
    return false;
  }
  const uint16_t id = PatternId(output, event, record);
  if (id == 0) return false;
  const uint16_t count = db_GetRecordCount(nullptr, kPatternTable);
  for (uint16_t r = 0; r < count; ++r) {
    if (Read(kFieldPatternOutput, r, 32) != output || Read(kFieldPatternId, r, 32) != id) continue;
    out->on = static_cast<uint16_t>(Read(kFieldPatternOn, r, 16) * kPatternTickMs);
    out->off = static_cast<uint16_t>(Read(kFieldPatternOff, r, 16) * kPatternTickMs);
    out->repeat = static_cast<uint16_t>(Read(kFieldPatternRepeat, r, 16));
    out->pause = static_cast<uint16_t>(Read(kFieldPatternPause, r, 16) * kPatternTickMs);
    out->priority = id;
    return true;
  }
  return false;
}

// Events 14..16 of kind 2 start both outputs together: the later one waits
// only for what its own delay adds to the other's.
uint32_t DelayFor(uint32_t output, uint32_t event, uint32_t kind) {
  const uint32_t own = g.objects[output].delay;
  if (event < 14 || event > 16 || kind != 2) return own;
  const uint32_t other = g.objects[output ^ 1].delay;
  return other < own ? own - other + kDelayExtraMs : kDelayExtraMs;
}

void Trigger(uint32_t event, uint16_t record, uint32_t kind) {
  g.flag_a = 0;
  g.flag_b = 0;
  uint32_t alerting = 0;
  Pattern p = {0, 0, 0, 0, kDefaultPriority};
  if (ReadPattern(0, event, record, &p) && event != 15) alerting |= Start(&g.objects[0], p, DelayFor(0, event, kind));
  p = {0, 0, 0, 0, kDefaultPriority};
  if (ReadPattern(1, event, record, &p) && event != 14) alerting |= Start(&g.objects[1], p, DelayFor(1, event, kind));
  if (alerting != 0) {
    const IndicationRecord r = {ALERT_INDICATION_KIND, 0, 0};
    call_PostIndication(&r, 0, 0);
  }
}

// Step 1 of the message handling: the triggers and the toggle.
void TakeTriggers(TaskMessage* m) {
  switch (m->id) {
    case PERS_MSG_ALERT_TRIGGER:
      if (g.enabled != 0 && pers_MessageHas(m, 26)) Trigger(Word(m, 12), sys_GetBe16(Bytes(m) + 24), Word(m, 16));
      break;
    case PERS_MSG_ALERT_TRIGGER_ALWAYS:
      if (pers_MessageHas(m, 22)) Trigger(Word(m, 12), sys_GetBe16(Bytes(m) + 20), Word(m, 16));
      break;
    case PERS_MSG_ALERT_TRIGGER_CALL: {
      if (g.enabled == 0 || !pers_MessageHas(m, 418)) break;
      const uint32_t which = Word(m, 12);
      if (Word(m, 8) != 4 || Word(m, 20) != 0 || (which != 0 && which != 6)) break;
      Trigger(which == 0 ? 1 : 2, sys_GetBe16(Bytes(m) + 416), Word(m, 16));
      break;
    }
    case PERS_MSG_ALERT_TOGGLE:
      if (g.enabled != 0) {
        pers_AlertsDisable();
      } else {
        pers_AlertsEnable(1);
      }
      break;
    default:
      break;
  }
}

void StopRule(TaskMessage* m) {
  constexpr uint16_t kCallIndication = 0x1C0F;
  constexpr uint16_t kCallEnded = MSG_ID_UNIT_SERVICE_REQUEST;
  constexpr uint16_t kActivity = MSG_ID_ACTIVITY_NOTICE;
  switch (m->id) {
    case kCallIndication: {
      if (!pers_MessageHas(m, 20)) return;
      const uint32_t kind = Word(m, 12), code = Word(m, 16);
      if (kind == 0 || kind == 4 || kind == 7 || (kind == 1 && code == 6) || (kind == 6 && code != 32)) {
        StopBoth();
        return;
      }
      if ((kind == 1 && (code == 5 || code == 25)) || kind == 2) g.flag_b = 1;
      break;
    }
    case kCallEnded:
      if (!pers_MessageHas(m, 20)) return;
      if (Word(m, 16) == 16) {
        StopBoth();
        return;
      }
      break;
    case kActivity:
      g.flag_a = 1;
      break;
    default:
      break;
  }
  if (g.flag_a != 0 && g.flag_b != 0) StopBoth();
}

void SendEnded() {
  alignas(8) uint8_t b[12] = {};
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, PERS_MSG_ALERTS_ENDED, 0};
  b[8] = 3;
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

// The times of an output: from the record whose 0x13400 is the output.
void ReadTimes(uint32_t output, AlertPattern* o) {
  o->delay = kDefaultDelayMs;
  o->duration = kDefaultDurationMs;
  if (!DbOpen()) return;
  const uint16_t count = db_GetRecordCount(nullptr, kTimesTable);
  for (uint16_t r = 0; r < count; ++r) {
    if (Read(kFieldTimesOutput, r, 32) != output) continue;
    o->delay = Read(kFieldTimesDelay, r, 32) * 1000 + kDelayExtraMs;
    o->duration = Read(kFieldTimesDuration, r, 32) * 1000;
    return;
  }
}

// Variable 78 follows the enable; the codeplug says whether it is kept (a
// radio whose codeplug is closed keeps nothing and reads nothing saved).
void SaveEnable(uint8_t value) {
  if (DbOpen()) cfg_AlertEnableSave(value);
}

}  // namespace

void pers_IndicatorInit() {
  if (g.objects[0].magic == ALERT_PATTERN_MAGIC) SYS_FATAL(g.objects[0].magic, ALERT_PATTERN_MAGIC);
  g = State{};
  const uint8_t line_check = DbOpen() && Read(kFieldLineCheck, 0, 1) != 0 ? 1 : 0;
  constexpr uint32_t kOutputs[kObjects] = {ALERT_OUTPUT_A, ALERT_OUTPUT_B};
  for (uint32_t i = 0; i < kObjects; ++i) {
    AlertPattern& o = g.objects[i];
    o.stage_timer = sys_TimerCreateArg(StageExpired, i);
    o.blink_timer = sys_TimerCreateArg(BlinkExpired, i);
    o.output = kOutputs[i];
    o.done = pers_AlertDone;
    o.line_check = line_check;
    ReadTimes(i, &o);
    o.magic = ALERT_PATTERN_MAGIC;
  }
}

void pers_AlertsOnMessage(TaskMessage* m) {
  g_notice(m);
  TakeTriggers(m);
  if (!Active(&g.objects[0]) && !Active(&g.objects[1])) {
    if (m->id == PERS_MSG_ALERT_TRIGGER) SendEnded();
    return;
  }
  StopRule(m);
}

void pers_AlertDone() {
  if (Active(&g.objects[0]) || Active(&g.objects[1])) return;
  StopBoth();
  SendEnded();
}

void pers_AlertsEnable(uint32_t announce) {
  g.enabled = 1;
  pers_SendStatusEvent(0, 0, 0, static_cast<uint8_t>(announce));
  SaveEnable(1);
}

void pers_AlertsDisable() {
  g.enabled = 0;
  StopBoth();
  pers_SendStatusEvent(0, 1, 0, 1);
  SaveEnable(0);
}

uint32_t pers_AlertsDisabled() { return g.enabled == 0 ? 1 : 0; }

void pers_AlertsCancelLineChecked(uint8_t asserted) {
  if (asserted == 0) return;
  bool ended = false;
  for (AlertPattern& o : g.objects) {
    if (!Active(&o) || o.stage != kStageDelay || o.line_check == 0) continue;
    StageSet(&o, kStageIdle, 0);
    ended = true;
  }
  if (ended) pers_AlertDone();
}

void pers_AlertsRestore() {
  if (DbOpen() && cfg_AlertEnableSaved() != 0) pers_AlertsEnable(0);
}

void pers_AlertsTestReset() {
  g = State{};
  g_notice = NoticeOwn;
}
PersAlertsMessageNoticeFn pers_AlertsMessageNoticeOwn() { return NoticeOwn; }

PersAlertsMessageNoticeFn pers_AlertsMessageNoticeTestSet(PersAlertsMessageNoticeFn fn) {
  return sys_HookSet(g_notice, fn, NoticeOwn);
}

AlertPatternView pers_AlertsTestView(uint32_t index) {
  const AlertPattern& o = g.objects[index];
  return {o.magic, o.stage,   o.phase,   o.delay, o.duration, o.on,         o.off,
          o.reload, o.counter, o.pause, o.priority, o.line_check};
}
