// The data channel of a channel: where a data transmission made from that
// channel goes. Codeplug field 0x1052E of the channel says 0 none, 1 the
// selected channel, 2 the channel named by field 0x1052F.
//
// Runs on the caller's task; keeps no state. A closed codeplug stops the
// radio (the channel lookups' rule).
#pragma once

#include <cstdint>

// False when the channel has no data channel; else true, with the data
// channel in *out (0x1052E values above 2 leave *out as it was).
bool call_GetDataRevertChannel(uint16_t channel, uint16_t* out);
