// The output route and its option: which of two outputs (A or B) carries
// the audio, the mode the HAL task sets the route lines to, and the option
// of notification 0x1CCA kept in persistent variable 83.
//
// The route's requests are HAL task events (no payload):
//   0x880B route A, 0x880A route B, 0x880C/0x880D/0x880E modes 0/1/2,
//   0x8808 route reset.
// Settings: 0x22203 (1 bit) the stored mode, 0x22204 (16 bits) the second
// setting (2: mode 2; other non-zero: mode 0; zero: the stored mode); both
// read 0 while instance 2 is closed.
//
// 0x1CC1 (20 bytes, to the PERS task): local node both ways, u32 a,
// u32 value. 0x1CCB (20 bytes, from PERS): u32 state at 12, u32 second word
// at 16.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t MMI_NV_OUTPUT_OPTION = 83;
constexpr uint32_t MMI_FIELD_ROUTE_MODE = 0x22203;
constexpr uint32_t MMI_FIELD_ROUTE_SECOND = 0x22204;
constexpr uint32_t MMI_ROUTE_RESELECT_SIZE = 20;

// Option 0x1CCA.
void mmi_SetOption1CCA(uint32_t value);
void mmi_SetOption1CCAPair(uint32_t on, uint32_t quiet, uint32_t node);
uint32_t mmi_Option1CCA();
void mmi_RouteStartCheck();
void mmi_RouteEngagedSet(uint32_t value);
void mmi_RouteRelease();
bool mmi_RouteEngaged();
uint32_t mmi_OptionZero();

// Output route.
void mmi_RouteInit();
void mmi_RouteModeApply(uint32_t mode);
void mmi_RouteModeApplyStored();
void mmi_RouteModeFromSettings();
void mmi_RouteSelectA(uint32_t unused);
void mmi_RouteSelectB(uint32_t unused);
void mmi_RouteOnHeadChange(uint8_t node, uint32_t flag);
void mmi_RouteLocalSet(uint32_t value);
void mmi_RouteReselect(const TaskMessage* m);
void mmi_OnNotify1C70Local(const TaskMessage* m);
void mmi_RouteEngage(uint32_t x, uint32_t flag);
void mmi_RouteValueSend(uint32_t a, uint32_t value);
void mmi_RouteTimerCancel();
void mmi_RouteReset();
uint32_t mmi_RouteSetting();

// Tests: the selected route (0 A, 1 B), the modes applied (the last one and
// how many so far) and the option byte of mmi_SetOption1CCA.
uint32_t mmi_RouteCurrent();
uint32_t mmi_RouteModeLast();
uint32_t mmi_RouteModeApplies();
uint32_t mmi_OptionByte();
void mmi_OutputRouteTestReset();
