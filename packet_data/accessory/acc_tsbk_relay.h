// Accessory TSBK relay: trunking signalling between the air and the
// accessory's subscriber units, as ten TSBK octets (opcode octet to the
// last data octet, no CRC).
//
// Mode 2 (the radio is a subscriber and speaks for the accessory's units):
// outbound TSBKs heard on the control channel that concern a table unit go
// to the accessory (message 16), only while the radio is affiliated to a
// group; the units' inbound requests (message 17) are sent as the radio's
// requests, a group voice request through the trunked call client.
// Mode 3 (the radio works for the accessory's own network): inbound TSBKs
// heard on air are run through the unit table and relayed to the accessory
// (message 17); outbound TSBKs from the accessory (16) update the unit
// table and are handed to trunking for sending; relayed grants leave with
// channel identifier 10, number 0.
//
// Messages 16 and 17 (16 bytes, big-endian):
//   0 u32 unit address   4..13 the ten octets   14 flag   15 zero
// Flag: message 17 from the radio: 1 relayed as accepted; from the
// accessory: 1 asks for message 18 and for the request's handle to be kept
// with the unit; 0 in message 16.
// Message 18 (8 bytes): u32 unit, u8 opcode, 3 zero.
// Deny template: 27 00 <service type> 53 00 00 00 <unit, 3 octets>; example
// for unit 0x000123, type 0: 27 00 00 53 00 00 00 00 01 23.
//
// A request this relay hands to trunking (IspRequest): the ten octets one
// per element, length 10, linkFlag 1, arbiter priority 22 for requests from
// message 17 (else 0), responseExpected = message 17's flag (else 0), the
// MFID octet forced to 0 where the relay rebuilds it.
//
// Unit addresses from the accessory are 24 bits (the high byte ignored).
// CP task only; trunking events arrive there through deferred copies.
#pragma once

#include <cstdint>

#include "trunking/isp_queue.h"
#include "trunking/trk_event.h"

constexpr uint32_t PD_ACC_TSBK_OCTETS = 10;
constexpr uint32_t PD_ACC_TSBK_MSG_BYTES = 16;
constexpr uint32_t PD_ACC_ACK_MSG_BYTES = 8;
constexpr uint32_t PD_ACC_RELAY_PRIORITY = 22;
constexpr uint8_t PD_ACC_DENY_OPCODE = 0x27;
constexpr uint8_t PD_ACC_DENY_REASON = 0x53;
constexpr uint8_t PD_ACC_ACK_OPCODE = 0x20;
constexpr uint8_t PD_ACC_RELAY_CHANNEL = 0xA0;  // identifier 10, number 0 (high octet)

using PdAccCallRequestFn = bool (*)(IspRequest* request, uint32_t unit);
using PdAccGrantEventFn = void (*)(const uint16_t* channel, uint32_t unit, uint16_t group, uint32_t type,
                                   uint8_t toAccessory);

void pd_AccTsbkInit();
void pd_AccTsbkEnable();
void pd_AccTsbkDisable();
void pd_AccTsbkCallOpsSet(PdAccCallRequestFn callRequest, PdAccGrantEventFn grantEvent);
void pd_AccTsbkPendingClear();
void pd_AccTsbkDenySend(uint32_t unit, uint8_t serviceType, uint8_t toAccessory);
void pd_AccAckSend(uint8_t serviceType, uint32_t unit);
// The ten deny octets.
void pd_AccDenyEncode(uint32_t unit, uint8_t serviceType, uint8_t* out);

// Events (CP task, on a copy).
void pd_AccTsbkEventMode2(const TrkEvent* event);
void pd_AccTsbkEventMode3(const TrkEvent* event);
// CP-side handlers of messages 16, 17 and 18.
void pd_AccOspRx(const uint8_t* payload);
void pd_AccIspRx(const uint8_t* payload);
void pd_AccAckRx(const uint8_t* payload);

// Diagnostics and tests.
struct AccTsbkView {
  uint8_t started;
  uint8_t enabled;
  uint16_t handle;
  uint32_t pendingCaller;
  uint32_t forwarded;  // messages 16 and 17 sent to the accessory
  uint32_t submitted;  // requests handed to trunking
  uint32_t dropped;
};
AccTsbkView pd_AccTsbkView();
void pd_AccTsbkTestReset();
