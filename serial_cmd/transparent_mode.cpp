#include "serial_cmd/transparent_mode.h"

#include "platform/hal/hal.h"

void scp_TransparentEnter(ScpSession*) { PLACEHOLDER("scp_TransparentEnter"); }
void scp_TransparentReceive(ScpSession*) { PLACEHOLDER("scp_TransparentReceive"); }
void scp_DataPathUpdate() { PLACEHOLDER("scp_DataPathUpdate"); }
void scp_EscapeTimerExpired() { PLACEHOLDER("scp_EscapeTimerExpired"); }
