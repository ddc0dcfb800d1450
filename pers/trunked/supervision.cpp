#include "pers/trunked/supervision.h"

#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/selected_channel.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"
#include "trunking/unit_services_send.h"

namespace {

// Codeplug table 0x1D7 (instance 1).
constexpr uint32_t kFieldMode = 0x1D700;          // 32 bits
constexpr uint32_t kFieldAction = 0x1D701;        // 32 bits
constexpr uint32_t kFieldMachines = 0x1D702;      // 32 bits
constexpr uint32_t kFieldFlagA = 0x1D703;         // 1 bit
constexpr uint32_t kFieldA1 = 0x1D704;            // 16 bits, s
constexpr uint32_t kFieldA2 = 0x1D705;            // 8 bits, s
constexpr uint32_t kFieldB1 = 0x1D707;            // 16 bits, s
constexpr uint32_t kFieldB2 = 0x1D708;            // 8 bits, s
constexpr uint32_t kFieldAnyService = 0x1D70A;    // 8 bits: the record's key
constexpr uint32_t kFieldRepeat = 0x1D70B;        // 8 bits, s: state 4 of both
constexpr uint32_t kFieldRetries = 0x1D70C;       // 8 bits
constexpr uint32_t kFieldAngles = 0x1D70D;        // 8 bits: tilt angle selector
constexpr uint32_t kFieldEnableDefault = 0x1D70E; // 8 bits
constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldNetworkServed = 0x11509;  // network: supervision served (1 bit)
constexpr uint32_t kFieldStatusPermission = 0x11547;

constexpr uint16_t kNvState = 49;    // u32, the last combined state reported
constexpr uint16_t kNvEnabled = 98;  // u8, the user's enable

constexpr uint16_t kMsgEmergencyIntent = 0x1C88;
constexpr uint32_t kAlarmWaitMs = 20000;
constexpr uint32_t kDefaultA[SUP_STATE_COUNT] = {0, 3600000, 10000, kAlarmWaitMs, 2000, 0, 0, 0};
constexpr uint32_t kDefaultB[SUP_STATE_COUNT] = {0, 30000, 10000, kAlarmWaitMs, 2000, 0, 0, 0};
constexpr uint8_t kDefaultRetries = 3;
// Trigger/release degrees by selector 0..3: 60/45, 60/55, 45/40, 30/25.
constexpr uint16_t kTiltAngles[] = {0x3C2D, 0x3C37, 0x2D28, 0x1E19};
constexpr uint16_t kMaxRecords = 256;  // bound of the record search

struct Machine {
  uint32_t state;
  uint32_t profile[SUP_STATE_COUNT];
  SwTimer* timer;
  SwStartCount starts;  // its low byte rides in the expiry event
  uint8_t enabled;      // aEnabled / bEnabled
  uint8_t hold;         // aHold / bHold
};

struct State {
  Machine a, b;
  uint32_t mode, machines, action;
  uint8_t enableDefault;
  uint8_t retries;
  uint8_t retryReload = kDefaultRetries;
  uint8_t flagA = 1;
  uint8_t enabled, configured, tiltArmed, held;
  uint8_t holdOnAlarm, anyService;
  uint8_t deferAction, actionPending;
  uint32_t reported;
  uint16_t lastProgress;
  uint16_t channel;
  uint8_t requestValue, requestPending;
  uint32_t requester;
  uint32_t accelFlag;
  SwTimer* progressTimer;
  SwTimer* tiltHoldTimer;
};
State g;
void EntryNoticeOwn(const char*, const TaskMessage*, uint32_t, uint32_t, uint32_t) {}
SupEntryNoticeFn g_entry_notice = EntryNoticeOwn;

void Entered(const char* name, const TaskMessage* m = nullptr, uint32_t a = 0, uint32_t b = 0, uint32_t argc = 0) {
  g_entry_notice(name, m, a, b, argc);
}

/// Messages ///

void SendLocal(uint16_t id, uint16_t size, void (*fill)(uint8_t* b, uint32_t x, uint32_t y), uint32_t x,
               uint32_t y) {
  uint8_t* b = pers_ReplyAlloc(id, size, sys_LocalNodeId(), sys_LocalPortId());
  fill(b, x, y);
  pers_ReplySend(b);
}

void ReportEnable(uint32_t code, uint32_t requester) {
  SendLocal(SUP_MSG_ENABLE, SUP_ENABLE_BYTES, [](uint8_t* b, uint32_t c, uint32_t r) {
    sys_PutBe32(b + SUP_ENABLE_AT_CODE, c);
    sys_PutBe32(b + SUP_ENABLE_AT_REQUESTER, r);
  }, code, requester);
}

void SendProgress(uint16_t progress, uint32_t seconds) {
  SendLocal(SUP_MSG_PROGRESS, SUP_PROGRESS_BYTES, [](uint8_t* b, uint32_t p, uint32_t s) {
    sys_PutBe16(b + SUP_PROGRESS_AT_PROGRESS, static_cast<uint16_t>(p));
    sys_PutBe32(b + SUP_PROGRESS_AT_SECONDS, s);
  }, progress, seconds);
}

void ReportAvailability() {
  ReportEnable(sup_ServiceAvailable() ? SUP_SERVICE_AVAILABLE : SUP_SERVICE_UNAVAILABLE, 1);
}

void SendEmergencyIntent(uint32_t emergencyAction) {
  uint8_t* b = pers_ReplyAlloc(kMsgEmergencyIntent, 16, 3, 0);
  sys_PutBe32(b + 12, emergencyAction);
  pers_ReplySend(b);
}

void SendChannelAlarm() {
  uint8_t* b = pers_ReplyAlloc(SUP_MSG_CHANNEL_ALARM, 32, sys_LocalNodeId(), 0);
  b[10] = 0;
  b[11] = 0;
  sys_PutBe32(b + 12, 12);
  sys_PutBe16(b + 16, cp_SelectedChannelGet());
  pers_ReplySend(b);
}

void SendTiltAngles(uint32_t accelFlag, uint16_t angles) {
  alignas(8) uint8_t b[SUP_TILT_ANGLES_BYTES];
  const MessageAddress own = {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()};
  sys_AddressedPut(b, sizeof b, SUP_MSG_TILT_ANGLES, MSG_KIND_PLAIN, own);
  sys_PutBe32(b + SUP_TILT_ANGLES_AT_FLAG, accelFlag);
  sys_PutBe16(b + SUP_TILT_ANGLES_AT_ANGLES, angles);
  pers_PostToPers(reinterpret_cast<const TaskMessage*>(b));
}

/// Persistent variables (big-endian) ///

void SaveState(uint32_t m) {
  uint8_t v[4];
  sys_PutBe32(v, m);
  if (!nv_BeginUpdate()) return;
  nv_Write(kNvState, v, sizeof v);
  nv_EndUpdate(nullptr);
}

uint32_t ReadState() {
  uint8_t v[4] = {};
  (void)nv_Read(kNvState, v, sizeof v);
  return sys_GetBe32(v);
}

void SaveEnabled() {
  const uint8_t v = g.enabled;
  if (!nv_BeginUpdate()) return;
  nv_Write(kNvEnabled, &v, sizeof v);
  nv_EndUpdate(nullptr);
}

uint8_t ReadEnabled() {
  uint8_t v = 0;
  (void)nv_Read(kNvEnabled, &v, sizeof v);
  return v != 0 ? 1 : 0;
}

/// Timers ///

// Timer context: the events carry the low byte of the start count.
void AExpired() { sys_SendEvent(TASK_PERS, SUP_EVT_A_EXPIRED, static_cast<uint8_t>(g.a.starts.count)); }
void BExpired() {
  sys_SendEvent(TASK_PERS, SUP_EVT_B_EXPIRED, static_cast<uint8_t>(g.b.starts.count));
  if (g.progressTimer != nullptr && !sys_TimerActive(g.a.timer)) sys_TimerStopIfActive(g.progressTimer);
}
void ProgressTick() {
  sys_PostValue(TASK_PERS, [](void*) { sup_Progress(); }, uint8_t{0});
}

// True when a posted expiry belongs to the timer's current start.
bool Current(Machine& m, uint8_t value) {
  if (value == static_cast<uint8_t>(m.starts.count)) return true;
  m.starts.stale++;
  return false;
}

void DeleteTimer(Machine& m) {
  (void)sys_StartCountBump(&m.starts);
  if (m.timer != nullptr) sys_TimerDelete(&m.timer);
}

void RestartTimer(Machine& m, SwTimerFn expired, uint32_t ms) {
  if (m.timer == nullptr) m.timer = sys_TimerCreateFn(expired);
  (void)sys_StartCountBump(&m.starts);
  sys_TimerStopIfActive(m.timer);
  sys_TimerStart(m.timer, ms);
}

void ProgressRestart() {
  sys_TimerStopIfActive(g.progressTimer);
  sup_Progress();
  sys_TimerStartPeriodic(g.progressTimer, SUP_PROGRESS_PERIOD_MS);
}

void ProgressStart() {
  (void)sys_TimerEnsureFn(&g.progressTimer, ProgressTick);
  sys_TimerStartPeriodic(g.progressTimer, SUP_PROGRESS_PERIOD_MS);
}

/// The machines ///

void SetState(bool isA, uint32_t s) {
  Machine& m = isA ? g.a : g.b;
  Machine& other = isA ? g.b : g.a;
  if (g.actionPending != 0) return;
  if (s == SUP_ALARM && g.holdOnAlarm != 0) m.hold = 1;
  if (s == SUP_REPEAT) {
    if (g.retries == 0) s = SUP_MAIN;
    else g.retries--;
  }
  if (g.enabled == 0 || m.enabled == 0) return;
  if (other.state == SUP_ALARM) {
    s = SUP_OFF;
  } else if (s == SUP_ALARM) {
    SetState(!isA, SUP_OFF);
  }
  if (!sup_ServiceAvailable()) {
    if (s == SUP_MAIN || s == SUP_PRE_ALERT) s = SUP_NO_SERVICE;
  } else if (s == SUP_NO_SERVICE) {
    if (m.state != SUP_NO_SERVICE) return;
    s = SUP_MAIN;
  }
  if (s == SUP_OFF || s == SUP_SUSPENDED || s == SUP_USER_HELD || s == SUP_NO_SERVICE) {
    DeleteTimer(m);
  } else if (m.hold == 0) {
    const uint32_t ms = m.profile[s];
    // A zero duration still starts the timer: it expires at the next tick.
    if (isA && ms == 0) log_Error(PERS_LOG_SUP_ZERO_DURATION, HAL_HERE(), s, 0);
    RestartTimer(m, isA ? AExpired : BExpired, ms);
  }
  if (s == m.state) {
    sup_Progress();
    return;
  }
  if (m.state == SUP_MAIN) g.retries = g.retryReload;
  m.state = s;
  sup_ReportState();
}

// The expiry of a machine's state timer, after the start-count check.
void Expired(bool isA) {
  Machine& m = isA ? g.a : g.b;
  if (g.reported == SUP_SUSPENDED || g.actionPending != 0) return;
  if (g.held != 0) m.state = SUP_ALARM;
  switch (m.state) {
    case SUP_MAIN:
      SetState(isA, SUP_PRE_ALERT);
      break;
    case SUP_PRE_ALERT:
      SetState(isA, SUP_ALARM);
      sup_Expire();
      break;
    case SUP_ALARM:
      if (g.held != 0 || m.hold != 0) break;
      sup_SetStateB(g.tiltArmed != 0 ? SUP_MAIN : SUP_OFF);
      if (isA) sup_SetStateA(SUP_MAIN);
      break;
    case SUP_REPEAT:
      SetState(isA, SUP_ALARM);
      if (g.held == 0) sup_Expire();
      break;
    default:
      break;
  }
}

void RunAction() {
  switch (g.action) {
    case 0:
      SendEmergencyIntent(0);
      break;
    case 1:
      SendEmergencyIntent(4);
      break;
    case 2:
      SendChannelAlarm();
      break;
    case 3:
      sys_SendEvent(TASK_PERS, SUP_EVT_ACTION_RETRIES, g.retries);
      break;
    default:
      break;
  }
}

// Remaining and total time of a machine's current state, in ms.
uint32_t Remaining(Machine& m) {
  const uint32_t total = m.profile[m.state];
  if (m.state == SUP_ALARM || m.state == SUP_SUSPENDED || !sys_TimerActive(m.timer)) return 2 * total;
  return sys_TimerRemainingMs(m.timer);
}

void StatusStarted(uint32_t v) {
  if (v == 0) {
    sup_Activity(1, 1);
    return;
  }
  g.held = 1;
  sup_Request(2, 3);
}

void StatusDone(uint32_t v) {
  g.held = 0;
  if (v != 0) sup_Request(3, 3);
  else sup_Activity(1, 1);
}

uint32_t ReadSeconds(uint32_t id, uint16_t record, uint32_t bits, bool mustBeNonZero) {
  const uint32_t s = cfg_Read(id, record, bits);
  if (mustBeNonZero && s == 0) log_Error(PERS_LOG_SUP_ZERO_PERIOD, HAL_HERE(), id, record);
  return s * 1000;
}

void ReadConfiguration() {
  uint16_t record = 0;
  const uint32_t key = g.anyService != 0 ? 1 : 0;
  for (uint16_t r = 0; r < kMaxRecords && cfg_HasRecord(kFieldAnyService, r); r++) {
    if (cfg_Read(kFieldAnyService, r, 8) == key) {
      record = r;
      break;
    }
  }
  g.mode = cfg_Read(kFieldMode, record, 32);
  g.enableDefault = static_cast<uint8_t>(cfg_Read(kFieldEnableDefault, record, 8));
  g.machines = cfg_Read(kFieldMachines, record, 32);
  g.action = cfg_Read(kFieldAction, record, 32);
  g.flagA = static_cast<uint8_t>(cfg_Read(kFieldFlagA, record, 1));
  g.a.profile[SUP_MAIN] = ReadSeconds(kFieldA1, record, 16, true);
  g.a.profile[SUP_PRE_ALERT] = ReadSeconds(kFieldA2, record, 8, true);
  g.a.profile[SUP_REPEAT] = ReadSeconds(kFieldRepeat, record, 8, false);
  g.retryReload = static_cast<uint8_t>(cfg_Read(kFieldRetries, record, 8));
  for (uint32_t s = 0; s < SUP_STATE_COUNT; s++) g.b.profile[s] = kDefaultB[s];
  g.b.profile[SUP_MAIN] = ReadSeconds(kFieldB1, record, 16, true);
  g.b.profile[SUP_PRE_ALERT] = ReadSeconds(kFieldB2, record, 8, true);
  g.b.profile[SUP_REPEAT] = ReadSeconds(kFieldRepeat, record, 8, false);

  if (g.mode == 0) {
    g.a.enabled = 0;
    g.b.enabled = 0;
    return;
  }
  // machines: 0 and 1 tilt only, 2 inactivity only, 3 and 4 both; 0 and 3
  // arm the accelerometer.
  if (g.machines <= 4) {
    g.a.enabled = g.machines >= 2 ? 1 : 0;
    g.b.enabled = g.machines != 2 ? 1 : 0;
    g.accelFlag = g.machines == 0 || g.machines == 3 ? 1 : 0;
  } else {
    log_Error(PERS_LOG_SUP_MACHINES, HAL_HERE(), g.machines, record);
  }
  if (g.b.enabled == 0) return;
  const uint32_t selector = cfg_Read(kFieldAngles, record, 8);
  uint16_t angles = kTiltAngles[0];
  if (selector < sizeof kTiltAngles / sizeof kTiltAngles[0]) angles = kTiltAngles[selector];
  else log_Error(PERS_LOG_SUP_ANGLES, HAL_HERE(), selector, record);
  SendTiltAngles(g.accelFlag, angles);
}

void SendConfiguration(uint32_t savedState) {
  uint8_t* b = pers_ReplyAlloc(SUP_MSG_CONFIG, SUP_CONFIG_BYTES, sys_LocalNodeId(), sys_LocalPortId());
  sys_PutBe32(b + SUP_CONFIG_AT_MODE, g.mode);
  sys_PutBe32(b + SUP_CONFIG_AT_MACHINES, g.machines);
  sys_PutBe32(b + SUP_CONFIG_AT_ACTION, g.action);
  sys_PutBe32(b + SUP_CONFIG_AT_PERIOD, g.mode != 0 ? g.a.profile[SUP_MAIN] : 0);
  b[SUP_CONFIG_AT_FLAG_A] = g.flagA;
  b[SUP_CONFIG_AT_ENABLED] = g.enabled;
  sys_PutBe32(b + SUP_CONFIG_AT_SAVED, savedState);
  pers_ReplySend(b);
}

}  // namespace

