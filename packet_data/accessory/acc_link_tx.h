// Accessory link start and external transmit control.
//
// Link start: puts the framed link on logical port 0 (owner 15) and turns
// its up and down changes into one notice each: the accessory link service's
// call-back, then the link device notice and the GPS sentence relay's start
// (up) or end (down).
//
// Transmit control: lets one external owner key the radio, either the
// accessory itself (message 3 takes or gives up control, message 15
// requests or releases transmit) or the accessory traffic activity
// (pd_AccTxAttach). The owner registers as a path owner of the RF and audio
// path arbiter; the accessory hears the path state in message 15 (1 on, 0
// off). While the request lasts a conventional operation {kind 16, client,
// type 4, activity 13} keeps the transmitter; a refusal or flush of it is
// retried after 50 ms, its end returns control to ready.
//
// States (PdAccTxState): 0 off (no path owner), 1 ready, 2 path on,
// 3 transmitting, 4 retry wait, 5 aborting, 6 aborting then release.
//
// Conventional client slots: 0 refused -> retry (pd_AccTxOpEnded), 1
// started -> nothing, 2 ended -> ready (pd_AccTxOpCancelled), 3 flushed ->
// retry (pd_AccTxOpEnded2).
//
// CP task. The link's receive context and the path arbiter's call-back only
// post. The retry timer's expiry posts with its start count; a stale one is
// dropped.
#pragma once

#include <cstdint>

#include "drivers/framed_link.h"

constexpr uint8_t PD_ACC_PORT = 0;
constexpr uint32_t PD_ACC_TX_RETRY_MS = 50;
constexpr uint8_t PD_ACC_TX_SOUND_B = 7;   // path on, generator B
constexpr uint8_t PD_ACC_TX_SOUND_A = 25;  // transmitting, generator A
constexpr uint32_t PD_ACC_TX_RF_BIT = 2;   // bit 1 of the RF control flag word

// The conventional operation's request words.
constexpr uint32_t PD_ACC_TX_OP_KIND = 16;
constexpr uint32_t PD_ACC_TX_OP_TYPE = 4;
constexpr uint32_t PD_ACC_TX_OP_ACTIVITY = 13;

enum PdAccTxState : uint32_t {
  PD_ACC_TX_OFF = 0,
  PD_ACC_TX_READY = 1,
  PD_ACC_TX_PATH_ON = 2,
  PD_ACC_TX_TRANSMITTING = 3,
  PD_ACC_TX_RETRY_WAIT = 4,
  PD_ACC_TX_ABORTING = 5,
  PD_ACC_TX_ABORT_RELEASE = 6,
};

// Owner call-back codes.
enum : uint32_t {
  PD_ACC_TX_CB_REQUEST = 0,  // a transmit request arrived
  PD_ACC_TX_CB_PATH_ON = 4,
  PD_ACC_TX_CB_READY = 8,    // back to ready, or released
};

enum : uint32_t {
  PD_ACC_LOG_LINK_START = 12430,  // io_LinkSetHandler refused the start (result, 0)
  PD_ACC_LOG_TX_TIMER = 12431,    // the retry timer could not be created (0, 0)
};

using PdAccOwnerFn = void (*)(uint32_t code);
using PdAccTxControlFn = void (*)(uint8_t on);

/// Link start ///

void pd_AccLinkStart(LinkStatusFn callback);
void pd_AccLinkStateRx(const uint8_t* state);

/// Transmit control ///

// With a call-back: it becomes the owner and control is taken; with none
// the transmission is aborted. Returns pd_AccTxControl.
PdAccTxControlFn pd_AccTxAttach(PdAccOwnerFn callback);
void pd_AccTxControl(uint8_t on);
void pd_AccTxAbort();
void pd_AccTxOwn();
void pd_AccTxEnable(uint8_t enable);    // message 3, CP side
void pd_AccTxRequest(uint8_t request);  // message 15, CP side
void pd_AccPathStatePost(const uint32_t* on);  // path owner call-back

// The CP-side handlers of messages 3 and 15 (payload of one byte).
void pd_AccTxEnableRx(const uint8_t* payload);
void pd_AccTxRequestRx(const uint8_t* payload);

/// Diagnostics and tests ///

struct PdAccTxView {
  uint32_t state;
  uint32_t ownerKind;
  uint8_t request;
  uint8_t clientHandle;  // the request's client entry, 11 none
  uint8_t linkStarted;
  uint8_t linkUp;
};
PdAccTxView pd_AccTxView();
void pd_AccLinkTxTestReset();
