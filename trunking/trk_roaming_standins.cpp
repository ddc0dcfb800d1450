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
