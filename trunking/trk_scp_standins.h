// Trunking services the serial command protocol uses that are not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>

// The call-back that reports channel selection records of kinds 1-3 (null
// clears it): kind, then up to two values.
using TrkSelectionFn = void (*)(uint32_t kind, uint32_t first, uint32_t second);
void trk_SelectionCallbackSet(TrkSelectionFn fn);
// The unit check request of a service dial: id and a second value; true
// when the request went.
bool trk_UnitCheckRequest(uint32_t id, uint32_t value);
// The two trunking status values the query command reports as "0802" and
// "0803".
uint32_t trk_StatusValueA();
uint32_t trk_StatusValueB();
// Starts the P25 unit request of the words {value, 0, 0}.
void trk_UnitRequest(const uint32_t words[3]);
// The value of the last unit request (test support of the stand-in).
uint32_t trk_UnitRequestLast();
// The extension command's trunking timers: both guard times to 2000, and
// the fast-retry flag.
void trk_SetGuardTimes();
void trk_SetFastRetry();
// The three status reports the trunking service writes to the serial
// command port itself (each 0 off, 1 on).
void trk_StatusReportSwitchPost(uint8_t a, uint8_t b, uint8_t c);
