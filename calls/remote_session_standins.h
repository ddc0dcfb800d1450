// Call services the serial command protocol's remote control session uses
// that are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// Posts the confirmation of the current radio session.
void call_SessionConfirm();
// The PERS task's activity check (argument 1: after a session opened).
void call_ActivityCheck(uint32_t kind);
