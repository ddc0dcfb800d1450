// Small PERS services: the key-press log, the hex data buffer, the battery
// report, switch A (recording, persistent variable 1), switch B (category 12,
// persistent variable 57), the service request reply, the channel flag
// lookup, group selection and the session flag.
//
// Every entry runs on the PERS task, except pers_BatteryReportPost, which the
// battery gauge calls under its own mutex and which only posts. Handlers take
// a message the dispatcher keeps; they read its fields in place (big-endian)
// and never keep a pointer to it.
//
// Messages sent:
//   0x1C6F  28   copy to PERS, sender (4, 2), receiver this node and port:
//                12 u32 kind (1..3, else 0); 16 u32 class (6 above 5);
//                20 u16 value; 22 x; 23 level; 24 y; 25 z; 26 bars 0..5
//                Example: kind 1, class 4, value 3700, level 50 on node 1
//                port 0:  00 1C 1C 6F 00 00 00 00 | 04 02 01 00 |
//                00 00 00 01 | 00 00 00 04 | 0E 74 00 32 00 00 | 03 00
//   0x1D19  32   heap (kind 126) to PERS, sender node local, the rest 0:
//                12 u32 state (0 report, 2 on, 3 off); 16 u32 code;
//                20 hour; 21 minute; 22 second; 24 day; 25 month 1..12;
//                26 u16 year since 2000; 28 u32 weekday
//   0x1C0B, 0x1CC0, 0x1C0C, 0x1832 through pers/pers_post.h; CP 0x183D..
//   0x1840 (8 bytes, head only) through pers_SendCpId; events 0x2C56 (the
//   session flag's command posted) and 0x2C57 (ended) to the PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "messages/pers.h"

struct tm;

constexpr uint16_t PERS_MSG_BATTERY_REPORT = 0x1C6F;
constexpr uint16_t PERS_MSG_SWITCH_A_REPORT = 0x1D19;
constexpr uint16_t PERS_EVT_SESSION_FLAG_ON = MSG_ID_SERVICES_BUSY;
constexpr uint16_t PERS_EVT_SESSION_FLAG_OFF = MSG_ID_SERVICES_IDLE;
constexpr uint16_t CP_MSG_CATEGORY12_OFF_A = 0x183D;
constexpr uint16_t CP_MSG_CATEGORY12_ON_A = 0x183E;
constexpr uint16_t CP_MSG_CATEGORY12_OFF_B = 0x183F;
constexpr uint16_t CP_MSG_CATEGORY12_ON_B = 0x1840;
// The two reports' fields, one definition for the builders here and their
// readers (the engine's battery record, the message services' popups); the
// addressed form (core/msg_forms.h).
constexpr uint16_t PERS_BATTERY_REPORT_BYTES = 28;
constexpr uint32_t PERS_BATTERY_AT_KIND = 12;    // u32
constexpr uint32_t PERS_BATTERY_AT_CLASS = 16;   // u32
constexpr uint32_t PERS_BATTERY_AT_VALUE = 20;   // u16
constexpr uint32_t PERS_BATTERY_AT_X = 22;       // u8 charger flag
constexpr uint32_t PERS_BATTERY_AT_LEVEL = 23;   // u8
constexpr uint32_t PERS_BATTERY_AT_Y = 24;       // u8
constexpr uint32_t PERS_BATTERY_AT_Z = 25;       // u8
constexpr uint32_t PERS_BATTERY_AT_BARS = 26;    // u8 0..5
static_assert(PERS_BATTERY_AT_KIND == MSG_ADDRESSED_AT_BODY && PERS_BATTERY_AT_BARS + 2 == PERS_BATTERY_REPORT_BYTES);
constexpr uint16_t PERS_SWITCH_A_REPORT_BYTES = 32;
constexpr uint32_t PERS_SWITCH_A_AT_STATE = 12;  // u32
constexpr uint32_t PERS_SWITCH_A_AT_CODE = 16;   // u32
constexpr uint32_t PERS_SWITCH_A_AT_TIME = 20;   // hour, minute, second
constexpr uint32_t PERS_SWITCH_A_AT_DATE = 24;   // day, month, u16 year, u32 weekday
static_assert(PERS_SWITCH_A_AT_STATE == MSG_ADDRESSED_AT_BODY && PERS_SWITCH_A_AT_DATE + 8 == PERS_SWITCH_A_REPORT_BYTES);
constexpr uint16_t PERS_NV_SWITCH_A = 1;      // u8
constexpr uint16_t PERS_NV_CATEGORY12 = 57;   // u8, 1 = off
constexpr uint32_t PERS_FIELD_SWITCH_A_DEFAULT = 0x22627;  // instance 2, 1 bit
constexpr uint32_t PERS_FIELD_SWITCH_A_KEEP = 0x22628;     // instance 2, 1 bit: take variable 1
constexpr uint32_t PERS_HEX_BUFFER_BYTES = 160;
constexpr uint32_t PERS_HEX_TEXT_MAX = 360;      // characters of one append
constexpr uint32_t PERS_HEX_COMMAND_MAX = 181;   // characters of a command kept
constexpr uint8_t PERS_SESSION_FLAG_NO_SLOT = 6;
enum : uint32_t {
  PERS_LOG_SESSION_FLAG_NO_SLOT = 9127,  // 0x2837 {1} with no request slot free: dropped (active slots, 0)
};

