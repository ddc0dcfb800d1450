// Test support only, for the OTAP update scheduler. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only update_scheduler.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

struct SchedContext;
// The scheduler's context as it stands, an observer called with every value
// the scheduler hands its notify function (0 ready, 1 failed) and the
// manifest concerned, and the power-up reset.
SchedContext otap_SchedContext();
void otap_SchedSetObserver(void (*fn)(uint32_t value, uint32_t manifest));
void otap_SchedTestPowerUp();
// Puts the started machine into state and dispatches event (its table cells).
void otap_SchedTestDispatch(uint32_t state, uint32_t event);
