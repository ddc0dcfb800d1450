// Taps on the emergency procedure, its cycle and the message relays, each
// through its module's notice hook (null takes it off): every message the
// procedure and its channel step send (with the task), and every request as
// call_EmergencyRequest receives it.
#pragma once

#include "calls/emergency/emergency_cycle.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/message_relays.h"

using EmergencySendTap = EmergencySendNoticeFn;
inline void call_EmergencySetSendTap(EmergencySendTap tap) { (void)call_EmergencySendNoticeTestSet(tap); }
using EmergencyRequestTap = EmergencyRequestNoticeFn;
inline void call_EmergencySetRequestTap(EmergencyRequestTap tap) { (void)call_EmergencyRequestNoticeTestSet(tap); }

// A tap on the emergency cycle's entries from emergency mode, through its
// entry notice hook; null takes it off.
using EmergencyCycleEntryTap = EmergencyCycleEntryNoticeFn;
inline void call_EmergencyCycleSetEntryTap(EmergencyCycleEntryTap tap) {
  (void)call_EmergencyCycleEntryNoticeTestSet(tap);
}

// A tap on the message relays' sends, through their send notice hook; null
// takes it off.
using CallRelayTap = CallRelaySendNoticeFn;
inline void call_RelaySetTap(CallRelayTap tap) { (void)call_RelaySendNoticeTestSet(tap); }
