#include "cp/cp_signal_hold.h"

#include "platform/hal/hal.h"

namespace {
bool g_hold;
}  // namespace

bool cp_SignalHoldActive() {
  PLACEHOLDER("cp_SignalHoldActive");
  return g_hold;
}

void cp_SignalHoldTestSet(bool on) { g_hold = on; }
