#include "mmi/error_screen.h"

#include "platform/hal/hal.h"

void mmi_ErrorShow(uint32_t) { PLACEHOLDER("mmi_ErrorShow"); }
