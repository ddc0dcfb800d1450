// The call services' handlers of CP task messages: the object messages of the
// data links (calls/datalink) and the service and bearer request queue (not
// built yet: stand-ins with their final names that the CP task's routing
// already reaches).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
