#include "pers/trunked/supervision_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

SupFake g_fake;

}  // namespace

SupFake* sup_Fake() { return &g_fake; }
void sup_FakeReset() { g_fake = {}; }

void sup_Message2C5E(uint8_t node) {
  PLACEHOLDER("sup_Message2C5E");
  sys_StandinRecord(g_fake, "sup_Message2C5E " + std::to_string(node));
}