/// Steps ///

void sup_SetStateA(uint32_t s) { SetState(true, s); }
void sup_SetStateB(uint32_t s) { SetState(false, s); }

void sup_ReportState() {
  const uint32_t m = g.a.state > g.b.state ? g.a.state : g.b.state;
  if (m != g.reported) {
    SendLocal(SUP_MSG_STATE, SUP_STATE_BYTES, [](uint8_t* b, uint32_t v, uint32_t) { sys_PutBe32(b + SUP_STATE_AT_STATE, v); },
              m, 0);
    SaveState(m);
  }
  if (g.actionPending != 0) return;
  g.reported = m;
  if (g.progressTimer != nullptr) ProgressRestart();
  else sup_Progress();
}

void sup_Progress() {
  uint32_t r = 0;
  uint32_t t = 0;
  if (g.enabled != 0 && g.held == 0) {
    const uint32_t ra = Remaining(g.a);
    const uint32_t rb = Remaining(g.b);
    const bool aDominant = g.a.state > g.b.state || (g.a.state == g.b.state && ra <= rb);
    r = (aDominant ? ra : rb) / 1000;
    t = (aDominant ? g.a.profile[g.a.state] : g.b.profile[g.b.state]) / 1000;
  }
  const uint16_t progress = static_cast<uint16_t>(t != 0 ? static_cast<uint64_t>(r) * 999 / t : 1000);
  if (progress != g.lastProgress && g.reported != SUP_OFF && g.reported != SUP_USER_HELD) SendProgress(progress, r);
  g.lastProgress = progress;
}

