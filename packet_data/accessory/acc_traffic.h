// Accessory traffic activity: while the accessory is connected, gives it a
// transmitter and competes for the radio on its behalf.
//
// By the operating kind it attaches the P25 frame relay (kinds 0, 3, and 2
// on a digital network) or the analog transmit control (kinds 1, and 2
// otherwise) with itself as the client. Traffic from that transmitter asks
// the activity arbiter for the radio: priority 3 while received traffic is
// forwarded, 9 for the accessory's control frames, 25 for its voice; a grant
// tells the transmitter to transmit, a loss ends the transmission. In mode 2
// while the radio scans it first opens a call (on the PERS task). Kind 3 in
// mode 2 never asks the arbiter: access is granted at once. The hold lasts
// 2000 ms and the end wait 200 ms. Message 11 (u32 signal value) goes to the
// accessory in mode 3 (the signal monitor's 1 or 2) and comes from it in
// mode 2 (1 wants the radio, 2 is done).
//
// States (AccTrafficState): 0 off, 1 armed, 2 released, 3 receiving, 4 call
// wait, 5 hold, 6 access wait, 7 transmitting, 8 transmission ended,
// 9 ending, 10 pre-empted.
//
// Transmitter events (the client call-back): 0 the accessory sent voice,
// 1..3 TSBK, PDU or TDULC, 4..7 received traffic forwarded, 8 reset or
// stopped. An event the transmitter gives while it is being attached is its
// reset, not traffic: it is ignored.
//
// CP task; the arbiter, the call services and the signal monitor call back
// through posted deferred calls; the call is opened and closed on the PERS
// task. The timer's expiry posts with its start count; a stale one is
// dropped.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t PD_ACC_TRAFFIC_HOLD_MS = 2000;
constexpr uint32_t PD_ACC_TRAFFIC_END_MS = 200;
constexpr uint32_t PD_ACC_CALL_NONE = 5;
constexpr uint32_t PD_ACC_PRIORITY_RX = 3;
constexpr uint32_t PD_ACC_PRIORITY_CONTROL = 9;
constexpr uint32_t PD_ACC_PRIORITY_VOICE = 25;
// The call opened while scanning in mode 2: priority 8, requester 5/3, no wait.
constexpr uint32_t PD_ACC_CALL_PRIORITY = 8;
constexpr uint32_t PD_ACC_CALL_NODE = 5;
constexpr uint32_t PD_ACC_CALL_PORT = 3;
constexpr uint32_t PD_ACC_CALL_REFUSED = 2;

enum AccTrafficState : uint32_t {
  ACC_TRAFFIC_OFF = 0,
  ACC_TRAFFIC_ARMED = 1,
  ACC_TRAFFIC_RELEASED = 2,
  ACC_TRAFFIC_RECEIVING = 3,
  ACC_TRAFFIC_CALL_WAIT = 4,
  ACC_TRAFFIC_HOLD = 5,
  ACC_TRAFFIC_ACCESS_WAIT = 6,
  ACC_TRAFFIC_TRANSMITTING = 7,
  ACC_TRAFFIC_TX_END = 8,
  ACC_TRAFFIC_ENDING = 9,
  ACC_TRAFFIC_PREEMPTED = 10,
};

enum : uint32_t {
  PD_ACC_LOG_TRAFFIC_KIND = 12450,    // begin with a kind other than 0..3 (kind, 0)
  PD_ACC_LOG_TRAFFIC_SIGNAL = 12451,  // message 11 in mode 3, or in state 0 (mode, state)
  PD_ACC_LOG_TRAFFIC_MONITOR = 12452, // a signal monitor value outside mode 3 (mode, value)
};

void pd_AccTrafficInit();
void pd_AccTrafficKindSet(uint32_t kind);
void pd_AccTrafficKindStore(uint32_t kind);
void pd_AccTrafficKindApply(uint32_t kind);
void pd_AccTrafficStop();
void pd_AccTrafficEvent(uint32_t event);
void pd_AccTrafficSignalListener(uint32_t value);
void pd_AccTrafficSignalRx(const uint8_t* payload);  // message 11, CP side
void pd_AccTrafficCallResult(uint32_t value);

// The PERS request dispatcher's handlers of 0x1D62, 0x1D63 and 0x1D64: the
// activity asks nothing of them.
void pd_AccPersNoopA(TaskMessage* m);
void pd_AccPersNoopB(TaskMessage* m);
void pd_AccPersNoopC(TaskMessage* m);

// Diagnostics and tests.
struct AccTrafficView {
  uint32_t state;
  uint32_t kind;
  uint32_t priority;
  uint32_t callHandle;
  uint8_t transmitting;
  uint8_t accessoryWants;
  uint32_t lastSignal;
};
AccTrafficView pd_AccTrafficView();
void pd_AccTrafficTestReset();
