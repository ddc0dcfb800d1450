// Test access to the session slot layer's state (tests only).
#pragma once

#include <cstdint>

#include "calls/session_slots.h"

struct SessionSlotRecord {
  bool used;
  uint32_t flag;
  const SessionSlotOps* ops;
  SessionSlotParams params;  // kept after the slot is freed, until it is opened again
  uint32_t slotClass;
  uint32_t noWait;
  uint32_t closeReason;  // the reason of the last close (0 after the posted failure freed it)
};
struct SessionSlotsView {
  bool started;
  SessionSlotRecord slots[CALL_SESSION_SLOTS];
  uint8_t request[CALL_SESSION_SLOTS];  // the request slot a slot's request waits on; 5 none
  uint8_t current;
  bool slot2Active;
  uint32_t transfer[3];
  uint32_t handValue;
  uint32_t opens;      // slots taken
  uint32_t refusals;   // opens answered SLOT_NONE
  uint32_t dropped;    // posted reports dropped for a closed slot
  uint16_t optionsNetwork;  // the last call_SessionSlotLoadOptions (0xFFFF none)
  uint32_t selects;          // selections taken (call_SessionSlotSelect true)
  uint16_t selected[4][2];   // the last ones {channel, entry}, newest at (selects - 1) % 4
  uint32_t layerRequests;
  uint32_t lastRequest[5];  // kind, a, b, c, d
};
SessionSlotsView call_SessionSlotsTestView();
// Back to the power-up state (not started, all free); started as after
// call_ServicesStartC when `started`.
void call_SessionSlotsTestReset(bool started);
// Before a boot in a process that boots more than once: the power-up state
// with no guard timer (each lived in the earlier boot's heap, so none is
// touched); the start counters run on, so nothing still posted is taken.
void call_SessionSlotsTestPowerUp();
// While set, a taken slot posts no failure: it stays open for the test to
// play its air side with call_SessionSlotsTestReport.
void call_SessionSlotsTestHoldReports(bool hold);
// A scripted air side: each open posts these reports to its slot in order
// (at most CALL_SESSION_SLOT_SCRIPT_MAX) instead of the layer's failure; an
// ended or failure report frees the slot. A null script ends scripting
// (hold or the layer's own failure again).
struct SessionSlotScriptStep {
  uint32_t report;  // SLOT_REPORT_*
  uint32_t value;
};
constexpr uint32_t CALL_SESSION_SLOT_SCRIPT_MAX = 4;
void call_SessionSlotsTestScript(const SessionSlotScriptStep* steps, uint32_t count);
// Calls one call-back of the slot's table now, as its air side would.
void call_SessionSlotsTestReport(uint8_t slot, uint32_t report, uint32_t value);
// The same for the slot opened last.
void call_SessionSlotsTestReportLast(uint32_t report, uint32_t value);
