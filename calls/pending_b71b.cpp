#include "calls/pending_b71b.h"

#include "calls/data_channel_access.h"
#include "core/post_value.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

DataBearerPendingFake g_bearer = {{}, nullptr, true, nullptr, false};

void Record(const std::string& call) { sys_StandinRecord(g_bearer, call); }

void RefusedAtOnce(void* args) {
  const DataConfirmAnswerFn answer = sys_ValueOf<DataConfirmAnswerFn>(args);
  answer(1);
}

}  // namespace

DataBearerPendingFake* call_DataBearerPendingFake() { return &g_bearer; }
void call_DataBearerPendingTestReset() { g_bearer = {{}, nullptr, true, nullptr, false}; }

void pd_DataChannelReached() {
  PLACEHOLDER("pd_DataChannelReached");
  Record("pd_DataChannelReached");
}

void pd_DataChannelFailed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest) {
  PLACEHOLDER("pd_DataChannelFailed");
  Record("pd_DataChannelFailed " + std::to_string(source) + " " + std::to_string(code) + " " +
         std::to_string(cancelNeeded) + " " + std::to_string(dataChannelRequest));
}

void pd_DataGrantOffered(const DataChannelGrant* grant) {
  PLACEHOLDER("pd_DataGrantOffered");
  Record("pd_DataGrantOffered " + std::to_string(grant->options));
}

void pd_DataConfirmOffer(DataConfirmAnswerFn answer, uint8_t options) {
  PLACEHOLDER("pd_DataConfirmOffer");
  g_bearer.answer = answer;
  if (g_bearer.slot0Empty) {
    sys_PostValue(TASK_PERS, RefusedAtOnce, answer);
    return;
  }
  Record("pd_DataConfirmOffer " + std::to_string(options));
}

void pd_DataRegistrationChanged() {
  PLACEHOLDER("pd_DataRegistrationChanged");
  Record("pd_DataRegistrationChanged");
}

void pd_DataChannelLost() {
  PLACEHOLDER("pd_DataChannelLost");
  Record("pd_DataChannelLost");
}

bool pd_DataEnabled() {
  PLACEHOLDER("pd_DataEnabled");
  return g_bearer.enabled;
}
