// Service modes 7, 8 and 9 and remote-controlled operation 13 (built for a
// radio without its own user interface; this radio never enters it).
//
// Each service mode starts the screens in its form and raises its indication
// (7: 0x11, 8: 0x0F, 9: 0x10). Mode 7 passes every key to the PERS task as a
// key report only, between 0x1D1F with u32 12 = 0 (on) and with 1 (off);
// mode 7's leave raises 0x11 again with argument 1 (no notice); 8 and 9
// switch theirs off. Mode 8 also applies the backlight and holds it on.
//
// The key report (built): KeyReport 0x1CD0, 20 bytes, sent as a copy to the
// PERS task, which logs it:
//
//   offset size field
//   0      2    size 20          2  2  id 0x1CD0      4  4  kind 0
//   8      4    local node, local port (sender), local node, local port
//   12     4    action (the event's action, low 8 bits kept)
//   16     4    report number
//
// Report numbers by key code: 1..12 code + 10, 13 30, 14 31, 15..22
// code - 12, 23 0, 24 1, 25 2 (only with action 4, reported as action 3),
// 28 32, 29 33; 0, 26, 27 and above 29 are not reported.
// Example: key 5 released on node 8 port 0:
//   00 14 1C D0 00 00 00 00 | 08 00 08 00 | 00 00 00 01 | 00 00 00 0F
//
// Mode 13 starts the remote steps, the accessory link's 0x1C09 call-back
// (12 bytes to the PERS task), the screens' choose-only form and the
// periodic engine events 0x803A/0x803B, and takes only the messages of its
// own table; anything else is ignored.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "mmi/engine/engine_modes.h"

void mmi_ServiceAEnter(int32_t prevResult);
int32_t mmi_ServiceALeave();
void mmi_ServiceAKey(const KeyEvent& key);
void mmi_ServiceAMessage(const TaskMessage* m);
// Mode 7 forwards keys to the PERS task.
bool mmi_ServiceAForwarding();
void mmi_ServiceBEnter(int32_t prevResult);
int32_t mmi_ServiceBLeave();
void mmi_ServiceCEnter(int32_t prevResult);
int32_t mmi_ServiceCLeave();
void mmi_RemoteEnter(int32_t prevResult);
void mmi_RemoteMessage(const TaskMessage* m);

constexpr uint16_t MSG_ID_REMOTE_ACCESSORY = 0x1C09;
constexpr uint32_t MMI_REMOTE_ACCESSORY_SIZE = 12;
enum : uint32_t {
  MMI_LOG_REMOTE_1D01 = 295,  // notification 0x1D01 in mode 13 (0, 0)
};

constexpr uint32_t MMI_KEY_PRESS_REPORT_SIZE = REQUEST_WORDS_BYTES;
// The report number of a key code and action (action out, possibly
// changed); false when the key is not reported.
bool mmi_KeyReportNumber(uint32_t code, uint32_t* action, uint32_t* number);
// Sends the key's report to the PERS task when the key has a number.
void mmi_KeyReport(uint32_t code, uint32_t action);
