#include "calls/call_context_standins.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallContextFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallContextFake* call_ContextFake() { return &g; }
void call_ContextStandinsTestReset() { g = {}; }

bool call_MsgEmergencyAdvance() {
  PLACEHOLDER("call_MsgEmergencyAdvance");
  Record("call_MsgEmergencyAdvance");
  return g.emergency_advance;
}

bool call_MsgRequestPost(uint32_t type, uint32_t flag, uint8_t* slot, uint16_t channel) {
  PLACEHOLDER("call_MsgRequestPost");
  Record("call_MsgRequestPost " + std::to_string(type) + " " + std::to_string(flag) + " " + std::to_string(channel));
  *slot = g.msg_request_post ? g.request_slot : 255;
  return g.msg_request_post;
}

bool call_PostCommand(uint32_t a, uint32_t type, uint8_t* slot) {
  PLACEHOLDER("call_PostCommand");
  Record("call_PostCommand " + std::to_string(a) + " " + std::to_string(type));
  *slot = g.post_command ? g.request_slot : 0;
  return g.post_command;
}

bool call_IsCommandPending(uint32_t value) {
  PLACEHOLDER("call_IsCommandPending");
  return g.command_pending != 0 && value == g.command_pending;
}

bool call_MsgTypeRequest(uint32_t type, uint8_t* slot) {
  PLACEHOLDER("call_MsgTypeRequest");
  Record("call_MsgTypeRequest " + std::to_string(type));
  *slot = g.request_slot;
  return g.msg_type_request;
}

bool call_MsgTypeRequestCb(uint32_t type, CallRequestDoneFn done, uint8_t* slot) {
  PLACEHOLDER("call_MsgTypeRequestCb");
  Record("call_MsgTypeRequestCb " + std::to_string(type));
  g.type_request_done = done;
  *slot = g.request_slot;
  return g.msg_type_request_cb;
}

bool call_PendingValueRequest(uint16_t channel, uint8_t* slot) {
  PLACEHOLDER("call_PendingValueRequest");
  Record("call_PendingValueRequest " + std::to_string(channel));
  *slot = g.request_slot;
  return g.pending_value_request;
}
