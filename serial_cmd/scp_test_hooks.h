// Test support of the serial command protocol: the session and module state,
// the counts it keeps, and the hooks at its edges the test kit may take.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "serial_cmd/scp_event_report.h"
#include "serial_cmd/scp_session.h"

// Counts the session keeps: lines that reached the table search, handlers
// that returned 0 and non-zero; and the translator rows run.
struct ScpCounts {
  uint32_t table_searches;
  uint32_t handlers_ok;
  uint32_t handlers_refused;
};
ScpCounts scp_Counts();
uint32_t scp_ReportsRowsRun();

// The protocol's edges, each set at start-up to its real step. Only the test
// kit puts another in its place: one that notes what passes, then hands it to
// the step it replaced, which each setter returns; null puts the real step
// back.
//   port write      every byte a session sends (frames, idle markers, line
//                   ends, raw writes, the remote session's frames), before
//                   the device; returns the bytes the device took
//   raw write       scp_WritePort, at the call
//   event report    scp_SendEventReport, before its gates
//   report post     scp_PostEventReport, at the call
//   PERS message    scp_OnPersMessage, the PERS hub's hand-over
//   deferred event  scp_PostDeferredEvent, before the session is looked at
using ScpPortWriteFn = uint16_t (*)(ScpSession* session, const char* data, uint16_t length);
using ScpRawWriteFn = void (*)(ScpSession* session, const char* data, uint16_t length);
using ScpEventReportFn = void (*)(uint32_t code, int32_t a, int32_t b);
using ScpPostReportFn = void (*)(const ScpEventReport* report);
using ScpPersMessageFn = void (*)(TaskMessage* m);
using ScpDeferredEventFn = void (*)(void (*fn)());
// Puts fn (null: real) in a hook's place; returns what was there.
template <class Fn>
Fn scp_HookSwap(Fn* hook, Fn fn, Fn real) {
  const Fn before = *hook;
  *hook = fn != nullptr ? fn : real;
  return before;
}
ScpPortWriteFn scp_PortWriteHookSet(ScpPortWriteFn fn);
ScpRawWriteFn scp_RawWriteHookSet(ScpRawWriteFn fn);
ScpEventReportFn scp_EventReportHookSet(ScpEventReportFn fn);
ScpPostReportFn scp_PostReportHookSet(ScpPostReportFn fn);
ScpPersMessageFn scp_PersMessageHookSet(ScpPersMessageFn fn);
ScpDeferredEventFn scp_DeferredEventHookSet(ScpDeferredEventFn fn);

// The translator's message ids, in table order (for the fuzz target).
uint32_t scp_TranslatorIdCount();
uint16_t scp_TranslatorId(uint32_t index);

struct ScpModuleState {
  bool* port_active;
  uint16_t* rx_min;
  uint16_t* rx_timeout_ms;
  uint32_t* data_state;
  uint8_t* last_port;
};
ScpModuleState* scp_ModuleStateForTest();

// A session without a device, as the port owner's open would make it with
// the factory defaults: its frames and writes reach only the port write hook.
// Idempotent; sets the transparent flag.
ScpSession* scp_TestSessionOpen(uint8_t transparent = 0);
void scp_TestSessionClose();

// Forgets the session, the timers (an earlier heap's) and the counts: a
// fresh power-up (the hooks stay).
void scp_TestReset();
void scp_ReportsTestReset();
