// What the alert service uses of the CP task that its CP-side owners do not
// offer yet: the alert profile hooks, the conventional channel service's
// alert switch, the trunking guard, the two blocking bytes and the network
// scan's channel test. Stand-ins with their final names (marked PLACEHOLDER):
// the posting ones post a deferred call to the CP task that records the
// call in cp_AlertFake; the tests answer from it.
//
// Posting entries: any task. Tests: the host thread between runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void cp_PostAlertProfile(uint32_t value);
void cp_PostAlertProfileEnd();
void cp_ConvAlertSwitch(uint32_t on);
void cp_StartTrunkGuard(uint32_t a, uint32_t ms);
// Non-zero blocks alert slot requests (the stand-ins: 0).
uint8_t cp_ChannelServiceBlocked();
uint8_t cp_AlertBlocked();
// True when the network scan's current channel is none (the stand-in: true).
bool cp_ScanChannelNone();

struct CpAlertFake {
  std::vector<std::string> calls;  // "name args", recorded on the CP task
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t serviceBlocked;          // cp_ChannelServiceBlocked
  uint8_t alertBlocked;            // cp_AlertBlocked
  bool scanChannel;                // cp_ScanChannelNone answers !scanChannel
};
CpAlertFake* cp_AlertFake();
void cp_AlertStandinsTestReset();
