// A CP task slow to answer the call features: while the hold is on, the
// module's completions are kept instead of posted to the PERS task, until
// call_FeaturesTestComplete runs them. It goes in through the module's
// delivery hook; the module's test reset (or power-up) ends it.
#pragma once

#include <cstdint>

#include "calls/call_features_test_hooks.h"

// On: a fresh hold, nothing kept; off: the module's own deliveries.
void call_FeaturesTestHoldCompletions(bool hold);
bool call_FeaturesTestHolding();  // a completion is kept
// Runs the kept completion now with the value, as its posted delivery
// would (PERS task; the trunked request's done has none).
void call_FeaturesTestComplete(uint32_t value);
