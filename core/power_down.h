// Power-down sequence: the orderly switch-off or restart from the
// application, and the one-time power event.
//
// Only the power event exists so far; the sequence itself comes later.
#pragma once

// Once per boot: tells the PERS task that power is going down (message 0x2842).
void path_PostPowerEventOnce();