void sup_Expire() {
  if (g.deferAction != 0) {
    g.actionPending = 1;
    return;
  }
  g.actionPending = 0;
  RunAction();
}

void sup_Activity(uint32_t a, uint32_t force) {
  if (g.mode == 0) return;
  if (g.b.hold != 0 || force != 0) {
    g.b.hold = 0;
    if (g.held == 0 && (g.b.state == SUP_ALARM || g.b.state == SUP_SUSPENDED) && g.b.enabled != 0)
      sup_SetStateB(g.tiltArmed != 0 ? (a != 0 ? SUP_REPEAT : SUP_MAIN) : SUP_OFF);
  }
  if (g.a.hold == 0 && force == 0) return;
  g.a.hold = 0;
  if (g.held == 0 && (g.a.state == SUP_ALARM || g.a.state == SUP_SUSPENDED) && g.a.enabled != 0) {
    sup_SetStateB(a != 0 ? 0u : static_cast<uint32_t>(g.tiltArmed));
    sup_SetStateA(a != 0 ? SUP_REPEAT : SUP_MAIN);
  }
}

bool sup_ServiceAvailable() {
  if (g.anyService != 0) return true;
  if (g.action == 2) return trk_IsUnitServiceFieldEnabled(kFieldStatusPermission);
  if (g.action == 3) return pers_IsTrunkedScope();
  // The served flag of the current channel's network; a channel outside the
  // table is not served.
  cfg_CheckOpen(kFieldNetworkServed);
  if (!cfg_IsValidChannelIndex(g.channel, nullptr)) return false;
  const auto network = static_cast<uint16_t>(cfg_Read(kFieldChannelNetwork, g.channel, 16));
  if (!cfg_HasRecord(kFieldNetworkServed, network)) return false;
  return cfg_Read(kFieldNetworkServed, network, 1) != 0;
}

