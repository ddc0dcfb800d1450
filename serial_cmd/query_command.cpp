#include "serial_cmd/query_command.h"

#include "platform/hal/hal.h"

void scp_DataArrived(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_DataArrived"); }
void scp_ConsoleTunnelReport(ScpSession*, const TaskMessage*) { PLACEHOLDER("scp_ConsoleTunnelReport"); }
void scp_QueryListRequestClear() { PLACEHOLDER("scp_QueryListRequestClear"); }
