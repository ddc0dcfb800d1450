// The call and message services' side of analog signalling: the request
// queue that runs status requests with a service's method table, the
// character-to-code conversion and codeplug list resolution of signalling
// requests, the session slots, a channel's text flag, the busy, idle and
// pending steps of the sessions (built).
//
// The request queue and the character codes are the tone digit sequencer's
// (calls/digit_sequencer.h). The slot start is the session slot layer's open
// (calls/session_slots.h) under the name the analog services use.
#pragma once

#include <cstdint>

#include "calls/session_slots.h"
#include "core/msg.h"
#include "cp/upcalls.h"

// CALL_CODE_UNKNOWN, the method table, the slot call-backs and the slot
// request, with the calls the analog services make: cp/upcalls.h.

// Test support: the method table of the request the queue runs (null before
// the first start).
const SignallingMethods* call_SignallingMethodsInUse();
