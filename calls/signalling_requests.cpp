#include "calls/signalling_requests.h"

#include <cstring>

#include "calls/emergency/exclusive_level.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"

namespace {
CallSignallingFake g_fake;

void Called(const char* name) { g_fake.calls.emplace_back(name); }
}  // namespace

CallSignallingFake* call_SignallingFake() { return &g_fake; }

void call_SignallingRequestStart(uint32_t kind, const uint16_t* params, const SignallingMethods* methods) {
  PLACEHOLDER("call_SignallingRequestStart");
  Called("call_SignallingRequestStart");
  g_fake.last_kind = kind;
  std::memcpy(g_fake.last_params, params, sizeof g_fake.last_params);
  g_fake.last_methods = methods;
}
void call_SignallingRequestStop() {
  PLACEHOLDER("call_SignallingRequestStop");
  Called("call_SignallingRequestStop");
}
void call_SignallingQueueWord(uint32_t word) {
  PLACEHOLDER("call_SignallingQueueWord");
  Called("call_SignallingQueueWord");
  g_fake.words.push_back(word);
}
void call_SignallingQueueMessage(const TaskMessage* message) {
  PLACEHOLDER("call_SignallingQueueMessage");
  Called("call_SignallingQueueMessage");
  g_fake.words.push_back(message->id);
}
void call_SignallingQueueContinue() {
  PLACEHOLDER("call_SignallingQueueContinue");
  Called("call_SignallingQueueContinue");
}
void call_SignallingQueueComplete() {
  PLACEHOLDER("call_SignallingQueueComplete");
  Called("call_SignallingQueueComplete");
}

uint32_t call_SignallingCharToCode(char c) {
  PLACEHOLDER("call_SignallingCharToCode");
  const size_t at = c == '\0' ? std::string::npos : g_fake.alphabet.find(c);
  return at == std::string::npos ? CALL_CODE_UNKNOWN : static_cast<uint32_t>(at);
}
bool call_SignallingListResolve(uint16_t, uint32_t, uint32_t* field, uint16_t* record) {
  PLACEHOLDER("call_SignallingListResolve");
  Called("call_SignallingListResolve");
  *field = g_fake.list_field;
  *record = g_fake.list_record;
  return g_fake.list_resolves;
}

uint8_t call_SessionSlotStart(void*, const SignallingSlotCallbacks* callbacks, const SessionSlotRequest* request,
                              uint32_t seven, uint8_t text_flag) {
  Called("call_SessionSlotStart");
  SessionSlotParams params{};
  params.kind = request->a;
  params.record = request->b;
  params.word = request->c;
  params.data = request->data;
  params.flags = request->channel_flag;
  return call_SessionSlotOpen(text_flag, callbacks, 0, &params, seven, 0);
}
uint16_t call_CurrentChannelGet() {
  PLACEHOLDER("call_CurrentChannelGet");
  return g_fake.current_channel;
}
uint8_t call_ChannelTextFlag(uint16_t) {
  PLACEHOLDER("call_ChannelTextFlag");
  return g_fake.text_flag;
}
// The hold table's busy and idle steps: service 10 follows the table when
// the first live session allows it, and the PERS task hears 0x1C4B either way.
void call_SessionsBusyStep(bool allows_text) {
  if (allows_text) call_ExclusiveHoldSessions();
  pers_PostWord1C4B(1);
}
void call_SessionsIdleStep(bool allows_text) {
  if (allows_text) call_ExclusiveReleaseSessions();
  pers_PostWord1C4B(0);
}
bool call_SessionsPending() { return call_ExclusiveHoldRequest() != 0; }
