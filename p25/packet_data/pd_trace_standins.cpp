#include "p25/packet_data/pd_trace_standins.h"

#include "platform/hal/hal.h"

void p25_PdTraceOnPost() { PLACEHOLDER("p25_PdTraceOnPost"); }
void p25_PdTraceOffPost() { PLACEHOLDER("p25_PdTraceOffPost"); }
