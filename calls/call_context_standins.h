// What the channel context uses of the call services not built yet: the
// activity arbiter's re-evaluation. Stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_ContextFake and answer from
// it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_ArbiterReevaluate();

// The channel's mode-list value, the current mode and its clearing are the
// status number service's (calls/data_support.h).
#include "calls/data_support.h"

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
