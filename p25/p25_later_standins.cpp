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

void p25_TxSetSequencer(P25SequencerFn fn) { g_sequencer = fn; }
P25SequencerFn p25_TxSequencerGet() { return g_sequencer; }
