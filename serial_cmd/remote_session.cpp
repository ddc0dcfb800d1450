#include "serial_cmd/remote_session.h"

#include "platform/hal/hal.h"

void scp_RemoteLine(ScpSession*, uint16_t, const char*) { PLACEHOLDER("scp_RemoteLine"); }
void scp_RemoteEvent(const TaskMessage*) { PLACEHOLDER("scp_RemoteEvent"); }
void scp_RemoteStart(ScpSession*) { PLACEHOLDER("scp_RemoteStart"); }
