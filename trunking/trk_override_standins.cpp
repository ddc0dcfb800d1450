#include "trunking/trk_override_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkOverrideFake g_fake;
}  // namespace

TrkOverrideFake* trk_OverrideFake() { return &g_fake; }
void trk_OverrideFakeReset() { g_fake = TrkOverrideFake{}; }

void trk_OperationStart() {
  PLACEHOLDER("trk_OperationStart");
  g_fake.starts++;
}

void trk_OperationResume() {
  PLACEHOLDER("trk_OperationResume");
  g_fake.resumes++;
}

void trk_OverrideApplied() {
  PLACEHOLDER("trk_OverrideApplied");
  g_fake.applied++;
}

uint32_t trk_Tune(const TrkTuneChannel& channel, uint32_t direction) {
  PLACEHOLDER("trk_Tune");
  g_fake.tunes++;
  g_fake.last_tune = channel;
  g_fake.last_tune_direction = direction;
  return g_fake.tune_result;
}

uint32_t trk_ControlChannelIndexGet() {
  PLACEHOLDER("trk_ControlChannelIndexGet");
  return g_fake.control_index;
}

uint32_t trk_ChannelFrequencyGet(uint32_t, uint32_t direction) {
  PLACEHOLDER("trk_ChannelFrequencyGet");
  return g_fake.control_hz[direction ? 1 : 0];
}

bool trk_FrequencyValid(uint32_t hz) {
  PLACEHOLDER("trk_FrequencyValid");
  return hz != 0 && hz != g_fake.invalid_hz;
}

void trk_OperationQualityOffer(uint16_t quality, uint8_t on_traffic) {
  PLACEHOLDER("trk_OperationQualityOffer");
  sys_StandinKeep(g_fake.calls, "trk_OperationQualityOffer " + std::to_string(quality) + " " + std::to_string(on_traffic));
}

void trk_OperationDecodeRate(uint16_t rate, uint8_t full) {
  PLACEHOLDER("trk_OperationDecodeRate");
  sys_StandinKeep(g_fake.calls, "trk_OperationDecodeRate " + std::to_string(rate) + " " + std::to_string(full));
}
