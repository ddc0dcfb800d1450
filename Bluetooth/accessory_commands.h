// Accessory commands and the serial bridge: the two uses of the Bluetooth
// serial port profile beside the connection manager, on the PERS task (11).
//
// Accessory commands: a device with both the audio gateway and the serial
// port (a headset-type accessory with buttons) sends short texts. The table
// built for the connected accessory maps each text (whole, case-sensitive,
// first entry wins; longer than 30 bytes logged and cut to 30) to a function
// code, which sends an accessory key 0x1CCF or the accessory request 0x1D5D
// to the PERS task. The accessory type is chosen once per connection from
// codeplug table 0x1FA by the address prefix "%02X%02X%02X" of the upper
// three address bytes: the first kind-1 record with that prefix, else the
// last kind-0 record, else the first record. Its commands are the records of
// table 0x1FB whose 0x1FB00 is the type's record index + 1 (binary search;
// the table is sorted on it).
//
// Messages (kind 0x7E, big-endian):
//   0x1CCF (20): 8 {node 3, port 1, local node, local port}; 12 u32 key
//                code; 16 u8 pressed
//   0x1D5D (20): 8 {local node, local port, local node, local port}; 12
//                u32 0 pressed / 1 released; 16 u32 2
// (the local port is sys_LocalPortId(), 0 on this unit; the PERS task hands
// 0x1CCF to the MMI engine's link event, which reads only 12 and 16).
// Function codes: 0 the request (a press with no headset while one is
// required only sends notice 16), 1..4 keys 9, 10, 3, 4, 5 nothing. A
// programmed code above 5 is logged and acts as 5.
//
// Serial bridge: a device whose only profile is the serial port carries the
// framed serial link: its received bytes go into the link's receive buffer
// (io_LinkFrameReceive) and the link's frames go out with bt_ApiSend; the
// send-complete call-back tells the link (io_LinkFrameSendDone).
//
// Ownership: every received block (sys_Malloc, from the port) is freed here,
// whatever becomes of it. A frame to send is copied into a fresh block that
// bt_ApiSend takes.
#pragma once

#include <cstdint>

#include "Bluetooth/port/bt_session.h"
#include "drivers/io_lo_hp_task.h"
#include "messages/uimmi_engine.h"

constexpr uint32_t BT_ACC_TEXT_MAX = 30;
constexpr uint16_t BT_ACC_MSG_KEY = MSG_ID_ACCESSORY_KEY;  // layouts: messages/uimmi_engine.h
constexpr uint16_t BT_ACC_MSG_REQUEST = IO_LO_HP_MSG_ACCESSORY;  // drivers/io_lo_hp_task.h
constexpr uint32_t BT_ACC_MSG_SIZE = ACCESSORY_KEY_BYTES;
static_assert(ACCESSORY_KEY_BYTES == HELD_INPUT_BYTES);
constexpr uint32_t BT_ACC_CODE_NONE = 5;
constexpr uint32_t BT_ACC_HEADSET_PROFILE = 5;  // pers_LookupField13B01(2) asking for a headset
constexpr uint32_t BT_ACC_FIELD_PREFIX = 0x1FA02;
constexpr uint32_t BT_ACC_FIELD_KIND = 0x1FA03;
constexpr uint32_t BT_ACC_FIELD_TYPE = 0x1FB00;
constexpr uint32_t BT_ACC_FIELD_RELEASE = 0x1FB02;
constexpr uint32_t BT_ACC_FIELD_TEXT = 0x1FB03;
constexpr uint32_t BT_ACC_FIELD_CODE = 0x1FB04;

enum : uint32_t {
  BT_ACC_LOG_LONG_TEXT = 1910701,  // a text above 30 bytes, cut (length, 30)
  BT_ACC_LOG_CODE = 1910702,       // a function code above 5 in the codeplug, taken as 5 (record, code)
};

// One command of the table (36 bytes).
struct AccessoryCommand {
  uint8_t pressed;                 // 1 when 0x1FB02 is 0
  char text[BT_ACC_TEXT_MAX + 1];  // NUL-terminated
  uint16_t code;                   // 0..5
  uint8_t pad[2];
};
static_assert(sizeof(AccessoryCommand) == 36);

// One accessory type record as the choice reads it (kind 0x1FA03, prefix
// 0x1FA02, NUL-terminated).
struct BtAccessoryType {
  uint32_t kind;
  char prefix[7];
};
using BtAccessoryTypeRead = BtAccessoryType (*)(uint16_t record);
// The chosen type's record index among records (-1 with none).
int32_t bt_AccessoryChooseType(uint64_t address, uint16_t records, BtAccessoryTypeRead read);

// At the connection manager's start: the headset requirement of function 0.
void bt_AccessoryStart();
void bt_AccessoryTableLoad(uint64_t address);
// Forgets the table when it belongs to address (the device went away).
void bt_AccessoryTableRelease(uint64_t address);
bool bt_AccessoryIsRecognised();
BtRxFn bt_AccessoryReceiveCall();
void bt_AccessoryData(uint64_t address, uint8_t* data, uint32_t length);  // frees data

BtRxFn bt_SerialBridgeAttach(uint64_t address);
void bt_SerialBridgeDetach(uint64_t address);

// Tests: the table as built, and the state a machine start finds.
uint32_t bt_AccessoryCount();
const AccessoryCommand* bt_AccessoryAt(uint32_t i);
uint32_t bt_AccessoryType();  // record index + 1 of the chosen type, 0 when none
uint64_t bt_SerialBridgePeer();
void bt_AccessoryTestReset();
