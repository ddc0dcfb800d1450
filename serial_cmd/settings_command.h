// The settings command f of the serial command protocol: one hex digit S
// (the setting) followed by decimal value digits V. A 16-row table gives each
// setting its value range and handler; the handlers switch report options
// and ask the radio for small actions, mostly as messages to PERS.
//
// Task: PERS (every command runs there); the tone timer's expiry only posts.
//
// Messages built here (big-endian fields, the address after the head):
//   id      size  address            fields after the address
//   0x2831  12    3 1 own-node port  - (level switch on; messages/pers.h)
//   0x2832  12    -                  u32 1 at 8 (level switch off)
//   0x1CBF  20    3 1 own-node port  u32 0, u8 own node, u8 level D*255/25
//   0x1C88  16    3 1 own-node port  u32 V (call state)
//   0x1CFA  36    -                  u32 5, u32 0, u16 0 at 8
//   0x1CCF  20    3 1 own-node port  u32 tone id, u32 on flag
//   0x1C0B  24    3 1 own-node port  three u32
//   0x2838  16    3 1 3 1            u32 V
//   0x1C5B  24    3 1 own-node port  u32 kind, u32 value, u8 0
//   0x2837  16    4 1 4 1            u32 V
//   0x1440  12    -                  u16 N at 8; 0x1441 u16 N; 0x1442 u32 N
//                                    (messages/pers.h)
//   0x1819  12    (to CP)            u8 option X, u8 option Y at 8
// Events: 0x2C0D, 0x2C0E to PERS; 0x181A, 0x181B to CP.
// Example: "f42" (service request 6, 2, 2) on node 1 port 0 posts
//   00 18 1C 0B 00 00 00 00 | 03 01 01 00 | 00 00 00 06 00 00 00 02 00 00 00 02
//
// Services of the neighbours under the names they have here: setting A's
// list, selection and record requests are pers_ScpPhoneList (its 0x1C5B
// carries the local node's address); the hardware-flag listener pair is
// cp_HwFlagsListenerAddPost/RemovePost with scp_HwFlagsListener; G 6 only
// keeps the w report switch (no link listener exists to register); setting C is the P25 unit call request trk_SendUnitCall {V, 0, 0} (a unit
// of the own system), refused (6) off a P25 digital channel or with the
// current network's 0x11548 at 1; setting E is answered without action (the
// packet data service takes no start or stop request). V 0
// answers 5 while the channel selection is held (call_IsSelectionHeld), a
// call request is pending, the PERS observer flag or activity guard is set.
#pragma once

#include <cstdint>

#include "serial_cmd/scp_session.h"

using ScpSettingFn = uint32_t (*)(ScpSession* session, uint32_t digits, const char* value);
struct ScpSettingRow {
  uint8_t digits;  // value digits (setting 0 only; informative)
  uint32_t min;
  uint32_t max;
  ScpSettingFn handler;  // null: answered 1
};

uint32_t scp_CmdSettings(ScpSession* session, uint16_t length, const char* payload);  // f

uint32_t scp_SetReportSwitches(ScpSession* s, uint32_t digits, const char* value);    // 0
uint32_t scp_SetDataOptions(ScpSession* s, uint32_t digits, const char* value);       // 1
uint32_t scp_SetCallState(ScpSession* s, uint32_t digits, const char* value);         // 2
uint32_t scp_SetAlertTone(ScpSession* s, uint32_t digits, const char* value);         // 3
uint32_t scp_SetServiceRequest(ScpSession* s, uint32_t digits, const char* value);    // 4
uint32_t scp_SetDataLink(ScpSession* s, uint32_t digits, const char* value);          // 5
uint32_t scp_SetReportSuppression(ScpSession* s, uint32_t digits, const char* value); // 6
uint32_t scp_SetCpDataMode(ScpSession* s, uint32_t digits, const char* value);        // 7
uint32_t scp_SetServiceSwitch(ScpSession* s, uint32_t digits, const char* value);     // 8
uint32_t scp_SetUnitMonitor(ScpSession* s, uint32_t digits, const char* value);       // 9
uint32_t scp_SetListAccess(ScpSession* s, uint32_t digits, const char* value);        // A
uint32_t scp_SetUnitRequest(ScpSession* s, uint32_t digits, const char* value);       // C
uint32_t scp_SetStatusMessages(ScpSession* s, uint32_t digits, const char* value);    // D
uint32_t scp_SetDataService(ScpSession* s, uint32_t digits, const char* value);       // E
uint32_t scp_SetOwnUnitId(ScpSession* s, uint32_t digits, const char* value);         // F

// Tone durations of setting 3 (ms).
constexpr uint32_t SCP_TONE_STEP_MS = 125;
constexpr uint32_t SCP_TONE_LONG_MS = 490;

// The level switch of setting 0 (G 1).
uint8_t scp_LevelSwitch();

// Test support: level switch off, tone timer dropped (the machine's timers
// went with the machine).
void scp_SettingsTestReset();
