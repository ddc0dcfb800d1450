// Test support only, for the scp reports module: the translator's rows, the
// hooks at its edges and the reset. On the board every start finds its
// statics fresh; a test process that boots the firmware several times puts
// them back first (the boot fixture's reset list runs the reset). Only
// scp_reports.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

#include "serial_cmd/scp_event_report.h"

// Translator rows run.
uint32_t scp_ReportsRowsRun();

// The reports' edges, each set at start-up to its real step; as the
// session's hooks (scp_session_test_hooks.h), only the test kit changes them.
//   event report    scp_SendEventReport, before its gates
//   report post     scp_PostEventReport, at the call
//   deferred event  scp_PostDeferredEvent, before the session is looked at
using ScpEventReportFn = void (*)(uint32_t code, int32_t a, int32_t b);
using ScpPostReportFn = void (*)(const ScpEventReport* report);
using ScpDeferredEventFn = void (*)(void (*fn)());
ScpEventReportFn scp_EventReportHookSet(ScpEventReportFn fn);
ScpPostReportFn scp_PostReportHookSet(ScpPostReportFn fn);
ScpDeferredEventFn scp_DeferredEventHookSet(ScpDeferredEventFn fn);

// The translator's message ids, in table order (for the fuzz target).
uint32_t scp_TranslatorIdCount();
uint16_t scp_TranslatorId(uint32_t index);

void scp_ReportsTestReset();
