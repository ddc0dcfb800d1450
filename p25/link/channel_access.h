// The channel access client: gets the channel for the P25 link's transmit
// session from the conventional request layer, holds the grant while the
// session transmits, gives it back, and takes the next request only once
// reception has been restarted.
//
// The machine's events (p25_AccessEvent): 0 queued, 1 release, 2 request
// ended, 3 reception restarted, 4 reception ended with result 2, 5 request
// failed, 6 granted, 7 DSP transmit notice, 8 restart. Events posted by the
// request layer's client operations that the state does not take stop the
// radio (event, state). Events 3, 4 and 7 come from DSP messages: when not
// taken they are logged and answered as taken.
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/channel/conv_requests.h"
#include "radio_hw/upcalls.h"

// What the transmit session asks for.
struct P25AccessWord {
  uint32_t request_code;
  uint8_t no_check;
  uint8_t slot_kind;
  uint8_t slot_kind_given;
};

enum : uint32_t {
  P25_ACCESS_OFF = 0,
  P25_ACCESS_IDLE = 1,
  P25_ACCESS_PENDING = 2,
  P25_ACCESS_GRANTED = 3,
  P25_ACCESS_DSP_TX = 4,
  P25_ACCESS_RELEASED = 5,
  P25_ACCESS_LOST = 6,
  P25_ACCESS_RESTARTING = 7,
};

enum : uint32_t {
  P25_ACC_QUEUED = 0,
  P25_ACC_RELEASE = 1,
  P25_ACC_ENDED = 2,
  P25_ACC_FAILED = 5,
  P25_ACC_RESTART = 8,
};

constexpr uint32_t P25_ACCESS_KIND = 13;           // the conventional activity kind
constexpr uint32_t P25_ACCESS_CANCELLED = 0x1000;  // reason of a request refused before it started
constexpr uint32_t P25_ACCESS_REASON_BITS = 0x2030;

// Log codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_ACCESS_DSP_EVENT = 5800,  // event 3, 4 or 7 the state does not take (event, state)
  P25_LOG_ACCESS_GRANT = 5801,      // a release with a pointer other than the grant (0, state)
  P25_LOG_ACCESS_NOT_TAKEN = 5802,  // a release or queued event not taken (event, state)
};

// Sends an event to the machine; 1 when taken.
uint32_t p25_AccessEvent(uint32_t event);
// Registers a client entry and asks for the channel; a busy request layer,
// or a state that does not take the request, refuses it through a posted
// cancellation (the session hears refused, status 1). A layer busy only
// with ending a transmission whose activities are over takes the request:
// it is granted when the layer keys again at that end.
void p25_AccessRequest(const P25AccessWord* word);
// Gives the grant back and clears the caller's pointer.
void p25_AccessRelease(const ConvRequest** grant);

uint32_t p25_AccessStateGet();
const ConvRequest* p25_AccessRecordGet();
// A new boot: off, no grant.
void p25_AccessPowerUp();
void p25_AccessTestReset();
// Test seams: a state by number (grant held in P25_ACCESS_GRANTED,
// P25_ACCESS_DSP_TX and P25_ACCESS_LOST), and
// the client operations handed to the request layer.
void p25_AccessTestSetState(uint32_t state);
const ConvClientOps* p25_AccessClientOps();
