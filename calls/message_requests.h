// The message and command requests of the emergency cycle and the slot
// jobs: each is posted to the CP task as a 0x1809 request
// (call_PostRequest1809) through a request slot, and waits until that slot
// is released (the CP task's answer, or another service taking the slot
// over). One request of each message type (0-3) and one command wait at a
// time; the message services answer a second one with a refusal.
//
// Commands have two states: busy (a command's request slot is held) and
// pending (a command asked while busy, recorded with its type; the last one
// asked is kept). call_IsCommandPending reads the pending record; a
// successful call_PostCommand of the pending command (by its type, or by
// type 0, which names the pending one) clears it.
//
// The 0x1809 payloads are the signalling request body of
// calls/slots/request_messages.h (fields not named are 0):
//   message request:  type; word B the channel; word C the flag
//   typed request:    type
//   command:          type; options bit 5: the selected channel's monitor
//                     is on
//   pending value:    type 15; value the pending value; word B the channel
//
// A request slot is taken only while one is free: the message requests
// post for peers (serial commands, the user interface, the device API), so
// a burst of them is refused (SLOT_NONE, false), never the radio stopped by
// an empty free list.
//
// When a request's slot is released its poster hears of it: the emergency
// cycle of a message request through call_EmergencyCycleMessageDone and of
// a command posted with a == 1 (its own) through
// call_EmergencyCycleCommandDone; a typed request with a completion through
// it; a slot job step waiting on the slot through stepseq_OnRequestDone.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/slots/request_messages.h"

constexpr uint8_t CALL_MSG_NO_SLOT = 255;
constexpr uint32_t CALL_MSG_TYPES = 4;
constexpr uint32_t CALL_MSG_EMERGENCY_TYPE = 3;
constexpr uint32_t CALL_MSG_PENDING_VALUE_KIND = 15;

// A message request of the type (0-3) on the channel: false with slot 255
// while one of that type waits or no request slot is free.
bool call_MsgRequestPost(uint32_t type, uint32_t flag, uint8_t* slot, uint16_t channel);
// A command of the type (1-4; 0 the pending command): false with slot 0
// while a command's slot is held (the command is then recorded as pending),
// when type 0 finds none pending, or when no request slot is free.
bool call_PostCommand(uint32_t a, uint32_t type, uint8_t* slot);
// A command of that type is pending.
bool call_IsCommandPending(uint32_t value);
// A waiting emergency-kind (type 3) request is sent on (its slot's request
// goes to the CP task) and 1; else 0.
bool call_MsgEmergencyAdvance();
// The typed requests of the slot jobs: types 0-2 with the fixed payload; the
// same for types 0-3 with a completion called with the slot when it is
// released; kind 15 with the stored pending value (then cleared), 0 when
// none is stored. Each answers true after posting, with the slot.
using CallRequestDoneFn = bool (*)(uint8_t slot);
bool call_MsgTypeRequest(uint32_t type, uint8_t* slot);
bool call_MsgTypeRequestCb(uint32_t type, CallRequestDoneFn done, uint8_t* slot);
bool call_PendingValueRequest(uint16_t channel, uint8_t* slot);
// The payload call_PendingValueRequest posts for a stored value. No writer
// of the value exists yet: the request answers 0 until one does.
CallSignallingBody call_PendingValueBody(uint16_t value, uint16_t channel);
