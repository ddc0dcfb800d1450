// The exclusive level of the exclusive level machine, which the call mark
// hands to the CP task's exclusive-mode request. The machine is not built
// yet: a stand-in with its final name (marked PLACEHOLDER) that answers 0.
//
// Any task.
#pragma once

#include <cstdint>

uint32_t call_ExclusiveLevelGet();