void sup_SetChannel(uint16_t channel) {
  g.channel = channel;
  if (g.configured == 0) return;
  ReportAvailability();
  if (g.b.state == SUP_MAIN || g.b.state == SUP_PRE_ALERT || g.b.state == SUP_NO_SERVICE)
    sup_SetStateB(SUP_NO_SERVICE);
  if (g.a.state == SUP_MAIN || g.a.state == SUP_PRE_ALERT || g.a.state == SUP_NO_SERVICE)
    sup_SetStateA(SUP_NO_SERVICE);
}

/// Configuration and requests ///

void sup_Reset(uint8_t hold_on_alarm, uint8_t any_service) {
  Entered("sup_Reset", nullptr, hold_on_alarm, any_service, 2);
  g.holdOnAlarm = hold_on_alarm;
  g.anyService = any_service;
  call_SetChannelCallback(sup_SetChannel);
  for (uint32_t s = 0; s < SUP_STATE_COUNT; s++) g.a.profile[s] = kDefaultA[s];
  // A radio started without its codeplug (service mode with a damaged one)
  // still reaches the services start: supervision stays unconfigured.
  if (!db_IsInstanceOpen(1)) {
    log_Error(PERS_LOG_SUP_DB_CLOSED, HAL_HERE(), hold_on_alarm, any_service);
    return;
  }
  ReadConfiguration();
  const uint32_t savedState = ReadState();
  if (g.mode == 1) {
    g.enabled = 1;
  } else if (g.mode == 2) {
    g.enabled = g.enableDefault == 2 ? ReadEnabled() : g.enableDefault == 1 ? 1 : 0;
    SaveEnabled();
  } else {
    g.enabled = 0;
  }
  SendConfiguration(savedState);
  ReportAvailability();
  if (g.enabled != 0) {
    sup_SetStateA(SUP_MAIN);
    if (g.tiltArmed != 0) sup_SetStateB(SUP_MAIN);
    ProgressStart();
  }
  g.configured = 1;
  trk_SetConfiguredStatusCallbacks(StatusStarted, StatusDone);
}

