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
