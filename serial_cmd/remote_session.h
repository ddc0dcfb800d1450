// The remote control session on the serial command port. Not built yet:
// stand-ins with their final names for the line and message hand-overs
// (its active flag is scp_IsAltSessionActive).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

void scp_RemoteLine(ScpSession* session, uint16_t length, const char* line);  // a line starting upper case
void scp_RemoteEvent(const TaskMessage* m);
void scp_RemoteStart(ScpSession* session);                                    // f setting 0, value 0                                   // PERS messages while active
