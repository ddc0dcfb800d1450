#include "trunking/trk_key_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkKeyStandinsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkKeyStandinsFake* trk_KeyStandinsFake() { return &g; }
void trk_KeyStandinsTestReset() { g = {}; }

void trk_KeyLoadTransmit(TrkKeyDoneFn done) {
  PLACEHOLDER("trk_KeyLoadTransmit");
  Record(done != nullptr ? "trk_KeyLoadTransmit" : "trk_KeyLoadTransmit none");
  if (done != nullptr) done(1);
}

void trk_KeyReleaseTransmit() {
  PLACEHOLDER("trk_KeyReleaseTransmit");
  Record("trk_KeyReleaseTransmit");
}

void trk_KeySelectReceive() {
  PLACEHOLDER("trk_KeySelectReceive");
  Record("trk_KeySelectReceive");
}

void trk_KeyReleaseReceive() {
  PLACEHOLDER("trk_KeyReleaseReceive");
  Record("trk_KeyReleaseReceive");
}
