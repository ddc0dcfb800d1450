// Serial command handlers: the command table and the handlers of the letters
// d g c i v s a z e b l y p u (f, q, t and w have modules of their own; q
// and w hold null handlers until they are built: answered as unknown, 1).
//
// Each handler runs on PERS with the session, the payload length L (already
// checked against its row) and the payload, and returns a result code
// (SCP_RESULT_*). Most turn the command into a message to PERS; the answers
// come later as reports.
//
// Messages built here (plain, big-endian fields, the address after the head):
//   id      size  address      fields after the address
//   0x282E  200   3 1 3 1      u32 kind, u16 text length, text (<= 180, NUL)
//   0x1435  32    own 1 - -    u32 service kind, u16 selected channel, u32 target id
//   0x1C71  28    own 0 own 0  u32 0, u8 flag, u32 value, two zero bytes
//   0x1D26  20    3 1 own 1    u32 zone, u32 channel
//   0x0400  12    (none)       u16 action (0 press, 1 release), u16 key code at 8
//   0x1CE0  20    own 0 own 0  u32 kind, u16 value
//   0x2833  16    3 1 3 1      u16 block channel number (open)
//   0x2835  16    3 1 3 1      u16 block channel number (close)
//   0x2834  20    3 1 3 1      block pointer (32-bit slot on the target,
//                              pointer sized here), u16 byte count, u16 channel
// Example: the key press of 'A' is 00 0C 04 00 00 00 00 28 00 00 00 11.
#pragma once

#include <cstdint>
#include <span>

#include "serial_cmd/scp_mode_listener.h"
#include "serial_cmd/scp_session.h"

std::span<const ScpCommandRow> scp_CommandTable();

uint32_t scp_CmdDial(ScpSession* s, uint16_t length, const char* payload);             // d
uint32_t scp_CmdSelectChannel(ScpSession* s, uint16_t length, const char* payload);    // g
uint32_t scp_CmdCallControl(ScpSession* s, uint16_t length, const char* payload);      // c
uint32_t scp_CmdIndicationMask(ScpSession* s, uint16_t length, const char* payload);   // i
uint32_t scp_CmdVirtualKey(ScpSession* s, uint16_t length, const char* payload);       // v
uint32_t scp_CmdSendShortData(ScpSession* s, uint16_t length, const char* payload);    // s
uint32_t scp_CmdSendData(ScpSession* s, uint16_t length, const char* payload);         // a
uint32_t scp_CmdDataBlock(ScpSession* s, uint16_t length, const char* payload);        // z
uint32_t scp_CmdNop(ScpSession* s, uint16_t length, const char* payload);              // e
uint32_t scp_CmdPassThrough(ScpSession* s, uint16_t length, const char* payload);      // b
uint32_t scp_CmdLocationRequest(ScpSession* s, uint16_t length, const char* payload);  // l
uint32_t scp_CmdUnsupported(ScpSession* s, uint16_t length, const char* payload);      // y
uint32_t scp_CmdServiceParameter(ScpSession* s, uint16_t length, const char* payload); // p
uint32_t scp_CmdUnavailable(ScpSession* s, uint16_t length, const char* payload);      // u

// Shared steps: message 0x282E; message 0x1435 (6 for an id above 0xFFFFFE
// or a unit-to-unit service of kinds 2-10 and 16 disabled on this network).
void scp_DialRequestSend(const char* text, uint16_t length, uint32_t kind);
uint32_t scp_UnitServiceRequest(uint32_t kind, uint32_t id);

// Frames of type "b": a 251-byte block, the text in bytes 0..249 and its
// length in byte 250. The registered handler gets each received frame's
// block (valid during the call).
constexpr uint32_t SCP_FRAME_BLOCK = 251;
constexpr uint32_t SCP_FRAME_TEXT_MAX = 250;
using ScpFrameHookFn = void (*)(const uint8_t* block);
void scp_SetFrameHook(ScpFrameHookFn fn);  // the b handler
ScpFrameHookFn scp_FrameHookForTest();

// State the handlers keep and the translator updates.
enum ScpBlockState : uint32_t {
  SCP_BLOCK_CLOSED = 0,
  SCP_BLOCK_OPEN_REQUESTED = 1,
  SCP_BLOCK_IN_PROGRESS = 2,
  SCP_BLOCK_READY = 3,
};
constexpr uint32_t SCP_BLOCK_BYTES = 128;
constexpr uint32_t SCP_LOCATION_GUARD_MS = 1000;
struct ScpHandlerState {
  uint32_t dial_state;      // 4 after a service dial, 5 after a type 5 request, 11 after c
  uint8_t call_state;       // command call state 0..2: 1 and 2 make g and c busy
  uint8_t flags[6];         // indication flags A..F
  uint32_t block_state;     // ScpBlockState
  uint8_t* block;           // the 128-byte block while open
  uint8_t location_allowed; // l selector 3 time guard (1 allowed)
  uint32_t last_call_kind;  // kind word of the last call frame (0x1C13)
};
ScpHandlerState* scp_HandlerState();
enum : uint32_t { SCP_FLAG_A = 0, SCP_FLAG_B, SCP_FLAG_C, SCP_FLAG_D, SCP_FLAG_E, SCP_FLAG_F };

// Message encoders (exposed for their golden tests): each fills out (the
// message's size) and returns it.
uint32_t scp_EncodeDial(uint8_t* out, uint32_t kind, const char* text, uint16_t length);
uint32_t scp_EncodeUnitService(uint8_t* out, uint32_t kind, uint16_t channel, uint32_t id);
uint32_t scp_EncodeDataRequest(uint8_t* out, uint8_t flag, uint32_t value);
uint32_t scp_EncodeZoneSelect(uint8_t* out, uint32_t zone, uint32_t channel);
uint32_t scp_EncodeKey(uint8_t* out, uint16_t action, uint16_t key);
uint32_t scp_EncodeIndication(uint8_t* out, uint32_t kind, uint16_t value);
uint32_t scp_EncodeBlockRequest(uint8_t* out, uint16_t id, uint16_t channel);  // 0x2833, 0x2835
uint32_t scp_EncodeBlockSend(uint8_t* out, const uint8_t* block, uint16_t count, uint16_t channel);

// Test support: a fresh power-up of the handler state (the block freed).
void scp_CommandsTestReset();
