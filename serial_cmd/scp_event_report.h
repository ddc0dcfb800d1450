// Event reports of the serial command protocol on the data port.
#pragma once

#include <cstdint>

struct ScpEventReport {
  uint32_t code;  // a character
  uint32_t value_a;
  uint32_t value_b;
};

// Posts the report to the PERS task, which sends it on the data port.
void scp_PostEventReport(const ScpEventReport* report);

// Test support: a tap that sees every report posted (null removes it).
using ScpEventReportTap = void (*)(const ScpEventReport* report);
void scp_SetEventReportTap(ScpEventReportTap tap);
