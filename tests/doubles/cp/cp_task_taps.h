// Taps on the CP task's handler, for the tests that watch the routes its
// messages take or play a receiver themselves. They go in through the task's
// route notice and entry hooks; null (or the task's test reset) puts the
// task's own back.
#pragma once

#include <cstdint>

#include "core/msg.h"

// The route each message took: route is the name of the receiver the
// message went to, or "drop".
using CpRouteTap = void (*)(uint16_t id, const char* route);
void cp_RouteTap(CpRouteTap tap);

// Sees every message before it is routed; true takes it (a fake of the
// receiver), false lets it go on to the task's own routing.
using CpMessageTap = bool (*)(const TaskMessage* m);
void cp_MessageTap(CpMessageTap tap);
