// Taps on the traffic clients' posts, for the tests that play the CP task:
// a tap set sees each record instead of its post; a post without a tap
// stays the module's own. They go in through the clients' posts hook and
// are kept over trk_ClientInit and the test reset; null takes a tap off.
#pragma once

#include "trunking/trk_traffic_clients.h"

using TrafficRequestTap = void (*)(const TrafficRequest* request);
void trk_ClientRequestTap(TrafficRequestTap tap);
using TrafficControlTap = void (*)(const TrafficControl* control);
void trk_ClientControlTap(TrafficControlTap tap);
