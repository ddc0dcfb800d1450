// The LOCATION structured log: one record for every fix event of its own
// fix subscription (availability changed, receiver silent, receiver resumed).
//
// Record (LOG_SMLOG_LOCATION, 21 bytes with the 7-byte header; big-endian):
//   offset size field
//   7      4    uptime in ms, low 32 bits
//   11     8    the latest position (log_SmlogPutPosition)
//   19     1    1 when the fix is valid and not period-marked, else 0
//   20     1    the fix's periodMark XOR 1
// Example: a valid fix at uptime 0x12345 ms gives ... 00 01 23 45 <8 bytes> 01 01.
//
// The subscription's call-back posts the fix record by value to the PERS
// task, which writes the record. An event carrying only the reference
// reason writes none.
#pragma once

#include <cstdint>

#include "location/gps/location_client.h"

enum : uint32_t {
  LOC_LOG_LOG_SUBSCRIPTION = 9388,  // the log's fix subscription not registered
};
constexpr uint32_t LOC_LOG_TRIGGERS = LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_SILENT | LOC_TRIGGER_RESUMED;  // 0x1A

// PERS task start: (re)registers the subscription and turns the writer on.
void loc_LogStart();
void loc_LogStop();
// The subscription's call-back (any context) and its PERS-task step.
void loc_LogFixListener(const LocationReportFix* report);
void loc_LogFixWrite(const LocationReportFix* report);

// Test support.
uint16_t loc_LogTestHandle();
void loc_LogTestReset();
