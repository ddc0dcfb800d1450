// RF control's small operations for call processing, the PERS task services,
// trunking and the test console that no other RF module owns: the ready
// call, the IO_HI call-back hop, the trunking mode note and two reserved
// queries. (The DSP queries 39, 42, 155 and 76 live in iotxrx_signal.)
#pragma once

#include <cstdint>

using IotxrxReadyCallback = void (*)(uint32_t ready, uint32_t value);
using IotxrxHopCallback = void (*)(const uint32_t* record);  // a record of zero words

void iotxrx_CallReady(IotxrxReadyCallback callback);  // at once with (1, 0)
// Keeps the call-back and calls it on IO_HI (then forgets it); a later call
// before the hop replaces the kept one.
void iotxrx_CallBackOnIoHi(IotxrxHopCallback callback);
void iotxrx_NoteTrunkingMode(uint32_t value);  // takes the value, does nothing
uint32_t iotxrx_ReservedQueryA();              // always 0
uint32_t iotxrx_ReservedQueryB();              // always 0

void iotxrx_OpsTestReset();
