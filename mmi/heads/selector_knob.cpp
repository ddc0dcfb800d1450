#include "mmi/heads/selector_knob.h"

#include "platform/hal/hal.h"

void mmi_HoldReleased() { PLACEHOLDER("mmi_HoldReleased"); }

void mmi_SelectorsInit(uint32_t) { PLACEHOLDER("mmi_SelectorsInit"); }
