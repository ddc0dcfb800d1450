#include "calls/call_feature_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallFeatureFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallFeatureFake* call_FeatureFake() { return &g; }
void call_FeatureStandinsTestReset() { g = {}; }

void call_FeatureRequest(const CallFeatureCallRequest* r) {
  PLACEHOLDER("call_FeatureRequest");
  Record("call_FeatureRequest " + std::to_string(r->callType) + " " + std::to_string(r->targetUnit) + " " +
         std::to_string(r->party.unitId) + " mode " + std::to_string(r->mode));
  if (g.hold) {
    g.held = r->done;
    return;
  }
  if (r->done != nullptr) r->done(0);
}

void call_FeatureEvent(uint32_t word) {
  PLACEHOLDER("call_FeatureEvent");
  Record("call_FeatureEvent " + std::to_string(word));
}

bool call_MsgRequestActive() {
  PLACEHOLDER("call_MsgRequestActive");
  return g.msg_request_active;
}
