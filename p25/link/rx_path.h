// P25 receive path: the frame-by-frame handshake with the DSP that receives
// the channel, the frame dispatch by DUID and the routing of decoded blocks
// to the voice, TSBK and data handlers, with what each step reports to
// trunking through the link upcall (cp_OnChannelModeEvent, context 1).
//
// DSP handshake (handle always 1; 16-bit fields big-endian):
//   command 99, receive start request, 8 bytes:
//     OFFSET SIZE FIELD
//     0      2    handle
//     2      2    start parameter (word 0 of trunking's link parameter
//                 record; word 5 in operating mode 3 while the alternate
//                 parameter test holds)
//     4      2    route byte (as u16)
//     6      1    trunked flag (1 in operating mode 3)
//     7      1    0
//   message 23, receive start confirm, 8 bytes: handle, result, frame word,
//     DUID.
//   command 100, block request, 10 bytes: handle, block type, suppress
//     (0 output wanted, 1 not), 1, route byte (as u16).
//     Example: block type 1 wanted, route 0: 00 01 00 01 00 00 00 01 00 00.
//   message 24, block confirm, 20 bytes: result, then nine words carrying
//     the 18 block bytes high byte first.
//   command 101, cancel request, 2 bytes: handle.  message 25: stopped.
//
// Everything runs on the CP task: the DSP messages arrive as deferred calls
// whose payload copy the handlers read (and never keep). The three message
// handlers, p25_RxStartConfirm (23), p25_RxBlockConfirm (24) and
// p25_RxStopped (25), are declared with the CP task's other P25 handlers
// (p25/p25_cp_handlers.h) and defined here.
//
// What each frame reports to trunking (cp_OnChannelModeEvent(1, kind, d)):
// 3 voice on a control channel, 4 link control / data header, 5 a TrkEvent
// (voice header 73, encryption sync 74), 6 a P25FrameNote per frame, 9 voice
// header or encryption sync, 10 terminator after encryption.
//
// Log line codes: P25_RX_LOG_* (5600-5602).
#pragma once

#include <cstdint>

// Block types of the DSP's numbering (block requests and confirms).
enum P25RxBlockType : uint16_t {
  P25_BLOCK_HDU = 0,       // voice header, 15 bytes used
  P25_BLOCK_LDU1 = 1,      // link control, 9
  P25_BLOCK_LDU2 = 2,      // encryption sync, 12
  P25_BLOCK_TDULC = 3,     // terminator with link control, 9
  P25_BLOCK_DATA_HDR = 4,  // 12
  P25_BLOCK_CDATA = 5,     // confirmed data block, 18
  P25_BLOCK_UDATA = 6,     // unconfirmed data block, 12
  P25_BLOCK_TSBK = 7,      // 12
  P25_BLOCK_NOTE = 8,      // no block: the frame is only noted
};

// Receive handshake states.
enum P25RxState : uint32_t {
  P25_RX_IDLE = 0,
  P25_RX_STARTING = 1,
  P25_RX_STARTED = 2,
  P25_RX_BLOCK_WAIT = 3,
  P25_RX_CANCELLING = 4,
  P25_RX_CANCEL_RESTART = 5,
};

// Starts (or restarts) reception: fills the start request and sends the
// handshake its start event. Called by link control and after every frame.
void p25_RxStart();
// Stops reception (the DSP confirms with message 25; channel access then
// hears event 4).
void p25_RxCancel();
// Asks the DSP for a block of the current frame; deliver 0 suppresses the
// decoded output.
void p25_RxRequestBlock(uint16_t block_type, uint32_t deliver);
void p25_RxSetRoute(uint8_t route);
// The last received low-speed data word (LDU1, LDU2 or terminator).
uint16_t p25_RxGetLowSpeedData();

// Upcall kinds 5 and 6 carry a record, whose address does not fit the
// upcall's 32-bit datum on every host: the datum is a record number that
// this call turns back into the record (a TrkEvent or a P25FrameNote), valid
// until the upcall returns; null for a number not in use.
const void* p25_LinkReportRecord(uint32_t datum);
// Reports kind with a record through the link upcall (used by the receive
// path and the signalling decoders).
void p25_LinkReportWithRecord(uint32_t kind, const void* record);
// The same for the channel mode given as the upcall's context (the Phase 2
// link reports as mode 2).
void p25_LinkReportWithRecordFrom(uint32_t context, uint32_t kind, const void* record);

// The frame note of upcall kind 6.
struct P25FrameNote {
  uint8_t direction;  // 0 receive, 1 transmit
  uint16_t nac;
  uint16_t duid;
  uint8_t length;       // bytes at data: 0 or 18
  const uint8_t* data;  // the decoded block, null when length is 0
};

// Trunking event ids of the voice header and the encryption sync.
constexpr uint32_t P25_TRK_EVENT_HDU = 73;
constexpr uint32_t P25_TRK_EVENT_LDU2 = 74;

// Log line codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_RX_LOG_EVENT_NOT_TAKEN = 5600,  // a receive event the handshake state does not take (event, state)
  P25_RX_LOG_BLOCK_RESULT3 = 5601,    // a block confirm with result 3 (3, state)
  P25_RX_LOG_VOICE_TYPE = 5602,       // voice handling of a block type above 3 (type, 0)
};

P25RxState p25_RxStateGet();

// Test support: what the module holds, the path requests it made (the first
// P25_RX_VIEW_PATHS of them since the last clear), and a reset of its
// variables (handshake idle, route 0, previous DUID 0).
constexpr uint32_t P25_RX_VIEW_PATHS = 32;
struct P25RxView {
  P25RxState state;
  uint16_t duid;
  uint16_t prev_duid;
  uint8_t route;
  uint32_t hunt_frames;
  bool collecting;  // a multi-block trunking message is being collected
  uint16_t prev_tsbk_opcode;
  uint32_t path_requests[P25_RX_VIEW_PATHS];
  uint32_t path_request_count;
};
P25RxView p25_RxView();
void p25_RxViewClearPaths();
// A new boot: the handshake idle, nothing of the previous run kept.
void p25_RxPowerUp();
void p25_RxTestReset();
// Puts the handshake into a state (with the cancel reason that follows the
// receiver-stopped message: 0 restart, 2 reception ended).
void p25_RxTestSetState(P25RxState state, uint32_t cancel_reason);
