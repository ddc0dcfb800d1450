// Stand-in for the structured event logs' stop until that module exists; it
// takes this function over and this file goes.
#include "core/upcalls.h"
#include "platform/hal/hal.h"

void log_SmlogStop() { PLACEHOLDER("log_SmlogStop"); }
