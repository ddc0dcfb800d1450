#include "p25/p25_later_standins.h"

#include "platform/hal/hal.h"

namespace {
P25LaterFake g_fake;
P25SequencerFn g_sequencer;
}  // namespace

P25LaterFake* p25_LaterFake() { return &g_fake; }
void p25_LaterFakeReset() {
  g_fake = P25LaterFake{};
  g_sequencer = nullptr;
}

uint32_t p25_AccessEvent(uint32_t event) {
  PLACEHOLDER("p25_AccessEvent");
  g_fake.access_events.push_back(event);
  return g_fake.access_taken;
}



void p25_TxSessionStart(const P25TxRequest* request) {
  PLACEHOLDER("p25_TxSessionStart");
  g_fake.sessions.push_back(*request);
}

void p25_TxSessionEvent(uint32_t event) {
  PLACEHOLDER("p25_TxSessionEvent");
  g_fake.session_events.push_back(event);
}

void p25_TxSetSequencer(P25SequencerFn fn) { g_sequencer = fn; }
P25SequencerFn p25_TxSequencerGet() { return g_sequencer; }
