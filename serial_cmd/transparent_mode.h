// Transparent data mode and its escape sequence on the serial command port.
// Not built yet: stand-ins with their final names for the steps the session
// calls.
#pragma once

#include "serial_cmd/scp_session.h"

void scp_TransparentEnter(ScpSession* session);    // line mode -> transparent
void scp_TransparentReceive(ScpSession* session);  // the receive branch while transparent
void scp_DataPathUpdate();                         // select the data path for the mode
void scp_EscapeTimerExpired();                     // the escape step (PERS)
