#include "trunking/trk_log_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkLogFake g_fake;
}  // namespace

TrkLogFake* trk_LogFake() { return &g_fake; }
void trk_LogFakeReset() { g_fake = TrkLogFake{}; }

uint32_t trk_SyncStateGet() {
  PLACEHOLDER("trk_SyncStateGet");
  return g_fake.sync_state;
}
