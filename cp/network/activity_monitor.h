// The channel activity monitor: while a network channel is selected it
// decides once whether the channel has activity the scan stops for (hit) or
// not (miss), by the rule of the ScanRxConfig the scan put into the network
// record (1 carrier, 2 decoded activity, 3 transmit-clear). A decision goes
// to the CP task as the activity report (0x1013 hit, 0x1014 miss) and to the
// one registered activity listener. The first decision removes the
// evaluation listeners; an identical later one reports nothing.
//
// It also opens the receive audio (subaudible decoder, radio-mode owner's
// receive, in-band tone decoder, operating state routes) while RF control
// reports activity on status lists 0 or 1 or the RF owner table, and closes
// it 40 ms after the last flag drops; and it keeps the squelch override that
// other subsystems post.
//
// Activity report (20 bytes, a heap-built message to the CP task):
//   OFFSET SIZE FIELD
//   0      2    size 20 (host order, the message head)
//   2      2    id 0x1013 hit, 0x1014 miss
//   4      4    kind 0x7E (heap built)
//   8      4    carrier value of the signal monitor, big-endian
//   12     4    subaudible decoder state, big-endian
//   16     4    LinkMode of the shared radio state, big-endian
// e.g. a hit with carrier 1, decoder 0, LinkMode 2: body 00 00 00 01 00 00 00
// 00 00 00 00 02.
//
// Miss-delay slots: with rule 2, keep-trunking-quiet, NetworkType 0 and a
// miss delay (1-174 ms) an arm starts one of five microsecond call-backs;
// its CP message 0x105A {u8 slot} decides miss when nothing was decided.
// Slots are freed only by their 0x105A.
//
// CP task only, except the *Post entries and cp_SquelchOverridePost, which
// post to it. RF control's call-backs post here; the slot call-backs only
// send 0x105A.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"
#include "cp/scan/scan_router.h"
#include "radio_hw/upcalls.h"

constexpr uint16_t CP_MSG_ACTIVITY_HIT = 0x1013;
constexpr uint16_t CP_MSG_ACTIVITY_MISS = 0x1014;
constexpr uint16_t CP_MSG_AUDIO_CLOSE = 0x1015;
constexpr uint16_t CP_MSG_ACTIVITY_REPORT_REQUEST = 0x1019;
constexpr uint16_t CP_MSG_ACTIVITY_SLOT = 0x105A;
constexpr uint32_t CP_ACTIVITY_REPORT_BYTES = 20;
constexpr uint32_t CP_ACTIVITY_REPORT_KIND = 0x7E;
constexpr uint32_t CP_ACTIVITY_REPORT_AT_CARRIER = 8;
constexpr uint32_t CP_ACTIVITY_REPORT_AT_DECODER = 12;
constexpr uint32_t CP_ACTIVITY_REPORT_AT_LINK_MODE = 16;
static_assert(CP_ACTIVITY_REPORT_AT_CARRIER == sizeof(TaskMessage) && CP_ACTIVITY_REPORT_AT_DECODER == 12 &&
              CP_ACTIVITY_REPORT_AT_LINK_MODE == 16 && CP_ACTIVITY_REPORT_BYTES == 20);

