#include "location/report/loc_report.h"

#include <bit>
#include <cstring>
#include <ctime>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "drivers/rtc.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/gps/gps_port.h"
#include "p25/packet_data/data_bridge.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"

namespace {

// ---- Profile table (instance 1) ----------------------------------------------------

constexpr uint8_t kBridgeInstance = 1;    // the codeplug the P25 data bridge reads
constexpr uint32_t kProfileKey = 0x12D00;  // 8 bits; 0 no profile
constexpr uint32_t kFieldEmergency = 0x12D03;
constexpr uint32_t kFieldMinInterval = 0x12D04;
constexpr uint32_t kFieldAnyWithoutFix = 0x12D05;
constexpr uint32_t kFieldPeriodic = 0x12D06;
constexpr uint32_t kFieldJitter = 0x12D07;
constexpr uint32_t kFieldFirst = 0x12D08;
constexpr uint32_t kFieldEvent0 = 0x12D09;
constexpr uint32_t kFieldFixLost = 0x12D0A;
constexpr uint32_t kFieldStationary = 0x12D0B;
constexpr uint32_t kFieldAltitude = 0x12D0C;
constexpr uint32_t kFieldHeading = 0x12D0D;
constexpr uint32_t kField0E = 0x12D0E;
constexpr uint32_t kField0F = 0x12D0F;
constexpr uint32_t kField10 = 0x12D10;
constexpr uint32_t kFieldReceiverMode = 0x12D11;
constexpr uint32_t kFieldPowerDown = 0x12D12;
constexpr uint32_t kFieldSecondPeriodic = 0x12D13;
// Speed points, sorted on their key: 0x14A00 key, 0x14A01 speed, 0x14A02 distance.
constexpr uint32_t kSpeedKey = 0x14A00;
constexpr uint32_t kSpeedSpeed = 0x14A01;
constexpr uint32_t kSpeedDistance = 0x14A02;
// Non-zero: the speed points are in miles per hour and yards, else in
// kilometres per hour and metres.
constexpr uint32_t kFieldImperial = 0x1260A;

// Unit factors by their single-precision bit patterns.
const float kMphToKnots = std::bit_cast<float>(0x3F5E7536u);   // 0.8689760
const float kYardsToMetres = std::bit_cast<float>(0x3F6A161Eu);  // 0.9144
const float kKmhToKnots = std::bit_cast<float>(0x3F0A3A9Fu);   // 0.5399570
const float kMetresToMetres = std::bit_cast<float>(0x3F800000u);  // 1.0

constexpr uint32_t kMovementOptions = LOC_OPTION_NEEDS_RMC;
constexpr uint32_t kSpeedMask = LOC_TRIGGER_SPEED | LOC_TRIGGER_SPEED_REARM | LOC_TRIGGER_REFERENCE;  // 0x320

enum : uint32_t { kTimerPeriodic = 0, kTimerRetry = 1, kTimerBatch = 2, kTimerClassify = 3, kTimers = 4 };

struct BatchSlot {
  uint8_t inUse;
  LocEventBatch batch;
};

struct Engine {
  uint8_t started, active;
  const LocReportSink* sink;
  LocReportConfig config;
  uint32_t pending, inFlight, reason;
  uint64_t lastReportMs;
  GpsFix snapshot;
  uint8_t emergency, hold, bearerA, bearerB, delivered, retryToggle, secondInterval;
  uint16_t movementHandle, speedHandle;
  uint32_t movementMask;
  SwTimer* timers[kTimers];
  SwStartCount starts[kTimers];
  void (*emergencyDone)();
  PathHookDone powerDownDone;
  LocSpeedTable speedTable;
  BatchSlot batches[2];
  uint8_t newest;       // index of the batch opened or joined last
  uint64_t batchTimeMs;  // when the last batch went; 0 none
  uint8_t batchSending;
  uint32_t classifyCount;
  uint8_t hookAdded;  // the power-down hook is added once per boot
};
Engine g;

// ---- Posting from other contexts ---------------------------------------------------

struct Expiry {
  uint32_t timer;
  uint32_t count;
};

void ExpiryPosted(void* args);

void PostExpiry(uint32_t timer) {
  sys_PostValue(TASK_PERS, ExpiryPosted, Expiry{timer, sys_StartCountNow(&g.starts[timer])});
}

void PeriodicExpired() { PostExpiry(kTimerPeriodic); }
void RetryExpired() { PostExpiry(kTimerRetry); }
void BatchExpired() { PostExpiry(kTimerBatch); }
void ClassifyExpired() { PostExpiry(kTimerClassify); }
constexpr SwTimerFn kExpiryFns[kTimers] = {PeriodicExpired, RetryExpired, BatchExpired, ClassifyExpired};

void TimerEnsure(uint32_t t) { (void)sys_TimerEnsureFn(&g.timers[t], kExpiryFns[t]); }

void TimerStart(uint32_t t, uint32_t ms) {
  TimerEnsure(t);
  sys_StartCountBump(&g.starts[t]);
  sys_TimerStart(g.timers[t], ms);
}

void TimerStop(uint32_t t) {
  sys_StartCountBump(&g.starts[t]);
  sys_TimerStopIfActive(g.timers[t]);
}

void TimerDelete(uint32_t t) {
  sys_StartCountBump(&g.starts[t]);
  if (g.timers[t] != nullptr) sys_TimerDelete(&g.timers[t]);
}

bool TimerRunning(uint32_t t) { return sys_TimerActive(g.timers[t]) && sys_TimerIsRunning(g.timers[t]) != 0; }

// Starts the retry timer unless it runs.
void RetryStartUnlessRunning(uint32_t ms) {
  if (!TimerRunning(kTimerRetry)) TimerStart(kTimerRetry, ms);
}

// ---- Fix helpers ---------------------------------------------------------------------

GpsFix LatestFix() {
  GpsFix f;
  (void)gps_GetLatestFix(&f);
  return f;
}

bool Usable(const GpsFix& f) { return f.status == GPS_FIX_VALID && f.periodMark == 0; }

bool HasSend() { return g.sink != nullptr && g.sink->send != nullptr; }

// ---- Event batches -------------------------------------------------------------------

void BatchesClear() {
  std::memset(g.batches, 0, sizeof g.batches);
  g.newest = 0;
  g.batchSending = 0;
}

void BatchTimeTake(LocEventBatch* b) {
  struct tm t = {};
  bool valid = gps_UtcTimeGet(&t);
  if (!valid) valid = io_RtcGetTime(&t) != -1;
  const int32_t fields[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                             t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  std::memcpy(b->time, fields, sizeof fields);
  const int64_t s = valid ? io_RtcMakeTime(&t) : -1;
  b->seconds = s < 0 ? 0 : static_cast<uint32_t>(s);
  b->timeValid = valid ? 1 : 0;
}

void BatchJoin(LocEventBatch* b, uint8_t kind, uint8_t value) {
  // Of several entries of one kind only the first and the newest are kept.
  uint32_t same = 0;
  uint32_t second = LOC_BATCH_ENTRIES;
  for (uint32_t i = 0; i < b->count; i++) {
    if (b->entries[i].kind != kind) continue;
    if (++same == 2) second = i;
  }
  if (second != LOC_BATCH_ENTRIES) {
    std::memmove(&b->entries[second], &b->entries[second + 1], (b->count - second - 1) * sizeof(LocEventEntry));
    b->count--;
  }
  if (b->count >= LOC_BATCH_ENTRIES) return;
  b->entries[b->count++] = {kind, value};
}

void BatchStep() {
  if (!g.started || g.sink == nullptr || g.sink->sendEvents == nullptr) return;
  if (!loc_ReportIsAllowed() || g.batchSending) return;
  uint32_t open = 2;
  for (uint32_t i = 0; i < 2 && open == 2; i++)
    if (g.batches[i].inUse) open = i;
  if (open == 2) return;
  const uint64_t now = sys_NowMs();
  const uint64_t since = g.batchTimeMs == 0 ? UINT64_MAX : now - g.batchTimeMs;
  if (since < g.config.eventBatchIntervalMs) {
    TimerStart(kTimerBatch, static_cast<uint32_t>(g.config.eventBatchIntervalMs - since));
    return;
  }
  g.batchSending = 1;
  g.sink->sendEvents(&g.batches[open].batch);
  g.batchSending = 0;
  g.batches[open].inUse = 0;
  g.batchTimeMs = now;
}

void StatusEventHandle(StatusChange c) {
  if (!g.started || g.sink == nullptr || g.sink->sendEvents == nullptr) return;
  if (c.event < 1 || c.event > LOC_EVENT_KINDS) return;
  const uint8_t kind = static_cast<uint8_t>(c.event - 1);
  const uint8_t value = c.flag != 0 ? g.config.eventValueSet[kind] : g.config.eventValueClear[kind];
  if ((g.config.eventKindMask & (1u << kind)) != 0) {
    uint32_t slot = 2;
    for (uint32_t i = 0; i < 2 && slot == 2; i++)
      if (!g.batches[i].inUse) slot = i;
    if (slot == 2) {
      BatchJoin(&g.batches[1].batch, kind, value);
      g.newest = 1;
    } else {
      BatchSlot& s = g.batches[slot];
      std::memset(&s, 0, sizeof s);
      s.inUse = 1;
      (void)gps_GetLatestFix(&s.batch.fix);
      BatchTimeTake(&s.batch);
      s.batch.value = c.value;
      BatchJoin(&s.batch, kind, value);
      g.newest = static_cast<uint8_t>(slot);
    }
  } else if (g.batches[g.newest].inUse) {
    BatchJoin(&g.batches[g.newest].batch, kind, value);
  } else {
    return;
  }
  BatchStep();
}

// ---- Classify ------------------------------------------------------------------------

void ClassifyAsk() {
  if (g.sink == nullptr || g.sink->classify == nullptr || g.classifyCount == 0) return;
  const GpsFix f = LatestFix();
  const uint32_t r = g.sink->classify(&f);
  if ((r <= 2 || r == 4) && g.classifyCount > 0) g.classifyCount--;
  if (g.classifyCount != 0) TimerStart(kTimerClassify, LOC_CLASSIFY_MS);
}

void ClassifyStop() {
  TimerDelete(kTimerClassify);
  g.classifyCount = 0;
}

// ---- Evaluation ----------------------------------------------------------------------

void SendReportSent(uint32_t bits) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(12));
  m->size = 12;
  m->id = MSG_LOC_REPORT_SENT;
  m->kind = MSG_KIND_HEAP_BUILT;
  sys_PutBe32(reinterpret_cast<uint8_t*>(m + 1), bits);
  sys_SendMessage(TASK_PERS, MSG_LOC_REPORT_SENT, m);  // frees m
}

