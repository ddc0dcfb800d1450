#include "trunking/trk_test_standins.h"

#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {

TrkTestFake g_fake;

// The test channel's Phase 2 events take the actions of the link upcall's
// kinds 7 to 10 (the encryption key operations).
void Ph2(uint32_t kind, uint32_t data) {
  g_fake.ph2_calls++;
  g_fake.ph2_kind = kind;
  g_fake.ph2_data = data;
  trk_LinkUpcall(TRK_CONTEXT_PH2, kind, data);
}

}  // namespace

TrkTestFake* trk_TestFake() { return &g_fake; }
void trk_TestFakeReset() { g_fake = TrkTestFake{}; }

void trk_Ph2TxDecision(uint32_t data) {
  Ph2(7, data);
}

void trk_Ph2TxOver(uint32_t data) {
  Ph2(8, data);
}

void trk_Ph2CryptoReceived(uint32_t data) {
  Ph2(9, data);
}

void trk_Ph2Status(uint32_t data) {
  Ph2(10, data);
}
