#include "mmi/heads/location_requests.h"

#include "platform/hal/hal.h"

void mmi_LocationTextStore(const TaskMessage*) { PLACEHOLDER("mmi_LocationTextStore"); }
