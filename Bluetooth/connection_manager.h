// Bluetooth connection manager: the radio's Bluetooth policy, on the PERS
// task (11). It decides when Bluetooth is powered, which devices are
// searched for, paired, kept, connected automatically, reconnected after a
// loss or dropped; answers PIN requests from the codeplug PIN table 0x1F7;
// routes audio to a connected headset; and reports to the user interface
// with the status messages below. It keeps the device list (device_list.h)
// and drives the Bluetooth layer only through the API facade (bt_api.h),
// whose call-backs run on task 12 and only post to the PERS task.
//
// Power states: 0 off, 1 powering on (waiting for the stack and its paired
// list), 2 searching, 4 ready. Actions 0..11 (0 none, 2 connect a selected
// found device, 3 forget a kept device, 4 automatic cycle, 5 connect a kept
// device, 6 reconnect the resume table, 7 reconnect the start-up table, 8
// disconnect all, 9 disconnect a kept device, 10 reconnect lost devices, 11
// forget all) under the priority rule: with action 0 any action starts; with
// 2, 3, 5, 6, 8, 9, 11 only 0; with 4, 7, 10 only 9. Connection states 0..19
// (BtConnState). Timers: supervision 45 s, retry 1 s, second profile 4 s;
// each expiry posts to the PERS task and carries its start count, so a stale
// expiry is dropped.
//
// Outside input is never fatal here: a 0x1D23 command outside 1..19, a
// position outside the kept list or a move past its end is logged and
// answered with notice 19; a PIN outside state 9 is logged and ignored; a
// stack call-back a state does not expect is logged and ignored; a step
// supervised on a remote device (pairing, connecting, disconnecting,
// unpairing, the second profile) that times out fails (event 2, reason 5).
// Only a stuck local controller or stack (power states 1 and 2 at the
// supervision expiry) stops the radio.
//
// Messages to the PERS task (kind 0x7E, big-endian, address {local node, 0,
// local node, 0} at 8 where the layout has one):
//   0x1D23 in (36): 12 u32 command; 16 u8 argument; 17 u8 PIN length;
//                   18 PIN text (up to 15, NUL-terminated)
//   0x1D22 (56): 12 u32 flags; 16 u32 status code; 20 u32 reason; 24 u32
//                link; 28 u32 value; 32 name (up to 15 + NUL); 47 u8 name
//                length; 48 u32 mode; 52 u8 alwaysConfirm
//   0x1D61 (36): 12 u32 notice; 16 u32 value; 20 name (up to 15); 35 u8 length
//   0x2C45 (12): 8 u8 selectable devices found; 9 u8 1 while searching
//   0x2C46 (12): 8 u8 position to select; 9 u8 1 to move there; 10 u8 count
// Example: Bluetooth powering on with nothing kept, no multiDevice, mode 0:
//   00 38 1D 22 | 00 00 00 7E | N 00 N 00 | 00 00 00 40 | 00 00 00 01 |
//   00 00 00 01 | 00 00 00 01 | 00 00 00 00 | 00 * 16 | 00 00 00 00 | 00 ...
#pragma once

#include <cstdint>

#include "Bluetooth/device_list.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t BT_MSG_COMMAND = MSG_ID_MODE_DIALOG_REQUEST;
constexpr uint16_t BT_MSG_STATUS = MSG_ID_MODE_DIALOG_TEXT;  // layout: messages/uimmi_engine.h
constexpr uint16_t BT_MSG_NOTICE = MSG_ID_MODE_DIALOG_RESULT;
constexpr uint16_t BT_MSG_SEARCH = MSG_ID_BT_SEARCH;  // layout: messages/pers.h
constexpr uint16_t BT_MSG_LIST = MSG_ID_BT_PAIRED;
constexpr uint32_t BT_MSG_COMMAND_SIZE = MODE_DIALOG_REQUEST_BYTES;
constexpr uint32_t BT_MSG_STATUS_SIZE = MODE_DIALOG_TEXT_BYTES;
constexpr uint32_t BT_MSG_NOTICE_SIZE = MODE_DIALOG_RESULT_BYTES;
constexpr uint32_t BT_MSG_SMALL_SIZE = BT_LIST_NOTICE_BYTES;
constexpr uint32_t BT_TEXT_CHARS = 15;
constexpr uint32_t BT_PIN_CHARS = 15;

constexpr uint32_t BT_SUPERVISION_MS = 45000;
constexpr uint32_t BT_RETRY_MS = 1000;
constexpr uint32_t BT_SECOND_PROFILE_MS = 4000;
constexpr uint64_t BT_LOST_DUE_MS = 5000;
constexpr uint64_t BT_LOST_GIVE_UP_MS = 100000;
constexpr uint32_t BT_RECONNECT_MAX = 20;
constexpr uint16_t BT_MODE_NV_INDEX = 18;