void EvaluateThenBatches() {
  loc_ReportEvaluateIfReady();
  BatchStep();
}

void Unsubscribe(uint16_t* handle) {
  if (*handle != 0) (void)location_client_unregister(*handle);
  *handle = 0;
}

bool SubscriptionOk(bool ok, uint32_t step, uint16_t id) {
  if (!ok) log_Error(LOC_LOG_SUBSCRIPTION, HAL_HERE(), step, id);
  return ok;
}

uint32_t ReadField(uint32_t id, uint16_t row) { return db_ReadField(nullptr, id, row, 0, 32, 0, 0); }
uint8_t ReadFlag(uint32_t id, uint16_t row) { return ReadField(id, row) != 0 ? 1 : 0; }

void ExpiryHandle(Expiry e) {
  if (!sys_StartCountCurrent(&g.starts[e.timer], e.count)) {
    log_Error(LOC_LOG_STALE_EXPIRY, HAL_HERE(), e.timer, g.starts[e.timer].stale);
    return;
  }
  if (!g.started) return;
  switch (e.timer) {
    case kTimerPeriodic:
      if (g.config.periodicSeconds != 0 || g.secondInterval) {
        g.pending |= LOC_REPORT_PERIODIC;
        loc_ReportEvaluateIfReady();
      } else {
        loc_MovementRearm();
      }
      break;
    case kTimerRetry:
      loc_ReportEvaluateIfReady();
      break;
    case kTimerBatch:
      BatchStep();
      break;
    default:
      ClassifyAsk();
      break;
  }
}

