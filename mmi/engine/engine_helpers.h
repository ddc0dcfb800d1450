// Engine helpers: the two-switch state and the fault information (not built
// yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// Updates the two-switch state of switch 24; true when the combined state changed.
bool mmi_DualSwitchUpdate(uint32_t action, uint8_t position);
// True when no entry of the two-switch state is active.
bool mmi_DualSwitchIdle();
// Keeps fault information for the information screen.
void mmi_FaultInfoStore(uint32_t variant, uint32_t word, uint32_t flag);
