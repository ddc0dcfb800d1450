// Selector knob and toggle (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// Initialises the selector controls (normal operation's start while the
// start-up is not done).
void mmi_SelectorsInit(uint32_t flag);
// The engine's hold set has become empty.
void mmi_HoldReleased();
