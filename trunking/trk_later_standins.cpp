#include "trunking/trk_later_standins.h"

#include <cstring>

#include "core/standin_calls.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"

namespace {
TrkLaterFake g;
}  // namespace

TrkLaterFake* trk_LaterFake() { return &g; }
void trk_LaterStandinsTestReset() { g = {}; }

uint32_t trk_GetRegistrationState() {
  PLACEHOLDER("trk_GetRegistrationState");
  return g.registration_state;
}

bool trk_DeregistrationPending() {
  PLACEHOLDER("trk_DeregistrationPending");
  return g.deregistration;
}

uint32_t trk_SetNetworkText(uint16_t parameter, const char* text, uint8_t length) {
  PLACEHOLDER("trk_SetNetworkText");
  const size_t n = length < sizeof g.text - 1 ? length : sizeof g.text - 1;
  g.text_parameter = parameter;
  std::memcpy(g.text, text, n);
  g.text[n] = 0;
  return 1;
}

void trk_SetDataKind(uint32_t value) {
  cp_SharedStateModify()->TrunkWord4 = value;
  PLACEHOLDER("trk_SetDataKind");
  sys_StandinKeep(g.data_kinds, value);
}
