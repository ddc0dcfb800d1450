// Accessory trunked call client: carries a group call of one of the
// accessory's units over the radio's trunking layer.
//
// A call begins with the unit's group voice request (relayed by the TSBK
// relay in mode 2) or with a channel grant naming a traffic channel (from
// the air in mode 2, from the accessory in message 25). It asks the activity
// arbiter for the radio (priority 25 for the unit's own request, 10 for a
// grant with a target group; on the PERS task, refused while a call slot
// is busy), sends the unit's request, follows the network's answers
// (queued: the network response wait; acknowledged: 6000 ms), moves the
// radio to the granted channel as a trunking traffic client and releases
// everything at the end. Messages 24 and 23 start and stop it.
//
// States (AccCallState): 0 off, 1 idle, 2 access wait, 3 request sent,
// 4 queued, 5 acknowledged, 6 channel requested, 7 on channel, 8 releasing.
//
// Grant record, message 25 both ways (16 bytes, big-endian):
//   0 u16 channel identifier   2 u16 channel number   4 u8 hasTarget
//   5..7 zero   8 u32 unit   12 u16 group   14 zero
// Example: identifier 1, number 0x123, a target group 0x0456, unit 0x10:
//   00 01 01 23 01 00 00 00 00 00 00 10 04 56 00 00
//
// Ownership: a request handed to pd_AccTrunkCallRequest belongs to this
// client from then on (held, sent through the request queue, or freed).
//
// CP task; arbiter requests and the PERS request slot on the PERS task,
// their results posted back. The answer timer's expiry carries its start
// count; a stale one is dropped.
#pragma once

#include <cstdint>

#include "trunking/isp_queue.h"

enum AccCallState : uint32_t {
  ACC_CALL_OFF = 0,
  ACC_CALL_IDLE = 1,
  ACC_CALL_ACCESS_WAIT = 2,
  ACC_CALL_REQUEST_SENT = 3,
  ACC_CALL_QUEUED = 4,
  ACC_CALL_ACKNOWLEDGED = 5,
  ACC_CALL_CHANNEL_REQUESTED = 6,
  ACC_CALL_ON_CHANNEL = 7,
  ACC_CALL_RELEASING = 8,
};

constexpr uint32_t PD_ACC_CALL_PRIORITY_OWN = 25;
constexpr uint32_t PD_ACC_CALL_PRIORITY_TARGET = 10;
constexpr uint32_t PD_ACC_GRANT_BYTES = 16;
constexpr uint8_t PD_ACC_PERS_SLOT_NONE = 6;
constexpr uint16_t PD_ACC_CHANNEL_NONE_IDENT = 0xFF;
constexpr uint16_t PD_ACC_CHANNEL_NONE_NUMBER = 0xFFFF;

enum : uint32_t {
  PD_ACC_LOG_CALL_NO_SLOT = 12490,  // no PERS request slot free for a call (0, 0)
};

// Network answers of pd_AccTrunkGrantEvent.
enum : uint32_t {
  PD_ACC_ANSWER_DENIED = 0,
  PD_ACC_ANSWER_GRANTED = 1,
  PD_ACC_ANSWER_ACKNOWLEDGED = 2,
  PD_ACC_ANSWER_QUEUED = 3,
};

struct AccGrant {
  uint16_t channelIdent;
  uint16_t channelNumber;
  uint8_t hasTarget;
  uint32_t unit;
  uint16_t group;
};
void pd_AccGrantEncode(const AccGrant& g, uint8_t* out);
AccGrant pd_AccGrantDecode(const uint8_t* in);

void pd_AccTrunkInit();
// The unit's group voice request: true when taken, false when refused (the
// request is freed either way when not kept).
bool pd_AccTrunkCallRequest(IspRequest* request, uint32_t unit);
void pd_AccTrunkGrantEvent(const uint16_t* channel, uint32_t unit, uint16_t group, uint32_t type,
                           uint8_t toAccessory);
void pd_AccTrunkLinkState(uint32_t linkState);
void pd_AccTrunkLinkReset();
// CP-side handlers of messages 24, 23 and 25.
void pd_AccTrunkStartRx(const uint8_t* payload);
void pd_AccTrunkStopRx(const uint8_t* payload);
void pd_AccTrunkGrantRx(const uint8_t* payload);

// Diagnostics and tests.
struct AccTrunkView {
  uint32_t state;
  uint8_t clientSlot;
  uint8_t hasTarget;
  uint16_t channelIdent;
  uint16_t channelNumber;
  uint8_t stopPending;
  uint32_t unit;
  bool held;
  uint8_t requestHeld;
  uint32_t requestHandle;
  uint8_t persSlot;
  bool timerRunning;
  uint32_t priority;  // the last arbiter priority asked
};
AccTrunkView pd_AccTrunkView();
void pd_AccTrunkTestReset();
