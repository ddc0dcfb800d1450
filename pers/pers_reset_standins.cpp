#include "pers/pers_reset_standins.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_resets;
}  // namespace

void pers_ServicesReset() {
  PLACEHOLDER("pers_ServicesReset");
  ++g_resets;
}

uint32_t pers_ServicesResetCount() { return g_resets; }