void sup_Request(uint32_t op, uint32_t requester) {
  Entered("sup_Request", nullptr, op, requester, 2);
  if (g.configured == 0) return;
  switch (op) {
    case 1:
      if (g.enabled != 0) return;
      g.enabled = 1;
      if (g.a.state != SUP_SUSPENDED) sup_SetStateA(SUP_MAIN);
      if (g.tiltArmed != 0 && g.b.state != SUP_SUSPENDED) sup_SetStateB(SUP_MAIN);
      SaveEnabled();
      ReportEnable(SUP_ENABLE_ON, requester);
      ProgressStart();
      return;
    case 0: {
      if (g.enabled == 0) return;
      const auto alarmed = [](uint32_t s) { return s == SUP_ALARM || s == SUP_REPEAT; };
      if (alarmed(g.a.state) || alarmed(g.b.state)) {
        ReportEnable(SUP_ENABLE_REFUSED, requester);
        return;
      }
      if (g.a.state != SUP_SUSPENDED) sup_SetStateA(SUP_OFF);
      if (g.b.state != SUP_SUSPENDED) sup_SetStateB(SUP_OFF);
      if (g.tiltHoldTimer != nullptr) sys_TimerDelete(&g.tiltHoldTimer);
      g.enabled = 0;
      SaveEnabled();
      ReportEnable(SUP_ENABLE_OFF, requester);
      sys_TimerStopIfActive(g.progressTimer);
      g.lastProgress = 0;
      return;
    }
    case 2:
      sup_SetStateA(SUP_SUSPENDED);
      sup_SetStateB(SUP_SUSPENDED);
      g.lastProgress = 0;
      if (g.reported != SUP_OFF && g.reported != SUP_USER_HELD) SendProgress(1000, 0);
      sup_Progress();
      return;
    case 3:
      if (g.enabled != 0) {
        sup_SetStateA(SUP_MAIN);
        if (g.requestPending != 0) {
          g.requestPending = 0;
          if (g.requestValue == 0) sup_Request(0, g.requester);
        }
        sup_SetStateB(g.tiltArmed != 0 ? SUP_MAIN : SUP_OFF);
      } else {
        sup_SetStateA(SUP_OFF);
        if (g.requestPending != 0) {
          g.requestPending = 0;
          sup_SetStateA(SUP_OFF);
          if (g.requestValue != 0) sup_Request(1, g.requester);
        }
        sup_SetStateB(SUP_OFF);
      }
      return;
    default:
      return;
  }
}