void ExpiryPosted(void* args) { ExpiryHandle(sys_ValueOf<Expiry>(args)); }

void PeriodicNow() {
  sys_PostValue(TASK_PERS, ExpiryPosted, Expiry{kTimerPeriodic, sys_StartCountNow(&g.starts[kTimerPeriodic])});
}

// Runs the shutdown when the power-down waits for it and 0x800 can no longer
// go out: neither in flight nor pending behind a report in flight.
void ShutdownUnlessPowerDownReportGoes() {
  if (g.powerDownDone == nullptr) return;
  const bool inFlight = (g.inFlight & LOC_REPORT_POWER_DOWN) != 0;
  const bool behind = g.inFlight != 0 && (g.pending & LOC_REPORT_POWER_DOWN) != 0;
  if (!inFlight && !behind) loc_ReportShutdown();
}

void PowerDownHandle(PathHookDone done) {
  // A stopped engine has nothing to send and no shutdown to run: the hook
  // completes at once rather than at the power-down's time bound.
  if (!g.started) {
    if (done != nullptr) done();
    return;
  }
  g.powerDownDone = done;
  if (g.sink == nullptr || !g.config.powerDownEnabled) {
    loc_ReportShutdown();
    return;
  }
  path_RemoveEventListener(loc_OnSystemEvent);
  g.pending |= LOC_REPORT_POWER_DOWN;
  loc_ReportEvaluateIfReady();
  ShutdownUnlessPowerDownReportGoes();
}

}  // namespace

// ---- Start, configuration, profile ---------------------------------------------------

void loc_ReportInit() {
  if (g.started) return;
  const uint8_t emergency = g.emergency;
  // Timers of an earlier start were deleted by its shutdown; their start
  // counts go on, so an expiry still queued from then stays stale.
  SwStartCount starts[kTimers];
  std::memcpy(starts, g.starts, sizeof starts);
  SwTimer* timers[kTimers];
  std::memcpy(timers, g.timers, sizeof timers);
  void (*emergencyDone)() = g.emergencyDone;
  const uint8_t hookAdded = g.hookAdded;
  g = {};
  std::memcpy(g.starts, starts, sizeof starts);
  std::memcpy(g.timers, timers, sizeof timers);
  g.emergency = emergency;
  g.emergencyDone = emergencyDone;
  g.started = 1;
  g.reason = LOC_REASON_NONE;
  if (!hookAdded) path_AddShutdownHook(loc_OnPowerDown);
  g.hookAdded = 1;
  if (path_AddEventListener(loc_OnSystemEvent) == 0) log_Error(LOC_LOG_EVENT_LISTENER, HAL_HERE(), 0, 0);
  // The P25 data bridge's delivery mode, SAP and destination: read from the
  // codeplug on the CP task (a start without an open codeplug keeps the
  // bridge's defaults, which equal the factory rows).
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (db_IsInstanceOpen(kBridgeInstance)) pd_BridgeConfigure();
  });
}

