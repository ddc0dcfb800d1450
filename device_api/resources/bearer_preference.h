// Bearer preference resource "bearer/v0/preference" (GET and PUT; created
// by bearers.cpp): which entry of the bearer table the radio prefers, with
// a preference flag, and a client's request for another preference. The
// device API chooses nothing itself: a PUT becomes the PERS event 0x1C5B
// (code 25 with the flag, else 24; value the target: 0..3 an entry, 6
// automatic selection), and the request stays not ready until a bearer
// event 0x1D5F from port 6 reports the outcome (kind 3 done, kind 4
// failed); the same PUT then reads it. preferred and flag follow the bearer
// events alone.
//
// States of pending: 4 (none) -> target (a PUT starts an update) -> 4 (a
// PUT for the same target sees the outcome, or the update is abandoned).
// Nothing in this radio answers codes 24 and 25, so an update left pending
// beyond the engine's postpone limit (30000 ms) is abandoned (pending 4,
// outcome 0, logged) before the next GET or PUT is judged; a request that
// was already waiting then stays not ready and meets the engine's time-out.
// Without that, one PUT would leave every later GET not ready for good.
//
// 0x1D5F as read (84 bytes, big-endian): +9 u8 sender port, +12 u32 kind,
// +20 u32 index, +24 u32 value. PERS task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"

constexpr uint32_t API_PREFERENCE_AUTOMATIC = 6;     // target: the bearer service chooses
constexpr uint32_t API_PREFERENCE_NONE = 4;          // preferred / pending: none
constexpr uint32_t API_PREFERENCE_EVENT_FLAG = 25;   // 0x1C5B code with the preference flag
constexpr uint32_t API_PREFERENCE_EVENT_PLAIN = 24;  // without
constexpr uint8_t API_BEARER_SERVICE_PORT = 6;

enum : uint32_t { API_OUTCOME_NONE = 0, API_OUTCOME_FAILED = 1, API_OUTCOME_DONE = 2 };

// Error lines.
enum : long {
  API_PREFERENCE_LINE_SIZING = 331,
  API_PREFERENCE_LINE_ENCODING = 332,
  API_PREFERENCE_LINE_PAYLOAD = 333,
  API_PREFERENCE_LINE_EMPTY = 334,
  API_PREFERENCE_LINE_DECODE = 335,
  API_PREFERENCE_LINE_UNKNOWN = 336,
  API_PREFERENCE_LINE_FAILED = 337,
};

enum : uint32_t {
  API_LOG_PREFERENCE_ABANDONED = 15240,  // an update pending too long was abandoned (target, ms pending)
  API_PREFERENCE_FATAL_ENTRY = 15241,    // a handler before the service, or another method (code)
  API_PREFERENCE_FATAL_INDEX = 15242,    // preferred above 3 (preferred)
};

int HandleBearerPreferenceResourceRequest(const CoapMessage* request, CoapMessage* response);
int HandleGetBearerPreference(const CoapMessage* request, CoapMessage* response);
int HandleUpdateBearerPreference(const CoapMessage* request, CoapMessage* response);
// PERS: a copy of every 0x1D5F (84 bytes).
void api_BearerPreferenceOnEvent(const uint8_t* message);

// ---- Test support ----------------------------------------------------------------------

struct ApiPreferenceView {
  uint32_t preferred;
  uint32_t pending;
  uint32_t outcome;
  bool flag;
  uint32_t abandoned;  // updates abandoned since the reset
};
ApiPreferenceView api_PreferenceView();
void api_PreferenceTestReset();
