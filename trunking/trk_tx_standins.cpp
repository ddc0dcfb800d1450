#include "trunking/trk_tx_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkTxFake g_fake;
}  // namespace

TrkTxFake* trk_TxFake() { return &g_fake; }
void trk_TxFakeReset() { g_fake = TrkTxFake{}; }

bool trk_IsTransmitInhibited() {
  PLACEHOLDER("trk_IsTransmitInhibited");
  return g_fake.inhibited;
}

uint32_t trk_TxPermissionValue() {
  PLACEHOLDER("trk_TxPermissionValue");
  return g_fake.permission;
}

uint32_t trk_EncryptionTestGet() {
  PLACEHOLDER("trk_EncryptionTestGet");
  return g_fake.encryption_test;
}