bool loc_ReportConfigure(const LocReportConfig* cfg) {
  if (!g.started) return path_IsShuttingDown() != 0;
  if (cfg == nullptr) {
    std::memset(&g.config, 0, sizeof g.config);
    g.pending = 0;
    g.inFlight = 0;
    g.movementMask = 0;
    g.lastReportMs = 0;
    BatchesClear();
    Unsubscribe(&g.movementHandle);
    Unsubscribe(&g.speedHandle);
    TimerDelete(kTimerPeriodic);
    TimerDelete(kTimerRetry);
    g.reason = LOC_REASON_NONE;
    g.active = 0;
    pers_StatusListenerRemove(loc_OnStatusEvent);
    TimerEnsure(kTimerRetry);
    return true;
  }
  g.config = *cfg;
  LocReportConfig& c = g.config;
  // The receiver takes constellation 1 or 2 only; another value (a
  // programming client may write any) leaves it as it is.
  const uint32_t constellation = c.receiverMode + 1;
  if (constellation == GPS_CONSTELLATION_GPS || constellation == GPS_CONSTELLATION_GLONASS) {
    gps_ConstellationSet(constellation);
  } else {
    log_Error(LOC_LOG_RECEIVER_MODE, HAL_HERE(), c.receiverMode, 0);
  }
  g.movementMask = LOC_TRIGGER_AVAILABILITY;
  if (c.stationarySeconds != 0) g.movementMask |= LOC_TRIGGER_STATIONARY;
  if (c.altitudeThreshold != 0) g.movementMask |= LOC_TRIGGER_ALTITUDE | LOC_TRIGGER_REFERENCE;
  if (c.headingThreshold != 0) g.movementMask |= LOC_TRIGGER_COURSE | LOC_TRIGGER_REFERENCE;

  loc_SpeedTableBuild(&g.speedTable, c.speedPoints);
  if (loc_SpeedTableDistance(&g.speedTable, 0) != 0) {
    if (g.speedHandle == 0) {
      g.speedHandle = location_client_register(loc_SpeedFixListener, kSpeedMask, kMovementOptions);
      if (!SubscriptionOk(g.speedHandle != 0, 1, 0)) return false;
    } else if (!SubscriptionOk(location_client_set_triggers(g.speedHandle, kSpeedMask), 2, g.speedHandle)) {
      return false;
    }
    if (!SubscriptionOk(location_client_set_speed_threshold(g.speedHandle, 1), 3, g.speedHandle)) return false;
    if (!SubscriptionOk(location_client_set_interval(g.speedHandle, LOC_SPEED_INTERVAL_MS, LOC_TRIGGER_SPEED), 4,
                        g.speedHandle))
      return false;
  } else {
    Unsubscribe(&g.speedHandle);
  }

  if (g.movementHandle == 0) {
    g.movementHandle = location_client_register(loc_MovementFixListener, g.movementMask, kMovementOptions);
    if (!SubscriptionOk(g.movementHandle != 0, 5, 0)) return false;
  } else if (!SubscriptionOk(location_client_set_triggers(g.movementHandle, g.movementMask), 6, g.movementHandle)) {
    return false;
  }
  const uint16_t h = g.movementHandle;
  if (!SubscriptionOk(location_client_set_still_time(h, c.stationarySeconds & 0xFFFF), 7, h)) return false;
  if (!SubscriptionOk(location_client_set_altitude_threshold(h, c.altitudeThreshold), 8, h)) return false;
  if (!SubscriptionOk(location_client_set_course_threshold(h, c.headingThreshold), 9, h)) return false;

  if (c.periodicSeconds != 0 || c.secondPeriodicSeconds != 0) {
    const bool low1 = c.periodicSeconds != 0 && c.periodicSeconds < LOC_PERIODIC_MIN_SECONDS;
    const bool low2 = c.secondPeriodicSeconds != 0 && c.secondPeriodicSeconds < LOC_PERIODIC_MIN_SECONDS;
    if (low1 || low2) log_Error(LOC_LOG_PERIODIC_RAISED, HAL_HERE(), c.periodicSeconds, c.secondPeriodicSeconds);
    if (low1) c.periodicSeconds = LOC_PERIODIC_MIN_SECONDS;
    if (low2) c.secondPeriodicSeconds = LOC_PERIODIC_MIN_SECONDS;
    TimerEnsure(kTimerPeriodic);
    loc_MovementRearm();
  } else {
    TimerDelete(kTimerPeriodic);
  }

  if (c.eventKindMask != 0) {
    if (pers_StatusListenerAdd(loc_OnStatusEvent) == 0) {
      log_Error(LOC_LOG_STATUS_LISTENER, HAL_HERE(), c.eventKindMask, 0);
      c.eventKindMask = 0;
    } else {
      TimerEnsure(kTimerBatch);
    }
  }
  g.reason = LOC_REASON_NONE;
  g.active = 1;
  TimerEnsure(kTimerRetry);
  return true;
}

