// The location report engine: decides when the radio sends a location
// report and hands each report to the one report sink installed.
//
// Trigger sources (each a LocReportTrigger bit in the pending set): the
// radio event broadcast (events 0..22), two fix subscriptions (movement:
// availability, standstill, altitude, course, distance; speed: the distance
// threshold follows the speed through the speed table), the periodic timer,
// the power-down hook, and loc_RequestReport. Every source ends in one
// evaluation (loc_ReportEvaluate), which drops the bits the configuration
// disables, checks a fix is usable or not needed, that a bearer is up and no
// hold stands, keeps the minimum time between reports for all but the
// immediate bits (0x1, 0x2, 0x4, 0x800), and hands the pending bits to the
// sink as one report: inFlight holds them until the sink reports its result
// (loc_ReportResult: 0 delivered, 2 or 5+ failed, 3 busy, 4 busy with a slow
// retry; 1 does nothing). A report of 0x1 carries the position snapshot
// taken when the emergency or the hold began; others the latest fix.
//
// Every report handed over also goes to the PERS task as MSG_LOC_REPORT_SENT
// (0x2C4E), built in a heap block in the word form (core/msg_forms.h):
//   offset size field
//   0      8    head (the host's record)
//   8      4    trigger bits, big-endian
// Example: a periodic report gives body bytes 00 00 00 10.
//
// Tasks: all state belongs to the PERS task. The subscription call-backs,
// the power-down hook, the event broadcast listener, the status listener,
// the timers, loc_ReportResult and loc_RequestReport run in other contexts
// and only post deferred calls (a fix record by value) to the PERS task.
// Timer expiries carry their timer's start count; a stale one is dropped and
// counted.
//
// Ownership: loc_ReportConfigure copies the configuration; a sink table and
// the completion functions are kept by pointer and must stay (constant
// tables, plain functions). A sink's send gets the triggers and a fix valid
// during the call only; an event batch handed to sendEvents likewise (the
// record is free again when sendEvents returns).
//
// Power-down: with a sink installed and powerDownEnabled the hook reports
// 0x800 and completes when that report's result arrives (or the sink is
// cleared); when the report cannot go at all the hook completes at once.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/power_down.h"
#include "drivers/upcalls.h"  // GpsFix
#include "location/gps/location_client.h"
#include "location/report/loc_speed_table.h"
#include "pers/status/status_listeners.h"

constexpr uint16_t MSG_LOC_REPORT_SENT = 0x2C4E;
constexpr uint32_t LOC_REASON_NONE = 8;
constexpr uint32_t LOC_EVENT_KINDS = 8;      // status event kinds 1..8 of the event batches
constexpr uint32_t LOC_BATCH_ENTRIES = 16;
constexpr uint32_t LOC_RETRY_MS = 2000;
constexpr uint32_t LOC_SLOW_RETRY_MS = 15000;
constexpr uint32_t LOC_CLASSIFY_MS = 2000;
constexpr uint32_t LOC_SPEED_INTERVAL_MS = 5000;
constexpr uint32_t LOC_PERIODIC_MIN_SECONDS = 5;  // 1..4 s are raised to this

enum LocReportTrigger : uint32_t {
  LOC_REPORT_EMERGENCY = 0x1,
  LOC_REPORT_FIRST = 0x2,
  LOC_REPORT_EVENT0 = 0x4,
  LOC_REPORT_FIX_LOST = 0x8,
  LOC_REPORT_PERIODIC = 0x10,
  LOC_REPORT_STATIONARY = 0x20,
  LOC_REPORT_DISTANCE = 0x40,
  LOC_REPORT_HEADING = 0x100,
  LOC_REPORT_ALTITUDE = 0x200,
  LOC_REPORT_REQUEST = 0x400,
  LOC_REPORT_POWER_DOWN = 0x800,
  LOC_REPORT_REQUEST_B = 0x1000,
  LOC_REPORT_REQUEST_C = 0x2000,
};
// Not held back by the minimum time between reports.
constexpr uint32_t LOC_REPORT_IMMEDIATE = 0x807;

enum LocReportResultCode : uint32_t {
  LOC_RESULT_DELIVERED = 0,
  LOC_RESULT_NONE = 1,
  LOC_RESULT_FAILED = 2,
  LOC_RESULT_BUSY = 3,
  LOC_RESULT_BUSY_SLOW = 4,
};

// Fields in this order; the profile table fields they come from are in
// loc_ReportProfileLoad. Booleans are 0 or 1.
struct LocReportConfig {
  uint8_t emergencyEnabled;     // 0x1
  uint8_t firstEnabled;         // 0x2
  uint8_t powerDownEnabled;     // 0x800
  uint8_t event0Enabled;        // 0x4
  uint8_t immediateWithoutFix;  // 0x2, 0x4, 0x800 may go without a usable fix (set by the caller)
  uint8_t option12D10;          // carried
  uint8_t fixLostEnabled;       // 0x8
  uint8_t anyWithoutFix;        // every report may go without a usable fix
  uint32_t periodicSeconds;     // 0 none
  uint32_t secondPeriodicSeconds;  // used while system event 10 holds; 0 none
  uint8_t periodicJitter;       // -500..+499 ms on each period
  uint32_t minIntervalSeconds;  // between two reports; 0 none
  uint32_t stationarySeconds;   // 0x20; the low 16 bits go to the subscription; 0 off
  LocSpeedPoint speedPoints[LOC_SPEED_POINTS];  // 0x40
  uint16_t altitudeThreshold;   // metres, 0x200; 0 off
  uint16_t headingThreshold;    // degrees, 0x100; 0 off
  uint16_t eventKindMask;       // bit k-1: status event kind k opens a batch (set by the caller)
  uint32_t eventBatchIntervalMs;  // between two batches (set by the caller)
  uint8_t eventValueSet[LOC_EVENT_KINDS];    // entry value when the event's flag is set
  uint8_t eventValueClear[LOC_EVENT_KINDS];  // entry value when it is clear
  uint8_t option12D0E;          // carried
  uint8_t option12D0F;          // carried
  uint32_t receiverMode;        // + 1 is the receiver's constellation (1 or 2)
};