// Serial command event report codes of pers_HexDataCommand.
constexpr uint32_t PERS_HEX_REPORT_DONE = 0x37;
constexpr uint32_t PERS_HEX_REPORT_FAILED = 0x36;

// Key-press log.
void pers_KeyPressLog(TaskMessage* m);  // 0x1CD0: 12 u32 action, 16 u32 key
void pers_OnMsg1C71(TaskMessage* m);    // an empty record when 20 is 1 or 2 and 12 is 0
uint8_t pers_KeyLogKeyCode(uint32_t key);
uint8_t pers_KeyLogActionCode(uint32_t action);

// Hex buffer. Append: 0 ok, 1 error (odd length, too long, no room, a pair
// that is not two hex digits); on error nothing is appended.
void pers_HexBufferClear();
uint32_t pers_HexBufferAppend(const char* text);
// The callback gets {1, 5, a, b}.
using PersHexCallback = void (*)(const uint32_t* record);
void pers_HexDataCommand(PersHexCallback callback, uint32_t a, uint32_t b, const char* text);
const uint8_t* pers_HexBufferData();
uint32_t pers_HexBufferCount();

// Battery report.
void pers_HookInstall();
void pers_BatteryReportEnable();
uint8_t pers_BatteryBars(uint32_t kind, uint8_t level);

// Switch A.
void pers_ServiceStateInit();
void pers_OnRequest1D18(TaskMessage* m);  // 12 u32 command: 0 report, 1 stop, 2 on, 3 off
uint8_t pers_SwitchAActive();

// Switch B.
void pers_Category12On(uint8_t write, uint8_t qualifier, uint8_t announce);
void pers_Category12Off(uint8_t write, uint8_t qualifier, uint8_t announce);
void pers_Category12Restore();
uint32_t pers_Category12Toggle();  // 0 switched, 2 refused
uint32_t pers_Category12State();
// The call services' network change: while switch B is on, the exclusive
// indications follow the network (category 12 on / off, nothing written).
void pers_SetExclusiveIndications(uint32_t on);

// Service request reply, channel flag, group selection.
void pers_OnRequest1C0A(TaskMessage* m);
void pers_CheckChannelFlag1C0C(uint16_t channel);
void pers_OnRequest1CBF(TaskMessage* m);
void pers_OnMsg2831(TaskMessage* m);
void pers_OnMsg2832();

// Session flag.
void pers_OnMsg2837(TaskMessage* m);  // 12 u32: 1 on, 0 off
uint8_t pers_SessionFlagActive();
uint8_t pers_SessionFlagSlot();

// ---- Test support ------------------------------------------------------------
// The recording feature as switch A sees it; null restores the CP's.
struct PersRecordingOps {
  uint32_t (*start)();
  uint32_t (*arm)();
  void (*disable)();
  uint32_t (*check)();
  void (*stop)();
  uint32_t (*time)(struct tm* out);
};
void pers_SwitchARecordingSet(const PersRecordingOps* ops);
void pers_SmallServicesTestReset();
