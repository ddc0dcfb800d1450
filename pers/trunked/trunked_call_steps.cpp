#include "pers/trunked/trunked_call_steps.h"

#include "calls/indications.h"
#include "core/fatal.h"
#include "trunking/end_reason_indication.h"
#include "trunking/trk_traffic_clients.h"

namespace {
void RunStep(void* args) { pers_PostedCopy<TrunkedStep>(args)(); }
}  // namespace

void pers_TrunkedStepAdd(TrunkedSteps* list, TrunkedStep step, uint32_t fatal, uint32_t state) {
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->steps[i] == step) return;
  if (list->count == TRUNKED_STEPS) SYS_FATAL(fatal, state);
  list->steps[list->count++] = step;
}

void pers_TrunkedStepsFlush(TrunkedSteps* list) {
  const TrunkedSteps posted = *list;
  list->count = 0;
  for (uint32_t i = 0; i < posted.count; ++i) pers_PostCopy(RunStep, posted.steps[i]);
}

TrunkedGrant pers_TrunkedGrantRead(const TrkEvent& e, uint32_t r, uint32_t explicit_r, uint32_t t) {
  return {trk_EventRead(&e, r, 4), static_cast<uint8_t>(trk_EventRead(&e, explicit_r, 1)),
          static_cast<uint16_t>(trk_EventRead(&e, t, 2)), static_cast<uint16_t>(trk_EventRead(&e, t + 2, 2))};
}

void pers_TrunkedChannelRequest(uint8_t slot, const TrunkedGrant& grant) {
  TrafficRequest r{};
  r.slot = slot;
  r.has_channel_r = 1;
  r.channel_r = {static_cast<uint8_t>(grant.channelR >> 24), static_cast<uint16_t>(grant.channelR)};
  r.explicit_r = grant.explicitR;
  r.channel_t = {static_cast<uint8_t>(grant.channelT0 >> 8), grant.channelT1};
  r.kind = 0;
  trk_PostClientRequest(&r);
}

void pers_TrunkedEndIndication(uint8_t reason) {
  uint32_t code = 0, kind = 0;
  trk_MapEndReasonIndication(reason, &code, &kind);
  const IndicationRecord r = {kind, code, 0};
  call_PostIndication(&r, 0, 0);
}
