// Event reports of the serial command protocol posted from other tasks.
#pragma once

#include <cstdint>

struct ScpEventReport {
  uint32_t code;     // report code
  uint32_t value_a;  // 0xFFFFFFFF (-1) leaves the field out
  uint32_t value_b;
};

// Posts the 12-byte record to the PERS task, which sends the short event
// report (scp_SendEventReport). The record stays the caller's.
void scp_PostEventReport(const ScpEventReport* report);
