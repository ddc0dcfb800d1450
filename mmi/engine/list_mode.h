// The engine's list mode: the mode the programmable buttons' list functions
// start (mode 2 with the engine's value, or mode 9) or restart with the
// values it holds. It is allowed only once enabled; nothing in this radio
// enables it, so those functions refuse.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

constexpr uint32_t MMI_LIST_MODE_VALUE = 2;    // started with the engine's value
constexpr uint32_t MMI_LIST_MODE_SEARCH = 9;   // started with no value

struct MmiListMode {
  bool enabled;
  bool running;
  uint32_t mode;   // 0: never started
  uint32_t value;
};

// Whether the list mode may be started or restarted.
bool mmi_ListModeEnabled();
// Starts the list mode in `mode` with `value`; false (nothing changes) while
// it is not enabled.
bool mmi_ListModeStart(uint32_t mode, uint32_t value);
// Starts it again with the mode and value it holds; false while it is not
// enabled or it was never started.
bool mmi_ListModeRestart();
// The engine's value that mode 2 starts with.
uint32_t mmi_ListModeValue();
MmiListMode mmi_ListModeState();
// Not enabled, not running, no values: the engine's start.
void mmi_ListModeInit();
