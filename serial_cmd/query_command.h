// The query command and received data delivery of the serial command
// protocol. Not built yet: stand-ins with their final names for what the
// report translator hands over.
#pragma once

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

void scp_DataArrived(ScpSession* session, const TaskMessage* m);          // after report 30 (0x2C55)
void scp_ConsoleTunnelReport(ScpSession* session, const TaskMessage* m);  // 0x2C0B, 0x2C0C
void scp_QueryListRequestClear();                                         // 0x1CDD: selector 7's request flag
