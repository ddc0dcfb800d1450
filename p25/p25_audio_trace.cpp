// P25 link debugging's audio trace. Link debug logging is off: nothing is
// printed.
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"

void p25_AudioTrace(uint32_t, uint32_t) { PLACEHOLDER("p25_AudioTrace"); }
