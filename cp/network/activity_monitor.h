// The channel activity monitor's entries that the network record and the
// network context use. The monitor is not built yet: stand-ins with their
// final names (the armed flag answers from cp_ActivityMonitorFake).
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/scan/scan_router.h"

void cp_ActivityMonitorInit();
void cp_NetworkSelectionSet(const ScanRxConfig* config);
bool cp_ActivityMonitorArmed();
void cp_ActivityMonitorArm();
void cp_ActivityMonitorDisarm();
void cp_ActivityFlagsClear();
void cp_ActivityAudioStop();
void cp_ActivityDecoderStop();

struct ActivityMonitorFake {
  bool armed;
  ScanRxConfig last_selection;
};
ActivityMonitorFake* cp_ActivityMonitorFake();
