// Trunking's services that the channel context load and the network-change
// machine call: the unit-to-unit services (start-up step, service mask,
// inhibit permissions), the selection control and the control channel
// hunt's stop. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in trk_ContextFake and answer from it.
//
// The site events' timer, affiliation refresh, episode, registration status
// and service-state mapping are trunking/site_events.h.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The control channel hunt's stop request (trk_HuntStop); the activity
// links with the dialling operations and the unit call; the group call
// activity tracker's refresh.
#include "trunking/activity_links.h"
#include "trunking/group_activity.h"
#include "trunking/hunt_controller.h"

// trk_NotifySelectionIfUnset is the announcement queue's (trunking/announce_queue.h).
#include "trunking/announce_queue.h"
// The registration and site events module's parts the unit-to-unit
// services call: the data-tunnel flag and the service mask flag (0x400);
// the data path's action of service type 22.
bool trk_GetDataTunnelFlag();
bool trk_GetServiceMaskFlag();
void trk_DataPathUnitAction(uint16_t a, uint32_t b);
// The registration module's hooks around a radio unit monitor: the channel
// was busy at a group command, the transmission started and ended, and the
// busy group monitor restores.
void trk_MonitorBusyHook();
void trk_MonitorStartHook();
void trk_MonitorEndHook();
void trk_MonitorRestoreHook();

struct TrkContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool data_tunnel;     // trk_GetDataTunnelFlag
  bool service_flag;    // trk_GetServiceMaskFlag
};
TrkContextFake* trk_ContextFake();
void trk_ContextStandinsTestReset();
