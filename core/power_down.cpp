#include "core/power_down.h"

#include "platform/hal/hal.h"

void path_PostPowerEventOnce() { PLACEHOLDER("path_PostPowerEventOnce"); }