/// Entries ///

void sup_Message1C5E(TaskMessage* m) {
  Entered("sup_Message1C5E", m);
  const uint8_t wanted = pers_MsgU8(m, SUP_SWITCH_AT_WANTED) != 0 ? 1 : 0;
  const uint32_t requester = pers_MsgU32(m, SUP_SWITCH_AT_REQUESTER);
  if (g.mode == 0) {
    if (requester == 0) ReportEnable(SUP_ENABLE_NOT_CONFIGURED, 0);
    return;
  }
  if (!sup_ServiceAvailable()) {
    ReportEnable(SUP_ENABLE_NO_SERVICE, requester);
    return;
  }
  if (g.enabled == wanted) {
    ReportEnable(wanted, requester);
    return;
  }
  g.requestValue = wanted;
  g.requester = requester;
  if (requester == 2 && (g.held != 0 || g.reported == SUP_ALARM || g.reported == SUP_SUSPENDED))
    g.requestPending = 1;
  if (g.reported == SUP_SUSPENDED) return;
  if (wanted == 0) {
    sup_Request(0, requester);
    path_NotifyEventListeners(11);
  } else if (g.held == 0) {
    sup_Request(1, requester);
    path_NotifyEventListeners(10);
  }
}

void sup_Message1C5D(TaskMessage* m) {
  Entered("sup_Message1C5D", m);
  if (g.reported == SUP_ALARM || g.reported == SUP_SUSPENDED) return;
  uint32_t response = pers_MsgU32(m, 12);
  if (response == 3) {
    if (g.reported == SUP_MAIN) response = 2;
    else if (g.reported == SUP_PRE_ALERT) response = 0;
  }
  const bool warned = g.reported == SUP_PRE_ALERT || g.reported == SUP_REPEAT;
  const auto restart = [] {
    if (g.tiltArmed != 0) sup_SetStateB(SUP_MAIN);
    sup_SetStateA(SUP_MAIN);
  };
  if (((response == 2 || response == 6) && warned) || response == 0) {
    restart();
    return;
  }
  switch (response) {
    case 2:
      if (g.a.state == SUP_MAIN) restart();
      return;
    case 4:
      if (g.b.state < SUP_ALARM || g.b.state == SUP_REPEAT) sup_SetStateB(SUP_USER_HELD);
      if (!(g.a.state > SUP_PRE_ALERT && g.a.state != SUP_REPEAT)) sup_SetStateA(SUP_USER_HELD);
      return;
    case 5:
      if (g.tiltArmed != 0 && g.b.state == SUP_USER_HELD) sup_SetStateB(SUP_MAIN);
      if (g.a.state == SUP_USER_HELD) sup_SetStateA(SUP_MAIN);
      return;
    case 6:
      if (g.b.state <= SUP_PRE_ALERT && g.tiltArmed != 0) sup_SetStateB(SUP_MAIN);
      if (g.a.state <= SUP_PRE_ALERT) sup_SetStateA(SUP_MAIN);
      return;
    default:
      return;
  }
}

