#include "cp/channel/tx_timeout.h"

#include "platform/hal/hal.h"

namespace {
CpTxTimeoutFake g_fake;
}

void cp_SetTxTimeoutConfig(const ChannelConfigRecord* record) {
  PLACEHOLDER("cp_SetTxTimeoutConfig");
  g_fake.sets++;
  g_fake.last = *record;
}

void cp_ClearTxTimeoutConfig() {
  PLACEHOLDER("cp_ClearTxTimeoutConfig");
  g_fake.clears++;
}

CpTxTimeoutFake* cp_TxTimeoutFake() { return &g_fake; }
