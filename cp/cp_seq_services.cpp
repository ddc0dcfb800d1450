#include "cp/cp_seq_services.h"

#include "platform/hal/hal.h"

namespace {
CpSeqFake g_fake;
}

CpSeqFake* cp_SeqFake() { return &g_fake; }

uint32_t cp_PendingChannelGet(uint16_t* out) {
  PLACEHOLDER("cp_PendingChannelGet");
  *out = g_fake.pending_flag != 0 ? g_fake.pending_value : 0xFFFF;
  return g_fake.pending_flag;
}

uint32_t cp_SeqClientQuery() {
  PLACEHOLDER("cp_SeqClientQuery");
  return g_fake.client_query;
}

void cp_SeqActivity(uint32_t on) {
  PLACEHOLDER("cp_SeqActivity");
  g_fake.activity.push_back(on);
}

void cp_DigitCollectorFeed(uint32_t symbol) {
  PLACEHOLDER("cp_DigitCollectorFeed");
  g_fake.digits.push_back(symbol);
}

uint16_t cp_NetworkWordGet() {
  PLACEHOLDER("cp_NetworkWordGet");
  return g_fake.network_word;
}
