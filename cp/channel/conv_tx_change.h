// The transmitter's pending channel change: a change of the transmit channel
// that waits until the transmitter client may take it (P25 link control
// applies it when its transmit timer A expires or DSP message 27 arrives).
// Nothing sets one yet; CP task only.
#pragma once

#include <cstdint>

// Posts the pending change to the transmitter client when one is pending,
// and clears it.
void cp_ConvTxChannelChangeApply();
// Marks a change pending (tests; the later setters).
void cp_ConvTxChannelChangeSet(uint32_t change);
bool cp_ConvTxChannelChangePending();