bool loc_ReportProfileLoad(LocReportConfig* out, uint8_t key, bool readMain, bool readOptional) {
  if (key == 0 || !db_IsInstanceOpen(1)) return false;
  const uint16_t rows = db_GetRecordCount(nullptr, kProfileKey);
  uint16_t row = 0;
  while (row < rows && ReadField(kProfileKey, row) != key) row++;
  if (row >= rows) return false;
  bool result = true;
  if (readMain) {
    out->anyWithoutFix = ReadFlag(kFieldAnyWithoutFix, row);
    out->fixLostEnabled = ReadFlag(kFieldFixLost, row);
    out->stationarySeconds = ReadField(kFieldStationary, row);
    out->periodicSeconds = ReadField(kFieldPeriodic, row);
    out->secondPeriodicSeconds = ReadField(kFieldSecondPeriodic, row);
    out->periodicJitter = ReadFlag(kFieldJitter, row);
    out->minIntervalSeconds = ReadField(kFieldMinInterval, row);
    out->altitudeThreshold = static_cast<uint16_t>(ReadField(kFieldAltitude, row));
    out->headingThreshold = static_cast<uint16_t>(ReadField(kFieldHeading, row));
    out->emergencyEnabled = ReadFlag(kFieldEmergency, row);
    out->option12D0E = static_cast<uint8_t>(ReadField(kField0E, row));
    out->option12D0F = static_cast<uint8_t>(ReadField(kField0F, row));
    out->receiverMode = ReadField(kFieldReceiverMode, row);
    const bool imperial = ReadField(kFieldImperial, 0) != 0;
    const float s = imperial ? kMphToKnots : kKmhToKnots;
    const float d = imperial ? kYardsToMetres : kMetresToMetres;
    uint16_t first = 0;
    uint16_t last = db_GetRecordCount(nullptr, kSpeedKey);
    if (db_FindRecordsByValue(nullptr, kSpeedKey, key, &first, &last)) {
      for (uint32_t i = 0; i < LOC_SPEED_POINTS && first + i < last; i++) {
        const auto r = static_cast<uint16_t>(first + i);
        const float speed = static_cast<float>(ReadField(kSpeedSpeed, r) & 0xFFFF) * s;
        const float distance = static_cast<float>(ReadField(kSpeedDistance, r) & 0xFFFF) * d;
        out->speedPoints[i] = {static_cast<uint32_t>(speed), static_cast<uint32_t>(distance)};
      }
    }
    if (readOptional) {
      out->firstEnabled = ReadFlag(kFieldFirst, row);
      out->powerDownEnabled = ReadFlag(kFieldPowerDown, row);
      out->event0Enabled = ReadFlag(kFieldEvent0, row);
    }
  } else {
    result = readOptional && out->immediateWithoutFix != 0;
    if (result) {
      out->firstEnabled = ReadFlag(kFieldFirst, row);
      out->powerDownEnabled = ReadFlag(kFieldPowerDown, row);
      out->event0Enabled = ReadFlag(kFieldEvent0, row);
    }
  }
  out->option12D10 = static_cast<uint8_t>(ReadField(kField10, row));
  return result;
}

// ---- Evaluation and timers -----------------------------------------------------------

void loc_ReportEvaluateIfReady() {
  if (g.started && HasSend()) loc_ReportEvaluate();
}

