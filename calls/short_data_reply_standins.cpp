#include "calls/short_data_reply_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
ShortDataReplyFake g_fake;
}  // namespace

ShortDataReplyFake* call_ShortDataReplyFake() { return &g_fake; }

void call_ShortDataReplySetup() {
  PLACEHOLDER("call_ShortDataReplySetup");
  sys_StandinRecord(g_fake, "call_ShortDataReplySetup");
}

void call_ShortDataReplyIdle() {
  PLACEHOLDER("call_ShortDataReplyIdle");
  sys_StandinRecord(g_fake, "call_ShortDataReplyIdle");
}

void call_ShortDataReplyFrameReceived(uint16_t channel) {
  PLACEHOLDER("call_ShortDataReplyFrameReceived");
  sys_StandinRecord(g_fake, "call_ShortDataReplyFrameReceived " + std::to_string(channel));
}

void call_ShortDataReplyRequested(uint16_t value, uint32_t ms) {
  PLACEHOLDER("call_ShortDataReplyRequested");
  std::string call = "call_ShortDataReplyRequested ";
  call += std::to_string(value);
  call += ' ';
  call += std::to_string(ms);
  sys_StandinRecord(g_fake, call);
}
