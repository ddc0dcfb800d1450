#include "pers/services/pending_b87a.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersPendingB87aFake g_fake;
}  // namespace

PersPendingB87aFake* pers_PendingB87aFake() { return &g_fake; }
void pers_PendingB87aFakeReset() { g_fake = {}; }

void pers_PostCategory11Event(uint8_t node) {
  PLACEHOLDER("pers_PostCategory11Event");
  sys_StandinRecord(g_fake, "pers_PostCategory11Event " + std::to_string(node));
}
