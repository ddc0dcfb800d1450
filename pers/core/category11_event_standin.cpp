#include "pers/core/category11_event_standin.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersCategory11EventFake g_fake;
}  // namespace

PersCategory11EventFake* pers_Category11EventFake() { return &g_fake; }
void pers_Category11EventFakeReset() { g_fake = {}; }

void pers_PostCategory11Event(uint8_t node) {
  PLACEHOLDER("pers_PostCategory11Event");
  sys_StandinRecord(g_fake, "pers_PostCategory11Event " + std::to_string(node));
}
