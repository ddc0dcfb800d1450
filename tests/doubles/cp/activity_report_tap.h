// A tap on the activity monitor's reports, for the tests that watch them: the
// tap sees each report's 20 bytes, then it is sent as the monitor's own send
// would. It goes in through the report send hook; null (or the monitor's
// test reset) puts the own send back.
#pragma once

#include <cstdint>

#include "cp/network/activity_monitor.h"

using CpActivityReportTap = void (*)(const uint8_t* bytes, uint32_t size);
void cp_ActivityReportTap(CpActivityReportTap tap);
