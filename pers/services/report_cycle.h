// Repeated position report cycle: while switched on (and no emergency
// procedure runs) the radio sends its position as a short data report
// (kind 5, short form) once a period until N reports have been sent.
//
// Settings (codeplug instance 1, read at the first reset): 0x14503 the
// period in units of 5000 ms (0: no cycle), 0x14504 the count N (10 until
// read).
//
// States: 0 idle, 3 a report in progress, 4 waiting to resend at the next
// tick, 6 stopped (done, or refused during an emergency) until Stop.
//
// The cycle timer's expiry posts message 0x1427 (8 bytes, no payload) to the
// PERS task; its handler is pers_ReportCycleTick. PERS task only.
#pragma once

#include <cstdint>

constexpr uint16_t PERS_MSG_REPORT_CYCLE_TICK = 0x1427;

enum ReportCycleState : uint32_t {
  REPORT_CYCLE_IDLE = 0,
  REPORT_CYCLE_IN_PROGRESS = 3,
  REPORT_CYCLE_RESEND = 4,
  REPORT_CYCLE_STOPPED = 6,
};

// Clears the success count and stops the timer; the first call creates the
// timer and reads the settings.
void pers_ReportCycleReset();
void pers_ReportCycleStart();
void pers_ReportCycleStop();
// 0x1427. One posted before the timer was started again is stale: dropped
// and counted.
void pers_ReportCycleTick();
// The completion of a queued report: 1 sent, 0 failed.
void pers_ReportCycleReportDone(uint32_t result);
bool pers_IsReportCycleActive();

enum : uint32_t {
  PERS_LOG_REPORT_CYCLE_STALE = 9320,  // 0x1427 while the timer runs again (stale count, 0)
};

// Test support.
ReportCycleState pers_ReportCycleState();
uint32_t pers_ReportCycleStaleTicks();
void pers_ReportCycleTestReset();
