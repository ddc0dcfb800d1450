// Small settings the P25 link takes from other layers and the test console:
// the transmit talkgroup and the low-speed data word.
//
// Not built yet: the low-speed data word is a stand-in with its final names
// that keeps the word it is given (0 at start) until the link is built.
#pragma once

#include <cstdint>

// The transmit talkgroup: TxTalkgroup of the shared radio state. CP task.
uint16_t p25_TxTalkgroupGet();

// The low-speed data word sent in the voice frames.
void p25_TxSetLowSpeedData(uint16_t word);
uint16_t p25_TxGetLowSpeedData();

// Test support: the stand-in's word back to 0.
void p25_LinkSettingsTestReset();
