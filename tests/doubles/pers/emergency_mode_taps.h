// Taps on the trunked emergency mode: every message it sends (through its
// send notice hook) and its unit service 6 requests, taken in place of the
// trunked request (through its service 6 hook). Null takes each off; the
// mode's test reset keeps them.
#pragma once

#include "pers/trunked/emergency_mode.h"

using PersService6Tap = PersService6Fn;
inline void pers_EmergencyModeTestService6Tap(PersService6Tap tap) { (void)pers_EmergencyService6TestSet(tap); }
using PersEmergencySendTap = PersEmergencySendNoticeFn;
inline void pers_EmergencyModeTestSendTap(PersEmergencySendTap tap) { (void)pers_EmergencyModeSendNoticeTestSet(tap); }