struct LocReportTriggers {
  uint32_t triggers;  // LocReportTrigger bits
  uint32_t reason;    // 0..8, LOC_REASON_NONE none
};

// A batch of status events behind one position.
struct LocEventEntry {
  uint8_t kind;  // status event kind - 1
  uint8_t value;
};
struct LocEventBatch {
  GpsFix fix;
  int32_t time[9];  // broken-down UTC time, the C library's tm field order
  uint32_t seconds;  // since 1970
  uint8_t timeValid;
  uint16_t value;  // of the opening event
  LocEventEntry entries[LOC_BATCH_ENTRIES];
  uint8_t count;
};

// A sink: send is required; sendEvents and classify may be null.
struct LocReportSink {
  void (*send)(const LocReportTriggers* triggers, const GpsFix* fix);
  void (*sendEvents)(const LocEventBatch* batch);
  uint32_t (*classify)(const GpsFix* fix);
};

enum : uint32_t {
  LOC_LOG_PERIODIC_RAISED = 9381,     // a periodic interval of 1..4 s raised to 5 (periodic, second)
  LOC_LOG_SUBSCRIPTION = 9382,        // a fix subscription call failed (step, id)
  LOC_LOG_RECEIVER_MODE = 9383,       // a receiver mode giving no constellation 1 or 2 (mode, 0)
  LOC_LOG_STATUS_LISTENER = 9384,     // the status listener not added (mask, 0)
  LOC_LOG_EVENT_LISTENER = 9385,      // the event broadcast listener not added
  LOC_LOG_ZERO_DISTANCE = 9386,       // the speed table gave 0 m at a speed event (speed, 0)
  LOC_LOG_STALE_EXPIRY = 9387,        // a stale timer expiry dropped (timer, stale count)
};

// PERS task start: once, while not started. It also has the CP task
// configure the packet data bridge from the codeplug (pd_BridgeConfigure),
// when the codeplug is open.
void loc_ReportInit();
// null stops (the engine stays started). Not started: whether the power-down
// sequence has begun.
bool loc_ReportConfigure(const LocReportConfig* cfg);
// Reads profile key's row of the profile table (instance 1) into out.
bool loc_ReportProfileLoad(LocReportConfig* out, uint8_t key, bool readMain, bool readOptional);
bool loc_ReportSinkSet(const LocReportSink* sink);
void loc_ReportSinkClear();
// Any task.
void loc_ReportResult(uint32_t code);
bool loc_ReportIsAllowed();
// The location service's reporting flag: 1 while a reporting configuration is
// in force (loc_ReportConfigure with one), 0 before and after.
uint8_t loc_IsReporting();
// Any task: the bits join the pending set and an evaluation follows.
void loc_RequestReport(uint32_t triggers);
// fn is called when the emergency report has gone (at once when none can).
void loc_EmergencyDoneCallbackSet(void (*fn)());
void loc_ClassifyRequest();

// The steps, for the PERS task's own callers and the tests.
void loc_ReportEvaluate();
void loc_ReportEvaluateIfReady();
void loc_MovementRearm();
void loc_PeriodicTimerRestart();
void loc_SystemEventHandle(uint32_t code);
void loc_MovementFixHandle(const LocationReportFix* report);
void loc_SpeedFixHandle(const LocationReportFix* report);
void loc_ReportResultHandle(uint32_t code);
void loc_ReportShutdown();

// The call-backs handed to other services (they post to the PERS task).
void loc_OnPowerDown(PathHookDone done);
void loc_OnSystemEvent(uint32_t code);
void loc_OnStatusEvent(const StatusChange* change);
void loc_MovementFixListener(const LocationReportFix* report);
void loc_SpeedFixListener(const LocationReportFix* report);

// Test support.
struct LocReportView {
  uint8_t started, active, emergency, hold, bearerA, bearerB, delivered, retryToggle, secondInterval;
  const LocReportSink* sink;
  uint32_t pending, inFlight, reason;
  uint64_t lastReportMs;
  uint16_t movementHandle, speedHandle;
  uint32_t movementMask;
  LocReportConfig config;
  LocSpeedTable speedTable;
  bool periodicRunning, retryRunning;
  uint32_t retryRemainingMs;
  uint32_t staleExpiries;
  uint8_t batchesInUse;  // bit i: record i
  LocEventBatch batches[2];
  uint32_t classifyCount;
};
LocReportView loc_ReportTestView();
// Forgets the engine as at power-on (its timers were an earlier heap's).
void loc_ReportTestReset();
