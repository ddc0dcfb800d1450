// A tap on the outgoing call's transfer events, for the tests that watch
// them: the tap sees each event, then the data path gets it as before. It
// goes in through the call's event hook; null puts the own delivery back.
#pragma once

#include <cstdint>

void call_OutgoingCallEventTap(void (*tap)(uint32_t event, uint32_t code));
