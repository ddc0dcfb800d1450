// Trunking link-control override: a technician forces a trunking radio onto
// one link (control or traffic channel, downlink or uplink; a fixed traffic
// channel or the one the received grants name). Kept in persistent variable
// 48 (8 bytes, big-endian), applied through trunking's tune service, asked by
// trunking while it runs, printed as report 233. Acts only on a P25 trunked
// system (NetworkType 3).
//
// Apply checks the system, the channel mode and the target frequency before
// it changes anything; a tune that fails leaves the override inactive.
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // p25_LinkOverrideCommand

constexpr uint16_t P25_OVERRIDE_NV_INDEX = 48;
constexpr uint16_t P25_OVERRIDE_NV_BYTES = 8;
constexpr uint16_t P25_OVERRIDE_DEFAULT_NUMBER = 0x0035;
constexpr uint32_t P25_OVERRIDE_REPORT_ID = 233;

struct LinkOverrideConfig {
  uint8_t downlink;  // 1 downlink (receive), 0 uplink (transmit)
  uint8_t control;   // 1 control channel, 0 traffic channel
  uint8_t remain;    // remain on the traffic channel
  uint8_t fixed;     // 1 fixed traffic channel, 0 follows the grants
  uint8_t identifier;
  uint16_t number;
};

// Link kinds.
enum : uint32_t {
  P25_OVR_LINK_UNKNOWN = 0,
  P25_OVR_LINK_CONTROL_DOWN = 1,
  P25_OVR_LINK_CONTROL_UP = 2,
  P25_OVR_LINK_TRAFFIC_DOWN = 3,
  P25_OVR_LINK_TRAFFIC_UP = 4,
};

// Log codes.
enum : uint32_t {
  P25_LOG_OVR_STOP_BUSY = 5830,    // a stop while the channel mode is busy: no tune back (0, 0)
  P25_LOG_OVR_STOP_TUNE = 5831,    // a stop whose tune back failed (result, control index)
  P25_LOG_OVR_COMMAND_SET = 5832,  // command 0's set refused (0, 0)
};

// Inactive, link kind 0, both traffic pairs 0, the configuration the
// defaults (channel number 0x0035, all else 0).
void p25_LinkOverrideReset();
// Reads persistent variable 48 into the configuration; a failed read keeps it.
void p25_LinkOverrideLoad();
uint32_t p25_LinkOverrideSet(uint8_t downlink, uint8_t control, uint8_t remain, uint8_t fixed, uint8_t identifier,
                             uint16_t number);
uint32_t p25_LinkOverrideApply();
void p25_LinkOverrideStop();

uint32_t p25_LinkOverrideListen();
uint32_t p25_LinkOverrideTalk();
uint32_t p25_LinkOverrideFollowGrants();
void p25_LinkOverrideSetLinkKind(uint32_t kind);
void p25_LinkOverrideSetTrafficChannel(uint8_t identifier, uint16_t number);
void p25_LinkOverrideSetTrafficChannel2(uint8_t identifier, uint16_t number);
uint32_t p25_LinkOverrideIsActive();
uint32_t p25_LinkOverrideOnUplink();
// Console command 761.
void p25_LinkOverrideShow();

// Test view.
struct LinkOverrideView {
  LinkOverrideConfig config;
  uint8_t active;
  uint32_t link_kind;
  uint8_t traffic_identifier[2];
  uint16_t traffic_number[2];
};
const LinkOverrideView& p25_LinkOverrideView();
// The state edited in place (tests set an active override without a tune).
LinkOverrideView* p25_LinkOverrideTestEdit();
void p25_LinkOverrideEncode(const LinkOverrideConfig& c, uint8_t* out);
