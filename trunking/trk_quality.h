// Channel quality and traffic statistics (CP task, but for
// trk_ClampToQualityLimit, which any task may call).
//
// Quality is a rate 0..10000 (hundredths of a percent), 0xF0FF when not
// known. On a P25 trunked control channel the radio computes it as the share
// of control channel messages received intact over a sliding window of
// 100..1000 message slots; elsewhere, and on a trunked traffic channel, it
// takes the quality call processing hands over with the link quality record.
// The current quality limit follows whichever applies.
//
// Window: one byte per slot (1 lost, 0 received), a write index, the lost
// count, the size, the scale round(10000 * 32768 / size) and the last rate:
// rate = ((size - lost) * scale + 0x4000) >> 15, at most 10000; e.g. 100
// slots with 10 lost: (90 * 3276800 + 16384) >> 15 = 9000. The window is
// full once 100 slots were seen; before that the limit is 0xF0FF. A lost
// message (re)starts a 45 ms loss timer whose expiry counts one more lost
// slot, so silence counts a lost slot every 45 ms.
//
// Message 0x2C0A to the PERS task, per slot while the report is on
// (big-endian, 12 bytes):
//   OFFSET SIZE FIELD
//   0      2    size 12
//   2      2    id 0x2C0A
//   4      4    0
//   8      1    1 received, 0 lost
//   9      3    0
//
// Traffic counters, persistent variables: 29 counting on (byte); 28 traffic
// events; 27 those without the secondary event; 26 first traffic events
// after power-up; 25 those without the secondary event (u32 each). They
// count only while variable 29 is 1, once per traffic session; each changed
// variable is saved at once in its own update session.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint16_t TRK_QUALITY_UNKNOWN = 0xF0FF;
constexpr uint16_t TRK_QUALITY_B_UNKNOWN = 0xB0FF;
constexpr uint16_t TRK_QUALITY_MAX = 10000;
constexpr uint32_t TRK_WINDOW_MIN = 100;
constexpr uint32_t TRK_WINDOW_MAX = 1000;
constexpr uint32_t TRK_LOSS_MS = 45;
constexpr uint16_t TRK_MSG_QUALITY_REPORT = MSG_ID_QUALITY_REPORT;  // an event: 1 received, 0 not
constexpr uint32_t TRK_QUALITY_REPORT_SIZE = MSG_EVENT_BYTES;

enum : uint16_t {
  TRK_NV_COUNTER_FIRST_PLAIN = 25,
  TRK_NV_COUNTER_FIRST = 26,
  TRK_NV_COUNTER_PLAIN = 27,
  TRK_NV_COUNTER_TRAFFIC = 28,
  TRK_NV_COUNTING = 29,
};

enum : uint32_t {
  TRK_LOG_LOST_COUNT = 7220,  // a lost slot replaced while the lost count is 0 (full, index)
};

/// Link quality ///

// Call processing's link quality record, 6 bytes big-endian: u16 quality
// (0xF0FF not known), u16 second link value (0xB0FF not known), u16 signal
// strength (0 absent).
constexpr uint32_t TRK_LINK_QUALITY_SIZE = 6;
uint16_t trk_GetQualityParamB();
uint16_t trk_GetSignalStrength();
uint16_t trk_GetControlChannelRate();
// `value` when it is below the limit that applies now and that limit is
// known, else the limit (0xF0FF when not known).
uint16_t trk_GetQualityLimit(uint16_t value);
// The same against the stored current limit; any task.
uint16_t trk_ClampToQualityLimit(uint16_t value);

/// Control channel window ///

// One message slot: 1 received, 0 lost.
void trk_ControlMessageResult(uint8_t received);
// The loss timer's posted expiry: one lost slot.
void trk_ControlMessageLost();
// Window size min(ms / 45 + 100, 1000); a change resets the window.
void trk_SetControlWindowTime(uint32_t ms);
void trk_EnableControlWindow(uint8_t enable);
void trk_StartControlWindow();
void trk_StopControlWindow();
void trk_SetMessageReport(uint8_t on);

/// Traffic counters ///

void trk_CountersLoad();
void trk_CountersArm();
void trk_CounterTrafficEvent();
void trk_CounterSecondaryEvent();
void trk_CounterSessionReset();
void trk_CountersReset();
void trk_CountersEnable();
void trk_CountersDisable();
uint8_t trk_CountersEnabled();
uint32_t trk_GetTrafficEvents();              // variable 28
uint32_t trk_GetTrafficEventsPlain();         // variable 27
uint32_t trk_GetFirstTrafficEvents();         // variable 26
uint32_t trk_GetFirstTrafficEventsPlain();    // variable 25

// For tests.
struct TrkQualityView {
  uint16_t size;
  uint16_t index;
  uint16_t lost;
  uint16_t rate;
  uint16_t limit;
  uint8_t full;
  uint8_t enabled;
  uint8_t report;
  uint16_t quality;
  uint16_t signal;
  uint8_t counted, secondary, first;  // the traffic counters' session flags
};
TrkQualityView trk_QualityView();
