// Trunking's P25 channel service entries of a network: what the network
// context's channel service record offers on a digital channel (types 0, 2
// with 0x1C815 = 1, 3, and 6 in switchable mode 2).
//
// Entries, in this order while fewer than max are filled (kind, scheme,
// send, parameter, variant, service class; the rest 0):
//   bit 0x1154B set:                   (1, 3, unit-ID dialling, 8, 1, 1)
//   trunked, 0x11577 is 3 or 4:        (3, 1, digit-string dialling, 34, 1, 1)
//   trunked, bit 0x11576 set:          (2, 0, digit-string dialling, 34, 0, 1)
// The send operations dial through trk_DialUnitId (the current channel) and
// trk_DialDigitString (the request id as context) and answer the dialling
// result (11 accepted, 12 rejected, 13 the radio's own unit ID).
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "cp/network/service_records.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// Fills at most max entries; returns how many.
uint16_t trk_FillChannelServiceEntries(ChannelServiceRecord* entries, uint16_t max, uint16_t network);
// The two send operations of the entries.
uint32_t trk_ServiceSendUnitId(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint8_t value_a);
uint32_t trk_ServiceSendDigits(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint8_t value_a);
