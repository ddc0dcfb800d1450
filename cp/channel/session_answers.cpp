#include "cp/channel/session_answers.h"

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/conv_requests.h"

namespace {

constexpr uint32_t kAnswerPhaseTransmitting = 2;
constexpr uint32_t kAnswerPhasePass = 3;

// One per client entry of the request layer.
struct SessionEntry {
  uint8_t used;
  uint8_t code;
  uint8_t started;
  uint8_t on_air_sent;
  uint8_t interrupted;
};
SessionEntry g_sessionEntries[CP_CONV_CLIENTS];
uint32_t g_sessionInterruptions;

bool LayerOnAir() {
  const uint32_t phase = cp_ConvRequestView().phase;
  return phase == kAnswerPhaseTransmitting || phase == kAnswerPhasePass;
}

SessionEntry* SessionEntryOf(uint32_t index) {
  return index < CP_CONV_CLIENTS && g_sessionEntries[index].used != 0 ? &g_sessionEntries[index] : nullptr;
}

void SessionSendOnAir(SessionEntry& e) {
  if (e.on_air_sent != 0) return;
  e.on_air_sent = 1;
  cp_SessionAnswer(CP_ANSWER_ON_AIR, e.code);
}

// The last answer of a command: the entry is forgotten (the layer frees its
// client entry after this call).
void SessionFinish(uint32_t index, uint16_t id) {
  SessionEntry* e = SessionEntryOf(index);
  if (e == nullptr) return;
  const uint8_t code = e->code;
  *e = SessionEntry{};
  cp_SessionAnswer(id, code);
}

void SessionRefused(const ConvRequest*, uint32_t index, uint32_t, uint32_t) { SessionFinish(index, CP_ANSWER_REFUSED); }
void SessionStarted(const ConvRequest*, uint32_t index, uint32_t, uint32_t) {
  SessionEntry* e = SessionEntryOf(index);
  if (e == nullptr) return;
  e->started = 1;
  if (LayerOnAir()) SessionSendOnAir(*e);
}
void SessionEnded(const ConvRequest*, uint32_t index, uint32_t, uint32_t) {
  const SessionEntry* e = SessionEntryOf(index);
  SessionFinish(index, e != nullptr && e->interrupted != 0 ? CP_ANSWER_INTERRUPTED : CP_ANSWER_DONE);
}
void SessionFlushed(const ConvRequest*, uint32_t index, uint32_t, uint32_t) {
  SessionFinish(index, CP_ANSWER_INTERRUPTED);
}

constexpr ConvClientOps kSessionOps = {SessionRefused, SessionStarted, SessionEnded, SessionFlushed};

}  // namespace

void cp_SessionAnswer(uint16_t id, uint8_t code) { pers_RequestAnswerSend(id, code, CP_ANSWER_FLAGS); }

uint32_t cp_SessionClientRegister(uint8_t code) {
  const uint32_t index = cp_ConvClientRegister(code, &kSessionOps);
  if (index < CP_CONV_CLIENTS) g_sessionEntries[index] = SessionEntry{1, code, 0, 0, 0};
  return index;
}

uint32_t cp_SessionClientFind(uint8_t code) {
  for (uint32_t i = 0; i < CP_CONV_CLIENTS; ++i) {
    const SessionEntry& e = g_sessionEntries[i];
    if (e.used != 0 && e.code == code && cp_ConvClientFind(code) != CP_CONV_CLIENT_NONE) return i;
  }
  return CP_CONV_CLIENT_NONE;
}

void cp_SessionClientsOnAir() {
  for (uint32_t i = 0; i < CP_CONV_CLIENTS; ++i) {
    SessionEntry& e = g_sessionEntries[i];
    if (e.used == 0 || e.started == 0) continue;
    // An entry the layer freed without a last report (a give-back) is gone.
    if (cp_ConvClientFind(e.code) != i) {
      e = SessionEntry{};
      continue;
    }
    SessionSendOnAir(e);
  }
}

uint32_t cp_SessionInterruptions() { return g_sessionInterruptions; }

void cp_SessionClientsInterrupted() {
  g_sessionInterruptions++;
  for (SessionEntry& e : g_sessionEntries)
    if (e.used != 0) e.interrupted = 1;
}

void cp_SessionClientsTestReset() {
  for (SessionEntry& e : g_sessionEntries) e = SessionEntry{};
}
