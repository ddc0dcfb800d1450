#include "pers/pers_status_indicator.h"

#include "platform/hal/hal.h"

void pers_UpdateStatusIndicator() { PLACEHOLDER("pers_UpdateStatusIndicator"); }
