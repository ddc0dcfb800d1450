// Call processing services the serial command protocol's remote control
// session uses that are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// Post the receive / transmit frequency (Hz) to the CP task.
void cp_RxFrequencySetPost(uint32_t hz);
void cp_TxFrequencySetPost(uint32_t hz);
// Posts the channel width flag and code of the K command.
void cp_ChannelWidthSetPost(uint8_t flag, uint8_t code);
// A channel state byte of the CP task (selector 2: the remote session's).
uint32_t cp_ChannelStateByte(uint32_t selector);
