// The per-head mirror of the radio state (not built yet: the least the
// control heads need, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct HeadState {
  uint32_t operatingState;
};

// A cleared head state with its defaults, from the heap (never freed).
HeadState* mmi_HeadStateCreate();
