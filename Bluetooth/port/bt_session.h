// Bluetooth connection session: at most one remote device at a time, with
// the audio gateway (headset and hands-free, one dual-mode stack handle) and
// the serial port profile inside it, and the service search on a paired
// device. Everything runs on task 12; the stack's profile call-backs run in
// its threads and only log and post.
//
// Session states: 0 idle, 1 service search, 2 connecting, 3 connected,
// 4 closing. Gateway states: 0 none, 1 connecting, 2 connected, 3 audio
// opening, 4 audio open, 5 audio closing, 6 closing. Serial states: 0 none,
// 1 connecting, 2 connected, 3 closing. A session goes 0 -> 2 -> 3 -> 4 -> 0
// (or 0 -> 2 -> 4 -> 0 when it never connects); closing waits for the close
// event of every open profile before the session is idle again.
//
// Audio: the audio path asks with bt_AudioRequest(on) from any task; only an
// on request in gateway state 2 acts (the synchronous link is opened with
// 8000 / 8000 / 0xFFFF / 0x0060 / 0xFF / 0xFFFF). An off request never
// closes anything: the audio path sends off on every link-up without audio
// wanted, and closing in state 2 would end the session at once (the link's
// close event ends the session), nor in state 4, where the session would
// end too. A link that closes (the headset, or a failed open) ends the
// session.
//
// Serial data: 128-byte receive buffers (sys_Malloc) go to the stack one at
// a time; a filled one goes to the receive call-back, which then owns it.
// bt_Send takes a sys_Malloc block and frees it once the stack has copied it
// (or at once when it cannot be sent).
#pragma once

#include <cstdint>

#include "Bluetooth/host_stack/host_stack.h"
#include "Bluetooth/port/bt_gap.h"
#include "radio_hw/upcalls.h"  // BtAudioLinkFn

constexpr uint32_t BT_PROFILE_AUDIO_GATEWAY = 1;
constexpr uint32_t BT_PROFILE_SERIAL_PORT = 2;
constexpr uint32_t BT_SEARCH_FLAG_AUDIO = 0x2;
constexpr uint32_t BT_SEARCH_FLAG_SERIAL = 0x4;
constexpr char BT_SPP_SERVICE_NAME[] = "VeskComPort";
constexpr uint8_t BT_SPP_CHANNEL = 3;
constexpr uint32_t BT_RX_BUFFER = 128;
constexpr uint32_t BT_CONNECT_MS = 30000;

enum BtSessionState : uint32_t {
  BT_SESSION_IDLE = 0,
  BT_SESSION_SEARCH = 1,
  BT_SESSION_CONNECTING = 2,
  BT_SESSION_CONNECTED = 3,
  BT_SESSION_CLOSING = 4,
};

enum : uint32_t {
  BT_SESSION_LOG_STATUS = 1910601,   // a profile event's status worth a record (event, status)
  BT_SESSION_LOG_UNKNOWN = 1910602,  // a profile event not known (event, status)
};

enum : uint32_t {
  BT_SESSION_FATAL_STATE = 0x19106001,   // a step in a state it cannot come in (what, state)
  BT_SESSION_FATAL_RESULT = 0x19106002,  // a stack operation answered unexpectedly (operation, result)
  BT_SESSION_FATAL_EVENT = 0x19106003,   // an event that must not come (event, status)
};

using BtRxFn = void (*)(uint64_t address, uint8_t* data, uint32_t length);  // the callee owns data
using BtLostFn = void (*)(uint64_t address);
using BtProfileResultFn = void (*)(uint64_t address, uint32_t ok, uint32_t profile);
using BtSearchFn = void (*)(uint64_t address, uint32_t flags);

// Requests (task 12).
void bt_Connect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtLostFn lostCb, BtResultFn resultCb);
void bt_ConnectProfile(uint64_t address, uint32_t profile, BtRxFn rxCb, BtProfileResultFn resultCb);
void bt_Disconnect(uint64_t address, BtResultFn cb);
void bt_Send(uint64_t address, uint8_t* buf, uint32_t len, BtResultFn cb);
void bt_ServiceSearch(uint64_t address, BtSearchFn cb);
// From the audio path (any task) and its link call-back.
void bt_AudioRequest(uint8_t on);
void bt_SetAudioLinkCallback(BtAudioLinkFn cb);

// The stack's profile call-backs (stack threads).
bool bt_AgCallback(void* profile, uint32_t event, void* data, uint32_t status);
bool bt_SppCallback(void* profile, uint32_t event, void* data, uint32_t status);
bool bt_SdapCallback(void* profile, uint32_t event, void* data, uint32_t status);

// Steps (task 12).
void bt_AgAudioSet(uint8_t on);
void bt_AgAbort();

// Power-up's needs: request slots cleared (a power-on request); the
// connection timer made and the record reset (the stack start).
void bt_SessionClearRequests();
void bt_SessionStart();

// A view for tests and the console.
struct BtSessionView {
  uint32_t state;
  uint64_t address;
  uint64_t deviceId;
  uint32_t agState;
  uint32_t sppState;
  bool wasConnected;
};
BtSessionView bt_SessionGet();

void bt_SessionTestReset();
