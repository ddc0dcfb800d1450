// The monitor request: a request of the user interface (status categories 2
// and 3 off) that the radio monitors the selected channel, carried out by the
// CP task's monitor switch and reported as StatusEvent category 2.
//
//   armed    a request stands (kind 1 holds until switched off)
//   kind     1 holds, 0 a one-off
//   blocked  set while the last channel change had reason 1
//   channel  the channel the request is for; 0xFFFF none
//   state    0 off, 1 switching on, 2 on, 3 switching off
// A switch is sent only from states 0 and 2; the CP task's answer 0 moves
// 1 -> 2 and 3 -> 0. Report codes: 0 on, 1 off, 6 refused, 7 off refused
// while a call is pending.
//
// PERS task only (the CP answer is posted there).
#pragma once

#include <cstdint>

constexpr uint16_t CALL_MONITOR_NO_CHANNEL = 0xFFFF;
constexpr uint32_t CALL_MONITOR_CATEGORY = 2;

enum : uint32_t {
  CALL_MONITOR_OFF = 0,
  CALL_MONITOR_SWITCHING_ON = 1,
  CALL_MONITOR_ON = 2,
  CALL_MONITOR_SWITCHING_OFF = 3,
};

enum : uint32_t {
  CALL_LOG_MONITOR_NO_CHANNEL = 8208,  // call_MonitorOff for channel 0xFFFF (kind, 0): goes on
  CALL_LOG_MONITOR_SWITCH_BUSY = 8209,  // a switch asked while switching (state, value): not sent
  CALL_LOG_MONITOR_ANSWER = 8210,       // a CP answer in state 0 or 2, or a failure (state, result)
  CALL_LOG_MONITOR_FIELD_READ = 8230,   // 0x10527 of the selected channel not read (channel, count)
};

// Codeplug array 0x10527 of the selected channel allows monitoring; a failed
// read is logged and answers false.
bool call_ChannelMonitorAllowed();

bool call_MonitorAllowed();
void call_MonitorOn(uint32_t kind, uint32_t channel);
void call_MonitorOff(uint32_t channel);
void call_MonitorRefresh();
void call_MonitorChannelChanged(uint32_t reason);
void call_MonitorResend();
bool call_MonitorIsOn(uint16_t channel);
void call_MonitorReset();
// States 0 and 2: state 1 (3) and the CP switch on (off); else logged.
void call_MonitorSwitchOn();
void call_MonitorSwitchOff();

// For tests.
struct MonitorRequestView {
  uint8_t armed;
  uint32_t kind;
  uint8_t blocked;
  uint16_t channel;
  uint32_t state;
};
MonitorRequestView call_MonitorView();
void call_MonitorTestReset();
// Puts the monitor in `state` for `channel`, without reports or switch posts.
void call_MonitorTestSet(uint16_t channel, uint32_t state);
