// Supervision timer and digital I/O requests (not built yet, marked
// PLACEHOLDER): what normal operation's key gate asks of the supervision.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// True while a supervision runs.
bool mmi_AnySupervisionActive();
// The last supervision state (0..6).
uint32_t mmi_SupervisionLastState();
// Sets the supervision state and tells the PERS task (message 0x1C5D).
void mmi_SupervisionStateSet(uint32_t state);
