#include "location/pd_trace_log.h"

#include "platform/hal/hal.h"

void pd_DataTraceLog(uint8_t, uint16_t) { PLACEHOLDER("pd_DataTraceLog"); }
