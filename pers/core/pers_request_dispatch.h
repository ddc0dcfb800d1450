// PERS request dispatch of the radio modes: the mode-1 handler, and the
// handler mode 2's location side passes what it does not take.
//
// Ids 0x0C00..0x0C45 and 0x1400..0x1437 go through two constexpr tables
// indexed by id - 0x0C00 and id - 0x1400; the listed 0x1Cxx and 0x28xx ids
// through a sorted table. An id without a row goes to the common dispatch.
// Each row names the bytes it reads (head included); a shorter message is
// logged and dropped.
//
// Messages sent, both 16 bytes, kind 0, no address, to CP:
//   0x182E  u32 8, u32 12            0x182F  u32 8 = 5, u32 12 = 0 or 1
//
// State (PERS task only): the request-suspend flag (0x2848 sets, 0x2847 and
// the request services' start clear; while set 0x0C25 and 0x0C37 are
// dropped) and the service flags A and B (bytes 12, 13 of the last 0x1CF9).
#pragma once

#include <cstdint>

#include "core/msg.h"

void pers_RequestDispatch(TaskMessage* m);
void pers_RequestSuspendClear();
// The request-suspend flag: 0x2848 sets it, 0x2847 and the request services'
// start clear it; while set the CP's in-band frames and 0x0C37 are dropped.
bool pers_RequestSuspended();
// Test support: sets the flag as 0x2848 / 0x2847 would.
void pers_RequestSuspendTestSet(bool on);
// Test support: the flags back to 0.
void pers_RequestDispatchTestReset();