constexpr uint32_t BT_FIELD_MODE = 0x1F300;
constexpr uint32_t BT_FIELD_MULTI = 0x1F301;
constexpr uint32_t BT_FIELD_CONFIRM = 0x1F302;
constexpr uint32_t BT_FIELD_RECONNECT = 0x1F303;
constexpr uint32_t BT_FIELD_NO_PIN_ASK = 0x1F304;
constexpr uint32_t BT_FIELD_PIN_NAME = 0x1F700;
constexpr uint32_t BT_FIELD_PIN = 0x1F701;

constexpr uint32_t BT_NOTICE_NO_HEADSET = 16;
constexpr uint32_t BT_NOTICE_BUSY = 19;

enum BtConnState : uint32_t {
  BT_CS_NONE = 0,
  BT_CS_PAIRING = 1,
  BT_CS_PAIRED = 2,
  BT_CS_CONNECTING = 3,
  BT_CS_DISCONNECTING = 4,
  BT_CS_IDLE = 5,
  BT_CS_BETWEEN = 6,
  BT_CS_CONFIRM = 7,
  BT_CS_PIN_REQUESTED = 8,
  BT_CS_PIN_USER = 9,
  BT_CS_PIN_FAILED = 10,
  BT_CS_UNPAIRING = 11,
  BT_CS_UNPAIRED = 12,
  BT_CS_FAILED = 13,
  BT_CS_PAIR_RETRY = 14,
  BT_CS_PIN_ANSWERED = 15,
  BT_CS_SEARCHING = 16,
  BT_CS_SEARCHED = 17,
  BT_CS_SECOND = 18,
  BT_CS_WAIT_SECOND = 19,
};

enum : uint32_t {
  BT_MGR_LOG_COMMAND = 1910401,     // a command refused as outside input (command, argument)
  BT_MGR_LOG_PIN_STATE = 1910402,   // a PIN entered outside state 9 (state, 0)
  BT_MGR_LOG_EVENT = 1910403,       // a stack call-back the state does not expect (event, state)
  BT_MGR_LOG_TABLE_FULL = 1910404,  // a reconnect table full, the address dropped (table, low address)
  BT_MGR_LOG_SUPERVISION = 1910405, // supervision expiry (power state, connection state)
  BT_MGR_LOG_STEP_STUCK = 1910406,  // a remote step timed out and failed (connection state, low address)
  BT_MGR_LOG_MODE = 1910407,        // a start-up mode above 2 in the codeplug, taken as 0 (value, 0)
};

enum : uint32_t {
  BT_MGR_FATAL_CODEPLUG = 0x19104001,  // codeplug instance 1 not open at the start (0, 0)
  BT_MGR_FATAL_STUCK = 0x19104002,     // the local controller or stack stuck (power state, connection state)
  BT_MGR_FATAL_ACTION = 0x19104003,    // the manager's own misuse (action, connection state)
};

// The 0x1D23 command (PERS task); pin may be null when length is 0.
void bt_ManagerCommand(uint32_t command, uint8_t argument, const char* pin, uint8_t pinLength);

// Queries and requests of other PERS services.
bool bt_IsHeadsetConnected();
bool bt_HeadsetRequired();
void bt_HeadsetAudioRoute(uint32_t callState);
uint32_t bt_ConnectRequest();                  // 0 when refused
uint32_t bt_DisconnectRequest(uint32_t force);  // 0 when Bluetooth is off or refused

// The user interface's list provider.
uint32_t bt_SearchStart();  // non-zero when accepted
void bt_SearchStop();
uint8_t bt_PairedDeviceCount();
void bt_PairedDeviceName(uint16_t index, uint8_t maxLen, char* text, uint8_t* len);
uint32_t bt_PairedDeviceFlags(uint16_t index);
uint32_t bt_PairedDeviceStatus(uint8_t index);
void bt_FoundDeviceText(uint16_t index, uint8_t maxLen, char* text, uint8_t* len);
void bt_FoundDeviceSelect(uint8_t index);

// A notice 0x1D61 (sent unless suspended).
void bt_ManagerNotice(uint32_t notice, uint32_t value, const char* name);

// Views for the tests and the console.
struct BtManagerView {
  uint8_t started;
  uint32_t powerState;
  uint32_t phase;
  uint32_t action;
  uint32_t connState;
  uint64_t target;
  uint32_t pinSource;
  uint8_t suspended;
  uint8_t mode;
  uint8_t alwaysConfirm;
  uint8_t multiDevice;
  uint32_t lostCount;
  uint32_t resumeCount;
  uint32_t startupCount;
};
BtManagerView bt_ManagerView();
// Tests: the state a machine start finds (timers forgotten, list freed).
void bt_ManagerTestReset();
