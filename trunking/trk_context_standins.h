// Trunking's services that the channel context load and the network-change
// machine call: the unit-to-unit services (start-up step, service mask,
// inhibit permissions), the group call
// activity tracker, the activity links, the
// selection control, the control channel hunt's stop and the two dialling
// operations. Not built yet: stand-ins with their final names (marked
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

// The control channel hunt's stop request (trk_HuntStop).
#include "trunking/hunt_controller.h"

void trk_GroupActivityRefresh();
void trk_OpenActivityLinks();
void trk_ResetActivityLinks();
void trk_NotifySelectionIfUnset(uint32_t a, uint32_t b);
// The registration and site events module's parts the unit-to-unit
// services call: the data-tunnel flag, the service mask flag (0x400) and
// the unit call; the data path's action of service type 22.
bool trk_GetDataTunnelFlag();
bool trk_GetServiceMaskFlag();
void trk_SendUnitCall(uint32_t unit, uint16_t systemId, uint32_t wacn, uint32_t flag);
void trk_DataPathUnitAction(uint16_t a, uint32_t b);
// The registration module's hooks around a radio unit monitor: the channel
// was busy at a group command, the transmission started and ended, and the
// busy group monitor restores.
void trk_MonitorBusyHook();
void trk_MonitorStartHook();
void trk_MonitorEndHook();
void trk_MonitorRestoreHook();
// Dialling: 11 accepted, 12 rejected, 13 the radio's own unit ID.
uint32_t trk_DialUnitId(uint16_t channel, const char* text);
uint32_t trk_DialDigitString(uint32_t context, const char* text);

struct TrkContextFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool data_tunnel;     // trk_GetDataTunnelFlag
  bool service_flag;    // trk_GetServiceMaskFlag
  std::vector<std::string> dialled;  // the texts handed to the dialling operations
};
TrkContextFake* trk_ContextFake();
void trk_ContextStandinsTestReset();
