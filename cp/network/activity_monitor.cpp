#include "cp/network/activity_monitor.h"

#include "platform/hal/hal.h"

namespace {
ActivityMonitorFake g;
}  // namespace

ActivityMonitorFake* cp_ActivityMonitorFake() { return &g; }

void cp_ActivityMonitorInit() { PLACEHOLDER("cp_ActivityMonitorInit"); }
void cp_NetworkSelectionSet(const ScanRxConfig* config) {
  PLACEHOLDER("cp_NetworkSelectionSet");
  g.last_selection = *config;
}
bool cp_ActivityMonitorArmed() {
  PLACEHOLDER("cp_ActivityMonitorArmed");
  return g.armed;
}
void cp_ActivityMonitorArm() {
  PLACEHOLDER("cp_ActivityMonitorArm");
  g.armed = true;
}
void cp_ActivityMonitorDisarm() {
  PLACEHOLDER("cp_ActivityMonitorDisarm");
  g.armed = false;
}
void cp_ActivityFlagsClear() { PLACEHOLDER("cp_ActivityFlagsClear"); }
void cp_ActivityAudioStop() { PLACEHOLDER("cp_ActivityAudioStop"); }
void cp_ActivityDecoderStop() { PLACEHOLDER("cp_ActivityDecoderStop"); }
