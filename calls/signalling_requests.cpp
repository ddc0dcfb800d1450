#include "calls/signalling_requests.h"

#include "calls/digit_sequencer.h"
#include "calls/emergency/exclusive_level.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {
constexpr uint32_t kProfileKeyList = 0x14402;
}  // namespace

// The request queue is the tone digit sequencer (calls/digit_sequencer.h):
// kind = the notify task, the five parameters = its timings, the method
// table's begin / complete / abort = its startTone / stopTones /
// sequenceIdle, a word = a digit character, a message = the stop mark,
// continue / complete = the tone started / stopped reports.
namespace {
const SignallingMethods* g_methods;
uint32_t g_code;  // the code of the tone last asked for

void StartTone(uint32_t code) {
  g_code = code;
  if (g_methods != nullptr && g_methods->begin != nullptr) g_methods->begin(code);
}
void StopTones(uint32_t unused) {
  if (g_methods != nullptr && g_methods->complete != nullptr) g_methods->complete(unused);
}
void SequenceIdle(uint32_t unused) {
  if (g_methods != nullptr && g_methods->abort != nullptr) g_methods->abort(unused);
}
constexpr DigitToneOps kToneOps = {StartTone, StopTones, SequenceIdle};
}  // namespace

void call_SignallingRequestStart(uint32_t kind, const uint16_t* params, const SignallingMethods* methods) {
  g_methods = methods;
  const DigitTimings t = {kind, params[0], params[1], params[2], params[3], params[4]};
  call_DigitSequencerStart(&t, &kToneOps, 0);
}
void call_SignallingRequestStop() {
  call_DigitSequencerStop();
}
void call_SignallingQueueWord(uint32_t word) {
  (void)call_DigitSequencerQueueDigit(static_cast<char>(word & 0xFF));
}
// A message is the stop mark, whatever it carries.
void call_SignallingQueueMessage(const TaskMessage*) {
  (void)call_DigitSequencerQueueStop();
}
void call_SignallingQueueContinue() {
  call_DigitToneStarted(g_code);
}
void call_SignallingQueueComplete() {
  call_DigitToneStopped();
}

uint32_t call_SignallingCharToCode(char c) {
  const uint32_t code = call_DigitCode(c);
  return code == CALL_DIGIT_NONE ? CALL_CODE_UNKNOWN : code;
}
// The request's value names a record of the profile key table (0x144): its
// list 0x14402. Any other value, or no open codeplug, names no list.
bool call_SignallingListResolve(uint16_t value, uint32_t, uint32_t* field, uint16_t* record) {
  if (!db_IsInstanceOpen(1) || !cfg_HasRecord(kProfileKeyList, value)) return false;
  *field = kProfileKeyList;
  *record = value;
  return true;
}

uint8_t call_SessionSlotStart(void*, const SignallingSlotCallbacks* callbacks, const SessionSlotRequest* request,
                              uint32_t seven, uint8_t text_flag) {
  SessionSlotParams params{};
  params.kind = request->a;
  params.record = request->b;
  params.word = request->c;
  params.data = request->data;
  params.flags = request->channel_flag;
  params.signalling = 1;
  return call_SessionSlotOpen(text_flag, callbacks, 0, &params, seven, 0);
}
uint8_t call_ChannelTextFlag(uint16_t channel) {
  return (call_IsSecureChannel(channel) & 1) != 0 ? SLOT_FLAG_SECURE : 0;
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

const SignallingMethods* call_SignallingMethodsInUse() { return g_methods; }
