// The IO service's DSP event 12: the signalling operation's end report, which
// completes the conventional channel's current operation (event 5).
#pragma once

#include <cstdint>

void io_HandleDspEvent12(uint16_t value);
