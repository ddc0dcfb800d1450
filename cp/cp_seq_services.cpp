#include "cp/cp_seq_services.h"

#include "platform/hal/hal.h"

namespace {
CpSeqFake g_fake;
}

CpSeqFake* cp_SeqFake() { return &g_fake; }

uint16_t cp_NetworkWordGet() {
  PLACEHOLDER("cp_NetworkWordGet");
  return g_fake.network_word;
}