void loc_ReportEvaluate() {
  if (!HasSend()) return;
  const GpsFix fix = LatestFix();
  const bool usable = Usable(fix);
  const LocReportConfig& c = g.config;
  if (!c.event0Enabled) g.pending &= ~LOC_REPORT_EVENT0;
  if (!c.firstEnabled) g.pending &= ~LOC_REPORT_FIRST;
  if (!c.powerDownEnabled) g.pending &= ~LOC_REPORT_POWER_DOWN;
  if (!c.emergencyEnabled) g.pending &= ~LOC_REPORT_EMERGENCY;
  if (!c.fixLostEnabled || usable) g.pending &= ~LOC_REPORT_FIX_LOST;
  if (c.periodicSeconds == 0 && c.secondPeriodicSeconds == 0) g.pending &= ~LOC_REPORT_PERIODIC;
  if (c.stationarySeconds == 0) g.pending &= ~LOC_REPORT_STATIONARY;
  if (loc_SpeedTableDistance(&g.speedTable, 0) == 0) g.pending &= ~LOC_REPORT_DISTANCE;

  bool sendable = false;
  if (g.pending != 0) {
    const bool immediate = (g.pending & (LOC_REPORT_FIRST | LOC_REPORT_EVENT0 | LOC_REPORT_POWER_DOWN)) != 0;
    const bool mayGoWithoutFix = immediate ? (c.immediateWithoutFix || c.anyWithoutFix) : c.anyWithoutFix != 0;
    if (mayGoWithoutFix) {
      sendable = true;
    } else if (usable) {
      sendable = g.pending != LOC_REPORT_FIX_LOST;
    } else {
      sendable = (g.pending & (LOC_REPORT_EMERGENCY | LOC_REPORT_FIX_LOST)) != 0;
    }
  }
  const bool allowed = loc_ReportIsAllowed();
  if (allowed && sendable) {
    const uint64_t now = sys_NowMs();
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(g.lastReportMs);
    const uint64_t minMs = static_cast<uint64_t>(c.minIntervalSeconds) * 1000u;
    if (c.minIntervalSeconds != 0 && g.lastReportMs != 0 && since < minMs &&
        (g.pending & LOC_REPORT_IMMEDIATE) == 0) {
      TimerStart(kTimerRetry, static_cast<uint32_t>(minMs - since));
    } else if (g.inFlight == 0) {
      SendReportSent(g.pending);
      g.inFlight = g.pending;
      g.pending = 0;
      g.lastReportMs = now;
      loc_MovementRearm();
      const LocReportTriggers t = {g.inFlight, g.reason};
      g.sink->send(&t, (g.inFlight & LOC_REPORT_EMERGENCY) != 0 ? &g.snapshot : &fix);
    }
  } else if (g.emergency && (g.pending & LOC_REPORT_EMERGENCY) != 0 && g.emergencyDone != nullptr) {
    g.emergencyDone();
  }
  if ((g.pending & LOC_REPORT_PERIODIC) != 0) loc_PeriodicTimerRestart();
}

void loc_PeriodicTimerRestart() {
  if (g.timers[kTimerPeriodic] == nullptr) return;
  TimerStop(kTimerPeriodic);
  const LocReportConfig& c = g.config;
  uint32_t interval = c.periodicSeconds;
  if (g.secondInterval && c.secondPeriodicSeconds != 0 && (interval == 0 || c.secondPeriodicSeconds < interval))
    interval = c.secondPeriodicSeconds;
  if (c.periodicSeconds == 0) interval = c.secondPeriodicSeconds;
  int64_t period = static_cast<int64_t>(interval) * 1000;
  if (c.periodicJitter) period += static_cast<int64_t>(sys_Random(1000)) - 500;
  TimerStart(kTimerPeriodic, period < 0 ? 0 : static_cast<uint32_t>(period));
}

void loc_MovementRearm() {
  if (g.started && g.movementHandle != 0) {
    (void)SubscriptionOk(location_client_set_triggers(g.movementHandle, g.movementMask | LOC_TRIGGER_REFERENCE), 10,
                         g.movementHandle);
  }
  loc_PeriodicTimerRestart();
}

// ---- Trigger sources -------------------------------------------------------------------

void loc_SystemEventHandle(uint32_t code) {
  if (code == 10) {
    if (!g.secondInterval) {
      g.secondInterval = 1;
      if (g.sink != nullptr) {
        g.inFlight &= ~LOC_REPORT_PERIODIC;
        PeriodicNow();
      }
    }
  } else if (code == 11) {
    if (g.secondInterval) {
      g.secondInterval = 0;
      if (g.sink != nullptr) {
        g.inFlight &= ~LOC_REPORT_PERIODIC;
        loc_MovementRearm();
      }
    }
  }
  if (!g.started || code > 22) return;
  switch (code) {
    case 0:
      if (g.config.event0Enabled) g.pending |= LOC_REPORT_EVENT0;
      if (g.config.firstEnabled && !g.delivered) g.pending |= LOC_REPORT_FIRST;
      EvaluateThenBatches();
      break;
    case 2:
      g.bearerA = 1;
      EvaluateThenBatches();
      break;
    case 3:
      g.bearerA = 0;
      break;
    case 4:
      g.bearerB = 1;
      EvaluateThenBatches();
      break;
    case 5:
      g.bearerB = 0;
      break;
    case 6:
      g.emergency = 1;
      g.pending |= LOC_REPORT_EMERGENCY;
      g.snapshot = LatestFix();
      EvaluateThenBatches();
      break;
    case 7:
      g.hold = 1;
      g.snapshot = LatestFix();
      break;
    case 8:
    case 9:
      if (g.hold) {
        if (g.config.emergencyEnabled && !g.emergency) g.pending |= LOC_REPORT_EMERGENCY;
        g.hold = 0;
        g.emergency = 0;
        EvaluateThenBatches();
      }
      break;
    case 12:
      if (g.reason == LOC_REASON_NONE) g.reason = 0;
      break;
    case 13:
    case 14:
    case 15:
      g.reason = code - 12;
      break;
    case 16:
    case 22:
      g.reason = 7;
      break;
    case 17:
      g.reason = 4;
      break;
    case 18:
    case 19:
      g.reason = 5;
      break;
    case 20:
    case 21:
      g.reason = 6;
      break;
    default:  // 1, 10, 11
      break;
  }
}

