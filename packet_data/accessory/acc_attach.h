// Accessory network attach supervision.
//
// Mode 3: decides whether the accessory's network is attached. An attach
// start checks (2000 ms), then monitors the signal (1500 ms, the timer runs
// only with a good signal), and declares the network attached; while
// attached the trunking traffic of the network is counted, and once the
// count reaches the setting the network is confirmed with the accessory
// (message 13, setting32 2) or held (setting32 1). setting32 0 attaches at
// once. While not attached the registration requests are stopped.
// Mode 2: only echoes the accessory's message 13 and sends it 0 on report
// event 0.
//
// States (PdAccAttachState): 0 not started, 1 off, 2 checking, 3
// monitoring, 4 attached, 5 confirming, 6 confirmed, 7 holding; 4..7 count
// as attached. Timers (jittered + 50 x 0..5 ms): checking 2000, monitoring
// 1500, confirming and confirmed 10000, holding settingSeconds x 1000 (0:
// none); the heard timer 1400 ms.
//
// Reports: PERS message 0x1D29 (16 bytes: 8-byte head, local node and port
// 0 in both address halves, u32 value at 12): 1 on entering confirming; 0
// on entering attached, confirmed or holding, and when stopped from
// confirming. Example of value 1 from node 1: ... 01 00 01 00 00 00 00 01.
// Serial command event 0x2B: 0 entering off, 1 becoming attached, 2
// entering checking or holding. Status codes 0 (attached) and 2 (checking,
// holding) through the link configuration.
//
// CP task; listeners, timers and the link's receive handler post first.
// The timers' expiries carry their start counts; a stale one is dropped.
#pragma once

#include <cstdint>

#include "messages/uimmi_engine.h"
#include "trunking/trk_event.h"

enum PdAccAttachState : uint32_t {
  PD_ACC_ATTACH_NONE = 0,
  PD_ACC_ATTACH_OFF = 1,
  PD_ACC_ATTACH_CHECKING = 2,
  PD_ACC_ATTACH_MONITORING = 3,
  PD_ACC_ATTACH_ATTACHED = 4,
  PD_ACC_ATTACH_CONFIRMING = 5,
  PD_ACC_ATTACH_CONFIRMED = 6,
  PD_ACC_ATTACH_HOLDING = 7,
};

constexpr uint32_t PD_ACC_CHECK_MS = 2000;
constexpr uint32_t PD_ACC_MONITOR_MS = 1500;
constexpr uint32_t PD_ACC_CONFIRM_MS = 10000;
constexpr uint32_t PD_ACC_HEARD_MS = 1400;
constexpr uint16_t PD_MSG_ACC_ATTACH = MSG_ID_ACC_ATTACH;  // layout: messages/uimmi_engine.h
constexpr uint16_t PD_ACC_ATTACH_MSG_SIZE = ACC_ATTACH_BYTES;
constexpr uint32_t PD_ACC_EVENT_ATTACH = 0x2B;
constexpr uint32_t PD_ACC_SIGNAL_ORDER = 2;

enum : uint32_t {
  PD_ACC_LOG_ATTACH_TWICE = 12480,    // a second module start (0, 0)
  PD_ACC_LOG_ATTACH_EVENT = 12481,    // a heard handler given another event id (id, kind)
  PD_ACC_LOG_ATTACH_ANSWER = 12482,   // message 13 with a value other than 0 and 1 while confirming (value, 0)
};

void pd_AccAttachInit();
void pd_AccAttachStart(uint32_t value);
void pd_AccAttachRestart();
void pd_AccAttachStopAlias();
void pd_AccLinkStateSet(uint32_t state);
void pd_AccTrafficForward();
bool pd_AccIsAttached();
// The sub-code word of the PERS task's 0x1D2A, handled as the accessory's
// message 13.
void pd_AccKeepaliveRxPost(uint32_t word);
void pd_AccReportEvent0Post();
// The network-heard trunking events the link service subscribes for it
// (0xD80B, 0x34, 0x3B, 0x3A, 0xD80C, 0xD80D); the bus calls it, it posts.
void pd_AccAttachHeardEvent(const TrkEvent* event);
void pd_AccNetworkHeard(uint32_t kind);  // CP task
void pd_AccAttachValueRx(const uint8_t* payload);  // message 13, CP side
void pd_AccAttachSignal(uint32_t value);  // CP task: the signal monitor's value

// Diagnostics and tests.
struct AccAttachView {
  uint32_t state;
  uint32_t value;
  uint32_t heardState;
  uint16_t heardCount;
  uint32_t linkState;
  uint32_t verdict;
  uint32_t timerState;  // the state timer's: 0 stopped, 1 running, 2 paused
  uint32_t timerBase;
  uint32_t keepalivesTaken;  // keep-alive words other tasks posted, as run here
  uint32_t lastKeepalive;    // the last of them
};
AccAttachView pd_AccAttachView();
void pd_AccAttachTestReset();
