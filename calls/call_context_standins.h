// What the channel context and the emergency procedure use of the call
// services not built yet: the call request manager's mode and the message
// requests. Stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_ContextFake and answer from
// it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The channel's mode-list value, the current mode and its clearing are the
// status number service's (calls/data_support.h).
#include "calls/data_support.h"
// Advances the emergency-kind message request when it waits: 1, else 0.
bool call_MsgEmergencyAdvance();
// The message services' requests of the emergency cycles: a message request
// of the type on the channel (slot 255 when none was posted), a command of
// the type (false with slot 0 while the services are busy), and whether a
// command with the recorded value is pending. The stand-ins post nothing:
// they answer false (slot 255 / 0) unless a test sets the fake's answers.
bool call_MsgRequestPost(uint32_t type, uint32_t flag, uint8_t* slot, uint16_t channel);
bool call_PostCommand(uint32_t a, uint32_t type, uint8_t* slot);
bool call_IsCommandPending(uint32_t value);
// The message services' typed requests of the slot jobs: the message request
// of the type (0x1809 with its fixed payload), the same with a completion
// call-back (called with the request slot when the request ends), and the
// kind-15 request with the stored pending value. Each answers true after
// posting, with the slot it used; the stand-ins post nothing and answer false
// (the step is skipped) unless a test sets the fake's answers.
using CallRequestDoneFn = bool (*)(uint8_t slot);
bool call_MsgTypeRequest(uint32_t type, uint8_t* slot);
bool call_MsgTypeRequestCb(uint32_t type, CallRequestDoneFn done, uint8_t* slot);
bool call_PendingValueRequest(uint16_t channel, uint8_t* slot);

struct CallContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool emergency_advance;         // call_MsgEmergencyAdvance
  bool msg_request_post;          // call_MsgRequestPost
  bool post_command;              // call_PostCommand
  uint32_t command_pending;       // call_IsCommandPending: the pending command's value, 0 none
  uint8_t request_slot;           // the slot a posted request or command gives
  bool msg_type_request;          // call_MsgTypeRequest
  bool msg_type_request_cb;       // call_MsgTypeRequestCb
  bool pending_value_request;     // call_PendingValueRequest
  CallRequestDoneFn type_request_done;  // the call-back call_MsgTypeRequestCb was given
};
CallContextFake* call_ContextFake();
void call_ContextStandinsTestReset();