void loc_MovementFixHandle(const LocationReportFix* r) {
  if (!g.started || (r->reasons & ~LOC_TRIGGER_REFERENCE) == 0) return;
  if ((r->reasons & LOC_TRIGGER_AVAILABILITY) != 0 && g.config.fixLostEnabled && !Usable(r->fix))
    g.pending |= LOC_REPORT_FIX_LOST;
  if ((r->reasons & LOC_TRIGGER_STATIONARY) != 0) g.pending |= LOC_REPORT_STATIONARY;
  if ((r->reasons & LOC_TRIGGER_ALTITUDE) != 0) g.pending |= LOC_REPORT_ALTITUDE;
  if ((r->reasons & LOC_TRIGGER_COURSE) != 0) g.pending |= LOC_REPORT_HEADING;
  if ((r->reasons & LOC_TRIGGER_DISTANCE) != 0) g.pending |= LOC_REPORT_DISTANCE;
  loc_ReportEvaluateIfReady();
}

void loc_SpeedFixHandle(const LocationReportFix* r) {
  if (!g.started) return;
  const auto speed = static_cast<uint32_t>(static_cast<int32_t>(r->fix.speedKnots));
  const uint32_t d = loc_SpeedTableDistance(&g.speedTable, speed);
  if (d == 0) {
    log_Error(LOC_LOG_ZERO_DISTANCE, HAL_HERE(), speed, 0);
    return;
  }
  if ((g.movementMask & LOC_TRIGGER_DISTANCE) == 0) {
    g.movementMask |= LOC_TRIGGER_DISTANCE | LOC_TRIGGER_DISTANCE_REARM;
    (void)SubscriptionOk(location_client_set_triggers(g.movementHandle, g.movementMask | LOC_TRIGGER_REFERENCE), 11,
                         g.movementHandle);
  }
  (void)SubscriptionOk(location_client_set_distance(g.movementHandle, d), 12, g.movementHandle);
}

void loc_ReportResultHandle(uint32_t code) {
  if (!g.started) return;
  const bool carriedPowerDown = (g.inFlight & LOC_REPORT_POWER_DOWN) != 0;
  if (g.emergency && (g.inFlight & LOC_REPORT_EMERGENCY) != 0) {
    g.inFlight &= ~LOC_REPORT_EMERGENCY;
    if (g.emergencyDone != nullptr) g.emergencyDone();
  }
  switch (code) {
    case LOC_RESULT_DELIVERED:
      g.retryToggle = 0;
      g.delivered = 1;
      if ((g.inFlight & LOC_REPORT_EVENT0) != 0) g.reason = 0;
      g.inFlight = 0;
      if (g.pending != 0) loc_ReportEvaluateIfReady();
      break;
    case LOC_RESULT_NONE:
      break;
    case LOC_RESULT_BUSY:
      g.pending |= g.inFlight;
      g.inFlight = 0;
      RetryStartUnlessRunning(LOC_RETRY_MS);
      break;
    case LOC_RESULT_BUSY_SLOW:
      g.pending |= g.inFlight;
      g.inFlight = 0;
      if (g.retryToggle) {
        g.retryToggle = 0;
      } else {
        g.retryToggle = 1;
        RetryStartUnlessRunning(LOC_SLOW_RETRY_MS);
      }
      break;
    default: {  // 2 and 5 and above: failed
      const bool r1 = !g.emergency && (g.inFlight & LOC_REPORT_EMERGENCY) != 0;
      const bool r2 = (g.inFlight & LOC_REPORT_FIRST) != 0 && !g.retryToggle;
      g.inFlight = 0;
      if (g.pending != 0) {
        if (r1) g.pending |= LOC_REPORT_EMERGENCY;
        loc_ReportEvaluateIfReady();
      } else if (r1) {
        g.pending = LOC_REPORT_EMERGENCY;
        RetryStartUnlessRunning(LOC_RETRY_MS);
      } else if (r2) {
        g.pending = LOC_REPORT_FIRST;
        g.retryToggle = 1;
        RetryStartUnlessRunning(LOC_RETRY_MS);
      }
      break;
    }
  }
  // The power-down waits for this report's result (the hook's bound would
  // otherwise skip the persistent commit and the flash flush).
  if (carriedPowerDown && g.powerDownDone != nullptr) loc_ReportShutdown();
}

// ---- Sinks, power-down, requests -------------------------------------------------------

bool loc_ReportSinkSet(const LocReportSink* sink) {
  if (!g.started) return false;
  if (sink == g.sink) return true;
  if (g.sink != nullptr) return false;
  g.sink = sink;
  if (sink->sendEvents == nullptr) BatchesClear();
  if (sink->classify != nullptr) {
    TimerEnsure(kTimerClassify);
    g.classifyCount = 0;
  }
  sys_PostCallNoArgs(TASK_PERS, [](void*) { loc_ReportEvaluateIfReady(); });
  return true;
}

