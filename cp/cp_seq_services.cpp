#include "cp/cp_seq_services.h"

#include "platform/hal/hal.h"

namespace {
CpSeqFake g_fake;
}

CpSeqFake* cp_SeqFake() { return &g_fake; }

void cp_ConvOperationPost(uint8_t op_byte, uint32_t op_word, uint32_t two, uint32_t five, uint8_t flag28,
                          uint8_t flag27, uint32_t flag_word) {
  PLACEHOLDER("cp_ConvOperationPost");
  g_fake.posts.push_back({op_byte, op_word, two, five, flag28, flag27, flag_word});
}

void cp_ConvOperationStart(const ConvRequest* op, CpSeqDoneFn done, uint32_t argument) {
  PLACEHOLDER("cp_ConvOperationStart");
  g_fake.starts.push_back(*op);
  g_fake.done = done;
  g_fake.start_argument = argument;
}

void cp_ConvOperationEvent(uint32_t event, uint32_t argument) {
  PLACEHOLDER("cp_ConvOperationEvent");
  g_fake.events.push_back(event << 16 | (argument & 0xFFFF));
}

uint16_t cp_NetworkWordGet() {
  PLACEHOLDER("cp_NetworkWordGet");
  return g_fake.network_word;
}
