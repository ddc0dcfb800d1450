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

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkRoamingStandinsFake* trk_RoamingStandinsFake() { return &g; }
void trk_RoamingStandinsTestReset() { g = {}; }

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

bool trk_LearningNextCandidate(TrkLearningSlot*) {
  PLACEHOLDER("trk_LearningNextCandidate");
  return false;
}

bool trk_SiteListIsActive() {
  PLACEHOLDER("trk_SiteListIsActive");
  return g.site_list_active;
}

void trk_SiteListReevaluate() {
  PLACEHOLDER("trk_SiteListReevaluate");
  Record("trk_SiteListReevaluate");
}

void trk_SuspendAffiliationRefresh() {
  PLACEHOLDER("trk_SuspendAffiliationRefresh");
  Record("trk_SuspendAffiliationRefresh");
}

void trk_ResumeAffiliationRefresh() {
  PLACEHOLDER("trk_ResumeAffiliationRefresh");
  Record("trk_ResumeAffiliationRefresh");
}

void trk_SetServiceHold(uint8_t value) {
  PLACEHOLDER("trk_SetServiceHold");
  Record("trk_SetServiceHold " + std::to_string(value));
}

void trk_ClearServiceHold() {
  PLACEHOLDER("trk_ClearServiceHold");
  Record("trk_ClearServiceHold");
}
