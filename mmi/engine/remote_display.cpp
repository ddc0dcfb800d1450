#include "mmi/engine/remote_display.h"

#include "platform/hal/hal.h"

void mmi_RemoteDisplayKick(uint8_t) { PLACEHOLDER("mmi_RemoteDisplayKick"); }

void mmi_RemotePeerReset() { PLACEHOLDER("mmi_RemotePeerReset"); }
