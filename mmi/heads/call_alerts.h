// Call alert cadence, the timed alert and small engine hooks.
//
// Cadence (step: period, indication): 0: 7000 ms, none; 1: 3000 ms, none;
// 2: the alert period, 140; 3: the alert period, 141 (none while the period
// is 0; the timer then runs its shortest interval, one tick). A head whose
// slotWord is set repeats the waiting line instead: 4750 ms while a call is
// active or the engine's line test holds, else accept feedback twice and
// 9500 ms.
//
// Timed alert (record: u32 flags +24, u32 type +28, u16 seconds +50, u8
// selector +53): types 3/18 (192 with the selector set, else 63; 69), 4 and
// 6 (67, 73), 5 (64, 70), 10 (65, 71), 11 (66, 72), 12 (68, 74), 13 (none).
// A type from another unit that is none of these is logged and starts
// nothing. Its time-out stops the alert, raises indication 82 and sends
// 0x1C28 (12 bytes, local node both ways, receiver the local port).
//
// Hooks (12-byte head first; a message shorter than its last field is
// logged and dropped, texts are cut to their field):
//   0x1CF5  u8 alert flag +12, head label text +14 (15)
//   0x1C8A  u8 slotByte2 +12, u8 popup +13
//   0x1CCF  u32 +12, u8 +16 -> the engine's local key code message
//           (MSG_ID_KEY_CODE: the word as the code, the byte as pressed)
//   0x1C23  indication 117 on
//
// UIMMI_ENGINE task; timer expiries post through the start counter (a stale
// expiry is dropped).
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_CADENCE_FIRST_MS = 7000;
constexpr uint32_t MMI_CADENCE_SECOND_MS = 3000;
constexpr uint32_t MMI_LINE_REPEAT_MS = 4750;
constexpr uint32_t MMI_LINE_REPEAT_LONG_MS = 9500;
constexpr uint32_t MMI_TIMED_ALERT_NONE = 203;

enum : uint32_t {
  MMI_LOG_ALERT_TYPE = 2180,   // a timed alert of an unknown type (type, 0)
  MMI_LOG_HOOK_SHORT = 2181,   // a hook message shorter than its fields (id, size)
};

void mmi_CallAlertRefresh(uint8_t slot, bool activating);
void mmi_CallAlertStep(bool first);
void mmi_CallAlertPeriodSet(uint16_t period);
uint32_t mmi_CallAlertStepValue();
bool mmi_Slot14Pending();

void mmi_TimedAlertStart(const uint8_t* record, uint32_t size);
void mmi_TimedAlertStop();
void mmi_TimedAlertReset();
void mmi_TimedAlertEnd();
bool mmi_TimedAlertActive();
void mmi_TimedAlertActiveSet(uint8_t on);
uint32_t mmi_TimedAlertIndication();

void mmi_AlertSettingNotify(const TaskMessage* m);  // 0x1CF5
void mmi_SlotByte2Notify(const TaskMessage* m);     // 0x1C8A
void mmi_LinkEventNotify(const TaskMessage* m);     // 0x1CCF
void mmi_Notify1C23(const TaskMessage* m);          // 0x1C23
// Indication 82 on (a running timed alert is not stopped).
void mmi_AlertEnd();

// Engine start: the module's variables as a start finds them.
void mmi_CallAlertsReset();
