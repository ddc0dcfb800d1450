#include "cp/cp_alert_standins.h"

#include "core/post_value.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {
CpAlertFake g;

struct Words {
  uint32_t a;
  uint32_t b;
};

void Record(const std::string& call) { sys_StandinRecord(g, call); }

void OnProfile(void* args) { Record("cp_PostAlertProfile " + std::to_string(sys_ValueOf<uint32_t>(args))); }
void OnProfileEnd(void*) { Record("cp_PostAlertProfileEnd"); }
void OnConvSwitch(void* args) { Record("cp_ConvAlertSwitch " + std::to_string(sys_ValueOf<uint32_t>(args))); }
void OnTrunkGuard(void* args) {
  const auto w = sys_ValueOf<Words>(args);
  Record("cp_StartTrunkGuard " + std::to_string(w.a) + " " + std::to_string(w.b));
}
}  // namespace

CpAlertFake* cp_AlertFake() { return &g; }
void cp_AlertStandinsTestReset() { g = {}; }

void cp_PostAlertProfile(uint32_t value) {
  PLACEHOLDER("cp_PostAlertProfile");
  sys_PostValue(TASK_CP, OnProfile, value);
}

void cp_PostAlertProfileEnd() {
  PLACEHOLDER("cp_PostAlertProfileEnd");
  sys_PostCallNoArgs(TASK_CP, OnProfileEnd);
}

void cp_ConvAlertSwitch(uint32_t on) {
  PLACEHOLDER("cp_ConvAlertSwitch");
  sys_PostValue(TASK_CP, OnConvSwitch, on);
}

void cp_StartTrunkGuard(uint32_t a, uint32_t ms) {
  PLACEHOLDER("cp_StartTrunkGuard");
  sys_PostValue(TASK_CP, OnTrunkGuard, Words{a, ms});
}

uint8_t cp_ChannelServiceBlocked() {
  PLACEHOLDER("cp_ChannelServiceBlocked");
  return g.serviceBlocked;
}

uint8_t cp_AlertBlocked() {
  PLACEHOLDER("cp_AlertBlocked");
  return g.alertBlocked;
}

bool cp_ScanChannelNone() {
  PLACEHOLDER("cp_ScanChannelNone");
  return !g.scanChannel;
}
