#include "packet_data/pd_connections.h"

#include "platform/hal/hal.h"

void pd_CloseAllConnections() { PLACEHOLDER("pd_CloseAllConnections"); }