void loc_ReportSinkClear() {
  if (!g.started) return;
  g.sink = nullptr;
  g.pending |= g.inFlight;
  g.inFlight = 0;
  g.lastReportMs = 0;
  g.batchTimeMs = 0;
  BatchesClear();
  ClassifyStop();
  if (g.powerDownDone != nullptr) loc_ReportShutdown();
}

void loc_ReportShutdown() {
  if (!g.started) return;
  std::memset(&g.config, 0, sizeof g.config);
  g.sink = nullptr;
  g.delivered = 0;
  g.pending = 0;
  g.movementMask = 0;
  g.inFlight = 0;
  g.bearerA = 0;
  g.bearerB = 0;
  g.hold = 0;
  g.lastReportMs = 0;
  BatchesClear();
  g.reason = LOC_REASON_NONE;
  Unsubscribe(&g.movementHandle);
  Unsubscribe(&g.speedHandle);
  TimerDelete(kTimerPeriodic);
  TimerDelete(kTimerRetry);
  ClassifyStop();
  pers_StatusListenerRemove(loc_OnStatusEvent);
  g.started = 0;
  g.active = 0;
  const PathHookDone done = g.powerDownDone;
  g.powerDownDone = nullptr;
  if (done != nullptr) done();
}

bool loc_ReportIsAllowed() { return g.sink != nullptr && (g.bearerA || g.bearerB) && !g.hold; }
uint8_t loc_IsReporting() { return g.active; }

void loc_EmergencyDoneCallbackSet(void (*fn)()) {
  g.emergencyDone = fn;
  if (HasSend() && g.started && g.active) return;  // called when the emergency report has gone
  if (fn != nullptr) fn();
}

void loc_ClassifyRequest() {
  if (!g.started || g.sink == nullptr || g.sink->classify == nullptr) return;
  if (g.classifyCount++ == 0) ClassifyAsk();
}

// ---- Call-backs from other contexts ------------------------------------------------------

void loc_ReportResult(uint32_t code) {
  sys_PostValue(TASK_PERS, [](void* a) { loc_ReportResultHandle(sys_ValueOf<uint32_t>(a)); }, code);
}

void loc_RequestReport(uint32_t triggers) {
  sys_PostValue(TASK_PERS,
                [](void* a) {
                  if (!g.started) return;
                  g.pending |= sys_ValueOf<uint32_t>(a);
                  loc_ReportEvaluateIfReady();
                },
                triggers);
}

void loc_OnPowerDown(PathHookDone done) {
  sys_PostValue(TASK_PERS, [](void* a) { PowerDownHandle(sys_ValueOf<PathHookDone>(a)); }, done);
}

void loc_OnSystemEvent(uint32_t code) {
  sys_PostValue(TASK_PERS, [](void* a) { loc_SystemEventHandle(sys_ValueOf<uint32_t>(a)); }, code);
}

void loc_OnStatusEvent(const StatusChange* change) {
  sys_PostValue(TASK_PERS, [](void* a) { StatusEventHandle(sys_ValueOf<StatusChange>(a)); }, *change);
}

void loc_MovementFixListener(const LocationReportFix* report) {
  sys_PostValue(TASK_PERS,
                [](void* a) {
                  const auto r = sys_ValueOf<LocationReportFix>(a);
                  loc_MovementFixHandle(&r);
                },
                *report);
}

void loc_SpeedFixListener(const LocationReportFix* report) {
  sys_PostValue(TASK_PERS,
                [](void* a) {
                  const auto r = sys_ValueOf<LocationReportFix>(a);
                  loc_SpeedFixHandle(&r);
                },
                *report);
}

// ---- Test support ----------------------------------------------------------------------

LocReportView loc_ReportTestView() {
  LocReportView v = {};
  v.started = g.started, v.active = g.active, v.emergency = g.emergency, v.hold = g.hold;
  v.bearerA = g.bearerA, v.bearerB = g.bearerB, v.delivered = g.delivered, v.retryToggle = g.retryToggle;
  v.secondInterval = g.secondInterval;
  v.sink = g.sink;
  v.pending = g.pending, v.inFlight = g.inFlight, v.reason = g.reason;
  v.lastReportMs = g.lastReportMs;
  v.movementHandle = g.movementHandle, v.speedHandle = g.speedHandle, v.movementMask = g.movementMask;
  v.config = g.config;
  v.speedTable = g.speedTable;
  v.periodicRunning = TimerRunning(kTimerPeriodic);
  v.retryRunning = TimerRunning(kTimerRetry);
  v.retryRemainingMs = v.retryRunning ? sys_TimerRemainingMs(g.timers[kTimerRetry]) : 0;
  for (const SwStartCount& s : g.starts) v.staleExpiries += s.stale;
  for (uint32_t i = 0; i < 2; i++) {
    if (g.batches[i].inUse) v.batchesInUse |= static_cast<uint8_t>(1u << i);
    v.batches[i] = g.batches[i].batch;
  }
  v.classifyCount = g.classifyCount;
  return v;
}

void loc_ReportTestReset() { g = {}; }
