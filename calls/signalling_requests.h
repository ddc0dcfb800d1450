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

constexpr uint32_t CALL_CODE_UNKNOWN = 0xFFFFFFFF;

// A signalling service's method table (called by the request queue).
struct SignallingMethods {
  void (*begin)(uint32_t request);
  void (*complete)(uint32_t request);
  void (*abort)(uint32_t request);
};

// The session slot call-backs: accepted, finished with a result, failed,
// done and an empty fifth, in the slot layer's five places.
using SignallingSlotCallbacks = SessionSlotOps;

// A session slot request.
struct SessionSlotRequest {
  uint32_t a;
  uint32_t b;
  uint32_t c;
  const void* data;
  uint8_t channel_flag;
};

// Request queue.
void call_SignallingRequestStart(uint32_t kind, const uint16_t* params, const SignallingMethods* methods);
void call_SignallingRequestStop();
void call_SignallingQueueWord(uint32_t word);                  // CP message 0x1844
void call_SignallingQueueMessage(const TaskMessage* message);  // CP message 0x1845
void call_SignallingQueueContinue();
void call_SignallingQueueComplete();

// Characters and lists: the code of a character (CALL_CODE_UNKNOWN when
// none); the list field and record a request names: list 0x14402 of the
// profile key record `value` (false when the table has no such record).
uint32_t call_SignallingCharToCode(char c);
bool call_SignallingListResolve(uint16_t value, uint32_t word_b, uint32_t* field, uint16_t* record);

// Session slots: starts a slot (session, call-backs, request, 7, text flag)
// and returns the start's result byte: the slot layer's open with the words
// A, B, C and the data pointer as its parameters and the text flag first.
uint8_t call_SessionSlotStart(void* session, const SignallingSlotCallbacks* callbacks,
                              const SessionSlotRequest* request, uint32_t seven, uint8_t text_flag);
// The slot flags of a channel: SLOT_FLAG_SECURE on a secure channel.
uint8_t call_ChannelTextFlag(uint16_t channel);
// The session hold table's steps: busy holds service 10 off (when the first
// live session allows it) and posts PERS 0x1C4B {1}; idle releases it (same
// condition) and posts 0x1C4B {0}; pending is the 0x1401 hold.
void call_SessionsBusyStep(bool allows_text);
void call_SessionsIdleStep(bool allows_text);
bool call_SessionsPending();

// Test support: the method table of the request the queue runs (null before
// the first start).
const SignallingMethods* call_SignallingMethodsInUse();
