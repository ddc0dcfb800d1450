#include "trunking/trk_roaming_standins.h"

#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"

namespace {

TrkRoamingStandinsFake g;
// The site evaluation's parameters with the defaults they keep until the
// first load.
constexpr RoamingParameters kDefaultParameters = {950, 30000, 2000, 10000, 0, 0, 0, 0};
RoamingParameters g_parameters = kDefaultParameters;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkRoamingStandinsFake* trk_RoamingStandinsFake() { return &g; }
void trk_RoamingStandinsTestReset() {
  g = {};
  g_parameters = kDefaultParameters;
}

void trk_LearningStart(TrkSearchDoneFn done) {
  PLACEHOLDER("trk_LearningStart");
  Record("trk_LearningStart");
  g.learning_done = done;
  g.learning_active = true;
}

void trk_LearningEvent(uint32_t event) {
  PLACEHOLDER("trk_LearningEvent");
  Record("trk_LearningEvent " + std::to_string(event));
  if (!g.learning_active || (event != 1 && event != 7)) return;
  g.learning_active = false;
  if (g.learning_done != nullptr) g.learning_done(event == 1 ? 3 : 0);
}

bool trk_HoldStarting() {
  PLACEHOLDER("trk_HoldStarting");
  return g.hold_starting;
}

uint32_t trk_HoldEnd() {
  PLACEHOLDER("trk_HoldEnd");
  Record("trk_HoldEnd");
  return 1;
}

void trk_HoldForget() {
  PLACEHOLDER("trk_HoldForget");
  Record("trk_HoldForget");
}

void trk_HoldStartWindow(uint8_t start) {
  PLACEHOLDER("trk_HoldStartWindow");
  Record("trk_HoldStartWindow " + std::to_string(start));
}

void trk_HoldSearchDone(uint8_t again) {
  PLACEHOLDER("trk_HoldSearchDone");
  Record("trk_HoldSearchDone " + std::to_string(again));
}

void trk_HoldInterrupt() {
  PLACEHOLDER("trk_HoldInterrupt");
  Record("trk_HoldInterrupt");
}

void trk_LoadRoamingParameters(uint16_t network) {
  PLACEHOLDER("trk_LoadRoamingParameters");
  Record("trk_LoadRoamingParameters " + std::to_string(network));
}

const RoamingParameters* trk_GetRoamingParameters() {
  PLACEHOLDER("trk_GetRoamingParameters");
  return &g_parameters;
}

bool trk_RoamingFlag(uint32_t mask) {
  PLACEHOLDER("trk_RoamingFlag");
  return (g_parameters.flags & mask) != 0;
}

bool trk_PreferredSiteCheck() {
  PLACEHOLDER("trk_PreferredSiteCheck");
  return g_parameters.preferredSiteCheck != 0;
}

bool trk_DemoteOnQualityLoss() {
  PLACEHOLDER("trk_DemoteOnQualityLoss");
  return g_parameters.demoteOnQualityLoss != 0;
}

bool trk_FastPriorityChange() {
  PLACEHOLDER("trk_FastPriorityChange");
  return g_parameters.fastPriorityChange != 0;
}

void trk_ClearEvaluationSchedule() {
  PLACEHOLDER("trk_ClearEvaluationSchedule");
  Record("trk_ClearEvaluationSchedule");
}

void trk_StartSiteEvaluation() {
  PLACEHOLDER("trk_StartSiteEvaluation");
  Record("trk_StartSiteEvaluation");
}

void trk_StopSiteEvaluation() {
  PLACEHOLDER("trk_StopSiteEvaluation");
  Record("trk_StopSiteEvaluation");
}

void trk_EvaluateSite() {
  PLACEHOLDER("trk_EvaluateSite");
  Record("trk_EvaluateSite");
}

bool trk_ShortenBackgroundEvaluation() {
  PLACEHOLDER("trk_ShortenBackgroundEvaluation");
  Record("trk_ShortenBackgroundEvaluation");
  return g.shorten_evaluation;
}

void trk_RequestSiteMeasurement() {
  PLACEHOLDER("trk_RequestSiteMeasurement");
  Record("trk_RequestSiteMeasurement");
}

bool trk_SiteMeasurementPending() {
  PLACEHOLDER("trk_SiteMeasurementPending");
  return g.measurement_pending;
}

// The search completions of the trunking operation state release the
// arbiter claim of the site measurement.
void trk_ReleaseSiteMeasurement() {
  PLACEHOLDER("trk_ReleaseSiteMeasurement");
  Record("trk_ReleaseSiteMeasurement");
}

void trk_ClearSecondaryControlChannels() {
  PLACEHOLDER("trk_ClearSecondaryControlChannels");
  Record("trk_ClearSecondaryControlChannels");
}

void trk_TrySecondaryControlChannels() {
  PLACEHOLDER("trk_TrySecondaryControlChannels");
  Record("trk_TrySecondaryControlChannels");
  // The list is empty: the trial's end.
  if (trk_GetTrunkingOperation() == TRK_OP_LOCKED) {
    trk_HuntOperationSuspend(0);
    trk_HuntOperationSuspend(1);
  } else {
    trk_SetTrunkingOperation(TRK_OP_SHORT);
  }
}

bool trk_StartChannelCheck(uint32_t frequency, TrkSearchDoneFn) {
  PLACEHOLDER("trk_StartChannelCheck");
  Record("trk_StartChannelCheck " + std::to_string(frequency));
  return false;
}

bool trk_ChannelCheckActive() {
  PLACEHOLDER("trk_ChannelCheckActive");
  return false;
}

void trk_CancelChannelCheck() {
  PLACEHOLDER("trk_CancelChannelCheck");
  Record("trk_CancelChannelCheck");
}

void trk_SuspendAffiliationRefresh() {
  PLACEHOLDER("trk_SuspendAffiliationRefresh");
  Record("trk_SuspendAffiliationRefresh");
}

void trk_ResumeAffiliationRefresh() {
  PLACEHOLDER("trk_ResumeAffiliationRefresh");
  Record("trk_ResumeAffiliationRefresh");
}