void sup_Message2C5E(uint8_t value) {
  Entered("sup_Message2C5E", nullptr, value, 0, 1);
  if (g.enabled == 0 || g.held != 0) {
    g.tiltArmed = value == 2 ? 1 : 0;
    return;
  }
  if (value == 1) {
    if (g.tiltArmed != 0) {
      g.tiltArmed = 0;
      if (g.machines == 4) {
        if (g.tiltHoldTimer == nullptr) g.tiltHoldTimer = sys_TimerCreateEvent(SUP_EVT_TILT_HOLD, TASK_PERS);
        sys_TimerStartPeriodic(g.tiltHoldTimer, SUP_TILT_HOLD_PERIOD_MS);
      }
    }
    const uint32_t b = g.b.state;
    if (b == SUP_MAIN || b == SUP_PRE_ALERT || b == SUP_REPEAT || b == SUP_NO_SERVICE) {
      sup_SetStateA(SUP_MAIN);
      sup_SetStateB(SUP_OFF);
    } else if (b == SUP_OFF || b == SUP_USER_HELD) {
      sup_SetStateA(SUP_MAIN);
    }
  } else if (value == 2) {
    g.tiltArmed = 1;
    sys_TimerStopIfActive(g.tiltHoldTimer);
    if (g.b.state == SUP_OFF || g.b.state == SUP_USER_HELD) sup_SetStateB(SUP_MAIN);
  }
}