// The activity report's body (0x1013, 0x1014), one definition for the
// monitor and its readers; no pointer, the same whatever sizeof(void*) is.
struct ActivityReport {
  uint32_t carrier;
  uint32_t decoder;
  uint32_t link_mode;
};
// m: CP_ACTIVITY_REPORT_BYTES; writes from byte 8 (the head is the sender's).
inline void cp_ActivityReportPut(uint8_t* m, const ActivityReport& r) {
  sys_PutBe32(m + CP_ACTIVITY_REPORT_AT_CARRIER, r.carrier);
  sys_PutBe32(m + CP_ACTIVITY_REPORT_AT_DECODER, r.decoder);
  sys_PutBe32(m + CP_ACTIVITY_REPORT_AT_LINK_MODE, r.link_mode);
}
// m: a message of CP_ACTIVITY_REPORT_BYTES or more (the caller checks).
inline ActivityReport cp_ActivityReportGet(const uint8_t* m) {
  return {sys_GetBe32(m + CP_ACTIVITY_REPORT_AT_CARRIER), sys_GetBe32(m + CP_ACTIVITY_REPORT_AT_DECODER),
          sys_GetBe32(m + CP_ACTIVITY_REPORT_AT_LINK_MODE)};
}
constexpr uint32_t CP_ACTIVITY_SLOTS = 5;
constexpr uint32_t CP_ACTIVITY_MISS_DELAY_MAX_MS = 174;
constexpr uint32_t CP_ACTIVITY_CLOSE_MS = 40;

enum : uint32_t {
  CP_ACTIVITY_UNDECIDED = 0,
  CP_ACTIVITY_HIT = 1,
  CP_ACTIVITY_MISS = 2,
};

enum : uint32_t {
  CP_LOG_ACTIVITY_SHORT = 5574,  // 0x105A without its slot byte (size, 0): dropped
};

// Called with a pointer to the hit flag (1 hit, 0 miss).
using CpActivityListenerFn = void (*)(const uint8_t* hit);

void cp_ActivityMonitorInit();
void cp_NetworkSelectionSet(const ScanRxConfig* config);
void cp_ActivityMonitorArm();
void cp_ActivityMonitorArmPost();
void cp_ActivityMonitorDisarm();
bool cp_ActivityMonitorArmed();
void cp_ActivityReevaluate();
// Posted to the CP task. A listener different from the registered one stops
// the radio; a clear removes only the registered one.
void cp_ActivityListenerSet(CpActivityListenerFn fn, uint32_t word);
void cp_ActivityListenerClear(CpActivityListenerFn fn);

// Squelch override: 0 none, 1 conditional, 2 and 3 override (3 also forces
// the audio path open). The post works from any task.
void cp_SquelchOverridePost(uint32_t value);
uint32_t cp_SquelchOverrideGet();
// The audio path arbiter's exclusive request (cp_ExclusiveRequestGet,
// radio_hw/upcalls.h) is the squelch override; its post, from any task:
void cp_ExclusiveRequestPost(uint32_t value);

// Audio.
void cp_ActivityFlagsClear();
void cp_ActivityAudioStop();
void cp_ActivityDecoderStop();

// CP messages.
void cp_OnAudioCloseTimer(TaskMessage* m);         // 0x1015
void cp_OnActivityReportRequest(TaskMessage* m);   // 0x1019
void cp_OnActivityMonitorMessage(TaskMessage* m);  // 0x105A

// For tests.
struct ActivityMonitorView {
  uint32_t decision;
  uint8_t armed, decided_once, armed_mirror;
  uint8_t audio_open, flag_a, flag_b, close_pending;
  uint8_t slot_busy[CP_ACTIVITY_SLOTS];
  uint8_t slot_report[CP_ACTIVITY_SLOTS];
  ScanRxConfig settings;
};
ActivityMonitorView cp_ActivityMonitorView();
// The send of each activity report (a heap message of 20 bytes, taken), as
// the monitor reaches it: at start-up the own (cp_ActivityReportSendOwn: to
// the CP task); a test that watches the reports puts its own here (null, or
// the monitor's test reset: the own again); the one in place before is
// returned.
using CpActivityReportFn = void (*)(TaskMessage* report);
CpActivityReportFn cp_ActivityReportSendOwn();
CpActivityReportFn cp_ActivityReportSendTestSet(CpActivityReportFn send);
// Init's reset plus RF control's status lists and trunking's channel
// listeners, between machine power-ups.
void cp_ActivityMonitorTestReset();
// Sets the override without the path request (tests of the arbiter).
void cp_SquelchOverrideTestSet(uint32_t value);
