#include "p25/packet_data/pd_receive.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
PdRxFake g_fake = {{2, 0}, 0, 0, {}, 0};
}  // namespace

PdRxAnswer pd_RxBlock(const uint16_t* block, uint32_t is_header) {
  PLACEHOLDER("pd_RxBlock");
  g_fake.calls++;
  if (is_header != 0) g_fake.header_calls++;
  std::memcpy(g_fake.last_block, block, sizeof g_fake.last_block);
  g_fake.last_is_header = is_header;
  return g_fake.answer;
}

PdRxFake* pd_RxFake() { return &g_fake; }
void pd_RxFakeReset() { g_fake = PdRxFake{{2, 0}, 0, 0, {}, 0}; }