void sup_Event2001(uint8_t value) {
  Entered("sup_Event2001", nullptr, value, 0, 1);
  if (Current(g.a, value)) Expired(true);
}

void sup_Message2C5D(uint8_t value) {
  Entered("sup_Message2C5D", nullptr, value, 0, 1);
  if (Current(g.b, value)) Expired(false);
}

void sup_Event2002() {
  Entered("sup_Event2002");
  if (g.a.state == SUP_MAIN && g.tiltArmed == 0) sup_SetStateA(SUP_MAIN);
}

void sup_Message1C89(TaskMessage* m) {
  Entered("sup_Message1C89", m);
  switch (pers_MsgU32(m, 12)) {
    case 0:
    case 1:
      g.held = 1;
      return;
    case 2:
    case 16:
      g.held = 0;
      sup_Activity(0, 0);
      return;
    case 4:
      sup_Activity(0, 1);
      return;
    default:
      return;
  }
}

// byte a is the activity kind; the second byte is not used.
void sup_Message2C26(uint8_t a, uint8_t b) {
  Entered("sup_Message2C26", nullptr, a, b, 2);
  sup_Activity(a, 0);
}
void sup_Message2C27(uint8_t a, uint8_t b) {
  Entered("sup_Message2C27", nullptr, a, b, 2);
  sup_Activity(a, 0);
}
void sup_Message2C28(uint8_t a, uint8_t b) {
  Entered("sup_Message2C28", nullptr, a, b, 2);
  sup_Activity(a, 0);
}

void sup_Message1C3D() {
  Entered("sup_Message1C3D");
  sup_Activity(1, 0);
}

void sup_Message1C72On() {
  Entered("sup_Message1C72On");
  g.deferAction = 1;
}

void sup_Message1C72Off() {
  Entered("sup_Message1C72Off");
  g.deferAction = 0;
  if (g.actionPending == 0) return;
  g.actionPending = 0;
  RunAction();
}

/// Tests ///

SupView sup_TestView() {
  SupView v = {};
  v.stateA = g.a.state;
  v.stateB = g.b.state;
  v.mode = g.mode;
  v.machines = g.machines;
  v.action = g.action;
  v.enabled = g.enabled;
  v.configured = g.configured;
  v.aEnabled = g.a.enabled;
  v.bEnabled = g.b.enabled;
  v.tiltArmed = g.tiltArmed;
  v.held = g.held;
  v.aHold = g.a.hold;
  v.bHold = g.b.hold;
  v.deferAction = g.deferAction;
  v.actionPending = g.actionPending;
  v.retries = g.retries;
  v.requestPending = g.requestPending;
  v.reported = g.reported;
  v.lastProgress = g.lastProgress;
  for (uint32_t s = 0; s < SUP_STATE_COUNT; s++) {
    v.profileA[s] = g.a.profile[s];
    v.profileB[s] = g.b.profile[s];
  }
  v.accelFlag = g.accelFlag;
  v.timerA = sys_TimerActive(g.a.timer);
  v.timerB = sys_TimerActive(g.b.timer);
  v.progressRunning = sys_TimerActive(g.progressTimer);
  v.tiltHoldRunning = sys_TimerActive(g.tiltHoldTimer);
  v.staleExpiries = g.a.starts.stale + g.b.starts.stale;
  return v;
}

// A fresh start: the timers of the machine before are gone with it.
void sup_TestReset() {
  g = State{};
  g_entry_notice = EntryNoticeOwn;
}

SupEntryNoticeFn sup_EntryNoticeTestSet(SupEntryNoticeFn fn) { return sys_HookSet(g_entry_notice, fn, EntryNoticeOwn); }
