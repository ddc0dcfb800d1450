#include "trunking/trk_log_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkLogFake g_fake;
}  // namespace

TrkLogFake* trk_LogFake() { return &g_fake; }
void trk_LogFakeReset() { g_fake = TrkLogFake{}; }

uint16_t trk_GetQualityParamB() {
  PLACEHOLDER("trk_GetQualityParamB");
  return g_fake.quality_b;
}

uint16_t trk_QualityValue(uint32_t limit, uint32_t option) {
  PLACEHOLDER("trk_QualityValue");
  g_fake.last_quality_limit = limit;
  g_fake.last_quality_option = option;
  return g_fake.quality_value;
}

uint32_t trk_SyncStateGet() {
  PLACEHOLDER("trk_SyncStateGet");
  return g_fake.sync_state;
}
